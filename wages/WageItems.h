#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

struct WageMonth;

// The wage items (table gzxm): each item is one column of the wage table gzdata, named
// "f" + its number, so defining an item changes the table.
//
// Column per item, appended after the last column of gzdata:
//   numeric item  f<n> float default 0
//   text item     f<n> varchar(<width>) collate nocase
//
// The width of a text item. SQLite keeps varchar(<width>) as the column's declared type but
// stores text of any length in it, so the program honours the width itself: a value is
// checked against the item's width (fsize, from the month's snapshot on the wage sheet) with
// checkTextValue() before it is written. The width counts characters. Changing the width of
// an existing item changes fsize only; the column is never rebuilt, and since the width is
// honoured from fsize the new width is the one that counts from then on (values already
// stored are kept as they are).
struct WageItem {
    int xh = 0;     // the n of f<n>
    QString fname;  // "f" + n
    QString xmname; // the name users see
    int ftype = 0;  // 0 numeric, 1 text
    QString fsize;  // width of a text item, as text; "0" for a numeric item

    bool isText() const { return ftype == 1; }
    // "[" + fname + "]" + xmname, as the formula editor lists the item.
    QString bracketText() const;

    bool operator==(const WageItem &) const = default;
};

namespace WageItems {

// "数值型" for 0, "文本型" for 1, empty text for anything else.
QString typeText(int ftype);

// Widest text item the program offers.
constexpr int MaxTextWidth = 255;

// True for "f" followed by a decimal number without leading zeros (f1, f12; not f0, f01,
// F1, f1a): the only column names the program ever writes into a statement.
bool isItemColumnName(const QString &name);
// The name unchanged when isItemColumnName(), otherwise throws AppError.
QString checkedItemColumn(const QString &name);

// Every item in xh order (the order of the wage sheet's columns and of its calculation).
QList<WageItem> list(const QSqlDatabase &db);
// The list window's statement: every column of gzxm in xh order.
QString listSql();
// The month's snapshot of the items (gzxm_m) in xh order; empty when the month has none yet.
QList<WageItem> snapshot(const QSqlDatabase &db, const WageMonth &month);
// The item with this number as stored; xh 0 when there is none.
WageItem find(const QSqlDatabase &db, int xh);

// The refusal of an entered item, or empty text: "请填项目名称", a name too long, and for a
// text item a width outside 1 to 255.
QString check(const WageItem &item);

// The width the item is created or kept with: the number of fsize for a text item (leading
// zeros dropped), "0" for a numeric item. Used by add() and modify().
QString normalisedSize(const WageItem &item);

// Adds the item as the next column: n = NextWageFieldNo. The gzxm row and the gzdata column
// are made in one transaction, so a failure leaves neither. Returns the item as stored
// (xh, fname, fsize filled). Throws AppError with the refusal of check(), DbError.
WageItem add(const QSqlDatabase &db, const WageItem &item);

// Rewrites xmname and fsize of the item with item.xh. The type of an existing item never
// changes (its column would not match), so ftype is kept as stored; the column is not touched.
// read is the item as the dialog was filled: when the stored item is no longer that (changed,
// or deleted and its number given to a new item) nothing is written and
// StaleDataError::record() is thrown. Throws AppError with the refusal of check() (with the
// stored type), DbError.
void modify(const QSqlDatabase &db, const WageItem &item, const WageItem &read);

enum class Removal { ColumnDropped, ColumnKept };
// Removes the item read (from the list), in one transaction. While gzdata holds no rows the
// column is dropped and the item's own formulas go with it (a later item gets the same number
// and must not inherit them); otherwise the column, its values and the formulas stay and only
// the definition goes, so the number is never given out again. An item that is no longer the
// one read throws StaleDataError::record(). Throws DbError (nothing changed).
Removal remove(const QSqlDatabase &db, const WageItem &read);

// The refusal of a value typed for a text item, or empty text:
// "<xmname>最多<width>个字符". Numeric items accept anything here.
QString checkTextValue(const WageItem &item, const QString &value);

} // namespace WageItems
