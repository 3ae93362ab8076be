/*
 * Worker picker on the search-picker base: a department tree on the left and a worker grid on the
 * right. Typing searches workers through PickerSearch::workerSearch, and clicking a department
 * lists that department's workers instead; both reopen the same record set, and takeChoice()
 * copies code and name from its current row. Which grid columns exist is fixed at construction by
 * the PersonalData choice.
 */
#include "masterdata/SelWorker.h"

#include "masterdata/PickerSearch.h"
#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "store/MyFun.h"
#include "store/PermissionId.h"
#include "store/RecordSet.h"
#include "store/Session.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

// The one-argument constructor always hides personal data.
TfrmSelWorker::TfrmSelWorker(QSqlDatabase db, QWidget *parent)
    : TfrmSelWorker(std::move(db), PersonalData::Hidden, parent)
{
}

TfrmSelWorker::PersonalData TfrmSelWorker::personalDataFor(const Session &session)
{
    // Personal data is shown only to a session with the Workers permission.
    return session.hasPermission(PermissionId::Workers) ? PersonalData::Shown : PersonalData::Hidden;
}

TfrmSelWorker::TfrmSelWorker(QSqlDatabase db, PersonalData personal, QWidget *parent)
    : SearchPicker(std::move(db), QStringLiteral("请选择员工"), QStringLiteral("输入编码或姓名"), QSize(877, 489),
                   parent)
{
    setObjectName(QStringLiteral("frmSelWorker"));
    const struct {
        const char *field, *title;
        int width;
        bool personal;
    } columns[] = {{"wkcode", "员工代码", 74, false},  {"wkname", "员工姓名", 100, false},
                   {"sex", "性别", 38, false},         {"sfid", "身份证号", 100, true},
                   {"xl", "学历", 100, false},         {"addr", "地址", 127, true},
                   {"phone", "电话", 100, true},       {"indate", "入职日期", 100, false},
                   {"bankacc", "银行帐号", 100, true}, {"mm", "备注", 153, false}};
    // Personal columns are skipped unless Shown: hidden, 6 of the 10 columns appear (code, name,
    // sex, education, entry date, remark); shown, all 10.
    for (const auto &c : columns)
        if (!c.personal || personal == PersonalData::Shown)
            grid->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);

    tv = new QTreeWidget;
    tv->setObjectName(QStringLiteral("tv"));
    tv->setHeaderHidden(true);
    tv->setRootIsDecorated(false);
    auto *departs = new QGroupBox(QStringLiteral("部门(F2)"));
    auto *dl = new QVBoxLayout(departs);
    dl->addWidget(tv);
    departs->setFixedWidth(190);
    auto *people = new QGroupBox(QStringLiteral("人员(F3)"));
    auto *pl = new QVBoxLayout(people);
    pl->addWidget(grid);
    m_body->addWidget(departs);
    m_body->addWidget(people, 1);

    // Choosing a department lists its workers; the search box keeps its text.
    ConnectGuarded(tv, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        // The department code stored in UserRole by LoadDepartTree() selects the workers; the
        // search text is left as it is, so the next keystroke returns to a text search.
        if (!item)
            return;
        const auto q = PickerSearch::workersOfDepartment(item->data(0, Qt::UserRole).toString());
        m_rs->openQuery(m_db, q.sql, q.binds);
    });

    LoadDepartTree();
    // Starts with the result for an empty search text.
    search(QString());
}

void TfrmSelWorker::LoadDepartTree()
{
    // Cleared first, so calling it again does not duplicate departments.
    tv->clear();
    for (const CodeName &d : PickerSearch::departments(m_db)) {
        auto *item = new QTreeWidgetItem(tv, QStringList{BracketText(d.code, d.name)});
        item->setData(0, Qt::UserRole, d.code);
    }
}

void TfrmSelWorker::search(const QString &text)
{
    const auto q = PickerSearch::workerSearch(text);
    m_rs->openQuery(m_db, q.sql, q.binds);
}

void TfrmSelWorker::takeChoice()
{
    WkCode = m_rs->value(QStringLiteral("wkcode")).toString();
    WkName = m_rs->value(QStringLiteral("wkname")).toString();
}

bool TfrmSelWorker::focusKey(int key)
{
    // F2 focuses the tree and F3 the grid; any other key returns false.
    if (key == Qt::Key_F2)
        tv->setFocus();
    else if (key == Qt::Key_F3)
        grid->setFocus();
    else
        return false;
    return true;
}
