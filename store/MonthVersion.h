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

} // namespace MonthVersion
