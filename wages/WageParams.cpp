/*
 * Stores dated wage parameters in wageparam, each row keyed by name and start date. list and find
 * read the rows, parseValue and check validate what is entered, and add, modify and remove write
 * inside a transaction together with an operation-log entry. A name may not match a formula
 * function, the built-in piece-work names, or any wage item's name or column under SameCode.
 * modify and remove first confirm that the stored row still equals the one the caller read.
 */
#include "wages/WageParams.h"

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/CodeKey.h"
#include "store/DbDate.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "wages/Expression.h"
#include "wages/WageItems.h"

#include <QLocale>
#include <cmath>

namespace {

WageParamRow rowAt(SqlQuery &q)
{
    // The order name, dt, pvalue, note must match the select lists of listSql and find.
    return {q.value(0).toString(), DateFromDb(q.value(1)), q.value(2).toDouble(), q.value(3).toString()};
}

WageParamRow trimmed(const WageParamRow &row)
{
    WageParamRow r = row;
    // Only the name and note are trimmed. check() and add() both trim, so the text checked is the
    // text stored.
    r.name = row.name.trimmed();
    r.note = row.note.trimmed();
    return r;
}

QString dayText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// How the operation log names a value and says what it holds.
QString logObject(const WageParamRow &r)
{
    // For example, "基数（2025-01-01起）".
    return QStringLiteral("%1（%2起）").arg(r.name, dayText(r.from));
}

QString logText(const WageParamRow &r)
{
    QString text = WageParams::valueText(r.value);
    if (!r.note.isEmpty())
        text += QStringLiteral("；备注：") + r.note;
    return text;
}

void requireStored(const QSqlDatabase &db, const WageParamRow &read)
{
    const std::optional<WageParamRow> stored = WageParams::find(db, read.name, read.from);
    // A missing row and a row that differs in any field are both stale.
    if (!stored || *stored != read)
        throw StaleDataError::record();
}

} // namespace

namespace WageParams {

QString listSql()
{
    return QStringLiteral("select name, dt, pvalue, note from wageparam order by name, dt");
}

QList<WageParamRow> list(const QSqlDatabase &db)
{
    QList<WageParamRow> rows;
    SqlQuery q(db, listSql());
    q.exec();
    while (q.next())
        rows << rowAt(q);
    return rows;
}

std::optional<WageParamRow> find(const QSqlDatabase &db, const QString &name, const QDate &from)
{
    SqlQuery q(db, QStringLiteral("select name, dt, pvalue, note from wageparam where name = :n and dt = :d"));
    q.bind(QStringLiteral(":n"), name).bind(QStringLiteral(":d"), DbDateText(from)).exec();
    if (!q.next())
        return std::nullopt;
    const WageParamRow r = rowAt(q);
    // Only one row is wanted, so the driver is told that no more data will be fetched.
    q.raw().finish();
    return r;
}

QString valueText(double value)
{
    // -0 becomes 0. The shortest form that reads back the same value is used: 0.1 gives "0.1", and
    // 1500 gives "1500".
    return QString::number(value == 0 ? 0.0 : value, 'f', QLocale::FloatingPointShortest);
}

QString parseValue(const QString &text, double *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("请填数值");
    // A negative count means the text is not a number. The tests run in order: empty, syntax,
    // digit count, then size.
    const int digits = SignificantDigits(t);
    bool ok = digits >= 0;
    // The C locale always reads '.' as the decimal point, whatever the user's locale.
    const double d = ok ? QLocale::c().toDouble(t, &ok) : 0;
    if (!ok || !std::isfinite(d))
        return QStringLiteral("“%1”不是有效的数值。").arg(t);
    if (digits > kMaxSignificantDigits)
        return QStringLiteral("数值最多%1位有效数字").arg(kMaxSignificantDigits);
    if (std::fabs(d) > kLargestAmount)
        return QStringLiteral("数值超出范围");
    *value = d;
    return QString();
}

QString check(const QSqlDatabase &db, const WageParamRow &given, const WageParamRow *read)
{
    const WageParamRow row = trimmed(given);
    const QString &name = row.name;
    if (name.isEmpty())
        return QStringLiteral("请填参数名称");
    if (QString tooLong = FieldLimits::CheckLength(name, FieldLimits::WageParamName, QStringLiteral("参数名称"));
        !tooLong.isEmpty())
        return tooLong;
    // Square brackets are what bracketText wraps item columns in.
    if (name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')))
        return QStringLiteral("参数名称中不能有“[”或“]”");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("参数名称中不能有控制字符");
    for (const QString &f : FormulaFunctionNames())
        if (SameCode(name, f))
            return QStringLiteral("“%1”是公式函数的名称，不能作参数名称").arg(name);
    const struct {
        const char *code, *label;
    } builtIn[] = {{"JJe", "计件金额"}, {"JSl", "计件数量"}, {"JJeJB", "计件加班金额"}};
    // A code is compared with SameCode, while the Chinese label needs exact equality.
    for (const auto &b : builtIn)
        if (SameCode(name, QString::fromLatin1(b.code)) || name == QString::fromUtf8(b.label))
            return QStringLiteral("“%1”是公式中%2的名称，不能作参数名称").arg(name, QString::fromUtf8(b.label));
    // Both the shown name and the column name (such as "f3") are refused.
    for (const WageItem &item : WageItems::list(db))
        if (SameCode(name, item.xmname) || SameCode(name, item.fname))
            return QStringLiteral("“%1”是工资项目%2的名称，不能作参数名称").arg(name, item.bracketText());
    if (!row.from.isValid())
        return QStringLiteral("请填起始日期");
    if (row.from.year() < 1900)
        return QStringLiteral("起始日期无效");
    if (QString tooLong = FieldLimits::CheckLength(row.note, FieldLimits::WageParamNote, QStringLiteral("备注"));
        !tooLong.isEmpty())
        return tooLong;
    if (!std::isfinite(row.value) || std::fabs(row.value) > kLargestAmount)
        return QStringLiteral("数值超出范围");
    // A row being modified may keep its own date. If its date moves onto a date another row
    // already holds (read 2025-01-01, new 2025-07-01, with a 2025-07-01 row present), it is
    // refused.
    const bool ownDate = read && SameCode(read->name, name) && read->from == row.from;
    if (!ownDate && find(db, name, row.from))
        return QStringLiteral("工资参数“%1”在%2已有一个值，同一天只能有一个值").arg(name, dayText(row.from));
    return QString();
}

void add(const QSqlDatabase &db, const WageParamRow &given)
{
    const WageParamRow row = trimmed(given);
    if (const QString refusal = check(db, row); !refusal.isEmpty())
        throw AppError(refusal);
    Transaction t(db);
    SqlQuery(db, QStringLiteral("insert into wageparam(name, dt, pvalue, note) values(:n, :d, :v, :note)"))
        .bind(QStringLiteral(":n"), row.name)
        .bind(QStringLiteral(":d"), DbDateText(row.from))
        .bind(QStringLiteral(":v"), row.value)
        .bind(QStringLiteral(":note"), row.note)
        .exec();
    AuditLog::append(db, {AuditKind::WageParamAdded, logObject(row), logText(row)});
    t.commit();
}

void modify(const QSqlDatabase &db, const WageParamRow &given, const WageParamRow &read)
{
    WageParamRow row = trimmed(given);
    // The name is fixed to the stored one: modify changes only the date, value and note, and the
    // where clause uses the old key.
    row.name = read.name;
    if (const QString refusal = check(db, row, &read); !refusal.isEmpty())
        throw AppError(refusal);
    Transaction t(db);
    // check() ran outside the transaction; the staleness test runs inside it, just before the
    // update.
    requireStored(db, read);
    SqlQuery(db,
             QStringLiteral("update wageparam set dt = :d, pvalue = :v, note = :note where name = :n and dt = :old"))
        .bind(QStringLiteral(":d"), DbDateText(row.from))
        .bind(QStringLiteral(":v"), row.value)
        .bind(QStringLiteral(":note"), row.note)
        .bind(QStringLiteral(":n"), read.name)
        .bind(QStringLiteral(":old"), DbDateText(read.from))
        .exec();
    QStringList changes;
    for (const QString &c : {AuditLog::change(QStringLiteral("起始日期"), dayText(read.from), dayText(row.from)),
                             AuditLog::change(QStringLiteral("数值"), valueText(read.value), valueText(row.value)),
                             AuditLog::change(QStringLiteral("备注"), read.note, row.note)})
        if (!c.isEmpty())
            changes << c;
    AuditLog::append(db, {AuditKind::WageParamModified, logObject(read), changes.join(QStringLiteral("；"))});
    t.commit();
}

void remove(const QSqlDatabase &db, const WageParamRow &read)
{
    Transaction t(db);
    requireStored(db, read);
    SqlQuery(db, QStringLiteral("delete from wageparam where name = :n and dt = :d"))
        .bind(QStringLiteral(":n"), read.name)
        .bind(QStringLiteral(":d"), DbDateText(read.from))
        .exec();
    // The removed value and note are logged, so the entry records what was lost.
    AuditLog::append(db, {AuditKind::WageParamDeleted, logObject(read), logText(read)});
    t.commit();
}

} // namespace WageParams
