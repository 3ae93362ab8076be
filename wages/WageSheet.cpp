#include "wages/WageSheet.h"

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/DBFun.h"
#include "store/Dialect.h"
#include "store/ClosedMonths.h"
#include "store/MonthVersion.h"
#include "store/MyFun.h"
#include "store/Period.h"
#include "store/PieceTotals.h"
#include "store/RowReader.h"
#include "store/RowWriter.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "store/WageParamValues.h"
#include "wages/Expression.h"
#include "wages/TaxRates.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

namespace {

void checkMonth(int year, int month)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12)
        throw AppError(QStringLiteral("无效的工资月份：%1-%2").arg(year).arg(month));
}

// Codes compare as the database compares its text columns (collate nocase): ASCII letters
// without regard to case.
QString codeKey(const QString &code)
{
    QString key = code;
    for (QChar &c : key)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return key;
}

// Significant digits of a number written as text, also in exponent form ("1.5e3" has 2).
int digitsOf(const QString &text)
{
    const int digits = SignificantDigits(text);
    if (digits >= 0)
        return digits;
    const QString t = text.trimmed();
    const qsizetype e = t.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    return e > 0 ? SignificantDigits(t.left(e)) : 0;
}

// A stored item value: null or empty text is empty; a number, or text that reads as one, is
// that number; anything else is not a number.
bool storedNumber(const QVariant &v, std::optional<double> *out)
{
    if (!v.isValid() || v.isNull()) {
        *out = std::nullopt;
        return true;
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        *out = v.toDouble();
        return true;
    }
    if (v.typeId() != QMetaType::QString)
        return false;
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) {
        *out = std::nullopt;
        return true;
    }
    bool ok = false;
    const double d = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

QString workerText(const SheetWorker &w)
{
    return QLatin1Char('[') + w.wkcode + QLatin1Char(']') + w.wkname;
}

bool monthHas(const QSqlDatabase &db, const QString &table, int year, int month)
{
    SqlQuery q(db, QStringLiteral("select 1 from %1 where xyear=:y and xmonth=:m limit 1").arg(table));
    q.bind(QStringLiteral(":y"), year).bind(QStringLiteral(":m"), month);
    return q.scalar().isValid();
}

// A worker of the roster who has piece-work in the month (whatever their state: one who left in
// the month is paid for it).
QString hasPiecework(const QString &worker)
{
    return QStringLiteral("exists (select 1 from jjdata j where j.wkcode = %1 and %2)")
        .arg(worker, Period::condition(QStringLiteral("j.dt")));
}

// The workers of the roster with piece-work in the month and no wage record there.
QString missingWithPiecework()
{
    return QStringLiteral("select wkcode from worker w where ") + hasPiecework(QStringLiteral("w.wkcode")) +
           QStringLiteral(" and not exists (select 1 from gzdata d where d.xyear = :y and d.xmonth = :m"
                          " and d.wkcode = w.wkcode)");
}

void bindMonth(SqlQuery &q, int year, int month)
{
    q.bind(QStringLiteral(":y"), year).bind(QStringLiteral(":m"), month);
    Period::month(year, month).bind(q);
}

// The month's snapshot and records, without a transaction of its own: a record for every employed
// worker and for every worker with piece-work in the month.
void prepareMonth(const QSqlDatabase &db, int year, int month)
{
    WageSheet::TakeMonthSnapshot(db, year, month);
    if (!monthHas(db, QStringLiteral("gzdata"), year, month)) {
        SqlQuery q(db, QStringLiteral("insert into gzdata(xyear,xmonth,wkcode) select :y,:m,wkcode from worker w"
                                      " where w.state=0 or ") +
                           hasPiecework(QStringLiteral("w.wkcode")));
        bindMonth(q, year, month);
        q.exec();
        MonthVersion::bump(db, {year, month});
        MonthVersion::rowsMade(db, {year, month});
    }
}


bool missesPieceworkWorkers(const QSqlDatabase &db, int year, int month)
{
    SqlQuery q(db, missingWithPiecework() + QStringLiteral(" limit 1"));
    bindMonth(q, year, month);
    return q.scalar().isValid();
}

// Whether the item columns of a save (after xyear, xmonth, wkcode) are all the item columns
// gzdata has, so that updating a stored row leaves it as inserting it anew would.
bool writesEveryItemColumn(const QSqlDatabase &db, const QStringList &columns)
{
    const QSqlRecord record = db.record(QStringLiteral("gzdata"));
    QSet<QString> table, written;
    for (int c = 0; c < record.count(); ++c)
        table.insert(record.fieldName(c).toLower());
    for (const QString &c : columns)
        written.insert(c.toLower());
    return columns.size() > 3 && table == written;
}

// Where a name of a formula takes its value from: an item of the line (its index), the piece-work
// totals, the year's count of pay months, a wage parameter's value for the month (the same number
// on every line, bound into the code), or the year-to-date sum in slot FromYtd - source.
enum : int { FromJJe = -1, FromJSl = -2, NoValue = -3, FromYtdn = -4, FromParameter = -5, FromJJeJB = -6, FromYtd = -100 };

struct CompiledText {
    Expression expression;
    std::vector<int> sources;       // per variable: see above
    std::vector<double> parameters; // per variable: a parameter's value (FromParameter)
    QString failure;                // why every evaluation fails: it does not parse, or names
                                    // something without a value; empty when it may succeed
    bool readsPiecework = false;
    bool readsOvertime = false; // JJeJB
    bool readsYear = false; // YTD or YTDN
    std::optional<BoundExpression> bound; // over the calculation's line of numbers
};

struct CompiledFormula {
    int item;
    std::optional<CompiledText> condition;
    std::optional<CompiledText> formula;
};

// The workers who have left (state not 0, still on the roster) with a wage record of the month
// that holds a value: a number other than 0, or text.
QStringList leaversWithWageData(const QSqlDatabase &db, int year, int month)
{
    QStringList items;
    const QSqlRecord record = db.record(QStringLiteral("gzdata"));
    for (int c = 0; c < record.count(); ++c)
        if (const QString name = record.fieldName(c); WageItems::isItemColumnName(name))
            items << CheckedIdentifier(name);
    if (items.isEmpty())
        return {};
    RowReader r(db,
                QStringLiteral("select d.wkcode, d.") + items.join(QStringLiteral(", d.")) +
                    QStringLiteral(" from gzdata d inner join worker w on w.wkcode = d.wkcode"
                                   " where d.xyear = :y and d.xmonth = :m and w.state <> 0"),
                {{QStringLiteral(":y"), year}, {QStringLiteral(":m"), month}});
    QStringList found;
    while (r.next()) {
        for (int c = 1; c <= items.size(); ++c) {
            const QVariant v = r.value(c);
            const bool held = !v.isNull() && (v.typeId() == QMetaType::QString ? !v.toString().trimmed().isEmpty()
                                                                               : v.toDouble() != 0);
            if (held) {
                found << r.value(0).toString();
                break;
            }
        }
    }
    return found;
}

} // namespace

WageSheet::WageSheet(QSqlDatabase db, QObject *parent) : QObject(parent), m_db(std::move(db)) {}

QString WageSheet::noDataText(const WageMonth &month)
{
    return QStringLiteral("%1月份没有工资数据").arg(WageMonthText(month));
}

void WageSheet::PrepareWageMonth(const QSqlDatabase &db, int year, int month)
{
    checkMonth(year, month);
    // A prepared month is only read: it loads while another program writes, or from a file that
    // is read-only, without waiting for the write lock a transaction takes. Only a worker whose
    // piece-work has no record to be paid on yet is added (never to a closed month).
    if (monthHas(db, QStringLiteral("gzxm_m"), year, month) && monthHas(db, QStringLiteral("gzdata"), year, month)) {
        if (!missesPieceworkWorkers(db, year, month) || ClosedMonths::isClosed(db, {year, month}))
            return;
        // Their pay was not in the month's calculation: its piece-work counts as changed.
        Transaction t(db);
        if (!ClosedMonths::isClosed(db, {year, month}) && AddPieceworkWorkers(db, year, month) > 0) {
            MonthVersion::bump(db, {year, month});
            MonthVersion::pieceworkAdded(db, {year, month});
        }
        t.commit();
        return;
    }
    Transaction t(db);
    prepareMonth(db, year, month);
    t.commit();
}

int WageSheet::AddPieceworkWorkers(const QSqlDatabase &db, int year, int month)
{
    SqlQuery q(db, QStringLiteral("insert into gzdata(xyear,xmonth,wkcode) select :y2,:m2,wkcode from (") +
                       missingWithPiecework() + QStringLiteral(") x"));
    bindMonth(q, year, month);
    q.bind(QStringLiteral(":y2"), year).bind(QStringLiteral(":m2"), month);
    q.exec();
    return q.numRowsAffected();
}

bool WageSheet::TakeMonthSnapshot(const QSqlDatabase &db, int year, int month)
{
    checkMonth(year, month);
    SqlQuery has(db, QStringLiteral("select 1 from gzxm_m where xyear=:y and xmonth=:m limit 1"));
    has.bind(QStringLiteral(":y"), year).bind(QStringLiteral(":m"), month);
    if (has.scalar().isValid())
        return false;
    SqlQuery(db, QStringLiteral("insert into gzxm_m(xyear,xmonth,xh,fname,xmname,ftype,fsize)"
                                " select :y,:m,xh,fname,xmname,ftype,fsize from gzxm order by xh"))
        .bind(QStringLiteral(":y"), year)
        .bind(QStringLiteral(":m"), month)
        .exec();
    MonthVersion::bump(db, {year, month});
    return true;
}

int WageSheet::itemIndex(const QString &fname) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].fname == fname)
            return i;
    return -1;
}

void WageSheet::load(int year, int month, Prepare prepare)
{
    checkMonth(year, month);
    const WageMonth wanted{year, month};
    if (prepare == Prepare::IfNeeded)
        PrepareWageMonth(m_db, year, month);
    else if (!WageMonthExists(m_db, year, month))
        throw AppError(noDataText(wanted));
    const QVariantMap binds{{QStringLiteral(":y"), year}, {QStringLiteral(":m"), month}};
    // Read before the rows: a save that comes in while they are read makes this sheet's own save
    // refused, never accepted over values it did not see.
    const int version = MonthVersion::read(m_db, wanted);
    const bool closed = ClosedMonths::isClosed(m_db, wanted);

    QList<WageItem> items = WageItems::snapshot(m_db, wanted);
    // A month carried forward gets its snapshot when it is first prepared; until then it shows
    // the items the snapshot would take.
    if (items.isEmpty() && prepare == Prepare::Never)
        items = WageItems::list(m_db);
    if (items.isEmpty())
        throw AppError(QStringLiteral("%1月份没有工资项目，不能调出。请先在“工资项目定义”中增加项目")
                           .arg(WageMonthText(wanted)));
    QHash<QString, int> itemOf;
    QStringList columns;
    for (int i = 0; i < items.size(); ++i) {
        itemOf.insert(codeKey(items[i].fname), i);
        columns << QStringLiteral("d.") + CheckedIdentifier(WageItems::checkedItemColumn(items[i].fname));
    }

    // The formulas as they are now: each item uses its first one by number.
    std::vector<bool> hasFormula(size_t(items.size()), false);
    std::vector<std::optional<Formula>> formula(size_t(items.size()));
    {
        SqlQuery q(m_db, QStringLiteral("select fname, gs, con from gzgs order by xh"));
        q.exec();
        while (q.next()) {
            const auto it = itemOf.constFind(codeKey(q.value(0).toString()));
            if (it == itemOf.cend())
                continue;
            hasFormula[size_t(*it)] = true;
            if (!formula[size_t(*it)])
                formula[size_t(*it)] = Formula{q.value(1).toString(), q.value(2).toString()};
        }
    }

    std::vector<SheetWorker> workers;
    std::vector<double> values;
    std::vector<unsigned char> nulls;
    QHash<size_t, QString> storedTexts;
    const size_t n = size_t(items.size());
    RowReader r(m_db,
                QStringLiteral("select w.bmcode, p.bmname, d.wkcode, w.wkname, w.sex, w.state, ") +
                    columns.join(QLatin1Char(',')) +
                    QStringLiteral(" from gzdata d inner join worker w on d.wkcode = w.wkcode"
                                   " left join depart p on p.bmcode = w.bmcode"
                                   " where d.xyear = :y and d.xmonth = :m order by w.bmcode, w.wkcode"),
                binds);
    while (r.next()) {
        SheetWorker w{r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
                      r.value(4).toString(), r.value(5).toInt() != 0};
        for (size_t i = 0; i < n; ++i) {
            const QVariant stored = r.value(6 + int(i));
            std::optional<double> v;
            // Why the value cannot go on the sheet, and what would become of it there.
            const auto refuse = [&](const QString &what, const QString &risk) {
                return AppError(QStringLiteral("员工%1的“%2”存的是“%3”，%4。%5月份的工资数据不能调出，%6请先改正这项数据")
                                    .arg(workerText(w), items[qsizetype(i)].xmname, stored.toString(), what,
                                         WageMonthText(wanted), risk));
            };
            if (!storedNumber(stored, &v))
                throw refuse(QStringLiteral("不是数值"), QStringLiteral("以免保存时把它清空，"));
            const bool text = stored.typeId() == QMetaType::QString;
            if (text && v && digitsOf(stored.toString()) > kMaxSignificantDigits)
                throw refuse(QStringLiteral("超过%1位有效数字，数值不能准确保存").arg(kMaxSignificantDigits),
                             QString());
            if (text && v && stored.toString() != storedText(*v))
                storedTexts.insert(workers.size() * n + i, stored.toString());
            values.push_back(v.value_or(0));
            nulls.push_back(v ? 0 : 1);
        }
        workers.push_back(std::move(w));
    }

    emit aboutToReset();
    m_month = wanted;
    m_version = version;
    m_closed = closed;
    m_items = std::move(items);
    m_hasFormula = std::move(hasFormula);
    m_formula = std::move(formula);
    m_workers = std::move(workers);
    m_values = std::move(values);
    m_null = std::move(nulls);
    m_storedText = std::move(storedTexts);
    m_jje.clear();
    m_jsl.clear();
    m_failures.clear();
    clearLogged();
    m_loaded = true;
    emit reset();
    setModified(false);
}

void WageSheet::regenerate(int year, int month, int readVersion)
{
    checkMonth(year, month);
    {
        Transaction t(m_db);
        ClosedMonths::refuseIfClosed(m_db, {year, month}, QStringLiteral("重新生成"));
        MonthVersion::claim(m_db, {year, month}, readVersion);
        SqlQuery count(m_db, QStringLiteral("select count(*) from gzdata where xyear=:y and xmonth=:m"));
        count.bind(QStringLiteral(":y"), year).bind(QStringLiteral(":m"), month);
        const qint64 dropped = count.scalar().toLongLong();
        // Those who have left and hold wage data of the month (a final allowance, a deduction)
        // stay on the month's sheet, emptied like everyone's; those who have left with nothing
        // in the month go.
        const QStringList kept = leaversWithWageData(m_db, year, month);
        DeleteWageMonth(m_db, year, month);
        prepareMonth(m_db, year, month);
        if (!kept.isEmpty()) {
            SqlQuery keep(m_db, QStringLiteral("insert into gzdata(xyear,xmonth,wkcode) select :y,:m,wkcode from worker w"
                                               " where w.wkcode = :w and not exists (select 1 from gzdata d"
                                               " where d.xyear = :y2 and d.xmonth = :m2 and d.wkcode = w.wkcode)"));
            for (const QString &code : kept)
                keep.bind(QStringLiteral(":y"), year)
                    .bind(QStringLiteral(":m"), month)
                    .bind(QStringLiteral(":w"), code)
                    .bind(QStringLiteral(":y2"), year)
                    .bind(QStringLiteral(":m2"), month)
                    .exec();
        }
        AuditLog::append(m_db, {AuditKind::WageRegenerated, WageMonthText({year, month}),
                                QStringLiteral("删除%1条工资记录后按员工名册重新生成").arg(dropped)});
        t.commit();
    }
    load(year, month);
}

void WageSheet::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

std::optional<double> WageSheet::value(int row, int item) const
{
    const size_t k = size_t(row) * m_items.size() + size_t(item);
    if (m_null[k])
        return std::nullopt;
    return m_values[k];
}

bool WageSheet::assign(size_t k, std::optional<double> value)
{
    const bool wasNull = m_null[k] != 0;
    if (wasNull == !value && (!value || m_values[k] == *value))
        return false;
    m_values[k] = value.value_or(0);
    m_null[k] = value ? 0 : 1;
    if (!m_storedText.isEmpty())
        m_storedText.remove(k);
    return true;
}

void WageSheet::setValue(int row, int item, std::optional<double> value)
{
    const size_t k = size_t(row) * m_items.size() + size_t(item);
    const std::optional<double> before = this->value(row, item);
    if (!assign(k, value))
        return;
    if (!m_typedBefore.contains(k))
        m_typedBefore.insert(k, before);
    emit valueChanged(row, item);
    setModified(true);
}

QString WageSheet::storedText(double value)
{
    // Plain decimals: a badge number 1000000 stays 1000000, not 1e+06.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString WageSheet::checkValue(int item, std::optional<double> value) const
{
    if (!value)
        return QString();
    return WageItems::checkTextValue(m_items[item], storedText(*value));
}

QString WageSheet::typedValue(int item, const QString &text, std::optional<double> *value) const
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *value = std::nullopt;
        return QString();
    }
    const QString &name = m_items[item].xmname;
    const int digits = SignificantDigits(t);
    bool ok = digits >= 0;
    const double d = ok ? QLocale::c().toDouble(t, &ok) : 0;
    if (!ok || !std::isfinite(d))
        return QStringLiteral("“%1”不是有效的数值。").arg(t);
    if (digits > kMaxSignificantDigits)
        return QStringLiteral("%1最多%2位有效数字").arg(name).arg(kMaxSignificantDigits);
    if (std::fabs(d) > kLargestAmount)
        return QStringLiteral("%1超出范围").arg(name);
    const double money = RoundMoney(d);
    const QString refusal = checkValue(item, money);
    if (refusal.isEmpty())
        *value = money;
    return refusal;
}

QStringList WageSheet::failureLines() const
{
    QStringList lines;
    for (const FormulaFailure &f : m_failures) {
        const QString &name = m_items[f.item].xmname;
        lines << (f.inCondition ? QStringLiteral("%1 的条件 %2：%3（%4名员工，按条件不成立处理）")
                                : QStringLiteral("%1 = %2：%3（%4名员工，该项已清空）"))
                     .arg(name, f.text, f.reason)
                     .arg(f.workers);
    }
    return lines;
}

// One grouped query for the whole month: over the month's totals (jjsum), or over its records
// (the index on dt) when a record of the month does not fit the totals.
void WageSheet::readPieceTotals()
{
    QHash<QString, std::pair<double, double>> totals;
    QList<std::pair<QString, PieceTotals::WorkerSum>> sums;
    const bool fromTotals = PieceTotals::monthByWorker(m_db, m_month.year, m_month.month, &sums);
    for (const auto &[code, sum] : sums)
        totals.insert(codeKey(code), {PieceTotals::amountOf(sum.je), PieceTotals::quantityOf(sum.sl)});
    if (!fromTotals) {
        QVariantMap binds;
        Period::month(m_month.year, m_month.month).bindInto(&binds);
        RowReader r(m_db,
                    QStringLiteral("select wkcode, sum(je), sum(sl) from jjdata where ") + Period::condition() +
                        QStringLiteral(" group by wkcode"),
                    binds);
        while (r.next())
            if (!r.value(0).isNull())
                totals.insert(codeKey(r.value(0).toString()), {r.value(1).toDouble(), r.value(2).toDouble()});
    }
    m_jje.assign(m_workers.size(), 0);
    m_jsl.assign(m_workers.size(), 0);
    for (size_t row = 0; row < m_workers.size(); ++row) {
        const auto it = totals.constFind(codeKey(m_workers[row].wkcode));
        if (it != totals.cend()) {
            m_jje[row] = it->first;
            m_jsl[row] = it->second;
        }
    }
}

// The overtime part of the month's piece-work amount (JJeJB), per worker: read from the month's
// overtime records alone (their own index), only when a formula asks for it.
void WageSheet::readOvertimePart()
{
    QHash<QString, double> parts;
    QVariantMap binds;
    Period::month(m_month.year, m_month.month).bindInto(&binds);
    RowReader r(m_db,
                QStringLiteral("select wkcode, sum(je) from jjdata where jbkind <> 0 and ") + Period::condition() +
                    QStringLiteral(" group by wkcode"),
                binds);
    while (r.next())
        if (!r.value(0).isNull())
            parts.insert(codeKey(r.value(0).toString()), RoundMoney(r.value(1).toDouble()));
    m_jjejb.assign(m_workers.size(), 0);
    for (size_t row = 0; row < m_workers.size(); ++row)
        m_jjejb[row] = parts.value(codeKey(m_workers[row].wkcode), 0);
}

// One grouped query for the year's earlier months: per worker the number of saved records and
// the sums of the items some YTD reads.
void WageSheet::readYearToDate()
{
    const size_t ytdSlots = size_t(m_ytdItems.size());
    QString sql = QStringLiteral("select wkcode, count(*)");
    for (int item : std::as_const(m_ytdItems))
        sql += QStringLiteral(", sum(%1)").arg(CheckedIdentifier(WageItems::checkedItemColumn(m_items[item].fname)));
    sql += QStringLiteral(" from gzdata where xyear = :y and xmonth < :m group by wkcode");
    QHash<QString, std::vector<double>> found; // count, then the sums
    RowReader r(m_db, sql, {{QStringLiteral(":y"), m_month.year}, {QStringLiteral(":m"), m_month.month}});
    while (r.next()) {
        if (r.value(0).isNull())
            continue;
        std::vector<double> v(ytdSlots + 1);
        for (size_t k = 0; k <= ytdSlots; ++k)
            v[k] = r.value(int(k) + 1).toDouble(); // an empty sum reads 0
        found.insert(codeKey(r.value(0).toString()), std::move(v));
    }
    m_ytdn.assign(m_workers.size(), 1);
    m_ytd.assign(m_workers.size() * ytdSlots, 0);
    for (size_t row = 0; row < m_workers.size(); ++row) {
        const auto it = found.constFind(codeKey(m_workers[row].wkcode));
        if (it == found.cend())
            continue;
        m_ytdn[row] = 1 + (*it)[0];
        std::copy(it->begin() + 1, it->end(), m_ytd.begin() + qsizetype(row * ytdSlots));
    }
}

// YTD reads what is saved: say so when that is not the whole year up to this month, or when a
// later month stands on figures this calculation changes.
void WageSheet::noteOtherMonths()
{
    // Twelve look-ups in the month index, not a scan of the year's records.
    QStringList numbers;
    for (int m = 1; m <= 12; ++m)
        numbers << QStringLiteral("select %1 as n").arg(m);
    QList<int> months;
    SqlQuery q(m_db, QStringLiteral("select m.n from (%1) m where exists"
                                    " (select 1 from gzdata g where g.xyear = :y and g.xmonth = m.n)")
                         .arg(numbers.join(QStringLiteral(" union all "))));
    q.bind(QStringLiteral(":y"), m_month.year).exec();
    while (q.next())
        months << q.value(0).toInt();
    QStringList missing, later;
    for (int m = 1; m < m_month.month; ++m)
        if (!months.contains(m))
            missing << QStringLiteral("%1月").arg(m);
    std::sort(months.begin(), months.end());
    for (int m : std::as_const(months))
        if (m > m_month.month)
            later << QStringLiteral("%1月").arg(m);
    const QString year = QString::number(m_month.year);
    if (!missing.isEmpty())
        m_yearNotes << QStringLiteral("%1年%2没有工资数据，YTD和YTDN只累计已保存的月份，不含这些月份")
                           .arg(year, missing.join(QStringLiteral("、")));
    if (!later.isEmpty())
        m_yearNotes << QStringLiteral("%1年%2已有工资数据，它们的YTD和YTDN含本月，本月变动后应重新计算这些月份")
                           .arg(year, later.join(QStringLiteral("、")));
}

const QList<FormulaFailure> &WageSheet::calculate(const Progress &progress)
{
    m_failures.clear();
    if (!m_loaded)
        return m_failures;
    // Asked of the database, not of the load: the month may have been closed since.
    ClosedMonths::refuseIfClosed(m_db, m_month, QStringLiteral("计算"));
    const size_t n = size_t(m_items.size());
    const int rows = rowCount();
    qint64 calculated = 0; // values the calculation changed

    // The items some YTD sums, each in a slot of m_ytd.
    m_ytdItems.clear();
    const auto ytdSlot = [this](int item) {
        const qsizetype at = m_ytdItems.indexOf(item);
        if (at >= 0)
            return int(at);
        m_ytdItems.append(item);
        return int(m_ytdItems.size() - 1);
    };
    // The parameters' values valid on the month's first day, read when a formula names one.
    std::optional<WageParamValues::ValuesOn> parameterValues;
    const auto compile = [&](const QString &text) {
        CompiledText c{Expression(text), {}, {}, {}, false, false, false, std::nullopt};
        if (!c.expression.isValid())
            c.failure = c.expression.syntaxError()->message();
        const QStringList &names = c.expression.variables();
        for (qsizetype k = 0; k < names.size(); ++k) {
            const QString &name = names[k];
            const QString &item = c.expression.variableItems()[k];
            int source = NoValue;
            double parameter = 0;
            QString why;
            switch (c.expression.variableKinds()[size_t(k)]) {
            case VariableKind::Name:
                if (name == QLatin1String("JJe"))
                    source = FromJJe;
                else if (name == QLatin1String("JSl"))
                    source = FromJSl;
                else if (name == QLatin1String("JJeJB"))
                    source = FromJJeJB;
                else if (name.startsWith(QLatin1Char('f')) && itemIndex(name) >= 0)
                    source = itemIndex(name);
                else
                    why = name.startsWith(QLatin1Char('f'))
                              ? QStringLiteral("本月没有工资项目“%1”").arg(name)
                              : QStringLiteral("不认识的名称“%1”（工资项目写作f加序号，计件金额JJe，计件数量JSl，计件加班金额JJeJB）")
                                    .arg(name);
                break;
            case VariableKind::YearToDate: {
                const int at = item.startsWith(QLatin1Char('f')) ? itemIndex(item) : -1;
                if (at < 0)
                    why = item.startsWith(QLatin1Char('f'))
                              ? QStringLiteral("本月没有工资项目“%1”").arg(item)
                              : QStringLiteral("YTD的参数必须是工资项目，“%1”不是").arg(item);
                else if (m_items[at].isText())
                    why = QStringLiteral("%1是文本型项目，YTD不能累计").arg(m_items[at].bracketText());
                else
                    source = FromYtd - ytdSlot(at);
                break;
            }
            case VariableKind::YearCount:
                source = FromYtdn;
                break;
            case VariableKind::Parameter: {
                if (!parameterValues)
                    parameterValues.emplace(m_db, QDate(m_month.year, m_month.month, 1));
                QString refusal;
                if (const std::optional<double> v = parameterValues->value(item, &refusal)) {
                    source = FromParameter;
                    parameter = *v;
                } else {
                    // A name no parameter has is the formula's mistake, at its place; a parameter
                    // without a value yet this month is the month's.
                    why = parameterValues->known(item) ? refusal
                                                       : QStringLiteral("第%1个字符：%2")
                                                             .arg(c.expression.variablePositions()[size_t(k)])
                                                             .arg(refusal);
                }
                break;
            }
            }
            c.sources.push_back(source);
            c.parameters.push_back(parameter);
            if (source == NoValue && c.failure.isEmpty())
                c.failure = why;
            c.readsPiecework = c.readsPiecework || source == FromJJe || source == FromJSl;
            c.readsOvertime = c.readsOvertime || source == FromJJeJB;
            c.readsYear = c.readsYear || source == FromYtdn || source <= FromYtd;
        }
        return c;
    };
    std::vector<CompiledFormula> plan;
    bool readsPiecework = false, readsOvertime = false, readsYear = false, usesTax = false;
    for (size_t i = 0; i < n; ++i) {
        if (!m_formula[i])
            continue;
        CompiledFormula f{int(i), std::nullopt, std::nullopt};
        if (!m_formula[i]->con.trimmed().isEmpty())
            f.condition = compile(m_formula[i]->con);
        if (!m_formula[i]->gs.trimmed().isEmpty())
            f.formula = compile(m_formula[i]->gs);
        if (!f.formula)
            continue; // an empty formula changes nothing
        for (const CompiledText *c : {&*f.formula, f.condition ? &*f.condition : nullptr}) {
            if (!c)
                continue;
            readsPiecework = readsPiecework || c->readsPiecework;
            readsOvertime = readsOvertime || c->readsOvertime;
            readsYear = readsYear || c->readsYear;
            usesTax = usesTax || c->expression.usesTax();
        }
        plan.push_back(std::move(f));
    }
    // A table that cannot be taxed with stops the calculation before anything changes.
    const TaxTables tax = usesTax ? TaxRates::load(m_db) : TaxTables();
    // Read before the totals: a change that comes in while they are read leaves the month out of
    // date when this calculation is saved.
    m_calcPrint = MonthVersion::pieceworkPrint(m_db, m_month);
    if (readsPiecework) {
        readPieceTotals();
    } else {
        m_jje.assign(size_t(rows), 0);
        m_jsl.assign(size_t(rows), 0);
    }
    if (readsOvertime)
        readOvertimePart();
    else
        m_jjejb.assign(size_t(rows), 0);
    m_yearNotes.clear();
    if (readsYear) {
        readYearToDate();
        noteOtherMonths();
    } else {
        m_ytdn.clear();
        m_ytd.clear();
    }
    const size_t ytdSlots = size_t(m_ytdItems.size());

    // One entry per formula and reason; sorted into item order at the end.
    const auto fail = [this](const CompiledFormula &f, bool inCondition, const QString &reason) {
        for (FormulaFailure &known : m_failures)
            if (known.item == f.item && known.inCondition == inCondition && known.reason == reason) {
                ++known.workers;
                return;
            }
        const CompiledText &c = inCondition ? *f.condition : *f.formula;
        m_failures.append({f.item, inCondition, c.expression.text(), reason, 1});
    };

    // The numbers a formula reads, one line at a time: the line's items (empty ones 0), then the
    // piece-work totals, YTDN and the YTD sums. Every text is bound to its places here once.
    const size_t atJJe = n, atJSl = n + 1, atYtdn = n + 2, atYtd = n + 3, atJJeJB = atYtd + ytdSlots;
    std::vector<double> line(atJJeJB + 1);
    for (CompiledFormula &f : plan)
        for (CompiledText *c : {&*f.formula, f.condition ? &*f.condition : nullptr}) {
            if (!c || !c->failure.isEmpty())
                continue;
            std::vector<int> places;
            for (const int s : c->sources)
                places.push_back(s >= 0               ? s
                                 : s == FromJJe       ? int(atJJe)
                                 : s == FromJSl       ? int(atJSl)
                                 : s == FromJJeJB     ? int(atJJeJB)
                                 : s == FromYtdn      ? int(atYtdn)
                                 : s == FromParameter ? BoundExpression::Constant
                                                      : int(atYtd) + (FromYtd - s));
            c->bound.emplace(c->expression, places, c->parameters);
        }

    // The value of a text for the line: a number, or a value of another kind in *other; false
    // with the reason when it fails.
    const auto evaluate = [&](const CompiledText &c, double *number, std::optional<Value> *other, QString *reason) {
        if (!c.failure.isEmpty()) {
            *reason = c.failure;
            return false;
        }
        if (c.bound->evaluateNumber(line.data(), number, tax))
            return true;
        try {
            const Value v = c.bound->evaluate(line.data(), tax);
            if (v.kind() == Value::Kind::Float || v.kind() == Value::Kind::Integer)
                *number = v.number();
            else
                *other = v;
            return true;
        } catch (const EvalError &e) {
            *reason = e.reason();
        } catch (const AppError &e) {
            *reason = e.message();
        }
        return false;
    };

    // The totals are read; the lines follow.
    if (progress)
        progress(0, rows);
    QString reason;
    for (int r = 0; r < rows; ++r) {
        const size_t row = size_t(r);
        double *values = m_values.data() + row * n;
        // An empty value is held as 0, which is what a formula reads for it.
        std::copy(values, values + n, line.begin());
        line[atJJe] = m_jje[row];
        line[atJSl] = m_jsl[row];
        line[atJJeJB] = m_jjejb[row];
        if (readsYear) {
            line[atYtdn] = m_ytdn[row];
            std::copy_n(m_ytd.begin() + qsizetype(row * ytdSlots), ytdSlots, line.begin() + qsizetype(atYtd));
        }
        for (const CompiledFormula &f : plan) {
            bool holds = true;
            double number = 0;
            std::optional<Value> other;
            if (f.condition) {
                holds = evaluate(*f.condition, &number, &other, &reason);
                if (!holds)
                    fail(f, true, reason);
                holds = holds && (other ? other->isOne() : number == 1);
            }
            std::optional<double> result;
            other.reset();
            if (evaluate(*f.formula, &number, &other, &reason)) {
                std::optional<double> d = number;
                if (other) {
                    d.reset();
                    try {
                        d = VariantToFloat(other->toVariant());
                    } catch (const AppError &) {
                    }
                }
                const double money = d && std::isfinite(*d) ? RoundMoney(*d) : 0;
                if (!d || !std::isfinite(*d))
                    reason = QStringLiteral("结果不是数值");
                else if (std::fabs(money) > kLargestAmount)
                    reason = QStringLiteral("结果超出范围");
                else
                    result = money;
            }
            const size_t k = row * n + size_t(f.item);
            if (!result) {
                fail(f, false, reason);
                calculated += assign(k, std::nullopt);
            } else if (holds) {
                calculated += assign(k, result);
            }
            line[size_t(f.item)] = values[f.item];
        }
        if (progress && ((r + 1) % 256 == 0 || r + 1 == rows))
            progress(r + 1, rows);
    }
    std::stable_sort(m_failures.begin(), m_failures.end(), [](const FormulaFailure &a, const FormulaFailure &b) {
        return a.item != b.item ? a.item < b.item : a.inCondition > b.inCondition;
    });
    m_calculated = true;
    m_calculatedChanges += calculated;
    if (calculated > 0) {
        emit valuesChanged();
        setModified(true);
    }
    return m_failures;
}

void WageSheet::save(const Progress &progress)
{
    if (!m_loaded)
        return;
    const size_t n = size_t(m_items.size());
    // A text too wide for its item is refused before anything is written.
    for (size_t i = 0; i < n; ++i) {
        if (!m_items[qsizetype(i)].isText())
            continue;
        for (int r = 0; r < rowCount(); ++r) {
            const QString refusal = checkValue(int(i), value(r, int(i)));
            if (!refusal.isEmpty())
                throw AppError(QStringLiteral("员工%1：%2").arg(workerText(m_workers[size_t(r)]), refusal));
        }
    }

    QStringList columns{QStringLiteral("xyear"), QStringLiteral("xmonth"), QStringLiteral("wkcode")};
    for (const WageItem &item : std::as_const(m_items))
        columns << CheckedIdentifier(WageItems::checkedItemColumn(item.fname));
    QStringList marks;
    for (qsizetype c = 0; c < columns.size(); ++c)
        marks << QStringLiteral("?");

    Transaction t(m_db);
    ClosedMonths::refuseIfClosed(m_db, m_month, QStringLiteral("保存工资数据"));
    const int version = MonthVersion::claim(m_db, m_month, m_version);
    const QVariantMap month{{QStringLiteral(":y"), m_month.year}, {QStringLiteral(":m"), m_month.month}};

    // The month's rows become the sheet's lines: a stored line is updated where it lies, a
    // new one inserted, one no longer on the sheet deleted. Deleting and inserting them all
    // would rewrite every worker's entry in the index by worker, which holds every month ever
    // saved: the save would grow with the years kept. When the table has item columns the
    // sheet does not write (an item added after the month's snapshot), the rows are replaced
    // whole instead, so that those columns take their defaults as before.
    // On the server an update writes a new version of the row and its index entries anyway, and
    // plain inserts go out as one COPY: there replacing the month's rows is the cheaper way.
    // Codes compare as the database compares them (codeKey); the stored spelling is what is deleted.
    QSet<QString> stored;
    const bool inPlace = !Dialect::isServer(m_db) && writesEveryItemColumn(m_db, columns);
    if (inPlace) {
        QHash<QString, QString> storedCodes;
        RowReader r(m_db, QStringLiteral("select wkcode from gzdata where xyear=:y and xmonth=:m"), month);
        while (r.next()) {
            const QString code = r.value(0).toString();
            storedCodes.insert(codeKey(code), code);
        }
        QSet<QString> kept;
        for (const SheetWorker &w : m_workers)
            if (storedCodes.contains(codeKey(w.wkcode)))
                kept.insert(codeKey(w.wkcode));
        if (kept.size() < storedCodes.size()) {
            RowWriter drop(m_db, QStringLiteral("delete from gzdata where xyear=? and xmonth=? and wkcode=?"));
            for (auto it = storedCodes.cbegin(); it != storedCodes.cend(); ++it) {
                if (kept.contains(it.key()))
                    continue;
                drop.bindInt(0, m_month.year);
                drop.bindInt(1, m_month.month);
                drop.bindText(2, it.value());
                drop.exec();
            }
        }
        stored = std::move(kept);
    } else {
        SqlQuery(m_db, QStringLiteral("delete from gzdata where xyear=:y and xmonth=:m"))
            .bind(QStringLiteral(":y"), m_month.year)
            .bind(QStringLiteral(":m"), m_month.month)
            .exec();
    }
    QStringList sets;
    for (qsizetype c = 3; c < columns.size(); ++c)
        sets << columns[c] + QStringLiteral("=?");
    RowWriter insert(m_db, QStringLiteral("insert into gzdata(%1) values(%2)")
                               .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    std::optional<RowWriter> update;
    if (inPlace && !stored.isEmpty())
        update.emplace(m_db, QStringLiteral("update gzdata set %1 where xyear=? and xmonth=? and wkcode=?")
                                 .arg(sets.join(QLatin1Char(','))));
    for (size_t r = 0; r < m_workers.size(); ++r) {
        // The insert binds the key first, the update last.
        const bool updating = inPlace && stored.contains(codeKey(m_workers[r].wkcode));
        RowWriter &w = updating ? *update : insert;
        const int key = updating ? int(n) : 0, first = updating ? 0 : 3;
        w.bindInt(key, m_month.year);
        w.bindInt(key + 1, m_month.month);
        w.bindText(key + 2, m_workers[r].wkcode);
        for (size_t i = 0; i < n; ++i) {
            const size_t k = r * n + i;
            const int column = int(first + i);
            if (m_null[k])
                w.bindNull(column);
            else if (m_items[qsizetype(i)].isText())
                w.bindText(column, m_storedText.value(k, storedText(m_values[k])));
            else
                w.bindDouble(column, m_values[k]);
        }
        w.exec();
        if (progress && ((r + 1) % 256 == 0 || r + 1 == m_workers.size()))
            progress(int(r + 1), rowCount());
    }
    if (m_calculated)
        MonthVersion::calculated(m_db, m_month, m_calcPrint);
    AuditLog::append(m_db, {m_calculated ? AuditKind::WageCalculated : AuditKind::WageSaved, WageMonthText(m_month),
                            changesText()});
    t.commit();
    m_version = version;
    clearLogged();
    setModified(false);
}

void WageSheet::clearLogged()
{
    m_typedBefore.clear();
    m_calculated = false;
    m_calculatedChanges = 0;
}

QString WageSheet::changesText() const
{
    // One entry per save, however many values: the calculation by its count, typed values one by
    // one with what they were.
    QStringList parts{QStringLiteral("%1名员工").arg(rowCount())};
    if (m_calculated)
        parts << QStringLiteral("计算改变%1个数值").arg(m_calculatedChanges);
    const size_t n = size_t(m_items.size());
    QList<size_t> cells = m_typedBefore.keys();
    std::sort(cells.begin(), cells.end());
    const auto shown = [](std::optional<double> v) { return v ? storedText(*v) : QString(); };
    for (size_t k : std::as_const(cells)) {
        const int row = int(k / n), item = int(k % n);
        const QString changed = AuditLog::change(workerText(m_workers[size_t(row)]) + QLatin1Char(' ') + m_items[item].xmname,
                                                 shown(m_typedBefore.value(k)), shown(value(row, item)));
        if (!changed.isEmpty())
            parts << changed;
    }
    return parts.join(QStringLiteral("；"));
}

MonthVersion::Freshness WageSheet::freshness() const
{
    return m_loaded ? MonthVersion::freshness(m_db, m_month) : MonthVersion::Freshness::Current;
}

void WageSheet::checkCurrent() const
{
    if (m_loaded && MonthVersion::read(m_db, m_month) != m_version)
        throw StaleDataError(MonthVersion::changedText(m_month));
}
