/*
 * Describes, stores and checks the column layouts of the tax files. wageColumns() and
 * personColumns() build the three delivered layouts in code, and deliver() inserts the ones a
 * database lacks. list(), find() and save() read and write rows of taxlayout. A layout's columns
 * sit in one text column as compact JSON, written by encodeColumns() and read back by
 * decodeColumns() through the key tables kFields and kRoles. save() runs check() first and writes
 * nothing on a refusal.
 */
#include "store/TaxLayout.h"

#include "store/AppError.h"
#include "store/FieldLimits.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

struct FieldKey {
    TaxField field;
    const char *key;
};
// Pairs each TaxField with the word stored for it in the JSON. If a key changes here, it no longer
// matches the rows already stored, and decodeColumns() reads those columns as Empty.
const FieldKey kFields[] = {
    {TaxField::WorkerCode, "wkcode"}, {TaxField::Name, "wkname"},       {TaxField::IdType, "idtype"},
    {TaxField::IdNumber, "idno"},     {TaxField::MonthAmount, "month"}, {TaxField::YearAmount, "year"},
    {TaxField::Text, "text"},         {TaxField::Sex, "sex"},           {TaxField::Birth, "birth"},
    {TaxField::Phone, "phone"},       {TaxField::HireDate, "indate"},   {TaxField::LeaveDate, "lzdate"},
    {TaxField::Empty, "empty"},
};

struct RoleKey {
    TaxRole role;
    const char *key;
};
// TaxRole::None maps to empty text. encodeColumns() writes no role for it and decodeColumns()
// skips an empty role, so a column without a role keeps the default None.
const RoleKey kRoles[] = {
    {TaxRole::None, ""},         {TaxRole::Income, "income"},
    {TaxRole::Exempt, "exempt"}, {TaxRole::Deduction, "deduct"},
    {TaxRole::Relief, "relief"},
};

// Builds a column from UTF-8 literals; role and text have defaults, so most rows give only a title
// and a field.
TaxColumn column(const char *title, TaxField field, TaxRole role = TaxRole::None, const char *text = "")
{
    return TaxColumn{QString::fromUtf8(title), field, role, QString::fromUtf8(text)};
}

// The columns of the client's template for the month's wages, in the order of its 2023
// edition; the newer edition adds its columns after 税延养老保险 and after 减免税额.
QList<TaxColumn> wageColumns(bool newer)
{
    using F = TaxField;
    using R = TaxRole;
    // The list order is the column order of the written file. The 2023 edition comes to 24
    // columns. With newer, five deductions go in before 其他 and 协定减免 goes in after 减免税额, giving 30.
    QList<TaxColumn> c = {
        column("工号", F::WorkerCode),
        column("*姓名", F::Name),
        column("*证件类型", F::IdType),
        column("*证件号码", F::IdNumber),
        column("本期收入", F::MonthAmount, R::Income),
        column("本期免税收入", F::MonthAmount, R::Exempt),
        column("基本养老保险费", F::MonthAmount, R::Deduction),
        column("基本医疗保险费", F::MonthAmount, R::Deduction),
        column("失业保险费", F::MonthAmount, R::Deduction),
        column("住房公积金", F::MonthAmount, R::Deduction),
        column("累计子女教育", F::YearAmount, R::Deduction),
        column("累计继续教育", F::YearAmount, R::Deduction),
        column("累计住房贷款利息", F::YearAmount, R::Deduction),
        column("累计住房租金", F::YearAmount, R::Deduction),
        column("累计赡养老人", F::YearAmount, R::Deduction),
        column("累计3岁以下婴幼儿照护", F::YearAmount, R::Deduction),
        column("累计个人养老金", F::YearAmount, R::Deduction),
        column("企业(职业)年金", F::MonthAmount, R::Deduction),
        column("商业健康保险", F::MonthAmount, R::Deduction),
        column("税延养老保险", F::MonthAmount, R::Deduction),
    };
    if (newer)
        c << column("公务交通费用", F::MonthAmount, R::Deduction) << column("通讯费用", F::MonthAmount, R::Deduction)
          << column("律师办案费用", F::MonthAmount, R::Deduction)
          << column("住房公积金调整", F::MonthAmount, R::Deduction)
          << column("西藏附加减除费用", F::MonthAmount, R::Deduction);
    c << column("其他", F::MonthAmount, R::Deduction) << column("准予扣除的捐赠额", F::MonthAmount, R::Deduction)
      << column("减免税额", F::MonthAmount, R::Relief);
    if (newer)
        c << column("协定减免", F::MonthAmount, R::Relief);
    c << column("备注", F::Empty);
    return c;
}

// The person template: what the program knows, then the template's other columns, left empty.
QList<TaxColumn> personColumns()
{
    using F = TaxField;
    // Eleven columns the program fills, two of them fixed texts, then sixteen Empty ones: 27 in
    // all.
    QList<TaxColumn> c = {
        column("工号", F::WorkerCode),
        column("*姓名", F::Name),
        column("*证件类型", F::IdType),
        column("*证件号码", F::IdNumber),
        column("*国籍(地区)", F::Text, TaxRole::None, "中国"),
        column("*性别", F::Sex),
        column("*出生日期", F::Birth),
        column("*任职受雇从业类型", F::Text, TaxRole::None, "雇员"),
        column("手机号码", F::Phone),
        column("任职受雇从业日期", F::HireDate),
        column("离职日期", F::LeaveDate),
    };
    for (const char *title : {"是否残疾", "是否烈属", "是否孤老", "残疾证号", "烈属证号", "个人投资额",
                              "个人投资比例(%)", "备注", "是否境外人员", "中文名", "涉税事由", "出生国家(地区)",
                              "首次入境时间", "预计离境时间", "其他证件类型", "其他证件号码"})
        c << column(title, F::Empty);
    return c;
}

TaxLayout fromRow(SqlQuery &q)
{
    TaxLayout l;
    l.name = q.value(0).toString();
    // Values are read by position, in the column order kSelect names. Kind is stored as the enum's
    // int: 1 reads as Persons and any other value as Wages.
    l.kind = q.value(1).toInt() == 1 ? TaxLayout::Kind::Persons : TaxLayout::Kind::Wages;
    l.sheet = q.value(2).toString();
    l.fileName = q.value(3).toString();
    l.columns = TaxLayouts::decodeColumns(q.value(4).toString());
    return l;
}

const QString kSelect = QStringLiteral("select name, kind, sheet, filename, cols from taxlayout");

} // namespace

QString TaxColumn::key() const
{
    // A leading * is dropped, so "*姓名" and "姓名" both give the key "姓名", and check() refuses a
    // layout that holds both.
    return required() ? title.mid(1) : title;
}

QString TaxColumn::note() const
{
    // Each TaxField has its own note; the return after the switch is reached only for a value
    // outside the enum. A Text column quotes its own text, so one with text 中国 gives 填写“中国”.
    switch (field) {
    case TaxField::WorkerCode:
        return QStringLiteral("本单位的员工代码");
    case TaxField::Name:
        return QStringLiteral("员工姓名，与证件上的一致");
    case TaxField::IdType:
        return QStringLiteral("只能填写下面列出的证件类型之一");
    case TaxField::IdNumber:
        return QStringLiteral("证件上的号码；居民身份证为18位，末位可以是X");
    case TaxField::MonthAmount:
        return QStringLiteral("本月的金额（元），保留两位小数");
    case TaxField::YearAmount:
        return QStringLiteral("本年1月至本月的累计金额（元），保留两位小数");
    case TaxField::Text:
        return QStringLiteral("填写“%1”").arg(text);
    case TaxField::Sex:
        return QStringLiteral("男或女，由居民身份证号码得出");
    case TaxField::Birth:
        return QStringLiteral("年-月-日，由居民身份证号码得出");
    case TaxField::Phone:
        return QStringLiteral("员工名册中的电话");
    case TaxField::HireDate:
        return QStringLiteral("年-月-日，员工名册中的入职日期");
    case TaxField::LeaveDate:
        return QStringLiteral("年-月-日，员工名册中的离职日期；在职员工不填");
    case TaxField::Empty:
        return QStringLiteral("本程序不填写，需要时在扣缴端中补充");
    }
    return QString();
}

namespace TaxLayouts {

const QList<TaxLayout> &delivered()
{
    // Built once, on the first call, and kept for the program's life, so the returned reference
    // stays valid.
    static const QList<TaxLayout> layouts = {
        {Wages2023, TaxLayout::Kind::Wages, QStringLiteral("正常工资薪金收入"), QStringLiteral("正常工资薪金所得.xls"),
         wageColumns(false)},
        {WagesNew, TaxLayout::Kind::Wages, QStringLiteral("正常工资薪金收入"), QStringLiteral("正常工资薪金所得.xls"),
         wageColumns(true)},
        {Persons, TaxLayout::Kind::Persons, QStringLiteral("人员信息采集"), QStringLiteral("人员信息采集.xls"),
         personColumns()},
    };
    return layouts;
}

void deliver(const QSqlDatabase &db)
{
    // Each layout is looked up by name and inserted only when absent. A stored row of that name is
    // left as it is even if its columns differ. No Transaction wraps the loop, so each insert
    // stands on its own.
    for (const TaxLayout &l : delivered()) {
        SqlQuery there(db, QStringLiteral("select 1 from taxlayout where name=:n"));
        there.bind(QStringLiteral(":n"), l.name);
        if (there.scalar().isValid())
            continue;
        SqlQuery(db,
                 QStringLiteral("insert into taxlayout(name, kind, sheet, filename, cols) values(:n, :k, :s, :f, :c)"))
            .bind(QStringLiteral(":n"), l.name)
            .bind(QStringLiteral(":k"), int(l.kind))
            .bind(QStringLiteral(":s"), l.sheet)
            .bind(QStringLiteral(":f"), l.fileName)
            .bind(QStringLiteral(":c"), encodeColumns(l.columns))
            .exec();
    }
}

QList<TaxLayout> list(const QSqlDatabase &db, TaxLayout::Kind kind)
{
    QList<TaxLayout> all;
    // Kind is compared as its stored int: 0 for Wages, 1 for Persons.
    SqlQuery q(db, kSelect + QStringLiteral(" where kind=:k order by name"));
    q.bind(QStringLiteral(":k"), int(kind)).exec();
    while (q.next())
        all << fromRow(q);
    return all;
}

TaxLayout find(const QSqlDatabase &db, const QString &name)
{
    SqlQuery q(db, kSelect + QStringLiteral(" where name=:n"));
    q.bind(QStringLiteral(":n"), name).exec();
    // Only the first matching row is read.
    if (!q.next())
        throw AppError(QStringLiteral("没有名为“%1”的个税文件格式").arg(name));
    return fromRow(q);
}

QString check(const TaxLayout &l)
{
    // The checks run in this order and the first failure is the result. A name of only spaces is
    // refused here, before its length is checked.
    if (l.name.trimmed().isEmpty())
        return QStringLiteral("请输入格式名称");
    if (const QString r = FieldLimits::CheckLength(l.name, FieldLimits::LayoutName, QStringLiteral("格式名称"));
        !r.isEmpty())
        return r;
    // The sheet name is not trimmed, and its length is counted in UTF-16 units (QString::size()).
    if (l.sheet.isEmpty() || l.sheet.size() > FieldLimits::SheetName)
        return QStringLiteral("工作表名称应为1至%1个字符").arg(FieldLimits::SheetName);
    for (const QChar c : l.sheet)
        if (QStringLiteral("[]:*?/\\").contains(c))
            return QStringLiteral("工作表名称中不能有 [ ] : * ? / \\");
    if (l.fileName.trimmed().isEmpty())
        return QStringLiteral("请输入文件名");
    if (const QString r = FieldLimits::CheckLength(l.fileName, FieldLimits::FileName, QStringLiteral("文件名"));
        !r.isEmpty())
        return r;
    if (l.columns.isEmpty())
        return QStringLiteral("格式中至少要有一列");
    QSet<QString> keys;
    // Titles compare by key, untrimmed: "*证件类型" after "证件类型" is refused as a repeat. The fixed
    // text's length is checked for every column, not only Text ones.
    for (const TaxColumn &c : l.columns) {
        if (c.key().trimmed().isEmpty())
            return QStringLiteral("每一列都要有标题");
        if (keys.contains(c.key()))
            return QStringLiteral("标题“%1”出现了两次").arg(c.key());
        keys.insert(c.key());
        if (c.field == TaxField::Text && c.text.isEmpty())
            return QStringLiteral("“%1”列要填写的文字不能为空").arg(c.key());
        if (const QString r = FieldLimits::CheckLength(c.text, FieldLimits::LayoutText, QStringLiteral("固定文字"));
            !r.isEmpty())
            return r;
    }
    return QString();
}

void save(const QSqlDatabase &db, const TaxLayout &l)
{
    if (const QString refusal = check(l); !refusal.isEmpty())
        throw AppError(refusal);
    // The delete and the insert run under one Transaction. If the insert throws, the destructor
    // rolls back and the old row of that name stays. Deleting by name lets save() replace a layout
    // even when its kind changes.
    Transaction t(db);
    SqlQuery(db, QStringLiteral("delete from taxlayout where name=:n")).bind(QStringLiteral(":n"), l.name).exec();
    SqlQuery(db, QStringLiteral("insert into taxlayout(name, kind, sheet, filename, cols) values(:n, :k, :s, :f, :c)"))
        .bind(QStringLiteral(":n"), l.name)
        .bind(QStringLiteral(":k"), int(l.kind))
        .bind(QStringLiteral(":s"), l.sheet)
        .bind(QStringLiteral(":f"), l.fileName)
        .bind(QStringLiteral(":c"), encodeColumns(l.columns))
        .exec();
    t.commit();
}

QString encodeColumns(const QList<TaxColumn> &columns)
{
    QJsonArray a;
    for (const TaxColumn &c : columns) {
        QJsonObject o;
        o.insert(QStringLiteral("title"), c.title);
        // kFields lists every TaxField, so each column gets a field key.
        for (const FieldKey &f : kFields)
            if (f.field == c.field)
                o.insert(QStringLiteral("field"), QString::fromLatin1(f.key));
        if (c.role != TaxRole::None)
            for (const RoleKey &r : kRoles)
                if (r.role == c.role)
                    o.insert(QStringLiteral("role"), QString::fromLatin1(r.key));
        // Text is stored only for Text columns; text held by any other column is not written and
        // reads back empty.
        if (c.field == TaxField::Text)
            o.insert(QStringLiteral("text"), c.text);
        a.append(o);
    }
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QList<TaxColumn> decodeColumns(const QString &text)
{
    QList<TaxColumn> columns;
    // Text that is not a JSON array gives an empty array, and so no columns. An entry that is not
    // an object gives a column with an empty title.
    for (const QJsonValue &v : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        TaxColumn c;
        c.title = o.value(QStringLiteral("title")).toString();
        const QString field = o.value(QStringLiteral("field")).toString();
        // A field key that is missing or not in kFields leaves the default Empty. A role that is
        // missing or unknown leaves None.
        for (const FieldKey &f : kFields)
            if (field == QLatin1String(f.key))
                c.field = f.field;
        const QString role = o.value(QStringLiteral("role")).toString();
        for (const RoleKey &r : kRoles)
            if (!role.isEmpty() && role == QLatin1String(r.key))
                c.role = r.role;
        c.text = o.value(QStringLiteral("text")).toString();
        columns << c;
    }
    return columns;
}

} // namespace TaxLayouts
