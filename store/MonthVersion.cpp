#include "store/MonthVersion.h"

#include "store/AppError.h"
#include "store/ClosedMonths.h"
#include "store/PieceTotals.h"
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

Freshness freshness(const QSqlDatabase &db, const WageMonth &month)
{
    if (!WageMonthExists(db, month))
        return Freshness::Current;
    SqlQuery q(db, QStringLiteral("select calcfp from gzyf where xyear=:y and xmonth=:m"));
    q.bind(QStringLiteral(":y"), month.year).bind(QStringLiteral(":m"), month.month).exec();
    // Records without a row of their own were made by hand: nothing says they were calculated.
    if (!q.next() || q.value(0).isNull())
        return Freshness::NeverCalculated;
    return q.value(0).toString() == pieceworkPrint(db, month) ? Freshness::Current : Freshness::PieceworkChanged;
}

QString freshnessText(Freshness freshness)
{
    switch (freshness) {
    case Freshness::Current:
        return QString();
    case Freshness::NeverCalculated:
        return QStringLiteral("工资数据生成后还没有计算");
    case Freshness::PieceworkChanged:
        return QStringLiteral("计件数据在计算后有变动");
    }
    return QString();
}

QString freshnessHint(Freshness freshness)
{
    if (freshness == Freshness::Current)
        return QString();
    return freshnessText(freshness) +
           (freshness == Freshness::PieceworkChanged ? QStringLiteral("，请重新计算") : QStringLiteral("，请先计算"));
}

QString staleRefusal(const WageMonth &month, Freshness freshness)
{
    return QStringLiteral("%1月份%2，请先计算").arg(WageMonthText(month), freshnessText(freshness));
}

QString staleQuestion(const WageMonth &month, Freshness freshness, const QString &action)
{
    return QStringLiteral("%1月份%2，表中的工资不是按现在的计件数据算出的。仍要%3吗？")
        .arg(WageMonthText(month), freshnessText(freshness), action);
}

QString pieceworkPrint(const QSqlDatabase &db, const WageMonth &month)
{
    return PieceTotals::monthPrint(db, month);
}

void rowsMade(const QSqlDatabase &db, const WageMonth &month)
{
    SqlQuery(db, QStringLiteral("insert into gzyf(xyear, xmonth, ver) values(:y, :m, 0)"
                                " on conflict(xyear, xmonth) do update set calcfp = null"))
        .bind(QStringLiteral(":y"), month.year)
        .bind(QStringLiteral(":m"), month.month)
        .exec();
}

void pieceworkAdded(const QSqlDatabase &db, const WageMonth &month)
{
    // No digest is empty: the month differs from whatever its piece-work is now.
    SqlQuery(db, QStringLiteral("update gzyf set calcfp = '' where xyear=:y and xmonth=:m and calcfp is not null"))
        .bind(QStringLiteral(":y"), month.year)
        .bind(QStringLiteral(":m"), month.month)
        .exec();
}

void calculated(const QSqlDatabase &db, const WageMonth &month, const QString &print)
{
    // The row is there: the save raised the month's version first.
    SqlQuery(db, QStringLiteral("update gzyf set calcfp = :p where xyear=:y and xmonth=:m"))
        .bind(QStringLiteral(":p"), print)
        .bind(QStringLiteral(":y"), month.year)
        .bind(QStringLiteral(":m"), month.month)
        .exec();
}

} // namespace MonthVersion
