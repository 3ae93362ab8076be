#pragma once

#include "store/DBFun.h"

#include <QSqlDatabase>
#include <QString>

// The version of a wage month (table gzyf). Every write to a month's records or item snapshot
// raises it in the same transaction, so a sheet that remembers the version it was loaded at can
// tell, when it comes to save, whether someone saved the month in between:
//
//   const int read = MonthVersion::read(db, month);   // when loading, before the rows
//   ...
//   Transaction t(db);
//   MonthVersion::claim(db, month, read);             // refused: another save came first
//   ...write the month...
//   t.commit();
//
// A month that has never been written is at version 0.
namespace MonthVersion {

int read(const QSqlDatabase &db, const WageMonth &month);

// The month is being written (inside the caller's transaction): its version goes up by one.
// Returns the new version. A closed month is refused (AppError, ClosedMonths).
int bump(const QSqlDatabase &db, const WageMonth &month);

// Inside the caller's transaction, before writing a month read at version readVersion: throws
// StaleDataError (changedText) when the month has been written since, otherwise bumps it.
// Returns the new version.
int claim(const QSqlDatabase &db, const WageMonth &month, int readVersion);

// "2015-01月份的工资数据已被其他操作员修改，请重新调出"
QString changedText(const WageMonth &month);

// Whether the month's wages were calculated on its piece-work as it is now. Beside the version,
// the month's row keeps what its last calculation read of the piece-work (calcfp: the digest of
// every worker's totals of the month, PieceTotals::monthPrint). The totals follow every
// piece-work write, whatever program or path made it, so comparing the digest kept with the one
// the totals give now tells whether the piece-work changed since. Making the month's rows
// (preparing, regenerating, carrying into it) leaves it never calculated (null); only a
// calculation's save makes it current, and only for the piece-work it read: a change made while
// the calculation ran leaves the month out of date.
//
//   const QString read = MonthVersion::pieceworkPrint(db, month);   // before reading the totals
//   ...calculate...
//   Transaction t(db); ...save...; MonthVersion::calculated(db, month, read); t.commit();
enum class Freshness {
    Current,          // calculated on the piece-work as it is (or nothing to calculate)
    NeverCalculated,  // the rows were made and not calculated since
    PieceworkChanged, // piece-work of the month changed after its last calculation
};
// For a month with wage records; one without any is Current.
Freshness freshness(const QSqlDatabase &db, const WageMonth &month);
// "计件数据在计算后有变动" / "工资数据生成后还没有计算"; empty for Current.
QString freshnessText(Freshness freshness);
// What the wage window's title and status line say: "计件数据在计算后有变动，请重新计算".
QString freshnessHint(Freshness freshness);
// "2015-01月份计件数据在计算后有变动，请先计算": why a month is not closed or paid from.
QString staleRefusal(const WageMonth &month, Freshness freshness);
// "2015-01月份计件数据在计算后有变动，表中的工资不是按现在的计件数据算出的。仍要<action>吗？"
QString staleQuestion(const WageMonth &month, Freshness freshness, const QString &action);

// What the month's piece-work is now, as a calculation reads it (before it reads the totals).
QString pieceworkPrint(const QSqlDatabase &db, const WageMonth &month);
// Inside the caller's transaction: the month's rows were made (prepared, regenerated, carried in)
// and are not calculated.
void rowsMade(const QSqlDatabase &db, const WageMonth &month);
// Inside the caller's transaction: workers whose piece-work the last calculation did not pay
// were put on the month's sheet; a month calculated before is out of date.
void pieceworkAdded(const QSqlDatabase &db, const WageMonth &month);
// Inside the save's transaction: the month was calculated on the piece-work read as print.
void calculated(const QSqlDatabase &db, const WageMonth &month, const QString &print);

} // namespace MonthVersion
