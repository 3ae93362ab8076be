/*
 * Runs a scanning station window: each line the scanner types into the one input line, ended by
 * Enter, goes to ScanStation::scan, and the outcome is shown. A card changes the worker panel, a
 * saved stub adds a row to the record list, and a refusal turns the message red with a beep. The
 * list, the worker panel and the undo button are all refreshed from the station after each scan or
 * undo, so the station stays the only place that holds what was saved. Every handler ends in
 * refocus(), which clears the line and gives it focus so the next scan starts empty.
 */
#include "piecework/Scan.h"

#include "piecework/TicketPrint.h"
#include "shell/Application.h"
#include "shell/Msg.h"
#include "shell/ToolBars.h"
#include "store/AppError.h"
#include "store/DisplayFormat.h"
#include "store/PermissionId.h"
#include "store/Session.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// How many of this window's records the list keeps in sight.
constexpr int kListedRecords = 200;

// Makes an unparented label with a large font, for text meant to be read from a distance.
// NoTextInteraction stops the text from being selected, so a click on it does not start a
// selection.
QLabel *bigLabel(const char *name, int pixels, bool bold)
{
    auto *label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    QFont f = label->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    label->setFont(f);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// Matches Ctrl+Z with no other modifier: Ctrl+Shift+Z does not match.
bool isUndoKey(const QKeyEvent *e)
{
    return e->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Z);
}

} // namespace

// m_station is built from m_db, which works because m_db is declared before m_station in the class
// and so is set first.
TfrmScan::TfrmScan(Session &session, QWidget *parent)
    : MdiChild(parent), m_session(session), m_db(session.database()),
      m_station(m_db, session.CurrentOperatorName(), session.BusinessDate())
{
    setObjectName(QStringLiteral("frmScan"));
    setWindowTitle(QStringLiteral("扫码录入"));

    using K = ToolIcons::Kind;
    // Undo starts disabled and is enabled only while the station holds records, whatever rows the
    // table shows.
    m_undo = ToolBars::addButton(toolBar(), QStringLiteral("btnUndo"), QStringLiteral("撤销"), K::Cancel);
    // The button carries the Orders role, and btnCardsClick checks the same permission again
    // before printing.
    QAction *cards = ToolBars::addButton(toolBar(), QStringLiteral("btnCards"), QStringLiteral("员工卡"), K::Print,
                                         RoleId(PermissionId::Orders));
    toolBar()->addSeparator();
    QAction *exit = ToolBars::addButton(toolBar(), QStringLiteral("btnExit"), QStringLiteral("退出"), K::Exit);
    m_undo->setEnabled(false);
    ConnectGuarded(m_undo, &QAction::triggered, this, &TfrmScan::btnUndoClick);
    ConnectGuarded(cards, &QAction::triggered, this, &TfrmScan::btnCardsClick);
    connect(exit, &QAction::triggered, this, &MdiChild::closeWindow);

    // The worker, large: what a worker at the station reads from a step away.
    auto *workerPanel = new QFrame;
    workerPanel->setObjectName(QStringLiteral("pnlWorker"));
    workerPanel->setFrameShape(QFrame::StyledPanel);
    lblWorker = bigLabel("lblWorker", 40, true);
    lblDept = bigLabel("lblDept", 22, false);
    lblToday = bigLabel("lblToday", 26, true);
    lblToday->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *workerBox = new QVBoxLayout;
    workerBox->addWidget(lblWorker);
    workerBox->addWidget(lblDept);
    auto *workerRow = new QHBoxLayout(workerPanel);
    workerRow->addLayout(workerBox, 3);
    workerRow->addWidget(lblToday, 2);

    auto *codeLabel = new QLabel(QStringLiteral("条码(&B)"));
    edtCode = new QLineEdit;
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setPlaceholderText(QStringLiteral("扫描员工卡、班组卡或菲票上的二维码"));
    // A longer line is cut at 200 characters; decode quotes at most 40 of them in a refusal.
    edtCode->setMaxLength(200);
    {
        QFont f = edtCode->font();
        f.setPixelSize(24);
        edtCode->setFont(f);
    }
    codeLabel->setBuddy(edtCode);
    // Lets eventFilter see the line's shortcut events before the line does, so Ctrl+Z reaches the
    // window's undo.
    edtCode->installEventFilter(this);
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(codeLabel);
    codeRow->addWidget(edtCode, 1);

    lblMessage = bigLabel("lblMessage", 28, true);
    lblMessage->setMinimumHeight(80);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Nine columns, and addRecordRow fills them in this order; numbers go in columns 6 to 8.
    tblRecords = new QTableWidget(0, 9);
    tblRecords->setObjectName(QStringLiteral("tblRecords"));
    tblRecords->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("员工"), QStringLiteral("生产单"),
                                           QStringLiteral("扎号"), QStringLiteral("产品规格"), QStringLiteral("工序"),
                                           QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额")});
    tblRecords->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblRecords->setSelectionMode(QAbstractItemView::NoSelection);
    // The table never takes focus, so the scanner's keystrokes keep going to the input line.
    tblRecords->setFocusPolicy(Qt::NoFocus);
    tblRecords->verticalHeader()->hide();
    tblRecords->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tblRecords->horizontalHeader()->setStretchLastSection(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(workerPanel);
    layout->addLayout(codeRow);
    layout->addWidget(lblMessage);
    layout->addWidget(new QLabel(QStringLiteral("本窗口最近的记录（撤销：Ctrl+Z）")));
    layout->addWidget(tblRecords, 1);
    // Focus given to the window passes to the input line.
    setFocusProxy(edtCode);
    ConnectGuarded(edtCode, &QLineEdit::returnPressed, this, &TfrmScan::edtCodeReturn);
    // Starts with no worker chosen, so the first scan has to be a card before any stub can be
    // saved.
    showWorker();
    showMessage(QStringLiteral("请扫描员工卡或班组卡"), false);
    resize(900, 640);
}

QString TfrmScan::messageText() const
{
    return lblMessage->text();
}

// Once the window is shown, the input line is cleared and focused so the first scan lands in it.
void TfrmScan::showEvent(QShowEvent *event)
{
    MdiChild::showEvent(event);
    refocus();
}

bool TfrmScan::eventFilter(QObject *watched, QEvent *event)
{
    // The input line would take Ctrl+Z as its own undo of typing: left to the window's command.
    if (watched == edtCode && event->type() == QEvent::ShortcutOverride && isUndoKey(static_cast<QKeyEvent *>(event)))
        return true;
    // Every other event goes to the base class unchanged.
    return MdiChild::eventFilter(watched, event);
}

void TfrmScan::refocus()
{
    // Clearing first means a refused or half-read code never mixes with the next scan's
    // characters.
    edtCode->clear();
    edtCode->setFocus(Qt::OtherFocusReason);
}

// Reads the worker from the station each time, so any change the station made (chosen, cleared,
// totals raised) is shown. For a team, the department label shows the member list that readTeam
// puts into bmname, and the name reads like "班组 [T1] name", without "班组" for a single worker.
void TfrmScan::showWorker()
{
    const std::optional<ScanWorker> &w = m_station.worker();
    if (!w) {
        lblWorker->setText(QStringLiteral("未选员工"));
        lblDept->setText(QStringLiteral("请先扫描员工卡或班组卡"));
        lblToday->clear();
        return;
    }
    lblWorker->setText((w->team ? QStringLiteral("班组 [%1] %2") : QStringLiteral("[%1] %2")).arg(w->wkcode, w->wkname));
    lblDept->setText(w->bmname);
    lblToday->setText(QStringLiteral("今日 %1 条\n金额 %2")
                          .arg(w->todayCount)
                          .arg(FormatFloat(w->todayAmount, DisplayFormats::Amount)));
}

void TfrmScan::showMessage(const QString &text, bool refusal)
{
    // Kept so that messageIsRefusal can report the colour of the current message.
    m_refused = refusal;
    lblMessage->setText(text);
    lblMessage->setStyleSheet(refusal ? QStringLiteral("color: #d00000;") : QStringLiteral("color: #006000;"));
}

// The newest record goes into row 0, which is the row btnUndoClick removes, so the table's top row
// matches the station's last record.
void TfrmScan::addRecordRow(const ScanRecord &r)
{
    tblRecords->insertRow(0);
    const QStringList cells{r.claimed.toString(QStringLiteral("HH:mm:ss")),
                            QStringLiteral("[%1]%2").arg(r.row.wkcode, r.wkname),
                            r.orderno,
                            QString::number(r.bundleno),
                            QStringLiteral("[%1]%2").arg(r.row.gzcode, r.gzname),
                            QStringLiteral("[%1]%2").arg(r.row.gxcode, r.gxname),
                            FormatFloat(r.row.sl, DisplayFormats::Quantity),
                            FormatFloat(r.row.price, QStringLiteral("0.00###")),
                            FormatFloat(r.row.je, DisplayFormats::Amount)};
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        if (c >= 6)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tblRecords->setItem(0, c, item);
    }
    tblRecords->setProperty("pid", r.row.pid);
    // Only the newest 200 rows are kept; older ones drop off the bottom while the station still
    // holds them.
    while (tblRecords->rowCount() > kListedRecords)
        tblRecords->removeRow(tblRecords->rowCount() - 1);
}

void TfrmScan::edtCodeReturn()
{
    const QString code = edtCode->text();
    // A blank or all-space Enter only clears the line: no refusal, no beep.
    if (code.trimmed().isEmpty()) {
        refocus();
        return;
    }
    ScanOutcome o;
    try {
        o = m_station.scan(code);
    } catch (const AppError &e) {
        // A database failure: said as a refusal at the station (nothing was saved), and the
        // line is ready for the next scan.
        o.kind = ScanOutcome::Kind::Refused;
        o.message = QStringLiteral("保存失败(%1)").arg(e.message());
    }
    // Only Saved adds a row; a Worker outcome changes just the message and the panel.
    switch (o.kind) {
    case ScanOutcome::Kind::Refused:
        QApplication::beep();
        showMessage(o.message, true);
        break;
    case ScanOutcome::Kind::Worker:
        showMessage(o.message, false);
        break;
    case ScanOutcome::Kind::Saved:
        addRecordRow(o.record);
        showMessage(o.message, false);
        break;
    }
    // Runs for every outcome, because a refused card or a refused worker during a save also clears
    // the station's worker.
    showWorker();
    m_undo->setEnabled(!m_station.records().isEmpty());
    refocus();
}

void TfrmScan::btnUndoClick()
{
    if (m_station.records().isEmpty()) {
        refocus();
        return;
    }
    // A reference into the station's list, which undoLast shrinks; that is why what is built first
    // and used for the message afterwards.
    const ScanRecord &last = m_station.records().last();
    const QString what = QStringLiteral("[%1]%2 生产单%3 第%4扎 [%5]%6 数量%7 金额%8")
                             .arg(last.row.wkcode, last.wkname, last.orderno)
                             .arg(last.bundleno)
                             .arg(last.row.gxcode, last.gxname, FormatFloat(last.row.sl, DisplayFormats::Quantity),
                                  FormatFloat(last.row.je, DisplayFormats::Amount));
    // The question defaults to No; declining changes nothing and still refreshes the panel and the
    // line.
    if (Msg::askDefaultNo(QStringLiteral("撤销本窗口的最后一条扫码记录吗？\n%1").arg(what))) {
        try {
            m_station.undoLast();
            tblRecords->removeRow(0);
            showMessage(QStringLiteral("已撤销：%1").arg(what), false);
        } catch (const DbError &) {
            refocus();
            throw;
        } catch (const AppError &e) {
            QApplication::beep();
            showMessage(e.message(), true);
            // undoLast drops a record that changed elsewhere from its list before throwing,
            // leaving the table one row longer: with 5 rows and 4 records, row 0 goes. A
            // closed-month refusal keeps the record, counts stay equal and the row stays.
            if (tblRecords->rowCount() > m_station.records().size())
                tblRecords->removeRow(0); // forgotten: changed or deleted elsewhere
        }
    }
    showWorker();
    m_undo->setEnabled(!m_station.records().isEmpty());
    refocus();
}

// With a team chosen, only team cards are offered; otherwise worker cards, for the current worker
// or, with none chosen, everyone.
void TfrmScan::btnCardsClick()
{
    if (!m_session.hasPermission(PermissionId::Orders)) {
        Msg::refuse(QStringLiteral("没有“生产单”的权限，不能打印员工卡"));
        refocus();
        return;
    }
    const std::optional<ScanWorker> &w = m_station.worker();
    // Answering No leaves the list empty, which the question presents as printing every team's
    // cards.
    if (w && w->team) {
        // The team at the station, or every team's.
        QStringList teams;
        if (Msg::ask(QStringLiteral("只打印当前班组[%1]%2的班组卡吗？\n（选“否”打印全部班组的班组卡）")
                         .arg(w->wkcode, w->wkname)))
            teams << w->wkcode;
        PreviewTeamCards(this, m_db, teams);
        refocus();
        return;
    }
    // The worker at the station, or everyone's.
    QStringList workers;
    // With no worker chosen, no question is asked and the empty list goes to the preview, which
    // the question presents as all active workers.
    if (w && Msg::ask(QStringLiteral("只打印当前员工[%1]%2的员工卡吗？\n（选“否”打印全部在职员工的员工卡）")
                          .arg(w->wkcode, w->wkname)))
        workers << w->wkcode;
    PreviewWorkerCards(this, m_db, workers);
    refocus();
}
