#include "store/PieceTotals.h"

#include "store/CodeKey.h"
#include "store/Dialect.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/Period.h"
#include "store/RowReader.h"
#include "store/Sql.h"

#include <QCryptographicHash>
#include <charconv>
#include <QHash>
#include <algorithm>

namespace PieceTotals {

namespace {

// Quantities and amounts beyond this (in units of the record) are left to the records: their
// whole numbers could overflow a sum of many.
const char *const kLargest = "1e10";

QString col(const QString &prefix, const char *name)
{
    return prefix + QLatin1String(name);
}

// yyyymm of a record's date. The periods compare the date as text ("dt >= '2015-01-01' and dt
// < '2015-02-01'"), so a date that starts with yyyy-MM- and goes on with at least "01" lies in
// a run of whole months exactly when its yyyymm does. Anything else is month 0; no date, -1.
QString monthOf(const QSqlDatabase &db, const QString &p)
{
    const QString dt = col(p, "dt");
    const QString shaped = Dialect::isServer(db)
                               ? QStringLiteral("%1 ~ '^[0-9]{4}-[0-9]{2}-'").arg(dt)
                               : QStringLiteral("%1 glob '[0-9][0-9][0-9][0-9]-[0-9][0-9]-*'").arg(dt);
    return QStringLiteral("(case when %1 is null then -1 when %2 and substr(%1,9) >= '01'"
                          " then cast(substr(%1,1,4) || substr(%1,6,2) as integer) else 0 end)")
        .arg(dt, shaped);
}

// A number as a whole count of units (scale 100 or 10000), 0 when it is left to the records.
QString scaled(const QString &v, int scale)
{
    return QStringLiteral("(case when abs(%1) < %2 then cast(round(%1*%3) as bigint) else 0 end)")
        .arg(v, QLatin1String(kLargest))
        .arg(scale);
}

// Whether the number is a whole count of units, give or take what the multiplication rounds.
QString fits(const QString &v, int scale)
{
    return QStringLiteral("(abs(%1) < %2 and abs(%1*%3 - round(%1*%3)) <= 1e-6 + 1e-15*abs(%1*%3))")
        .arg(v, QLatin1String(kLargest))
        .arg(scale);
}

QString code(const QString &p, const char *name)
{
    return QStringLiteral("coalesce(%1,'')").arg(col(p, name));
}

// The key of the totals row a record counts in, as "ym = ... and wkcode = ... ...".
QString keyOf(const QSqlDatabase &db, const QString &p)
{
    return QStringLiteral("ym = %1 and wkcode = %2 and gzcode = %3 and gxcode = %4")
        .arg(monthOf(db, p), code(p, "wkcode"), code(p, "gzcode"), code(p, "gxcode"));
}

QString addRecord(const QSqlDatabase &db, const QString &p)
{
    return QStringLiteral("insert into jjsum(ym, wkcode, gzcode, gxcode, n, sl, je, odd)"
                          " values(%1, %2, %3, %4, 1, %5, %6, %7)"
                          " on conflict(ym, wkcode, gzcode, gxcode) do update set n = jjsum.n + excluded.n,"
                          " sl = jjsum.sl + excluded.sl, je = jjsum.je + excluded.je, odd = jjsum.odd + excluded.odd")
        .arg(monthOf(db, p), code(p, "wkcode"), code(p, "gzcode"), code(p, "gxcode"), quantityUnits(p),
             amountFen(p), oddRecord(p));
}

QStringList dropRecord(const QSqlDatabase &db, const QString &p)
{
    const QString key = keyOf(db, p);
    return {QStringLiteral("update jjsum set n = n - 1, sl = sl - %1, je = je - %2, odd = odd - %3 where %4")
                .arg(quantityUnits(p), amountFen(p), oddRecord(p), key),
            QStringLiteral("delete from jjsum where %1 and n = 0").arg(key)};
}

// The columns a trigger watches: price, operator and order number do not count.
const char *const kCounted = "dt, gzcode, gxcode, wkcode, sl, je";

QStringList sqliteTriggers(const QSqlDatabase &db)
{
    const QString add = addRecord(db, QStringLiteral("new."));
    const QStringList drop = dropRecord(db, QStringLiteral("old."));
    return {
        QStringLiteral("create trigger tr_jjsum_add after insert on jjdata begin %1; end").arg(add),
        QStringLiteral("create trigger tr_jjsum_drop after delete on jjdata begin %1; %2; end").arg(drop[0], drop[1]),
        QStringLiteral("create trigger tr_jjsum_change after update of %1 on jjdata begin %2; %3; %4; end")
            .arg(QLatin1String(kCounted), drop[0], drop[1], add),
    };
}

// On the server the totals follow a whole statement at once: its rows (the transition tables
// "added" and "gone") are grouped by totals row and applied in one statement each. An import of
// a few hundred thousand records then costs one grouped write at its end, and takes the totals
// rows (which other clerks' saves need) only for that moment, not from its first record on.
QString serverGrouped(const QSqlDatabase &db, const QString &table)
{
    return QStringLiteral("select %1 as ym, %2 as wkcode, %3 as gzcode, %4 as gxcode, count(*) as n,"
                          " sum(%5) as sl, sum(%6) as je, sum(%7) as odd from %8 group by 1, 2, 3, 4")
        .arg(monthOf(db, QString()), code(QString(), "wkcode"), code(QString(), "gzcode"), code(QString(), "gxcode"),
             quantityUnits(), amountFen(), oddRecord(), table);
}

// On the server: the totals rows a statement has just emptied, and only those (none are left
// once the statement is done), in an index of their own.
void emptyIndex(const QSqlDatabase &db)
{
    // Asked first: "if not exists" has the server print a notice when it is there.
    if (SqlQuery(db, QStringLiteral("select 1 where to_regclass('ix_jjsum_empty') is not null")).scalar().isValid())
        return;
    SqlQuery::run(db, QStringLiteral("create index ix_jjsum_empty on jjsum(ym) where n = 0"));
}

QStringList serverTriggers(const QSqlDatabase &db)
{
    const QString add = QStringLiteral("insert into jjsum(ym, wkcode, gzcode, gxcode, n, sl, je, odd) %1"
                                       " on conflict(ym, wkcode, gzcode, gxcode) do update set n = jjsum.n + excluded.n,"
                                       " sl = jjsum.sl + excluded.sl, je = jjsum.je + excluded.je,"
                                       " odd = jjsum.odd + excluded.odd")
                            .arg(serverGrouped(db, QStringLiteral("added")));
    // Two statements: one statement does not see its own update. The rows left empty are found
    // through their own small index (emptyIndex), not by joining the statement's rows again: the
    // server, which takes empty rows for rare, would otherwise rescan those rows once per empty
    // row, and a statement deleting a few hundred thousand records would never end.
    const QString gone = serverGrouped(db, QStringLiteral("gone"));
    const QString same = QStringLiteral("s.ym = g.ym and s.wkcode = g.wkcode and s.gzcode = g.gzcode and s.gxcode = g.gxcode");
    const QString drop = QStringLiteral("update jjsum s set n = s.n - g.n, sl = s.sl - g.sl, je = s.je - g.je,"
                                        " odd = s.odd - g.odd from (%1) g where %2;"
                                        " delete from jjsum where n = 0")
                             .arg(gone, same);
    const auto function = [](const char *name, const QString &body) {
        return QStringLiteral("create or replace function %1() returns trigger language plpgsql as $$ begin %2; return null; end $$")
            .arg(QLatin1String(name), body);
    };
    return {
        function("tr_jjsum_add", add),
        function("tr_jjsum_drop", drop),
        function("tr_jjsum_change", drop + QStringLiteral("; ") + add),
        QStringLiteral("create trigger tr_jjsum_add after insert on jjdata referencing new table as added"
                       " for each statement execute function tr_jjsum_add()"),
        QStringLiteral("create trigger tr_jjsum_drop after delete on jjdata referencing old table as gone"
                       " for each statement execute function tr_jjsum_drop()"),
        QStringLiteral("create trigger tr_jjsum_change after update on jjdata referencing old table as gone"
                       " new table as added for each statement execute function tr_jjsum_change()"),
    };
}

// Every record's totals row, grouped from jjdata: ym, the codes, n, sl, je, odd.
QString grouped(const QSqlDatabase &db)
{
    return QStringLiteral("select %1 as ym, %2 collate nocase as wkcode, %3 collate nocase as gzcode,"
                          " %4 collate nocase as gxcode, count(*) as n, sum(%5) as sl, sum(%6) as je, sum(%7) as odd"
                          " from jjdata group by 1, 2, 3, 4")
        .arg(monthOf(db, QString()), code(QString(), "wkcode"), code(QString(), "gzcode"), code(QString(), "gxcode"),
             quantityUnits(), amountFen(), oddRecord());
}

} // namespace

QString quantityUnits(const QString &prefix)
{
    return scaled(col(prefix, "sl"), 10000);
}

QString amountFen(const QString &prefix)
{
    return scaled(col(prefix, "je"), 100);
}

QString oddRecord(const QString &prefix)
{
    return QStringLiteral("(case when %1 is not null and %2 is not null and %3 is not null and %4 and %5"
                          " then 0 else 1 end)")
        .arg(col(prefix, "wkcode"), col(prefix, "gzcode"), col(prefix, "gxcode"), fits(col(prefix, "sl"), 10000),
             fits(col(prefix, "je"), 100));
}

void install(const QSqlDatabase &db)
{
    using FieldLimits::Code;
    SqlQuery::run(db, QStringLiteral("create table if not exists jjsum ("
                                     " ym integer not null,"
                                     " wkcode varchar(%1) collate nocase not null,"
                                     " gzcode varchar(%1) collate nocase not null,"
                                     " gxcode varchar(%1) collate nocase not null,"
                                     " n bigint not null,"
                                     " sl bigint not null,"
                                     " je bigint not null,"
                                     " odd bigint not null,"
                                     " primary key (ym, wkcode, gzcode, gxcode))%2")
                          .arg(Code)
                          .arg(Dialect::isServer(db) ? QString() : QStringLiteral(" without rowid")));
    if (Dialect::isServer(db))
        emptyIndex(db);
    rebuild(db);
}

void suspend(const QSqlDatabase &db)
{
    if (Dialect::isServer(db)) {
        // Asked first: "drop trigger if exists" has the server print a notice when there is none.
        // (tr_jjsum: the one row trigger of databases made before the statement triggers.)
        for (const char *name : {"tr_jjsum", "tr_jjsum_add", "tr_jjsum_drop", "tr_jjsum_change"}) {
            SqlQuery there(db, QStringLiteral("select 1 from pg_trigger where tgname = :n and tgrelid = cast('jjdata' as regclass)"));
            there.bind(QStringLiteral(":n"), QString::fromLatin1(name));
            if (there.scalar().isValid())
                SqlQuery::run(db, QStringLiteral("drop trigger %1 on jjdata").arg(QLatin1String(name)));
        }
        return;
    }
    for (const char *name : {"tr_jjsum_add", "tr_jjsum_drop", "tr_jjsum_change"})
        SqlQuery::run(db, QStringLiteral("drop trigger if exists %1").arg(QLatin1String(name)));
}

void renewTriggers(const QSqlDatabase &db)
{
    suspend(db);
    if (Dialect::isServer(db))
        emptyIndex(db);
    for (const QString &sql : Dialect::isServer(db) ? serverTriggers(db) : sqliteTriggers(db))
        SqlQuery::run(db, sql);
}

void rebuild(const QSqlDatabase &db)
{
    suspend(db);
    SqlQuery::run(db, QStringLiteral("delete from jjsum"));
    SqlQuery::run(db, QStringLiteral("insert into jjsum(ym, wkcode, gzcode, gxcode, n, sl, je, odd) ") + grouped(db));
    for (const QString &sql : Dialect::isServer(db) ? serverTriggers(db) : sqliteTriggers(db))
        SqlQuery::run(db, sql);
}

qint64 mismatches(const QSqlDatabase &db)
{
    const QString kept = QStringLiteral("select ym, wkcode, gzcode, gxcode, n, sl, je, odd from jjsum");
    const QString fresh = grouped(db);
    // The records are grouped once (a table expression named twice is made once, on either
    // engine); a row kept with other sums is in both differences, and its key counts once.
    return SqlQuery(db, QStringLiteral("with fresh as (%2) select count(*) from ("
                                       "select ym, wkcode, gzcode, gxcode from (%1 except select * from fresh) a"
                                       " union select ym, wkcode, gzcode, gxcode from (select * from fresh except %1) b) d")
                            .arg(kept, fresh))
        .scalar()
        .toLongLong();
}

qint64 mend(const QSqlDatabase &db)
{
    const qint64 found = mismatches(db);
    if (found > 0)
        rebuild(db);
    return found;
}

QMap<int, MonthSum> monthSums(const QSqlDatabase &db, bool fromRecords)
{
    const QString sums = QStringLiteral("select ym, cast(%1 as bigint), cast(sum(sl) as bigint), cast(sum(je) as bigint),"
                                        " cast(sum(odd) as bigint) from ")
                             .arg(fromRecords ? QStringLiteral("count(*)") : QStringLiteral("sum(n)"));
    const QString source = fromRecords ? QStringLiteral("(select %1 as ym, %2 as sl, %3 as je, %4 as odd from jjdata) r")
                                             .arg(monthOf(db, QString()), quantityUnits(), amountFen(), oddRecord())
                                       : QStringLiteral("jjsum");
    QMap<int, MonthSum> found;
    SqlQuery q(db, sums + source + QStringLiteral(" group by ym"));
    q.exec();
    while (q.next())
        found.insert(q.value(0).toInt(), MonthSum{q.value(1).toLongLong(), q.value(2).toLongLong(),
                                                  q.value(3).toLongLong(), q.value(4).toLongLong()});
    return found;
}

QList<int> monthsUnlike(const QSqlDatabase &from, const QSqlDatabase &to)
{
    const QMap<int, MonthSum> records = monthSums(from, true);
    const QMap<int, MonthSum> totals = monthSums(to, false);
    QList<int> unlike;
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        if (totals.value(it.key()) != it.value())
            unlike << it.key();
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        if (!records.contains(it.key()))
            unlike << it.key();
    std::sort(unlike.begin(), unlike.end());
    return unlike;
}

bool usable(const QSqlDatabase &db)
{
    return !SqlQuery(db, QStringLiteral("select 1 from jjsum where ym = 0 limit 1")).scalar().isValid();
}

bool monthByWorker(const QSqlDatabase &db, const WageMonth &month, QList<std::pair<QString, WorkerSum>> *byWorker)
{
    byWorker->clear();
    if (!usable(db))
        return false;
    RowReader r(db,
                QStringLiteral("select wkcode, cast(sum(je) as bigint), cast(sum(sl) as bigint),"
                               " cast(sum(odd) as bigint) from jjsum where ym = :ym group by wkcode"),
                {{QStringLiteral(":ym"), monthKey(month)}});
    // Whole numbers as the cells hold them, no QVariant each.
    const auto whole = [&r](int column) {
        const RowReader::Cell c = r.cell(column);
        return c.kind == RowReader::Cell::Integer ? c.integer
               : c.kind == RowReader::Cell::Null  ? qint64(0)
                                                  : r.value(column).toLongLong();
    };
    while (r.next()) {
        if (whole(3) != 0) {
            byWorker->clear();
            return false;
        }
        const RowReader::Cell code = r.cell(0);
        if (code.kind == RowReader::Cell::Null || (code.kind == RowReader::Cell::Text && code.size == 0))
            continue;
        byWorker->append({code.kind == RowReader::Cell::Text ? QString::fromUtf8(code.text, code.size)
                                                             : r.value(0).toString(),
                          WorkerSum{whole(1), whole(2)}});
    }
    return true;
}

namespace {

QString digest(QStringList lines)
{
    std::sort(lines.begin(), lines.end());
    return QString::fromLatin1(
        QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// digest() of the lines "code\tamount\tquantity" (code as CodeKey, whole fen and units) of the
// workers with piece-work, made as UTF-8 straight away: the totals come grouped by code, so the
// lines are in order as a rule and only checked. UTF-8 bytes order as the characters do, which is
// the order of the texts unless a code holds a character beyond the basic plane: those go the
// long way, so that the print stays the one saved months were given.
QString totalsDigest(const QList<std::pair<QString, WorkerSum>> &sums)
{
    std::vector<QByteArray> lines;
    lines.reserve(size_t(sums.size()));
    for (const auto &[code, sum] : sums) {
        if (sum.je == 0 && sum.sl == 0)
            continue;
        for (const QChar c : code)
            if (c.isSurrogate()) {
                QStringList texts;
                for (const auto &[code, sum] : sums)
                    if (sum.je != 0 || sum.sl != 0)
                        texts << CodeKey(code) + QLatin1Char('\t') + QString::number(sum.je) + QLatin1Char('\t') +
                                     QString::number(sum.sl);
                return digest(std::move(texts));
            }
        QByteArray line = CodeKey(code).toUtf8();
        char number[48];
        char *end = number;
        *end++ = '\t';
        end = std::to_chars(end, number + sizeof number, sum.je).ptr;
        *end++ = '\t';
        end = std::to_chars(end, number + sizeof number, sum.sl).ptr;
        line.append(number, end - number);
        lines.push_back(std::move(line));
    }
    if (!std::is_sorted(lines.begin(), lines.end()))
        std::sort(lines.begin(), lines.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            hash.addData(QByteArrayView("\n", 1));
        hash.addData(lines[i]);
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

MonthAmounts monthAmounts(const QSqlDatabase &db, const WageMonth &month)
{
    MonthAmounts result;
    QStringList lines;
    QList<std::pair<QString, WorkerSum>> sums;
    if (monthByWorker(db, month, &sums)) {
        result.byWorker.reserve(sums.size());
        for (const auto &[code, sum] : sums)
            result.byWorker.append({code, amountOf(sum.je), quantityOf(sum.sl)});
        result.print = totalsDigest(sums);
        return result;
    }
    // The records themselves, when the totals cannot answer for the month.
    QVariantMap binds;
    Period::month(month).bindInto(&binds);
    RowReader r(db,
                QStringLiteral("select wkcode, sum(je), sum(sl) from jjdata where ") + Period::condition() +
                    QStringLiteral(" group by wkcode"),
                binds);
    QHash<QString, std::pair<double, double>> byCode;
    while (r.next()) {
        if (r.value(0).isNull())
            continue;
        const QString code = r.value(0).toString();
        const double amount = r.value(1).toDouble(), quantity = r.value(2).toDouble();
        result.byWorker.append({code, amount, quantity});
        if (!code.isEmpty()) {
            auto &sum = byCode[CodeKey(code)];
            sum.first += amount;
            sum.second += quantity;
        }
    }
    for (auto it = byCode.cbegin(); it != byCode.cend(); ++it)
        if (it->first != 0 || it->second != 0)
            lines << QStringLiteral("%1\t%2\t%3")
                         .arg(it.key(), QString::number(it->first, 'g', 17), QString::number(it->second, 'g', 17));
    result.print = digest(std::move(lines));
    return result;
}

QString monthPrint(const QSqlDatabase &db, const WageMonth &month)
{
    return monthAmounts(db, month).print;
}

QList<std::pair<QString, double>> monthOvertimeByWorker(const QSqlDatabase &db, const WageMonth &month)
{
    QVariantMap binds;
    Period::month(month).bindInto(&binds);
    RowReader r(db,
                QStringLiteral("select wkcode, sum(je) from jjdata where jbkind <> 0 and ") + Period::condition() +
                    QStringLiteral(" group by wkcode"),
                binds);
    QList<std::pair<QString, double>> parts;
    while (r.next())
        if (!r.value(0).isNull())
            parts.append({r.value(0).toString(), RoundMoney(r.value(1).toDouble())});
    return parts;
}

QString workedInPeriod(const QString &workerColumn)
{
    return QStringLiteral("exists (select 1 from jjdata j where j.wkcode = %1 and %2)")
        .arg(workerColumn, Period::condition(QStringLiteral("j.dt")));
}

int monthKey(const WageMonth &month)
{
    return month.year * 100 + month.month;
}

Period wholeMonths(const Period &period)
{
    if (!period.isValid() || period.first.year() < 1000 || period.last.year() > 9999)
        return Period{};
    const QDate first = period.first.day() == 1 ? period.first
                                                : QDate(period.first.year(), period.first.month(), 1).addMonths(1);
    const QDate last = period.last.day() == period.last.daysInMonth()
                           ? period.last
                           : QDate(period.last.year(), period.last.month(), 1).addDays(-1);
    return first <= last ? Period{first, last} : Period{};
}

} // namespace PieceTotals
