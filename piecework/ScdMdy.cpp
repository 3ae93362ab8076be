/*
 * A dialog that adds or modifies a production order: the header fields, plus a table of bundles
 * edited in place, with a generator that splits a total into bundles. The table always keeps one
 * trailing empty row for typing a new bundle, and every item change puts it back and refreshes the
 * total label. orderFromControls is the one reader of the controls: it feeds the total label, the
 * change fingerprint and the save. The fingerprint taken at construction, and again in setOrder,
 * is what Esc, 取消 and closing compare with to decide whether to ask about saving. btnYesClick
 * checks, saves through Orders::save and accepts only after a successful save.
 */
#include "piecework/ScdMdy.h"

#include "shell/Application.h"
#include "shell/DialogParts.h"
#include "shell/EnterMovesOn.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/DisplayFormat.h"
#include "store/FieldLimits.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// These are the column indices of the bundle table. Columns is their count, used for the table's
// width and for the loops over cells.
enum Column { No, Count, Color, Size, Columns };

QString countText(double n)
{
    return FormatFloat(n, DisplayFormats::Quantity);
}

// What the controls hold, as one text: a change is a difference from the text at opening.
QString fingerprint(const OrderRow &o)
{
    // Each bundle becomes "no:sl:color:size", for example "3:12.5:red:L". Fully empty rows never
    // reach here because orderFromControls skips them, so the trailing empty row is not a change.
    QStringList parts{o.orderno, o.gzcode, o.dt.toString(Qt::ISODate), o.note};
    for (const BundleRow &b : o.bundles)
        parts << QStringLiteral("%1:%2:%3:%4").arg(b.bundleno).arg(b.sl).arg(b.color, b.size);
    return parts.join(QLatin1Char('\n'));
}

} // namespace

TfrmScdMdy::TfrmScdMdy(const QSqlDatabase &db, EditMode mode, const QDate &businessDate, QWidget *parent)
    : QDialog(parent), m_db(db), m_mode(mode)
{
    setObjectName(QStringLiteral("frmScdMdy"));
    setWindowTitle(mode == EditMode::Add ? QStringLiteral("增加生产单") : QStringLiteral("修改生产单"));

    edtOrderNo = new QLineEdit;
    edtOrderNo->setObjectName(QStringLiteral("edtOrderNo"));
    edtOrderNo->setMaxLength(FieldLimits::OrderNo);
    cboSpec = new QComboBox;
    cboSpec->setObjectName(QStringLiteral("cboSpec"));
    cboSpec->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The items show "code-name" and carry the bare code as data, which is what orderFromControls
    // reads.
    for (const auto &[code, name] : Orders::specs(db))
        cboSpec->addItem(code + QLatin1Char('-') + name, code);
    // With no spec chosen, gzcode stays empty until the user picks one, and btnYesClick sends the
    // focus here on a refusal.
    cboSpec->setCurrentIndex(-1);
    edtDt = new QDateEdit(businessDate);
    edtDt->setObjectName(QStringLiteral("edtDt"));
    edtDt->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edtDt->setCalendarPopup(true);
    edtNote = new QLineEdit;
    edtNote->setObjectName(QStringLiteral("edtNote"));
    edtNote->setMaxLength(FieldLimits::Remark);

    auto *head = new QFormLayout;
    head->addRow(QStringLiteral("生产单号"), edtOrderNo);
    head->addRow(QStringLiteral("产品规格"), cboSpec);
    head->addRow(QStringLiteral("日期"), edtDt);
    head->addRow(QStringLiteral("备注"), edtNote);

    // 共 N 件，每扎 M 件 → the bundles, the last one the remainder.
    edtTotal = new QSpinBox;
    edtTotal->setObjectName(QStringLiteral("edtTotal"));
    // Zero is shown as blank through the special value text, so an untouched generator looks
    // empty.
    edtTotal->setRange(0, 9999999);
    edtTotal->setSpecialValueText(QStringLiteral(" "));
    edtPer = new QSpinBox;
    edtPer->setObjectName(QStringLiteral("edtPer"));
    edtPer->setRange(0, 999999);
    edtPer->setSpecialValueText(QStringLiteral(" "));
    edtColor = new QLineEdit;
    edtColor->setObjectName(QStringLiteral("edtColor"));
    edtColor->setMaxLength(20);
    edtSize = new QLineEdit;
    edtSize->setObjectName(QStringLiteral("edtSize"));
    edtSize->setMaxLength(20);
    btnGenerate = new QPushButton(QStringLiteral("生成(&G)"));
    btnGenerate->setObjectName(QStringLiteral("btnGenerate"));
    btnGenerate->setToolTip(QStringLiteral("按总数和每扎数量生成各扎，最后一扎为余数（Alt+G）"));
    // Without auto-default, the button does not become the dialog's default button when it has the
    // focus.
    btnGenerate->setAutoDefault(false);
    auto *gen = new QGroupBox(QStringLiteral("生成扎"));
    auto *gl = new QHBoxLayout(gen);
    gl->addWidget(new QLabel(QStringLiteral("共")));
    gl->addWidget(edtTotal);
    gl->addWidget(new QLabel(QStringLiteral("件，每扎")));
    gl->addWidget(edtPer);
    gl->addWidget(new QLabel(QStringLiteral("件，颜色")));
    gl->addWidget(edtColor);
    gl->addWidget(new QLabel(QStringLiteral("尺码")));
    gl->addWidget(edtSize);
    gl->addWidget(btnGenerate);

    tblBundles = new QTableWidget(0, Columns);
    tblBundles->setObjectName(QStringLiteral("tblBundles"));
    tblBundles->setHorizontalHeaderLabels(
        {QStringLiteral("扎号"), QStringLiteral("数量"), QStringLiteral("颜色"), QStringLiteral("尺码")});
    tblBundles->horizontalHeader()->setStretchLastSection(true);
    tblBundles->setColumnWidth(No, 70);
    tblBundles->setColumnWidth(Count, 90);
    tblBundles->setColumnWidth(Color, 120);
    tblBundles->verticalHeader()->hide();
    tblBundles->setMinimumHeight(260);
    // Any cell can be edited just by typing into it.
    tblBundles->setEditTriggers(QAbstractItemView::AllEditTriggers);
    btnDeleteRow = new QPushButton(QStringLiteral("删除此扎(&D)"));
    btnDeleteRow->setObjectName(QStringLiteral("btnDeleteRow"));
    btnDeleteRow->setToolTip(QStringLiteral("删除光标所在的扎（Alt+D）"));
    btnDeleteRow->setAutoDefault(false);
    lblTotal = new QLabel;
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    auto *rowTools = new QHBoxLayout;
    rowTools->addWidget(lblTotal, 1);
    rowTools->addWidget(btnDeleteRow);

    auto *fields = new QVBoxLayout;
    fields->addLayout(head);
    fields->addWidget(gen);
    fields->addWidget(new QLabel(QStringLiteral("各扎（在最后的空行中输入新的一扎）：")));
    fields->addWidget(tblBundles, 1);
    fields->addLayout(rowTools);

    QHBoxLayout *buttons = DialogParts::buttonRow(&btnYes, QStringLiteral("btnYes"), QStringLiteral("保存"), &btnNo,
                                                  QStringLiteral("btnNo"), QStringLiteral("取消"));
    btnYes->setToolTip(QStringLiteral("保存（Ctrl+S）"));
    btnNo->setToolTip(QStringLiteral("取消（Esc）"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
    resize(720, 620);
    InstallEnterMovesOn(this);

    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    ConnectGuarded(save, &QShortcut::activated, this, &TfrmScdMdy::btnYesClick);
    ConnectGuarded(btnYes, &QPushButton::clicked, this, &TfrmScdMdy::btnYesClick);
    connect(btnNo, &QPushButton::clicked, this, [this] {
        if (cancelAllowed())
            reject();
    });
    ConnectGuarded(btnGenerate, &QPushButton::clicked, this, &TfrmScdMdy::btnGenerateClick);
    ConnectGuarded(btnDeleteRow, &QPushButton::clicked, this, &TfrmScdMdy::btnDeleteRowClick);
    // Typing into the trailing empty row makes it non-empty, so keepOneEmptyRow appends a new one.
    // keepOneEmptyRow and fillBundles block signals, so their own edits do not come back here.
    connect(tblBundles, &QTableWidget::itemChanged, this, [this] {
        keepOneEmptyRow();
        updateTotal();
    });

    setTabOrder(edtOrderNo, cboSpec);
    setTabOrder(cboSpec, edtDt);
    setTabOrder(edtDt, edtNote);
    setTabOrder(edtNote, edtTotal);
    setTabOrder(edtTotal, edtPer);
    setTabOrder(edtPer, edtColor);
    setTabOrder(edtColor, edtSize);
    setTabOrder(edtSize, btnGenerate);
    setTabOrder(btnGenerate, tblBundles);
    setTabOrder(tblBundles, btnDeleteRow);
    setTabOrder(btnDeleteRow, btnYes);
    setTabOrder(btnYes, btnNo);

    // The table starts with only its empty row. The fingerprint taken next is the baseline for an
    // added order: no spec, and the business date.
    fillBundles({});
    QString ignored;
    m_shown = fingerprint(orderFromControls(&ignored));
}

void TfrmScdMdy::setOrder(const OrderRow &read)
{
    m_read = read;
    edtOrderNo->setText(read.orderno);
    edtOrderNo->setReadOnly(true); // the records made for the order carry its number
    edtOrderNo->setFocusPolicy(Qt::NoFocus);
    // MatchFixedString compares codes without regard to case.
    cboSpec->setCurrentIndex(cboSpec->findData(read.gzcode, Qt::UserRole, Qt::MatchFixedString));
    if (cboSpec->currentIndex() < 0) // a spec no longer in the catalogue: shown as it is stored
        cboSpec->setCurrentIndex((cboSpec->addItem(read.gzcode, read.gzcode), cboSpec->count() - 1));
    edtDt->setDate(read.dt);
    edtNote->setText(read.note);
    fillBundles(read.bundles);
    QString ignored;
    // The baseline is taken again after loading, so the loaded order itself does not count as a
    // change.
    m_shown = fingerprint(orderFromControls(&ignored));
    cboSpec->setFocus();
}

void TfrmScdMdy::fillBundles(const QList<BundleRow> &bundles)
{
    // Signals are blocked so that each setItem does not fire itemChanged; the total is updated
    // once at the end.
    const QSignalBlocker block(tblBundles);
    tblBundles->setRowCount(0);
    for (const BundleRow &b : bundles) {
        const int r = tblBundles->rowCount();
        tblBundles->insertRow(r);
        tblBundles->setItem(r, No, new QTableWidgetItem(QString::number(b.bundleno)));
        tblBundles->setItem(r, Count, new QTableWidgetItem(countText(b.sl)));
        tblBundles->setItem(r, Color, new QTableWidgetItem(b.color));
        tblBundles->setItem(r, Size, new QTableWidgetItem(b.size));
        for (int c : {No, Count})
            tblBundles->item(r, c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    keepOneEmptyRow();
    updateTotal();
}

void TfrmScdMdy::keepOneEmptyRow()
{
    const QSignalBlocker block(tblBundles);
    // A row is empty when every cell is missing or only whitespace.
    const auto empty = [this](int r) {
        for (int c = 0; c < Columns; ++c)
            if (tblBundles->item(r, c) && !tblBundles->item(r, c)->text().trimmed().isEmpty())
                return false;
        return true;
    };
    const int n = tblBundles->rowCount();
    // A row is appended only when the table has no rows or its last row holds text. Empty rows in
    // the middle stay and are skipped by orderFromControls.
    if (n == 0 || !empty(n - 1))
        tblBundles->insertRow(n);
}

void TfrmScdMdy::updateTotal()
{
    QString refusal;
    const OrderRow o = orderFromControls(&refusal);
    // The refusal is ignored here, so a row whose number or count does not parse still counts as a
    // bundle in the label.
    lblTotal->setText(QStringLiteral("共%1扎，%2件").arg(o.bundles.size()).arg(countText(o.quantity())));
}

OrderRow TfrmScdMdy::orderFromControls(QString *refusal) const
{
    refusal->clear();
    OrderRow o;
    o.orderno = edtOrderNo->text().trimmed();
    o.gzcode = cboSpec->currentData().toString();
    o.dt = edtDt->date();
    o.note = edtNote->text().trimmed();
    const auto text = [this](int r, int c) { return tblBundles->item(r, c) ? tblBundles->item(r, c)->text().trimmed() : QString(); };
    for (int r = 0; r < tblBundles->rowCount(); ++r) {
        // Fully empty rows are skipped wherever they are, not just at the end.
        if (text(r, No).isEmpty() && text(r, Count).isEmpty() && text(r, Color).isEmpty() && text(r, Size).isEmpty())
            continue;
        BundleRow b;
        bool okNo = false, okCount = false;
        b.bundleno = text(r, No).toInt(&okNo);
        b.sl = text(r, Count).toDouble(&okCount);
        // Only the first bad row is reported, numbered from 1: a bad third row gives "第3行…". The
        // row is still added, with 0 from the failed parse.
        if ((!okNo || !okCount) && refusal->isEmpty())
            *refusal = QStringLiteral("第%1行的扎号和数量须填写数字").arg(r + 1);
        b.color = text(r, Color);
        b.size = text(r, Size);
        o.bundles << b;
    }
    return o;
}

bool TfrmScdMdy::modified() const
{
    QString ignored;
    return fingerprint(orderFromControls(&ignored)) != m_shown;
}

void TfrmScdMdy::btnGenerateClick()
{
    QString refusal;
    const QList<BundleRow> bundles =
        Orders::generate(edtTotal->value(), edtPer->value(), 1, edtColor->text().trimmed(), edtSize->text().trimmed(), &refusal);
    // On a refusal, the focus goes to the total when it is zero, otherwise to the per-bundle
    // count.
    if (!refusal.isEmpty()) {
        Msg::refuse(refusal);
        (edtTotal->value() <= 0 ? edtTotal : edtPer)->setFocus();
        return;
    }
    QString ignored;
    // The question is asked only when the table already holds bundles. Confirming replaces all of
    // them.
    if (!orderFromControls(&ignored).bundles.isEmpty() &&
        !Msg::askDefaultNo(QStringLiteral("生成的%1扎将代替表中已有的扎，是否继续？").arg(bundles.size())))
        return;
    fillBundles(bundles);
    tblBundles->setFocus();
    // The cursor goes to the count of the first generated bundle.
    tblBundles->setCurrentCell(0, Count);
}

void TfrmScdMdy::btnDeleteRowClick()
{
    const int r = tblBundles->currentRow();
    // The trailing empty row cannot be deleted, and with no current row nothing happens.
    if (r < 0 || r == tblBundles->rowCount() - 1)
        return;
    tblBundles->removeRow(r);
    keepOneEmptyRow();
    updateTotal();
    tblBundles->setFocus();
}

void TfrmScdMdy::btnYesClick()
{
    QString refusal;
    const OrderRow row = orderFromControls(&refusal);
    // Orders::check runs only when every row parsed, so a parsing refusal is shown first.
    if (refusal.isEmpty())
        refusal = Orders::check(m_db, m_mode, row);
    if (!refusal.isEmpty()) {
        Msg::refuse(refusal);
        // The focus goes to the first field that is missing: the order number, then the spec,
        // otherwise the table.
        if (row.orderno.isEmpty())
            edtOrderNo->setFocus();
        else if (row.gzcode.isEmpty())
            cboSpec->setFocus();
        else
            tblBundles->setFocus();
        return;
    }
    try {
        // m_read is the order as setOrder received it; for an added order it is
        // default-constructed. A DbError keeps the dialog open with the typed values.
        m_saved = Orders::save(m_db, m_mode, row, m_read);
    } catch (const DbError &e) {
        Msg::saveFailed(e);
        return;
    } catch (const AppError &e) {
        // A refusal (a claimed bundle, the order changed meanwhile): the typed values stay.
        Msg::refuse(e.message());
        return;
    }
    // Accepting only here is what lets closeEvent skip its question after a save.
    accept();
}

bool TfrmScdMdy::cancelAllowed()
{
    if (!modified())
        return true;
    // The callback tries the save and returns false, so the question does not close the dialog a
    // second time; a successful save accepts it through btnYesClick.
    return Msg::closeAfterSaveQuestion([&] {
        Guarded([&] { btnYesClick(); });
        return false; // a save closes the dialog itself
    });
}

void TfrmScdMdy::keyPressEvent(QKeyEvent *event)
{
    // Only a plain Esc asks first; Esc with modifiers keeps QDialog's handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (cancelAllowed())
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmScdMdy::closeEvent(QCloseEvent *event)
{
    // After reject() hides the dialog, isVisible is false, so the close that follows does not ask
    // again. After a save, the result is Accepted.
    if (isVisible() && result() != QDialog::Accepted && !cancelAllowed()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
