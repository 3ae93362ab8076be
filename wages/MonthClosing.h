#pragma once

#include "store/DBFun.h"
#include "store/MonthVersion.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// Closing a wage month (结账) and reopening it (反结账). A closed month refuses every change
// (store/ClosedMonths); reopening is for the administrator alone and needs a reason, kept
// with the month's state, who changed it and when (gzyf).
namespace MonthClosing {

struct MonthState {
    WageMonth month;
    bool closed = false;
    QDateTime changed;  // when it was last closed or reopened; invalid when never
    QString opername;   // by whom
    QString reason;     // why it was last reopened
    bool hasWages = false; // the month has wage records
    // Whether the wage records were calculated on the month's piece-work as it is now.
    MonthVersion::Freshness freshness = MonthVersion::Freshness::Current;
};

// "已结账" / "未结账"
QString stateText(bool closed);

// Every month with wage records or a state of its own, in month order.
QList<MonthState> months(const QSqlDatabase &db);
MonthState state(const QSqlDatabase &db, const WageMonth &month);

// Closes the month in one transaction. Refused (AppError, nothing written): a month already
// closed ("2015-01已结账"), one without wage records ("2015-01月份没有工资数据"), one that is out
// of date ("2015-01月份计件数据在计算后有变动，请先计算", MonthVersion::staleRefusal). A month
// carried forward and never loaded gets its item snapshot first, so that it reads back later
// exactly as it was paid.
void close(const QSqlDatabase &db, const WageMonth &month, const QString &operatorName, const QDateTime &when);

// A month closed before its last day may still get piece-work of its last days: what the window
// says before it asks, and the command line before it refuses without --early ("本月还未结束：
// 2026-11月份到2026-11-30才结束，…"). Empty when today is the month's last day or later.
QString earlyNote(const WageMonth &month, const QDate &today);

// What refuses reopening the month before a reason is given, or empty text: an operator other
// than the administrator (AdminOnly), a month that is not closed ("2015-01未结账").
QString reopenRefusal(const QSqlDatabase &db, const WageMonth &month, const QString &operatorName);

// Reopens a closed month. Refused (AppError, nothing written): an operator other than the
// administrator ("只有系统管理员才能反结账"), an empty reason ("请输入反结账原因"), a month that
// is not closed ("2015-01未结账").
void reopen(const QSqlDatabase &db, const WageMonth &month, const QString &operatorName, const QString &reason,
            const QDateTime &when);

inline const QString AdminOnly = QStringLiteral("只有系统管理员才能反结账");
inline const QString NoReason = QStringLiteral("请输入反结账原因");

} // namespace MonthClosing
