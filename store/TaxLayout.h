#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The layouts of the files the tax authority's withholding client (扣缴端) imports: its
// template for the month's wages (正常工资薪金所得) and for registering people (人员信息采集).
// A layout is a stored list of columns (table taxlayout), so that when the client's template
// changes, a new layout is a row, not a new release of the program. Two wage layouts come
// with the program, "2023版" and "新版" (the newer one adds 公务交通费用 and the other columns
// of its template), and the person layout "人员信息采集".
//
// A column says what fills it: a worker's data from the roster, a fixed text, nothing, or an
// amount. An amount column takes the month's figure or the year's sum up to and including the
// month (the template's 累计… columns), filled from the wage items a mapping names for it
// (TaxFile); its role says how the client's cumulative withholding counts it.

// What fills a column.
enum class TaxField {
    WorkerCode,  // 工号
    Name,        // 姓名
    IdType,      // 证件类型 (居民身份证 when the roster holds none)
    IdNumber,    // 证件号码, stored as text
    MonthAmount, // the month's amount
    YearAmount,  // the year's sum from January up to and including the month
    Text,        // a fixed text on every line (国籍 中国)
    Sex,         // from the identity number
    Birth,       // from the identity number
    Phone,
    HireDate,
    LeaveDate,
    Empty, // left empty: the clerk fills it in the client when needed
};

// How the client's cumulative withholding counts an amount column.
enum class TaxRole {
    None,
    Income,    // 收入
    Exempt,    // 免税收入, taken off the income
    Deduction, // 专项扣除, 专项附加扣除, 其他扣除, 捐赠: taken off the income
    Relief,    // 减免税额: taken off the tax
};

struct TaxColumn {
    QString title; // as the template has it; a leading * marks a column that must be filled
    TaxField field = TaxField::Empty;
    TaxRole role = TaxRole::None; // amount columns
    QString text;                 // Text: the fixed text

    // The title without its *: what a mapping names the column by.
    QString key() const;
    bool required() const { return title.startsWith(QLatin1Char('*')); }
    bool isAmount() const { return field == TaxField::MonthAmount || field == TaxField::YearAmount; }
    // What the column takes, for the template's sheet of notes (填表说明).
    QString note() const;

    bool operator==(const TaxColumn &) const = default;
};

struct TaxLayout {
    enum class Kind { Wages = 0, Persons = 1 };

    QString name;
    Kind kind = Kind::Wages;
    QString sheet;    // the data sheet's name
    QString fileName; // the file's name, proposed when it is written
    QList<TaxColumn> columns;

    bool operator==(const TaxLayout &) const = default;
};

namespace TaxLayouts {

inline const QString Wages2023 = QStringLiteral("2023版");
inline const QString WagesNew = QStringLiteral("新版");
inline const QString Persons = QStringLiteral("人员信息采集");

// The layouts as they come with the program.
const QList<TaxLayout> &delivered();
// Adds the delivered layouts a database does not have by name (rows of the same name are
// kept as they are).
void deliver(const QSqlDatabase &db);

// The stored layouts of a kind, in name order.
QList<TaxLayout> list(const QSqlDatabase &db, TaxLayout::Kind kind);
// The layout of that name; throws AppError ("没有名为“X”的个税文件格式") when there is none.
TaxLayout find(const QSqlDatabase &db, const QString &name);

// The refusal of a layout, or empty text: a name, a sheet name the spreadsheets accept, a
// file name, at least one column, titles present and once only, fixed texts present.
QString check(const TaxLayout &layout);
// Adds or replaces the layout of its name. Throws AppError with the refusal of check().
void save(const QSqlDatabase &db, const TaxLayout &layout);

// The columns as stored (a JSON list) and back; unknown fields read as Empty.
QString encodeColumns(const QList<TaxColumn> &columns);
QList<TaxColumn> decodeColumns(const QString &text);

} // namespace TaxLayouts
