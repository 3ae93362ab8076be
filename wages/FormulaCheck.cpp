#include "wages/FormulaCheck.h"

#include "wages/Expression.h"

#include <algorithm>

namespace {

using Kind = FormulaFinding::Kind;
using Part = FormulaFinding::Part;

QString partName(Part part)
{
    return part == Part::Condition ? QStringLiteral("条件") : QStringLiteral("公式");
}

qsizetype indexOfItem(const QList<WageItem> &items, const QString &fname)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].fname == fname) // names in formulas keep their case: F3 is not f3
            return i;
    return -1;
}

bool isPieceworkName(const QString &name)
{
    return name == QLatin1String("JJe") || name == QLatin1String("JSl");
}

void checkText(const QString &text, Part part, qsizetype target, const QList<WageItem> &items,
               QList<FormulaFinding> &found)
{
    if (text.isEmpty())
        return;
    const Expression e(text);
    if (const auto &error = e.syntaxError()) {
        found.append(
            {Kind::SyntaxError, part, error->position(),
             QStringLiteral("%1第%2个字符有错：%3").arg(partName(part)).arg(error->position()).arg(error->reason())});
        return;
    }
    const QStringList &names = e.variables();
    for (qsizetype k = 0; k < names.size(); ++k) {
        const QString &name = names[k];
        const int position = e.variablePositions()[size_t(k)];
        if (isPieceworkName(name))
            continue;
        const qsizetype at = indexOfItem(items, name);
        if (at < 0) {
            found.append({Kind::UnknownName, part, position,
                          QStringLiteral("%1中的“%2”（第%3个字符）既不是工资项目，也不是JJe或JSl，%4")
                              .arg(partName(part), name)
                              .arg(position)
                              .arg(part == Part::Condition ? QStringLiteral("条件永远不会成立")
                                                           : QStringLiteral("计算时该项目会被清空"))});
        } else if (target >= 0 && at > target) {
            found.append({Kind::ReadsLaterItem, part, position,
                          QStringLiteral("%1读取的%2排在%3之后，计算时只能取到它上次的值，需要计算两次")
                              .arg(partName(part), items[at].bracketText(), items[target].bracketText())});
        }
    }
    // A condition that reads nothing has the same value every time; only 1 makes it hold.
    if (part == Part::Condition && names.isEmpty()) {
        try {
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
    }
}

} // namespace

QString FormulaFinding::shortText() const
{
    switch (kind) {
    case Kind::SyntaxError:
        return QStringLiteral("语法错误");
    case Kind::UnknownName:
        return QStringLiteral("未知名称");
    case Kind::TextTarget:
        return QStringLiteral("目标为文本型");
    case Kind::ReadsLaterItem:
        return QStringLiteral("需要计算两次");
    case Kind::ConditionNeverHolds:
        return QStringLiteral("条件永不成立");
    }
    return QString();
}

QList<FormulaFinding> CheckFormula(const QString &fname, const QString &formula, const QString &condition,
                                   const QList<WageItem> &items)
{
    QList<FormulaFinding> found;
    const qsizetype target = indexOfItem(items, fname);
    checkText(formula, Part::Formula, target, items, found);
    checkText(condition, Part::Condition, target, items, found);
    if (target >= 0 && items[target].isText())
        found.append({Kind::TextTarget, Part::Target, 0,
                      QStringLiteral("目标项目%1是文本型项目，不应由公式计算").arg(items[target].bracketText())});
    std::stable_sort(found.begin(), found.end(),
                     [](const FormulaFinding &a, const FormulaFinding &b) { return a.kind < b.kind; });
    return found;
}

QString CheckSummary(const QList<FormulaFinding> &findings)
{
    return findings.isEmpty() ? QStringLiteral("正确") : findings.front().shortText();
}

QString FindingsText(const QList<FormulaFinding> &findings)
{
    QStringList lines;
    for (qsizetype i = 0; i < findings.size(); ++i)
        lines << QStringLiteral("%1. %2").arg(i + 1).arg(findings[i].text);
    return lines.join(QLatin1Char('\n'));
}
