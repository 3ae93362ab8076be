#include "wages/WageSheet.h"

#include "store/AppError.h"
#include "store/DBFun.h"
#include "store/MyFun.h"
#include "store/RowReader.h"
#include "store/RowWriter.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "wages/Expression.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <cmath>

namespace {

void checkMonth(int year, int month)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12)
        throw AppError(QStringLiteral("无效的工资月份：%1-%2").arg(year).arg(month));
}

// Codes compare as the database compares its text columns (collate nocase): ASCII letters
// without regard to case.
QString codeKey(const QString &code)
{
    QString key = code;
    for (QChar &c : key)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return key;
}

// A stored item value: null or empty text is empty; a number, or text that reads as one, is
// that number; anything else is not a number.
bool storedNumber(const QVariant &v, std::optional<double> *out)
{
    if (!v.isValid() || v.isNull()) {
        *out = std::nullopt;
        return true;
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        *out = v.toDouble();
        return true;
    }
    if (v.typeId() != QMetaType::QString)
        return false;
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) {
        *out = std::nullopt;
        return true;
    }
    bool ok = false;
    const double d = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

QString workerText(const SheetWorker &w)
{
    return QLatin1Char('[') + w.wkcode + QLatin1Char(']') + w.wkname;
}

bool monthHas(const QSqlDatabase &db, const QString &table, int year, int month)
{
    SqlQuery q(db, QStringLiteral("select 1 from %1 where xyear=:y and xmonth=:m limit 1").arg(table));
    q.bind(QStringLiteral(":y"), year).bind(QStringLiteral(":m"), month);
    return q.scalar().isValid();
}

// The month's snapshot and records, without a transaction of its own.
void prepareMonth(const QSqlDatabase &db, int year, int month)
{
    const auto run = [&](const QString &sql) {
        SqlQuery(db, sql).bind(QStringLiteral(":y"), year).bind(QStringLiteral(":m"), month).exec();
    };
    WageSheet::TakeMonthSnapshot(db, year, month);
    if (!monthHas(db, QStringLiteral("gzdata"), year, month))
        run(QStringLiteral("insert into gzdata(xyear,xmonth,wkcode) select :y,:m,wkcode from worker where state=0"));
}

// Where a name of a formula takes its value from.
enum : int { FromJJe = -1, FromJSl = -2, NoValue = -3 };

struct CompiledText {
    Expression expression;
    std::vector<int> sources; // per variable: item index, FromJJe, FromJSl or NoValue
    bool fails = false;       // does not parse, or names something without a value
    bool readsPiecework = false;
};

struct CompiledFormula {
    int item;
    std::optional<CompiledText> condition;
    std::optional<CompiledText> formula;
};

} // namespace

WageSheet::WageSheet(QSqlDatabase db) : m_db(std::move(db)) {}

void WageSheet::PrepareWageMonth(const QSqlDatabase &db, int year, int month)
{
    checkMonth(year, month);
    // A prepared month is only read: it loads while another program writes, or from a file that
    // is read-only, without waiting for the write lock a transaction takes.
    if (monthHas(db, QStringLiteral("gzxm_m"), year, month) && monthHas(db, QStringLiteral("gzdata"), year, month))
        return;
    Transaction t(db);
    prepareMonth(db, year, month);
    t.commit();
}

bool WageSheet::TakeMonthSnapshot(const QSqlDatabase &db, int year, int month)
{
    checkMonth(year, month);
    SqlQuery has(db, QStringLiteral("select 1 from gzxm_m where xyear=:y and xmonth=:m limit 1"));
    has.bind(QStringLiteral(":y"), year).bind(QStringLiteral(":m"), month);
    if (has.scalar().isValid())
        return false;
    SqlQuery(db, QStringLiteral("insert into gzxm_m(xyear,xmonth,xh,fname,xmname,ftype,fsize)"
                                " select :y,:m,xh,fname,xmname,ftype,fsize from gzxm order by xh"))
        .bind(QStringLiteral(":y"), year)
        .bind(QStringLiteral(":m"), month)
        .exec();
    return true;
}

int WageSheet::itemIndex(const QString &fname) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].fname == fname)
            return i;
    return -1;
}

void WageSheet::load(int year, int month)
{
    checkMonth(year, month);
    PrepareWageMonth(m_db, year, month);
    const QVariantMap binds{{QStringLiteral(":y"), year}, {QStringLiteral(":m"), month}};

    QList<WageItem> items;
    {
        SqlQuery q(m_db, QStringLiteral("select xh, fname, xmname, ftype, fsize from gzxm_m"
                                        " where xyear=:y and xmonth=:m order by xh"));
        q.bind(QStringLiteral(":y"), year).bind(QStringLiteral(":m"), month).exec();
        while (q.next())
            items.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt(),
                          q.value(4).toString()});
    }
    if (items.isEmpty())
        throw AppError(QStringLiteral("%1月份没有工资项目，不能调出。请先在“工资项目定义”中增加项目")
                           .arg(WageMonthText({year, month})));
    QHash<QString, int> itemOf;
    QStringList columns;
    for (int i = 0; i < items.size(); ++i) {
        itemOf.insert(codeKey(items[i].fname), i);
        columns << QStringLiteral("d.") + CheckedIdentifier(WageItems::checkedItemColumn(items[i].fname));
    }

    // The formulas as they are now: each item uses its first one by number.
    std::vector<bool> hasFormula(size_t(items.size()), false);
    std::vector<std::optional<Formula>> formula(size_t(items.size()));
    {
        SqlQuery q(m_db, QStringLiteral("select fname, gs, con from gzgs order by xh"));
        q.exec();
        while (q.next()) {
            const auto it = itemOf.constFind(codeKey(q.value(0).toString()));
            if (it == itemOf.cend())
                continue;
            hasFormula[size_t(*it)] = true;
            if (!formula[size_t(*it)])
                formula[size_t(*it)] = Formula{q.value(1).toString(), q.value(2).toString()};
        }
    }

    std::vector<SheetWorker> workers;
    std::vector<double> values;
    std::vector<unsigned char> nulls;
    const size_t n = size_t(items.size());
    RowReader r(m_db,
                QStringLiteral("select w.bmcode, p.bmname, d.wkcode, w.wkname, w.sex, ") +
                    columns.join(QLatin1Char(',')) +
                    QStringLiteral(" from gzdata d inner join worker w on d.wkcode = w.wkcode"
                                   " left join depart p on p.bmcode = w.bmcode"
                                   " where d.xyear = :y and d.xmonth = :m order by w.bmcode, w.wkcode"),
                binds);
    while (r.next()) {
        SheetWorker w{r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
                      r.value(4).toString()};
        for (size_t i = 0; i < n; ++i) {
            const QVariant stored = r.value(5 + int(i));
            std::optional<double> v;
            if (!storedNumber(stored, &v))
                throw AppError(QStringLiteral("员工%1的“%2”存的是“%3”，不是数值。%4月份的工资数据不能调出，"
                                              "以免保存时把它清空，请先改正这项数据")
                                   .arg(workerText(w), items[qsizetype(i)].xmname, stored.toString(),
                                        WageMonthText({year, month})));
            values.push_back(v.value_or(0));
            nulls.push_back(v ? 0 : 1);
        }
        workers.push_back(std::move(w));
    }

    m_month = WageMonth{year, month};
    m_items = std::move(items);
    m_hasFormula = std::move(hasFormula);
    m_formula = std::move(formula);
    m_workers = std::move(workers);
    m_values = std::move(values);
    m_null = std::move(nulls);
    m_jje.clear();
    m_jsl.clear();
    m_loaded = true;
}

void WageSheet::regenerate(int year, int month)
{
    checkMonth(year, month);
    {
        Transaction t(m_db);
        DeleteWageMonth(m_db, year, month);
        prepareMonth(m_db, year, month);
        t.commit();
    }
    load(year, month);
}

std::optional<double> WageSheet::value(int row, int item) const
{
    const size_t k = size_t(row) * m_items.size() + size_t(item);
    if (m_null[k])
        return std::nullopt;
    return m_values[k];
}

void WageSheet::setValue(int row, int item, std::optional<double> value)
{
    const size_t k = size_t(row) * m_items.size() + size_t(item);
    m_values[k] = value.value_or(0);
    m_null[k] = value ? 0 : 1;
}

QString WageSheet::storedText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString WageSheet::checkValue(int item, std::optional<double> value) const
{
    if (!value)
        return QString();
    return WageItems::checkTextValue(m_items[item], storedText(*value));
}

// One grouped query for the whole month, over the month's date range (the index on dt).
void WageSheet::readPieceTotals()
{
    QHash<QString, std::pair<double, double>> totals;
    const QDate first(m_month.year, m_month.month, 1);
    // Date-only bounds: "2015-01-01" sorts before every time of that day, whichever form is stored.
    RowReader r(m_db,
                QStringLiteral("select wkcode, sum(je), sum(sl) from jjdata"
                               " where dt >= :from and dt < :to group by wkcode"),
                {{QStringLiteral(":from"), first.toString(QStringLiteral("yyyy-MM-dd"))},
                 {QStringLiteral(":to"), first.addMonths(1).toString(QStringLiteral("yyyy-MM-dd"))}});
    while (r.next())
        if (!r.value(0).isNull())
            totals.insert(codeKey(r.value(0).toString()), {r.value(1).toDouble(), r.value(2).toDouble()});
    m_jje.assign(m_workers.size(), 0);
    m_jsl.assign(m_workers.size(), 0);
    for (size_t row = 0; row < m_workers.size(); ++row) {
        const auto it = totals.constFind(codeKey(m_workers[row].wkcode));
        if (it != totals.cend()) {
            m_jje[row] = it->first;
            m_jsl[row] = it->second;
        }
    }
}

void WageSheet::calculate(const Progress &progress)
{
    if (!m_loaded)
        return;
    const size_t n = size_t(m_items.size());
    const int rows = rowCount();

    const auto compile = [&](const QString &text) {
        CompiledText c{Expression(text), {}, false, false};
        c.fails = !c.expression.isValid();
        for (const QString &name : c.expression.variables()) {
            int source = NoValue;
            if (name == QLatin1String("JJe"))
                source = FromJJe;
            else if (name == QLatin1String("JSl"))
                source = FromJSl;
            else if (name.startsWith(QLatin1Char('f')) && itemIndex(name) >= 0)
                source = itemIndex(name);
            c.sources.push_back(source);
            c.fails = c.fails || source == NoValue;
            c.readsPiecework = c.readsPiecework || source == FromJJe || source == FromJSl;
        }
        return c;
    };
    std::vector<CompiledFormula> plan;
    bool readsPiecework = false;
    for (size_t i = 0; i < n; ++i) {
        if (!m_formula[i])
            continue;
        CompiledFormula f{int(i), std::nullopt, std::nullopt};
        if (!m_formula[i]->con.trimmed().isEmpty())
            f.condition = compile(m_formula[i]->con);
        if (!m_formula[i]->gs.trimmed().isEmpty())
            f.formula = compile(m_formula[i]->gs);
        if (!f.formula)
            continue; // an empty formula changes nothing
        readsPiecework = readsPiecework || f.formula->readsPiecework || (f.condition && f.condition->readsPiecework);
        plan.push_back(std::move(f));
    }
    if (readsPiecework) {
        readPieceTotals();
    } else {
        m_jje.assign(size_t(rows), 0);
        m_jsl.assign(size_t(rows), 0);
    }

    std::vector<double> args;
    // The value of a text for the row, or nothing when it fails.
    const auto evaluate = [&](const CompiledText &c, size_t row) -> std::optional<Value> {
        if (c.fails)
            return std::nullopt;
        const double *values = m_values.data() + row * n;
        const unsigned char *nulls = m_null.data() + row * n;
        args.resize(c.sources.size());
        for (size_t k = 0; k < c.sources.size(); ++k) {
            const int s = c.sources[k];
            args[k] = s == FromJJe ? m_jje[row] : s == FromJSl ? m_jsl[row] : nulls[s] ? 0.0 : values[s];
        }
        try {
            return c.expression.evaluate(std::span<const double>(args));
        } catch (const AppError &) {
            return std::nullopt;
        }
    };

    for (int r = 0; r < rows; ++r) {
        const size_t row = size_t(r);
        for (const CompiledFormula &f : plan) {
            bool holds = true;
            if (f.condition) {
                const std::optional<Value> v = evaluate(*f.condition, row);
                holds = v && v->isOne();
            }
            std::optional<double> result;
            if (const std::optional<Value> v = evaluate(*f.formula, row)) {
                try {
                    const bool number = v->kind() == Value::Kind::Float || v->kind() == Value::Kind::Integer;
                    const double d = number ? v->number() : VariantToFloat(v->toVariant());
                    if (std::isfinite(d))
                        result = d;
                } catch (const AppError &) {
                }
            }
            const size_t k = row * n + size_t(f.item);
            if (!result) {
                m_values[k] = 0;
                m_null[k] = 1;
            } else if (holds) {
                m_values[k] = RoundFixed(2, *result);
                m_null[k] = 0;
            }
        }
        if (progress && ((r + 1) % 256 == 0 || r + 1 == rows))
            progress(r + 1, rows);
    }
}

void WageSheet::save(const Progress &progress)
{
    if (!m_loaded)
        return;
    const size_t n = size_t(m_items.size());
    // A text too wide for its item is refused before anything is written.
    for (size_t i = 0; i < n; ++i) {
        if (!m_items[qsizetype(i)].isText())
            continue;
        for (int r = 0; r < rowCount(); ++r) {
            const QString refusal = checkValue(int(i), value(r, int(i)));
            if (!refusal.isEmpty())
                throw AppError(QStringLiteral("员工%1：%2").arg(workerText(m_workers[size_t(r)]), refusal));
        }
    }

    QStringList columns{QStringLiteral("xyear"), QStringLiteral("xmonth"), QStringLiteral("wkcode")};
    for (const WageItem &item : std::as_const(m_items))
        columns << CheckedIdentifier(WageItems::checkedItemColumn(item.fname));
    QStringList marks;
    for (qsizetype c = 0; c < columns.size(); ++c)
        marks << QStringLiteral("?");

    Transaction t(m_db);
    SqlQuery(m_db, QStringLiteral("delete from gzdata where xyear=:y and xmonth=:m"))
        .bind(QStringLiteral(":y"), m_month.year)
        .bind(QStringLiteral(":m"), m_month.month)
        .exec();
    RowWriter insert(m_db, QStringLiteral("insert into gzdata(%1) values(%2)")
                               .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    for (size_t r = 0; r < m_workers.size(); ++r) {
        insert.bindInt(0, m_month.year);
        insert.bindInt(1, m_month.month);
        insert.bindText(2, m_workers[r].wkcode);
        for (size_t i = 0; i < n; ++i) {
            const size_t k = r * n + i;
            const int column = int(3 + i);
            if (m_null[k])
                insert.bindNull(column);
            else if (m_items[qsizetype(i)].isText())
                insert.bindText(column, storedText(m_values[k]));
            else
                insert.bindDouble(column, m_values[k]);
        }
        insert.exec();
        if (progress && ((r + 1) % 256 == 0 || r + 1 == m_workers.size()))
            progress(int(r + 1), rowCount());
    }
    t.commit();
}
