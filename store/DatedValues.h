#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>

class SqlQuery;

// Values that hold from a date on: a wage parameter (the minimum wage, a contribution rate), a
// process's price. A series of them (one parameter; one spec's process) keeps every value with
// the date it holds from; a value valid later is added beside the earlier ones and never
// replaces them, so that a month calculated again a year later reads what was valid then.
//
// The one rule, for every kind of dated value: the value valid on day D is the one with the
// latest date on or before D. A wage sheet asks on the first day of its month, a record on its
// own date. Before the first date of a series nothing is valid, and whatever needs the value
// is refused with the reason refusal() gives, never given a later value or a zero:
//
//   "工资参数“最低工资标准”在2015-01-01没有有效的值（最早的值从2015-07-01起）"
//
// A kind of dated value is a table (DatedTable): the columns that name a series (its key), the
// date a value holds from (a datetime column in the one text form, store/DbDate.h, at midnight)
// and the value's own columns. The wage parameters' table is WageParamValues::table():
//
//   DatedLookup lookup(db, WageParamValues::table());
//   const DatedResult r = lookup.on({QStringLiteral("最低工资标准")}, QDate(2015, 3, 1),
//                                   QStringLiteral("工资参数“最低工资标准”"));
//   if (!r)
//       throw AppError(r.refusal);
//   const double standard = r.entry->values[0].toDouble();
//
// A rate book of process prices would declare {"jjprice", {"gzcode", "gxcode"}, "dt", {"price",
// "provisional"}} and ask per record (on(), whose statement is prepared once and reused), for a
// whole day or month at once (allOn()), or inside a statement of its own over many records
// (validCondition()). Keys compare as their columns do (collate nocase: without regard to
// letter case). One value per series and date: the table's unique index on key and date
// keeps it so, and the writer refuses a second one with a message of its own.
struct DatedTable {
    QString table;      // the program's own names only (CheckedIdentifier)
    QStringList keys;   // at least one
    QString from;       // the date the value holds from
    QStringList values; // at least one
};

// One stored value of a series.
struct DatedEntry {
    QVariantList key; // as stored, in the order of DatedTable::keys
    QDate from;
    QVariantList values; // in the order of DatedTable::values
};

// The value valid on a day, or the reason there is none.
struct DatedResult {
    std::optional<DatedEntry> entry;
    QDate first;     // the series' first date; invalid when it has no value at all
    QString refusal; // empty when entry holds the value

    explicit operator bool() const { return entry.has_value(); }
};

namespace DatedValues {

// The rule on plain dates: of dates in ascending order, the index of the latest one not after
// on; -1 when on is before the first, when there are none, or when on is invalid.
qsizetype indexOn(const QList<QDate> &ascending, const QDate &on);

// Why nothing is valid on day on, for the series named what ("工资参数“最低工资标准”"): its
// first date is later ("…在2015-01-01没有有效的值（最早的值从2015-07-01起）"), or it has no value
// at all (first invalid: "没有…").
QString refusal(const QString &what, const QDate &on, const QDate &first);

} // namespace DatedValues

// Reads one DatedTable on one connection. Throws DbError.
class DatedLookup {
public:
    DatedLookup(const QSqlDatabase &db, DatedTable table);
    ~DatedLookup();
    DatedLookup(const DatedLookup &) = delete;
    DatedLookup &operator=(const DatedLookup &) = delete;

    const DatedTable &table() const { return m_table; }

    // The value of the series key (one value per key column) valid on day on; otherwise the
    // refusal, naming the series as what. Its statements are prepared at the first call and
    // reused, for asking once per record.
    DatedResult on(const QVariantList &key, const QDate &on, const QString &what);

    // Every series' value valid on day on, in key order, in one statement; series with no value
    // valid that day are left out.
    QList<DatedEntry> allOn(const QDate &on);
    // Every series' first date, in key order: with allOn(), the reasons for those left out.
    QList<DatedEntry> firstDates();

    // Every value of the series, oldest first.
    QList<DatedEntry> series(const QVariantList &key);

    // For a statement of the caller's own over many rows: the condition that the row of the
    // table named alias is the one of its series valid at dateExpression (a column such as
    // jjdata.dt, which may carry a time of day, or a placeholder bound with DbDateText), e.g.
    //   "p.dt = (select max(v.dt) from jjprice v where v.gzcode = p.gzcode and v.gxcode = p.gxcode
    //    and v.dt <= jjdata.dt)"
    // which the caller joins on the keys ("p.gzcode = jjdata.gzcode and ..."); a row with no
    // valid value finds none. The alias and the expression are the program's own text.
    static QString validCondition(const DatedTable &table, const QString &alias, const QString &dateExpression);

private:
    DatedEntry entryAt(SqlQuery &q, bool withValues) const;
    QString keyColumns(const QString &alias = QString()) const;
    QString keyMatch(const QString &alias, int firstPlaceholder) const;

    QSqlDatabase m_db;
    DatedTable m_table;
    std::unique_ptr<SqlQuery> m_valid, m_first; // prepared by on()
};
