#pragma once

#include "store/DBFun.h"
#include "store/WageParamValues.h"
#include "wages/WageItems.h"
#include "wages/WageSheet.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// One run of a month's formulas over the lines of its wage sheet. The sheet hands over what it
// holds (items, each item's first formula, the workers, the values) and receives every value a
// formula sets or empties through assign; what the run read and what failed stay here for the
// sheet to take. The rules of the calculation are those WageSheet::calculate() describes.
//
//   MonthCalculation run(db, month, items, formulas, workers);
//   const qint64 changed = run.run(values, assign, progress);
//   run.failures(); run.yearNotes(); run.piecePrint();
class MonthCalculation {
public:
    // Sets one value of the sheet (cell = row * itemCount + item); true when it changed.
    using Assign = std::function<bool(size_t cell, std::optional<double> value)>;

    MonthCalculation(const QSqlDatabase &db, const WageMonth &month, const QList<WageItem> &items,
                     const std::vector<std::optional<ItemFormula>> &formulas, const std::vector<SheetWorker> &workers);

    // Compiles the formulas, reads the totals they name and evaluates them line by line over
    // values (rowCount x itemCount, row after row, an empty value held as 0), which assign keeps
    // as the sheet holds them. Returns the number of values that changed. Throws (AppError,
    // DbError) before anything is assigned when a tax table or a total cannot be read.
    qint64 run(const double *values, const Assign &assign, const WageSheet::Progress &progress = {});

    // What failed, in item order.
    const QList<FormulaFailure> &failures() const { return m_failures; }
    // What YTD and YTDN could not see (WageSheet::yearNotes).
    const QStringList &yearNotes() const { return m_yearNotes; }
    // The piece-work totals per line (empty when no formula read them).
    std::vector<double> &pieceAmounts() { return m_jje; }
    std::vector<double> &pieceQuantities() { return m_jsl; }
    // What the run read of the month's piece-work (MonthVersion::pieceworkPrint).
    const QString &piecePrint() const { return m_calcPrint; }

private:
    struct CompiledText;
    struct CompiledFormula;
    CompiledText compile(const QString &text);
    int ytdSlot(int item);
    void readPieceTotals();
    void readOvertimePart();
    QStringList yearToDateColumns() const;
    void takeYearToDate(const QStringList &codes, const std::vector<double> &numbers);
    void noteOtherMonths();
    // The sheet's lines by worker code, codes compared as the database compares them: made once
    // per run for the reads keyed by worker. forRows calls f(row) for each line of the code.
    void indexRows();
    template <class F>
    void forRows(const QString &code, F f) const;
    int rowCount() const { return int(m_workers.size()); }
    int itemIndex(const QString &fname) const;

    QSqlDatabase m_db;
    WageMonth m_month;
    const QList<WageItem> &m_items;
    const std::vector<std::optional<ItemFormula>> &m_formula; // per item: its first formula
    const std::vector<SheetWorker> &m_workers;
    const double *m_values = nullptr;
    Assign m_assign;
    std::vector<double> m_jje, m_jsl; // per row
    std::vector<double> m_jjejb;      // the overtime part of m_jje (JJeJB), when a formula reads it
    QList<int> m_ytdItems;            // the items some YTD reads, by slot
    std::vector<double> m_ytdn;       // per row: YTDN
    std::vector<double> m_ytd;        // rowCount x slots: YTD of each slot's item
    std::vector<int> m_slots;   // the lines by code: an open table of each code's first line, -1 free
    std::vector<int> m_nextRow; // the next line of the same code, -1 after the last
    QStringList m_yearNotes;
    QList<FormulaFailure> m_failures;
    QString m_calcPrint;
    // The parameters' values valid on the month's first day, read when a formula names one.
    std::optional<WageParamValues::ValuesOn> m_parameterValues;
};
