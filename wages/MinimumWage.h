#pragma once

#include "store/DBFun.h"
#include "wages/WageItems.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// One worker on the minimum wage check: below the standard (with the shortfall), or in the month
// for part of it only (with the note, not judged).
struct MinimumWageLine {
    QString bmcode;
    QString bmname;
    QString wkcode;
    QString wkname;
    std::optional<double> pay;       // the item's value for the month; empty when it has none
    std::optional<double> shortfall; // standard - pay, for a worker judged below it
    QString note;                    // why the worker is not judged; empty when judged
};

// The check of one month: the workers whose pay for normal working hours (a wage item the user
// chooses) is below the minimum wage valid on the month's first day (the wage parameter
// [最低工资标准]), with the shortfall. It reads the month's saved wage records as they are and
// changes nothing. A worker in the month for part of it only is listed with a note and not
// judged: one who joined after the first day (the roster's 入职日期), and one who has left
// (离职) and has no wage record in a later month, since the roster keeps no leaving date and
// such a month is most likely the last, part month. A record whose worker has left the roster
// is not checked, as the wage sheet shows none.
struct MinimumWageCheck {
    WageMonth month;
    WageItem item;
    double standard = 0;
    QList<MinimumWageLine> lines; // in department code, then worker code order
    int judged = 0;               // workers compared with the standard
    int below = 0;                // of them below it
    int partMonth = 0;            // listed with a note

    // "2015-03月份：最低工资标准2490.00，检查12人，低于标准2人，不足整月未判断1人"
    QString summaryText() const;
    // The lines as CSV, a heading first: 部门名称,员工代码,员工姓名,<item>,最低工资标准,差额,备注.
    QStringList csv() const;
};

namespace MinimumWage {

// "最低工资标准"
QString parameterName();

// The numeric items of the month a check may compare: those of its snapshot, or of the item
// list when it has none yet, in xh order.
QList<WageItem> items(const QSqlDatabase &db, const WageMonth &month);
// The item of the list whose name or code (f4) is text; none when no item is.
std::optional<WageItem> findItem(const QList<WageItem> &items, const QString &text);

// The item the last check compared (its code), as the window remembers it for everyone.
QString rememberedItem(const QSqlDatabase &db);
void rememberItem(const QSqlDatabase &db, const QString &fname);

// Runs the check. Throws AppError when the month has no wage data ("2015-03月份没有工资数据"),
// the item is none of items(), or no minimum wage is valid on the month's first day (the
// refusal of WageParamValues), DbError.
MinimumWageCheck run(const QSqlDatabase &db, const WageMonth &month, const QString &fname);

} // namespace MinimumWage
