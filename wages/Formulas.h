#pragma once

#include "wages/WageItems.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The wage formulas (table gzgs): how one wage item is computed from other items and from
// the worker's piece-work totals of the month (JJe amount, JSl quantity), under an optional
// condition. Several formulas may name one item; the wage calculation uses the one with the
// smallest xh. The number xh is given once and never changes.
struct FormulaRow {
    int xh = 0;
    QString fname;  // target item, f<n>
    QString xmname; // the target's name (from gzxm; read only)
    QString gs;     // formula text
    QString gsdesc; // gs with names in place of codes, made when saved
    QString con;    // condition text; empty always holds
    QString condesc;
};

namespace Formulas {

// The list window's statement: the formulas whose target item exists, in xh order, with the
// fields of FormulaRow. A formula whose item was deleted stays in gzgs but is not listed.
QString listSql();
QList<FormulaRow> list(const QSqlDatabase &db);

// The listed formulas whose formula or condition reads the item fname, in xh order: those that
// fail once the item is gone.
QList<FormulaRow> readersOf(const QSqlDatabase &db, const QString &fname);

// The readable form of a formula or condition: each item code replaced by the item's name,
// going from the highest xh down so that f12 is replaced before f1 can take its start, then
// JJe by "计件金额" and JSl by "计件数量". items in any order. A wage parameter stays as it is
// written, [养老个人比例]: its name is no code.
QString describe(const QString &text, const QList<WageItem> &items);

// The formula with this number as stored (without the target's name); xh 0 when there is none.
FormulaRow find(const QSqlDatabase &db, int xh);
// Two readings of one formula row agree on what is stored: number, target, formula and
// condition (the descriptions follow from them).
bool sameFormula(const FormulaRow &a, const FormulaRow &b);

// The refusal of an entered formula, or empty text: "公式不能为空" (blanks only count as
// empty), "请选择工资项目" when no target is chosen.
QString check(const FormulaRow &row);

// Stores the formula with its descriptions made from the items as they are now, gs and con
// without surrounding blanks. add() numbers it with NextFormulaNo and returns the number;
// modify() rewrites the formula read.xh. Throws AppError with the refusal of check(), DbError.
int add(const QSqlDatabase &db, const FormulaRow &row);
// read is the formula as the editor was filled (from the list): a formula changed or deleted by
// someone else since is neither rewritten nor deleted (StaleDataError::record()).
void modify(const QSqlDatabase &db, const FormulaRow &row, const FormulaRow &read);
void remove(const QSqlDatabase &db, const FormulaRow &read);

} // namespace Formulas
