/*
 * Checks, prices, stores and lists piece-work records. Entry text is checked by check() and turned
 * into codes by rowFromEntry(); the numbers pass checkNumbers() through prepare(), which also
 * fixes the amount. Writers then price each row against the price book (or the rework price) and
 * the overtime rate, refuse closed months, insert through Inserter or update by pid, and append an
 * audit entry. All of this happens inside one transaction, opened either by the caller or by the
 * function. The register side builds a filtered query and fills a RecordSet whose code fields show
 * names from a shared PieceworkNames.
 */
#include "piecework/PieceworkRecords.h"

#include "masterdata/PriceBook.h"
#include "piecework/PieceworkNames.h"
#include "store/ClosedMonths.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/DBFun.h"
#include "store/DbDate.h"
#include "store/Dialect.h"
#include "store/DisplayFormat.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/RecordSet.h"
#include "store/RowWriter.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "store/WageParamValues.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace PieceworkRecords {

// Every stored amount comes from here, so the rounding of price times quantity is the same for
// insert, update and the range test in checkNumbers.
double amount(double price, double sl)
{
    return RoundMoney(price * sl);
}

namespace {

// The catalogue's rework price of a process; nothing when it gives none (rework is then paid
// the book's price).
std::optional<double> reworkPrice(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode)
{
    // A missing jjgx row and a null rwprice both give no value.
    SqlQuery q(db, QStringLiteral("select rwprice from jjgx where gzcode=:gzcode and gxcode=:gxcode"));
    q.bind(QStringLiteral(":gzcode"), gzcode).bind(QStringLiteral(":gxcode"), gxcode).exec();
    if (!q.next() || q.value(0).isNull())
        return std::nullopt;
    return q.value(0).toDouble();
}

// The price a record of the kind is paid on the day: the book's, or for rework the catalogue's
// rework price when there is one (never provisional).
PriceOn kindPriceOn(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode, const QDate &day,
                    int rkind)
{
    // Only rework with a non-null catalogue price skips the book; every other kind, and rework
    // without such a price, takes PriceBook::priceOn.
    if (rkind == int(RecordKind::Rework))
        if (const std::optional<double> rw = reworkPrice(db, gzcode, gxcode)) {
            PriceOn on;
            on.found = true;
            on.price = *rw;
            on.from = day;
            return on;
        }
    return PriceBook::priceOn(db, gzcode, gxcode, day);
}

} // namespace

ProcessPrice processPrice(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode, const QDate &day,
                          RecordKind kind)
{
    SqlQuery q(db, QStringLiteral("select unit from jjgx where gzcode=:gzcode and gxcode=:gxcode"));
    q.bind(QStringLiteral(":gzcode"), gzcode).bind(QStringLiteral(":gxcode"), gxcode).exec();
    ProcessPrice p;
    // No jjgx row: found stays false and nothing is priced.
    if (!q.next())
        return p;
    p.found = true;
    p.unit = q.value(0).toString();
    // The unit query is finished before kindPriceOn runs further queries on the same connection.
    q.raw().finish();
    const PriceOn on = kindPriceOn(db, gzcode, gxcode, day, int(kind));
    // found and priced can differ: a process may exist yet have no price on the day, and refusal
    // then carries the book's reason.
    p.priced = on.found;
    p.price = on.price;
    p.provisional = on.provisional;
    p.refusal = on.refusal;
    return p;
}

QString check(const QSqlDatabase &db, const PieceworkEntry &entry)
{
    // The overload below takes the existence tests as functions, so it can run without a database;
    // this one binds them to db.
    const MasterCodes master{
        [&db](const QString &wk) { return WorkerExists(db, wk); },
        [&db](const QString &gz) { return SpecExists(db, gz); },
        [&db](const QString &gz, const QString &gx) { return ProcessExists(db, gz, gx); },
    };
    return check(entry, master);
}

QString check(const PieceworkEntry &entry, const MasterCodes &master)
{
    // The tests run in a fixed order: emptiness, then the bracketed code form, then existence. The
    // first failing step names its field.
    if (entry.worker.isEmpty())
        return QStringLiteral("员工不能为空");
    if (entry.spec.isEmpty())
        return QStringLiteral("产品规格不能为空");
    if (entry.process.isEmpty())
        return QStringLiteral("工序不能为空");
    if (!HasBracketCode(entry.worker))
        return QStringLiteral("员工输入不正确");
    if (!HasBracketCode(entry.spec))
        return QStringLiteral("产品规格输入不正确");
    if (!HasBracketCode(entry.process))
        return QStringLiteral("工序输入不正确");
    if (!master.workerExists(BracketCode(entry.worker)))
        return QStringLiteral("员工不存在");
    if (!master.specExists(BracketCode(entry.spec)))
        return QStringLiteral("产品规格不存在");
    // A process is looked up under its spec, so a process code that only exists for another spec
    // is refused.
    if (!master.processExists(BracketCode(entry.spec), BracketCode(entry.process)))
        return QStringLiteral("工序不存在");
    return QString();
}

PieceworkRow rowFromEntry(const PieceworkEntry &entry)
{
    PieceworkRow row;
    // Only the three codes are set; date, numbers and kind keep PieceworkRow's defaults for the
    // caller to fill.
    row.wkcode = BracketCode(entry.worker);
    row.gzcode = BracketCode(entry.spec);
    row.gxcode = BracketCode(entry.process);
    return row;
}

namespace {
// More decimals than places: read back from its 15 significant digits, the number is not the
// one rounded to the places (a spreadsheet's 1.1 holds 1.1000000000000001, which is fine).
bool moreDecimals(double v, int places)
{
    // Whole numbers have no decimals at all, so the formatting is skipped.
    if (v == std::trunc(v))
        return false;
    // Every row of an import asks this of its price and quantity: to_chars instead of a QString.
    char digits[40];
    // Example with places 4: 2.71828 reads back as itself, which differs from its rounding 2.7183,
    // so it has too many decimals. By contrast, 1.1 reads back equal to its rounding and passes.
    const char *const end = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::general, 15).ptr;
    double back = 0;
    std::from_chars(digits, end, back);
    return back != RoundFixed(places, v);
}
} // namespace

QString describe(const PieceworkRow &row, const PieceworkNames &names)
{
    QString process = BracketText(row.gxcode, names.processName(row.gzcode, row.gxcode));
    if (const QString spec = names.specName(row.gzcode); !spec.isEmpty())
        process += QStringLiteral("（%1）").arg(spec);
    return QStringLiteral("日期：%1  员工：%2\n工序：%3  数量：%4  金额：%5")
        .arg(row.dt.toString(QStringLiteral("yyyy-MM-dd")), BracketText(row.wkcode, names.workerName(row.wkcode)),
             process, FormatFloat(row.sl, DisplayFormats::Quantity), FormatFloat(row.je, DisplayFormats::Amount));
}

QString quantityRefusal(double sl)
{
    // Zero is refused first; a negative quantity passes here and is judged by kindRefusal.
    if (sl == 0)
        return QStringLiteral("数量不能为0");
    if (moreDecimals(sl, QuantityDecimals))
        return QStringLiteral("数量最多%1位小数").arg(QuantityDecimals);
    return QString();
}

QString priceRefusal(double price)
{
    return moreDecimals(price, PriceDecimals) ? QStringLiteral("单价最多%1位小数").arg(PriceDecimals) : QString();
}

QString checkNumbers(const PieceworkRow &row)
{
    return checkNumbers(row, priceRefusal(row.price));
}

// priceRefused lets a caller pass its own verdict on the price in place of priceRefusal. The tests
// run in order and the first refusal is returned.
QString checkNumbers(const PieceworkRow &row, const QString &priceRefused)
{
    if (!row.dt.isValid())
        return QStringLiteral("日期不正确");
    // The dialog's number edits take ten digits; a caller reading numbers from elsewhere could
    // bring what is none, which would be stored as an empty or infinite amount.
    if (!std::isfinite(row.price))
        return QStringLiteral("计件单价不正确");
    if (!std::isfinite(row.sl))
        return QStringLiteral("数量不正确");
    if (const QString refusal = quantityRefusal(row.sl); !refusal.isEmpty())
        return refusal;
    if (!priceRefused.isEmpty())
        return priceRefused;
    // The amount is computed as it would be stored and must be finite and within kLargestAmount in
    // either direction, so a large negative deduction is bounded too.
    const double je = amount(row.price, row.sl);
    if (!std::isfinite(je) || std::fabs(je) > kLargestAmount)
        return QStringLiteral("金额超出范围");
    return kindRefusal(row);
}

QStringList defectReasons(const QSqlDatabase &db)
{
    // Reasons come in rscode order; rows with an empty name are dropped.
    SqlQuery q(db, QStringLiteral("select rsname from jjreason order by rscode"));
    q.exec();
    QStringList out;
    while (q.next())
        if (const QString r = q.value(0).toString(); !r.isEmpty())
            out << r;
    return out;
}

QString kindText(int rkind)
{
    // Unknown kinds give empty text, which kindRefusal uses as its test of a valid kind.
    switch (rkind) {
    case int(RecordKind::Normal):
        return QStringLiteral("普通");
    case int(RecordKind::Rework):
        return QStringLiteral("返工");
    case int(RecordKind::Defect):
        return QStringLiteral("次品扣款");
    default:
        return QString();
    }
}

QString kindNote(int rkind, const QString &reason)
{
    if (rkind == int(RecordKind::Normal))
        return QString();
    // Only a defect shows its reason, in full-width brackets after the kind text.
    if (rkind == int(RecordKind::Defect) && !reason.isEmpty())
        return kindText(rkind) + QStringLiteral("（") + reason + QStringLiteral("）");
    return kindText(rkind);
}

QString kindAndOvertime(int rkind, const QString &reason, int jbkind)
{
    // Empty parts are left out so no stray separator appears; a normal record without overtime
    // gives empty text.
    QStringList parts;
    for (const QString &p : {kindNote(rkind, reason), overtimeText(jbkind)})
        if (!p.isEmpty())
            parts << p;
    return parts.join(QStringLiteral("，"));
}

QString kindRefusal(const PieceworkRow &row)
{
    // A defect must have a non-blank reason and a negative quantity; the other valid kinds pass
    // with either sign.
    if (kindText(row.rkind).isEmpty())
        return QStringLiteral("记录类别不正确");
    if (row.rkind != int(RecordKind::Defect))
        return QString();
    if (row.reason.trimmed().isEmpty())
        return QStringLiteral("请选择次品原因");
    if (row.sl >= 0)
        return QStringLiteral("次品扣款的数量必须是负数");
    return QString();
}

// Sums the worker's positive and negative quantities of the same spec and process in the wage
// month of the row's date. The row's own pid is left out, so an edited record does not count
// against itself.
MonthQuantity monthQuantity(const QSqlDatabase &db, const PieceworkRow &row)
{
    MonthQuantity m;
    const WageMonth wm = ClosedMonths::monthOf(row.dt);
    QVariantMap binds;
    Period::month(wm).bindInto(&binds);
    binds.insert(QStringLiteral(":wk"), row.wkcode);
    binds.insert(QStringLiteral(":gz"), row.gzcode);
    binds.insert(QStringLiteral(":gx"), row.gxcode);
    binds.insert(QStringLiteral(":pid"), row.pid);
    SqlQuery q(db, QStringLiteral("select coalesce(sum(case when sl>0 then sl else 0 end),0),"
                                  "coalesce(sum(case when sl<0 then -sl else 0 end),0) from jjdata"
                                  " where wkcode=:wk and gzcode=:gz and gxcode=:gx and pid<>:pid and ") +
                       Period::condition());
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    if (q.next()) {
        m.made = q.value(0).toDouble();
        m.taken = q.value(1).toDouble();
    }
    // Quantities keep 4 decimals: what is left is compared at that precision.
    const double left = RoundFixed(QuantityDecimals, m.made - m.taken);
    const double after = RoundFixed(QuantityDecimals, left + row.sl);
    m.excess = after < 0 ? -after : 0;
    return m;
}

namespace {
QString quantityText(double v)
{
    return FormatFloat(v, QStringLiteral("0.####"));
}

// Only a deduction is checked against the month.
bool isDeduction(const PieceworkRow &row)
{
    return row.rkind == int(RecordKind::Defect) && row.sl < 0;
}
} // namespace

// For the interactive user; a row that is not a deduction, or a deduction within the month, gives
// empty text and no question.
QString beyondMonthQuestion(const QSqlDatabase &db, const PieceworkRow &row)
{
    if (!isDeduction(row))
        return QString();
    const MonthQuantity m = monthQuantity(db, row);
    if (m.excess <= 0)
        return QString();
    return QStringLiteral("该员工本月该工序做了%1，已扣%2，本次扣%3，超出%4。\n仍要保存吗？")
        .arg(quantityText(m.made), quantityText(m.taken), quantityText(-row.sl), quantityText(m.excess));
}

// The counterpart for callers that cannot ask; refuseBeyondMonth throws it.
QString beyondMonthRefusal(const MonthQuantity &m)
{
    return QStringLiteral("扣减的数量超出该员工本月该工序的数量（做了%1，已扣%2，超出%3）；"
                          "导入和命令行不询问，不能保存，确需保存请在计件数据录入窗口中确认")
        .arg(quantityText(m.made), quantityText(m.taken), quantityText(m.excess));
}

namespace {

// These columns are in the order of the placeholders Inserter::add binds by index 0 to 15;
// changing one means changing the other.
const QString kInsertColumns =
    QStringLiteral("pid,dt,gzcode,gxcode,wkcode,price,sl,je,opername,provisional,orderno,jbkind,teamid,teamwt,rkind,reason");

// Where a batch is written first. On a server the rows go to a table of the transaction's own,
// which nobody else waits for, and into jjdata with one statement at the end (finish): the
// totals the triggers keep, which other clerks' saves need too, are then taken for that moment
// only. A single record, and SQLite (whose write transaction holds the whole file anyway), write
// jjdata straight.
QString batchTable(const QSqlDatabase &db, size_t expected)
{
    // Only a server with more than one expected row takes the temp table path; an expected count
    // of 0 or 1 writes jjdata.
    if (!Dialect::isServer(db) || expected <= 1)
        return QStringLiteral("jjdata");
    // One transaction may write several batches (an import with team rows, a repricing run of
    // several team records): each starts from an empty table.
    SqlQuery::run(db, QStringLiteral("create temp table if not exists jjimport (like jjdata) on commit drop"));
    SqlQuery::run(db, QStringLiteral("delete from jjimport"));
    return QStringLiteral("jjimport");
}

// The one insert of a new record; prepared once for a batch.
class Inserter {
public:
    // orderno: the production order the records were made for; none when empty.
    Inserter(const QSqlDatabase &db, const QString &operatorName, size_t expected = 1,
             const QString &orderno = QString())
        : m_db(db), m_opername(operatorName.left(FieldLimits::OperatorName)), m_orderno(orderno),
          m_ids(db, qint64(expected)), m_table(batchTable(db, expected)),
          m_insert(db, QStringLiteral("insert into %1(%2) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)").arg(m_table, kInsertColumns))
    {
    }

    // The batch's rows where they belong.
    void finish()
    {
        // flush sends whatever the writer still holds before the temp table is copied, so the
        // final insert sees every row. With jjdata as the table there is nothing to copy.
        m_insert.flush();
        if (m_table != QLatin1String("jjdata"))
            SqlQuery::run(m_db, QStringLiteral("insert into jjdata(%1) select %1 from %2").arg(kInsertColumns, m_table));
    }

    // Inserts the row (its amount computed, its numbers checked) with the next pid.
    void add(PieceworkRow &row)
    {
        // The row is updated in place so the caller sees the stored pid and the truncated operator
        // name.
        row.pid = m_ids.next();
        row.opername = m_opername;
        m_insert.bindInt(0, row.pid);
        m_insert.bindText(1, DbDateText(row.dt));
        m_insert.bindText(2, row.gzcode);
        m_insert.bindText(3, row.gxcode);
        m_insert.bindText(4, row.wkcode);
        m_insert.bindDouble(5, row.price);
        m_insert.bindDouble(6, row.sl);
        m_insert.bindDouble(7, row.je);
        m_insert.bindText(8, row.opername);
        m_insert.bindInt(9, row.provisional ? 1 : 0);
        // An empty order number is stored as null, not as empty text.
        if (m_orderno.isEmpty())
            m_insert.bindNull(10);
        else
            m_insert.bindText(10, m_orderno);
        m_insert.bindInt(11, row.jbkind);
        // teamid 0 means no team, and both team columns are stored as null.
        if (row.teamid != 0) {
            m_insert.bindInt(12, row.teamid);
            m_insert.bindDouble(13, row.teamwt);
        } else {
            m_insert.bindNull(12);
            m_insert.bindNull(13);
        }
        m_insert.bindInt(14, row.rkind);
        if (row.rkind == int(RecordKind::Defect))
            m_insert.bindText(15, row.reason);
        else
            m_insert.bindNull(15);
        m_insert.exec();
    }

private:
    QSqlDatabase m_db;
    QString m_opername;
    QString m_orderno;
    Dialect::PieceIds m_ids;
    // m_table is declared before m_insert, so it is already set when m_insert's statement text is
    // built from it; reordering these fields would break that.
    QString m_table;
    RowWriter m_insert;
};

// Inside the caller's transaction: the stored record must still be the one read.
void requireUnchanged(const QSqlDatabase &db, const PieceworkRow &read)
{
    // A pid of 0 is refused like a changed record; otherwise the record read now must compare
    // equal to read.
    if (read.pid == 0 || stored(db, read.pid) != read)
        throw StaleDataError::record();
}

// Rows dated in a closed month: refused, the first such month named.
void refuseClosedMonths(const QSqlDatabase &db, const std::vector<PieceworkRow> &rows, const QString &action)
{
    // Closed months are read once; with none, the rows are not looked at.
    const QList<WageMonth> closed = ClosedMonths::closedMonths(db);
    if (closed.isEmpty())
        return;
    for (const PieceworkRow &row : rows)
        if (closed.contains(ClosedMonths::monthOf(row.dt)))
            throw ClosedMonthError(ClosedMonths::refusal(ClosedMonths::monthOf(row.dt), action));
}

// The amount as it will be stored; throws the refusal of checkNumbers().
void prepare(PieceworkRow &row)
{
    // After the checks pass, non-defect rows lose any reason so none is stored, and je is fixed
    // from price and quantity.
    if (const QString refusal = checkNumbers(row); !refusal.isEmpty())
        throw AppError(refusal);
    if (row.rkind != int(RecordKind::Defect))
        row.reason.clear();
    row.je = amount(row.price, row.sl);
}

// The book's word on a record: refused without a price on its day, provisional when it takes the
// provisional price of the day.
void priceByBook(PieceworkRow &row, const PriceOn &book, double rate = 1)
{
    // A record is marked provisional only while its price equals the book's provisional price at
    // the rate; a price typed differently is not. Example: book 1.2 provisional at rate 1.5, so
    // only a price of 1.8 is marked provisional.
    if (!book)
        throw AppError(book.refusal);
    row.provisional = book.provisional && row.price == overtimePrice(book.price, rate);
}

// Inside the caller's transaction: a deduction past the worker's month of its process is refused
// unless the caller was told to save it anyway.
void refuseBeyondMonth(const QSqlDatabase &db, const PieceworkRow &row, BeyondMonth beyond)
{
    if (beyond == BeyondMonth::Allow || !isDeduction(row))
        return;
    if (const MonthQuantity m = monthQuantity(db, row); m.excess > 0)
        throw AppError(beyondMonthRefusal(m));
}

// The rate of the record's overtime kind on its day; refused without one.
double rateOf(const QSqlDatabase &db, const PieceworkRow &row)
{
    // jbkind 0 means no overtime and gives rate 1 without a query. Otherwise the rate in force on
    // the record's date is read, and a missing one refuses with the reason given.
    if (row.jbkind == 0)
        return 1;
    QString why;
    const std::optional<double> rate = overtimeRate(db, row.jbkind, row.dt, &why);
    if (!rate)
        throw AppError(why);
    return *rate;
}

} // namespace

namespace {

// How the operation log names a record and says what it holds.
QString logObject(const PieceworkRow &row)
{
    return QStringLiteral("计件记录%1").arg(row.pid);
}

QString numberText(double v)
{
    // Shortest fixed text that reads back as the same double, so the log shows 1.5 rather than
    // padded zeros.
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

// The fields in the order the register shows them, as text; a provisional price says so.
QList<std::pair<QString, QString>> logFields(const PieceworkRow &row)
{
    // logChanges pairs these entries by index, so before and after must both come from this one
    // list.
    return {{QStringLiteral("日期"), row.dt.toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral("员工"), row.wkcode},
            {QStringLiteral("产品规格"), row.gzcode},
            {QStringLiteral("工序"), row.gxcode},
            {QStringLiteral("单价"), numberText(row.price)},
            {QStringLiteral("数量"), numberText(row.sl)},
            {QStringLiteral("金额"), numberText(row.je)},
            {QStringLiteral("暂定工价"), row.provisional ? QStringLiteral("是") : QStringLiteral("否")},
            {QStringLiteral("类别"), kindText(row.rkind)},
            {QStringLiteral("次品原因"), row.reason}};
}

QString logText(const PieceworkRow &row)
{
    QStringList parts;
    // Provisional is logged only when true, the kind only when not normal, and the reason only
    // when set.
    for (const auto &[name, value] : logFields(row))
        if ((name != QStringLiteral("暂定工价") || row.provisional) &&
            (name != QStringLiteral("类别") || row.rkind != int(RecordKind::Normal)) &&
            (name != QStringLiteral("次品原因") || !row.reason.isEmpty()))
            parts << name + QStringLiteral("：") + AuditLog::valueText(value);
    return parts.join(QStringLiteral("；"));
}

QString logChanges(const PieceworkRow &before, const PieceworkRow &after)
{
    const auto a = logFields(before), b = logFields(after);
    QStringList parts;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (const QString c = AuditLog::change(a[i].first, a[i].second, b[i].second); !c.isEmpty())
            parts << c;
    // Fields that compare equal give no change text; when none differ, a fixed no-change text is
    // logged.
    return parts.isEmpty() ? QStringLiteral("没有改变") : parts.join(QStringLiteral("；"));
}

} // namespace

PieceworkRow save(const QSqlDatabase &db, EditMode mode, PieceworkRow row, const QString &operatorName,
                  StoredAmount stored, const PieceworkRow &read, BeyondMonth beyond)
{
    // Adding opens the transaction before prepare; pricing and closed months are left to
    // addInTransaction.
    if (mode == EditMode::Add) {
        Transaction t(db);
        prepare(row);
        refuseBeyondMonth(db, row, beyond);
        row = addInTransaction(db, row, operatorName, QStringLiteral("增加计件数据"));
        t.commit();
        return row;
    }
    // Editing checks the numbers before the transaction. Pricing, the staleness check, the team
    // refusal and both closed months then run inside it, all before anything is written.
    prepare(row);
    Transaction t(db);
    priceByBook(row, kindPriceOn(db, row.gzcode, row.gxcode, row.dt, row.rkind), rateOf(db, row));
    requireUnchanged(db, read);
    if (read.teamid != 0)
        throw AppError(teamPartRefusal());
    // Both months change: the one the record leaves and the one it goes to.
    ClosedMonths::refuseIfClosed(db, read.dt, QStringLiteral("修改计件数据"));
    ClosedMonths::refuseIfClosed(db, row.dt, QStringLiteral("修改计件数据"));
    // The stored pid and the cleared team fields are set before refuseBeyondMonth, since
    // monthQuantity leaves out this pid.
    row.pid = read.pid;
    row.teamid = 0;
    row.teamwt = 0;
    // The record's own earlier quantity is not counted: pid is the stored record's.
    refuseBeyondMonth(db, row, beyond);
    // With StoredAmount::Kept the update leaves je as stored, and the returned row takes read.je
    // so it matches the table.
    const bool keep = stored == StoredAmount::Kept;
    SqlQuery q(db, keep ? QStringLiteral("update jjdata set dt=:dt,gzcode=:gzcode,gxcode=:gxcode,wkcode=:wkcode,"
                                         "price=:price,sl=:sl,provisional=:prov,jbkind=:jb,rkind=:rk,reason=:rs"
                                         " where pid=:pid")
                        : QStringLiteral("update jjdata set dt=:dt,gzcode=:gzcode,gxcode=:gxcode,wkcode=:wkcode,"
                                         "price=:price,sl=:sl,je=:je,provisional=:prov,jbkind=:jb,rkind=:rk,reason=:rs"
                                         " where pid=:pid"));
    q.bind(QStringLiteral(":pid"), row.pid)
        .bind(QStringLiteral(":jb"), row.jbkind)
        .bind(QStringLiteral(":prov"), row.provisional ? 1 : 0)
        .bind(QStringLiteral(":dt"), DbDateText(row.dt))
        .bind(QStringLiteral(":gzcode"), row.gzcode)
        .bind(QStringLiteral(":gxcode"), row.gxcode)
        .bind(QStringLiteral(":wkcode"), row.wkcode)
        .bind(QStringLiteral(":price"), row.price)
        .bind(QStringLiteral(":sl"), row.sl)
        .bind(QStringLiteral(":rk"), row.rkind)
        .bind(QStringLiteral(":rs"), row.rkind == int(RecordKind::Defect) ? QVariant(row.reason) : QVariant());
    if (!keep)
        q.bind(QStringLiteral(":je"), row.je);
    q.exec();
    if (keep)
        row.je = read.je; // what is stored: the record was checked to be the one read
    // The change text compares read, the record before, with row as written.
    AuditLog::append(db, {AuditKind::PieceModified, logObject(row), logChanges(read, row)});
    t.commit();
    return row;
}

// Runs inside the caller's transaction. bookRead lets a caller reuse a price it already read, but
// only for a normal record; rework and defect rows read their own price.
PieceworkRow addInTransaction(const QSqlDatabase &db, PieceworkRow row, const QString &operatorName,
                              const QString &action, const QString &orderno, const QString &logNote,
                              const PriceOn *bookRead)
{
    prepare(row);
    priceByBook(row,
                bookRead && row.rkind == int(RecordKind::Normal) ? *bookRead
                                                                 : kindPriceOn(db, row.gzcode, row.gxcode, row.dt, row.rkind),
                rateOf(db, row));
    row.teamid = 0; // a team's records are written by addTeamParts
    row.teamwt = 0;
    ClosedMonths::refuseIfClosed(db, row.dt, action);
    // An expected count of 1 makes batchTable choose jjdata, so the row goes straight into it.
    Inserter(db, operatorName, 1, orderno).add(row);
    QString text = logText(row);
    if (!orderno.isEmpty())
        text += QStringLiteral("；生产单：") + AuditLog::valueText(orderno);
    if (!logNote.isEmpty())
        text += QStringLiteral("；") + logNote;
    AuditLog::append(db, {AuditKind::PieceAdded, logObject(row), text});
    return row;
}

// rows is copied and only replaced after commit, so a thrown refusal leaves the caller's rows as
// they were. prepare runs on every row before the transaction opens.
void addAll(const QSqlDatabase &db, std::vector<PieceworkRow> &rows, const QString &operatorName,
            const std::function<void()> &inTransaction, const std::function<void()> &last)
{
    std::vector<PieceworkRow> stored = rows;
    for (PieceworkRow &row : stored)
        prepare(row);
    Transaction t(db);
    // inTransaction runs first inside the transaction, before any price is read; last runs after
    // the insert and before commit.
    if (inTransaction)
        inTransaction();
    // The whole book at once: many records, few prices.
    const PriceBook::Snapshot book = PriceBook::Snapshot::load(db);
    // Rework rows still read their price one by one, since the snapshot holds the book only;
    // normal and defect rows use the snapshot.
    for (PieceworkRow &row : stored)
        priceByBook(row,
                    row.rkind == int(RecordKind::Rework) ? kindPriceOn(db, row.gzcode, row.gxcode, row.dt, row.rkind)
                                                         : book.on(row.gzcode, row.gxcode, row.dt),
                    rateOf(db, row));
    refuseClosedMonths(db, stored, QStringLiteral("导入计件数据"));
    {
        // The scope ends the Inserter right after finish, before last runs.
        Inserter insert(db, operatorName, stored.size());
        for (PieceworkRow &row : stored)
            insert.add(row);
        insert.finish();
    }
    if (last)
        last();
    t.commit();
    rows = std::move(stored);
}

PieceworkRow stored(const QSqlDatabase &db, qint64 pid)
{
    SqlQuery q(db, QStringLiteral("select pid,dt,gzcode,gxcode,wkcode,price,sl,je,opername,provisional,jbkind,teamid,"
                                  "teamwt,rkind,reason from jjdata where pid=:pid"));
    q.bind(QStringLiteral(":pid"), pid).exec();
    PieceworkRow row;
    // An unknown pid gives a default-constructed row.
    if (!q.next())
        return row;
    row.pid = q.value(0).toLongLong();
    row.dt = DateFromDb(q.value(1));
    row.gzcode = q.value(2).toString();
    row.gxcode = q.value(3).toString();
    row.wkcode = q.value(4).toString();
    row.price = q.value(5).toDouble();
    row.sl = q.value(6).toDouble();
    row.je = q.value(7).toDouble();
    row.opername = q.value(8).toString();
    row.provisional = q.value(9).toInt() != 0;
    row.jbkind = q.value(10).toInt();
    row.teamid = q.value(11).toLongLong();
    row.teamwt = q.value(12).toDouble();
    row.rkind = q.value(13).toInt();
    row.reason = q.value(14).toString();
    return row;
}

void remove(const QSqlDatabase &db, const PieceworkRow &read)
{
    // Staleness, team membership and the closed month are all checked before the delete, inside
    // one transaction.
    Transaction t(db);
    requireUnchanged(db, read);
    if (read.teamid != 0)
        throw AppError(teamPartRefusal());
    ClosedMonths::refuseIfClosed(db, read.dt, QStringLiteral("删除计件数据"));
    removeInTransaction(db, read, QString());
    t.commit();
}

void removeInTransaction(const QSqlDatabase &db, const PieceworkRow &read, const QString &logNote)
{
    // Checks nothing itself; remove makes the checks before calling it, and other callers work
    // inside their own transaction.
    SqlQuery(db, QStringLiteral("delete from jjdata where pid=:pid")).bind(QStringLiteral(":pid"), read.pid).exec();
    // A stub claimed by the record may be claimed again.
    SqlQuery(db, QStringLiteral("delete from jjclaim where pid=:pid")).bind(QStringLiteral(":pid"), read.pid).exec();
    AuditLog::append(db, {AuditKind::PieceDeleted, logObject(read),
                          logNote.isEmpty() ? logText(read) : logText(read) + QStringLiteral("；") + logNote});
}

// The period binds first; each code and order condition starts with " and ", so they chain after
// the period condition.
QString whereClause(const PieceworkFilter &f, QVariantMap *binds)
{
    f.period.bindInto(binds);
    return QStringLiteral(" where ") + Period::condition() + codeConditions(f, binds) + orderCondition(f, binds) +
           (f.provisionalOnly ? QStringLiteral(" and provisional=1") : QString());
}

QString orderCondition(const PieceworkFilter &f, QVariantMap *binds, const QString &prefix)
{
    if (f.orderno.isEmpty())
        return QString();
    // prefix, when given, passes through CheckedIdentifier before it becomes part of the
    // placeholder name, so two filters can bind into one map without clashing names.
    const QString mark = QLatin1Char(':') + (prefix.isEmpty() ? QString() : CheckedIdentifier(prefix)) +
                         QStringLiteral("orderno");
    binds->insert(mark, f.orderno);
    return QStringLiteral(" and orderno=%1").arg(mark);
}

QString codeConditions(const PieceworkFilter &f, QVariantMap *binds, const QString &prefix)
{
    // Each non-empty filter adds one condition and its placeholder. Example: gxcodes {A, B} with
    // no prefix binds :gx0 and :gx1 and adds gxcode in (:gx0,:gx1).
    const QString p = QLatin1Char(':') + (prefix.isEmpty() ? QString() : CheckedIdentifier(prefix));
    QString sql;
    if (!f.gzcode.isEmpty()) {
        sql += QStringLiteral(" and gzcode=%1gzcode").arg(p);
        binds->insert(p + QStringLiteral("gzcode"), f.gzcode);
    }
    if (!f.gxcodes.isEmpty()) {
        QStringList marks;
        for (int i = 0; i < f.gxcodes.size(); ++i) {
            const QString mark = p + QStringLiteral("gx%1").arg(i);
            marks << mark;
            binds->insert(mark, f.gxcodes[i]);
        }
        sql += QStringLiteral(" and gxcode in (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    if (!f.bmcode.isEmpty()) {
        // The department filter goes by each worker's current bmcode, not the department on the
        // record's date.
        sql += QStringLiteral(" and wkcode in (select wkcode from worker where bmcode=%1bmcode)").arg(p);
        binds->insert(p + QStringLiteral("bmcode"), f.bmcode);
    }
    if (!f.wkcode.isEmpty()) {
        sql += QStringLiteral(" and wkcode=%1wkcode").arg(p);
        binds->insert(p + QStringLiteral("wkcode"), f.wkcode);
    }
    return sql;
}

namespace {
// The register's columns, in the order its field indexes rely on (see openRegister).
QString registerColumns()
{
    // kGz, kGx and kWk in openRegister are positions 2, 3 and 4 of this list; moving a column
    // breaks the name lookups.
    return QStringLiteral("pid,dt,gzcode,gxcode,wkcode,price,sl,je,opername,orderno,provisional,jbkind,teamid,teamwt,rkind,"
                          "reason");
}
} // namespace

QString registerSql(const PieceworkFilter &filter, QVariantMap *binds)
{
    // Ordered by date, with pid breaking ties within a day.
    return QStringLiteral("select ") + registerColumns() + QStringLiteral(" from jjdata") + whereClause(filter, binds) +
           QStringLiteral(" order by dt,pid");
}

void openRegister(const QSqlDatabase &db, const PieceworkFilter &filter,
                  const std::shared_ptr<const PieceworkNames> &names, RecordSet &list)
{
    // The fields are rebuilt on each open, so they always match registerColumns plus the two
    // calculated ones.
    list.close();
    list.clearFields();
    list.addCalculatedField(QStringLiteral("bmname"), FieldType::Text, 2 * FieldLimits::DepartName);
    list.addCalculatedField(QStringLiteral("unit"), FieldType::Text, 2 * FieldLimits::Unit);

    // Names are looked up as rows are shown (and printed or exported), not for every row read.
    // Field indexes of registerSql's columns:
    constexpr int kGz = 2, kGx = 3, kWk = 4;
    // The lambdas keep this pointer and their copy of the shared names, reading both each time a
    // cell is shown; names stays alive as long as the list holds the lambdas.
    const RecordSet *rs = &list;
    list.setFieldText(QStringLiteral("wkcode"), [names](int, const QVariant &v) {
        return names->workerName(v.toString());
    });
    list.setFieldText(QStringLiteral("gzcode"), [names](int, const QVariant &v) {
        return names->specName(v.toString());
    });
    list.setFieldText(QStringLiteral("gxcode"), [names, rs](int row, const QVariant &v) {
        return names->processName(rs->value(row, kGz).toString(), v.toString());
    });
    list.setFieldText(QStringLiteral("unit"), [names, rs](int row, const QVariant &) {
        return names->unit(rs->value(row, kGz).toString(), rs->value(row, kGx).toString());
    });
    list.setFieldText(QStringLiteral("bmname"), [names, rs](int row, const QVariant &) {
        // The department shown is the worker's present one through workerDepart, whatever
        // department the worker had on the record's date.
        return names->departName(names->workerDepart(rs->value(row, kWk).toString()));
    });
    list.setFieldText(QStringLiteral("provisional"), [](int, const QVariant &v) {
        return v.toInt() != 0 ? QStringLiteral("暂定") : QString();
    });
    list.setFieldText(QStringLiteral("jbkind"), [](int, const QVariant &v) { return overtimeText(v.toInt()); });
    // The kind with a deduction's reason and the overtime: "次品扣款（污渍），休息日加班".
    list.setFieldText(QStringLiteral("rkind"), [rs](int row, const QVariant &v) {
        // This text needs reason and jbkind from the same row, read by field name.
        return kindAndOvertime(v.toInt(), rs->value(row, QStringLiteral("reason")).toString(),
                               rs->value(row, QStringLiteral("jbkind")).toInt());
    });
    list.setFieldText(QStringLiteral("teamid"), [](int, const QVariant &v) {
        return v.toLongLong() != 0 ? QStringLiteral("班组%1").arg(v.toLongLong()) : QString();
    });

    QVariantMap binds;
    const QString sql = registerSql(filter, &binds);
    list.openQuery(db, sql, binds);
}

void dropRow(RecordSet &list)
{
    // With nothing open or no current row there is nothing to drop.
    if (!list.isOpen() || list.currentRow() < 0)
        return;
    const bool was = list.isReadOnly();
    // Read-only is lifted only for the delete and then restored to whatever it was.
    list.setReadOnly(false);
    list.deleteRow(); // memory only: the list reads a query, it writes no table
    list.setReadOnly(was);
}

PieceworkRow rowAt(const RecordSet &list, int r)
{
    PieceworkRow row;
    if (r < 0 || r >= list.rowCount())
        return row;
    row.pid = list.value(r, QStringLiteral("pid")).toLongLong();
    row.dt = list.value(r, QStringLiteral("dt")).toDateTime().date();
    row.gzcode = list.value(r, QStringLiteral("gzcode")).toString();
    row.gxcode = list.value(r, QStringLiteral("gxcode")).toString();
    row.wkcode = list.value(r, QStringLiteral("wkcode")).toString();
    row.price = list.value(r, QStringLiteral("price")).toDouble();
    row.sl = list.value(r, QStringLiteral("sl")).toDouble();
    row.je = list.value(r, QStringLiteral("je")).toDouble();
    row.opername = list.value(r, QStringLiteral("opername")).toString();
    row.provisional = list.value(r, QStringLiteral("provisional")).toInt() != 0;
    // The kind and overtime columns are read only when the list has them, so a list from a
    // narrower query still yields a row with default kinds.
    if (list.fieldIndex(QStringLiteral("jbkind")) >= 0) {
        row.jbkind = list.value(r, QStringLiteral("jbkind")).toInt();
        row.teamid = list.value(r, QStringLiteral("teamid")).toLongLong();
        row.teamwt = list.value(r, QStringLiteral("teamwt")).toDouble();
    }
    if (list.fieldIndex(QStringLiteral("rkind")) >= 0) {
        row.rkind = list.value(r, QStringLiteral("rkind")).toInt();
        row.reason = list.value(r, QStringLiteral("reason")).toString();
    }
    return row;
}

int rereadRow(const QSqlDatabase &db, RecordSet &list, qint64 pid)
{
    if (!list.isOpen())
        return -1; // nothing listed yet: the record shows with the next query
    // refreshRow finds the listed row by pid and rereads it with the register's columns; its
    // result is passed back.
    return list.refreshRow(QStringLiteral("pid"), pid, db,
                           QStringLiteral("select ") + registerColumns() + QStringLiteral(" from jjdata where pid=:pid"),
                           {{QStringLiteral(":pid"), pid}});
}

QString overtimeText(int jbkind)
{
    switch (jbkind) {
    case int(Overtime::Workday):
        return QStringLiteral("工作日加班");
    case int(Overtime::RestDay):
        return QStringLiteral("休息日加班");
    case int(Overtime::Holiday):
        return QStringLiteral("节假日加班");
    default:
        return QString();
    }
}

QString overtimeRateName(int jbkind)
{
    switch (jbkind) {
    case int(Overtime::Workday):
        return QStringLiteral("工作日加班计件倍率");
    case int(Overtime::RestDay):
        return QStringLiteral("休息日加班计件倍率");
    case int(Overtime::Holiday):
        return QStringLiteral("节假日加班计件倍率");
    default:
        return QString();
    }
}

std::optional<double> overtimeRate(const QSqlDatabase &db, int jbkind, const QDate &day, QString *why)
{
    // jbkind 0 is rate 1 with no lookup. An unknown kind sets why and gives no rate. Otherwise the
    // parameter named for the kind is read as of day.
    if (jbkind == 0)
        return 1.0;
    const QString name = overtimeRateName(jbkind);
    if (name.isEmpty()) {
        if (why)
            *why = QStringLiteral("加班类别不正确");
        return std::nullopt;
    }
    return WageParamValues::valueOn(db, name, day, why);
}

double overtimePrice(double bookPrice, double rate)
{
    // The product is rounded to PriceDecimals places: 1.2 at rate 1.5 gives 1.8.
    return RoundFixed(PriceDecimals, bookPrice * rate);
}

QString teamPartRefusal()
{
    return QStringLiteral("该记录属于班组计件，请修改或删除班组记录");
}

// Runs inside the caller's transaction on rows that already carry their team fields. Only the date
// and the price's decimals are checked, and je is stored as the row brings it, since prepare is
// not called. Every row is priced by the book, whatever its kind.
void addTeamParts(const QSqlDatabase &db, std::vector<PieceworkRow> &rows, const QString &operatorName,
                  const QString &action)
{
    for (PieceworkRow &row : rows) {
        if (!row.dt.isValid())
            throw AppError(QStringLiteral("日期不正确"));
        if (const QString refusal = priceRefusal(row.price); !refusal.isEmpty())
            throw AppError(refusal);
        priceByBook(row, PriceBook::priceOn(db, row.gzcode, row.gxcode, row.dt), rateOf(db, row));
    }
    // Every row is priced before any closed month is checked and before the first insert, so a
    // refusal writes nothing.
    refuseClosedMonths(db, rows, action);
    Inserter insert(db, operatorName, rows.size());
    for (PieceworkRow &row : rows)
        insert.add(row);
    insert.finish();
}

} // namespace PieceworkRecords
