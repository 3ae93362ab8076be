#pragma once

#include "store/WageMonth.h"

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

struct Period;

// The piece-work totals per calendar month, worker, spec and process (table jjsum), kept up to
// date by triggers on jjdata in the transaction of every write, whichever program or path
// writes. A year's summary or a month's wages read a few hundred thousand of these rows
// instead of millions of records.
//
// Quantities are kept in ten-thousandths and amounts in fen, as whole numbers: sums are exact
// and the same in any order, however often a record is changed. A record that does not fit
// (a code or number missing, a quantity with more than four decimals, an amount with more than
// two, a number beyond 1e10) is counted in odd, and its month's totals are then read from the
// records instead. A record whose date is not of the form yyyy-MM-dd... is kept under month 0,
// which makes every reader go to the records; one without a date under month -1 (no period
// holds it).
namespace PieceTotals {

// The table, its key and the triggers, on an empty or an existing database; filled from jjdata.
void install(const QSqlDatabase &db);

// Inside the caller's transaction: the triggers are dropped, so that a bulk write (a copy,
// clearing the records) does no work per row. rebuild() must follow in the same transaction.
void suspend(const QSqlDatabase &db);
// Inside the caller's transaction: the totals made anew from jjdata, and the triggers (again).
void rebuild(const QSqlDatabase &db);
// Inside the caller's transaction: the triggers made anew as this version makes them, the totals
// left as they are (an upgrade).
void renewTriggers(const QSqlDatabase &db);

// The number of totals rows that differ from what jjdata gives (missing, extra or other sums).
qint64 mismatches(const QSqlDatabase &db);
// Rebuilds when there are mismatches; returns their number. In the caller's transaction.
qint64 mend(const QSqlDatabase &db);

// Per month key: the number of records and the sums of quantity units, fen and odd records,
// from the totals or counted from the records themselves. A copy compares its totals with the
// records of its source this way: the same whole numbers on either engine.
struct MonthSum {
    qint64 n = 0, sl = 0, je = 0, odd = 0;
    bool operator==(const MonthSum &) const = default;
};
QMap<int, MonthSum> monthSums(const QSqlDatabase &db, bool fromRecords);
// The months (yyyymm) where the totals of to differ from the records of from.
QList<int> monthsUnlike(const QSqlDatabase &from, const QSqlDatabase &to);

// Whether the totals can be read at all: no record with an odd date anywhere.
bool usable(const QSqlDatabase &db);

// One month's amount (fen) and quantity (units) per worker code, as stored. False when the
// totals cannot answer for that month (see usable(), odd records); *byWorker is then empty.
// Records without a worker are counted under "" and are left out.
struct WorkerSum {
    qint64 je = 0, sl = 0;
};
bool monthByWorker(const QSqlDatabase &db, const WageMonth &month, QList<std::pair<QString, WorkerSum>> *byWorker);

// A month's piece-work amount and quantity per worker code as the wage calculation takes them:
// from the totals, or summed from the records (as stored, unrounded) when the totals cannot
// answer. print is monthPrint() of the same rows, so that a calculation keeps the print of
// exactly what it read, reading the month once. Rows without a worker code are left out of
// byWorker only when it is null (the records) or empty (the totals), as the print leaves them.
struct WorkerAmount {
    QString code;
    double amount = 0, quantity = 0;
};
struct MonthAmounts {
    QList<WorkerAmount> byWorker;
    QString print;
};
MonthAmounts monthAmounts(const QSqlDatabase &db, const WageMonth &month);

// The overtime part of a month's piece-work amount (records of an overtime kind) per worker
// code, each sum rounded as money. Read from the month's overtime records alone.
QList<std::pair<QString, double>> monthOvertimeByWorker(const QSqlDatabase &db, const WageMonth &month);

// "The worker in column workerColumn (alias.name) has piece-work in the period": a condition
// for a statement that binds the period as Period::bind does (prefix "p").
QString workedInPeriod(const QString &workerColumn);

// What a month's wages are calculated on, in one text: a digest of every worker's piece-work
// amount and quantity of the month (from the totals, or from the records when the totals cannot
// answer), worker codes compared as the database compares them. Any record added, changed,
// moved or deleted in a way that changes a worker's totals - whatever program or path wrote it,
// the bulk writers too - changes it; a change that leaves every worker's totals as they were
// (another spec, another price with the same amount) does not. A calculation keeps the one it
// read beside the month's version (MonthVersion).
QString monthPrint(const QSqlDatabase &db, const WageMonth &month);

// The month key of a period's whole months: yyyymm of its first day, and of the day after its
// last. Valid only when wholeMonths(period).
int monthKey(const WageMonth &month);
// The whole calendar months inside period, as a period (first day of a month to the last day
// of a month); invalid when it holds none.
Period wholeMonths(const Period &period);

// Column expressions over a jjdata row (prefix "" or an alias with its dot) as they go into
// the totals: quantity in ten-thousandths, amount in fen, and 1 when the record does not fit.
QString quantityUnits(const QString &prefix = QString());
QString amountFen(const QString &prefix = QString());
QString oddRecord(const QString &prefix = QString());

// Back from the stored whole numbers.
inline double quantityOf(qint64 units) { return double(units) / 10000.0; }
inline double amountOf(qint64 fen) { return double(fen) / 100.0; }

} // namespace PieceTotals
