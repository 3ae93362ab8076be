#pragma once

#include "store/DBFun.h"
#include "store/TaxLayout.h"
#include "wages/WageItems.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

struct ExportTable;
struct TaxTables;

// The monthly tax declaration file (个税申报文件): the month's saved wages in the layout of the
// withholding client's import template (正常工资薪金所得.xls: the sheet 正常工资薪金收入 and the
// sheet 填表说明). A mapping says which wage items fill each amount column; the 本期… and
// insurance columns take the month's value, the 累计… columns the year's sum up to and
// including the month. Lines are checked before anything is written:
//
//   TaxFile::Preview p = TaxFile::prepare(db, month, layout, mapping);
//   p.problems         // the mapping does not fit the month: nothing can be written
//   p.refused()        // lines with no or a wrong document number, a negative amount, ...
//   TaxFile::write(db, p, "正常工资薪金所得.xls", skipBad, now);
//
// A worker without income in the month is left out and counted. Every line also carries the
// tax the client will work out from the file's cumulative figures beside the tax the wage
// sheet saved (the item mapped to TaxKey); a difference is a warning.
namespace TaxFile {

// The mapping of wage items onto the amount columns of the layouts (table taxmap, by name):
// each column, by its key (the title without *), takes the sum of the items listed (their
// column names, f5), or nothing. TaxKey names the tax the month withheld: no column of the file
// holds it, but the totals, the check and the year's statement read it.
struct Mapping {
    QString name;
    QMap<QString, QStringList> items;

    QStringList itemsOf(const QString &key) const { return items.value(key); }
    bool operator==(const Mapping &) const = default;
};
inline const QString TaxKey = QStringLiteral("已扣税额");
inline const QString DefaultMappingName = QStringLiteral("默认");
// The monthly allowance (减除费用) the client counts for every month the worker was paid.
constexpr double MonthlyAllowance = 5000;

QStringList mappingNames(const QSqlDatabase &db);
// Throws AppError ("没有名为“X”的项目对应关系") when there is none.
Mapping mapping(const QSqlDatabase &db, const QString &name);
bool mappingExists(const QSqlDatabase &db, const QString &name);
// Adds or replaces the mapping of its name and writes the change into the operation log.
// Refused (AppError): no name, a name too long. read is the mapping of that name as the caller
// read it: when the stored one is no longer that (changed or deleted by someone else since),
// nothing is written and StaleDataError::record() is thrown. Without it the mapping is added, or
// replaces one of its name.
void saveMapping(const QSqlDatabase &db, const Mapping &mapping, const std::optional<Mapping> &read = std::nullopt);
void removeMapping(const QSqlDatabase &db, const QString &name);

// The mapping proposed from the items' names: an item named 应发工资 or 应发合计 fills 本期收入;
// names holding 养老, 医疗, 失业, 公积金 fill the insurance columns; 子女教育, 赡养老人, 住房贷款,
// 住房租金, 继续教育, 婴幼儿 the cumulative deductions; 个税 or 所得税 the tax withheld. Only numeric
// items; a column that several items fit takes their sum.
Mapping proposedMapping(const QList<WageItem> &items);
// What the window and the command line start from: the named mapping when a name is given,
// else the one used last, else the first stored one, else the proposal.
Mapping startingMapping(const QSqlDatabase &db, const QList<WageItem> &items, const QString &name = QString());

// A document number as the files hold it: blanks left out, an identity card's final x as X.
QString documentNumber(const QString &idType, const QString &number);

// The layout used last (the delivered newer layout until a file is written).
QString lastLayout(const QSqlDatabase &db);

// The items a mapping chooses from for a month: its snapshot, else the items as they are now.
QList<WageItem> monthItems(const QSqlDatabase &db, const WageMonth &month);

// What the client's cumulative withholding works with for one worker at one month, each the
// year's sum from January up to and including the month.
struct Cumulative {
    double income = 0;
    double exempt = 0;
    double deductions = 0;
    int months = 0;      // months the worker was paid: 减除费用 = MonthlyAllowance × months
    double relief = 0;   // 减免税额
    double withheld = 0; // tax withheld in the year's earlier months

    // 累计应纳税所得额, rounded as money.
    double taxable() const;
    // The month's tax: the tax on taxable() less the relief and what was withheld before, never
    // below 0, to the fen.
    double monthTax(const TaxTables &tables) const;
};

// The mapped figures of the year's saved wage records of one worker, month by month (only
// months with a record): each key's value (its items summed, rounded as money) and the tax.
struct MonthFigures {
    int month = 0;
    QHash<QString, double> values;
    double tax = 0;
};
struct WorkerFigures {
    QString wkcode;
    QList<MonthFigures> months; // in month order

    // The figures up to and including the month, as the client counts them with the roles of
    // the columns (rolesOf).
    Cumulative cumulative(const QHash<QString, TaxRole> &roles, int month) const;
};
// The role of each amount column, by its key.
QHash<QString, TaxRole> rolesOf(const QList<TaxColumn> &columns);
// The refusals of a mapping for the columns and months it is used with, one text each: an
// amount column (or the tax) mapped to a text item or to an item that is no wage item;
// 本期收入 (the column of income) without an item. items: the wage items known for the months.
QStringList mappingProblems(const Mapping &mapping, const QList<TaxColumn> &columns, const QList<WageItem> &items,
                            bool needsIncome);
// The figures of every worker with a wage record in the year up to lastMonth, by
// CodeKey(wkcode). The keys read are those of the columns and the tax.
QHash<QString, WorkerFigures> readFigures(const QSqlDatabase &db, int year, int lastMonth, const Mapping &mapping,
                                          const QList<TaxColumn> &columns);

struct Line {
    QString wkcode;
    QString wkname;
    QString idType;                       // as the file names it (居民身份证 when the roster holds none)
    QString idNumber;                     // blanks left out, a final x written X
    QList<std::optional<double>> amounts; // one per layout column: the amount columns that are mapped
    double income = 0;
    std::optional<double> savedTax;    // the tax the wage sheet saved (none: the tax is not mapped)
    std::optional<double> declaredTax; // what the client works out from the figures declared
    QString error;                     // why the line is refused, empty when it is not
    QString warning;                   // the two taxes differ
    bool leftOut = false;              // no income in the month: not declared
};

struct Preview {
    WageMonth month;
    TaxLayout layout;
    Mapping mapping;
    bool closed = false;
    QStringList problems; // the mapping does not fit: nothing can be written
    QList<Line> lines;    // every wage record of the month, by worker code

    int refused() const;
    int warnings() const;
    int leftOutCount() const;
    // The lines that go into the file: not left out, and not refused (or skipBad).
    QList<Line> written(bool skipBad) const;
    // The totals of 本期收入 and of the tax the wage sheet saved, rounded as money.
    static double incomeTotal(const QList<Line> &lines);
    static double taxTotal(const QList<Line> &lines);
    // One text per refused, warned or left-out line: "[0001]张三：没有证件号码".
    QStringList reasons() const;
};

// Reads and checks the month. Throws AppError for a month without wage records and for a
// layout that is not one for wages.
Preview prepare(const QSqlDatabase &db, const WageMonth &month, const TaxLayout &layout, const Mapping &mapping);

// What the file holds: the data sheet and the sheet of notes.
QList<ExportTable> sheets(const Preview &preview, bool skipBad);

// Writes the .xls file (replacing it only when complete), stores the mapping when no mapping of
// its name is stored yet, remembers layout and mapping for next time and writes the operation
// log. Refused (AppError, nothing written): problems of the mapping; lines refused and not
// skipBad ("有N行有问题，没有生成文件"); no line to declare ("没有需要申报的员工"). Returns the
// lines written.
QList<Line> write(const QSqlDatabase &db, const Preview &preview, const QString &fileName, bool skipBad);

// The notes sheet (填表说明) of a layout: each column and what it takes, the kinds of document
// the client takes, and that columns marked * must be filled.
ExportTable notesSheet(const TaxLayout &layout);

} // namespace TaxFile
