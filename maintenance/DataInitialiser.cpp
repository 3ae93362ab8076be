#include "maintenance/DataInitialiser.h"

#include "store/AuditLog.h"
#include "store/ClosedMonths.h"
#include "store/PieceTotals.h"
#include "store/ServerRoles.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QStringList>

namespace DataInitialiser {

QString check(const QSqlDatabase &db, const Choice &choice)
{
    if (!choice.any())
        return QStringLiteral("请选择数据项目");
    if (choice.departments && !choice.workers) {
        // Workers are found through their department: one that still has workers must stay.
        const bool inUse =
            SqlQuery(db, QStringLiteral("select count(*) from worker w"
                                        " where exists (select 1 from depart d where d.bmcode = w.bmcode)"))
                .scalar()
                .toInt() > 0;
        if (inUse)
            return QStringLiteral("部门下还有员工，不能只清空部门设置；请同时选择“员工档案”，或先把员工调到其他部门。");
    }
    return QString();
}

QString question(const QSqlDatabase &db, const Choice &choice)
{
    const QString ask = QStringLiteral("确定要清空所选数据吗？");
    // Piece-work feeds a month's JJe; its records and snapshot are the month itself.
    if (!choice.wages && !choice.wageItems && !choice.piecework)
        return ask;
    QStringList closed;
    for (const WageMonth &m : ClosedMonths::closedMonths(db))
        closed << WageMonthText(m);
    if (closed.isEmpty())
        return ask;
    return QStringLiteral("以下月份已结账，所选数据中有这些月份的数据：%1。\n%2").arg(closed.join(QStringLiteral("、")), ask);
}

void run(const QSqlDatabase &db, const Choice &choice)
{
    // A month written before versions were kept has no version row, and a sheet holds it at
    // version 0: it gets its row first, so that moving every version on reaches it too.
    const QString versionRows = QStringLiteral(
        "insert into gzyf(xyear, xmonth, ver) select distinct m.xyear, m.xmonth, 0 from %1 m"
        " where not exists (select 1 from gzyf g where g.xyear = m.xyear and g.xmonth = m.xmonth)");
    const struct {
        bool chosen;
        const char *name;
        QStringList statements;
    } kinds[] = {
        // Every month moves on a version, so that a sheet loaded before the clearing cannot save
        // its rows back into the emptied months.
        // A closed month whose records or snapshot go is open again: there is nothing left in it
        // to keep as paid, and it can be made anew.
        {choice.wages, "工资数据",
         {versionRows.arg(QStringLiteral("gzdata")), versionRows.arg(QStringLiteral("gzxm_m")),
          QStringLiteral("delete from gzxm_m"), QStringLiteral("delete from gzdata"),
          QStringLiteral("update gzyf set ver = ver + 1, state = 0")}},
        // The repricing runs explain records that are gone with them.
        {choice.piecework, "计件数据",
         {QStringLiteral("delete from jjdata"), QStringLiteral("delete from repriceline"),
          QStringLiteral("delete from reprice"), QStringLiteral("delete from jjclaim"),
          QStringLiteral("delete from jjbundle"), QStringLiteral("delete from jjorder"), QStringLiteral("delete from teamrec")}},
        // Who was registered with the tax client goes with the workers: a code given again later
        // is a new person.
        // Teams are lists of workers: they go with them.
        {choice.workers, "员工档案",
         {QStringLiteral("delete from taxperson"), QStringLiteral("delete from teammember"), QStringLiteral("delete from team"),
          QStringLiteral("delete from worker")}},
        {choice.departments, "部门设置", {QStringLiteral("delete from depart")}},
        {choice.wageItems, "工资项目",
         {versionRows.arg(QStringLiteral("gzxm_m")), QStringLiteral("delete from gzxm_m"),
          QStringLiteral("delete from gzxm"), QStringLiteral("update gzyf set ver = ver + 1, state = 0")}},
        {choice.specs, "产品规格、工序",
         {QStringLiteral("delete from jjgxdef"), QStringLiteral("delete from jjprice"),
          QStringLiteral("delete from jjgx"), QStringLiteral("delete from jjgz")}},
        {choice.operators, "操作员、权限",
         {QStringLiteral("delete from rolelist"), QStringLiteral("delete from operator where opername <> :admin")}},
    };
    Transaction t(db);
    // All the records go at once: their totals are emptied once, not record by record. (On a
    // server only the owner may take the triggers away; anyone else's records go one by one.)
    const bool bulk = choice.piecework && ServerRoles::isOwner(db);
    if (bulk)
        PieceTotals::suspend(db);
    QStringList cleared; // for the operation log, which itself is kept
    for (const auto &kind : kinds) {
        if (!kind.chosen)
            continue;
        QStringList counts;
        for (const QString &sql : kind.statements) {
            SqlQuery q(db, sql);
            // The column compares without regard to letter case: Admin and ADMIN stay too.
            if (sql.contains(QLatin1String(":admin")))
                q.bind(QStringLiteral(":admin"), QStringLiteral("admin"));
            q.exec();
            if (sql.startsWith(QLatin1String("delete from ")))
                counts << QStringLiteral("%1 %2行").arg(sql.section(QLatin1Char(' '), 2, 2)).arg(q.numRowsAffected());
        }
        cleared << QString::fromUtf8(kind.name) + QStringLiteral("（") + counts.join(QStringLiteral("，")) +
                       QStringLiteral("）");
    }
    if (bulk)
        PieceTotals::rebuild(db);
    // The login roles of the operators cleared go with them.
    if (choice.operators)
        ServerRoles::sync(db);
    AuditLog::append(db, {AuditKind::DataInit, QStringLiteral("数据初始化"), cleared.join(QStringLiteral("；"))});
    t.commit();
}

} // namespace DataInitialiser
