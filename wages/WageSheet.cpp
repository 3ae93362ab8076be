#include "wages/WageSheet.h"

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/ClosedMonths.h"
#include "store/CodeKey.h"
#include "store/DBFun.h"
#include "store/Dialect.h"
#include "store/MonthVersion.h"
#include "store/MyFun.h"
#include "store/Period.h"
#include "store/ReadAside.h"
#include "store/PieceTotals.h"
#include "store/RowReader.h"
#include "store/Sql.h"
#include "store/TextHash.h"
#include "store/Transaction.h"
#include "wages/MonthCalculation.h"
#include "wages/WageSheetWriter.h"

#include <QHash>
#include <QLocale>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace {

void checkMonth(const WageMonth &month)
{
    if (month.year < 1 || month.year > 9999 || month.month < 1 || month.month > 12)
        throw AppError(QStringLiteral("无效的工资月份：%1-%2").arg(month.year).arg(month.month));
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

bool monthHas(const QSqlDatabase &db, const QString &table, const WageMonth &month)
{
    SqlQuery q(db, QStringLiteral("select 1 from %1 where xyear=:y and xmonth=:m limit 1").arg(table));
    q.bind(QStringLiteral(":y"), month.year).bind(QStringLiteral(":m"), month.month);
    return q.scalar().isValid();
}

// A worker of the roster who has piece-work in the month (whatever their state: one who left in
// the month is paid for it).
QString hasPiecework(const QString &worker)
{
    return PieceTotals::workedInPeriod(worker);
}

// The workers of the roster with piece-work in the month and no wage record there. The record
// is looked for first: in a prepared month nearly everyone has one, and the piece-work is then
// asked about for the few without.
QString missingWithPiecework()
{
    return QStringLiteral("select wkcode from worker w where not exists (select 1 from gzdata d"
                          " where d.xyear = :y and d.xmonth = :m and d.wkcode = w.wkcode) and ") +
           hasPiecework(QStringLiteral("w.wkcode"));
}

void bindMonth(SqlQuery &q, const WageMonth &month)
{
    q.bind(QStringLiteral(":y"), month.year).bind(QStringLiteral(":m"), month.month);
    Period::month(month).bind(q);
}

// The month's snapshot and records, without a transaction of its own: a record for every employed
// worker and for every worker with piece-work in the month.
void prepareMonth(const QSqlDatabase &db, const WageMonth &month)
{
    WageSheet::TakeMonthSnapshot(db, month);
    if (!monthHas(db, QStringLiteral("gzdata"), month)) {
        SqlQuery q(db, QStringLiteral("insert into gzdata(xyear,xmonth,wkcode) select :y,:m,wkcode from worker w"
                                      " where w.state=0 or ") +
                           hasPiecework(QStringLiteral("w.wkcode")));
        bindMonth(q, month);
        q.exec();
        MonthVersion::bump(db, month);
        MonthVersion::rowsMade(db, month);
    }
}


bool missesPieceworkWorkers(const QSqlDatabase &db, const WageMonth &month)
{
    SqlQuery q(db, missingWithPiecework() + QStringLiteral(" limit 1"));
    bindMonth(q, month);
    return q.scalar().isValid();
}

// The workers who have left (state not 0, still on the roster) with a wage record of the month
// that holds a value: a number other than 0, or text.
QStringList leaversWithWageData(const QSqlDatabase &db, const WageMonth &month)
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
                {{QStringLiteral(":y"), month.year}, {QStringLiteral(":m"), month.month}});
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

// What a load reads per line besides the workers, kept in the lines' order.
struct LoadedLines {
    std::vector<SheetWorker> workers;
    std::vector<unsigned char> noDepartment; // on SQLite: the worker's department is null
    std::vector<double> values;              // workers x items
    std::vector<unsigned char> nulls;        // workers x items
    QHash<size_t, QString> storedTexts;      // by cell
    std::vector<qint64> rowids;              // on SQLite: the stored row of each line

    void reserve(size_t lines, size_t items)
    {
        workers.reserve(lines);
        noDepartment.reserve(lines);
        values.reserve(lines * items);
        nulls.reserve(lines * items);
        rowids.reserve(lines);
    }
    // Appends the lines read after these (another part of the month) behind them.
    void append(LoadedLines &&more, size_t items)
    {
        const size_t offset = workers.size() * items;
        std::move(more.workers.begin(), more.workers.end(), std::back_inserter(workers));
        noDepartment.insert(noDepartment.end(), more.noDepartment.begin(), more.noDepartment.end());
        values.insert(values.end(), more.values.begin(), more.values.end());
        nulls.insert(nulls.end(), more.nulls.begin(), more.nulls.end());
        for (auto it = more.storedTexts.cbegin(); it != more.storedTexts.cend(); ++it)
            storedTexts.insert(offset + it.key(), it.value());
        rowids.insert(rowids.end(), more.rowids.begin(), more.rowids.end());
    }
};

// How a load reads the month's rows into lines: the statement's columns are the worker's
// department code and name, code, name, sex and state, then the items, then (on SQLite) the
// stored row's rowid.
struct LineReading {
    QList<WageItem> items;
    WageMonth month;
    bool withRowids = false;

    void read(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds, LoadedLines &lines) const
    {
        std::vector<SheetWorker> &workers = lines.workers;
        std::vector<double> &values = lines.values;
        std::vector<unsigned char> &nulls = lines.nulls;
        const size_t n = size_t(items.size());
        RowReader r(db, sql, binds);
        while (r.next()) {
            SheetWorker w{r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                          r.value(3).toString(), r.value(4).toString(), r.value(5).toInt() != 0};
            if (withRowids) {
                lines.noDepartment.push_back(r.cell(0).kind == RowReader::Cell::Null ? 1 : 0);
                lines.rowids.push_back(r.cell(6 + int(n)).integer);
            }
            for (size_t i = 0; i < n; ++i) {
                // Numbers as the cells hold them; text and anything else through its QVariant.
                const RowReader::Cell cell = r.cell(6 + int(i));
                if (cell.kind == RowReader::Cell::Null || cell.kind == RowReader::Cell::Integer ||
                    cell.kind == RowReader::Cell::Double) {
                    const bool empty = cell.kind == RowReader::Cell::Null;
                    values.push_back(empty                                   ? 0
                                     : cell.kind == RowReader::Cell::Integer ? double(cell.integer)
                                                                             : cell.real);
                    nulls.push_back(empty ? 1 : 0);
                    continue;
                }
                const QVariant stored = r.value(6 + int(i));
                std::optional<double> v;
                // Why the value cannot go on the sheet, and what would become of it there.
                const auto refuse = [&](const QString &what, const QString &risk) {
                    return AppError(
                        QStringLiteral("员工%1的“%2”存的是“%3”，%4。%5月份的工资数据不能调出，%6请先改正这项数据")
                            .arg(workerText(w), items[qsizetype(i)].xmname, stored.toString(), what,
                                 WageMonthText(month), risk));
                };
                if (!storedNumber(stored, &v))
                    throw refuse(QStringLiteral("不是数值"), QStringLiteral("以免保存时把它清空，"));
                const bool text = stored.typeId() == QMetaType::QString;
                if (text && v && digitsOf(stored.toString()) > kMaxSignificantDigits)
                    throw refuse(QStringLiteral("超过%1位有效数字，数值不能准确保存").arg(kMaxSignificantDigits),
                                 QString());
                if (text && v && stored.toString() != WageSheet::storedText(*v))
                    lines.storedTexts.insert(workers.size() * n + i, stored.toString());
                values.push_back(v.value_or(0));
                nulls.push_back(v ? 0 : 1);
            }
            workers.push_back(std::move(w));
        }
    }
};

// The code that splits the month's rows into two halves of about equal size (the first code of
// the upper half, as the month's index orders codes), or none when the month is too small to be
// worth a second reader. *rows: the month's rows.
std::optional<QString> middleCode(const QSqlDatabase &db, const WageMonth &month, qint64 *rows)
{
    constexpr qint64 kLeast = 2000; // rows
    *rows = SqlQuery(db, QStringLiteral("select count(*) from gzdata where xyear = :y and xmonth = :m"))
                .bind(QStringLiteral(":y"), month.year)
                .bind(QStringLiteral(":m"), month.month)
                .scalar()
                .toLongLong();
    if (*rows < kLeast)
        return std::nullopt;
    const QVariant code = SqlQuery(db, QStringLiteral("select wkcode from gzdata where xyear = :y and xmonth = :m"
                                                      " order by wkcode limit 1 offset :half"))
                              .bind(QStringLiteral(":y"), month.year)
                              .bind(QStringLiteral(":m"), month.month)
                              .bind(QStringLiteral(":half"), *rows / 2)
                              .scalar();
    if (!code.isValid() || code.isNull())
        return std::nullopt;
    return code.toString();
}

// The lines as `order by w.bmcode, w.wkcode` gives them on SQLite: no department first, then
// departments and codes as the database compares them (codes are unique as it compares them).
// The month's rows come in code order as a rule (its index orders them so): then only the
// departments are put in order, a stable sort of a rank each.
void putInOrder(LoadedLines &l, size_t n)
{
    const std::vector<SheetWorker> &w = l.workers;
    std::vector<size_t> order(w.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const auto byCode = [&](size_t a, size_t b) { return CompareCodes(w[a].wkcode, w[b].wkcode) < 0; };
    if (std::is_sorted(order.begin(), order.end(), byCode)) {
        // Each department once, ranked in code order.
        std::unordered_map<QString, int, TextHash> idOf; // by CodeKey
        QStringList distinct;
        std::vector<int> rank(w.size(), -1);
        for (size_t i = 0; i < w.size(); ++i) {
            if (l.noDepartment[i])
                continue;
            if (i > 0 && rank[i - 1] >= 0 && SameCode(w[i - 1].bmcode, w[i].bmcode)) {
                rank[i] = rank[i - 1];
                continue;
            }
            const auto [it, added] = idOf.try_emplace(CodeKey(w[i].bmcode), int(distinct.size()));
            if (added)
                distinct << w[i].bmcode;
            rank[i] = it->second;
        }
        std::vector<int> byName(size_t(distinct.size()));
        std::iota(byName.begin(), byName.end(), 0);
        std::sort(byName.begin(), byName.end(),
                  [&](int a, int b) { return CompareCodes(distinct[a], distinct[b]) < 0; });
        std::vector<int> rankOfId(byName.size());
        for (size_t r = 0; r < byName.size(); ++r)
            rankOfId[size_t(byName[r])] = int(r);
        for (int &r : rank)
            if (r >= 0)
                r = rankOfId[size_t(r)];
        const auto byRank = [&](size_t a, size_t b) { return rank[a] < rank[b]; };
        if (std::is_sorted(order.begin(), order.end(), byRank))
            return;
        std::stable_sort(order.begin(), order.end(), byRank);
    } else {
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (l.noDepartment[a] != l.noDepartment[b])
                return l.noDepartment[a] > l.noDepartment[b];
            if (const int c = CompareCodes(w[a].bmcode, w[b].bmcode); c != 0)
                return c < 0;
            return byCode(a, b);
        });
    }
    LoadedLines sorted;
    sorted.workers.reserve(w.size());
    sorted.values.reserve(l.values.size());
    sorted.nulls.reserve(l.nulls.size());
    sorted.rowids.reserve(l.rowids.size());
    std::vector<size_t> lineOf(w.size()); // from the order read to the order shown
    for (size_t line = 0; line < order.size(); ++line) {
        const size_t from = order[line];
        lineOf[from] = line;
        sorted.workers.push_back(std::move(l.workers[from]));
        sorted.values.insert(sorted.values.end(), l.values.begin() + qsizetype(from * n),
                             l.values.begin() + qsizetype((from + 1) * n));
        sorted.nulls.insert(sorted.nulls.end(), l.nulls.begin() + qsizetype(from * n),
                            l.nulls.begin() + qsizetype((from + 1) * n));
        if (!l.rowids.empty())
            sorted.rowids.push_back(l.rowids[from]);
    }
    for (auto it = l.storedTexts.cbegin(); it != l.storedTexts.cend(); ++it)
        sorted.storedTexts.insert(lineOf[it.key() / n] * n + it.key() % n, it.value());
    l = std::move(sorted);
}

} // namespace

WageSheet::WageSheet(QSqlDatabase db, QObject *parent) : QObject(parent), m_db(std::move(db)) {}

QString WageSheet::noDataText(const WageMonth &month)
{
    return QStringLiteral("%1月份没有工资数据").arg(WageMonthText(month));
}

void WageSheet::PrepareWageMonth(const QSqlDatabase &db, const WageMonth &month)
{
    checkMonth(month);
    // A prepared month is only read: it loads while another program writes, or from a file that
    // is read-only, without waiting for the write lock a transaction takes. Only a worker whose
    // piece-work has no record to be paid on yet is added (never to a closed month).
    if (monthHas(db, QStringLiteral("gzxm_m"), month) && monthHas(db, QStringLiteral("gzdata"), month)) {
        if (!missesPieceworkWorkers(db, month) || ClosedMonths::isClosed(db, month))
            return;
        // Their pay was not in the month's calculation: its piece-work counts as changed.
        Transaction t(db);
        if (!ClosedMonths::isClosed(db, month) && AddPieceworkWorkers(db, month) > 0) {
            MonthVersion::bump(db, month);
            MonthVersion::pieceworkAdded(db, month);
        }
        t.commit();
        return;
    }
    Transaction t(db);
    prepareMonth(db, month);
    t.commit();
}

int WageSheet::AddPieceworkWorkers(const QSqlDatabase &db, const WageMonth &month)
{
    SqlQuery q(db, QStringLiteral("insert into gzdata(xyear,xmonth,wkcode) select :y2,:m2,wkcode from (") +
                       missingWithPiecework() + QStringLiteral(") x"));
    bindMonth(q, month);
    q.bind(QStringLiteral(":y2"), month.year).bind(QStringLiteral(":m2"), month.month);
    q.exec();
    return q.numRowsAffected();
}

bool WageSheet::TakeMonthSnapshot(const QSqlDatabase &db, const WageMonth &month)
{
    checkMonth(month);
    SqlQuery has(db, QStringLiteral("select 1 from gzxm_m where xyear=:y and xmonth=:m limit 1"));
    has.bind(QStringLiteral(":y"), month.year).bind(QStringLiteral(":m"), month.month);
    if (has.scalar().isValid())
        return false;
    SqlQuery(db, QStringLiteral("insert into gzxm_m(xyear,xmonth,xh,fname,xmname,ftype,fsize)"
                                " select :y,:m,xh,fname,xmname,ftype,fsize from gzxm order by xh"))
        .bind(QStringLiteral(":y"), month.year)
        .bind(QStringLiteral(":m"), month.month)
        .exec();
    MonthVersion::bump(db, month);
    return true;
}

int WageSheet::itemIndex(const QString &fname) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].fname == fname)
            return i;
    return -1;
}

void WageSheet::load(const WageMonth &wanted, Prepare prepare)
{
    checkMonth(wanted);
    // A prepared month is asked, beside reading its rows, whether a worker with piece-work has
    // no record there yet; the rare month that has one is prepared and read again.
    const bool checkMissing = prepare == Prepare::IfNeeded && monthHas(m_db, QStringLiteral("gzxm_m"), wanted) &&
                              monthHas(m_db, QStringLiteral("gzdata"), wanted);
    if (!checkMissing && prepare == Prepare::IfNeeded)
        PrepareWageMonth(m_db, wanted);
    else if (!checkMissing && !WageMonthExists(m_db, wanted))
        throw AppError(noDataText(wanted));
    const QVariantMap binds{{QStringLiteral(":y"), wanted.year}, {QStringLiteral(":m"), wanted.month}};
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
        itemOf.insert(CodeKey(items[i].fname), i);
        columns << QStringLiteral("d.") + CheckedIdentifier(WageItems::checkedItemColumn(items[i].fname));
    }

    // The formulas as they are now: each item uses its first one by number.
    std::vector<bool> hasFormula(size_t(items.size()), false);
    std::vector<std::optional<ItemFormula>> formula(size_t(items.size()));
    {
        SqlQuery q(m_db, QStringLiteral("select fname, gs, con from gzgs order by xh"));
        q.exec();
        while (q.next()) {
            const auto it = itemOf.constFind(CodeKey(q.value(0).toString()));
            if (it == itemOf.cend())
                continue;
            hasFormula[size_t(*it)] = true;
            if (!formula[size_t(*it)])
                formula[size_t(*it)] = ItemFormula{q.value(1).toString(), q.value(2).toString()};
        }
    }

    const size_t n = size_t(items.size());
    // Lines in department and code order. On SQLite they are read as they lie and put in order
    // here, as the database would order them (no department first, codes as the database
    // compares them): sorting the whole rows, every item with them, took the database longer
    // than reading them.
    // There the stored row of each line comes along, for the save to update it by (rowid).
    const bool sortHere = !Dialect::isServer(m_db);
    const QString sql = QStringLiteral("select w.bmcode, p.bmname, d.wkcode, w.wkname, w.sex, w.state, ") +
                        columns.join(QLatin1Char(',')) + (sortHere ? QStringLiteral(", d.rowid") : QString()) +
                        QStringLiteral(" from gzdata d inner join worker w on d.wkcode = w.wkcode"
                                       " left join depart p on p.bmcode = w.bmcode"
                                       " where d.xyear = :y and d.xmonth = :m");
    const LineReading reading{items, wanted, sortHere};
    // A large month is read in two halves by code: the upper one on a second connection beside
    // this one, while this one reads the lower and then asks about workers without a record.
    // The lines stay in code order, the lower half first. A month read whole asks beside it.
    qint64 rows = 0;
    const std::optional<QString> middle =
        sortHere && ReadAsideDetail::possible(m_db) ? middleCode(m_db, wanted, &rows) : std::nullopt;
    struct Aside {
        LoadedLines upper;
        bool missing = false;
    };
    std::optional<ReadAside<Aside>> aside;
    if (middle || checkMissing)
        aside.emplace(m_db, [sql, binds, reading, middle, checkMissing](const QSqlDatabase &db) {
            Aside a;
            if (middle) {
                QVariantMap upper = binds;
                upper.insert(QStringLiteral(":mid"), *middle);
                reading.read(db, sql + QStringLiteral(" and d.wkcode >= :mid"), upper, a.upper);
            } else if (checkMissing) {
                a.missing = missesPieceworkWorkers(db, reading.month);
            }
            return a;
        });
    LoadedLines lines;
    bool missing = false;
    if (middle) {
        lines.reserve(size_t(rows), n); // room for the upper half, put behind the lower one
        QVariantMap lower = binds;
        lower.insert(QStringLiteral(":mid"), *middle);
        reading.read(m_db, sql + QStringLiteral(" and d.wkcode < :mid"), lower, lines);
        missing = checkMissing && missesPieceworkWorkers(m_db, wanted);
    } else {
        reading.read(m_db, sortHere ? sql : sql + QStringLiteral(" order by w.bmcode, w.wkcode"), binds, lines);
    }
    if (aside) {
        Aside a = aside->get();
        lines.append(std::move(a.upper), n);
        missing = missing || a.missing;
    }
    if (missing && !closed) {
        PrepareWageMonth(m_db, wanted);
        load(wanted, Prepare::Never);
        return;
    }
    if (sortHere)
        putInOrder(lines, n);

    emit aboutToReset();
    m_month = wanted;
    m_version = version;
    m_closed = closed;
    m_items = std::move(items);
    m_hasFormula = std::move(hasFormula);
    m_formula = std::move(formula);
    m_workers = std::move(lines.workers);
    m_values = std::move(lines.values);
    m_null = std::move(lines.nulls);
    m_storedText = std::move(lines.storedTexts);
    m_storedRowids = std::move(lines.rowids);
    m_jje.clear();
    m_jsl.clear();
    m_failures.clear();
    clearLogged();
    m_loaded = true;
    emit reset();
    setModified(false);
}

void WageSheet::regenerate(const WageMonth &month, int readVersion)
{
    checkMonth(month);
    {
        Transaction t(m_db);
        ClosedMonths::refuseIfClosed(m_db, month, QStringLiteral("重新生成"));
        MonthVersion::claim(m_db, month, readVersion);
        SqlQuery count(m_db, QStringLiteral("select count(*) from gzdata where xyear=:y and xmonth=:m"));
        count.bind(QStringLiteral(":y"), month.year).bind(QStringLiteral(":m"), month.month);
        const qint64 dropped = count.scalar().toLongLong();
        // Those who have left and hold wage data of the month (a final allowance, a deduction)
        // stay on the month's sheet, emptied like everyone's; those who have left with nothing
        // in the month go.
        const QStringList kept = leaversWithWageData(m_db, month);
        DeleteWageMonth(m_db, month);
        prepareMonth(m_db, month);
        if (!kept.isEmpty()) {
            SqlQuery keep(m_db, QStringLiteral("insert into gzdata(xyear,xmonth,wkcode) select :y,:m,wkcode from worker w"
                                               " where w.wkcode = :w and not exists (select 1 from gzdata d"
                                               " where d.xyear = :y2 and d.xmonth = :m2 and d.wkcode = w.wkcode)"));
            for (const QString &code : kept)
                keep.bind(QStringLiteral(":y"), month.year)
                    .bind(QStringLiteral(":m"), month.month)
                    .bind(QStringLiteral(":w"), code)
                    .bind(QStringLiteral(":y2"), month.year)
                    .bind(QStringLiteral(":m2"), month.month)
                    .exec();
        }
        AuditLog::append(m_db, {AuditKind::WageRegenerated, WageMonthText(month),
                                QStringLiteral("删除%1条工资记录后按员工名册重新生成").arg(dropped)});
        t.commit();
    }
    load(month);
}

void WageSheet::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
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

QString WageSheet::cellText(int row, int item) const
{
    const size_t k = size_t(row) * m_items.size() + size_t(item);
    return m_storedText.value(k, storedText(m_values[k]));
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

const QList<FormulaFailure> &WageSheet::calculate(const Progress &progress)
{
    m_failures.clear();
    if (!m_loaded)
        return m_failures;
    // Asked of the database, not of the load: the month may have been closed since.
    ClosedMonths::refuseIfClosed(m_db, m_month, QStringLiteral("计算"));
    MonthCalculation run(m_db, m_month, m_items, m_formula, m_workers);
    const qint64 calculated =
        run.run(m_values.data(), [this](size_t cell, std::optional<double> v) { return assign(cell, v); }, progress);
    m_failures = run.failures();
    m_yearNotes = run.yearNotes();
    m_jje = std::move(run.pieceAmounts());
    m_jsl = std::move(run.pieceQuantities());
    m_calcPrint = run.piecePrint();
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

    const int version = WageSheetWriter(m_db, *this).write(
        m_version, m_calculated ? std::optional<QString>(m_calcPrint) : std::nullopt,
        {m_calculated ? AuditKind::WageCalculated : AuditKind::WageSaved, WageMonthText(m_month), changesText()},
        progress);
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
