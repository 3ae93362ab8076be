#pragma once

#include "store/DBFun.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// Closed wage months (结账): a month that has been paid no longer changes. Its state is kept
// in its row of gzyf (state 1 closed); a month without a row is open. Every write that would
// change a month - its wage records, its snapshot, piece-work dated in it (it feeds JJe) -
// asks here inside its own transaction, so the windows and the command line refuse alike:
//
//   Transaction t(db);
//   ClosedMonths::refuseIfClosed(db, month, QStringLiteral("保存工资数据"));
//   ...write...
namespace ClosedMonths {

bool isClosed(const QSqlDatabase &db, const WageMonth &month);
// The month a day belongs to.
WageMonth monthOf(const QDate &day);

// "2015-01已结账，不能" + action
QString refusal(const WageMonth &month, const QString &action);

// Throws ClosedMonthError(refusal(month, action)) when the month is closed.
void refuseIfClosed(const QSqlDatabase &db, const WageMonth &month, const QString &action);
void refuseIfClosed(const QSqlDatabase &db, const QDate &day, const QString &action);

// Every closed month, in month order.
QList<WageMonth> closedMonths(const QSqlDatabase &db);

} // namespace ClosedMonths
