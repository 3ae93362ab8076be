#pragma once

#include "store/DBFun.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// Carrying a month forward: every wage record of the source month copied into the target
// month, so that a new month starts with the fixed allowances and deductions of the last one.
// Every column from wkcode on is copied as it is, item columns outside any snapshot too; only
// the month changes. Workers who have left since are copied like the others; workers
// registered since are not added, unless they have piece-work in the target month (whoever has
// piece-work in a month is on its sheet). The target's rows are not calculated: the month is out
// of date until its first calculation (MonthVersion::freshness). The target gets no snapshot here: it takes one from the items
// of that moment when it is first loaded, and then finds its records in place.
//
// The dialog's flow, which "jjgz-cli carry" follows with --overwrite as the answer:
//
//   refusal(db, from, to)                 -> refused: show it (错误), stop
//   ask Confirm                           -> No: stop
//   read = MonthVersion::read(db, to)     (before the questions)
//   WageMonthExists(db, to)               -> ask Overwrite; No: stop
//   carry(db, from, to, overwrite, read)  -> Success, or failed(error's text) (错误)
//
// carry() is one transaction: the deletion of an existing target month, the source's
// snapshot when it has none, and the copy stand or fall together, so a failure leaves both
// months exactly as they were.
namespace MonthCarry {

// The texts of the refusals and questions, as the user reads them.
inline const QString NoSource = QStringLiteral("转出月份没有工资数据");
inline const QString SameMonth = QStringLiteral("转出转入月份不能是同一个月");
// Refused only where nobody has been asked to overwrite (overwrite false).
inline const QString TargetExists = QStringLiteral("转入月份工资数据已存在");
inline const QString Confirm = QStringLiteral("确认要结转吗？");
inline const QString Overwrite = QStringLiteral("转入月份工资数据已存在，覆盖吗？");
inline const QString Success = QStringLiteral("结转成功");
// The target month was written by someone else after the questions were answered.
inline const QString TargetChanged = QStringLiteral("转入月份工资数据已被其他操作员修改，请重新结转");
// "结转失败(" + the error's text + ")".
QString failed(const QString &error);

// The months the dialog starts with: the latest wage month in gzdata (the month of the
// business date when there is none) and the month after it.
WageMonth initialSource(const QSqlDatabase &db, const QDate &businessDate);
WageMonth nextMonth(const WageMonth &month); // December is followed by January of the next year

// The first refusal of carrying from into to, or empty text: NoSource, SameMonth (any other
// target, earlier or later, is accepted), a closed target ("2015-02已结账，不能结转到该月"), and,
// unless overwrite, TargetExists.
QString refusal(const QSqlDatabase &db, const WageMonth &from, const WageMonth &to, bool overwrite);

// Carries from into to in one transaction and returns the number of records copied. An
// existing target month (records and snapshot) is deleted first when overwrite, refused
// otherwise. targetVersion is the target's MonthVersion when the user decided: a target written
// since is refused (StaleDataError, TargetChanged), and the carry raises the target's version,
// so that a sheet loaded on it before cannot write over the copy. Throws AppError with a
// refusal (nothing changed), DbError (nothing changed).
int carry(const QSqlDatabase &db, const WageMonth &from, const WageMonth &to, bool overwrite, int targetVersion);

} // namespace MonthCarry
