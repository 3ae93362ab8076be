/*
 * The 数据初始化 dialog holds one check box per kind of data, ticked as a default Choice is. Clicking
 * 清空 reads the boxes into a Choice and refuses what DataInitialiser::check rejects. It then asks,
 * takes sole use of the session, closes this program's windows and only then deletes. Each step
 * can stop the click before anything is deleted.
 */
#include "maintenance/Init.h"

#include "maintenance/DataInitialiser.h"
#include "shell/Application.h"
#include "shell/DialogParts.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/Session.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

TfrmInit::TfrmInit(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_db(session.database())
{
    setObjectName(QStringLiteral("frmInit"));
    setWindowTitle(QStringLiteral("数据初始化"));

    // The starting ticks come from a default Choice, so the dialog and DataInitialiser cannot
    // disagree on what is chosen at first.
    const DataInitialiser::Choice initial;
    // The boxes are made without a parent. Adding them to the group's layout places them in the
    // group box.
    auto box = [](const char *name, const char *caption, bool checked) {
        auto *c = new QCheckBox(QString::fromUtf8(caption));
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(checked);
        return c;
    };
    chkOper = box("chkOper", "操作员、权限", initial.operators);
    chkGzgx = box("chkGzgx", "产品规格、工序", initial.specs);
    chkGzxm = box("chkGzxm", "工资项目及公式", initial.wageItems);
    chkBm = box("chkBm", "部门设置", initial.departments);
    chkUser = box("chkUser", "员工档案", initial.workers);
    chkJj = box("chkJj", "计件数据", initial.piecework);
    chkGz = box("chkGz", "工资数据", initial.wages);

    auto *group = new QGroupBox(QStringLiteral("数据列表"));
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *list = new QVBoxLayout(group);
    list->setContentsMargins(16, 12, 16, 12);
    list->setSpacing(8);
    for (QCheckBox *c : {chkOper, chkGzgx, chkGzxm, chkBm, chkUser, chkJj, chkGz})
        list->addWidget(c);

    auto *fields = new QVBoxLayout;
    fields->addWidget(group);
    QHBoxLayout *buttons = DialogParts::buttonRow(&btnYes, QStringLiteral("btnYes"), QStringLiteral("清空"), &btnCancel,
                                                  QStringLiteral("btnCancel"), QStringLiteral("取消"));
    DialogParts::finish(this, nullptr, fields, buttons, 300);

    ConnectGuarded(btnYes, &QPushButton::clicked, this, &TfrmInit::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmInit::btnYesClick()
{
    DataInitialiser::Choice choice;
    choice.operators = chkOper->isChecked();
    choice.specs = chkGzgx->isChecked();
    choice.wageItems = chkGzxm->isChecked();
    choice.departments = chkBm->isChecked();
    choice.workers = chkUser->isChecked();
    choice.piecework = chkJj->isChecked();
    choice.wages = chkGz->isChecked();

    // Refusals come before the question, so the user is never asked to confirm a choice that
    // cannot be carried out.
    if (const QString refusal = DataInitialiser::check(m_db, choice); !refusal.isEmpty()) {
        Msg::refuse(refusal);
        return;
    }
    // The start ticks alone erase every piece-work and wage record: nothing goes without a Yes.
    if (!Msg::ask(DataInitialiser::question(m_db, choice), Msg::Default::No))
        return;
    // Another program working on the data would go on showing and saving what is gone.
    std::optional<Session::SoleUse> sole;
    try {
        sole.emplace(m_session);
    } catch (const AppError &e) {
        Msg::refuse(e.message() + QStringLiteral("，当前数据未做任何改动。"));
        return;
    }
    // Nor may a window of this program.
    if (!m_session.closeViews(true))
        return;
    // run deletes everything chosen or nothing in one transaction. The success message is
    // therefore reached only after all of it is gone.
    DataInitialiser::run(m_db, choice);
    Msg::inform(QStringLiteral("数据初始化成功"));
}
