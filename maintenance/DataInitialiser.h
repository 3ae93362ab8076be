#pragma once

#include <QSqlDatabase>
#include <QString>

// Clearing chosen kinds of data, typically to start afresh after trying the program out. Only
// rows are deleted: wage formulas, parameters, the income tax tables, the wage parameters
// (wageparam), the permission catalogue and the operator admin (in any letter case) always
// stay, and so do the wage item columns of gzdata.
namespace DataInitialiser {

// The kinds, as the dialog lists them; initially only piece-work and wage data are chosen.
struct Choice {
    bool operators = false;   // 操作员、权限: rolelist, operator except admin
    bool specs = false;       // 产品规格、工序: jjgxdef, jjgx, jjgz
    bool wageItems = false;   // 工资项目及公式: gzxm_m, gzxm
    bool departments = false; // 部门设置: depart
    bool workers = false;     // 员工档案: worker
    bool piecework = true;    // 计件数据: jjdata
    bool wages = true;        // 工资数据: gzxm_m, gzdata

    bool any() const { return operators || specs || wageItems || departments || workers || piecework || wages; }
};

// The text that refuses the choice, or empty text: "请选择数据项目" when nothing is chosen; a
// refusal when departments are to go but workers belonging to them stay (no window could show
// those workers any more).
QString check(const QSqlDatabase &db, const Choice &choice);

// The question asked before clearing: "确定要清空所选数据吗？", after the closed months named
// when the choice clears data of theirs (wage records, snapshots, piece-work).
QString question(const QSqlDatabase &db, const Choice &choice);

// Deletes the chosen kinds in a fixed order (wage data, piece-work, workers, departments, wage
// items, specs and processes, operators), all in one transaction: a failure deletes nothing.
// Months whose wage records or snapshots are cleared are open again.
// Throws DbError.
void run(const QSqlDatabase &db, const Choice &choice);

} // namespace DataInitialiser
