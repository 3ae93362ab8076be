#include "piecework/JjDataMdy.h"

#include "masterdata/SelGx.h"
#include "masterdata/SelGz.h"
#include "masterdata/SelWorker.h"
#include "piecework/EntryChecks.h"
#include "piecework/NumberEdit.h"
#include "piecework/PickEdit.h"
#include "piecework/PieceworkNames.h"
#include "shell/Application.h"
#include "shell/DialogParts.h"
#include "shell/FormFields.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/DBFun.h"
#include "store/MyFun.h"
#include "store/Session.h"

#include <QApplication>
#include <cmath>
#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Fields the clerk does not type into show the pale info colour.
void infoColours(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, QColor(255, 255, 225));
    w->setPalette(pal);
}

PickEdit *codeField(const char *name)
{
    auto *e = new PickEdit;
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// The locks take no focus (Enter walks past them); their key is in their text.
QCheckBox *lockBox(const char *name, bool checked, Qt::Key key, QWidget *dialog)
{
    const QKeySequence seq(key);
    auto *c = new QCheckBox(QStringLiteral("锁定(%1)").arg(seq.toString(QKeySequence::NativeText)));
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(checked);
    c->setFocusPolicy(Qt::NoFocus);
    auto *shortcut = new QShortcut(seq, dialog);
    QObject::connect(shortcut, &QShortcut::activated, c, [c] {
        if (c->isVisible())
            c->click();
    });
    return c;
}

// A note beside a field: what was not found, or why the date needs a second look.
QLabel *fieldNote(const char *name)
{
    auto *l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("color: #C00000"));
    l->setMinimumWidth(150);
    return l;
}

// The typed text as a note shows it: long fragments are shortened, the note stays one line.
QString notFoundNote(const QString &typed)
{
    constexpr int kShown = 8;
    const QString shown = typed.size() > kShown ? typed.left(kShown) + QStringLiteral("…") : typed;
    return QStringLiteral("未找到“%1”").arg(shown);
}

QLabel *fieldLabel(const QString &text)
{
    auto *l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

TfrmJjDataMdy::TfrmJjDataMdy(Session &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("frmJjDataMdy"));
    setWindowTitle(QStringLiteral("计件数据"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    edtDt = FormFields::dateField(QStringLiteral("edtDt"),
                                  m_session.BusinessDate().isValid() ? m_session.BusinessDate() : QDate::currentDate());
    edtWorker = codeField("edtWorker");
    edtGz = codeField("edtGz");
    edtGx = codeField("edtGx");
    edtUnit = new QLineEdit;
    edtUnit->setObjectName(QStringLiteral("edtUnit"));
    edtUnit->setReadOnly(true);
    edtUnit->setFocusPolicy(Qt::NoFocus);
    infoColours(edtUnit);
    edtPrice = new NumberEdit(5, QStringLiteral("0.00000"));
    edtPrice->setObjectName(QStringLiteral("edtPrice"));
    // Whole quantities show as such; a quantity with decimals (up to 4) shows them rather than
    // a rounded number the amount does not match.
    edtSl = new NumberEdit(4, QStringLiteral("0.####"));
    edtSl->setObjectName(QStringLiteral("edtSl"));
    edtJe = new NumberEdit(2, QStringLiteral("0.00"));
    edtJe->setObjectName(QStringLiteral("edtJe"));
    edtJe->setReadOnly(true);
    edtJe->setFocusPolicy(Qt::NoFocus);
    infoColours(edtJe);
    chkWorker = lockBox("chkWorker", true, Qt::Key_F7, this);
    chkGx = lockBox("chkGx", false, Qt::Key_F8, this);
    lblDtNote = fieldNote("lblDtNote");
    lblWorkerNote = fieldNote("lblWorkerNote");
    lblGzNote = fieldNote("lblGzNote");
    lblGxNote = fieldNote("lblGxNote");

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(9);
    const struct {
        const char *label;
        QWidget *field;
        QWidget *after;
        QLabel *note;
    } rows[] = {
        {"日  期", edtDt, nullptr, lblDtNote},
        {"员工姓名", edtWorker, chkWorker, lblWorkerNote},
        {"产品规格", edtGz, nullptr, lblGzNote},
        {"计件工序", edtGx, chkGx, lblGxNote},
        {"加  班", overtimeField(), nullptr, nullptr},
        {"类  别", kindField(), nullptr, nullptr},
        {"次品原因", reasonField(), nullptr, nullptr},
        {"计价单位", edtUnit, nullptr, nullptr},
        {"工序单价", edtPrice, new QLabel(QStringLiteral("元")), nullptr},
        {"计件数量", edtSl, nullptr, nullptr},
        {"工序金额", edtJe, nullptr, nullptr},
    };
    int r = 0;
    for (const auto &row : rows) {
        grid->addWidget(fieldLabel(QString::fromUtf8(row.label)), r, 0);
        grid->addWidget(row.field, r, 1);
        row.field->setMinimumWidth(260);
        if (row.after)
            grid->addWidget(row.after, r, 2);
        if (row.note)
            grid->addWidget(row.note, r, 3);
        ++r;
    }
    grid->setColumnMinimumWidth(2, 76);
    grid->setColumnStretch(3, 1);

    auto *help = new QLabel(QStringLiteral("员工、规格、工序支持的输入方式：\n"
                                           "1、点击按钮，选择\n"
                                           "2、直接回车，选择\n"
                                           "3、输入编码，回车"));
    help->setObjectName(QStringLiteral("lblHelp"));
    help->setStyleSheet(QStringLiteral("color: gray"));
    help->setContentsMargins(0, 6, 0, 0);
    grid->addWidget(help, r, 1, 1, 3);

    DialogParts::finish(this, nullptr, grid,
                        DialogParts::buttonRow(&btnYes, QStringLiteral("btnYes"), QStringLiteral("保存"), &btnCancel,
                                               QStringLiteral("btnCancel"), QStringLiteral("取消")),
                        600);

    const QList<QWidget *> order{edtDt, edtWorker, edtGz, edtGx, cboJb, cboKind, cboReason, edtPrice, edtSl, btnYes, btnCancel};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    ConnectGuarded(btnYes, &QPushButton::clicked, this, &TfrmJjDataMdy::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Ctrl+S saves from any field, as 保存 does.
    btnYes->setToolTip(QStringLiteral("保存（Ctrl+S）"));
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    save->setObjectName(QStringLiteral("keySave"));
    connect(save, &QShortcut::activated, btnYes, [this] {
        if (btnYes->isEnabled())
            btnYes->click();
    });
    ConnectGuarded(edtWorker, &PickEdit::buttonClicked, this, [this] { pick(edtWorker); });
    ConnectGuarded(edtGz, &PickEdit::buttonClicked, this, [this] { pick(edtGz); });
    ConnectGuarded(edtGx, &PickEdit::buttonClicked, this, [this] { pick(edtGx); });

    connect(edtGz, &QLineEdit::textChanged, this, [this] {
        if (!Loading)
            edtGx->clear();
    });
    // A note says what the field held before; it goes as soon as the field changes.
    connect(edtWorker, &QLineEdit::textChanged, lblWorkerNote, &QLabel::clear);
    connect(edtGz, &QLineEdit::textChanged, lblGzNote, &QLabel::clear);
    connect(edtGx, &QLineEdit::textChanged, lblGxNote, &QLabel::clear);
    connect(edtDt, &QDateEdit::dateChanged, this, &TfrmJjDataMdy::showDateNote);
    // A new record takes the price of its own day.
    connect(edtDt, &QDateEdit::dateChanged, this, [this] {
        if (!Loading && Mode == EditMode::Add)
            FillUnitAndPrice();
    });
    connect(edtGx, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!Loading && text.isEmpty()) {
            edtUnit->clear();
            edtPrice->setValue(0);
        }
    });
    connect(edtPrice, &NumberEdit::valueChanged, this, &TfrmJjDataMdy::recalcAmount);
    connect(edtSl, &NumberEdit::valueChanged, this, &TfrmJjDataMdy::recalcAmount);

    // The two locks exclude each other; both may be off.
    connect(chkWorker, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkGx->setChecked(false);
    });
    connect(chkGx, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkWorker->setChecked(false);
    });

    // DialogParts::finish made Enter move on; this filter, installed later, sees the keys
    // first: Enter in a coded field looks the text up before the focus moves on.
    qApp->installEventFilter(this);
}

TfrmJjDataMdy::~TfrmJjDataMdy()
{
    qApp->removeEventFilter(this);
}

void TfrmJjDataMdy::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfrmJjDataMdy::FormShow()
{
    Loading = false;
    chkWorker->setVisible(Mode == EditMode::Add);
    chkGx->setVisible(Mode == EditMode::Add);
    showDateNote();
}

void TfrmJjDataMdy::showDateNote()
{
    const QString note = EntryChecks::dateNote(edtDt->date(), m_session.BusinessDate());
    lblDtNote->setText(note);
    QPalette pal = edtDt->palette();
    pal.setColor(QPalette::Text, note.isEmpty() ? palette().color(QPalette::Text) : QColor(0xC0, 0, 0));
    edtDt->setPalette(pal);
}

void TfrmJjDataMdy::loadRow(const PieceworkRow &row, const PieceworkNames &names)
{
    Loading = true;
    m_row = row;
    edtDt->setDate(row.dt);
    edtGz->setText(BracketText(row.gzcode, names.specName(row.gzcode)));
    edtGx->setText(BracketText(row.gxcode, names.processName(row.gzcode, row.gxcode)));
    edtWorker->setText(BracketText(row.wkcode, names.workerName(row.wkcode)));
    edtUnit->setText(names.unit(row.gzcode, row.gxcode));
    edtPrice->setValue(row.price);
    edtSl->setValue(row.sl);
    edtJe->setValue(row.je);
    cboJb->setCurrentIndex(std::max(0, cboJb->findData(row.jbkind)));
    cboKind->setCurrentIndex(std::max(0, cboKind->findData(row.rkind)));
    kindChanged();
    if (row.rkind == int(RecordKind::Defect)) {
        // The quantity shows as the pieces deducted; a reason no longer listed still shows.
        edtSl->setValue(-row.sl);
        if (cboReason->findText(row.reason) < 0)
            cboReason->addItem(row.reason);
        cboReason->setCurrentIndex(cboReason->findText(row.reason));
    }
    m_amountChanged = false;
    Loading = false;
}

void TfrmJjDataMdy::recalcAmount()
{
    if (Loading)
        return;
    edtJe->setValue(PieceworkRecords::amount(edtPrice->value(), signedQuantity()));
    m_amountChanged = true;
}

PieceworkEntry TfrmJjDataMdy::entry() const
{
    return {edtWorker->text(), edtGz->text(), edtGx->text()};
}

void TfrmJjDataMdy::FillUnitAndPrice()
{
    const QString gz = BracketCode(edtGz->text());
    const QString gx = BracketCode(edtGx->text());
    if (gz.isEmpty() || gx.isEmpty())
        return;
    const PieceworkRecords::ProcessPrice p =
        PieceworkRecords::processPrice(m_session.database(), gz, gx, edtDt->date(), kind());
    if (!p.found)
        return;
    edtUnit->setText(p.unit);
    // No price on the record's day: the reason shows under the process, and saving is refused.
    lblGxNote->setText(p.priced ? (p.provisional ? QStringLiteral("暂定工价") : QString()) : p.refusal);
    lblGxNote->setToolTip(lblGxNote->text());
    if (p.priced)
        edtPrice->setValue(overtimePrice(p.price));
}

QComboBox *TfrmJjDataMdy::overtimeField()
{
    cboJb = new QComboBox;
    cboJb->setObjectName(QStringLiteral("cboJb"));
    // Most records are made in normal hours: Enter and Tab walk past the field, Alt+J goes to it.
    cboJb->setFocusPolicy(Qt::ClickFocus);
    cboJb->setToolTip(QStringLiteral("加班（Alt+J）"));
    auto *key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_J), this);
    connect(key, &QShortcut::activated, cboJb, [this] { cboJb->setFocus(Qt::ShortcutFocusReason); });
    cboJb->addItem(QStringLiteral("否"), 0);
    for (int kind = 1; kind <= 3; ++kind)
        cboJb->addItem(PieceworkRecords::overtimeText(kind), kind);
    // Another kind of overtime: the book's price of the day times the kind's rate.
    connect(cboJb, &QComboBox::currentIndexChanged, this, [this] {
        if (!Loading)
            Guarded([this] { FillUnitAndPrice(); });
    });
    return cboJb;
}

QComboBox *TfrmJjDataMdy::kindField()
{
    cboKind = new QComboBox;
    cboKind->setObjectName(QStringLiteral("cboKind"));
    // Most records are ordinary: Enter and Tab walk past the field, Alt+L goes to it.
    cboKind->setFocusPolicy(Qt::ClickFocus);
    cboKind->setToolTip(QStringLiteral("类别（Alt+L）"));
    auto *key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_L), this);
    connect(key, &QShortcut::activated, cboKind, [this] { cboKind->setFocus(Qt::ShortcutFocusReason); });
    for (int k = 0; k <= 2; ++k)
        cboKind->addItem(PieceworkRecords::kindText(k), k);
    connect(cboKind, &QComboBox::currentIndexChanged, this, [this] {
        if (!Loading)
            Guarded([this] { kindChanged(); });
    });
    return cboKind;
}

QComboBox *TfrmJjDataMdy::reasonField()
{
    cboReason = new QComboBox;
    cboReason->setObjectName(QStringLiteral("cboReason"));
    cboReason->setToolTip(QStringLiteral("次品扣款的原因（在【初始设置】→“次品原因”中维护）"));
    cboReason->addItem(QString());
    for (const QString &r : PieceworkRecords::defectReasons(m_session.database()))
        cboReason->addItem(r);
    cboReason->setEnabled(false); // a deduction's only: out of the tab order otherwise
    return cboReason;
}

RecordKind TfrmJjDataMdy::kind() const
{
    return RecordKind(cboKind->currentData().toInt());
}

double TfrmJjDataMdy::signedQuantity() const
{
    return kind() == RecordKind::Defect ? -std::fabs(edtSl->value()) : edtSl->value();
}

void TfrmJjDataMdy::kindChanged()
{
    const bool defect = kind() == RecordKind::Defect;
    cboReason->setEnabled(defect);
    if (!defect)
        cboReason->setCurrentIndex(0);
    // Rework may have a price of its own; the amount of a deduction is negative.
    if (Mode == EditMode::Add || !Loading)
        FillUnitAndPrice();
    recalcAmount();
}

bool TfrmJjDataMdy::confirmBeyondMonth(PieceworkRecords::BeyondMonth *beyond)
{
    *beyond = PieceworkRecords::BeyondMonth::Refuse;
    PieceworkRow row = PieceworkRecords::rowFromEntry(entry());
    row.dt = edtDt->date();
    row.sl = signedQuantity();
    row.rkind = int(kind());
    row.reason = cboReason->currentText();
    if (Mode == EditMode::Modify)
        row.pid = m_row.pid;
    const QString question = PieceworkRecords::beyondMonthQuestion(m_session.database(), row);
    if (question.isEmpty())
        return true;
    if (!Msg::askDefaultNo(question)) {
        edtSl->setFocus();
        return false;
    }
    *beyond = PieceworkRecords::BeyondMonth::Allow;
    return true;
}

double TfrmJjDataMdy::overtimePrice(double bookPrice)
{
    const int kind = cboJb->currentData().toInt();
    if (kind == 0)
        return bookPrice;
    QString why;
    const std::optional<double> rate = PieceworkRecords::overtimeRate(m_session.database(), kind, edtDt->date(), &why);
    if (!rate) {
        lblGxNote->setText(why); // saving is refused with the same reason
        return bookPrice;
    }
    lblGxNote->setText(QStringLiteral("%1×%2").arg(PieceworkRecords::overtimeText(kind),
                                                   QString::number(*rate, 'f', QLocale::FloatingPointShortest)));
    return PieceworkRecords::overtimePrice(bookPrice, *rate);
}

bool TfrmJjDataMdy::pick(PickEdit *field, const QString &search, const QString &startCode)
{
    const QSqlDatabase db = m_session.database();
    if (field == edtWorker) {
        TfrmSelWorker picker(db, TfrmSelWorker::personalDataFor(m_session), this);
        if (!search.isEmpty())
            picker.setSearchText(search);
        if (ExecModal(&picker) != QDialog::Accepted)
            return false;
        field->setText(BracketText(picker.WkCode, picker.WkName));
        return true;
    }
    if (field == edtGz) {
        TfrmSelGz picker(db, this);
        if (!search.isEmpty())
            picker.setSearchText(search);
        if (ExecModal(&picker) != QDialog::Accepted)
            return false;
        field->setText(BracketText(picker.GzCode, picker.GzName));
        return true;
    }
    if (edtGz->text().isEmpty()) {
        Msg::inform(QStringLiteral("请先选择产品规格"));
        edtGz->setFocus();
        return false;
    }
    TfrmSelGx picker(db, this);
    picker.MultiSelect = false;
    picker.GzCode = BracketCode(edtGz->text());
    picker.GzText = BracketName(edtGz->text());
    picker.startAt(startCode);
    if (ExecModal(&picker) != QDialog::Accepted)
        return false;
    field->setText(BracketText(picker.GxCode, picker.GxName));
    FillUnitAndPrice();
    return true;
}

bool TfrmJjDataMdy::codeFieldEnter(PickEdit *field)
{
    const QString text = field->text();
    if (text.isEmpty())
        return pick(field);
    if (HasBracketCode(text))
        return true;
    const QSqlDatabase db = m_session.database();
    QString code, name;
    int matches = 0;
    if (field == edtWorker) {
        matches = FindWorkerByCode(db, text, &code, &name);
        // Clerks know their workers by name: a name that finds one worker is taken, a name
        // shared by several opens the picker on it.
        if (matches == 0)
            matches = FindWorkerByName(db, text, &code, &name);
    } else if (field == edtGz) {
        matches = FindSpecByCode(db, text, &code, &name);
    } else {
        matches = FindProcessByCode(db, BracketCode(edtGz->text()), text, &code, &name);
    }
    if (matches == 0) {
        // Nothing to take: the field is emptied and keeps the focus for another try; the note
        // beside it says what was not found.
        field->clear();
        noteOf(field)->setText(notFoundNote(text));
        noteOf(field)->setToolTip(text);
        field->setFocus();
        return false;
    }
    if (matches == 1) {
        field->setText(BracketText(code, name));
        if (field == edtGx)
            FillUnitAndPrice();
        return true;
    }
    // Several contain the fragment (none is exactly it): the picker opens on the first of them.
    if (field == edtGx)
        return pick(field, QString(), code); // the fragment stays in the field
    field->clear();
    return pick(field, text);
}

QLabel *TfrmJjDataMdy::noteOf(PickEdit *field) const
{
    return field == edtWorker ? lblWorkerNote : field == edtGz ? lblGzNote : lblGxNote;
}

bool TfrmJjDataMdy::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !isVisible())
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    if (watched != edtWorker && watched != edtGz && watched != edtGx)
        return false;
    bool moveOn = false;
    Guarded([&] { moveOn = codeFieldEnter(static_cast<PickEdit *>(watched)); });
    return !moveOn; // moving on is left to Enter-moves-on
}

bool TfrmJjDataMdy::CheckInput()
{
    const QString refusal = PieceworkRecords::check(m_session.database(), entry());
    if (refusal.isEmpty())
        return true;
    Msg::refuse(refusal);
    // Back to the field at fault, to correct it there.
    if (refusal.startsWith(QStringLiteral("员工")))
        edtWorker->setFocus();
    else if (refusal.startsWith(QStringLiteral("产品规格")))
        edtGz->setFocus();
    else if (refusal.startsWith(QStringLiteral("工序")))
        edtGx->setFocus();
    return false;
}

bool TfrmJjDataMdy::SaveRecord()
{
    PieceworkRow row = PieceworkRecords::rowFromEntry(entry());
    row.dt = edtDt->date();
    row.price = edtPrice->value();
    row.sl = signedQuantity();
    row.je = edtJe->value();
    row.jbkind = cboJb->currentData().toInt();
    row.rkind = int(kind());
    row.reason = row.rkind == int(RecordKind::Defect) ? cboReason->currentText() : QString();
    if (Mode == EditMode::Modify) {
        row.pid = m_row.pid;
        row.opername = m_row.opername;
    }
    const auto stored = Mode == EditMode::Modify && !m_amountChanged ? PieceworkRecords::StoredAmount::Kept
                                                                      : PieceworkRecords::StoredAmount::Computed;
    try {
        row = PieceworkRecords::save(m_session.database(), Mode, row, m_session.CurrentOperatorName(), stored, m_row,
                                     m_beyond);
    } catch (const ClosedMonthError &e) {
        Msg::refuse(e.message());
        edtDt->setFocus();
        return false;
    } catch (const AppError &e) {
        // Nothing was written; the fields stay for a retry.
        Msg::saveFailed(e);
        return false;
    }
    m_row = row;
    emit saved(row);
    return true;
}

// Asked before saving, once for each day or worker: a series of records for the same day or
// the same worker is not interrupted again and again.
bool TfrmJjDataMdy::confirmUnusual()
{
    const QDate day = edtDt->date();
    const bool dayKept = Mode == EditMode::Modify && day == m_row.dt;
    if (!dayKept && day != m_confirmedDay) {
        if (const QString q = EntryChecks::dateQuestion(day, m_session.BusinessDate()); !q.isEmpty()) {
            if (!Msg::ask(q)) {
                edtDt->setFocus();
                return false;
            }
            m_confirmedDay = day;
        }
    }
    const QString wkcode = BracketCode(edtWorker->text());
    const bool workerKept = Mode == EditMode::Modify && wkcode == m_row.wkcode;
    if (!workerKept && wkcode != m_confirmedLeftWorker &&
        EntryChecks::workerHasLeft(m_session.database(), wkcode)) {
        if (!Msg::ask(EntryChecks::LeftWorkerQuestion)) {
            edtWorker->setFocus();
            return false;
        }
        m_confirmedLeftWorker = wkcode;
    }
    return true;
}

void TfrmJjDataMdy::btnYesClick()
{
    if (!CheckInput())
        return;
    // A number typed with characters a number cannot take is refused, never saved as another.
    for (const auto &[field, name] : {std::pair{edtPrice, QStringLiteral("工序单价")}, std::pair{edtSl, QStringLiteral("计件数量")}})
        if (const QString refusal = field->refusal(name); !refusal.isEmpty()) {
            Msg::refuse(refusal);
            field->setFocus();
            return;
        }
    if (const QString refusal = PieceworkRecords::priceRefusal(edtPrice->value()); !refusal.isEmpty()) {
        Msg::refuse(refusal);
        edtPrice->setFocus();
        return;
    }
    if (const QString refusal = EntryChecks::quantityRefusal(edtSl->value()); !refusal.isEmpty()) {
        Msg::refuse(refusal);
        edtSl->setFocus();
        return;
    }
    if (kind() == RecordKind::Defect && cboReason->currentText().isEmpty()) {
        Msg::refuse(QStringLiteral("请选择次品原因"));
        cboReason->setFocus();
        return;
    }
    if (!confirmUnusual() || !confirmBeyondMonth(&m_beyond) || !SaveRecord())
        return;
    if (Mode == EditMode::Modify) {
        accept();
        return;
    }
    // Ready for the next record of the series.
    edtSl->setValue(0);
    if (!chkWorker->isChecked())
        edtWorker->clear();
    if (!chkGx->isChecked())
        edtGz->clear(); // empties process, unit and price too
    if (chkWorker->isChecked())
        edtGz->setFocus();
    else
        edtWorker->setFocus();
}
