#include "wages/MonthCalculation.h"

#include "store/AppError.h"
#include "store/CodeIds.h"
#include "store/CodeKey.h"
#include "store/Dialect.h"
#include "store/MyFun.h"
#include "store/PieceTotals.h"
#include "store/ReadAside.h"
#include "store/RowReader.h"
#include "store/Sql.h"
#include "store/WageParamValues.h"
#include "wages/Expression.h"
#include "wages/TaxRates.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Where a name of a formula takes its value from: an item of the line (its index), the piece-work
// totals, the year's count of pay months, a wage parameter's value for the month (the same number
// on every line, bound into the code), or the year-to-date sum in slot FromYtd - source.
enum : int { FromJJe = -1, FromJSl = -2, NoValue = -3, FromYtdn = -4, FromParameter = -5, FromJJeJB = -6, FromYtd = -100 };

} // namespace

struct MonthCalculation::CompiledText {
    Expression expression;
    std::vector<int> sources;       // per variable: see above
    std::vector<double> parameters; // per variable: a parameter's value (FromParameter)
    QString failure;                // why every evaluation fails: it does not parse, or names
                                    // something without a value; empty when it may succeed
    bool readsPiecework = false;
    bool readsOvertime = false; // JJeJB
    bool readsYear = false; // YTD or YTDN
    std::optional<BoundExpression> bound; // over the calculation's line of numbers
};

struct MonthCalculation::CompiledFormula {
    int item;
    std::optional<CompiledText> condition;
    std::optional<CompiledText> formula;
};

MonthCalculation::MonthCalculation(const QSqlDatabase &db, const WageMonth &month, const QList<WageItem> &items,
                                   const std::vector<std::optional<ItemFormula>> &formulas,
                                   const std::vector<SheetWorker> &workers)
    : m_db(db), m_month(month), m_items(items), m_formula(formulas), m_workers(workers)
{
}

int MonthCalculation::itemIndex(const QString &fname) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].fname == fname)
            return i;
    return -1;
}

namespace {

// A code's hash as the database compares codes: A-Z as a-z (FNV-1a over its UTF-16 units), so
// that codes SameCode finds equal hash alike.
size_t codeHash(const QString &code)
{
    quint64 h = 1469598103934665603ULL;
    for (const QChar c : code) {
        char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u + (u'a' - u'A'));
        h = (h ^ u) * 1099511628211ULL;
    }
    return size_t(h ^ (h >> 29));
}

} // namespace

// An open table of the lines by code: each slot holds the first line of a code, m_nextRow the
// next line of the same code. Probing compares the codes themselves, without a folded copy.
void MonthCalculation::indexRows()
{
    size_t size = 16;
    while (size < m_workers.size() * 2)
        size <<= 1;
    m_slots.assign(size, -1);
    m_nextRow.assign(m_workers.size(), -1);
    const size_t mask = size - 1;
    // From the last line back, so that each chain runs in line order.
    for (size_t row = m_workers.size(); row-- > 0;) {
        const QString &code = m_workers[row].wkcode;
        size_t at = codeHash(code) & mask;
        while (m_slots[at] >= 0 && !SameCode(m_workers[size_t(m_slots[at])].wkcode, code))
            at = (at + 1) & mask;
        m_nextRow[row] = m_slots[at];
        m_slots[at] = int(row);
    }
}

template <class F>
void MonthCalculation::forRows(const QString &code, F f) const
{
    if (m_slots.empty())
        return;
    const size_t mask = m_slots.size() - 1;
    for (size_t at = codeHash(code) & mask; m_slots[at] >= 0; at = (at + 1) & mask) {
        if (!SameCode(m_workers[size_t(m_slots[at])].wkcode, code))
            continue;
        for (int row = m_slots[at]; row >= 0; row = m_nextRow[size_t(row)])
            f(size_t(row));
        return;
    }
}

namespace {

// A number of a result column: an empty sum reads 0.
double numberAt(const RowReader &r, int column)
{
    const RowReader::Cell c = r.cell(column);
    switch (c.kind) {
    case RowReader::Cell::Null:
        return 0;
    case RowReader::Cell::Integer:
        return double(c.integer);
    case RowReader::Cell::Double:
        return c.real;
    default:
        return r.value(column).toDouble();
    }
}

} // namespace

// One grouped statement for the whole month, over its totals or, when a record of the month does
// not fit them, over its records. What was read is also the print the save keeps. A worker the
// statement gives twice (codes that differ in case only) takes the last, as a lookup by code would.
void MonthCalculation::readPieceTotals()
{
    PieceTotals::MonthAmounts read = PieceTotals::monthAmounts(m_db, m_month);
    m_calcPrint = std::move(read.print);
    m_jje.assign(m_workers.size(), 0);
    m_jsl.assign(m_workers.size(), 0);
    for (const PieceTotals::WorkerAmount &w : std::as_const(read.byWorker))
        forRows(w.code, [&](size_t row) {
            m_jje[row] = w.amount;
            m_jsl[row] = w.quantity;
        });
}

// The overtime part of the month's piece-work amount (JJeJB), per worker, only when a formula
// asks for it.
void MonthCalculation::readOvertimePart()
{
    m_jjejb.assign(m_workers.size(), 0);
    for (const auto &worker : PieceTotals::monthOvertimeByWorker(m_db, m_month)) {
        const double part = worker.second;
        forRows(worker.first, [&](size_t row) { m_jjejb[row] = part; });
    }
}

namespace {

// Per worker of the year's earlier months: the code, the number of saved records and the sums
// of the items some YTD reads.
struct YearRows {
    QStringList codes;
    std::vector<double> numbers; // codes.size() x (1 + sums)
};

// The year's rows on SQLite, summed here: the rows come in month order and are grouped by code
// (CodeIds); SQLite's grouping sorted them first and took twice as long. Each sum adds
// the numbers in the order the statement would (month after month), skipping empty cells, so
// it is the statement's to the last bit. A cell that is not a number (text typed into an item
// by some other tool) leaves the year to the statement, which reads text as SQLite does.
std::optional<YearRows> summedHere(const QSqlDatabase &db, const QStringList &columns, const WageMonth &month)
{
    const size_t sums = size_t(columns.size());
    RowReader r(db,
                QStringLiteral("select wkcode") +
                    (columns.isEmpty() ? QString() : QStringLiteral(", ") + columns.join(QStringLiteral(", "))) +
                    QStringLiteral(" from gzdata where xyear = :y and xmonth < :m"),
                {{QStringLiteral(":y"), month.year}, {QStringLiteral(":m"), month.month}});
    CodeIds groups;
    std::vector<double> numbers; // per code: the count, then the sums
    while (r.next()) {
        const RowReader::Cell code = r.cell(0);
        if (code.kind == RowReader::Cell::Null)
            continue;
        if (code.kind != RowReader::Cell::Text)
            return std::nullopt;
        const size_t g = groups.of(code);
        if (g * (sums + 1) == numbers.size())
            numbers.resize(numbers.size() + sums + 1, 0);
        double *at = numbers.data() + g * (sums + 1);
        at[0] += 1;
        for (size_t k = 0; k < sums; ++k) {
            const RowReader::Cell c = r.cell(int(k) + 1);
            if (c.kind == RowReader::Cell::Double)
                at[k + 1] += c.real;
            else if (c.kind == RowReader::Cell::Integer)
                at[k + 1] += double(c.integer);
            else if (c.kind != RowReader::Cell::Null)
                return std::nullopt;
        }
    }
    YearRows rows;
    rows.codes = QStringList(groups.codes.begin(), groups.codes.end());
    rows.numbers = std::move(numbers);
    return rows;
}

// Per worker of the year's earlier months: the number of saved records and the sums of the given
// item columns.
YearRows readYearRows(const QSqlDatabase &db, const QStringList &columns, const WageMonth &month)
{
    if (!Dialect::isServer(db))
        if (std::optional<YearRows> rows = summedHere(db, columns, month))
            return std::move(*rows);
    QString sql = QStringLiteral("select wkcode, count(*)");
    for (const QString &column : columns)
        sql += QStringLiteral(", sum(%1)").arg(column);
    sql += QStringLiteral(" from gzdata where xyear = :y and xmonth < :m group by wkcode");
    const size_t sums = size_t(columns.size());
    YearRows rows;
    RowReader r(db, sql, {{QStringLiteral(":y"), month.year}, {QStringLiteral(":m"), month.month}});
    while (r.next()) {
        const RowReader::Cell code = r.cell(0);
        if (code.kind == RowReader::Cell::Null)
            continue;
        rows.codes << (code.kind == RowReader::Cell::Text ? QString::fromUtf8(code.text, code.size)
                                                          : r.value(0).toString());
        for (size_t k = 0; k <= sums; ++k)
            rows.numbers.push_back(numberAt(r, int(k) + 1));
    }
    return rows;
}

} // namespace

// The item columns whose sums over the year's earlier months some YTD reads. They are read beside
// the piece-work totals where the database lets it (ReadAside); put into the lines' slots by
// takeYearToDate.
QStringList MonthCalculation::yearToDateColumns() const
{
    QStringList columns;
    for (int item : std::as_const(m_ytdItems))
        columns << CheckedIdentifier(WageItems::checkedItemColumn(m_items[item].fname));
    return columns;
}

void MonthCalculation::takeYearToDate(const QStringList &codes, const std::vector<double> &numbers)
{
    const size_t ytdSlots = size_t(m_ytdItems.size());
    m_ytdn.assign(m_workers.size(), 1);
    m_ytd.assign(m_workers.size() * ytdSlots, 0);
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const auto sums = numbers.begin() + i * qsizetype(ytdSlots + 1);
        forRows(codes[i], [&](size_t row) {
            m_ytdn[row] = 1 + sums[0];
            std::copy(sums + 1, sums + qsizetype(ytdSlots + 1), m_ytd.begin() + qsizetype(row * ytdSlots));
        });
    }
}

// YTD reads what is saved: say so when that is not the whole year up to this month, or when a
// later month stands on figures this calculation changes.
void MonthCalculation::noteOtherMonths()
{
    // Twelve look-ups in the month index, not a scan of the year's records.
    QStringList numbers;
    for (int m = 1; m <= 12; ++m)
        numbers << QStringLiteral("select %1 as n").arg(m);
    QList<int> months;
    SqlQuery q(m_db, QStringLiteral("select m.n from (%1) m where exists"
                                    " (select 1 from gzdata g where g.xyear = :y and g.xmonth = m.n)")
                         .arg(numbers.join(QStringLiteral(" union all "))));
    q.bind(QStringLiteral(":y"), m_month.year).exec();
    while (q.next())
        months << q.value(0).toInt();
    QStringList missing, later;
    for (int m = 1; m < m_month.month; ++m)
        if (!months.contains(m))
            missing << QStringLiteral("%1月").arg(m);
    std::sort(months.begin(), months.end());
    for (int m : std::as_const(months))
        if (m > m_month.month)
            later << QStringLiteral("%1月").arg(m);
    const QString year = QString::number(m_month.year);
    if (!missing.isEmpty())
        m_yearNotes << QStringLiteral("%1年%2没有工资数据，YTD和YTDN只累计已保存的月份，不含这些月份")
                           .arg(year, missing.join(QStringLiteral("、")));
    if (!later.isEmpty())
        m_yearNotes << QStringLiteral("%1年%2已有工资数据，它们的YTD和YTDN含本月，本月变动后应重新计算这些月份")
                           .arg(year, later.join(QStringLiteral("、")));
}


// The slot of m_ytd that holds the YTD sums of the item.
int MonthCalculation::ytdSlot(int item)
{
    const qsizetype at = m_ytdItems.indexOf(item);
    if (at >= 0)
        return int(at);
    m_ytdItems.append(item);
    return int(m_ytdItems.size() - 1);
}

// A formula or condition compiled, each name it reads bound to where its value comes from.
MonthCalculation::CompiledText MonthCalculation::compile(const QString &text)
{
    CompiledText c{Expression(text), {}, {}, {}, false, false, false, std::nullopt};
    if (!c.expression.isValid())
        c.failure = c.expression.syntaxError()->message();
    const QStringList &names = c.expression.variables();
    for (qsizetype k = 0; k < names.size(); ++k) {
        const QString &name = names[k];
        const QString &item = c.expression.variableItems()[k];
        int source = NoValue;
        double parameter = 0;
        QString why;
        switch (c.expression.variableKinds()[size_t(k)]) {
        case VariableKind::Name:
            if (name == QLatin1String("JJe"))
                source = FromJJe;
            else if (name == QLatin1String("JSl"))
                source = FromJSl;
            else if (name == QLatin1String("JJeJB"))
                source = FromJJeJB;
            else if (name.startsWith(QLatin1Char('f')) && itemIndex(name) >= 0)
                source = itemIndex(name);
            else
                why = name.startsWith(QLatin1Char('f'))
                          ? QStringLiteral("本月没有工资项目“%1”").arg(name)
                          : QStringLiteral("不认识的名称“%1”（工资项目写作f加序号，计件金额JJe，计件数量JSl，计件加班金额JJeJB）")
                                .arg(name);
            break;
        case VariableKind::YearToDate: {
            const int at = item.startsWith(QLatin1Char('f')) ? itemIndex(item) : -1;
            if (at < 0)
                why = item.startsWith(QLatin1Char('f'))
                          ? QStringLiteral("本月没有工资项目“%1”").arg(item)
                          : QStringLiteral("YTD的参数必须是工资项目，“%1”不是").arg(item);
            else if (m_items[at].isText())
                why = QStringLiteral("%1是文本型项目，YTD不能累计").arg(m_items[at].bracketText());
            else
                source = FromYtd - ytdSlot(at);
            break;
        }
        case VariableKind::YearCount:
            source = FromYtdn;
            break;
        case VariableKind::Parameter: {
            if (!m_parameterValues)
                m_parameterValues.emplace(m_db, QDate(m_month.year, m_month.month, 1));
            QString refusal;
            if (const std::optional<double> v = m_parameterValues->value(item, &refusal)) {
                source = FromParameter;
                parameter = *v;
            } else {
                // A name no parameter has is the formula's mistake, at its place; a parameter
                // without a value yet this month is the month's.
                why = m_parameterValues->known(item) ? refusal
                                                   : QStringLiteral("第%1个字符：%2")
                                                         .arg(c.expression.variablePositions()[size_t(k)])
                                                         .arg(refusal);
            }
            break;
        }
        }
        c.sources.push_back(source);
        c.parameters.push_back(parameter);
        if (source == NoValue && c.failure.isEmpty())
            c.failure = why;
        c.readsPiecework = c.readsPiecework || source == FromJJe || source == FromJSl;
        c.readsOvertime = c.readsOvertime || source == FromJJeJB;
        c.readsYear = c.readsYear || source == FromYtdn || source <= FromYtd;
    }
    return c;
}

qint64 MonthCalculation::run(const double *values, const Assign &assign, const WageSheet::Progress &progress)
{
    m_values = values;
    m_assign = assign;
    m_failures.clear();
    const size_t n = size_t(m_items.size());
    const int rows = rowCount();
    qint64 calculated = 0; // values the calculation changed

    // The items some YTD sums, each in a slot of m_ytd; the parameters read anew.
    m_ytdItems.clear();
    m_parameterValues.reset();
    std::vector<CompiledFormula> plan;
    bool readsPiecework = false, readsOvertime = false, readsYear = false, usesTax = false;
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
        for (const CompiledText *c : {&*f.formula, f.condition ? &*f.condition : nullptr}) {
            if (!c)
                continue;
            readsPiecework = readsPiecework || c->readsPiecework;
            readsOvertime = readsOvertime || c->readsOvertime;
            readsYear = readsYear || c->readsYear;
            usesTax = usesTax || c->expression.usesTax();
        }
        plan.push_back(std::move(f));
    }
    // A table that cannot be taxed with stops the calculation before anything changes.
    const TaxTables tax = usesTax ? TaxRates::load(m_db) : TaxTables();
    // The print of the piece-work comes from the same read as the totals: a change that comes in
    // afterwards leaves the month out of date when this calculation is saved.
    // The year's months are read beside the month's piece-work.
    std::optional<ReadAside<YearRows>> year;
    if (readsYear)
        year.emplace(m_db, [columns = yearToDateColumns(), month = m_month](const QSqlDatabase &db) {
            return readYearRows(db, columns, month);
        });
    if (readsPiecework || readsOvertime || readsYear)
        indexRows();
    if (readsPiecework) {
        readPieceTotals();
    } else {
        m_calcPrint = PieceTotals::monthPrint(m_db, m_month);
        m_jje.assign(size_t(rows), 0);
        m_jsl.assign(size_t(rows), 0);
    }
    if (readsOvertime)
        readOvertimePart();
    else
        m_jjejb.assign(size_t(rows), 0);
    m_yearNotes.clear();
    if (readsYear) {
        const YearRows rows = year->get();
        takeYearToDate(rows.codes, rows.numbers);
        noteOtherMonths();
    } else {
        m_ytdn.clear();
        m_ytd.clear();
    }
    const size_t ytdSlots = size_t(m_ytdItems.size());

    // One entry per formula and reason; sorted into item order at the end.
    const auto fail = [this](const CompiledFormula &f, bool inCondition, const QString &reason) {
        for (FormulaFailure &known : m_failures)
            if (known.item == f.item && known.inCondition == inCondition && known.reason == reason) {
                ++known.workers;
                return;
            }
        const CompiledText &c = inCondition ? *f.condition : *f.formula;
        m_failures.append({f.item, inCondition, c.expression.text(), reason, 1});
    };

    // The numbers a formula reads, one line at a time: the line's items (empty ones 0), then the
    // piece-work totals, YTDN and the YTD sums. Every text is bound to its places here once.
    const size_t atJJe = n, atJSl = n + 1, atYtdn = n + 2, atYtd = n + 3, atJJeJB = atYtd + ytdSlots;
    std::vector<double> line(atJJeJB + 1);
    for (CompiledFormula &f : plan)
        for (CompiledText *c : {&*f.formula, f.condition ? &*f.condition : nullptr}) {
            if (!c || !c->failure.isEmpty())
                continue;
            std::vector<int> places;
            for (const int s : c->sources)
                places.push_back(s >= 0               ? s
                                 : s == FromJJe       ? int(atJJe)
                                 : s == FromJSl       ? int(atJSl)
                                 : s == FromJJeJB     ? int(atJJeJB)
                                 : s == FromYtdn      ? int(atYtdn)
                                 : s == FromParameter ? BoundExpression::Constant
                                                      : int(atYtd) + (FromYtd - s));
            c->bound.emplace(c->expression, places, c->parameters);
        }

    // The value of a text for the line: a number, or a value of another kind in *other; false
    // with the reason when it fails.
    const auto evaluate = [&](const CompiledText &c, double *number, std::optional<Value> *other, QString *reason) {
        if (!c.failure.isEmpty()) {
            *reason = c.failure;
            return false;
        }
        if (c.bound->evaluateNumber(line.data(), number, tax))
            return true;
        try {
            const Value v = c.bound->evaluate(line.data(), tax);
            if (v.kind() == Value::Kind::Float || v.kind() == Value::Kind::Integer)
                *number = v.number();
            else
                *other = v;
            return true;
        } catch (const EvalError &e) {
            *reason = e.reason();
        } catch (const AppError &e) {
            *reason = e.message();
        }
        return false;
    };

    // The totals are read; the lines follow.
    if (progress)
        progress(0, rows);
    QString reason;
    for (int r = 0; r < rows; ++r) {
        const size_t row = size_t(r);
        const double *values = m_values + row * n;
        // An empty value is held as 0, which is what a formula reads for it.
        std::copy(values, values + n, line.begin());
        line[atJJe] = m_jje[row];
        line[atJSl] = m_jsl[row];
        line[atJJeJB] = m_jjejb[row];
        if (readsYear) {
            line[atYtdn] = m_ytdn[row];
            std::copy_n(m_ytd.begin() + qsizetype(row * ytdSlots), ytdSlots, line.begin() + qsizetype(atYtd));
        }
        for (const CompiledFormula &f : plan) {
            bool holds = true;
            double number = 0;
            std::optional<Value> other;
            if (f.condition) {
                holds = evaluate(*f.condition, &number, &other, &reason);
                if (!holds)
                    fail(f, true, reason);
                holds = holds && (other ? other->isOne() : number == 1);
            }
            std::optional<double> result;
            other.reset();
            if (evaluate(*f.formula, &number, &other, &reason)) {
                std::optional<double> d = number;
                if (other) {
                    d.reset();
                    try {
                        d = VariantToFloat(other->toVariant());
                    } catch (const AppError &) {
                    }
                }
                const double money = d && std::isfinite(*d) ? RoundMoney(*d) : 0;
                if (!d || !std::isfinite(*d))
                    reason = QStringLiteral("结果不是数值");
                else if (std::fabs(money) > kLargestAmount)
                    reason = QStringLiteral("结果超出范围");
                else
                    result = money;
            }
            const size_t k = row * n + size_t(f.item);
            if (!result) {
                fail(f, false, reason);
                calculated += m_assign(k, std::nullopt);
            } else if (holds) {
                calculated += m_assign(k, result);
            }
            line[size_t(f.item)] = values[f.item];
        }
        if (progress && ((r + 1) % 256 == 0 || r + 1 == rows))
            progress(r + 1, rows);
    }
    std::stable_sort(m_failures.begin(), m_failures.end(), [](const FormulaFailure &a, const FormulaFailure &b) {
        return a.item != b.item ? a.item < b.item : a.inCondition > b.inCondition;
    });
    return calculated;
}
