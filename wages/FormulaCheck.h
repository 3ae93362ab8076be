#pragma once

#include "wages/Formulas.h"
#include "wages/WageItems.h"

#include <QList>
#include <QString>

// What is wrong with a formula before it is ever calculated. The wage calculation shows
// nothing per worker (a formula that fails just empties its item), so a mistake would
// otherwise be found only when the month's pay is wrong. The formula editor asks before it
// saves a formula with findings, the formula list shows the first finding of each formula,
// and "jjgz-cli formulas" prints them all.
struct FormulaFinding {
    // In the order CheckFormula() reports them, most serious first.
    enum class Kind {
        SyntaxError,         // the text does not parse
        UnknownName,         // neither an item code of gzxm nor JJe / JSl; YTD of no item; [a parameter]
                             // that is not among the wage parameters
        YtdOfText,           // YTD of a text item: nothing to add up
        DivisionByZero,      // divides by a constant 0: fails for every worker
        AlwaysFails,         // fails for every worker in another way (an operation on constants, a text value)
        NeverUsed,           // an earlier formula (smaller xh) of the same item comes first
        TextTarget,          // the target is a text item
        ReadsItself,         // reads its own item: every 计算 starts again from the last result
        ReadsLaterItem,      // reads an item whose formula runs after it: needs two runs
        PlainCondition,      // IIF's first argument is no comparison: it holds only when it is 1
        ConditionNeverHolds, // a condition whose value is never 1
        KeepsValue,          // a condition: when it does not hold, the item keeps what it had
    };
    enum class Part { Formula, Condition, Target };

    Kind kind;
    Part part;
    int position = 0; // 1-based character of the fault in the formula or condition; 0 none
    QString text;     // the whole sentence

    // A few words for the list's "检查" column: "语法错误", "未知名称", "累计文本型项目",
    // "除数为0", "总是失败", "不会被采用", "目标为文本型", "读取自身", "需要计算两次",
    // "IIF条件不是比较", "条件永不成立", "条件不成立时保留原值".
    QString shortText() const;
    // The formula cannot work at all: it fails, or empties its item, for every worker.
    bool isError() const
    {
        return kind == Kind::SyntaxError || kind == Kind::UnknownName || kind == Kind::YtdOfText ||
               (part == Part::Formula && (kind == Kind::DivisionByZero || kind == Kind::AlwaysFails));
    }
    // How the calculation works rather than a mistake: said so that nobody is surprised.
    bool isNote() const { return kind == Kind::KeepsValue; }
};

// Checks a formula (its target fname, gs and con; xh 0 for one not saved yet, which will come
// after every other) against the item list (in xh order, the order of calculation) and the
// formulas of gzgs (which items have a formula and which comes first for an item; the checked
// formula itself may be among them). Empty texts are not checked (an empty condition always
// holds). Uses the formula evaluator to read the texts. YTD(fN) reads earlier months: it is no
// reading of the item's value on this month's line, not even in fN's own formula. parameters:
// the names of the wage parameters (WageParamValues::names); a [name] that is none of them is
// unknown (names compare without regard to letter case, as the table does).
QList<FormulaFinding> CheckFormula(const FormulaRow &formula, const QList<WageItem> &items,
                                   const QList<FormulaRow> &formulas, const QStringList &parameters = {});

// "正确" when there is no finding, otherwise the short text of the first.
QString CheckSummary(const QList<FormulaFinding> &findings);

// The findings numbered one per line: "1. ...\n2. ...".
QString FindingsText(const QList<FormulaFinding> &findings);
