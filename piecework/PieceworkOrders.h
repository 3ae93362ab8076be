#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

struct Period;

// Production orders as the piece-work records know them: a record carries the number of the
// order it was made for (jjdata.orderno), typed or imported with it. The orders themselves,
// with their specs and quantities, are not kept yet.
namespace PieceworkOrders {

// The order numbers of the period's records, each once, in order; records without one are
// left out. What the order fields offer to pick from.
QStringList inPeriod(const QSqlDatabase &db, const Period &period);

// How many pieces the order is for, when that is known. The one place that answers it: the
// charts of an order's progress ask here. Orders have no table of quantities yet, so no order's
// quantity is known.
std::optional<double> quantity(const QSqlDatabase &db, const QString &orderno);

} // namespace PieceworkOrders
