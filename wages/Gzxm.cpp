/*
 * The wage item list window. A read-only RecordSet holds the rows of WageItems::listSql and a
 * DataGrid shows them. A ListEditCycle keyed on "xh" runs add, modify and delete against that
 * RecordSet and is given OpenList as its way to re-read the list. Add and modify open a
 * TfrmGzxmMdy on the same database; modify fills it from the current row first. Before asking
 * about a delete, the window asks Formulas which formulas read the item and names them in the
 * question.
 */
#include "wages/Gzxm.h"

#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/DialogParts.h"
#include "shell/ListEditCycle.h"
#include "shell/Msg.h"
#include "shell/ToolBars.h"
#include "store/AppError.h"
#include "store/MyFun.h"
#include "store/RecordSet.h"
#include "store/Session.h"
#include "wages/Formulas.h"
#include "wages/GzxmMdy.h"
#include "wages/WageItems.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

// m_cycle is built with qry, which is already set here only because qry is declared before m_cycle
// in the class. Members are initialised in declaration order, so putting m_cycle first would hand
// it an unset pointer.
TfrmGzxm::TfrmGzxm(Session &session, QWidget *parent)
    : QDialog(parent), m_db(session.database()), qry(new RecordSet(this)),
      m_cycle(qry, QStringLiteral("xh"), [this] { OpenList(); })
{
    setObjectName(QStringLiteral("frmGzxm"));
    setWindowTitle(QStringLiteral("工资项目定义"));

    m_toolBar = new QToolBar;
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    ToolBars::setUp(m_toolBar);
    using K = ToolIcons::Kind;
    // Each entry gives the action's object name, caption, icon and slot; the loop adds the action
    // and connects it through ConnectGuarded. Exit is added separately because it is connected
    // straight to reject.
    const struct {
        const char *name, *caption;
        K icon;
        void (TfrmGzxm::*slot)();
    } tools[] = {{"btnAdd", "增加", K::Add, &TfrmGzxm::btnAddClick},
                 {"btnModify", "修改", K::Modify, &TfrmGzxm::btnModifyClick},
                 {"btnDelete", "删除", K::Delete, &TfrmGzxm::btnDeleteClick}};
    for (const auto &t : tools)
        ConnectGuarded(
            ToolBars::addButton(m_toolBar, QString::fromLatin1(t.name), QString::fromUtf8(t.caption), t.icon),
            &QAction::triggered, this, t.slot);
    m_toolBar->addSeparator();
    connect(ToolBars::addButton(m_toolBar, QStringLiteral("btnExit"), QStringLiteral("退出"), K::Exit),
            &QAction::triggered, this, &QDialog::reject);

    auto *title = DialogParts::titleLabel(QStringLiteral("工资项目定义"));
    title->setAlignment(Qt::AlignCenter);

    qry->setReadOnly(true);
    // The type column shows WageItems::typeText of the stored number; a null type shows as an
    // empty cell instead.
    qry->setFieldText(QStringLiteral("ftype"),
                      [](int, const QVariant &v) { return v.isNull() ? QString() : WageItems::typeText(v.toInt()); });
    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(qry);
    // The cycle gets the grid after the grid has its RecordSet, so the view it works with already
    // shows qry.
    m_cycle.setView(grid);
    const struct {
        const char *field, *title;
        int width;
    } columns[] = {{"xh", "序号", 70},
                   {"fname", "工资项目编码", 100},
                   {"xmname", "工资项目名称", 160},
                   {"ftype", "数据类型", 100},
                   {"fsize", "数据宽度", 100}};
    for (const auto &c : columns)
        grid->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
    // A double-click on an empty grid does nothing, because btnModifyClick returns when there is
    // no row.
    ConnectGuarded(grid, &QAbstractItemView::doubleClicked, this, &TfrmGzxm::btnModifyClick);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(6);
    layout->addWidget(m_toolBar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(title);
    body->addWidget(grid, 1);
    layout->addLayout(body, 1);
    resize(600, 440);

    // The first read runs through Guarded, as every slot runs through ConnectGuarded.
    Guarded([&] { OpenList(); });
}

void TfrmGzxm::OpenList()
{
    qry->openQuery(m_db, WageItems::listSql());
}

// The braces fill WageItem in the order of its fields: xh, fname, xmname, ftype, fsize.
WageItem TfrmGzxm::currentItem() const
{
    return {qry->value(QStringLiteral("xh")).toInt(), qry->value(QStringLiteral("fname")).toString(),
            qry->value(QStringLiteral("xmname")).toString(), qry->value(QStringLiteral("ftype")).toInt(),
            qry->value(QStringLiteral("fsize")).toString()};
}

void TfrmGzxm::btnAddClick()
{
    TfrmGzxmMdy dlg(m_db, this);
    dlg.Mode = EditMode::Add;
    dlg.setWindowTitle(QStringLiteral("增加项目"));
    // The dialog lives on this stack frame and is handed to the cycle by reference.
    m_cycle.add(dlg);
}

void TfrmGzxm::btnModifyClick()
{
    if (!m_cycle.hasRow())
        return;
    TfrmGzxmMdy dlg(m_db, this);
    dlg.Mode = EditMode::Modify;
    dlg.setWindowTitle(QStringLiteral("修改项目"));
    dlg.setItem(currentItem());
    m_cycle.modify(dlg);
}

void TfrmGzxm::btnDeleteClick()
{
    if (!m_cycle.hasRow())
        return;
    // Formulas that read the item fail once it is gone: the question names them.
    QString question = QStringLiteral("确定要删除吗？");
    const WageItem item = currentItem();
    const QString fname = item.fname;
    // Every formula that reads the item code, found before anything is asked.
    const QList<FormulaRow> readers = Formulas::readersOf(m_db, fname);
    if (!readers.isEmpty()) {
        // With readers the question grows to: a heading line, one line per formula (the condition
        // is added only when it is non-empty), the warning, and last the plain question.
        QStringList lines{QStringLiteral("以下公式用到了项目%1：")
                              .arg(BracketText(fname, qry->value(QStringLiteral("xmname")).toString()))};
        for (const FormulaRow &f : readers)
            lines << QStringLiteral("  序号%1：%2 = %3%4")
                         .arg(f.xh)
                         .arg(BracketText(f.fname, f.xmname), f.gs,
                              f.con.isEmpty() ? QString() : QStringLiteral("，条件：") + f.con);
        lines << QStringLiteral("删除后，以后的月份计算时这些公式会失败，它们计算的项目会被清空。") << question;
        question = lines.join(QLatin1Char('\n'));
    }
    // The action removes the item read at the start of this method, so it is the row that was
    // current when delete was chosen.
    m_cycle.remove(
        question,
        [&] {
            WageItems::remove(m_db, item);
            return true;
        },
        QStringLiteral("删除失败，正在使用！"));
}
