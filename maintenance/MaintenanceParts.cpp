/*
 * Builds the widgets the backup and restore dialogs share, and keeps a dialog usable but closed to
 * input while work runs on the user-interface thread. A caller makes a notes panel, a progress bar
 * and a button row, then hands all three to layOut, which stacks them in a vertical layout owned
 * by the dialog. During the work a BusyGuard disables the enabled buttons and sets a flag the
 * dialog checks before closing. showProgress repaints the bar without letting clicks or keys
 * through.
 */
#include "maintenance/MaintenanceParts.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace MaintenanceParts {

QFrame *notesPanel(const QStringList &lines, Tone tone)
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("pnlNotes"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    // The tone picks three things: this background colour, the standard icon below, and whether
    // the first line is bold.
    pal.setColor(QPalette::Window, tone == Tone::Warning ? QColor(0xfd, 0xf1, 0xe6) : QColor(0xeb, 0xf3, 0xfb));
    panel->setPalette(pal);

    auto *icon = new QLabel;
    const QStyle::StandardPixmap which =
        tone == Tone::Warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
    icon->setPixmap(panel->style()->standardIcon(which).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(6);
    for (const QString &line : lines) {
        auto *label = new QLabel(line);
        label->setWordWrap(true);
        text->addWidget(label);
    }
    // itemAt(0) is the first line's label because only labels go into this layout; an empty list
    // has no item 0, hence the check.
    if (!lines.isEmpty() && tone == Tone::Warning) {
        // The first warning is the one to read.
        auto *first = static_cast<QLabel *>(text->itemAt(0)->widget());
        QFont bold = first->font();
        bold.setBold(true);
        first->setFont(bold);
    }

    // Passing the panel makes this row the panel's own layout, so the icon and the text labels
    // become the panel's children.
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(icon);
    row->addLayout(text, 1);
    return panel;
}

QProgressBar *progressBar()
{
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("ProgressBar1"));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(true);
    bar->setFormat(QStringLiteral("%p%"));
    return bar;
}

QHBoxLayout *buttonRow(QPushButton **yes, const QString &yesCaption, QPushButton **cancel)
{
    *yes = new QPushButton(yesCaption);
    (*yes)->setObjectName(QStringLiteral("btnYes"));
    (*yes)->setDefault(true);
    *cancel = new QPushButton(QStringLiteral("取消(&C)"));
    (*cancel)->setObjectName(QStringLiteral("btnCancel"));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // Both buttons get the same minimum width; only yes is the default button.
    for (QPushButton *b : {*yes, *cancel}) {
        b->setMinimumWidth(90);
        row->addWidget(b);
    }
    return row;
}

void layOut(QDialog *dialog, QFrame *notes, QLayout *fields, QHBoxLayout *buttons)
{
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(16, 16, 16, 14);
    layout->setSpacing(14);
    layout->addWidget(notes);
    layout->addLayout(fields);
    layout->addSpacing(6);
    layout->addStretch(1);
    layout->addLayout(buttons);
    dialog->setMinimumWidth(480);
    // The height is what the layout needs at 500 wide, so wrapped notes fit exactly; the stretch
    // above the buttons takes any height the user adds later.
    dialog->resize(500, layout->totalHeightForWidth(500));
}

BusyGuard::BusyGuard(QDialog *dialog, bool *busy) : m_busy(busy), m_focus(dialog->focusWidget())
{
    *m_busy = true;
    // Only buttons enabled now are recorded, so the destructor re-enables just these and leaves
    // any that were already disabled as they were.
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->isEnabled()) {
            b->setEnabled(false);
            m_disabled << b;
        }
    // Override cursors stack; the destructor's restoreOverrideCursor removes exactly this one.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyGuard::~BusyGuard()
{
    // m_focus was read before the buttons were disabled, because disabling a focused button moves
    // focus elsewhere; a dialog with no focus widget stores null, hence the check.
    QApplication::restoreOverrideCursor();
    for (QPushButton *b : m_disabled)
        b->setEnabled(true);
    if (m_focus)
        m_focus->setFocus();
    *m_busy = false;
}

void showProgress(QProgressBar *bar, int percent)
{
    // Skipping an unchanged value saves an event-loop pass for every chunk that does not move the
    // percentage.
    if (bar->value() == percent)
        return;
    bar->setValue(percent);
    // Paint and timer events run, but user input stays queued until the work returns to the event
    // loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace MaintenanceParts
