#include "shell/OperatorAdd.h"

#include "shell/EnterMovesOn.h"
#include "shell/Msg.h"
#include "store/Operators.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmOperatorAdd::TfrmOperatorAdd(QSqlDatabase db, QWidget *parent) : QDialog(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("frmOperatorAdd"));
    setWindowTitle(QStringLiteral("创建操作员"));

    edtNo = new QLineEdit;
    edtNo->setObjectName(QStringLiteral("edtNo"));
    edtName = new QLineEdit;
    edtName->setObjectName(QStringLiteral("edtName"));
    edtPwd = new QLineEdit;
    edtPwd->setObjectName(QStringLiteral("edtPwd"));
    edtPwd1 = new QLineEdit;
    edtPwd1->setObjectName(QStringLiteral("edtPwd1"));
    for (QLineEdit *e : {edtPwd, edtPwd1}) {
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    }

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("操作员编码："), edtNo);
    form->addRow(QStringLiteral("操作员名称："), edtName);
    form->addRow(QStringLiteral("密    码："), edtPwd);
    form->addRow(QStringLiteral("确认密码："), edtPwd1);

    btnYes = new QPushButton(QStringLiteral("保存"));
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnCancel = new QPushButton(QStringLiteral("取消"));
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

    connect(btnYes, &QPushButton::clicked, this, &TfrmOperatorAdd::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    InstallEnterMovesOn(this);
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
    if (Operators::numberExists(m_db, edtNo->text())) {
        Msg::refuse(QStringLiteral("编码已存在！"));
        return;
    }
    Operators::create(m_db, edtNo->text(), edtName->text(), edtPwd->text());
    for (QLineEdit *e : {edtNo, edtName, edtPwd, edtPwd1})
        e->clear();
    edtName->setFocus();
}
