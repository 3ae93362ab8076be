#include "store/ClosedMonths.h"

#include "store/AppError.h"
#include "store/Sql.h"

namespace ClosedMonths {

bool isClosed(const QSqlDatabase &db, const WageMonth &month)
{
    SqlQuery q(db, QStringLiteral("select state from gzyf where xyear=:y and xmonth=:m"));
    q.bind(QStringLiteral(":y"), month.year).bind(QStringLiteral(":m"), month.month);
    return q.scalar().toInt() == 1;
}

WageMonth monthOf(const QDate &day)
{
    return WageMonth{day.year(), day.month()};
}

QString refusal(const WageMonth &month, const QString &action)
{
    return QStringLiteral("%1已结账，不能%2").arg(WageMonthText(month), action);
}

void refuseIfClosed(const QSqlDatabase &db, const WageMonth &month, const QString &action)
{
    if (isClosed(db, month))
        throw ClosedMonthError(refusal(month, action));
}

void refuseIfClosed(const QSqlDatabase &db, const QDate &day, const QString &action)
{
    if (day.isValid())
        refuseIfClosed(db, monthOf(day), action);
}

QList<WageMonth> closedMonths(const QSqlDatabase &db)
{
    QList<WageMonth> months;
    SqlQuery q(db, QStringLiteral("select xyear, xmonth from gzyf where state=1 order by xyear, xmonth"));
    q.exec();
    while (q.next())
        months.append(WageMonth{q.value(0).toInt(), q.value(1).toInt()});
    return months;
}

} // namespace ClosedMonths
