/*
 * Keeps the wage item definitions in gzxm and the columns of gzdata in step. add inserts a gzxm
 * row and adds a column, modify rewrites only the name and width, and remove drops the column only
 * while gzdata holds no rows. Each change runs inside a Transaction and appends its AuditLog entry
 * before the commit, so the log entry and the change stand or fall together. Before a column name
 * is concatenated into a statement, it passes both checkedItemColumn and CheckedIdentifier. The
 * database does not enforce a text width; checkTextValue does.
 */
#include "wages/WageItems.h"

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/DBFun.h"
#include "store/Dialect.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/ServerRoles.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QRegularExpression>

QString WageItem::bracketText() const
{
    return QLatin1Char('[') + fname + QLatin1Char(']') + xmname;
}

namespace WageItems {

namespace {

// The text width as a number, or -1 when it is not one (the dialog lets only digits through,
// other callers may not).
qint64 widthOf(const QString &fsize)
{
    // A ConversionError becomes -1. check() refuses that as a width below 1, and checkTextValue
    // treats it as no limit.
    try {
        return StrToIntOrZero(fsize);
    } catch (const ConversionError &) {
        return -1;
    }
}

QString columnDefinition(const WageItem &item)
{
    // The name is checked twice before it is pasted into the alter table text.
    const QString column = CheckedIdentifier(checkedItemColumn(item.fname));
    // A numeric item f3 gives "f3 float default 0"; a text item f4 with fsize "20" gives "f4
    // varchar(20) collate nocase".
    if (!item.isText())
        return column + QStringLiteral(" float default 0");
    // The width is a number the program made (normalisedSize), never the typed text.
    return column + QStringLiteral(" varchar(%1) collate nocase").arg(widthOf(item.fsize));
}

} // namespace

QString typeText(int ftype)
{
    switch (ftype) {
    case 0:
        return QStringLiteral("数值型");
    case 1:
        return QStringLiteral("文本型");
    }
    return QString();
}

bool isItemColumnName(const QString &name)
{
    // The pattern is anchored, and the first digit must be 1 to 9, followed by at most eight more
    // digits. So f999999999 matches, but f1234567890 does not.
    static const QRegularExpression re(QStringLiteral("^f[1-9][0-9]{0,8}$"));
    return re.match(name).hasMatch();
}

QString checkedItemColumn(const QString &name)
{
    if (!isItemColumnName(name))
        throw AppError(QStringLiteral("“%1”不是工资项目的列名").arg(name));
    return name;
}

QString listSql()
{
    return QStringLiteral("select xh, fname, xmname, ftype, fsize from gzxm order by xh");
}

namespace {

// A row of xh, fname, xmname, ftype, fsize.
WageItem itemOf(const SqlQuery &q)
{
    // The positions follow the select list shared by listSql, find and snapshot; reordering either
    // one breaks the other.
    return {q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt(),
            q.value(4).toString()};
}

QList<WageItem> readItems(SqlQuery &q)
{
    QList<WageItem> items;
    q.exec();
    while (q.next())
        items.append(itemOf(q));
    return items;
}

// Inside the caller's transaction: the stored item must still be the one read.
void requireUnchanged(const QSqlDatabase &db, const WageItem &read)
{
    // find() returns a default item with xh 0 for a missing row. Rejecting xh 0 therefore keeps an
    // empty read from matching an empty result.
    if (read.xh == 0 || find(db, read.xh) != read)
        throw StaleDataError::record();
}

} // namespace

WageItem find(const QSqlDatabase &db, int xh)
{
    SqlQuery q(db, QStringLiteral("select xh, fname, xmname, ftype, fsize from gzxm where xh=:xh"));
    q.bind(QStringLiteral(":xh"), xh).exec();
    if (!q.next())
        return {};
    return itemOf(q);
}

QList<WageItem> list(const QSqlDatabase &db)
{
    SqlQuery q(db, listSql());
    return readItems(q);
}

QList<WageItem> snapshot(const QSqlDatabase &db, const WageMonth &month)
{
    SqlQuery q(db, QStringLiteral("select xh, fname, xmname, ftype, fsize from gzxm_m"
                                  " where xyear=:y and xmonth=:m order by xh"));
    q.bind(QStringLiteral(":y"), month.year).bind(QStringLiteral(":m"), month.month);
    return readItems(q);
}

QString check(const WageItem &item)
{
    if (item.xmname.isEmpty())
        return QStringLiteral("请填项目名称");
    const QString tooLong = FieldLimits::CheckLength(item.xmname, FieldLimits::ItemName, QStringLiteral("项目名称"));
    if (!tooLong.isEmpty())
        return tooLong;
    // The width is tested only for type 1; any other ftype counts as numeric. For example, fsize
    // "abc" (-1) and "300" are both refused.
    if (item.isText()) {
        const qint64 width = widthOf(item.fsize);
        if (width < 1 || width > MaxTextWidth)
            return QStringLiteral("文本型项目的数据宽度应在1到%1之间").arg(MaxTextWidth);
    }
    return QString();
}

QString normalisedSize(const WageItem &item)
{
    // For example, fsize "020" is stored as "20". A numeric item always gets "0", whatever was
    // typed.
    return item.isText() ? QString::number(widthOf(item.fsize)) : QStringLiteral("0");
}

namespace {
// An item as the operation log says it: "数值型" or "文本型，宽度20".
QString describeItem(const WageItem &item)
{
    return item.isText() ? QStringLiteral("%1，宽度%2").arg(typeText(item.ftype), item.fsize) : typeText(item.ftype);
}
} // namespace

WageItem add(const QSqlDatabase &db, const WageItem &item)
{
    // check() sees the item as given. After it, ftype is folded to 0 or 1, so an unknown type is
    // stored as numeric.
    if (const QString refusal = check(item); !refusal.isEmpty())
        throw AppError(refusal);
    WageItem row = item;
    row.ftype = item.isText() ? 1 : 0;
    row.fsize = normalisedSize(item);

    Transaction t(db);
    // Read inside the transaction: the number and the column it names belong together.
    row.xh = NextWageFieldNo(db);
    // With xh 7 the column is "f7", which isItemColumnName accepts.
    row.fname = QStringLiteral("f%1").arg(row.xh);
    SqlQuery(db, QStringLiteral("insert into gzxm(xh,fname,xmname,ftype,fsize) "
                                "values(:xh,:fname,:xmname,:ftype,:fsize)"))
        .bind(QStringLiteral(":xh"), row.xh)
        .bind(QStringLiteral(":fname"), row.fname)
        .bind(QStringLiteral(":xmname"), row.xmname)
        .bind(QStringLiteral(":ftype"), row.ftype)
        .bind(QStringLiteral(":fsize"), row.fsize)
        .exec();
    // SQLite runs alter table inside the transaction: a failure here takes the row back too. On a
    // server the table is the owner's; its function adds the column.
    if (Dialect::isServer(db))
        ServerRoles::alterItemColumn(db, true, checkedItemColumn(row.fname), row.isText() ? int(widthOf(row.fsize)) : 0);
    else
        SqlQuery::run(db, QStringLiteral("alter table gzdata add ") + columnDefinition(row));
    AuditLog::append(db, {AuditKind::ItemAdded, row.bracketText(), describeItem(row)});
    t.commit();
    return row;
}

void modify(const QSqlDatabase &db, const WageItem &item, const WageItem &read)
{
    Transaction t(db);
    // The staleness test runs inside the transaction, before anything is written.
    requireUnchanged(db, read);
    WageItem row = item;
    // xh and ftype come from the stored item, so the dialog can neither aim at another row nor
    // change the type. check() then judges the width by the stored type.
    row.xh = read.xh;
    row.ftype = read.ftype;
    if (const QString refusal = check(row); !refusal.isEmpty())
        throw AppError(refusal);
    // fname and ftype are not in the update, so the gzdata column keeps its declared type and
    // width.
    SqlQuery(db, QStringLiteral("update gzxm set xmname=:xmname,fsize=:fsize where xh=:xh"))
        .bind(QStringLiteral(":xmname"), row.xmname)
        .bind(QStringLiteral(":fsize"), normalisedSize(row))
        .bind(QStringLiteral(":xh"), row.xh)
        .exec();
    QStringList changes{AuditLog::change(QStringLiteral("项目名称"), read.xmname, row.xmname)};
    // The width change is logged only for text items, against the normalised new value.
    if (row.isText())
        changes << AuditLog::change(QStringLiteral("宽度"), read.fsize, normalisedSize(row));
    // Empty entries are dropped before joining, so the text carries no stray separators.
    changes.removeAll(QString());
    AuditLog::append(db, {AuditKind::ItemModified, read.bracketText(), changes.join(QStringLiteral("；"))});
    t.commit();
}

Removal remove(const QSqlDatabase &db, const WageItem &read)
{
    Transaction t(db);
    requireUnchanged(db, read);
    const int xh = read.xh;
    // The column is checked before it appears in the drop statement and as the gzgs key.
    const QString column = CheckedIdentifier(checkedItemColumn(read.fname));

    Removal removal = Removal::ColumnKept;
    // Whether any wage record exists, not how many: a file of many years holds hundreds of
    // thousands.
    if (!SqlQuery(db, QStringLiteral("select 1 from gzdata limit 1")).scalar().isValid()) {
        if (Dialect::isServer(db))
            ServerRoles::alterItemColumn(db, false, column, 0);
        else
            SqlQuery::run(db, QStringLiteral("alter table gzdata drop column ") + column);
        // gzgs holds formulas keyed by the column name. Deleting them keeps a later item that
        // reuses this number from taking them over.
        SqlQuery(db, QStringLiteral("delete from gzgs where fname=:fname"))
            .bind(QStringLiteral(":fname"), column)
            .exec();
        removal = Removal::ColumnDropped;
    }
    // The gzxm row goes in both cases; only the column and its formulas depend on the check above.
    SqlQuery(db, QStringLiteral("delete from gzxm where xh=:xh")).bind(QStringLiteral(":xh"), xh).exec();
    AuditLog::append(db, {AuditKind::ItemDeleted, read.bracketText(),
                          describeItem(read) + (removal == Removal::ColumnDropped
                                                    ? QStringLiteral("；该列及其公式一并删除")
                                                    : QStringLiteral("；已有工资数据，该列保留"))});
    t.commit();
    return removal;
}

QString checkTextValue(const WageItem &item, const QString &value)
{
    if (!item.isText())
        return QString();
    const qint64 width = widthOf(item.fsize);
    // toUcs4 counts code points, so a character outside the BMP counts once, not twice. A width of
    // 0 or less sets no limit. With width 5, "张三丰abc" (6 characters) is refused.
    if (width <= 0 || value.toUcs4().size() <= width)
        return QString();
    return QStringLiteral("%1最多%2个字符").arg(item.xmname).arg(width);
}

} // namespace WageItems
