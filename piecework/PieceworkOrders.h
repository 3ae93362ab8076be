#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

struct Period;

// Production orders as the piece-work records know them: a record carries the number of the
// order it was made for (jjdata.orderno), typed, imported or scanned with it. The orders
// themselves, with their bundles, are kept by Orders.
namespace PieceworkOrders {

// The order numbers of the period's records, each once, in order; records without one are
// left out. What the order fields offer to pick from.
QStringList inPeriod(const QSqlDatabase &db, const Period &period);

// How many pieces the order is for: the sum of its bundles' counts; not known for a number that
// records carry but no order of 生产单 has. The one place that answers it: the charts of an
// order's progress ask here.
std::optional<double> quantity(const QSqlDatabase &db, const QString &orderno);

} // namespace PieceworkOrders
