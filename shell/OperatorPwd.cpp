#include "shell/OperatorPwd.h"

#include "shell/EnterMovesOn.h"
#include "shell/Msg.h"
#include "store/Operators.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmOperatorPwd::TfrmOperatorPwd(QSqlDatabase db, const QString &operatorName, QWidget *parent)
    : QDialog(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("frmOperatorPwd"));
    setWindowTitle(QStringLiteral("修改密码"));

    edtName = new QLineEdit(operatorName);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setReadOnly(true);
    edtName->setFocusPolicy(Qt::NoFocus);
    edtOldPwd = new QLineEdit;
    edtOldPwd->setObjectName(QStringLiteral("edtOldPwd"));
    edtPwd = new QLineEdit;
    edtPwd->setObjectName(QStringLiteral("edtPwd"));
    edtPwd1 = new QLineEdit;
    edtPwd1->setObjectName(QStringLiteral("edtPwd1"));
    for (QLineEdit *e : {edtOldPwd, edtPwd, edtPwd1}) {
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    }

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("操作员名称"), edtName);
    form->addRow(QStringLiteral("旧密码"), edtOldPwd);
    form->addRow(QStringLiteral("新密码"), edtPwd);
    form->addRow(QStringLiteral("新密码确认"), edtPwd1);

    btnYes = new QPushButton(QStringLiteral("保存"));
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnCancel = new QPushButton(QStringLiteral("退出"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {btnYes, btnCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumWidth(80);
        buttons->addWidget(b);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(14);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setFixedSize(320, sizeHint().height());

    connect(btnYes, &QPushButton::clicked, this, &TfrmOperatorPwd::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    InstallEnterMovesOn(this);
    edtOldPwd->setFocus();
}

void TfrmOperatorPwd::btnYesClick()
{
    if (edtPwd->text() != edtPwd1->text()) {
        Msg::refuse(QStringLiteral("两次输入的密码不一致"));
        return;
    }
    if (!Operators::changePassword(m_db, edtName->text(), edtOldPwd->text(), edtPwd->text())) {
        Msg::refuse(QStringLiteral("输入的旧密码不正确"));
        return;
    }
    Msg::inform(QStringLiteral("密码修改成功"));
    accept();
}
