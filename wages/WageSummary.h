#pragma once

#include "store/DBFun.h"
#include "wages/WageItems.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

struct PrintTable;

// The wage summary of one month: the total of every item of the month's snapshot (gzxm_m, in
// xh order) per department, one line per department code that has wage records in the month,
// in code order. The department is the worker's current one (worker.bmcode), so a worker who
// moved is counted under the new department in every month, the old ones too; wage records
// whose worker has left the roster are not counted, as on the wage sheet. The database groups
// and sums; the summary window and "jjgz-cli wagesum" both show this.
//
// Text items hold numbers written as text (the wage sheet writes them so): they are summed as
// numbers, empty values left out. A total over no values at all (every value of the
// department empty) is empty, not 0.
//
//   const WageSummary s = WageSummary::run(db, {2015, 3});   // prepares the month first
//   for (int r = 0; r < s.rowCount(); ++r) ... s.row(r).bmname, s.sum(r, item) ...
class WageSummary {
public:
    struct Row {
        QString bmcode;
        QString bmname; // empty when the department no longer exists
        std::vector<std::optional<double>> sums;
    };

    // PrepareWageMonth first (a month without a snapshot gets one, a month without records one
    // empty record per employed worker), then the totals. Throws AppError for a month whose
    // snapshot has no items and for a stored value that is not a number (naming the worker and
    // the item: a total must not pass it over silently); DbError.
    static WageSummary run(const QSqlDatabase &db, const WageMonth &month);

    WageMonth month() const { return m_month; }
    const QList<WageItem> &items() const { return m_items; }
    int itemCount() const { return int(m_items.size()); }
    int rowCount() const { return int(m_rows.size()); }
    const Row &row(int r) const { return m_rows[size_t(r)]; }
    std::optional<double> sum(int r, int item) const { return m_rows[size_t(r)].sums[size_t(item)]; }
    // The item's total over every department (the 合计 line), rounded as money; empty when no
    // department has a value of it.
    std::optional<double> total(int item) const;

    // The grouped statement over the items' columns (each checked as f + number); binds :y, :m.
    static QString sql(const QList<WageItem> &items);

    // The summary as it is printed, by the window's "打印" and by "jjgz-cli wagesum --pdf": page
    // title "工资汇总表", the month and company line, 部门名称 and the items whose field is in
    // shownFields (every item when it is empty), two decimals, the 合计 line. A summary too wide
    // for a page continues its items on further pages, each with the department column and its
    // 合计 label again at the left. The table holds its own copy of the figures.
    PrintTable printTable(const QString &company, const QStringList &shownFields = {}) const;
    static QString title(); // "工资汇总表"

private:
    WageMonth m_month;
    QList<WageItem> m_items;
    std::vector<Row> m_rows;
};
