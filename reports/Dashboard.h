#pragma once

#include "piecework/PieceworkRecords.h"
#include "shell/ChartTable.h"
#include "store/Period.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

struct WageItem;

// 生产看板: the charts a factory owner looks at instead of reading thousands of rows. Each chart
// is a ChartTable (the numbers and how they are drawn) with, for every bar, the piece-work
// register's filter that lists the records behind it. The window and "jjgz-cli chart" both
// draw what these functions return.
//
//   DashboardFilter f{Period::month({2015, 1})};
//   const DashboardChart c = Dashboard::build(db, DashboardKind::Daily, f);
//   c.table.categories ... c.barLinks[series][category] ...
enum class DashboardKind {
    Daily,       // 每日产量: pieces and amount per working day of the period
    Workers,     // 员工排行: the ten with the highest amount, the ten lowest of those who worked most days
    Processes,   // 工序金额: amount per process of a spec, largest first
    Order,       // 生产单进度: pieces done per process of an order, against the order's quantity
    Departments, // 部门工资: a wage item per department and month, from the saved wage sheets
};

struct DashboardFilter {
    Period period;
    QString bmcode;   // the workers of the department now
    QString gzcode;   // records of the spec
    QString orderno;  // records made for the order
    QString wageItem; // column (f<n>) of the wage chart's item; empty: the default item
};

struct DashboardChart {
    ChartTable table;
    // The register's filter of each bar: barLinks[series][category]; none where a bar stands for
    // several things at once (the processes or departments beyond those drawn one by one).
    QList<QList<std::optional<PieceworkFilter>>> barLinks;
    // The same for each row of the table of numbers.
    QList<std::optional<PieceworkFilter>> rowLinks;
};

namespace Dashboard {

// The kinds in the window's order, their captions ("每日产量"...) and command-line names
// (daily, workers, processes, order, departments).
QList<DashboardKind> kinds();
QString caption(DashboardKind kind);
QString name(DashboardKind kind);
bool kindFromName(const QString &name, DashboardKind *kind);

// How many workers each end of the ranking shows, and the most processes or departments drawn
// one by one (the rest share a bar).
constexpr int RankedWorkers = 10;
constexpr int DrawnProcesses = 20;
constexpr int DrawnDepartments = 10;
// Periods of more days than this have their day axis labelled by months.
constexpr int DaysLabelledOneByOne = 31;

// The numeric wage items the wage chart can show, in order, and the one it shows unless told:
// 实发工资, or the first numeric item when there is no item of that name. Empty text when there
// is no numeric item.
QList<WageItem> wageItems(const QSqlDatabase &db);
QString defaultWageItem(const QSqlDatabase &db);
// An item given by its column (f9) or its name (实发工资), as the command line takes it; the
// refusal when it is no numeric item.
QString wageItemColumn(const QSqlDatabase &db, const QString &columnOrName, QString *refusal);

// The wage months the department chart covers: those of the period, and at least the twelve up
// to its last month.
QList<std::pair<int, int>> wageMonths(const Period &period);

// The chart of the kind. Throws AppError for a wage item that is not a numeric item, DbError.
DashboardChart build(const QSqlDatabase &db, DashboardKind kind, const DashboardFilter &filter);

// The register's filter the chart's filter stands for (its period, department, spec, order).
PieceworkFilter registerFilter(const DashboardFilter &filter);

} // namespace Dashboard
