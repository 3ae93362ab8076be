#pragma once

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
        UnknownName,         // neither an item code of gzxm nor JJe / JSl
        TextTarget,          // the target is a text item
        ReadsLaterItem,      // reads an item calculated after the target: needs two runs
        ConditionNeverHolds, // a condition without names whose value is never 1
    };
    enum class Part { Formula, Condition, Target };

    Kind kind;
    Part part;
    int position = 0; // 1-based character of the fault in the formula or condition; 0 none
    QString text;     // the whole sentence

    // A few words for the list's "检查" column: "语法错误", "未知名称", "目标为文本型",
    // "需要计算两次", "条件永不成立".
    QString shortText() const;
    // A syntax error or an unknown name: the formula cannot work at all.
    bool isError() const { return kind == Kind::SyntaxError || kind == Kind::UnknownName; }
};

// Checks the formula and condition of a formula for the target item fname against the item
// list (in xh order, the order of calculation). Empty texts are not checked (an empty
// condition always holds). Uses the formula evaluator to read the texts.
QList<FormulaFinding> CheckFormula(const QString &fname, const QString &formula, const QString &condition,
                                   const QList<WageItem> &items);

// "正确" when there is no finding, otherwise the short text of the first.
QString CheckSummary(const QList<FormulaFinding> &findings);

// The findings numbered one per line: "1. ...\n2. ...".
QString FindingsText(const QList<FormulaFinding> &findings);
