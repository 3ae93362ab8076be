#pragma once

#include "piecework/PieceworkRecords.h"

#include <QSqlDatabase>
#include <QString>
#include <QDate>
#include <QHash>
#include <QStringList>
#include <vector>

class RecordSet;

// Totals of quantity and amount of the piece-work records of a filter, grouped one of five
// ways. The database groups and sums; the grouped rows go into an in-memory table with the
// names of their codes, sorted by the natural order of the grouping. The summary window and
// "jjgz-cli summary" both read this table.
enum class SummaryMode { ByDate = 0, ByWorker = 1, BySpec = 2, ByProcess = 3, ByWorkerProcess = 4 };

namespace PieceworkSummary {

// "按日期", "按人员", "按产品", "按工序", "按人员+工序", in mode order.
QStringList modeCaptions();
// The command line's names: date, worker, spec, process, worker+process. False for others.
bool modeFromName(const QString &name, SummaryMode *mode);

// The grouped statement of the mode over the records, every value bound.
QString sql(SummaryMode mode, const PieceworkFilter &filter, QVariantMap *binds);
// The same grouping read from the month totals (jjsum) for the whole months of the period and
// from the records for the days before and after them: the mode's columns, then the sums of
// quantity (ten-thousandths), amount (fen) and of the records the totals cannot hold (when
// not 0, sql() gives the answer). Empty for the mode by date, for a period without a whole
// month, for a filter on an order and for a filter of provisional prices only (the totals know
// neither).
QString totalsSql(SummaryMode mode, const PieceworkFilter &filter, QVariantMap *binds);

// The table's fields in order: dt, bmcode, bmname, wkcode, wkname, gzcode, gzname, gxcode,
// gxname, unit, sl, je.
QStringList fieldNames();
// Whether the mode fills (and the window shows) the field. sl and je always.
bool fieldShown(SummaryMode mode, const QString &field);
// Sort order of the mode's rows (text compared without regard to letter case).
QStringList sortFields(SummaryMode mode);

// A worker's records of a period as a statement lists them: by day, then pid, with the names
// their codes have now (empty when the code is no longer in the master data).
struct NamedRecord {
    PieceworkRow row;
    QString gzname, gxname, unit;
};
std::vector<NamedRecord> workerRecords(const QSqlDatabase &db, const Period &period, const QString &wkcode);
// The workers with records in the period, each code once (as first met, codes compared without
// regard to letter case), by code.
QStringList workersWithRecords(const QSqlDatabase &db, const Period &period);

// The filter's totals a chart draws, straight from the records (sums as the database adds them;
// the caller rounds). By day (a record stored with or without its time of day counts on its day),
// in day order:
struct DayTotal {
    QDate day;
    double sl = 0, je = 0;
};
std::vector<DayTotal> dailyTotals(const QSqlDatabase &db, const PieceworkFilter &filter);
// By spec and process, in code order, with the first day any of it was made:
struct ProcessTotal {
    QString gzcode, gxcode;
    double sl = 0, je = 0;
    QDate first;
};
std::vector<ProcessTotal> processTotals(const QSqlDatabase &db, const PieceworkFilter &filter);
// The days each worker has records on (by CodeKey of the code), and the days anyone has.
QHash<QString, int> daysWorked(const QSqlDatabase &db, const PieceworkFilter &filter);
int workingDays(const QSqlDatabase &db, const PieceworkFilter &filter);

// Runs the summary into table (its fields are defined here; it is opened anew). Returns the
// number of rows.
int run(const QSqlDatabase &db, SummaryMode mode, const PieceworkFilter &filter, RecordSet &table);

// The table as CSV (RFC 4180 quoting): the line of field names, then one line per row in the
// table's order; dates as yyyy-MM-dd, sl with up to 15 significant digits, je with two
// decimals, empty text where the mode leaves a field empty. Lines end with "\n".
QString csvHeader();
QString csvLine(const RecordSet &table, int row);

} // namespace PieceworkSummary
