#pragma once

#include "store/DBFun.h"
#include "store/MonthVersion.h"
#include "wages/WageItems.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

struct ExportTable;

// The bank transfer file (银行代发文件): one line per worker paid in a wage month, the amount
// taken from one numeric wage item, in the columns and file type a layout names. Lines are
// checked before anything is written:
//
//   BankFile::Preview p = BankFile::prepare(db, month, "f5");
//   p.refused()        // lines with no account, a malformed one, or one account twice
//   BankFile::write(db, p, layout, "out.xlsx", skipBad);
//
// A line whose amount is empty, zero or negative is left out, and said (leftOut); a card number
// failing the Luhn check is only a warning. A refused line stops the file unless skipBad, which
// leaves it out.
namespace BankFile {

// The columns a layout may have.
enum class Field { Account, Name, Amount, IdNumber, WorkerCode, Department, Text };

struct Column {
    Field field = Field::Account;
    QString text; // Text: the fixed text on every line
};

enum class FileType { Xlsx, Xls, CsvGb18030, CsvUtf8 };

struct Layout {
    QString name;
    QList<Column> columns;
    bool titleRow = true;
    bool totals = false; // a line of totals (people, amount) after the rows
    FileType fileType = FileType::Xlsx;
};

// "银行帐号", "姓名", "金额", "身份证号", "员工代码", "部门", "固定文字"
QString fieldTitle(Field field);
QList<Field> allFields();
// "Excel 2007 (.xlsx)", ...; and the suffix a file of the type gets.
QString fileTypeText(FileType type);
QString fileSuffix(FileType type);
// A file's name says what it holds: empty text when its extension is the type's (any letter
// case), otherwise the refusal ("文件名的扩展名应为.xlsx：pay.csv").
QString fileNameRefusal(FileType type, const QString &fileName);
QList<FileType> allFileTypes();

// The stored layouts in name order; the delivered one is "通用".
QList<Layout> layouts(const QSqlDatabase &db);
// The layout of that name; throws AppError ("没有名为X的格式") when there is none.
Layout layout(const QSqlDatabase &db, const QString &name);
// Adds or replaces the layout of its name. Refused (AppError): no name, a name too long, no
// column, a fixed text too long.
void saveLayout(const QSqlDatabase &db, const Layout &layout);
void removeLayout(const QSqlDatabase &db, const QString &name);
inline const QString DefaultLayout = QStringLiteral("通用");

// The numeric items of the month (its snapshot, else the items as they are now).
QList<WageItem> amountItems(const QSqlDatabase &db, const WageMonth &month);
// The item (fname) the last file paid, empty when none.
QString lastItem(const QSqlDatabase &db);
// The item (fname) offered among the month's amount items: the chosen one when the month has
// it, else the net pay ("实发工资"), else the last one, which is where net pay is usually
// defined. Empty when there is no item.
QString proposedItem(const QList<WageItem> &items, const QString &chosen);

struct Line {
    QString wkcode;
    QString wkname;
    QString bmname;
    QString sfid;
    QString account; // blanks left out
    std::optional<double> amount; // rounded as money
    QString error;   // why the line is refused, empty when it is not
    QString warning;
    bool leftOut = false; // empty, zero or negative amount: not paid through the bank
};

struct Preview {
    WageMonth month;
    WageItem item;
    QList<Line> lines; // every wage record of the month, by department and worker code
    bool closed = false;
    // Whether the month was calculated on its piece-work as it is now; a file of a month that is
    // not pays figures that are out of date (the window asks, the command line refuses).
    MonthVersion::Freshness freshness = MonthVersion::Freshness::Current;

    int refused() const;
    int warnings() const;
    int leftOutCount() const;
    // The lines that go into the file: not left out, and not refused (or skipBad).
    QList<Line> paid(bool skipBad) const;
    // The sum of the amounts paid, rounded as money.
    static double total(const QList<Line> &lines);
    // One text per refused, warned or left-out line: "[0001]张三：银行帐号应为12至19位数字".
    QStringList reasons() const;
};

// Reads and checks the month's lines. Throws AppError: a month without wage records
// ("2015-01月份没有工资数据"), an item that is not a numeric item of the month.
Preview prepare(const QSqlDatabase &db, const WageMonth &month, const QString &fname);

// What the file holds, as a table (titles, rows, totals line).
ExportTable table(const Preview &preview, const Layout &layout, bool skipBad);

// Writes the file (replacing it only when complete) and remembers the item for next time.
// Refused (AppError, nothing written) when lines are refused and not skipBad
// ("有N行有问题，没有生成文件"), when no line is left to pay ("没有可发放的工资"), or when the
// file's name has another extension than the layout's type (fileNameRefusal). Returns the
// lines written.
QList<Line> write(const QSqlDatabase &db, const Preview &preview, const Layout &layout, const QString &fileName,
                  bool skipBad);

} // namespace BankFile
