/*
 * Makes the first database file at the given path, with an administrator password typed twice. The
 * Yes button checks that the two entries match and asks before it accepts an empty password. It
 * then calls Schema::createDatabaseFile, and the dialog is accepted only when that call returns. A
 * creation that throws leaves the dialog open with what was typed, so the user can try again.
 */
#include "shell/NewDb.h"

#include "shell/Application.h"
#include "shell/DialogParts.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/Schema.h"

#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmNewDb::TfrmNewDb(const QString &databaseFile, QWidget *parent) : QDialog(parent), m_file(databaseFile)
{
    setObjectName(QStringLiteral("frmNewDb"));
    setWindowTitle(QStringLiteral("创建数据库"));

    // The path is shown with the platform's separators and can be selected with the mouse, so it
    // can be copied.
    auto *note = new QLabel(QStringLiteral("这是第一次启动，还没有数据库：\n%1\n\n"
                                           "请为管理员 admin 设定密码，程序将创建新的数据库。"
                                           "以后用 admin 和这个密码登录。")
                                .arg(QDir::toNativeSeparators(databaseFile)));
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    edtPwd = DialogParts::passwordEdit(QStringLiteral("edtPwd"));
    edtPwd1 = DialogParts::passwordEdit(QStringLiteral("edtPwd1"));

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(10);
    form->addRow(note);
    form->addRow(QStringLiteral("管理员密码"), edtPwd);
    form->addRow(QStringLiteral("确认密码"), edtPwd1);

    DialogParts::finish(this, nullptr, form,
                        DialogParts::buttonRow(&btnYes, QStringLiteral("btnYes"), QStringLiteral("创建"), &btnCancel,
                                               QStringLiteral("btnCancel"), QStringLiteral("取消")),
                        420);

    ConnectGuarded(btnYes, &QPushButton::clicked, this, &TfrmNewDb::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edtPwd->setFocus();
}

void TfrmNewDb::btnYesClick()
{
    // Compared first, so two empty fields match and go on to the empty-password question.
    if (edtPwd->text() != edtPwd1->text()) {
        Msg::refuse(QStringLiteral("两次输入的密码不一致"));
        return;
    }
    // That question keeps 是 as the default, so Enter confirms an empty password.
    if (edtPwd->text().isEmpty()
        && !Msg::ask(QStringLiteral("管理员密码为空，任何人都能用 admin 登录并看到全部工资。确定不设密码吗？")))
        return;
    try {
        // Only an AppError is caught; it is reported under 错误 and the dialog stays open. Any other
        // exception leaves this slot.
        Schema::createDatabaseFile(m_file, edtPwd->text());
    } catch (const AppError &e) {
        Msg::error(QStringLiteral("创建数据库失败(%1)").arg(e.message()));
        return;
    }
    accept();
}
