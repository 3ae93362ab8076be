/*
 * Creates operator accounts one after another in a dialog that stays open. btnYesClick checks, in
 * turn, that a name was typed, that both password fields match and that the number is not taken.
 * It stops at the first failure with a 提示 refusal, keeping the fields. After Operators::create it
 * clears all four fields for the next account. Only 取消 closes the dialog, so its result is
 * Rejected even after accounts were saved.
 */
#include "shell/OperatorAdd.h"
#include "shell/Application.h"

#include "shell/DialogParts.h"
#include "shell/Msg.h"
#include "store/Operators.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

TfrmOperatorAdd::TfrmOperatorAdd(QSqlDatabase db, QWidget *parent) : QDialog(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("frmOperatorAdd"));
    setWindowTitle(QStringLiteral("创建操作员"));

    edtNo = new QLineEdit;
    edtNo->setObjectName(QStringLiteral("edtNo"));
    edtName = new QLineEdit;
    edtName->setObjectName(QStringLiteral("edtName"));
    edtPwd = DialogParts::passwordEdit(QStringLiteral("edtPwd"));
    edtPwd1 = DialogParts::passwordEdit(QStringLiteral("edtPwd1"));

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("操作员编码："), edtNo);
    form->addRow(QStringLiteral("操作员名称："), edtName);
    form->addRow(QStringLiteral("密    码："), edtPwd);
    form->addRow(QStringLiteral("确认密码："), edtPwd1);

    DialogParts::finish(this, nullptr, form,
                        DialogParts::buttonRow(&btnYes, QStringLiteral("btnYes"), QStringLiteral("保存"), &btnCancel,
                                               QStringLiteral("btnCancel"), QStringLiteral("取消")),
                        320);

    ConnectGuarded(btnYes, &QPushButton::clicked, this, &TfrmOperatorAdd::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmOperatorAdd::btnYesClick()
{
    if (edtName->text().isEmpty()) {
        Msg::refuse(QStringLiteral("请输入操作员名称"));
        return;
    }
    if (edtPwd->text() != edtPwd1->text()) {
        Msg::refuse(QStringLiteral("两次输入的密码不一致"));
        return;
    }
    // Checked last, so the database is read only for input that passed the local checks.
    if (Operators::numberExists(m_db, edtNo->text())) {
        Msg::refuse(QStringLiteral("编码已存在！"));
        return;
    }
    Operators::create(m_db, edtNo->text(), edtName->text(), edtPwd->text());
    // Cleared only after create returns; an exception from create leaves the fields filled.
    for (QLineEdit *e : {edtNo, edtName, edtPwd, edtPwd1})
        e->clear();
    // Focus goes to the name field, not to the number.
    edtName->setFocus();
}
