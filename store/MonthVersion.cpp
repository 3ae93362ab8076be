#include "store/MonthVersion.h"

#include "store/AppError.h"
#include "store/ClosedMonths.h"
#include "store/Sql.h"

namespace MonthVersion {

int read(const QSqlDatabase &db, const WageMonth &month)
{
    SqlQuery q(db, QStringLiteral("select ver from gzyf where xyear=:y and xmonth=:m"));
    q.bind(QStringLiteral(":y"), month.year).bind(QStringLiteral(":m"), month.month);
    return q.scalar().toInt(); // no row: 0
}

int bump(const QSqlDatabase &db, const WageMonth &month)
{
    // Every write to a month comes through here: a closed month takes none of them.
    ClosedMonths::refuseIfClosed(db, month, QStringLiteral("修改工资数据"));
    SqlQuery(db, QStringLiteral("insert into gzyf(xyear, xmonth, ver) values(:y, :m, 1)"
                                " on conflict(xyear, xmonth) do update set ver = ver + 1"))
        .bind(QStringLiteral(":y"), month.year)
        .bind(QStringLiteral(":m"), month.month)
        .exec();
    return read(db, month);
}

int claim(const QSqlDatabase &db, const WageMonth &month, int readVersion)
{
    if (read(db, month) != readVersion)
        throw StaleDataError(changedText(month));
    return bump(db, month);
}

QString changedText(const WageMonth &month)
{
    return QStringLiteral("%1月份的工资数据已被其他操作员修改，请重新调出").arg(WageMonthText(month));
}

} // namespace MonthVersion
