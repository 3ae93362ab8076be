/*
 * Lists operator accounts in a read-only grid with one row per account and lets the user add and
 * delete them. OpenList reads Operators::list into m_rows and rebuilds the model from it, so a
 * grid row number is also an index into m_rows. Every change ends with another OpenList. Adding
 * runs TfrmOperatorAdd modally through ExecModal. Deleting takes the current row, spares admin,
 * asks with 否 as the default and reports a database error as the account being in use.
 */
#include "shell/Operator.h"
#include "shell/Application.h"

#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/OperatorAdd.h"
#include "store/AppError.h"
#include "store/Session.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

TfrmOperator::TfrmOperator(Session &session, QWidget *parent) : QDialog(parent), m_db(session.database())
{
    setObjectName(QStringLiteral("frmOperator"));
    setWindowTitle(QStringLiteral("操作员管理"));

    // Two columns, number and name, filled row by row by OpenList.
    m_model = new QStandardItemModel(0, 2, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("编码"), QStringLiteral("名称")});
    grid = new QTableView;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setModel(m_model);
    // No editing in the grid; changes come only through the buttons and a reload.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setTabKeyNavigation(false); // Tab goes on to the buttons
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->setColumnWidth(0, 90);
    grid->horizontalHeader()->setStretchLastSection(true);

    auto *group = new QGroupBox(QStringLiteral("操作员列表"));
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(grid);

    btnAppend = new QPushButton(QStringLiteral("创建"));
    btnAppend->setObjectName(QStringLiteral("btnAppend"));
    btnDel = new QPushButton(QStringLiteral("删除"));
    btnDel->setObjectName(QStringLiteral("btnDel"));
    btnClose = new QPushButton(QStringLiteral("退出"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {btnAppend, btnDel, btnClose}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(80);
        buttons->addWidget(b);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    resize(380, 360);

    ConnectGuarded(btnAppend, &QPushButton::clicked, this, &TfrmOperator::btnAppendClick);
    ConnectGuarded(btnDel, &QPushButton::clicked, this, &TfrmOperator::btnDelClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    OpenList();
}

void TfrmOperator::OpenList()
{
    m_rows = Operators::list(m_db);
    // Emptying first keeps the model rows and m_rows the same length, which btnDelClick relies on.
    m_model->setRowCount(0);
    for (const OperatorRow &row : std::as_const(m_rows))
        m_model->appendRow({new QStandardItem(row.operno), new QStandardItem(row.opername)});
    if (!m_rows.isEmpty())
        grid->setCurrentIndex(m_model->index(0, 0));
}

void TfrmOperator::btnAppendClick()
{
    {
        // Scoped so the add dialog is destroyed before the list is re-read. The reload runs
        // whatever the dialog's result is, because the dialog may have saved several accounts
        // before it was cancelled.
        TfrmOperatorAdd add(m_db, this);
        ExecModal(&add);
    }
    OpenList();
}

void TfrmOperator::btnDelClick()
{
    // With no current index the row is -1, which the range check turns into no action.
    const int row = grid->currentIndex().row();
    if (row < 0 || row >= m_rows.size())
        return;
    // A copy, because OpenList replaces m_rows.
    const OperatorRow op = m_rows[row];
    // Only the account spelt exactly admin is protected here.
    if (op.opername == QStringLiteral("admin")) {
        Msg::inform(QStringLiteral("此操作员不能被删除！"));
        return;
    }
    // 否 is the default, so Enter alone never deletes.
    if (!Msg::ask(QStringLiteral("确认要删除该操作员吗？"), Msg::Default::No))
        return;
    try {
        Operators::remove(m_db, op.operno);
    } catch (const DbError &) {
        Msg::refuse(QStringLiteral("操作员正在使用！"));
        return;
    }
    OpenList();
}
