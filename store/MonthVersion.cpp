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
                                " on conflict(xyear, xmonth) do update set ver = gzyf.ver + 1"))
        .bind(QStringLiteral(":y"), month.year)
        .bind(QStringLiteral(":m"), month.month)
        .exec();
    return read(db, month);
}

int claim(const QSqlDatabase &db, const WageMonth &month, int readVersion)
{
    // Raised first, then compared: the raise locks the month's row until the transaction ends, so
    // of two saves based on one version (two PCs on a server, where a read does not wait for a
    // writer) the second sees the first's number once it commits and is refused.
    const int now = bump(db, month);
    if (now != readVersion + 1)
        throw StaleDataError(changedText(month));
    return now;
}

QString changedText(const WageMonth &month)
{
    return QStringLiteral("%1月份的工资数据已被其他操作员修改，请重新调出").arg(WageMonthText(month));
}

} // namespace MonthVersion
