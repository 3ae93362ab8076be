#include "store/Schema.h"

#include "store/AppError.h"
#include "store/Password.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QSet>

namespace {

// Text columns compare without regard to letter case, as the rest of the program expects
// (admin in any capitals, codes in like-searches). Dates are text "yyyy-MM-dd HH:mm:ss".
const char *const kTables[] = {
    "create table params ("
    " pid integer not null,"
    " pvalue varchar(255) collate nocase)",

    "create table operator ("
    " operno varchar(20) collate nocase not null default '',"
    " opername varchar(20) collate nocase not null default '',"
    " pwd varchar(255) collate nocase)",

    "create table roles ("
    " roleid integer not null,"
    " rolename varchar(50) collate nocase,"
    " flag integer not null default 0)",

    "create table rolelist ("
    " opername varchar(20) collate nocase not null,"
    " roleid integer not null)",

    "create table depart ("
    " bmcode varchar(20) collate nocase not null,"
    " bmname varchar(50) collate nocase)",

    "create table jjgz ("
    " gzcode varchar(20) collate nocase not null,"
    " gzname varchar(100) collate nocase)",

    "create table jjgx ("
    " gzcode varchar(20) collate nocase not null,"
    " gxcode varchar(20) collate nocase not null,"
    " gxname varchar(100) collate nocase,"
    " unit varchar(20) collate nocase,"
    " price double default 0)",

    "create table jjgxdef ("
    " gxcode varchar(20) collate nocase not null,"
    " gxname varchar(100) collate nocase,"
    " unit varchar(20) collate nocase)",

    "create table worker ("
    " wkcode varchar(20) collate nocase not null,"
    " wkname varchar(50) collate nocase,"
    " bmcode varchar(20) collate nocase,"
    " sex varchar(4) collate nocase,"
    " sfid varchar(30) collate nocase,"
    " xl varchar(20) collate nocase,"
    " addr varchar(100) collate nocase,"
    " phone varchar(30) collate nocase,"
    " indate datetime,"
    " bankacc varchar(50) collate nocase,"
    " gztp integer default 0,"
    " state integer default 0,"
    " mm varchar(100) collate nocase)",

    "create table jjdata ("
    " pid integer not null,"
    " dt datetime,"
    " gzcode varchar(20) collate nocase,"
    " gxcode varchar(20) collate nocase,"
    " wkcode varchar(20) collate nocase,"
    " price double,"
    " sl double,"
    " je double,"
    " opername varchar(20) collate nocase,"
    " orderno varchar(50) collate nocase)",

    "create table gzxm ("
    " xh integer not null,"
    " fname varchar(10) collate nocase,"
    " xmname varchar(50) collate nocase,"
    " ftype integer default 0,"
    " fsize varchar(10) collate nocase)",

    "create table gzxm_m ("
    " xyear integer not null,"
    " xmonth integer not null,"
    " xh integer not null,"
    " fname varchar(10) collate nocase,"
    " xmname varchar(50) collate nocase,"
    " ftype integer default 0,"
    " fsize varchar(10) collate nocase)",

    "create table gzgs ("
    " xh integer not null,"
    " fname varchar(10) collate nocase,"
    " gs text collate nocase,"
    " gsdesc text collate nocase,"
    " con text collate nocase,"
    " condesc text collate nocase)",

    // Only wage item columns (f1, f2, ...) may ever follow wkcode: the next item's number is
    // read from the name of the last column.
    "create table gzdata ("
    " xyear integer not null,"
    " xmonth integer not null,"
    " wkcode varchar(20) collate nocase not null)",
};

const char *const kIndexes[] = {
    "create unique index ux_params_pid on params(pid)",
    "create unique index ux_operator_operno on operator(operno)",
    "create unique index ux_roles_roleid on roles(roleid)",
    "create unique index ux_rolelist on rolelist(opername, roleid)",
    "create unique index ux_depart_bmcode on depart(bmcode)",
    "create unique index ux_jjgz_gzcode on jjgz(gzcode)",
    "create unique index ux_jjgx_code on jjgx(gzcode, gxcode)",
    "create unique index ux_jjgxdef_gxcode on jjgxdef(gxcode)",
    "create unique index ux_worker_wkcode on worker(wkcode)",
    "create index ix_worker_bmcode on worker(bmcode, wkcode)",
    "create unique index ux_jjdata_pid on jjdata(pid)",
    "create index ix_jjdata_dt on jjdata(dt)",
    "create index ix_jjdata_wkcode_dt on jjdata(wkcode, dt)",
    "create index ix_jjdata_gz_gx on jjdata(gzcode, gxcode)",
    "create unique index ux_gzxm_xh on gzxm(xh)",
    "create index ix_gzxm_m_month on gzxm_m(xyear, xmonth, xh)",
    "create unique index ux_gzgs_xh on gzgs(xh)",
    "create unique index ux_gzdata_month on gzdata(xyear, xmonth, wkcode)",
    "create index ix_gzdata_wkcode on gzdata(wkcode)",
    // Workers are found through their department: one that still has workers stays.
    "create trigger tr_depart_in_use before delete on depart"
    " when exists (select 1 from worker where bmcode = old.bmcode)"
    " begin select raise(abort, '部门下有员工，不能删除'); end",
};

// Width parameters and switches of a new installation.
struct ParamRow {
    int pid;
    const char *value;
};
const ParamRow kParams[] = {
    {1, "4"}, // product spec and common-process codes
    {2, "2"}, // process codes (a sub-process adds two more digits)
    {5, "3"}, // department codes
    {6, "4"}, // worker codes
    {7, "1"}, // propose worker codes automatically
    {8, ""},  // name of the user organisation
};

} // namespace

namespace Schema {

QStringList tableNames()
{
    return {QStringLiteral("params"), QStringLiteral("operator"), QStringLiteral("roles"),
            QStringLiteral("rolelist"), QStringLiteral("depart"), QStringLiteral("jjgz"),
            QStringLiteral("jjgx"), QStringLiteral("jjgxdef"), QStringLiteral("worker"),
            QStringLiteral("jjdata"), QStringLiteral("gzxm"), QStringLiteral("gzxm_m"),
            QStringLiteral("gzgs"), QStringLiteral("gzdata")};
}

const QList<RoleEntry> &deliveredRoles()
{
    static const QList<RoleEntry> roles = {
        {1, "初始设置"},       {1001, "计件数据录入"}, {1003, "工资数据录入"}, {1005, "结转下月"},
        {1301, "计件数据查询"}, {1303, "计件数据汇总"}, {1305, "工资数据查询"}, {1307, "工资数据汇总"},
        {1503, "产品规格设置"}, {1505, "计件工序设置"}, {1509, "工资项目定义"}, {1511, "计算公式定义"},
        {1512, "部门设置"},     {1515, "员工名册"},     {1701, "操作员管理"},   {1703, "设定权限"},
        {1705, "修改密码"},     {1901, "数据初始化"},   {1903, "数据备份"},     {1905, "数据恢复"},
        {1907, "参数设置"},     {2101, "帮助主题"},     {2105, "关于..."},
    };
    return roles;
}

int version(QSqlDatabase db)
{
    return SqlQuery(db, QStringLiteral("pragma user_version")).scalar().toInt();
}

void create(QSqlDatabase db)
{
    for (const char *sql : kTables)
        SqlQuery::run(db, QString::fromUtf8(sql));
    for (const char *sql : kIndexes)
        SqlQuery::run(db, QString::fromUtf8(sql));
    SqlQuery::run(db, QStringLiteral("pragma user_version = %1").arg(CurrentVersion));
}

void deliver(QSqlDatabase db, const QString &adminPassword)
{
    SqlQuery param(db, QStringLiteral("insert into params(pid, pvalue) values(:pid, :pvalue)"));
    for (const ParamRow &p : kParams)
        param.bind(QStringLiteral(":pid"), p.pid).bind(QStringLiteral(":pvalue"), QString::fromUtf8(p.value)).exec();

    SqlQuery(db, QStringLiteral("insert into operator(operno, opername, pwd) values(:no, :name, :pwd)"))
        .bind(QStringLiteral(":no"), QStringLiteral("001"))
        .bind(QStringLiteral(":name"), QStringLiteral("admin"))
        .bind(QStringLiteral(":pwd"), Password::hash(adminPassword))
        .exec();

    SqlQuery role(db, QStringLiteral("insert into roles(roleid, rolename, flag) values(:id, :name, 0)"));
    for (const RoleEntry &r : deliveredRoles())
        role.bind(QStringLiteral(":id"), r.id).bind(QStringLiteral(":name"), QString::fromUtf8(r.name)).exec();
}

void createDelivered(QSqlDatabase db, const QString &adminPassword)
{
    Transaction t(db);
    create(db);
    deliver(db, adminPassword);
    t.commit();
}

QString checkAndUpgrade(QSqlDatabase db)
{
    QSet<QString> present;
    try {
        SqlQuery q(db, QStringLiteral("select name from sqlite_master where type='table'"));
        q.exec();
        while (q.next())
            present.insert(q.value(0).toString().toLower());
    } catch (const DbError &e) {
        return e.message(); // not a database, or a damaged one
    }
    QStringList missing;
    for (const QString &t : tableNames())
        if (!present.contains(t))
            missing << t;
    if (!missing.isEmpty())
        return QStringLiteral("数据库中缺少数据表：%1").arg(missing.join(QStringLiteral("，")));

    // Reading and stamping the version can fail like any statement: a file that another
    // program holds locked, a read-only file. The file is then not usable, and says why.
    try {
        const int v = version(db);
        if (v > CurrentVersion)
            return QStringLiteral("数据库版本 %1 高于本程序支持的版本 %2").arg(v).arg(CurrentVersion);
        // Version 0 is a file made before versions were kept; its structure is that of version 1.
        if (v < CurrentVersion)
            SqlQuery::run(db, QStringLiteral("pragma user_version = %1").arg(CurrentVersion));
    } catch (const DbError &e) {
        return e.message();
    }
    return QString();
}

} // namespace Schema
