/*
 * Builds a fixed-size dialog with a prompt, one edit and 确定/取消, and wraps it in InputText.
 * InputText shows the dialog modally through ExecModal and returns the edit's text only after 确定.
 */
#include "shell/Input.h"

#include "shell/Modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmInput::TfrmInput(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInput"));
    setWindowTitle(QStringLiteral("输入"));
    // The title bar keeps only the close button, with no minimise or maximise, and the size is
    // fixed on Windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    Label1 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(260);
    btnOk = new QPushButton(QStringLiteral("确定"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // As the default button, 确定 is pressed by Enter in the edit.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized, so a longer prompt makes it
    // wider than the edit's 260-pixel minimum.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString InputText(const QString &caption, const QString &prompt, bool *accepted)
{
    TfrmInput dialog; // no owner: centred on the screen
    dialog.setWindowTitle(caption);
    dialog.Label1->setText(prompt);
    const bool ok = ExecModal(&dialog) == QDialog::Accepted;
    // accepted may be null; it is written only when the caller passes it.
    if (accepted)
        *accepted = ok;
    // After 取消, any text typed is dropped and an empty string comes back.
    if (!ok)
        return QString();
    return dialog.Edit1->text();
}
