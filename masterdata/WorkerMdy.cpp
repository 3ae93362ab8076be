/*
 * Dialog form that adds workers to one department in series, or changes one worker. The
 * constructor builds fields limited to their stored lengths, lays them out in two columns, sets
 * the tab order and links the state list to the leave-date field. setRow fills the form in modify
 * mode and keeps the row as read, together with the stored wage type and state. entered() builds a
 * WorkerRow back from the form, keeping stored values that the lists cannot show. A save runs
 * WorkerRoster::check, then the identity question, then WorkerRoster::save. In add mode the dialog
 * stays open after each save, emits saved, and proposes the next code or keeps the last one.
 */
#include "masterdata/WorkerMdy.h"

#include "masterdata/IdentityChecks.h"
#include "masterdata/MdyParts.h"
#include "shell/Application.h"
#include "shell/FormFields.h"
#include "shell/Msg.h"
#include "store/DBFun.h"
#include "store/FieldLimits.h"
#include "store/SystemParams.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Marks "no leave date": it is set as the field's minimum, so the special value text shows it as a
// blank, and entered() turns it back into a null date.
const QDate kNoLeaveDate(1900, 1, 1);

QLineEdit *lineEdit(const char *name, int maxLength)
{
    auto *e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

// Index 0 gives a new worker the first entry of each list: a blank sex, the first document kind,
// 计件 and 在职.
QComboBox *dropDown(const char *name, const QStringList &items)
{
    auto *c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setCurrentIndex(0);
    return c;
}
} // namespace

TfrmWorkerMdy::TfrmWorkerMdy(QSqlDatabase db, EditMode mode, const QString &bmCode, QWidget *parent)
    : QDialog(parent), Mode(mode), BmCode(bmCode), m_db(std::move(db))
{
    setObjectName(QStringLiteral("frmWorkerMdy"));
    setWindowTitle(QStringLiteral("员工信息修改"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    lblDepart = MdyParts::headerLabel(QStringLiteral("所属部门："), QStringLiteral("lblDepart"));

    // Longer texts would only be refused on saving; stop them as they are typed.
    edtCode = lineEdit("edtCode", FieldLimits::Code);
    edtName = lineEdit("edtName", FieldLimits::WorkerName);
    // The blank first entry lets sex stay unset; a stored empty sex matches it in setRow.
    cboSex = dropDown("cboSex", {QString(), QStringLiteral("男"), QStringLiteral("女")});
    // A worker without a kind of document stored holds an identity card.
    cboZjlx = dropDown("cboZjlx", IdentityChecks::idTypes());
    edtSfid = lineEdit("edtSfid", FieldLimits::IdCard);
    edtXl = lineEdit("edtXl", FieldLimits::Education);
    edtAddr = lineEdit("edtAddr", FieldLimits::Address);
    edtPhone = lineEdit("edtPhone", FieldLimits::Phone);
    // This is the join date a new worker starts with; setRow replaces it only when the stored date
    // is valid.
    edtIndate = FormFields::dateField(QStringLiteral("edtIndate"), QDate::currentDate());
    edtBankacc = lineEdit("edtBankacc", FieldLimits::BankAccount);
    cboGztp = dropDown("cboGztp", {QStringLiteral("计件"), QStringLiteral("按月")});
    cboState = dropDown("cboState", {QStringLiteral("在职"), QStringLiteral("离职")});
    edtLzdate = FormFields::dateField(QStringLiteral("edtLzdate"), QDate::currentDate());
    // Together with the blank special text, the minimum date is what lets the field look empty;
    // the state list is still at 在职 here, so showLeaveDate leaves the field blank and disabled.
    edtLzdate->setMinimumDate(kNoLeaveDate);
    edtLzdate->setSpecialValueText(QStringLiteral(" "));
    showLeaveDate(QDate());
    edtMm = lineEdit("edtMm", FieldLimits::Remark);

    const QList<QPair<QString, QWidget *>> fields = {
        {QStringLiteral("员工代码"), edtCode},    {QStringLiteral("员工姓名"), edtName},
        {QStringLiteral("性  别"), cboSex},       {QStringLiteral("证件类型"), cboZjlx},
        {QStringLiteral("身份证号"), edtSfid},    {QStringLiteral("学历"), edtXl},
        {QStringLiteral("地址"), edtAddr},        {QStringLiteral("电话"), edtPhone},
        {QStringLiteral("入职日期"), edtIndate},  {QStringLiteral("银行帐号"), edtBankacc},
        {QStringLiteral("工资类型"), cboGztp},    {QStringLiteral("状  态"), cboState},
        {QStringLiteral("离职日期"), edtLzdate},  {QStringLiteral("备  注"), edtMm},
    };
    // Two columns of fields; the tab order runs down the list.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(9);
    // With 14 fields half is (14+1)/2 = 7: fields 0–6 go in layout columns 0/1 and fields 7–13 in
    // columns 2/3; for example, field 8 (入职日期) gets row 8 % 7 = 1 and column (8 / 7) * 2 = 2.
    const int half = int(fields.size() + 1) / 2;
    for (int i = 0; i < fields.size(); ++i) {
        const int row = i % half;
        const int col = (i / half) * 2;
        auto *label = new QLabel(fields[i].first);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, col);
        grid->addWidget(fields[i].second, row, col + 1);
        fields[i].second->setMinimumWidth(190);
    }
    // Column 2 holds the labels of the second half; the minimum width keeps a gap after the first
    // column's fields.
    grid->setColumnMinimumWidth(2, 70);

    MdyParts::finish(this, lblDepart, grid, MdyParts::saveCancelRow(&btnSave, &btnCancel));

    // Chains the fields in list order, which runs down the first column and then the second, and
    // ends with Save and then Cancel.
    QWidget *previous = nullptr;
    for (const auto &f : fields) {
        if (previous)
            setTabOrder(previous, f.second);
        previous = f.second;
    }
    setTabOrder(previous, btnSave);
    setTabOrder(btnSave, btnCancel);

    ConnectGuarded(btnSave, &QPushButton::clicked, this, &TfrmWorkerMdy::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Marking a worker as left dates it today, to be changed where the day was another.
    connect(cboState, &QComboBox::currentIndexChanged, this, [this](int index) {
        const bool left = index == 1;
        const bool none = edtLzdate->date() == kNoLeaveDate;
        showLeaveDate(left ? (none ? QDate::currentDate() : edtLzdate->date()) : QDate());
    });
}

void TfrmWorkerMdy::showLeaveDate(const QDate &date)
{
    // An invalid date shows as the blank sentinel. The field is enabled only while 离职 is chosen,
    // so it is also disabled when no state entry is shown.
    edtLzdate->setDate(date.isValid() ? date : kNoLeaveDate);
    edtLzdate->setEnabled(cboState->currentIndex() == 1);
}

void TfrmWorkerMdy::setDepartText(const QString &nodeText)
{
    lblDepart->setText(QStringLiteral("所属部门：") + nodeText);
}

void TfrmWorkerMdy::setProposedCode(const QString &code)
{
    edtCode->setText(code);
}

void TfrmWorkerMdy::setRow(const WorkerRow &row)
{
    m_read = row;
    edtCode->setText(row.wkcode);
    // The code is the key of the update, so it cannot be changed in modify mode.
    edtCode->setEnabled(false);
    edtName->setText(row.wkname);
    cboSex->setCurrentIndex(cboSex->findText(row.sex, Qt::MatchExactly)); // none when not listed
    edtSfid->setText(row.sfid);
    edtXl->setText(row.xl);
    edtAddr->setText(row.addr);
    edtPhone->setText(row.phone);
    if (row.indate.isValid())
        edtIndate->setDate(row.indate);
    edtBankacc->setText(row.bankacc);
    // Kept for entered(): when the list can show no entry for the stored value, that value is
    // written back unchanged.
    m_storedGztp = row.gztp;
    m_storedState = row.state;
    // Only 0 and 1 have entries; for example, a stored 2 or NoValue gives index -1, no entry is
    // shown, and entered() returns 2 or NoValue again.
    cboGztp->setCurrentIndex(row.gztp >= 0 && row.gztp < cboGztp->count() ? row.gztp : -1);
    cboState->setCurrentIndex(row.state >= 0 && row.state < cboState->count() ? row.state : -1);
    // An empty kind is an identity card; a kind the list does not have shows no entry and stays.
    cboZjlx->setCurrentIndex(cboZjlx->findText(IdentityChecks::idTypeOf(row.zjlx), Qt::MatchExactly));
    // This must come after the state is set, because setting the state can run the state handler,
    // which puts today into the leave date.
    showLeaveDate(row.lzdate);
    edtMm->setText(row.mm);
}

WorkerRow TfrmWorkerMdy::entered() const
{
    WorkerRow w;
    w.wkcode = edtCode->text();
    w.wkname = edtName->text();
    w.bmcode = BmCode;
    w.sex = cboSex->currentText();
    w.sfid = edtSfid->text();
    w.xl = edtXl->text();
    w.addr = edtAddr->text();
    w.phone = edtPhone->text();
    w.indate = edtIndate->date();
    w.bankacc = edtBankacc->text();
    // A list without a chosen entry shows a stored value it has no entry for; that value stays.
    w.gztp = cboGztp->currentIndex() >= 0 ? cboGztp->currentIndex() : m_storedGztp;
    w.state = cboState->currentIndex() >= 0 ? cboState->currentIndex() : m_storedState;
    w.mm = edtMm->text();
    // In add mode m_read is a default row, so a document kind with no list entry gives an empty
    // kind.
    w.zjlx = cboZjlx->currentIndex() >= 0 ? cboZjlx->currentText() : m_read.zjlx;
    // What was stored stays as it was when the dialog shows it unchanged (no kind stored reads
    // as an identity card).
    if (Mode == EditMode::Modify && m_read.zjlx.isEmpty() && w.zjlx == IdentityChecks::ResidentIdCard)
        w.zjlx = m_read.zjlx;
    // The sentinel turns back into "no leave date", which save stores as NULL.
    w.lzdate = edtLzdate->date() == kNoLeaveDate ? QDate() : edtLzdate->date();
    return w;
}

bool TfrmWorkerMdy::SaveWorker()
{
    // The identity question is asked only when check finds nothing to refuse, so the user is not
    // asked about a record that is then refused anyway.
    const WorkerRow row = entered();
    const QString refusal = WorkerRoster::check(m_db, Mode, row);
    if (refusal.isEmpty() && !identityAccepted(row))
        return false;
    return MdyParts::saveUnlessRefused(refusal, [&] { WorkerRoster::save(m_db, Mode, row, m_read); });
}

bool TfrmWorkerMdy::identityAccepted(const WorkerRow &row)
{
    // Asked about what is typed now, not again for a number kept as it was stored.
    if (Mode == EditMode::Modify && row.sfid == m_read.sfid && row.sex == m_read.sex && row.zjlx == m_read.zjlx)
        return true;
    // Only an identity card's number has a check.
    if (IdentityChecks::idTypeOf(row.zjlx) != IdentityChecks::ResidentIdCard)
        return true;
    // Returns the identity problems found for the typed sex and number; an empty list means
    // nothing to ask about.
    const QStringList problems = IdentityChecks::identityProblems(row.sex, row.sfid, QDate::currentDate());
    if (problems.isEmpty())
        return true;
    // All problems are joined into one question; declining keeps the dialog open with the focus on
    // the identity number.
    if (Msg::ask(problems.join(QStringLiteral("；")) + QStringLiteral("。仍要保存吗？")))
        return true;
    edtSfid->setFocus();
    return false;
}

void TfrmWorkerMdy::btnSaveClick()
{
    if (!SaveWorker())
        return;
    // A change closes the dialog with accept; an add keeps it open for the next worker.
    if (Mode == EditMode::Modify) {
        accept();
        return;
    }
    emit saved(edtCode->text());
    // Without automatic codes the saved code stays in the field, and saving it again unchanged is
    // refused by check as an existing code.
    if (SystemParams::autoWorkerCode(m_db))
        edtCode->setText(NextWorkerCode(m_db));
    edtName->clear();
    edtCode->setFocus();
}
