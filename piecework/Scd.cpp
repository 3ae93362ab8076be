/*
 * Lists the production orders dated within a period in a read-only grid and runs the tool bar's
 * commands on the order of the current row. The constructor builds the tool bar, the period panel
 * and the grid's columns over an in-memory RecordSet, then fills it once through OpenList.
 * OpenList reads the orders with Orders::list and appends them one by one into qry, which is
 * writable only while it is being filled. The commands take the order number from qry and read the
 * order again from the database before they act. Afterwards they call OpenList, so that the grid
 * shows what was saved or deleted.
 */
#include "piecework/Scd.h"

#include "piecework/ScdMdy.h"
#include "piecework/Scjd.h"
#include "piecework/TicketPrint.h"
#include "piecework/TicketSheets.h"
#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "shell/DialogParts.h"
#include "shell/Input.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/ToolBars.h"
#include "store/AppError.h"
#include "store/CodeKey.h"
#include "store/FieldLimits.h"
#include "store/Period.h"
#include "store/RecordSet.h"
#include "store/Session.h"

#include <QAction>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

TfrmScd::TfrmScd(Session &session, QWidget *parent)
    : MdiChild(parent), m_session(session), m_db(session.database()), qry(new RecordSet(this))
{
    setObjectName(QStringLiteral("frmScd"));
    setWindowTitle(QStringLiteral("生产单"));

    using K = ToolIcons::Kind;
    // Object names are Latin-1, while captions are read as UTF-8 because they are Chinese literals
    // in the source.
    const auto add = [this](const char *name, const char *caption, K icon) {
        return ToolBars::addButton(toolBar(), QString::fromLatin1(name), QString::fromUtf8(caption), icon);
    };
    QAction *query = add("btnQuery", "查询", K::Query);
    QAction *addOrder = add("btnAdd", "增加", K::Add);
    QAction *modify = add("btnModify", "修改", K::Modify);
    QAction *remove = add("btnDelete", "删除", K::Delete);
    toolBar()->addSeparator();
    QAction *progress = add("btnProgress", "生产进度", K::Summary);
    // The order's printing: its bundle tickets, and worker cards to scan them with.
    QAction *tickets = add("btnTickets", "打印菲票", K::Print);
    QAction *cards = add("btnCards", "打印员工卡", K::Print);
    // The separator is kept so that insertPrintCommand can put commands in front of it, between
    // 打印员工卡 and 退出.
    m_printPlace = toolBar()->addSeparator();
    QAction *exit = add("btnExit", "退出", K::Exit);
    ConnectGuarded(query, &QAction::triggered, this, &TfrmScd::btnQueryClick);
    ConnectGuarded(addOrder, &QAction::triggered, this, &TfrmScd::btnAddClick);
    ConnectGuarded(modify, &QAction::triggered, this, &TfrmScd::btnModifyClick);
    ConnectGuarded(remove, &QAction::triggered, this, &TfrmScd::btnDeleteClick);
    ConnectGuarded(progress, &QAction::triggered, this, &TfrmScd::btnProgressClick);
    ConnectGuarded(tickets, &QAction::triggered, this, &TfrmScd::btnTicketsClick);
    ConnectGuarded(cards, &QAction::triggered, this, [this] { PreviewWorkerCards(this, m_db, {}); });
    connect(exit, &QAction::triggered, this, &MdiChild::closeWindow);

    // The period: from the first day of the month two months back to the end of this month.
    const QDate today = session.BusinessDate();
    // Working from the first of the month keeps addMonths from clamping days: for a business date
    // of 2015-03-17, first is 2015-03-01, the start is 2015-01-01 and the end is 2015-04-01 minus
    // one day, 2015-03-31.
    const QDate first(today.year(), today.month(), 1);
    edtFrom = new QDateEdit(first.addMonths(-2));
    edtTo = new QDateEdit(first.addMonths(1).addDays(-1));
    edtFrom->setObjectName(QStringLiteral("edtFrom"));
    edtTo->setObjectName(QStringLiteral("edtTo"));
    for (QDateEdit *e : {edtFrom, edtTo}) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setCalendarPopup(true);
    }
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("pnlTitle"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *fromLabel = new QLabel(QStringLiteral("起始日期"));
    fromLabel->setBuddy(edtFrom);
    auto *toLabel = new QLabel(QStringLiteral("终止日期"));
    toLabel->setBuddy(edtTo);
    auto *pl = new QHBoxLayout(panel);
    pl->setContentsMargins(10, 4, 10, 4);
    pl->addWidget(fromLabel);
    pl->addWidget(edtFrom);
    pl->addSpacing(12);
    pl->addWidget(toLabel);
    pl->addWidget(edtTo);
    pl->addStretch(1);
    pl->addWidget(DialogParts::titleLabel(QStringLiteral("生产单")));
    pl->addStretch(2);

    // The field order matters: OpenList sets values by index 0 to 7 in this order, and the footer
    // sums below use indices 4 and 5.
    qry->addField(QStringLiteral("orderno"), FieldType::Text, 2 * FieldLimits::OrderNo);
    qry->addField(QStringLiteral("dt"), FieldType::Text, 10);
    qry->addField(QStringLiteral("gzcode"), FieldType::Text, 2 * FieldLimits::Code);
    qry->addField(QStringLiteral("gzname"), FieldType::Text, 2 * FieldLimits::SpecName);
    qry->addField(QStringLiteral("bundles"), FieldType::Integer);
    qry->addField(QStringLiteral("sl"), FieldType::Float);
    qry->addField(QStringLiteral("note"), FieldType::Text, 2 * FieldLimits::Remark);
    qry->addField(QStringLiteral("opername"), FieldType::Text, 2 * FieldLimits::OperatorName);
    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRecordSet(qry);
    const struct {
        const char *field, *title;
        int width;
        const char *format;
    } columns[] = {{"orderno", "生产单号", 120, ""}, {"dt", "日期", 90, ""},       {"gzcode", "规格代码", 80, ""},
                   {"gzname", "产品规格", 160, ""},  {"bundles", "扎数", 60, ""},  {"sl", "数量", 80, "0.####"},
                   {"note", "备注", 240, ""},        {"opername", "操作员", 80, ""}};
    for (const auto &c : columns)
        grid->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width, QString::fromLatin1(c.format));
    grid->setFooterText(0, QStringLiteral("合计"));
    // Columns 4 and 5 are the bundles and the quantity, the only ones summed in the footer.
    grid->setFooterSum(4);
    grid->setFooterSum(5, QStringLiteral("0.####"));
    ConnectGuarded(grid, &QAbstractItemView::doubleClicked, this, &TfrmScd::btnModifyClick);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(panel);
    layout->addWidget(grid, 1);
    setTabOrder(edtFrom, edtTo);
    setTabOrder(edtTo, grid);
    setFocusProxy(grid);

    // The first fill uses the default period and selects no particular order, so the first row
    // becomes current.
    Guarded([&] { OpenList(); });
}

QString TfrmScd::currentOrderNo() const
{
    // An empty number tells the callers that nothing is selected, whether the set is closed or has
    // no current row.
    if (!qry->isOpen() || qry->currentRow() < 0)
        return QString();
    return qry->value(QStringLiteral("orderno")).toString();
}

void TfrmScd::insertPrintCommand(QAction *action)
{
    toolBar()->insertAction(m_printPlace, action);
}

void TfrmScd::OpenList(const QString &orderno)
{
    // The list is read before qry is closed, so a failing read leaves the grid's old rows in
    // place.
    const QList<OrderLine> lines = Orders::list(m_db, Period::days(edtFrom->date(), edtTo->date()));
    qry->close();
    qry->setReadOnly(false);
    qry->open();
    // Controls stay disabled while rows are appended and are enabled again only after first().
    qry->disableControls();
    int at = -1;
    for (const OrderLine &l : lines) {
        qry->append();
        qry->setValue(0, l.orderno);
        qry->setValue(1, l.dt.toString(QStringLiteral("yyyy-MM-dd")));
        qry->setValue(2, l.gzcode);
        qry->setValue(3, l.gzname);
        qry->setValue(4, l.bundles);
        qry->setValue(5, l.quantity);
        qry->setValue(6, l.note);
        qry->setValue(7, l.opername);
        qry->post();
        // rowCount() - 1 right after post() is the row just appended, so at ends up as the last
        // row whose number matches.
        if (!orderno.isEmpty() && SameCode(l.orderno, orderno))
            at = qry->rowCount() - 1;
    }
    // Without a match, the first row stays current.
    qry->first();
    qry->enableControls();
    qry->setReadOnly(true);
    if (at >= 0)
        qry->setCurrentRow(at);
    // Numbers, specs and notes are shown whole: those columns widen to their longest text.
    const QFontMetrics metrics(grid->font());
    // The widths start at the columns' widths from the constructor, so they can only grow. An
    // order number 200 pixels wide makes column 0 216 pixels wide.
    int widths[] = {120, 160, 240};
    for (const OrderLine &l : lines) {
        widths[0] = qMax(widths[0], metrics.horizontalAdvance(l.orderno) + 16);
        widths[1] = qMax(widths[1], metrics.horizontalAdvance(l.gzname) + 16);
        widths[2] = qMax(widths[2], metrics.horizontalAdvance(l.note) + 16);
    }
    // Grid columns 0, 3 and 6 are the order number, the spec name and the note.
    grid->setColumnWidth(0, widths[0]);
    grid->setColumnWidth(3, widths[1]);
    grid->setColumnWidth(6, widths[2]);
}

void TfrmScd::btnQueryClick()
{
    // A reversed period is refused before anything is read, and the cursor goes back to the start
    // date.
    if (edtFrom->date() > edtTo->date()) {
        Msg::refuse(QStringLiteral("起始日期不能晚于终止日期"));
        edtFrom->setFocus();
        return;
    }
    // The order that was current stays current when it still falls within the new period.
    OpenList(currentOrderNo());
    grid->setFocus();
}

void TfrmScd::btnAddClick()
{
    TfrmScdMdy dlg(m_db, EditMode::Add, m_session.BusinessDate(), this);
    // The list is read again only when the dialog saved.
    if (ExecModal(&dlg) == QDialog::Accepted) {
        const QDate dt = dlg.saved().dt;
        // The new order is shown even when its date lies outside the period.
        if (dt < edtFrom->date())
            edtFrom->setDate(dt);
        if (dt > edtTo->date())
            edtTo->setDate(dt);
        OpenList(dlg.saved().orderno);
    }
    grid->setFocus();
}

void TfrmScd::btnModifyClick()
{
    const QString orderno = currentOrderNo();
    if (orderno.isEmpty())
        return;
    // The order is read again so that the dialog edits what is stored now. When it is gone, the
    // stale-data message is shown and the list is refreshed.
    const std::optional<OrderRow> read = Orders::find(m_db, orderno);
    if (!read) {
        Msg::refuse(StaleDataError::record().message());
        OpenList();
        return;
    }
    TfrmScdMdy dlg(m_db, EditMode::Modify, m_session.BusinessDate(), this);
    dlg.setOrder(*read);
    // The dialog's result is not checked: the list is read again either way and returns to the
    // same order.
    ExecModal(&dlg);
    OpenList(orderno);
    grid->setFocus();
}

void TfrmScd::btnDeleteClick()
{
    const QString orderno = currentOrderNo();
    if (orderno.isEmpty())
        return;
    const std::optional<OrderRow> read = Orders::find(m_db, orderno);
    // Nothing is asked when the order has gone; the list is simply refreshed below.
    if (read &&
        Msg::askDefaultNo(QStringLiteral("确定要删除生产单%1（%2扎）吗？").arg(read->orderno).arg(read->bundles.size()))) {
        try {
            Orders::remove(m_db, *read);
        } catch (const DbError &) {
            throw;
        } catch (const AppError &e) {
            Msg::refuse(e.message());
        }
    }
    // The row index is taken before the refresh so that the cursor stays at the same position, or
    // on the last row when the deleted order was the last one.
    const int row = qry->currentRow();
    OpenList();
    qry->setCurrentRowOrLast(row);
    grid->setFocus();
}

void TfrmScd::btnProgressClick()
{
    const QString orderno = currentOrderNo();
    if (orderno.isEmpty()) {
        Msg::refuse(QStringLiteral("请先选择生产单"));
        return;
    }
    const std::optional<OrderProgress> p = Orders::progress(m_db, orderno);
    // No progress means that the order was deleted elsewhere.
    if (!p) {
        Msg::refuse(StaleDataError::record().message());
        OpenList();
        return;
    }
    TfrmScjd dlg(*p, this);
    ExecModal(&dlg);
    grid->setFocus();
}

// The tickets of the current order: every bundle, or the bundles typed ("1-10,12").
void TfrmScd::btnTicketsClick()
{
    const QString orderno = currentOrderNo();
    if (orderno.isEmpty()) {
        Msg::refuse(QStringLiteral("请先选择生产单"));
        return;
    }
    bool accepted = false;
    const QString typed = InputText(QStringLiteral("打印菲票"), QStringLiteral("扎号（例如 1-10,12；不填为全部）"), &accepted);
    // A cancelled input prints nothing. Empty accepted text goes on to parseBundles.
    if (!accepted)
        return;
    QList<int> bundles;
    // parseBundles returns a refusal text, or empty text with the bundle numbers filled into
    // bundles.
    if (const QString refusal = TicketSheets::parseBundles(typed, &bundles); !refusal.isEmpty()) {
        Msg::refuse(refusal);
        return;
    }
    PreviewBundleTickets(this, m_db, orderno, bundles);
}
