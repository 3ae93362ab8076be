/*
 * Answers two questions about production order numbers: which distinct numbers a period's records
 * carry, and how many pieces an order's bundles add up to.
 */
#include "piecework/PieceworkOrders.h"

#include "store/Period.h"
#include "store/RowReader.h"

namespace PieceworkOrders {

QStringList inPeriod(const QSqlDatabase &db, const Period &period)
{
    // The period binds its own placeholders into binds; orderno > '' leaves out both null and
    // empty numbers.
    QVariantMap binds;
    period.bindInto(&binds);
    // Grouped rather than distinct: the index on (orderno, dt) hands the numbers out in order.
    RowReader r(db,
                QStringLiteral("select orderno from jjdata where orderno > '' and ") + Period::condition() +
                    QStringLiteral(" group by orderno order by orderno"),
                binds);
    QStringList orders;
    while (r.next())
        orders << r.value(0).toString();
    return orders;
}

std::optional<double> quantity(const QSqlDatabase &db, const QString &orderno)
{
    RowReader r(db,
                QStringLiteral("select (select coalesce(sum(b.sl), 0) from jjbundle b where b.orderno = o.orderno)"
                               " from jjorder o where o.orderno = :o"),
                {{QStringLiteral(":o"), orderno}});
    // No jjorder row gives no answer, while an order without bundles gives 0 through coalesce;
    // bundles of 30 and 20 give 50.
    if (!r.next())
        return std::nullopt;
    return r.value(0).toDouble();
}

} // namespace PieceworkOrders
