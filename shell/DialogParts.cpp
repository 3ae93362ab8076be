/*
 * Builds the pieces the dialogs share: a masked password edit, bold labels, a right-aligned pair
 * of buttons, and finish, which stacks header, fields and buttons in a vertical layout, fixes the
 * dialog's size and installs the Enter handling. buttonRow hands both buttons back through its
 * pointer arguments; finish must come last, since it measures the dialog only after every part is
 * in its layout.
 */
#include "shell/DialogParts.h"

#include "shell/EnterMovesOn.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace DialogParts {

QLineEdit *passwordEdit(const QString &objectName)
{
    auto *e = new QLineEdit;
    e->setObjectName(objectName);
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    return e;
}

QLabel *boldLabel(const QString &text, const QString &objectName)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QLabel *titleLabel(const QString &text)
{
    auto *title = new QLabel(text);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    // A pixel size keeps the title at 18 pixels, whatever the point size the label inherits.
    tf.setPixelSize(18);
    title->setFont(tf);
    return title;
}

// The layout has no parent until finish adds it to the dialog's layout.
QHBoxLayout *buttonRow(QPushButton **ok, const QString &okName, const QString &okCaption, QPushButton **cancel,
                       const QString &cancelName, const QString &cancelCaption)
{
    *ok = new QPushButton(okCaption);
    (*ok)->setObjectName(okName);
    *cancel = new QPushButton(cancelCaption);
    (*cancel)->setObjectName(cancelName);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *b : {*ok, *cancel}) {
        // With autoDefault and default both off, no button becomes the dialog's default on focus,
        // so the dialog presses nothing on Enter and the Enter filter moves on instead.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumWidth(80);
        row->addWidget(b);
    }
    return row;
}

void finish(QDialog *dialog, QLabel *header, QLayout *fields, QHBoxLayout *buttons, int width)
{
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(12);
    if (header)
        layout->addWidget(header);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // The hint is read only after the layout holds every part, otherwise it would not cover them.
    const QSize hint = dialog->sizeHint();
    const int w = width > 0 ? width : hint.width();
    // A text that wraps at the fixed width needs more lines than its hint (taken on one line):
    // the height is the one for that width, so that no field is squeezed and cut.
    int h = hint.height();
    // For example, a hint of 300 by 180 where the wrapped text at a fixed width of 260 needs 210
    // gives a height of 210.
    if (dialog->hasHeightForWidth())
        h = std::max(h, dialog->heightForWidth(w));
    dialog->setFixedSize(w, h);
    InstallEnterMovesOn(dialog);
}

} // namespace DialogParts
