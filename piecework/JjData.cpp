#include "piecework/JjData.h"

#include "masterdata/SelWorker.h"
#include "piecework/FilterPanel.h"
#include "piecework/JjDataMdy.h"
#include "piecework/PieceworkNames.h"
#include "piecework/PieceworkRecords.h"
#include "piecework/TeamJjMdy.h"
#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/GridPrint.h"
#include "shell/GridPrintRenderer.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/Setup.h"
#include "shell/ToolBars.h"
#include "store/AppError.h"
#include "store/DisplayFormat.h"
#include "store/MyFun.h"
#include "store/RecordSet.h"
#include "store/Session.h"
#include "store/SystemParams.h"

#include <QAction>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

TfrmJjData::TfrmJjData(Session &session, QWidget *parent)
    : MdiChild(parent), m_session(session), m_db(session.database()), m_names(std::make_shared<PieceworkNames>())
{
    setObjectName(QStringLiteral("frmJjData"));
    setWindowTitle(QStringLiteral("计件数据录入"));

    using K = ToolIcons::Kind;
    QToolBar *bar = toolBar();
    auto tool = [&](const char *name, const char *caption, K icon, void (TfrmJjData::*slot)()) {
        QAction *a = ToolBars::addButton(bar, QString::fromLatin1(name), QString::fromUtf8(caption), icon);
        ConnectGuarded(a, &QAction::triggered, this, slot);
        return a;
    };
    tool("btnRefresh", "刷新", K::Refresh, &TfrmJjData::btnRefreshClick);
    bar->addSeparator();
    m_add = tool("btnAdd", "增加", K::Add, &TfrmJjData::btnAddClick);
    m_modify = tool("btnModify", "修改", K::Modify, &TfrmJjData::btnModifyClick);
    m_delete = tool("btnDelete", "删除", K::Delete, &TfrmJjData::btnDeleteClick);
    m_team = tool("btnTeam", "班组", K::Add, &TfrmJjData::btnTeamClick);
    bar->addSeparator();
    tool("btnPrint", "打印", K::Print, &TfrmJjData::btnPrintClick);
    tool("btnStatement", "对账单", K::PaySlip, &TfrmJjData::btnStatementClick);
    tool("btnSetup", "设置", K::Settings, &TfrmJjData::btnSetupClick);
    tool("btnExport", "导出", K::Export, &TfrmJjData::btnExportClick);
    bar->addSeparator();
    connect(ToolBars::addButton(bar, QStringLiteral("btnExit"), QStringLiteral("退出"), K::Exit), &QAction::triggered,
            this, &MdiChild::closeWindow);

    m_filters = new PieceworkFilterPanel(m_db);
    m_filters->setWorkerDetailsShown(TfrmSelWorker::personalDataFor(m_session) == TfrmSelWorker::PersonalData::Shown);

    m_rs = new RecordSet(this);
    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(m_rs);
    grid->addColumn(QStringLiteral("dt"), QStringLiteral("日期"), 100);
    grid->addColumn(QStringLiteral("bmname"), QStringLiteral("部门名称"), 100);
    grid->addColumn(QStringLiteral("wkcode"), QStringLiteral("员工姓名"), 80);
    grid->addColumn(QStringLiteral("gzcode"), QStringLiteral("产品规格"), 100);
    grid->setFooterText(grid->addColumn(QStringLiteral("gxcode"), QStringLiteral("工序名称"), 211),
                        QStringLiteral("合计："), Qt::AlignRight);
    grid->addColumn(QStringLiteral("unit"), QStringLiteral("单位"), 60);
    grid->addColumn(QStringLiteral("price"), QStringLiteral("单价"), 60, DisplayFormats::Price);
    grid->setFooterSum(grid->addColumn(QStringLiteral("sl"), QStringLiteral("数量"), 60, DisplayFormats::Quantity),
                       DisplayFormats::Quantity);
    grid->setFooterSum(grid->addColumn(QStringLiteral("je"), QStringLiteral("金额"), 120, DisplayFormats::Amount),
                       DisplayFormats::Amount);
    // Priced with a provisional price (the 暂定工价 filter finds them).
    grid->addColumn(QStringLiteral("provisional"), QStringLiteral("暂定工价"), 70);
    // What a record is when it is not ordinary work in normal hours: rework, a deduction with its
    // reason, overtime ("次品扣款（污渍），休息日加班"); their amounts are paid otherwise than the
    // ordinary records beside them.
    m_kindColumn = grid->addColumn(QStringLiteral("rkind"), QStringLiteral("类别"), 150);
    // The kind of overtime alone, and the team record a member's share belongs to: offered in
    // 设置, hidden until asked for (a factory without teams or overtime does not see them).
    for (const auto &[field, title] : {std::pair{"jbkind", "加班"}, std::pair{"teamid", "班组计件"}}) {
        GridColumn c(QString::fromLatin1(field), QString::fromUtf8(title), 80);
        c.hiddenByDefault = true;
        grid->setColumn(grid->addColumn(c.field, c.title, c.width), c);
    }
    // Who keyed the record in: there when asked for in 设置.
    GridColumn oper(QStringLiteral("opername"), QStringLiteral("录入员"), 80);
    oper.hiddenByDefault = true;
    grid->setColumn(grid->addColumn(oper.field, oper.title, oper.width), oper);
    ConnectGuarded(grid, &QAbstractItemView::doubleClicked, this, [this] {
        // Query mode only looks: its operators need not have the right to change records.
        if (queryMode() == 0)
            btnModifyClick();
    });
    // On the list: Enter or F2 corrects the current record, Delete deletes it (after the
    // question), as the double click and the buttons do. Entry mode only. The keys are taken
    // from the list itself, so that they never reach it from another window.
    grid->installEventFilter(this);
    m_modify->setToolTip(QStringLiteral("修改（Enter、F2、Ctrl+M）"));
    m_delete->setToolTip(QStringLiteral("删除（Delete、Ctrl+D）"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PieceHeading(QStringLiteral("计件数据")));
    layout->addWidget(m_filters);
    layout->addWidget(grid, 1);

    ApplyColumnVisibility(setupSection(), grid);
}

TfrmJjData::~TfrmJjData() = default;

QString TfrmJjData::setupSection() const
{
    return QStringLiteral("JjData") + QString::number(queryMode());
}

void TfrmJjData::setQueryMode(int mode)
{
    MdiChild::setQueryMode(mode);
    const bool entry = mode == 0;
    m_add->setVisible(entry);
    m_modify->setVisible(entry);
    m_delete->setVisible(entry);
    m_team->setVisible(entry);
    ApplyColumnVisibility(setupSection(), grid);
}

void TfrmJjData::RunQuery()
{
    *m_names = PieceworkNames::load(m_db);
    PieceworkRecords::openRegister(m_db, m_filters->filter(), m_names, *m_rs);
    showOvertimeTotals();
}

void TfrmJjData::showOvertimeTotals()
{
    double sl = 0, je = 0;
    int records = 0;
    const int jbkind = m_rs->fieldIndex(QStringLiteral("jbkind"));
    if (m_rs->isOpen() && jbkind >= 0) {
        const int slField = m_rs->fieldIndex(QStringLiteral("sl")), jeField = m_rs->fieldIndex(QStringLiteral("je"));
        for (int r = 0; r < m_rs->rowCount(); ++r)
            if (m_rs->value(r, jbkind).toInt() != 0) {
                ++records;
                sl += m_rs->value(r, slField).toDouble();
                je += m_rs->value(r, jeField).toDouble();
            }
    }
    grid->setFooterText(m_kindColumn,
                        records == 0 ? QString()
                                     : QStringLiteral("其中加班：数量%1，金额%2")
                                           .arg(FormatFloat(RoundFixed(4, sl), DisplayFormats::Quantity),
                                                FormatFloat(RoundMoney(je), DisplayFormats::Amount)));
}

bool TfrmJjData::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != grid || event->type() != QEvent::KeyPress || queryMode() != 0)
        return MdiChild::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        Guarded([this] { btnModifyClick(); });
        return true;
    case Qt::Key_Delete:
        Guarded([this] { btnDeleteClick(); });
        return true;
    default:
        return false;
    }
}

void TfrmJjData::btnRefreshClick()
{
    RunQuery();
}

void TfrmJjData::btnAddClick()
{
    TfrmJjDataMdy dlg(m_session, this);
    dlg.Mode = EditMode::Add;
    dlg.setWindowTitle(QStringLiteral("增加计件数据"));
    bool saved = false;
    ConnectGuarded(&dlg, &TfrmJjDataMdy::saved, this, [this, &saved](const PieceworkRow &row) {
        saved = true;
        showSavedRecord(row);
    });
    const int from = m_rs->isOpen() ? m_rs->currentRow() : -1;
    ExecModal(&dlg);
    // Back in the list: on the record just saved, or, when nothing was, on the row it came from.
    if (!saved && from >= 0 && from < m_rs->rowCount())
        m_rs->setCurrentRow(from);
    grid->setFocus();
}

void TfrmJjData::btnModifyClick()
{
    if (!m_rs->isOpen() || m_rs->isEmpty() || m_rs->currentRow() < 0)
        return;
    if (const PieceworkRow row = PieceworkRecords::rowAt(*m_rs, m_rs->currentRow()); row.teamid != 0) {
        modifyTeamRecord(row);
        return;
    }
    TfrmJjDataMdy dlg(m_session, this);
    dlg.Mode = EditMode::Modify;
    dlg.setWindowTitle(QStringLiteral("修改计件数据"));
    dlg.loadRow(PieceworkRecords::rowAt(*m_rs, m_rs->currentRow()), *m_names);
    ConnectGuarded(&dlg, &TfrmJjDataMdy::saved, this, &TfrmJjData::showSavedRecord);
    ExecModal(&dlg);
    grid->setFocus();
}

// A record saved in the entry dialog: its names, and its row read again (in place, or a new
// one at the end), current; the other rows and the scroll place stay.
void TfrmJjData::showSavedRecord(const PieceworkRow &row)
{
    m_names->refresh(m_db, row.wkcode, row.gzcode, row.gxcode);
    PieceworkRecords::rereadRow(m_db, *m_rs, row.pid);
    showOvertimeTotals();
}

void TfrmJjData::btnDeleteClick()
{
    if (!m_rs->isOpen() || m_rs->isEmpty() || m_rs->currentRow() < 0)
        return;
    // The record is named: the clerk sees which one goes before saying 是.
    const PieceworkRow row = PieceworkRecords::rowAt(*m_rs, m_rs->currentRow());
    if (row.teamid != 0) {
        deleteTeamRecord(row);
        return;
    }
    if (!Msg::ask(QStringLiteral("确定要删除这条计件数据吗？\n") + PieceworkRecords::describe(row, *m_names),
                  Msg::Default::No))
        return;
    try {
        PieceworkRecords::remove(m_db, row);
    } catch (const StaleDataError &e) {
        Msg::refuse(e.message());
        return;
    } catch (const ClosedMonthError &e) {
        Msg::refuse(e.message());
        return;
    } catch (const AppError &) {
        Msg::refuse(QStringLiteral("删除失败，正在使用！"));
        return;
    }
    PieceworkRecords::dropRow(*m_rs);
    showOvertimeTotals();
}

void TfrmJjData::btnTeamClick()
{
    TfrmTeamJjMdy dlg(m_session, EditMode::Add, {}, this);
    if (ExecModal(&dlg) == QDialog::Accepted)
        showTeamRecord(dlg.saved());
    grid->setFocus();
}

// The list read again, on the first of the record's members (their records are new).
void TfrmJjData::showTeamRecord(const TeamRecord &rec)
{
    const int at = m_rs->isOpen() ? m_rs->currentRow() : -1;
    RunQuery();
    for (int row = 0; row < m_rs->rowCount(); ++row)
        if (!rec.parts.isEmpty() && m_rs->value(row, QStringLiteral("pid")).toLongLong() == rec.parts.front().pid) {
            m_rs->setCurrentRow(row);
            return;
        }
    if (at >= 0)
        m_rs->setCurrentRowOrLast(at);
}

void TfrmJjData::modifyTeamRecord(const PieceworkRow &part)
{
    const TeamRecord read = TeamRecords::stored(m_db, part.teamid);
    if (read.tid == 0) {
        Msg::refuse(StaleDataError::record().message());
        RunQuery();
        return;
    }
    TfrmTeamJjMdy dlg(m_session, EditMode::Modify, read, this);
    ExecModal(&dlg);
    showTeamRecord(dlg.saved().tid != 0 ? dlg.saved() : read);
    grid->setFocus();
}

void TfrmJjData::deleteTeamRecord(const PieceworkRow &part)
{
    const TeamRecord read = TeamRecords::stored(m_db, part.teamid);
    if (!Msg::ask(QStringLiteral("这条计件数据属于班组计件，将删除整条班组记录及其全部%1位成员的计件数据。\n"
                                 "确定要删除吗？\n")
                          .arg(read.parts.size()) +
                      PieceworkRecords::describe(part, *m_names),
                  Msg::Default::No))
        return;
    try {
        TeamRecords::remove(m_db, read);
    } catch (const StaleDataError &e) {
        Msg::refuse(e.message());
    } catch (const ClosedMonthError &e) {
        Msg::refuse(e.message());
    }
    const int at = m_rs->currentRow();
    RunQuery();
    if (m_rs->rowCount() > 0)
        m_rs->setCurrentRowOrLast(at);
}

QString TfrmJjData::printSubtitle() const
{
    return QStringLiteral("日期：") + FormatValue(m_filters->edtSDT->date()) + QStringLiteral("至") +
           FormatValue(m_filters->edtEDT->date()) + QStringLiteral("    单位：") + SystemParams::companyName(m_db);
}

void TfrmJjData::btnPrintClick()
{
    PrintGridPreview(grid, QStringLiteral("计件数据一览表"), printSubtitle());
}

void TfrmJjData::btnSetupClick()
{
    ShowColumnSetup(setupSection(), grid);
}

void TfrmJjData::btnExportClick()
{
    ExportGridToExcel(grid);
}

void TfrmJjData::btnStatementClick()
{
    // The worker of the current row, else the worker the list is filtered on; the month of
    // the start date.
    QString wkcode;
    if (m_rs->isOpen() && m_rs->currentRow() >= 0)
        wkcode = m_rs->value(QStringLiteral("wkcode")).toString();
    if (wkcode.isEmpty())
        wkcode = m_filters->workerCode();
    if (wkcode.isEmpty()) {
        Msg::refuse(QStringLiteral("请先选中一名员工的计件记录"));
        return;
    }
    const QDate month = m_filters->edtSDT->date();
    emit statementRequested(wkcode, {month.year(), month.month()});
}
