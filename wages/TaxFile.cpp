/*
 * Builds the monthly tax declaration workbook from saved wage records. Named mappings of wage
 * items onto layout columns are kept as compact JSON in table taxmap. readFigures turns the year's
 * records up to the month into per-worker monthly sums, which cumulative() and monthTax() turn
 * into the tax the client would compute. prepare() combines those figures with the roster into
 * checked lines in a Preview. sheets() and write() then turn only a Preview into the data and
 * notes sheets, and write() also stores the mapping, the last layout and mapping parameters, and
 * an audit entry in one transaction.
 */
#include "wages/TaxFile.h"

#include "store/CodeKey.h"
#include "wages/CheckedLines.h"

#include "masterdata/IdentityChecks.h"
#include "shell/ExcelExport.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/ClosedMonths.h"
#include "store/DBFun.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/SystemParams.h"
#include "store/TaxTable.h"
#include "store/Transaction.h"
#include "wages/TaxRates.h"
#include "wages/WageSheet.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>

namespace TaxFile {

namespace {

// Keys whose item list is empty are dropped, so the stored JSON holds only columns that take
// items, each as an array of column names.
QString encodeMapping(const Mapping &m)
{
    QJsonObject o;
    for (auto it = m.items.cbegin(); it != m.items.cend(); ++it)
        if (!it.value().isEmpty())
            o.insert(it.key(), QJsonArray::fromStringList(it.value()));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The name comes from the table row, not the JSON. Text that is not a JSON object decodes to a
// mapping with no items. Empty or non-string entries are skipped, and a key left with no items is
// not inserted, so a decoded mapping never holds an empty list.
Mapping decodeMapping(const QString &name, const QString &text)
{
    Mapping m;
    m.name = name;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        QStringList items;
        for (const QJsonValue &v : it.value().toArray())
            if (!v.toString().isEmpty())
                items << v.toString();
        if (!items.isEmpty())
            m.items.insert(it.key(), items);
    }
    return m;
}

// "本期收入：f5；基本养老保险费：f6+f7", as the operation log keeps a mapping.
QString mappingText(const Mapping &m)
{
    QStringList parts;
    for (auto it = m.items.cbegin(); it != m.items.cend(); ++it)
        if (!it.value().isEmpty())
            parts << it.key() + QStringLiteral("：") + it.value().join(QLatin1Char('+'));
    // A mapping with no filled key is logged as （无） rather than as an empty text.
    return parts.isEmpty() ? QStringLiteral("（无）") : parts.join(QStringLiteral("；"));
}

// Adds or replaces the mapping inside the caller's transaction.
void storeMapping(const QSqlDatabase &db, const Mapping &m)
{
    SqlQuery(db, QStringLiteral("delete from taxmap where name=:n")).bind(QStringLiteral(":n"), m.name).exec();
    SqlQuery(db, QStringLiteral("insert into taxmap(name, map) values(:n, :m)"))
        .bind(QStringLiteral(":n"), m.name)
        .bind(QStringLiteral(":m"), encodeMapping(m))
        .exec();
    AuditLog::append(db, {AuditKind::TaxMappingSaved, m.name, mappingText(m)});
}

QString lineName(const Line &l)
{
    // Gives "[0001]张三", the prefix reasons() puts before each text.
    return QLatin1Char('[') + l.wkcode + QLatin1Char(']') + l.wkname;
}

QString money(double v)
{
    // Rounds before formatting, so the text always shows exactly two decimals of the rounded
    // amount.
    return QString::number(RoundMoney(v), 'f', 2);
}

// The items of the columns and the tax, each column name once.
QStringList itemColumns(const Mapping &m, const QStringList &keys)
{
    QStringList columns;
    for (const QString &key : keys)
        for (const QString &fname : m.itemsOf(key)) {
            const QString column = CheckedIdentifier(WageItems::checkedItemColumn(fname.toLower()));
            if (!columns.contains(column))
                columns << column;
        }
    return columns;
}

// Keys of the amount columns in layout order, with TaxKey always appended last because no column
// holds the tax.
QStringList amountKeys(const QList<TaxColumn> &columns)
{
    QStringList keys;
    for (const TaxColumn &c : columns)
        if (c.isAmount())
            keys << c.key();
    keys << TaxKey;
    return keys;
}

// Spreadsheet width of a column (pixels) for its title and the widest value it takes.
int columnWidth(const TaxColumn &c)
{
    int width = int(c.title.size()) * 15 + 16;
    if (c.field == TaxField::IdNumber)
        width = std::max(width, 170);
    else if (c.isAmount())
        width = std::max(width, 90);
    else
        width = std::max(width, 80);
    return width;
}

} // namespace

// Drops all ASCII and full-width blanks, not only those at the ends. Only a resident identity card
// is upper-cased, so "1234 5678x" becomes "12345678X", while other document types keep their
// letter case.
QString documentNumber(const QString &idType, const QString &number)
{
    QString n = number.trimmed();
    n.remove(QLatin1Char(' '));
    n.remove(QChar(0x3000)); // a full-width blank from a Chinese input method
    return idType == IdentityChecks::ResidentIdCard ? n.toUpper() : n;
}

QStringList mappingNames(const QSqlDatabase &db)
{
    QStringList names;
    // Sorted by name, so startingMapping's fallback to the first stored mapping is the
    // alphabetically first.
    SqlQuery q(db, QStringLiteral("select name from taxmap order by name"));
    q.exec();
    while (q.next())
        names << q.value(0).toString();
    return names;
}

bool mappingExists(const QSqlDatabase &db, const QString &name)
{
    SqlQuery q(db, QStringLiteral("select 1 from taxmap where name=:n"));
    q.bind(QStringLiteral(":n"), name);
    // A row exists exactly when the scalar query returns a valid value.
    return q.scalar().isValid();
}

Mapping mapping(const QSqlDatabase &db, const QString &name)
{
    SqlQuery q(db, QStringLiteral("select name, map from taxmap where name=:n"));
    q.bind(QStringLiteral(":n"), name).exec();
    if (!q.next())
        throw AppError(QStringLiteral("没有名为“%1”的项目对应关系").arg(name));
    return decodeMapping(q.value(0).toString(), q.value(1).toString());
}

void saveMapping(const QSqlDatabase &db, const Mapping &m, const std::optional<Mapping> &read)
{
    if (m.name.trimmed().isEmpty())
        throw AppError(QStringLiteral("请输入对应关系的名称"));
    // The name checks run before the transaction opens, so a refused name touches nothing.
    if (const QString r = FieldLimits::CheckLength(m.name, FieldLimits::LayoutName, QStringLiteral("对应关系的名称"));
        !r.isEmpty())
        throw AppError(r);
    Transaction t(db);
    // The stale check and the write share one transaction, so both see the same stored state. Only
    // items are compared, and a mapping deleted since it was read counts as stale.
    if (read && (!mappingExists(db, m.name) || mapping(db, m.name).items != read->items))
        throw StaleDataError::record();
    storeMapping(db, m);
    t.commit();
}

void removeMapping(const QSqlDatabase &db, const QString &name)
{
    Transaction t(db);
    SqlQuery q(db, QStringLiteral("delete from taxmap where name=:n"));
    q.bind(QStringLiteral(":n"), name).exec();
    // Removing a name that is not stored is no error. The log entry is written only when a row was
    // actually deleted.
    if (q.numRowsAffected() > 0)
        AuditLog::append(db, {AuditKind::TaxMappingSaved, name, QStringLiteral("删除")});
    t.commit();
}

// Each numeric item gets at most one key. Rules are tried in table order and the first word found
// in the item name wins, so "赡养老人扣除" maps to 累计赡养老人 before the shorter 养老 can match it.
Mapping proposedMapping(const QList<WageItem> &items)
{
    // The more particular names first: 赡养老人 holds 养老.
    static const std::pair<const char *, const char *> rules[] = {
        {"赡养老人", "累计赡养老人"}, {"子女教育", "累计子女教育"}, {"住房贷款", "累计住房贷款利息"},
        {"住房租金", "累计住房租金"}, {"继续教育", "累计继续教育"}, {"婴幼儿", "累计3岁以下婴幼儿照护"},
        {"医疗", "基本医疗保险费"},   {"失业", "失业保险费"},       {"公积金", "住房公积金"},
        {"养老", "基本养老保险费"},   {"个税", "已扣税额"},         {"所得税", "已扣税额"},
    };
    Mapping m;
    m.name = DefaultMappingName;
    for (const WageItem &item : items) {
        if (item.isText())
            continue;
        const QString &name = item.xmname;
        QString key;
        if (name == QStringLiteral("应发工资") || name == QStringLiteral("应发合计")) {
            key = QStringLiteral("本期收入");
        } else {
            for (const auto &[word, column] : rules) {
                if (!name.contains(QString::fromUtf8(word)))
                    continue;
                // 个人养老金, 税延养老保险 and 企业年金 are columns of their own, not 基本养老保险费.
                if (QString::fromUtf8(word) == QStringLiteral("养老") &&
                    (name.contains(QStringLiteral("个人养老金")) || name.contains(QStringLiteral("税延")) ||
                     name.contains(QStringLiteral("年金"))))
                    break;
                key = QString::fromUtf8(column);
                break;
            }
        }
        // Several items fitting one key are appended in item order, and the file later takes their
        // sum.
        if (!key.isEmpty())
            m.items[key] << item.fname;
    }
    return m;
}

Mapping startingMapping(const QSqlDatabase &db, const QList<WageItem> &items, const QString &name)
{
    // An explicit name that is not stored throws from mapping() rather than falling back.
    if (!name.isEmpty())
        return mapping(db, name);
    const QString last = ReadParam(db, ParamId::TaxFileMapping);
    // The remembered name is checked first, so a mapping deleted since it was used falls through
    // to the next choice instead of throwing.
    if (!last.isEmpty() && mappingExists(db, last))
        return mapping(db, last);
    const QStringList names = mappingNames(db);
    if (!names.isEmpty())
        return mapping(db, names.first());
    return proposedMapping(items);
}

QString lastLayout(const QSqlDatabase &db)
{
    const QString last = ReadParam(db, ParamId::TaxFileLayout);
    return last.isEmpty() ? TaxLayouts::WagesNew : last;
}

QList<WageItem> monthItems(const QSqlDatabase &db, const WageMonth &month)
{
    QList<WageItem> items = WageItems::snapshot(db, month);
    // A month without its own item snapshot is judged against the items as they are now.
    if (items.isEmpty())
        items = WageItems::list(db);
    return items;
}

double Cumulative::taxable() const
{
    // The result may be negative. For example, an income of 30000 with 3000 of deductions over 3
    // months gives 30000 − 3000 − 15000 = 12000.
    return RoundMoney(income - exempt - deductions - MonthlyAllowance * months);
}

double Cumulative::monthTax(const TaxTables &tables) const
{
    // If the table yields 360 for taxable(), with relief 0 and 240 withheld before, the month's
    // tax is 120. Any negative result is clamped to 0.
    return std::max(0.0, RoundMoney(tables.tax(taxable()) - relief - withheld));
}

QHash<QString, TaxRole> rolesOf(const QList<TaxColumn> &columns)
{
    QHash<QString, TaxRole> roles;
    // Only amount columns are included. When two columns share a key, the later one's role wins.
    // TaxKey is absent, so lookups for it give the caller's default.
    for (const TaxColumn &c : columns)
        if (c.isAmount())
            roles.insert(c.key(), c.role);
    return roles;
}

Cumulative WorkerFigures::cumulative(const QHash<QString, TaxRole> &roles, int month) const
{
    Cumulative c;
    // The break assumes months are ascending, as readFigures' ordering guarantees. Every record up
    // to and including the month counts toward the allowance, even one with no income. Tax is
    // taken only from earlier months, because the current month's tax is the value being computed.
    for (const MonthFigures &f : months) {
        if (f.month > month)
            break;
        ++c.months;
        if (f.month < month)
            c.withheld += f.tax;
        // The figures hold the columns that take items; the others count nothing.
        for (auto it = f.values.cbegin(); it != f.values.cend(); ++it) {
            switch (roles.value(it.key(), TaxRole::None)) {
            case TaxRole::Income:
                c.income += it.value();
                break;
            case TaxRole::Exempt:
                c.exempt += it.value();
                break;
            case TaxRole::Deduction:
                c.deductions += it.value();
                break;
            case TaxRole::Relief:
                c.relief += it.value();
                break;
            case TaxRole::None:
                break;
            }
        }
    }
    // Sums are rounded once here rather than on each addition.
    c.income = RoundMoney(c.income);
    c.exempt = RoundMoney(c.exempt);
    c.deductions = RoundMoney(c.deductions);
    c.relief = RoundMoney(c.relief);
    c.withheld = RoundMoney(c.withheld);
    return c;
}

QStringList mappingProblems(const Mapping &mapping, const QList<TaxColumn> &columns, const QList<WageItem> &items,
                            bool needsIncome)
{
    QStringList problems;
    // TaxKey is included in the keys, so a tax item that is text or unknown is also reported.
    // Mapping keys that no column uses are never checked.
    for (const QString &key : amountKeys(columns)) {
        for (const QString &fname : mapping.itemsOf(key)) {
            const WageItem *found = nullptr;
            for (const WageItem &item : items)
                if (SameCode(item.fname, fname))
                    found = &item;
            if (!found)
                problems << QStringLiteral("“%1”对应的项目%2不是工资项目").arg(key, fname);
            else if (found->isText())
                problems << QStringLiteral("“%1”对应的项目%2是文本型项目").arg(key, found->bracketText());
        }
    }
    if (needsIncome)
        for (const TaxColumn &c : columns)
            if (c.isAmount() && c.role == TaxRole::Income && mapping.itemsOf(c.key()).isEmpty())
                problems << QStringLiteral("“%1”没有对应的工资项目").arg(c.key());
    return problems;
}

// Every record from January to lastMonth gives a month entry, even when no key takes items. In
// that case the query selects only wkcode and xmonth, so months are still counted for the
// allowance.
QHash<QString, WorkerFigures> readFigures(const QSqlDatabase &db, int year, int lastMonth, const Mapping &mapping,
                                          const QList<TaxColumn> &columns)
{
    // Only the keys that take items: an amount column without one reads 0 wherever it is asked.
    QStringList keys;
    for (const QString &key : amountKeys(columns))
        if (!mapping.itemsOf(key).isEmpty())
            keys << key;
    const QStringList itemCols = itemColumns(mapping, keys);
    QString sql = QStringLiteral("select wkcode, xmonth");
    for (const QString &c : itemCols)
        sql += QStringLiteral(", ") + c;
    // Ordering by worker code and then month makes each worker's months list ascending, which
    // cumulative() relies on.
    sql += QStringLiteral(" from gzdata where xyear=:y and xmonth>=1 and xmonth<=:m order by wkcode, xmonth");
    SqlQuery q(db, sql);
    q.bind(QStringLiteral(":y"), year).bind(QStringLiteral(":m"), lastMonth).exec();
    // Where each key's items are in the result.
    QList<QList<int>> places;
    for (const QString &key : keys) {
        QList<int> at;
        for (const QString &fname : mapping.itemsOf(key))
            at << 2 + int(itemCols.indexOf(fname.toLower()));
        places << at;
    }
    QHash<QString, WorkerFigures> all;
    while (q.next()) {
        const QString wkcode = q.value(0).toString();
        // Rows are grouped by CodeKey, so codes that differ only in their key form share one
        // entry, and wkcode keeps the text of the last row read.
        WorkerFigures &w = all[CodeKey(wkcode)];
        w.wkcode = wkcode;
        MonthFigures f;
        f.month = q.value(1).toInt();
        for (qsizetype k = 0; k < keys.size(); ++k) {
            double sum = 0;
            for (int at : places[k])
                sum += RoundMoney(q.value(at).toDouble()); // an empty value reads 0
            if (keys[k] == TaxKey)
                f.tax = RoundMoney(sum);
            else
                f.values.insert(keys[k], RoundMoney(sum));
        }
        w.months << f;
    }
    return all;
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

QList<Line> Preview::written(bool skipBad) const
{
    return CheckedLines::written(lines, skipBad);
}

double Preview::incomeTotal(const QList<Line> &lines)
{
    double sum = 0;
    for (const Line &l : lines)
        sum += l.income;
    // Summed first, then rounded once.
    return RoundMoney(sum);
}

double Preview::taxTotal(const QList<Line> &lines)
{
    double sum = 0;
    // Lines without a saved tax (tax not mapped) count as 0.
    for (const Line &l : lines)
        sum += l.savedTax.value_or(0);
    return RoundMoney(sum);
}

QStringList Preview::reasons() const
{
    QStringList out;
    // At most one text per line, checked in this order: left out, then error, then warning. A
    // refused line's warning is therefore not listed.
    for (const Line &l : lines) {
        if (l.leftOut)
            out << QStringLiteral("%1：本月没有收入，不申报").arg(lineName(l));
        else if (!l.error.isEmpty())
            out << QStringLiteral("%1：%2").arg(lineName(l), l.error);
        else if (!l.warning.isEmpty())
            out << QStringLiteral("%1：%2（仅提示）").arg(lineName(l), l.warning);
    }
    return out;
}

// The whole month is read and checked without writing anything. Mapping problems are recorded, not
// thrown, so the caller can still show figures.
Preview prepare(const QSqlDatabase &db, const WageMonth &month, const TaxLayout &layout, const Mapping &mapping)
{
    if (layout.kind != TaxLayout::Kind::Wages)
        throw AppError(QStringLiteral("“%1”不是工资薪金所得申报文件的格式").arg(layout.name));
    if (!WageMonthExists(db, month))
        throw AppError(WageSheet::noDataText(month));
    Preview p;
    p.month = month;
    p.layout = layout;
    p.mapping = mapping;
    p.closed = ClosedMonths::isClosed(db, month);
    const QList<WageItem> items = monthItems(db, month);
    p.problems = mappingProblems(mapping, layout.columns, items, true);
    // The figures of the items that fit, so that the preview shows what it can while the
    // mapping is put right.
    Mapping usable = mapping;
    // Items that are unknown for the month or are text are removed, so the query reads only
    // numeric items. A key emptied this way reads as unmapped, because itemsOf returns an empty
    // list.
    for (auto it = usable.items.begin(); it != usable.items.end(); ++it)
        it.value().removeIf([&](const QString &fname) {
            for (const WageItem &item : items)
                if (SameCode(item.fname, fname))
                    return item.isText();
            return true;
        });
    const TaxTables tables = TaxRates::load(db);
    const QHash<QString, WorkerFigures> figures = readFigures(db, month.year, month.month, usable, layout.columns);
    const bool taxMapped = !usable.itemsOf(TaxKey).isEmpty();
    const QHash<QString, TaxRole> roles = rolesOf(layout.columns);
    const QDate today = QDate::currentDate();

    // The left join keeps wage records whose worker is missing from the roster. A null w.wkcode
    // marks such a record, and its name reads empty.
    SqlQuery q(db, QStringLiteral("select d.wkcode, w.wkname, w.zjlx, w.sfid, w.wkcode"
                                  " from gzdata d left join worker w on w.wkcode = d.wkcode"
                                  " where d.xyear=:y and d.xmonth=:m order by d.wkcode"));
    q.bind(QStringLiteral(":y"), month.year).bind(QStringLiteral(":m"), month.month).exec();
    QHash<QString, int> numbers; // document number -> lines declaring it
    while (q.next()) {
        Line l;
        l.wkcode = q.value(0).toString();
        l.wkname = q.value(1).toString();
        l.idType = IdentityChecks::idTypeOf(q.value(2).toString());
        l.idNumber = documentNumber(l.idType, q.value(3).toString());
        const bool onRoster = !q.value(4).isNull();
        // A worker without figures reads as having no months, so every value is 0 and cumulative()
        // counts nothing.
        static const WorkerFigures none;
        const auto found = figures.constFind(CodeKey(l.wkcode));
        const WorkerFigures &w = found != figures.cend() ? *found : none;
        const MonthFigures *now = nullptr;
        for (const MonthFigures &f : w.months)
            if (f.month == month.month)
                now = &f;
        const MonthFigures empty;
        if (!now)
            now = &empty;
        // amounts gets one entry per layout column, keeping its indexes aligned with the columns
        // for sheets(). Entries are nullopt for non-amount or unmapped columns. A YearAmount
        // column sums every month read, which all fall at or before this month. For example,
        // January 100 and February 150 in February gives 250.
        for (const TaxColumn &c : layout.columns) {
            if (!c.isAmount() || usable.itemsOf(c.key()).isEmpty()) {
                l.amounts << std::nullopt;
                continue;
            }
            double v = now->values.value(c.key());
            if (c.field == TaxField::YearAmount) {
                double sum = 0;
                for (const MonthFigures &f : w.months)
                    sum += f.values.value(c.key());
                v = RoundMoney(sum);
            }
            l.amounts << v;
            if (c.role == TaxRole::Income)
                l.income += v;
        }
        l.income = RoundMoney(l.income);
        // A line is left out only when the mapping has no problems. While problems remain,
        // zero-income lines stay visible and checked.
        l.leftOut = p.problems.isEmpty() && l.income == 0;
        // declaredTax is always set, while savedTax is set only when the tax is mapped, so the
        // comparison below runs only with a mapped tax.
        if (taxMapped)
            l.savedTax = now->tax;
        l.declaredTax = w.cumulative(roles, month.month).monthTax(tables);

        // Only the first error found is kept, in this order: roster, name, document, the first
        // negative amount in column order, then a negative saved tax.
        if (!onRoster)
            l.error = QStringLiteral("员工名册中没有该员工");
        else if (l.wkname.trimmed().isEmpty())
            l.error = QStringLiteral("没有姓名");
        else
            l.error = IdentityChecks::documentProblem(l.idType, l.idNumber, today);
        for (qsizetype i = 0; i < layout.columns.size() && l.error.isEmpty(); ++i)
            if (l.amounts[i] && *l.amounts[i] < 0)
                l.error = QStringLiteral("%1为负数（%2）").arg(layout.columns[i].key(), money(*l.amounts[i]));
        if (l.savedTax && *l.savedTax < 0 && l.error.isEmpty())
            l.error = QStringLiteral("%1为负数（%2）").arg(TaxKey, money(*l.savedTax));
        // The warning is independent of any error. Differences below half a fen are ignored, so a
        // saved 120.00 against a declared 120.01 is warned.
        if (l.savedTax && l.declaredTax && std::abs(*l.savedTax - *l.declaredTax) >= 0.005)
            l.warning = QStringLiteral("按申报数据计算的个税为%1元，与工资表中的%2元不符")
                            .arg(money(*l.declaredTax), money(*l.savedTax));
        // The key joins type and number, so the same number under two document types is not a
        // clash. Lines with other errors are still counted.
        if (!l.leftOut && !l.idNumber.isEmpty())
            numbers[l.idType + QLatin1Char('/') + l.idNumber] += 1;
        p.lines << l;
    }
    // This second pass needs the full counts, so every line sharing a number is refused, unless it
    // already carries another error.
    for (Line &l : p.lines)
        if (!l.leftOut && l.error.isEmpty() && numbers.value(l.idType + QLatin1Char('/') + l.idNumber) > 1)
            l.error = QStringLiteral("证件号码%1重复").arg(l.idNumber);
    return p;
}

ExportTable notesSheet(const TaxLayout &layout)
{
    ExportTable t;
    t.sheetName = QStringLiteral("填表说明");
    t.columns = {ExportColumn{QStringLiteral("列名"), 190, ExcelTextFormat},
                 ExportColumn{QStringLiteral("填写说明"), 440, ExcelTextFormat}};
    // The list of document types is added only when some column takes one.
    bool idType = false;
    for (const TaxColumn &c : layout.columns) {
        t.rows << QVariantList{c.title, c.note()};
        idType = idType || c.field == TaxField::IdType;
    }
    // An empty row separates the column notes from the sections that follow.
    t.rows << QVariantList{};
    if (idType) {
        const QStringList types = IdentityChecks::idTypes();
        for (qsizetype i = 0; i < types.size(); ++i)
            t.rows << QVariantList{i == 0 ? QStringLiteral("证件类型可填") : QString(), types[i]};
        t.rows << QVariantList{};
    }
    t.rows << QVariantList{QStringLiteral("必填列"), QStringLiteral("标有*的列必须填写")};
    return t;
}

QList<ExportTable> sheets(const Preview &preview, bool skipBad)
{
    ExportTable t;
    t.sheetName = preview.layout.sheet;
    t.freezeTitleRow = true;
    for (const TaxColumn &c : preview.layout.columns)
        t.columns << ExportColumn{c.title, columnWidth(c), c.isAmount() ? QStringLiteral("0.00") : ExcelTextFormat};
    // Only the lines write() would declare become rows, with one cell per layout column.
    for (const Line &l : preview.written(skipBad)) {
        QVariantList row;
        for (qsizetype i = 0; i < preview.layout.columns.size(); ++i) {
            const TaxColumn &c = preview.layout.columns[i];
            switch (c.field) {
            case TaxField::WorkerCode:
                row << l.wkcode;
                break;
            case TaxField::Name:
                row << l.wkname;
                break;
            case TaxField::IdType:
                row << l.idType;
                break;
            case TaxField::IdNumber:
                row << l.idNumber;
                break;
            case TaxField::MonthAmount:
            case TaxField::YearAmount:
                // An unmapped amount column gives an empty cell, not 0.
                row << (l.amounts[i] ? QVariant(*l.amounts[i]) : QVariant());
                break;
            case TaxField::Text:
                row << c.text;
                break;
            default:
                row << QVariant();
                break;
            }
        }
        t.rows << row;
    }
    // The data sheet comes first, followed by the notes sheet.
    return {t, notesSheet(preview.layout)};
}

QList<Line> write(const QSqlDatabase &db, const Preview &preview, const QString &fileName, bool skipBad)
{
    // The checks run in this order: mapping problems, then refused lines unless skipped, then an
    // empty result. Each throws before anything is written.
    if (!preview.problems.isEmpty())
        throw AppError(QStringLiteral("项目对应关系有误，没有生成文件：") +
                       preview.problems.join(QStringLiteral("；")));
    if (const int refused = preview.refused(); refused > 0 && !skipBad)
        throw AppError(QStringLiteral("有%1行有问题，没有生成文件").arg(refused));
    const QList<Line> lines = preview.written(skipBad);
    if (lines.isEmpty())
        throw AppError(QStringLiteral("没有需要申报的员工"));
    // The file is written before the transaction opens.
    WriteExcelFile(fileName, sheets(preview, skipBad), ExcelFormat::Xls);

    Transaction t(db);
    // A mapping already stored under this name is not overwritten by the preview's mapping.
    if (!mappingExists(db, preview.mapping.name))
        storeMapping(db, preview.mapping);
    WriteParam(db, ParamId::TaxFileLayout, preview.layout.name);
    WriteParam(db, ParamId::TaxFileMapping, preview.mapping.name);
    // Counts and totals cover only the lines written, and the path is logged as an absolute native
    // path.
    AuditLog::append(db, {AuditKind::TaxFileWritten, WageMonthText(preview.month),
                          QStringLiteral("格式：%1；对应关系：%2；%3人，本期收入合计%4元，已扣税额合计%5元；文件：%6")
                              .arg(preview.layout.name, preview.mapping.name)
                              .arg(lines.size())
                              .arg(money(Preview::incomeTotal(lines)), money(Preview::taxTotal(lines)),
                                   QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()))});
    t.commit();
    return lines;
}

} // namespace TaxFile
