#include "maintenance/DataInitialiser.h"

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
    const QString kEveryMonthVersioned = QStringLiteral(
        "insert into gzyf(xyear, xmonth, ver)"
        " select distinct m.xyear, m.xmonth, 0 from"
        " (select xyear, xmonth from gzxm_m union select xyear, xmonth from gzdata) m"
        " where not exists (select 1 from gzyf y where y.xyear = m.xyear and y.xmonth = m.xmonth)");
    const struct {
        bool chosen;
        QStringList statements;
    } kinds[] = {
        // Every month moves on a version (a month never saved through a sheet gets its row
        // first), so that a sheet loaded before the clearing cannot save its rows back.
        {choice.wages, {kEveryMonthVersioned, QStringLiteral("delete from gzxm_m"), QStringLiteral("delete from gzdata"),
                        QStringLiteral("update gzyf set ver = ver + 1")}},
        {choice.piecework, {QStringLiteral("delete from jjdata")}},
        {choice.workers, {QStringLiteral("delete from worker")}},
        {choice.departments, {QStringLiteral("delete from depart")}},
        {choice.wageItems,
         {kEveryMonthVersioned, QStringLiteral("delete from gzxm_m"), QStringLiteral("delete from gzxm"),
          QStringLiteral("update gzyf set ver = ver + 1")}},
        {choice.specs,
         {QStringLiteral("delete from jjgxdef"), QStringLiteral("delete from jjgx"),
          QStringLiteral("delete from jjgz")}},
        {choice.operators,
         {QStringLiteral("delete from rolelist"), QStringLiteral("delete from operator where opername <> :admin")}},
    };
    Transaction t(db);
    for (const auto &kind : kinds) {
        if (!kind.chosen)
            continue;
        for (const QString &sql : kind.statements) {
            SqlQuery q(db, sql);
            // The column compares without regard to letter case: Admin and ADMIN stay too.
            if (sql.contains(QLatin1String(":admin")))
                q.bind(QStringLiteral(":admin"), QStringLiteral("admin"));
            q.exec();
        }
    }
    t.commit();
}

} // namespace DataInitialiser
