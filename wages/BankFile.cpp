/*
 * Builds the bank transfer file for a wage month. prepare reads each worker's wage record, takes
 * one numeric item as the amount, and marks each line as left out, refused or warned. table turns
 * the paid lines into titled columns, with an optional totals line, following a stored layout.
 * write checks the file name and the refusals, writes Excel or CSV, and only then remembers the
 * item. Layouts are rows of bklayout; their columns are kept as compact JSON and their file type
 * as a short key, both translated through kFields and kTypes.
 */
#include "wages/BankFile.h"

#include "store/CodeKey.h"
#include "wages/CheckedLines.h"

#include "masterdata/IdentityChecks.h"
#include "shell/ExcelExport.h"
#include "store/AppError.h"
#include "store/ClosedMonths.h"
#include "store/Csv.h"
#include "store/DBFun.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/SystemParams.h"
#include "store/Transaction.h"
#include "wages/WageSheet.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringEncoder>
#include <sys/stat.h>

namespace BankFile {

namespace {

// One entry per Field: the key stored in a layout's JSON and the title shown to users and written
// as a column heading.
struct FieldName {
    Field field;
    const char *key;
    const char *title;
};
const FieldName kFields[] = {
    {Field::Account, "bankacc", "银行帐号"}, {Field::Name, "wkname", "姓名"},
    {Field::Amount, "amount", "金额"},       {Field::IdNumber, "sfid", "身份证号"},
    {Field::WorkerCode, "wkcode", "员工代码"}, {Field::Department, "bmname", "部门"},
    {Field::Text, "text", "固定文字"},
};

struct TypeName {
    FileType type;
    const char *key;
    const char *text;
    const char *suffix;
};
// One entry per FileType: the key stored in bklayout.ftype, the text offered to users, and the
// extension the file's name must end with.
const TypeName kTypes[] = {
    {FileType::Xlsx, "xlsx", "Excel文件(.xlsx)", "xlsx"},
    {FileType::Xls, "xls", "Excel 97-2003文件(.xls)", "xls"},
    {FileType::CsvGb18030, "csv-gb18030", "CSV文件，GB18030编码(.csv)", "csv"},
    {FileType::CsvUtf8, "csv-utf8", "CSV文件，UTF-8编码(.csv)", "csv"},
};

// Each column becomes an object such as {"field":"bmname"}; only Text columns also carry "text",
// so a fixed text on another column is not stored.
QString encodeColumns(const QList<Column> &columns)
{
    QJsonArray a;
    for (const Column &c : columns) {
        QJsonObject o;
        for (const FieldName &f : kFields)
            if (f.field == c.field)
                o.insert(QStringLiteral("field"), QString::fromLatin1(f.key));
        if (c.field == Field::Text)
            o.insert(QStringLiteral("text"), c.text);
        a.append(o);
    }
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Objects whose "field" matches no key are dropped, so an unknown key shortens the layout rather
// than failing; text that is not a JSON array gives an empty list.
QList<Column> decodeColumns(const QString &text)
{
    QList<Column> columns;
    const QJsonArray a = QJsonDocument::fromJson(text.toUtf8()).array();
    for (const QJsonValue &v : a) {
        const QString key = v.toObject().value(QStringLiteral("field")).toString();
        for (const FieldName &f : kFields)
            if (key == QLatin1String(f.key))
                columns.append(Column{f.field, v.toObject().value(QStringLiteral("text")).toString()});
    }
    return columns;
}

// An unknown or empty key reads as Xlsx, the same default Layout has.
FileType typeOf(const QString &key)
{
    for (const TypeName &t : kTypes)
        if (key == QLatin1String(t.key))
            return t.type;
    return FileType::Xlsx;
}

QString keyOf(FileType type)
{
    for (const TypeName &t : kTypes)
        if (t.type == type)
            return QString::fromLatin1(t.key);
    return QStringLiteral("xlsx");
}

// Expects the columns in the order both layout queries select them: name, cols, titlerow, totals,
// ftype.
Layout fromRow(SqlQuery &q)
{
    Layout l;
    l.name = q.value(0).toString();
    l.columns = decodeColumns(q.value(1).toString());
    l.titleRow = q.value(2).toInt() != 0;
    l.totals = q.value(3).toInt() != 0;
    l.fileType = typeOf(q.value(4).toString());
    return l;
}

// Names a line in reasons() as "[code]name", e.g. "[0001]" followed by the worker's name.
QString lineName(const Line &l)
{
    return QLatin1Char('[') + l.wkcode + QLatin1Char(']') + l.wkname;
}

// Always two decimals, so 12.5 is written as "12.50".
QString moneyText(double v)
{
    return QString::number(RoundMoney(v), 'f', 2);
}

void writeCsv(const QString &fileName, const ExportTable &t, FileType type)
{
    QString text;
    // Null cells become empty fields and doubles (amounts and the total) become two-decimal text;
    // everything else keeps its string form.
    const auto cell = [](const QVariant &v) {
        if (!v.isValid() || v.isNull())
            return QString();
        if (v.typeId() == QMetaType::Double)
            return moneyText(v.toDouble());
        return v.toString();
    };
    if (t.titleRow) {
        QStringList titles;
        for (const ExportColumn &c : t.columns)
            titles << c.title;
        // Lines end in CRLF, the title line included.
        text += CsvLine(titles) + QStringLiteral("\r\n");
    }
    for (const QVariantList &row : t.lines()) {
        QStringList fields;
        for (const QVariant &v : row)
            fields << cell(v);
        text += CsvLine(fields) + QStringLiteral("\r\n");
    }
    QByteArray bytes;
    // The text is encoded in full before the file is opened, so an encoding failure leaves any
    // existing file untouched.
    if (type == FileType::CsvGb18030) {
        QStringEncoder encoder("GB18030");
        if (!encoder.isValid())
            throw AppError(QStringLiteral("本机不支持GB18030编码，请选择UTF-8编码的CSV文件"));
        bytes = encoder.encode(text);
        if (encoder.hasError())
            throw AppError(QStringLiteral("有文字不能用GB18030编码写出"));
    } else {
        bytes = text.toUtf8();
    }
    // QSaveFile writes to a temporary file and replaces fileName only on commit; an exception
    // thrown before commit discards the temporary file.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("文件写入失败：%1").arg(fileName));
    // Accounts and amounts: for their owner alone, as the database and backups are.
    ::fchmod(f.handle(), 0600);
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw AppError(QStringLiteral("文件写入失败：%1").arg(fileName));
}

} // namespace

QString fieldTitle(Field field)
{
    for (const FieldName &f : kFields)
        if (f.field == field)
            return QString::fromUtf8(f.title);
    return QString();
}

QList<Field> allFields()
{
    QList<Field> all;
    for (const FieldName &f : kFields)
        all << f.field;
    return all;
}

QString fileTypeText(FileType type)
{
    for (const TypeName &t : kTypes)
        if (t.type == type)
            return QString::fromUtf8(t.text);
    return QString();
}

QString fileSuffix(FileType type)
{
    for (const TypeName &t : kTypes)
        if (t.type == type)
            return QString::fromLatin1(t.suffix);
    return QString();
}

// The name must be longer than the suffix, so a bare ".csv" is refused; for CsvUtf8, "pay.CSV"
// passes while "pay.xlsx" is refused.
QString fileNameRefusal(FileType type, const QString &fileName)
{
    const QString suffix = QStringLiteral(".") + fileSuffix(type);
    if (QFileInfo(fileName).fileName().endsWith(suffix, Qt::CaseInsensitive) &&
        QFileInfo(fileName).fileName().size() > suffix.size())
        return QString();
    return QStringLiteral("文件名的扩展名应为%1（%2）：%3")
        .arg(suffix, fileTypeText(type), QFileInfo(fileName).fileName());
}

QList<FileType> allFileTypes()
{
    QList<FileType> all;
    for (const TypeName &t : kTypes)
        all << t.type;
    return all;
}

// Ordered by name, so the list is stable for the window that offers it.
QList<Layout> layouts(const QSqlDatabase &db)
{
    QList<Layout> all;
    SqlQuery q(db, QStringLiteral("select name, cols, titlerow, totals, ftype from bklayout order by name"));
    q.exec();
    while (q.next())
        all << fromRow(q);
    return all;
}

Layout layout(const QSqlDatabase &db, const QString &name)
{
    SqlQuery q(db, QStringLiteral("select name, cols, titlerow, totals, ftype from bklayout where name=:n"));
    q.bind(QStringLiteral(":n"), name).exec();
    if (!q.next())
        throw AppError(QStringLiteral("没有名为“%1”的代发文件格式").arg(name));
    return fromRow(q);
}

// All checks run before the transaction begins, so a refused layout leaves the stored one of that
// name unchanged.
void saveLayout(const QSqlDatabase &db, const Layout &l)
{
    // The name is trimmed before it is checked and stored, so "  A " saves as "A" and replaces a
    // layout named "A".
    const QString name = l.name.trimmed();
    if (name.isEmpty())
        throw AppError(QStringLiteral("请输入格式名称"));
    if (const QString r = FieldLimits::CheckLength(name, FieldLimits::LayoutName, QStringLiteral("格式名称"));
        !r.isEmpty())
        throw AppError(r);
    if (l.columns.isEmpty())
        throw AppError(QStringLiteral("格式中至少要有一列"));
    for (const Column &c : l.columns)
        if (const QString r = FieldLimits::CheckLength(c.text, FieldLimits::LayoutText, QStringLiteral("固定文字"));
            !r.isEmpty())
            throw AppError(r);
    // Delete and insert share one transaction, so replacing a layout never leaves the name without
    // a row.
    Transaction t(db);
    SqlQuery(db, QStringLiteral("delete from bklayout where name=:n")).bind(QStringLiteral(":n"), name).exec();
    SqlQuery(db, QStringLiteral("insert into bklayout(name, cols, titlerow, totals, ftype) values(:n, :c, :t, :s, :f)"))
        .bind(QStringLiteral(":n"), name)
        .bind(QStringLiteral(":c"), encodeColumns(l.columns))
        .bind(QStringLiteral(":t"), l.titleRow ? 1 : 0)
        .bind(QStringLiteral(":s"), l.totals ? 1 : 0)
        .bind(QStringLiteral(":f"), keyOf(l.fileType))
        .exec();
    t.commit();
}

void removeLayout(const QSqlDatabase &db, const QString &name)
{
    // Removing a name that does not exist does nothing and raises no error.
    SqlQuery(db, QStringLiteral("delete from bklayout where name=:n")).bind(QStringLiteral(":n"), name).exec();
}

QList<WageItem> amountItems(const QSqlDatabase &db, const WageMonth &month)
{
    const auto numeric = [](QList<WageItem> items) {
        // Only items with ftype 0 count as numeric and are kept.
        items.removeIf([](const WageItem &item) { return item.ftype != 0; });
        return items;
    };
    // A month without numeric items in its snapshot offers the current definitions.
    QList<WageItem> items = numeric(WageItems::snapshot(db, month));
    if (items.isEmpty())
        items = numeric(WageItems::list(db));
    return items;
}

QString lastItem(const QSqlDatabase &db)
{
    return ReadParam(db, ParamId::BankFileItem);
}

// A chosen fname is matched with SameCode, but the item's own fname is returned, so the result is
// spelled as the item list spells it.
QString proposedItem(const QList<WageItem> &items, const QString &chosen)
{
    for (const WageItem &item : items)
        if (!chosen.isEmpty() && SameCode(item.fname, chosen))
            return item.fname;
    for (const WageItem &item : items)
        if (item.xmname == QStringLiteral("实发工资"))
            return item.fname;
    return items.isEmpty() ? QString() : items.last().fname;
}

int Preview::refused() const
{
    return CheckedLines::refused(lines);
}

int Preview::warnings() const
{
    return CheckedLines::warnings(lines);
}

int Preview::leftOutCount() const
{
    return CheckedLines::leftOut(lines);
}

QList<Line> Preview::paid(bool skipBad) const
{
    return CheckedLines::written(lines, skipBad);
}

// Null amounts count as 0; the sum is rounded once at the end, not after each line.
double Preview::total(const QList<Line> &lines)
{
    double sum = 0;
    for (const Line &l : lines)
        sum += l.amount.value_or(0);
    return RoundMoney(sum);
}

QStringList Preview::reasons() const
{
    QStringList out;
    // A line gives at most one text: left out first, then its error, then its warning.
    for (const Line &l : lines) {
        if (l.leftOut)
            out << QStringLiteral("%1：金额为%2，不发放").arg(lineName(l), l.amount ? moneyText(*l.amount) : QStringLiteral("空"));
        else if (!l.error.isEmpty())
            out << QStringLiteral("%1：%2").arg(lineName(l), l.error);
        else if (!l.warning.isEmpty())
            out << QStringLiteral("%1：%2（仅提示）").arg(lineName(l), l.warning);
    }
    return out;
}

// Throws before reading any record when the month has no data or fname is not one of amountItems
// for the month.
Preview prepare(const QSqlDatabase &db, const WageMonth &month, const QString &fname)
{
    if (!WageMonthExists(db, month))
        throw AppError(WageSheet::noDataText(month));
    Preview p;
    p.month = month;
    p.closed = ClosedMonths::isClosed(db, month);
    p.freshness = MonthVersion::freshness(db, month);
    bool found = false;
    // The loop keeps the last item matching fname if several match.
    for (const WageItem &item : amountItems(db, month))
        if (SameCode(item.fname, fname)) {
            p.item = item;
            found = true;
        }
    if (!found)
        throw AppError(QStringLiteral("请选择%1月份的一个数值型工资项目作为金额").arg(WageMonthText(month)));
    // The item's column name is spliced into the SQL text, so it is passed through
    // CheckedIdentifier; year and month are bound as values.
    const QString column = CheckedIdentifier(WageItems::checkedItemColumn(p.item.fname));
    SqlQuery q(db, QStringLiteral("select d.wkcode, w.wkname, p.bmname, w.sfid, w.bankacc, d.%1"
                                  " from gzdata d left join worker w on w.wkcode = d.wkcode"
                                  " left join depart p on p.bmcode = w.bmcode"
                                  " where d.xyear=:y and d.xmonth=:m order by w.bmcode, d.wkcode")
                       .arg(column));
    q.bind(QStringLiteral(":y"), month.year).bind(QStringLiteral(":m"), month.month).exec();
    QHash<QString, int> seen; // account -> lines holding it
    while (q.next()) {
        Line l;
        l.wkcode = q.value(0).toString();
        l.wkname = q.value(1).toString();
        l.bmname = q.value(2).toString();
        // Left joins keep wage records whose worker or department row is missing; those lines get
        // empty name, ID and account, and the account check then decides whether they are refused.
        l.sfid = q.value(3).toString().trimmed();
        l.account = IdentityChecks::normalAccount(q.value(4).toString());
        const QVariant v = q.value(5);
        bool ok = false;
        const double d = v.toDouble(&ok);
        // Null or non-numeric values leave amount empty, which makes the line left out below.
        if (!v.isNull() && ok)
            l.amount = RoundMoney(d);
        l.leftOut = !l.amount || *l.amount <= 0;
        const IdentityChecks::AccountCheck c = IdentityChecks::checkAccount(l.account);
        l.error = c.error;
        l.warning = c.warning;
        // Only paid lines with an account are counted, so a duplicate held by a left-out line does
        // not refuse the other one.
        if (!l.leftOut && !l.account.isEmpty())
            seen[l.account] += 1;
        p.lines << l;
    }
    // A second pass is needed because a duplicate is known only after every row is read: if two
    // paid lines share an account, both get the duplicate error unless they already have another
    // error.
    for (Line &l : p.lines)
        if (!l.leftOut && l.error.isEmpty() && seen.value(l.account) > 1)
            l.error = QStringLiteral("银行帐号%1重复").arg(l.account);
    return p;
}

ExportTable table(const Preview &preview, const Layout &layout, bool skipBad)
{
    ExportTable t;
    t.titleRow = layout.titleRow;
    for (const Column &c : layout.columns) {
        ExportColumn col;
        col.title = c.field == Field::Text ? QStringLiteral("摘要") : fieldTitle(c.field);
        // Account and ID columns are wider because their long digit strings would not fit in 90.
        col.width = c.field == Field::Account || c.field == Field::IdNumber ? 160 : 90;
        if (c.field == Field::Amount)
            col.numberFormat = QStringLiteral("0.00");
        t.columns << col;
    }
    // The same set of lines as write() checks, so the rows and the totals agree with what it
    // returns.
    const QList<Line> lines = preview.paid(skipBad);
    for (const Line &l : lines) {
        QVariantList row;
        for (const Column &c : layout.columns) {
            switch (c.field) {
            case Field::Account: row << l.account; break;
            case Field::Name: row << l.wkname; break;
            case Field::Amount: row << QVariant(l.amount.value_or(0)); break;
            case Field::IdNumber: row << l.sfid; break;
            case Field::WorkerCode: row << l.wkcode; break;
            case Field::Department: row << l.bmname; break;
            case Field::Text: row << c.text; break;
            }
        }
        t.rows << row;
    }
    if (layout.totals) {
        // "合计" and the number of people in the first column that is not the amount.
        QVariantList footer;
        bool said = false;
        // Columns [Name, Account, Amount] with 3 lines give a footer of "合计3人", empty, and the
        // total; a layout with only Amount gets no count.
        for (const Column &c : layout.columns) {
            if (c.field == Field::Amount) {
                footer << QVariant(Preview::total(lines));
            } else if (!said) {
                footer << QStringLiteral("合计%1人").arg(lines.size());
                said = true;
            } else {
                footer << QVariant();
            }
        }
        t.footer = footer;
    }
    return t;
}

QList<Line> write(const QSqlDatabase &db, const Preview &preview, const Layout &layout, const QString &fileName,
                  bool skipBad)
{
    // An .xlsx named .csv (or text named .xlsx) is opened as what it is not, by the bank's program
    // or by a clerk.
    if (const QString refusal = fileNameRefusal(layout.fileType, fileName); !refusal.isEmpty())
        throw AppError(refusal);
    // Refused lines stop the file only when they are not being skipped; left-out lines never count
    // as refused.
    if (const int refused = preview.refused(); refused > 0 && !skipBad)
        throw AppError(QStringLiteral("有%1行有问题，没有生成文件").arg(refused));
    const QList<Line> lines = preview.paid(skipBad);
    if (lines.isEmpty())
        throw AppError(QStringLiteral("没有可发放的工资"));
    // table() recomputes paid(skipBad), so it yields exactly the lines returned below.
    const ExportTable t = table(preview, layout, skipBad);
    switch (layout.fileType) {
    case FileType::Xlsx: WriteExcelFile(fileName, t, ExcelFormat::Xlsx); break;
    case FileType::Xls: WriteExcelFile(fileName, t, ExcelFormat::Xls); break;
    case FileType::CsvGb18030:
    case FileType::CsvUtf8: writeCsv(fileName, t, layout.fileType); break;
    }
    // Reached only if the writer did not throw, so a failed file does not change the remembered
    // item.
    WriteParam(db, ParamId::BankFileItem, preview.item.fname);
    return lines;
}

} // namespace BankFile
