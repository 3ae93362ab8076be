/*
 * Keeps each process's dated prices in jjprice and answers which price holds on a day, falling
 * back to jjgx.price for a process with no row in jjprice. Single lookups go through Reader or
 * priceOn(), and bulk ones through a Snapshot that loads both tables once. Writes go through add()
 * and remove(), each in its own transaction. The *InTransaction functions instead write inside the
 * caller's transaction. Every write is logged and ends with followLatest(), so jjgx.price keeps
 * the price of the latest day.
 */
#include "masterdata/PriceBook.h"

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/CodeKey.h"
#include "store/DBFun.h"
#include "store/DbDate.h"
#include "store/DisplayFormat.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// Decimal places a price may carry; shared by parsePrice() and check().
constexpr int kPriceDecimals = 5;

// Map key for one process: the two CodeKey() results joined by a NUL character. Without the
// separator, spec "1" with process "23" would meet spec "12" with process "3" (given that neither
// code holds a NUL).
QString seriesKey(const QString &gzcode, const QString &gxcode)
{
    return CodeKey(gzcode) + QChar(0) + CodeKey(gxcode);
}

// Converts a generic DatedEntry into a PriceEntry, reading the columns in table()'s order: key 0
// is gzcode, key 1 is gxcode, value 0 is the price and value 1 is the provisional flag (nonzero
// means true).
PriceEntry entryOf(const DatedEntry &e)
{
    return {e.key.value(0).toString(), e.key.value(1).toString(), e.from, e.values.value(0).toDouble(),
            e.values.value(1).toInt() != 0};
}

PriceOn found(const PriceEntry &e)
{
    PriceOn p;
    p.found = true;
    p.price = e.price;
    p.provisional = e.provisional;
    p.from = e.from;
    return p;
}

// The row stored for exactly this day, or nullopt. check(), add() and remove() use it to see what
// already holds that day.
std::optional<PriceEntry> storedOn(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode,
                                   const QDate &from)
{
    SqlQuery q(db, QStringLiteral("select gzcode, gxcode, dt, price, provisional from jjprice"
                                  " where gzcode = :gz and gxcode = :gx and dt = :dt"));
    q.bind(QStringLiteral(":gz"), gzcode).bind(QStringLiteral(":gx"), gxcode).bind(QStringLiteral(":dt"),
                                                                                DbDateText(from));
    q.exec();
    if (!q.next())
        return std::nullopt;
    PriceEntry e{q.value(0).toString(), q.value(1).toString(), DateFromDb(q.value(2)), q.value(3).toDouble(),
                 q.value(4).toInt() != 0};
    q.raw().finish();
    return e;
}

// A process the book has no price of (written by an older program or another tool straight into
// the catalogue) is priced by its catalogue price from the start, as the book's upgrade would have
// done.
std::optional<PriceEntry> implicitEntry(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode)
{
    // The not-exists clause makes this answer only while jjprice has no row at all for the
    // process. Once any price is added, the catalogue column stops counting here.
    SqlQuery q(db, QStringLiteral("select x.gzcode, x.gxcode, x.price from jjgx x where x.gzcode = :gz and x.gxcode = :gx"
                                  " and not exists (select 1 from jjprice p where p.gzcode = x.gzcode"
                                  " and p.gxcode = x.gxcode)"));
    q.bind(QStringLiteral(":gz"), gzcode).bind(QStringLiteral(":gx"), gxcode).exec();
    if (!q.next())
        return std::nullopt;
    PriceEntry e{q.value(0).toString(), q.value(1).toString(), DatedValues::earliest(), q.value(2).toDouble(), false};
    q.raw().finish();
    return e;
}

// The implicit price stored, before a price is added beside it: records before the new price's
// day keep theirs.
void storeImplicit(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode)
{
    // The insert-select does nothing when the process already has a row in jjprice, or when jjgx
    // has no such process. A null catalogue price is stored as 0. Without this row, the first
    // added price would end the implicit price, and days before it would have no price.
    SqlQuery(db, QStringLiteral("insert into jjprice(gzcode, gxcode, dt, price, provisional)"
                                " select x.gzcode, x.gxcode, :d, coalesce(x.price, 0), 0 from jjgx x"
                                " where x.gzcode = :gz and x.gxcode = :gx and not exists (select 1 from jjprice p"
                                " where p.gzcode = x.gzcode and p.gxcode = x.gxcode)"))
        .bind(QStringLiteral(":d"), DbDateText(DatedValues::earliest()))
        .bind(QStringLiteral(":gz"), gzcode)
        .bind(QStringLiteral(":gx"), gxcode)
        .exec();
}

// How the operation log names a price: "规格0001 工序[01]裁剪 2015-03-01起".
QString logObject(const QSqlDatabase &db, const PriceEntry &e)
{
    // Reads the process name for the log text; a process missing from jjgx gives an empty name.
    const QString name = SqlQuery(db, QStringLiteral("select gxname from jjgx where gzcode = :gz and gxcode = :gx"))
                             .bind(QStringLiteral(":gz"), e.gzcode)
                             .bind(QStringLiteral(":gx"), e.gxcode)
                             .scalar()
                             .toString();
    return QStringLiteral("规格%1 工序%2 %3起").arg(e.gzcode, BracketText(e.gxcode, name), PriceBook::dayText(e.from));
}

QString flagText(bool provisional)
{
    return provisional ? QStringLiteral("是") : QStringLiteral("否");
}

QString logText(const PriceEntry &e)
{
    return QStringLiteral("计件单价：%1；暂定：%2").arg(PriceBook::priceText(e.price), flagText(e.provisional));
}

// jjgx.price: the price of the latest day, for whoever reads the file.
void followLatest(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode)
{
    // Takes the price with the greatest dt. When no row is left, the price is 0, not the old
    // value.
    SqlQuery(db, QStringLiteral("update jjgx set price = coalesce((select p.price from jjprice p"
                                " where p.gzcode = jjgx.gzcode and p.gxcode = jjgx.gxcode order by p.dt desc limit 1), 0)"
                                " where gzcode = :gz and gxcode = :gx"))
        .bind(QStringLiteral(":gz"), gzcode)
        .bind(QStringLiteral(":gx"), gxcode)
        .exec();
}

void insertRow(const QSqlDatabase &db, const PriceEntry &e)
{
    SqlQuery(db, QStringLiteral("insert into jjprice(gzcode, gxcode, dt, price, provisional)"
                                " values(:gz, :gx, :dt, :price, :prov)"))
        .bind(QStringLiteral(":gz"), e.gzcode)
        .bind(QStringLiteral(":gx"), e.gxcode)
        .bind(QStringLiteral(":dt"), DbDateText(e.from))
        .bind(QStringLiteral(":price"), e.price)
        .bind(QStringLiteral(":prov"), e.provisional ? 1 : 0)
        .exec();
}

} // namespace

namespace PriceBook {

const DatedTable &table()
{
    // Built once on first call; column order here fixes the key and value indexes that entryOf()
    // reads.
    static const DatedTable t{QStringLiteral("jjprice"),
                              {QStringLiteral("gzcode"), QStringLiteral("gxcode")},
                              QStringLiteral("dt"),
                              {QStringLiteral("price"), QStringLiteral("provisional")}};
    return t;
}

QString what(const QString &gzcode, const QString &gxcode)
{
    return QStringLiteral("规格%1工序%2的工价").arg(gzcode, gxcode);
}

Reader::Reader(const QSqlDatabase &db) : m_db(db), m_lookup(db, table()) {}

PriceOn Reader::on(const QString &gzcode, const QString &gxcode, const QDate &day)
{
    // The lookup is asked first; its refusal text already names the process through what().
    const DatedResult r = m_lookup.on({gzcode, gxcode}, day, what(gzcode, gxcode));
    // Only a refusal with no first day, for a valid asked day, tries the catalogue price.
    // implicitEntry() then answers only if jjprice has no row for the process. Any other refusal
    // is passed through unchanged.
    if (!r && !r.first.isValid() && day.isValid())
        if (const std::optional<PriceEntry> e = implicitEntry(m_db, gzcode, gxcode))
            return found(*e);
    if (!r) {
        PriceOn p;
        p.refusal = r.refusal;
        return p;
    }
    return found(entryOf(*r.entry));
}

PriceOn priceOn(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode, const QDate &day)
{
    return Reader(db).on(gzcode, gxcode, day);
}

Snapshot Snapshot::load(const QSqlDatabase &db)
{
    Snapshot s;
    // Ordered by dt within each process, so every series' days are ascending, which indexOn()
    // relies on.
    SqlQuery q(db, QStringLiteral("select gzcode, gxcode, dt, price, provisional from jjprice"
                                  " order by gzcode, gxcode, dt"));
    q.exec();
    while (q.next()) {
        PriceEntry e{q.value(0).toString(), q.value(1).toString(), DateFromDb(q.value(2)), q.value(3).toDouble(),
                     q.value(4).toInt() != 0};
        Series &series = s.m_series[seriesKey(e.gzcode, e.gxcode)];
        series.days.append(e.from);
        series.entries.append(e);
    }
    // Processes with no row in jjprice get one entry on the earliest day at their catalogue price.
    // These keys never appear in the first pass, so each such series holds one entry.
    SqlQuery bare(db, QStringLiteral("select x.gzcode, x.gxcode, x.price from jjgx x where not exists (select 1 from"
                                     " jjprice p where p.gzcode = x.gzcode and p.gxcode = x.gxcode)"));
    bare.exec();
    while (bare.next()) {
        const PriceEntry e{bare.value(0).toString(), bare.value(1).toString(), DatedValues::earliest(),
                           bare.value(2).toDouble(), false};
        Series &series = s.m_series[seriesKey(e.gzcode, e.gxcode)];
        series.days.append(e.from);
        series.entries.append(e);
    }
    return s;
}

PriceOn Snapshot::on(const QString &gzcode, const QString &gxcode, const QDate &day) const
{
    return on(prices(gzcode, gxcode), gzcode, gxcode, day);
}

Snapshot::Prices Snapshot::prices(const QString &gzcode, const QString &gxcode) const
{
    const auto it = m_series.find(seriesKey(gzcode, gxcode));
    return it == m_series.end() ? nullptr : &it->second;
}

// prices comes from prices() on this same snapshot; gzcode and gxcode only name the process in a
// refusal.
PriceOn Snapshot::on(Prices prices, const QString &gzcode, const QString &gxcode, const QDate &day) const
{
    PriceOn p;
    if (!prices) {
        // No series: the refusal carries an invalid first day, as the lookup's does when nothing
        // is stored.
        p.refusal = DatedValues::refusal(what(gzcode, gxcode), day, QDate());
        return p;
    }
    const qsizetype at = DatedValues::indexOn(prices->days, day);
    // A negative index means the asked day has no entry to use; the refusal then names the series'
    // first day.
    if (at < 0) {
        p.refusal = DatedValues::refusal(what(gzcode, gxcode), day, prices->days.first());
        return p;
    }
    return found(prices->entries.at(at));
}

// Falls back to the implicit catalogue price only when jjprice gives nothing, so the result is
// never a mix of the two.
QList<PriceEntry> series(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode)
{
    DatedLookup lookup(db, table());
    QList<PriceEntry> entries;
    for (const DatedEntry &e : lookup.series({gzcode, gxcode}))
        entries << entryOf(e);
    if (entries.isEmpty())
        if (const std::optional<PriceEntry> e = implicitEntry(db, gzcode, gxcode))
            entries << *e;
    return entries;
}

QString parsePrice(const QString &text, double *price)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("请填写计件单价");
    // A negative digit count is taken as refusal before the conversion; the C locale then requires
    // '.' as the decimal point whatever the user's locale.
    const int digits = SignificantDigits(t);
    bool ok = digits >= 0;
    const double d = ok ? QLocale::c().toDouble(t, &ok) : 0;
    if (!ok || !std::isfinite(d))
        return QStringLiteral("“%1”不是有效的单价").arg(t);
    // Trailing zeros don't count as decimals: "1.2300000" keeps "23" (2 places) and passes, while
    // "0.123456" keeps 6 places and is refused.
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        QString decimals = t.mid(point + 1);
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        if (decimals.size() > kPriceDecimals)
            return QStringLiteral("单价最多%1位小数").arg(kPriceDecimals);
    }
    if (digits > kMaxSignificantDigits)
        return QStringLiteral("单价最多%1位有效数字").arg(kMaxSignificantDigits);
    if (std::fabs(d) > kLargestAmount)
        return QStringLiteral("单价超出范围");
    *price = d == 0 ? 0.0 : d;
    return QString();
}

QString check(const QSqlDatabase &db, const PriceEntry &e)
{
    if (!ProcessExists(db, e.gzcode, e.gxcode))
        return QStringLiteral("工序不存在");
    if (!e.from.isValid() || e.from < DatedValues::earliest())
        return QStringLiteral("起始日期无效");
    if (!std::isfinite(e.price) || std::fabs(e.price) > kLargestAmount)
        return QStringLiteral("单价超出范围");
    // Refuses a value that does not round to kPriceDecimals places, within a relative tolerance of
    // floating point noise. For 1.2 the tolerance is 1e-9 and 1.2 passes. 1.234567 rounds to
    // 1.23457, a difference of about 3e-6, and is refused.
    if (std::fabs(RoundFixed(kPriceDecimals, e.price) - e.price) > 1e-9 * std::max(1.0, std::fabs(e.price)))
        return QStringLiteral("单价最多%1位小数").arg(kPriceDecimals);
    // Only a non-provisional price on the same day blocks; a provisional one is allowed so add()
    // can settle it.
    if (const std::optional<PriceEntry> there = storedOn(db, e.gzcode, e.gxcode, e.from);
        there && !there->provisional)
        return QStringLiteral("%1在%2已有工价%3，同一天只能有一个工价")
            .arg(what(e.gzcode, e.gxcode), dayText(e.from), priceText(there->price));
    return QString();
}

Added add(const QSqlDatabase &db, const PriceEntry &entry)
{
    Transaction t(db);
    // Runs before check(), so the implicit row is already stored. For a process priced only by its
    // catalogue, an entry on the earliest day therefore meets that row, which is not provisional,
    // and is refused.
    storeImplicit(db, entry.gzcode, entry.gxcode);
    // Checked where nothing can come in between: a price of the day added meanwhile is seen.
    if (const QString refusal = check(db, entry); !refusal.isEmpty())
        throw AppError(refusal);
    // Passing check() means any row found here is provisional, so this branch settles it in place.
    const std::optional<PriceEntry> provisional = storedOn(db, entry.gzcode, entry.gxcode, entry.from);
    Added added = Added::New;
    if (provisional) {
        SqlQuery(db, QStringLiteral("update jjprice set price = :price, provisional = :prov"
                                    " where gzcode = :gz and gxcode = :gx and dt = :dt"))
            .bind(QStringLiteral(":price"), entry.price)
            .bind(QStringLiteral(":prov"), entry.provisional ? 1 : 0)
            .bind(QStringLiteral(":gz"), entry.gzcode)
            .bind(QStringLiteral(":gx"), entry.gxcode)
            .bind(QStringLiteral(":dt"), DbDateText(entry.from))
            .exec();
        QStringList changes;
        // Both sides are logged. A change that comes back empty is dropped, and with none left the
        // log says "没有改变". The "before" flag is always 是, since only a provisional row gets here.
        for (const QString &c :
             {AuditLog::change(QStringLiteral("计件单价"), priceText(provisional->price), priceText(entry.price)),
              AuditLog::change(QStringLiteral("暂定"), flagText(true), flagText(entry.provisional))})
            if (!c.isEmpty())
                changes << c;
        AuditLog::append(db, {AuditKind::PriceSettled, logObject(db, entry),
                              changes.isEmpty() ? QStringLiteral("没有改变") : changes.join(QStringLiteral("；"))});
        added = Added::Settled;
    } else {
        insertRow(db, entry);
        AuditLog::append(db, {AuditKind::PriceAdded, logObject(db, entry), logText(entry)});
    }
    // Runs in both branches: the new or settled day may now be the latest.
    followLatest(db, entry.gzcode, entry.gxcode);
    t.commit();
    return added;
}

void remove(const QSqlDatabase &db, const PriceEntry &read)
{
    Transaction t(db);
    const std::optional<PriceEntry> stored = storedOn(db, read.gzcode, read.gxcode, read.from);
    // Deletes only the row exactly as the caller read it. A price or flag changed meanwhile, or a
    // row already gone, raises StaleDataError and nothing is deleted.
    if (!stored || stored->price != read.price || stored->provisional != read.provisional)
        throw StaleDataError::record();
    const qint64 prices = SqlQuery(db, QStringLiteral("select count(*) from jjprice where gzcode = :gz and gxcode = :gx"))
                              .bind(QStringLiteral(":gz"), read.gzcode)
                              .bind(QStringLiteral(":gx"), read.gxcode)
                              .scalar()
                              .toLongLong();
    // The row to delete counts itself, so at least one other price must remain. A process is never
    // left with an empty book, which would bring its catalogue price back from the earliest day.
    if (prices <= 1)
        throw AppError(QStringLiteral("工序至少要有一个工价；请先增加正确的工价，再删除这一个"));
    SqlQuery(db, QStringLiteral("delete from jjprice where gzcode = :gz and gxcode = :gx and dt = :dt"))
        .bind(QStringLiteral(":gz"), read.gzcode)
        .bind(QStringLiteral(":gx"), read.gxcode)
        .bind(QStringLiteral(":dt"), DbDateText(read.from))
        .exec();
    AuditLog::append(db, {AuditKind::PriceDeleted, logObject(db, read), logText(read)});
    followLatest(db, read.gzcode, read.gxcode);
    t.commit();
}

// No check() and no transaction of its own: the caller must validate the entry and hold the
// transaction. The optional source is appended to the log text.
void insertInTransaction(const QSqlDatabase &db, const PriceEntry &entry, const QString &source)
{
    insertRow(db, entry);
    QString text = logText(entry);
    if (!source.isEmpty())
        text += QStringLiteral("；来源：") + source;
    AuditLog::append(db, {AuditKind::PriceAdded, logObject(db, entry), text});
    followLatest(db, entry.gzcode, entry.gxcode);
}

void copyInTransaction(const QSqlDatabase &db, const QString &sourceSpec, const QString &targetSpec)
{
    // All rows are read first, and the query is closed by leaving the block before any row is
    // inserted into the same table.
    QList<PriceEntry> copied;
    {
        SqlQuery q(db, QStringLiteral("select gxcode, dt, price, provisional from jjprice where gzcode = :gz"
                                      " order by gxcode, dt"));
        q.bind(QStringLiteral(":gz"), sourceSpec).exec();
        while (q.next())
            copied.append({targetSpec, q.value(0).toString(), DateFromDb(q.value(1)), q.value(2).toDouble(),
                           q.value(3).toInt() != 0});
    }
    // Only jjprice rows are copied. A source process priced only by its catalogue keeps that
    // status in the target spec, through the copied jjgx.price.
    for (const PriceEntry &e : std::as_const(copied))
        insertInTransaction(db, e, QStringLiteral("复制规格%1").arg(sourceSpec));
}

void removeProcessInTransaction(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode)
{
    // Removes every price of the process without logging each one; the caller logs the process's
    // deletion.
    SqlQuery(db, QStringLiteral("delete from jjprice where gzcode = :gz and gxcode = :gx"))
        .bind(QStringLiteral(":gz"), gzcode)
        .bind(QStringLiteral(":gx"), gxcode)
        .exec();
}

QString priceText(double price)
{
    return FormatFloat(price, DisplayFormats::Price);
}

// The earliest day is the marker of an implicit or from-the-start price, shown as "最早" instead of
// a date.
QString dayText(const QDate &day)
{
    return day == DatedValues::earliest() ? QStringLiteral("最早") : day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace PriceBook
