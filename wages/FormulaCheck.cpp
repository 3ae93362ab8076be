/*
 * Checks one wage formula row (target item, formula text and optional condition) against the wage
 * items, the other stored formulas and the wage parameter names, and reports each problem as a
 * finding with a kind, a part and a character position. CheckFormula first scans the other
 * formulas into a Context, then runs checkText on the formula and on the condition, adds findings
 * about the target, and sorts the whole list by kind. CheckSummary and FindingsText turn that
 * sorted list into a short status or numbered lines, so the order of the Kind values decides which
 * finding the summary shows.
 */
#include "wages/FormulaCheck.h"

#include "store/AppError.h"
#include "store/CodeKey.h"
#include "store/MyFun.h"
#include "wages/Expression.h"

#include <QSet>
#include <algorithm>

namespace {

using Kind = FormulaFinding::Kind;
using Part = FormulaFinding::Part;

// Only Condition gets its own word; Formula and Target both get the formula word.
QString partName(Part part)
{
    return part == Part::Condition ? QStringLiteral("条件") : QStringLiteral("公式");
}

// Linear search; when names repeat the first match wins, and -1 means the name is not an item.
qsizetype indexOfItem(const QList<WageItem> &items, const QString &fname)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].fname == fname) // names in formulas keep their case: F3 is not f3
            return i;
    return -1;
}

// These three names may appear in a formula without being wage items, so they are never reported
// as unknown.
bool isPieceworkName(const QString &name)
{
    return name == QLatin1String("JJe") || name == QLatin1String("JSl") || name == QLatin1String("JJeJB");
}

// What the other formulas tell about the checked one.
struct Context {
    // Context holds references, so it must not outlive the arguments of CheckFormula that built
    // it.
    const QList<WageItem> &items;
    qsizetype target;                 // index of the target in items; -1 when it is not there
    QSet<QString> itemsWithFormula;   // fname of every item some other formula calculates
    int earlierXh = 0;                // the formula of the same item that comes first; 0 none
    const QStringList &parameters;    // the wage parameters' names
};

// Appends the findings for one text. A syntax error stops all further checks, and the checks that
// need no values run last, so their early returns skip nothing of the per-name checks.
void checkText(const QString &text, Part part, const Context &c, QList<FormulaFinding> &found)
{
    // An empty condition means there is none, and an empty formula gets no findings here.
    if (text.isEmpty())
        return;
    const QList<WageItem> &items = c.items;
    const qsizetype target = c.target;
    const Expression e(text);
    if (const auto &error = e.syntaxError()) {
        found.append(
            {Kind::SyntaxError, part, error->position(),
             QStringLiteral("%1第%2个字符有错：%3").arg(partName(part)).arg(error->position()).arg(error->reason())});
        return;
    }
    // The names, positions, kinds and items lists are read in parallel by the same index k.
    const QStringList &names = e.variables();
    const QString consequenceOfName =
        part == Part::Condition ? QStringLiteral("条件永远不会成立") : QStringLiteral("计算时该项目会被清空");
    for (qsizetype k = 0; k < names.size(); ++k) {
        const QString &name = names[k];
        const int position = e.variablePositions()[size_t(k)];
        const VariableKind kind = e.variableKinds()[size_t(k)];
        if (kind == VariableKind::YearCount)
            continue;
        if (kind == VariableKind::Parameter) {
            if (std::none_of(c.parameters.begin(), c.parameters.end(),
                             [&](const QString &p) { return SameCode(p, e.variableItems()[k]); }))
                found.append({Kind::UnknownName, part, position,
                              QStringLiteral("%1中的参数%2（第%3个字符）不在工资参数中，%4")
                                  .arg(partName(part), name)
                                  .arg(position)
                                  .arg(consequenceOfName)});
            continue;
        }
        if (kind == VariableKind::YearToDate) {
            // Earlier months' values: never this line's, so neither a self-reference nor an order.
            const QString &item = e.variableItems()[k];
            const qsizetype at = indexOfItem(items, item);
            if (at < 0)
                found.append({Kind::UnknownName, part, position,
                              QStringLiteral("%1中的%2（第%3个字符）：YTD的参数必须是工资项目，“%4”不是，%5")
                                  .arg(partName(part), name)
                                  .arg(position)
                                  .arg(item, consequenceOfName)});
            else if (items[at].isText())
                found.append({Kind::YtdOfText, part, position,
                              QStringLiteral("%1中的%2（第%3个字符）：%4是文本型项目，YTD不能累计，%5")
                                  .arg(partName(part), name)
                                  .arg(position)
                                  .arg(items[at].bracketText(), consequenceOfName)});
            continue;
        }
        // Checked after the parameter and YTD kinds, so only plain names reach this exemption.
        if (isPieceworkName(name))
            continue;
        const qsizetype at = indexOfItem(items, name);
        if (at < 0) {
            found.append({Kind::UnknownName, part, position,
                          QStringLiteral("%1中的“%2”（第%3个字符）既不是工资项目，也不是JJe、JSl或JJeJB，%4")
                              .arg(partName(part), name)
                              .arg(position)
                              .arg(consequenceOfName)});
        } else if (at == target && part == Part::Formula) {
            found.append({Kind::ReadsItself, part, position,
                          QStringLiteral("公式读取了目标项目%1自己的值，每次计算都在上次的结果上再算一遍，"
                                         "例如%2+100每计算一次就多加100")
                              .arg(items[at].bracketText(), items[at].fname)});
        } else if (target >= 0 && at > target && c.itemsWithFormula.contains(name)) {
            // A later item without a formula holds what was typed or loaded: one run reads it.
            found.append({Kind::ReadsLaterItem, part, position,
                          QStringLiteral("%1读取的%2排在%3之后，计算时只能取到它上次的值，需要计算两次")
                              .arg(partName(part), items[at].bracketText(), items[target].bracketText())});
        }
    }

    // Each IIF whose first argument is not a comparison gives one finding at its position.
    for (const int position : e.plainConditions())
        found.append({Kind::PlainCondition, part, position,
                      QStringLiteral("%1第%2个字符处IIF的第一个参数不是比较：只有它的值为1时才取第二个参数，"
                                     "为2等其他值时都取第三个参数；请写成比较，如IIF(f3<>0, …)")
                          .arg(partName(part))
                          .arg(position)});

    // Failures that do not depend on any value.
    if (part == Part::Condition && names.isEmpty()) {
        // A condition that reads nothing has the same value every time; only 1 makes it hold.
        try {
            // With no names the text needs no variables; a condition such as 2 always yields 2 and
            // never holds, while 1 always holds and gives no finding.
            const Value v = e.evaluate(std::span<const double>());
            if (!v.isOne())
                found.append(
                    {Kind::ConditionNeverHolds, part, 0,
                     QStringLiteral("条件“%1”不含任何项目，值总是%2，只有值为1时条件才成立，这个公式永远不会被采用")
                         .arg(text, v.displayText())});
        } catch (const EvalError &error) {
            found.append({Kind::ConditionNeverHolds, part, error.position(),
                          QStringLiteral("条件“%1”不含任何项目，计算总是失败（%2），这个公式永远不会被采用")
                              .arg(text, error.reason())});
        }
        // Evaluation has already settled every constant condition, so certainFailure is not asked.
        return;
    }
    const QString consequence =
        part == Part::Condition ? QStringLiteral("这个公式永远不会被采用") : QStringLiteral("计算时该项目会被清空");
    bool byZero = false;
    // certainFailure sets byZero to tell a constant zero divisor, as in f1/0, from other certain
    // failures.
    if (const std::optional<EvalError> failure = e.certainFailure(&byZero)) {
        if (byZero)
            found.append({Kind::DivisionByZero, part, failure->position(),
                          QStringLiteral("%1第%2个字符处的除数总是0，计算总是失败，%3")
                              .arg(partName(part))
                              .arg(failure->position())
                              .arg(consequence)});
        else
            found.append({part == Part::Condition ? Kind::ConditionNeverHolds : Kind::AlwaysFails, part,
                          failure->position(),
                          QStringLiteral("%1计算总是失败（第%2个字符：%3），%4")
                              .arg(partName(part))
                              .arg(failure->position())
                              .arg(failure->reason(), consequence)});
        // After a certain failure the constant-formula check below would only repeat it.
        return;
    }
    if (part == Part::Formula && names.isEmpty()) {
        // A constant is a fine formula, as long as it is a number.
        Value v;
        try {
            v = e.evaluate(std::span<const double>());
            // VariantToFloat throws AppError when the value is not a number, for example a text
            // constant.
            VariantToFloat(v.toVariant());
        } catch (const AppError &) {
            found.append({Kind::AlwaysFails, part, 0,
                          QStringLiteral("公式的值总是%1，不是数值，计算时该项目会被清空").arg(v.displayText())});
        }
    }
}

} // namespace

// The switch names every Kind; the empty string comes back only for a value outside the enum.
QString FormulaFinding::shortText() const
{
    switch (kind) {
    case Kind::SyntaxError:
        return QStringLiteral("语法错误");
    case Kind::UnknownName:
        return QStringLiteral("未知名称");
    case Kind::YtdOfText:
        return QStringLiteral("累计文本型项目");
    case Kind::DivisionByZero:
        return QStringLiteral("除数为0");
    case Kind::AlwaysFails:
        return QStringLiteral("总是失败");
    case Kind::NeverUsed:
        return QStringLiteral("不会被采用");
    case Kind::TextTarget:
        return QStringLiteral("目标为文本型");
    case Kind::ReadsItself:
        return QStringLiteral("读取自身");
    case Kind::ReadsLaterItem:
        return QStringLiteral("需要计算两次");
    case Kind::PlainCondition:
        return QStringLiteral("IIF条件不是比较");
    case Kind::ConditionNeverHolds:
        return QStringLiteral("条件永不成立");
    case Kind::KeepsValue:
        return QStringLiteral("条件不成立时保留原值");
    }
    return QString();
}

QList<FormulaFinding> CheckFormula(const FormulaRow &formula, const QList<WageItem> &items,
                                   const QList<FormulaRow> &formulas, const QStringList &parameters)
{
    // target is -1 when formula.fname is not a wage item, which turns off the self-read and
    // later-item checks.
    Context c{items, indexOfItem(items, formula.fname), {}, 0, parameters};
    for (const FormulaRow &other : formulas) {
        // A formula still unsaved has xh 0 and matches no stored row here.
        if (formula.xh != 0 && other.xh == formula.xh)
            continue; // the checked formula as it was stored: its target may have changed since
        c.itemsWithFormula.insert(other.fname);
        // A formula not saved yet gets the next number: every stored one comes before it.
        if (other.fname == formula.fname && (formula.xh == 0 || other.xh < formula.xh) &&
            (c.earlierXh == 0 || other.xh < c.earlierXh))
            c.earlierXh = other.xh;
    }

    QList<FormulaFinding> found;
    checkText(formula.gs, Part::Formula, c, found);
    checkText(formula.con, Part::Condition, c, found);
    // When the target is not an item, its name is shown in brackets as it was typed.
    const QString target =
        c.target >= 0 ? items[c.target].bracketText() : QStringLiteral("[%1]").arg(formula.fname);
    if (c.earlierXh != 0)
        found.append({Kind::NeverUsed, Part::Target, 0,
                      QStringLiteral("项目%1已有序号更小的公式（序号%2），计算时只用序号最小的那个公式，"
                                     "这个公式永远不会被采用")
                          .arg(target)
                          .arg(c.earlierXh)});
    // Checked even when the formula text itself has no findings.
    if (c.target >= 0 && items[c.target].isText())
        found.append({Kind::TextTarget, Part::Target, 0,
                      QStringLiteral("目标项目%1是文本型项目，不应由公式计算").arg(target)});
    // The calculation leaves the item alone when the condition does not hold: whatever was
    // typed, calculated before or carried over from last month stays.
    if (!formula.con.isEmpty())
        found.append({Kind::KeepsValue, Part::Condition, 0,
                      QStringLiteral("条件不成立时，%1保留原有的值（输入的值、上次计算的值或从上月结转来的值），"
                                     "不会清零；要在条件不成立时得0，可去掉条件，把公式写成IIF(条件, 公式, 0)")
                          .arg(target)});
    // The stable sort keeps the checkText order within a kind, so formula findings stay before
    // condition ones and earlier positions before later ones.
    std::stable_sort(found.begin(), found.end(),
                     [](const FormulaFinding &a, const FormulaFinding &b) { return a.kind < b.kind; });
    return found;
}

QString CheckSummary(const QList<FormulaFinding> &findings)
{
    // Relies on the sort above: the first finding is one of the lowest kind present.
    return findings.isEmpty() ? QStringLiteral("正确") : findings.front().shortText();
}

QString FindingsText(const QList<FormulaFinding> &findings)
{
    QStringList lines;
    // Numbering starts at 1 and follows the sorted order.
    for (qsizetype i = 0; i < findings.size(); ++i)
        lines << QStringLiteral("%1. %2").arg(i + 1).arg(findings[i].text);
    return lines.join(QLatin1Char('\n'));
}
