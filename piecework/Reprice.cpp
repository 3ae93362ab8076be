/*
 * Collects a spec, one or more of its processes, a range of days and either a typed price or the
 * price-book choice, and hands them to Repricing for a preview and then a run. Picking a spec
 * clears its processes. Any change to the spec, processes, dates, price text or pricing mode goes
 * through stale(), which clears m_previewed and disables 执行. 执行 is enabled only by a preview that
 * found at least one record to change. After a run, the table shows what was written, with the
 * batch number, and the preview is stale again, so a second run needs a new preview.
 */
#include "piecework/Reprice.h"

#include "masterdata/PriceBook.h"
#include "masterdata/SelGx.h"
#include "masterdata/SelGz.h"
#include "piecework/PickEdit.h"
#include "shell/Application.h"
#include "shell/EnterMovesOn.h"
#include "shell/FormFields.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/MyFun.h"
#include "store/Session.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Auto-default is off so that a focused button does not take the Enter key as the dialog's default
// button, leaving Enter to the handling installed at the end of the constructor.
QPushButton *button(const char *name, const QString &text, const QString &tip)
{
    auto *b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

// Right-aligned cell for the numeric columns; once passed to setItem, the table owns it.
QTableWidgetItem *number(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

TfrmReprice::TfrmReprice(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_db(session.database())
{
    setObjectName(QStringLiteral("frmReprice"));
    setWindowTitle(QStringLiteral("工价调整"));

    edtGz = new PickEdit;
    edtGz->setObjectName(QStringLiteral("edtGz"));
    edtGz->setReadOnly(true);
    edtGx = new PickEdit;
    edtGx->setObjectName(QStringLiteral("edtGx"));
    edtGx->setReadOnly(true);
    // The range opens on the first day of the business date's month and ends on the business date
    // itself; for a business date on the 17th, the range runs from the 1st to the 17th.
    const QDate today = session.BusinessDate();
    edtSDT = FormFields::dateField(QStringLiteral("edtSDT"), QDate(today.year(), today.month(), 1));
    edtEDT = FormFields::dateField(QStringLiteral("edtEDT"), today);
    rbPrice = new QRadioButton(QStringLiteral("新单价"));
    rbPrice->setObjectName(QStringLiteral("rbPrice"));
    rbPrice->setChecked(true);
    rbBook = new QRadioButton(QStringLiteral("按工价表"));
    rbBook->setObjectName(QStringLiteral("rbBook"));
    rbBook->setToolTip(QStringLiteral("每条记录取其日期当天有效的工价"));
    // The group, owned by the dialog, makes the two radio buttons exclusive, so toggling rbBook
    // fires on both switches.
    auto *group = new QButtonGroup(this);
    group->addButton(rbPrice);
    group->addButton(rbBook);
    edtPrice = new QLineEdit;
    edtPrice->setObjectName(QStringLiteral("edtPrice"));
    edtPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    btnPreview = button("btnPreview", QStringLiteral("预览(&P)"), QStringLiteral("列出将要改变的记录（Alt+P）"));
    btnExecute = button("btnExecute", QStringLiteral("执行(&E)"), QStringLiteral("按预览修改记录（Alt+E）"));
    btnClose = button("btnClose", QStringLiteral("退出"), QStringLiteral("退出（Esc）"));
    // Stays disabled until a preview finds records to change; stale() disables it again.
    btnExecute->setEnabled(false);

    // Seven columns; show() adds one row per worker plus a final totals row.
    tblPreview = new QTableWidget(0, 7);
    tblPreview->setObjectName(QStringLiteral("tblPreview"));
    tblPreview->setHorizontalHeaderLabels({QStringLiteral("员工代码"), QStringLiteral("员工姓名"), QStringLiteral("记录数"),
                                           QStringLiteral("数量"), QStringLiteral("原金额"), QStringLiteral("新金额"),
                                           QStringLiteral("差额")});
    tblPreview->verticalHeader()->hide();
    tblPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblPreview->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tblPreview->setMinimumSize(640, 260);
    lblSummary = new QLabel;
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    FormFields::addLabelled(grid, 0, 0, QStringLiteral("产品规格"), edtGz);
    FormFields::addLabelled(grid, 0, 1, QStringLiteral("计件工序"), edtGx);
    FormFields::addLabelled(grid, 1, 0, QStringLiteral("起始日期"), edtSDT);
    FormFields::addLabelled(grid, 1, 1, QStringLiteral("终止日期"), edtEDT);
    auto *priceRow = new QHBoxLayout;
    priceRow->addWidget(rbPrice);
    priceRow->addWidget(edtPrice);
    priceRow->addWidget(new QLabel(QStringLiteral("元")));
    priceRow->addSpacing(16);
    priceRow->addWidget(rbBook);
    priceRow->addStretch();
    grid->addLayout(priceRow, 2, 1, 1, 3);
    grid->setColumnMinimumWidth(1, 200);
    grid->setColumnMinimumWidth(3, 200);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPreview);
    buttons->addWidget(btnExecute);
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(tblPreview, 1);
    layout->addWidget(lblSummary);
    layout->addLayout(buttons);

    // Each consecutive pair is linked, so Tab follows the visual order and reaches the table last.
    const QList<QWidget *> order{edtGz, edtGx, edtSDT, edtEDT, rbPrice, edtPrice, rbBook, btnPreview, btnExecute,
                                 btnClose, tblPreview};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The four actions that open pickers or reach the database go through ConnectGuarded; closing
    // and the staleness links use plain connect.
    ConnectGuarded(edtGz, &PickEdit::buttonClicked, this, &TfrmReprice::pickSpec);
    ConnectGuarded(edtGx, &PickEdit::buttonClicked, this, &TfrmReprice::pickProcesses);
    ConnectGuarded(btnPreview, &QPushButton::clicked, this, &TfrmReprice::btnPreviewClick);
    ConnectGuarded(btnExecute, &QPushButton::clicked, this, &TfrmReprice::btnExecuteClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The typed price is ignored by request() when by-book is checked, so the field is disabled
    // then.
    connect(rbBook, &QRadioButton::toggled, edtPrice, [this](bool book) { edtPrice->setEnabled(!book); });
    // Every input that feeds the request makes the preview stale; spec and process changes do so
    // in setSpec and setProcesses.
    for (QDateEdit *d : {edtSDT, edtEDT})
        connect(d, &QDateEdit::dateChanged, this, &TfrmReprice::stale);
    connect(edtPrice, &QLineEdit::textChanged, this, &TfrmReprice::stale);
    connect(rbBook, &QRadioButton::toggled, this, &TfrmReprice::stale);
    InstallEnterMovesOn(this);
    resize(760, 520);
}

void TfrmReprice::pickSpec()
{
    // Cancelling the picker leaves the current spec and processes untouched.
    TfrmSelGz picker(m_db, this);
    if (ExecModal(&picker) != QDialog::Accepted)
        return;
    setSpec(picker.GzCode, picker.GzName);
}

// Processes belong to a spec, so any spec choice (even the same one again) clears the chosen
// processes.
void TfrmReprice::setSpec(const QString &code, const QString &name)
{
    m_gzcode = code;
    edtGz->setText(BracketText(code, name));
    m_gxcodes.clear();
    edtGx->clear();
    stale();
}

void TfrmReprice::setProcesses(const QStringList &codes, const QString &names)
{
    m_gxcodes = codes;
    edtGx->setText(names);
    // The tooltip repeats the names so that a long list can be read in full.
    edtGx->setToolTip(names);
    stale();
}

void TfrmReprice::pickProcesses()
{
    // Without a spec there is nothing to choose processes from, so the picker is not opened and
    // focus returns to the spec field.
    if (m_gzcode.isEmpty()) {
        Msg::inform(QStringLiteral("请先选择产品规格"));
        edtGz->setFocus();
        return;
    }
    TfrmSelGx picker(m_db, this);
    picker.MultiSelect = true;
    picker.GzCode = m_gzcode;
    picker.GzText = edtGz->text();
    if (ExecModal(&picker) != QDialog::Accepted)
        return;
    // The picker returns comma-joined codes; SkipEmptyParts turns an empty result into an empty
    // list, which Repricing::check refuses.
    setProcesses(picker.GxCode.split(QLatin1Char(','), Qt::SkipEmptyParts), picker.GxName);
}

// Fills r from the form and returns the first refusal, or empty text. By book, the price text is
// not parsed and r->price keeps its default; a parse refusal returns before check() runs.
QString TfrmReprice::request(RepriceRequest *r) const
{
    r->gzcode = m_gzcode;
    r->gxcodes = m_gxcodes;
    r->from = edtSDT->date();
    r->to = edtEDT->date();
    r->byBook = rbBook->isChecked();
    if (!r->byBook)
        if (const QString refusal = PriceBook::parsePrice(edtPrice->text(), &r->price); !refusal.isEmpty())
            return refusal;
    return Repricing::check(*r);
}

void TfrmReprice::stale()
{
    m_previewed = false;
    btnExecute->setEnabled(false);
}

void TfrmReprice::show(const RepricePreview &p, const QString &heading)
{
    // One row per worker plus the totals row; setItem replaces any items left from an earlier
    // preview.
    tblPreview->setRowCount(int(p.workers.size()) + 1);
    const auto put = [this](int r, const QString &code, const QString &name, const RepriceTotals &t) {
        tblPreview->setItem(r, 0, new QTableWidgetItem(code));
        tblPreview->setItem(r, 1, new QTableWidgetItem(name));
        tblPreview->setItem(r, 2, number(QString::number(t.records)));
        tblPreview->setItem(r, 3, number(QString::number(t.quantity, 'f', QLocale::FloatingPointShortest)));
        tblPreview->setItem(r, 4, number(Repricing::fenText(t.oldFen)));
        tblPreview->setItem(r, 5, number(Repricing::fenText(t.newFen)));
        // The difference is new minus old in fen, so old 1234 and new 1300 show as 0.66.
        tblPreview->setItem(r, 6, number(Repricing::fenText(t.newFen - t.oldFen)));
    };
    int r = 0;
    for (const RepriceWorker &w : p.workers)
        put(r++, w.wkcode, w.wkname, w.totals);
    put(r, QStringLiteral("合计"), QString(), p.all);
    lblSummary->setText(heading + Repricing::summaryText(p));
}

// Validation refusals are shown and nothing is read.
void TfrmReprice::btnPreviewClick()
{
    RepriceRequest r;
    if (const QString refusal = request(&r); !refusal.isEmpty()) {
        Msg::refuse(refusal);
        return;
    }
    const RepricePreview p = Repricing::preview(m_db, r);
    show(p, QStringLiteral("预览："));
    // Member records of team records count in all.records, so a preview with only team changes
    // also enables 执行.
    m_previewed = p.all.records > 0;
    btnExecute->setEnabled(m_previewed);
    if (m_previewed)
        btnExecute->setFocus();
}

void TfrmReprice::btnExecuteClick()
{
    RepriceRequest r;
    // The request is rebuilt from the form because execute() plans again inside its transaction
    // and does not reuse the preview's numbers.
    if (!m_previewed || !request(&r).isEmpty()) {
        Msg::inform(QStringLiteral("请先预览"));
        return;
    }
    if (!Msg::ask(QStringLiteral("确认要按预览调整这些记录的单价和金额吗？")))
        return;
    RepricePreview done;
    // If this reports failure, the dialog returns with the preview still shown and 执行 still
    // enabled.
    if (!Msg::tryOrRefuse([&] { done = Repricing::execute(m_db, r, m_session.CurrentOperatorName()); }))
        return;
    // A run that found nothing to change returns batch 0.
    show(done, QStringLiteral("已调整（批号%1）：").arg(done.batch));
    // Disables 执行 so that the same preview cannot be run twice.
    stale();
    // The count includes the members' records of repriced team records.
    Msg::inform(QStringLiteral("已调整%1条记录，涉及的工资月份需要重新计算").arg(done.all.records));
}
