/*
 * Lets the session's signed-in operator change their own password. The name comes from the session
 * and can be neither edited nor focused. btnYesClick compares the two new entries, then has
 * Operators::changePassword check the old password and store the new one. Only after that succeeds
 * does it give the session the new password, report success and accept. A failed check leaves the
 * dialog open with what was typed.
 */
#include "shell/OperatorPwd.h"
#include "shell/Application.h"

#include "shell/DialogParts.h"
#include "shell/Msg.h"
#include "store/Operators.h"
#include "store/Session.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

TfrmOperatorPwd::TfrmOperatorPwd(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_db(session.database())
{
    setObjectName(QStringLiteral("frmOperatorPwd"));
    setWindowTitle(QStringLiteral("修改密码"));

    // The password change finds the operator by this name, so the name is fixed to the session's
    // operator.
    edtName = new QLineEdit(session.CurrentOperatorName());
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setReadOnly(true);
    edtName->setFocusPolicy(Qt::NoFocus);
    edtOldPwd = DialogParts::passwordEdit(QStringLiteral("edtOldPwd"));
    edtPwd = DialogParts::passwordEdit(QStringLiteral("edtPwd"));
    edtPwd1 = DialogParts::passwordEdit(QStringLiteral("edtPwd1"));

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("操作员名称"), edtName);
    form->addRow(QStringLiteral("旧密码"), edtOldPwd);
    form->addRow(QStringLiteral("新密码"), edtPwd);
    form->addRow(QStringLiteral("新密码确认"), edtPwd1);

    DialogParts::finish(this, nullptr, form,
                        DialogParts::buttonRow(&btnYes, QStringLiteral("btnYes"), QStringLiteral("保存"), &btnCancel,
                                               QStringLiteral("btnCancel"), QStringLiteral("退出")),
                        320);

    ConnectGuarded(btnYes, &QPushButton::clicked, this, &TfrmOperatorPwd::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edtOldPwd->setFocus();
}

void TfrmOperatorPwd::btnYesClick()
{
    // Checked before the database is touched, so a mismatch never reaches changePassword.
    if (edtPwd->text() != edtPwd1->text()) {
        Msg::refuse(QStringLiteral("两次输入的密码不一致"));
        return;
    }
    // A false result is reported as a wrong old password, and nothing else happens.
    if (!Operators::changePassword(m_db, edtName->text(), edtOldPwd->text(), edtPwd->text())) {
        Msg::refuse(QStringLiteral("输入的旧密码不正确"));
        return;
    }
    // On a server the connection is made again with the new password when it must be.
    m_session.passwordChanged(edtPwd->text());
    // The success box comes before accept(), so the dialog closes only after the box is dismissed.
    Msg::inform(QStringLiteral("密码修改成功"));
    accept();
}
