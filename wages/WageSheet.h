#pragma once

#include "store/DBFun.h"
#include "store/MonthVersion.h"
#include "wages/WageItems.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Who a line of the wage sheet belongs to, as the roster has it now (a worker who changed
// department shows under the new one in every month).
struct SheetWorker {
    QString bmcode;
    QString bmname; // empty when the department no longer exists
    QString wkcode;
    QString wkname;
    QString sex;
    bool left = false; // has left (state not 0): on the sheet for the month's piece-work or wage data
};

// A formula (or the condition before it) that failed in a calculation, for some workers.
struct FormulaFailure {
    int item = -1;            // index in items()
    bool inCondition = false; // the condition failed: counted as not holding, the item kept
    QString text;             // the formula or condition as written
    QString reason;
    int workers = 0;
};

// An item's formula as gzgs holds it: the formula and the condition before it (either may be
// empty).
struct ItemFormula {
    QString gs;
    QString con;
};

// The wage sheet of one month, the one document of a wage month: the window's grid edits it
// (through WageSheetModel), and calculation, saving, pay slips, the pay sheet and the export
// read it. One line per wage record (gzdata) whose worker is on the roster, ordered by
// department code and worker code, and one number per item of the month's snapshot (gzxm_m,
// in xh order). Every item holds a number, text items too: their column receives the number
// written as text. A value may be empty (null).
//
//   WageSheet sheet(db);
//   sheet.load({2015, 1});          // prepares the month first when it has no snapshot or rows
//   sheet.setValue(row, item, 800);
//   sheet.calculate();            // formulas, in item order; failures() says what failed
//   sheet.save();                 // the month's rows replaced, in one transaction
//
// Several people may work on one month (two windows, a window and "jjgz-cli calc"). The sheet
// remembers the month's version (MonthVersion) as it loaded it; save() and regenerate() refuse
// with StaleDataError ("2015-01月份的工资数据已被其他操作员修改，请重新调出") and write nothing
// when the month was written since, and the sheet keeps every value it holds.
//
// Calculation, for every line and every item in snapshot order: the item's formula is the
// one with the smallest gzgs.xh naming it (none: the item keeps its value). A non-empty
// condition holds only when its value is 1; one that fails does not hold. A formula that
// evaluates sets the item, rounded as money, when the condition holds and leaves it
// otherwise; a formula that fails (a result that is no number or beyond ±1e12 included)
// empties the item either way. Names read the line being calculated (empty reads 0) - items
// before this one already hold their new values, later ones their old - and JJe / JSl the
// worker's piece-work amount and quantity of the month. YTD(fN) is the sum of the item over the
// worker's saved records of the year's earlier months, YTDN 1 + their number: both read what is
// saved, one grouped query per calculation. A wage parameter, [最低工资标准], reads the value valid
// on the first day of the month (WageParamValues), so that a month calculated again later reads
// the figures of its own time; a parameter without a value valid then fails the formula (its
// reason among the failures), a name no parameter has fails it at its place. TAX and TAXB tax by
// the stored tables. Formulas are those of the last load; every text is compiled once per
// calculation.
//
// What the sheet writes back is what it read unless a value changed: a text item's stored
// text (" 12 ", "001") is written as it was, so that "计算" never alters an item it does not
// calculate. A value that a number cannot hold exactly is refused, never changed: typed
// (typedValue) and stored (load) alike.
//
// Load refuses (AppError, the sheet unchanged) a month without items, a stored value that is
// not a number or has more than 15 significant digits, naming the worker, the item, the value
// and the month: it must not turn into another value that the next save writes over it.
// Database errors throw DbError. A failed load leaves the sheet as it was, month and lines
// together.
//
// The sheet is the document: it loads, holds and checks the values. calculate() runs a
// MonthCalculation over them and takes back what it set; save() hands the sheet to a
// WageSheetWriter.
//
// Signals: aboutToReset / reset around a load (lines and items replaced), valueChanged for one
// value, valuesChanged after a calculation, modifiedChanged when the sheet starts or stops
// holding values the database has not.
class WageSheet : public QObject {
    Q_OBJECT
public:
    explicit WageSheet(QSqlDatabase db, QObject *parent = nullptr);

    // Takes the month's item snapshot from gzxm when it has none, and one empty wage record
    // per employed worker (state 0) and per worker with piece-work in the month (one who left
    // in it is paid for it) when it has no records; in one transaction. A month that has records
    // gets one for a worker with piece-work in it and none there yet (unless it is closed); its
    // piece-work then counts as changed.
    static void PrepareWageMonth(const QSqlDatabase &db, const WageMonth &month);
    // The first half of the preparation: the month's item snapshot taken from gzxm when it has
    // none. No transaction of its own, so that a caller's writes and the snapshot stand or fall
    // together. True when a snapshot was taken.
    static bool TakeMonthSnapshot(const QSqlDatabase &db, const WageMonth &month);
    // "2015-03月份没有工资数据"
    static QString noDataText(const WageMonth &month);
    // An empty wage record for every worker of the roster with piece-work in the month and no
    // record there (one who left in the month, one entered after the month was made): their pay
    // is calculated with the others'. Returns the number added. No transaction of its own and
    // no version raised: the caller writes the month.
    static int AddPieceworkWorkers(const QSqlDatabase &db, const WageMonth &month);

    enum class Prepare {
        IfNeeded, // a month without records is prepared first
        Never,    // nothing is written: a month without records is refused (noDataText), one
                  // without a snapshot shows the items as its snapshot would take them
    };
    void load(const WageMonth &month, Prepare prepare = Prepare::IfNeeded);
    // Deletes the month's snapshot and records and prepares it anew in one transaction, then
    // loads it: everything entered or calculated for the month is gone. Workers who have left
    // keep an (empty) record when they had wage data in the month, as those with piece-work in
    // it get one. readVersion is the
    // month's version when the user decided (this sheet's version() when it shows the month,
    // else MonthVersion::read just before asking): a save in between refuses the regeneration.
    void regenerate(const WageMonth &month, int readVersion);

    // done out of total lines, now and then (calculate() says 0 once the totals it reads are in).
    using Progress = std::function<void(int done, int total)>;
    // The failures of this calculation, as failures() gives them afterwards.
    const QList<FormulaFailure> &calculate(const Progress &progress = {});
    // Replaces the month's records by the sheet's lines in one transaction: a failure leaves
    // the month as it was and throws (DbError, or AppError for a text too wide for its item,
    // StaleDataError when the month was written since the load or the last save).
    // Records whose worker has left the roster are not on the sheet and go.
    void save(const Progress &progress = {});
    // Throws the StaleDataError that save() would, without writing: for asking before work is
    // done on a sheet that could not be saved.
    void checkCurrent() const;
    // Whether the loaded month was calculated on its piece-work as it is now, asked of the
    // database (another program may have changed the piece-work since). A save after calculate()
    // makes it current for the piece-work that calculation read.
    MonthVersion::Freshness freshness() const;

    bool isLoaded() const { return m_loaded; }
    WageMonth month() const { return m_month; } // {0, 0} until the first load
    // The month's version as loaded or last saved by this sheet.
    int version() const { return m_version; }
    // The month was closed when it was loaded: its values are only read. calculate(), save()
    // and regenerate() ask the database again and refuse a closed month (AppError,
    // "2015-01已结账，不能计算").
    bool isClosed() const { return m_closed; }
    // The sheet holds values (typed or calculated) that the database does not.
    bool isModified() const { return m_modified; }

    const QList<WageItem> &items() const { return m_items; }
    int itemCount() const { return int(m_items.size()); }
    int itemIndex(const QString &fname) const; // -1 when the month has no such item
    // gzgs holds a formula for the item (when it was loaded): it is calculated, not typed.
    bool hasFormula(int item) const { return m_hasFormula[size_t(item)]; }

    int rowCount() const { return int(m_workers.size()); }
    const SheetWorker &worker(int row) const { return m_workers[size_t(row)]; }
    // The rowid of the stored row each line was loaded from (on SQLite; empty elsewhere).
    const std::vector<qint64> &storedRowids() const { return m_storedRowids; }
    std::optional<double> value(int row, int item) const
    {
        const size_t k = size_t(row) * size_t(m_items.size()) + size_t(item);
        if (m_null[k])
            return std::nullopt;
        return m_values[k];
    }
    // Sets the value as it is (a value equal to the one held changes nothing).
    void setValue(int row, int item, std::optional<double> value);

    // The value check of text typed for the item: the refusal, or empty text and *value set.
    // Empty text is an empty value; otherwise a plain decimal number of at most 15 significant
    // digits ("<xmname>最多15位有效数字") within ±1e12 ("<xmname>超出范围"), rounded as money,
    // that fits a text item's width (checkValue).
    QString typedValue(int item, const QString &text, std::optional<double> *value) const;
    // The refusal of a value for the item, or empty text: a text item's value must fit its
    // width once written as text ("<xmname>最多<width>个字符").
    QString checkValue(int item, std::optional<double> value) const;
    // How a number goes into a text item's column: the shortest plain decimal text that reads
    // back as it (1000000, never 1e+06).
    static QString storedText(double value);
    // What a save writes into a text item's column for a value that is not empty: the text as
    // stored while the value is the one loaded (" 12 ", "001"), else storedText().
    QString cellText(int row, int item) const;

    // What failed in the last calculation, in item order; empty after a clean one.
    const QList<FormulaFailure> &failures() const { return m_failures; }
    // One line per failure: "奖金 = f1/f2：除数为零（2名员工，该项已清空）".
    QStringList failureLines() const;

    // What the last calculation's YTD and YTDN could not see: earlier months of the year
    // without wage data, later months that already have some. Empty when no formula reads them.
    const QStringList &yearNotes() const { return m_yearNotes; }

    // The piece-work totals the last calculation used (0 when it used none).
    double pieceAmount(int row) const { return m_jje.empty() ? 0 : m_jje[size_t(row)]; }
    double pieceQuantity(int row) const { return m_jsl.empty() ? 0 : m_jsl[size_t(row)]; }

signals:
    void aboutToReset();
    void reset();
    void valueChanged(int row, int item);
    void valuesChanged();
    void modifiedChanged(bool modified);

private:
    // Sets one value; true when it changed.
    bool assign(size_t cell, std::optional<double> value);
    void setModified(bool modified);
    // What the operation log keeps of a save: the calculation's count and the typed values.
    void clearLogged();
    QString changesText() const;

    QSqlDatabase m_db;
    bool m_loaded = false;
    bool m_modified = false;
    WageMonth m_month;
    int m_version = 0;
    bool m_closed = false;
    QList<WageItem> m_items;
    std::vector<bool> m_hasFormula;
    std::vector<std::optional<ItemFormula>> m_formula; // per item: its first formula
    std::vector<SheetWorker> m_workers;
    std::vector<double> m_values;      // rowCount x itemCount, row after row
    std::vector<unsigned char> m_null; // 1 where the value is empty
    // Text items whose stored text is not the shortest form of their number, per cell: written
    // back as stored while the value stays.
    QHash<size_t, QString> m_storedText;
    std::vector<qint64> m_storedRowids; // on SQLite: per line, the row it was loaded from
    std::vector<double> m_jje, m_jsl; // per row, filled by calculate
    QStringList m_yearNotes;
    QList<FormulaFailure> m_failures;
    // Since the load or the last save: each typed cell's value before it was first typed over,
    // whether the sheet was calculated, and how many values the calculations changed.
    QHash<size_t, std::optional<double>> m_typedBefore;
    bool m_calculated = false;
    qint64 m_calculatedChanges = 0;
    QString m_calcPrint; // what the last calculation read of the month's piece-work

};
