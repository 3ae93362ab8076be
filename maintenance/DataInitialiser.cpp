#include "maintenance/DataInitialiser.h"

#include "store/AuditLog.h"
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

void run(const QSqlDatabase &db, const Choice &choice)
{
    const QString kVersionEveryMonth =
        QStringLiteral("insert into gzyf(xyear, xmonth, ver, state)"
                       " select m.xyear, m.xmonth, 0, 0 from (select xyear, xmonth from gzdata"
                       " union select xyear, xmonth from gzxm_m) m"
                       " where not exists (select 1 from gzyf y where y.xyear = m.xyear and y.xmonth = m.xmonth)");
    const struct {
        bool chosen;
        const char *name;
        QStringList statements;
    } kinds[] = {
        // Every month moves on a version, so that a sheet loaded before the clearing cannot save
        // its rows back into the emptied months: months never saved (at version 0, without a
        // row) get theirs first.
        {choice.wages, "工资数据",
         {kVersionEveryMonth, QStringLiteral("delete from gzxm_m"), QStringLiteral("delete from gzdata"),
          QStringLiteral("update gzyf set ver = ver + 1")}},
        {choice.piecework, "计件数据", {QStringLiteral("delete from jjdata")}},
        {choice.workers, "员工档案", {QStringLiteral("delete from worker")}},
        {choice.departments, "部门设置", {QStringLiteral("delete from depart")}},
        {choice.wageItems, "工资项目",
         {kVersionEveryMonth, QStringLiteral("delete from gzxm_m"), QStringLiteral("delete from gzxm"),
          QStringLiteral("update gzyf set ver = ver + 1")}},
        {choice.specs, "产品规格、工序",
         {QStringLiteral("delete from jjgxdef"), QStringLiteral("delete from jjgx"),
          QStringLiteral("delete from jjgz")}},
        {choice.operators, "操作员、权限",
         {QStringLiteral("delete from rolelist"), QStringLiteral("delete from operator where opername <> :admin")}},
    };
    Transaction t(db);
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
    AuditLog::append(db, {AuditKind::DataInit, QStringLiteral("数据初始化"), cleared.join(QStringLiteral("；"))});
    t.commit();
}

} // namespace DataInitialiser
