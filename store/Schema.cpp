#include "store/Schema.h"

#include "store/AppError.h"
#include "store/DatabaseConfig.h"
#include "store/DatedValues.h"
#include "store/DbDate.h"
#include "store/Dialect.h"
#include "store/FieldLimits.h"
#include "store/FileModes.h"
#include "store/LogKeys.h"
#include "store/PieceTotals.h"
#include "store/Password.h"
#include "store/ServerRoles.h"
#include "store/Sql.h"
#include "store/SystemParams.h"
#include "store/TaxLayout.h"
#include "store/TaxTable.h"
#include "store/Transaction.h"

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlRecord>
#include <QUuid>

namespace {

// Text columns compare without regard to letter case, as the rest of the program expects
// (admin in any capitals, codes in like-searches), with the sizes the forms and checks use.
// Dates are text "yyyy-MM-dd HH:mm:ss".
QStringList tableStatements()
{
    using namespace FieldLimits;
    return {
        QStringLiteral("create table params ("
                       " pid integer not null,"
                       " pvalue varchar(%1) collate nocase)")
            .arg(ParamValue),

        QStringLiteral("create table operator ("
                       " operno varchar(%1) collate nocase not null default '',"
                       " opername varchar(%2) collate nocase not null default '',"
                       " pwd varchar(%3) collate nocase)")
            .arg(OperatorNo)
            .arg(OperatorName)
            .arg(PasswordHash),

        QStringLiteral("create table roles ("
                       " roleid integer not null,"
                       " rolename varchar(%1) collate nocase,"
                       " flag integer not null default 0)")
            .arg(RoleName),

        QStringLiteral("create table rolelist ("
                       " opername varchar(%1) collate nocase not null,"
                       " roleid integer not null)")
            .arg(OperatorName),

        QStringLiteral("create table depart ("
                       " bmcode varchar(%1) collate nocase not null,"
                       " bmname varchar(%2) collate nocase)")
            .arg(Code)
            .arg(DepartName),

        QStringLiteral("create table jjgz ("
                       " gzcode varchar(%1) collate nocase not null,"
                       " gzname varchar(%2) collate nocase)")
            .arg(Code)
            .arg(SpecName),

        QStringLiteral("create table jjgx ("
                       " gzcode varchar(%1) collate nocase not null,"
                       " gxcode varchar(%2) collate nocase not null,"
                       " gxname varchar(%3) collate nocase,"
                       " unit varchar(%4) collate nocase,"
                       " price double default 0)")
            .arg(Code)
            .arg(Code)
            .arg(ProcessName)
            .arg(Unit),

        QStringLiteral("create table jjgxdef ("
                       " gxcode varchar(%1) collate nocase not null,"
                       " gxname varchar(%2) collate nocase,"
                       " unit varchar(%3) collate nocase)")
            .arg(Code)
            .arg(ProcessName)
            .arg(Unit),

        QStringLiteral("create table worker ("
                       " wkcode varchar(%1) collate nocase not null,"
                       " wkname varchar(%2) collate nocase,"
                       " bmcode varchar(%3) collate nocase,"
                       " sex varchar(%4) collate nocase,"
                       " sfid varchar(%5) collate nocase,"
                       " xl varchar(%6) collate nocase,"
                       " addr varchar(%7) collate nocase,"
                       " phone varchar(%8) collate nocase,"
                       " indate datetime,"
                       " bankacc varchar(%9) collate nocase,"
                       " gztp integer default 0,"
                       " state integer default 0,"
                       " mm varchar(%10) collate nocase)")
            .arg(Code)
            .arg(WorkerName)
            .arg(Code)
            .arg(Sex)
            .arg(IdCard)
            .arg(Education)
            .arg(Address)
            .arg(Phone)
            .arg(BankAccount)
            .arg(Remark),

        QStringLiteral("create table jjdata ("
                       " pid integer not null,"
                       " dt datetime,"
                       " gzcode varchar(%1) collate nocase,"
                       " gxcode varchar(%2) collate nocase,"
                       " wkcode varchar(%3) collate nocase,"
                       " price double,"
                       " sl double,"
                       " je double,"
                       " opername varchar(%4) collate nocase,"
                       " orderno varchar(%5) collate nocase)")
            .arg(Code)
            .arg(Code)
            .arg(Code)
            .arg(OperatorName)
            .arg(OrderNo),

        QStringLiteral("create table gzxm ("
                       " xh integer not null,"
                       " fname varchar(%1) collate nocase,"
                       " xmname varchar(%2) collate nocase,"
                       " ftype integer default 0,"
                       " fsize varchar(%3) collate nocase)")
            .arg(ItemField)
            .arg(ItemName)
            .arg(ItemSize),

        QStringLiteral("create table gzxm_m ("
                       " xyear integer not null,"
                       " xmonth integer not null,"
                       " xh integer not null,"
                       " fname varchar(%1) collate nocase,"
                       " xmname varchar(%2) collate nocase,"
                       " ftype integer default 0,"
                       " fsize varchar(%3) collate nocase)")
            .arg(ItemField)
            .arg(ItemName)
            .arg(ItemSize),

        QStringLiteral("create table gzgs ("
                       " xh integer not null,"
                       " fname varchar(%1) collate nocase,"
                       " gs text collate nocase,"
                       " gsdesc text collate nocase,"
                       " con text collate nocase,"
                       " condesc text collate nocase)")
            .arg(ItemField),

        // Only wage item columns (f1, f2, ...) may ever follow wkcode: the next item's number is
        // read from the name of the last column.
        QStringLiteral("create table gzdata ("
                       " xyear integer not null,"
                       " xmonth integer not null,"
                       " wkcode varchar(%1) collate nocase not null)")
            .arg(Code),
    };
}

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
};

// Workers are found through their department: one that still has workers stays.
const char *const kSqliteDepartTrigger =
    "create trigger tr_depart_in_use before delete on depart"
    " when exists (select 1 from worker where bmcode = old.bmcode)"
    " begin select raise(abort, '部门下有员工，不能删除'); end";
const char *const kServerDepartTrigger[] = {
    "create function tr_depart_in_use() returns trigger language plpgsql as $$"
    " begin"
    " if exists (select 1 from worker where bmcode = old.bmcode) then"
    " raise exception '部门下有员工，不能删除';"
    " end if;"
    " return old;"
    " end $$",
    "create trigger tr_depart_in_use before delete on depart for each row execute function tr_depart_in_use()",
};

// Width parameters and switches of a new installation.
struct ParamRow {
    ParamId pid;
    const char *value;
};
const ParamRow kParams[] = {
    {ParamId::SpecCodeWidth, "4"},   {ParamId::ProcessCodeWidth, "2"}, // a sub-process adds two more digits
    {ParamId::DepartCodeWidth, "3"}, {ParamId::WorkerCodeWidth, "4"},
    {ParamId::AutoWorkerCode, "1"},  {ParamId::CompanyName, ""},
};

} // namespace

namespace Schema {

namespace {

// The tables of the first release, which every upgrade starts from.
QStringList version1Tables()
{
    return {QStringLiteral("params"), QStringLiteral("operator"), QStringLiteral("roles"), QStringLiteral("rolelist"),
            QStringLiteral("depart"), QStringLiteral("jjgz"),     QStringLiteral("jjgx"),  QStringLiteral("jjgxdef"),
            QStringLiteral("worker"), QStringLiteral("jjdata"),   QStringLiteral("gzxm"),  QStringLiteral("gzxm_m"),
            QStringLiteral("gzgs"),   QStringLiteral("gzdata")};
}

} // namespace

QStringList tableNames()
{
    return version1Tables() << QStringLiteral("gzyf") << QStringLiteral("taxrate") << QStringLiteral("bklayout")
                            << QStringLiteral("wageparam") << QStringLiteral("taxlayout") << QStringLiteral("taxmap")
                            << QStringLiteral("taxperson") << QStringLiteral("jjprice") << QStringLiteral("reprice")
                            << QStringLiteral("repriceline") << QStringLiteral("jjorder") << QStringLiteral("jjbundle")
                            << QStringLiteral("jjclaim") << QStringLiteral("team") << QStringLiteral("teammember")
                            << QStringLiteral("teamrec") << QStringLiteral("jjreason");
}

const QList<RoleEntry> &deliveredRoles()
{
    using P = PermissionId;
    static const QList<RoleEntry> roles = {
        {P::InitialSetup, "初始设置"},   {P::PieceEntry, "计件数据录入"},  {P::WageEntry, "工资数据录入"},
        {P::NextMonth, "结转下月"},      {P::PieceQuery, "计件数据查询"},  {P::PieceSummary, "计件数据汇总"},
        {P::WageQuery, "工资数据查询"},  {P::WageSummary, "工资数据汇总"}, {P::Specs, "产品规格设置"},
        {P::Processes, "计件工序设置"},  {P::WageItems, "工资项目定义"},   {P::WageFormulas, "计算公式定义"},
        {P::Departments, "部门设置"},    {P::Workers, "员工名册"},         {P::Operators, "操作员管理"},
        {P::Grants, "设定权限"},         {P::OwnPassword, "修改密码"},     {P::DataInit, "数据初始化"},
        {P::Backup, "数据备份"},         {P::Restore, "数据恢复"},         {P::Params, "参数设置"},
        {P::Help, "帮助主题"},           {P::About, "关于..."},            {P::TaxRates, "个人所得税税率表"},
        {P::CloseMonth, "工资月份结账"}, {P::BankFile, "银行代发文件"},   {P::OperationLog, "操作日志"},
        {P::PaySlipLayout, "工资条格式"},
        {P::WageParams, "工资参数"},     {P::MinimumWage, "最低工资检查"},
        {P::Reprice, "工价调整"},
        {P::TaxFile, "个税申报文件"},    {P::TaxYear, "年度收入纳税明细"},
        {P::Dashboard, "生产看板"},
        {P::Orders, "生产单"},           {P::Scan, "扫码录入"},
        {P::Teams, "班组设置"},
    };
    return roles;
}

namespace {

// The steps that bring a database of version N - 1 to version N, in order of N. A new database
// is made as version 1 and brought up by the same steps, so a new file and an upgraded one
// are alike table for table. A step adds what it needs (tables, columns, indexes, delivered
// rows) and must run on a database of the version before it, with its rows.
struct UpgradeStep {
    int version;
    void (*apply)(QSqlDatabase &db);
};

// A delivered permission, unless the catalogue holds it already (with the name and switch the
// installation gave it).
void insertRole(QSqlDatabase &db, const RoleEntry &r)
{
    SqlQuery(db, QStringLiteral("insert into roles(roleid, rolename, flag) select :id, :name, 0"
                                " where not exists (select 1 from roles where roleid = :id2)"))
        .bind(QStringLiteral(":id"), RoleId(r.id))
        .bind(QStringLiteral(":name"), QString::fromUtf8(r.name))
        .bind(QStringLiteral(":id2"), RoleId(r.id))
        .exec();
}

// An installation's catalogue gains the permissions of a new version's commands; a new file's
// catalogue is still empty here, and deliver() fills it whole.
void addDeliveredRoles(QSqlDatabase &db, std::initializer_list<PermissionId> ids)
{
    if (!SqlQuery(db, QStringLiteral("select 1 from roles limit 1")).scalar().isValid())
        return;
    for (const RoleEntry &r : deliveredRoles())
        if (std::find(ids.begin(), ids.end(), r.id) != ids.end())
            insertRole(db, r);
}

// Version 2: one row per wage month that has been written, with the month's version, so that
// a save from a sheet read before another save is refused instead of writing over it. The
// state columns are for closing a month (0 open), when and by whom it last changed. A month
// without a row is at version 0 and open: nothing is filled in for months that exist already.
void addWageMonths(QSqlDatabase &db)
{
    // "if not exists": a file that was stamped with an older version than its structure (by hand,
    // or by a program that wrote the stamp only) is brought up all the same.
    SqlQuery::run(db, QStringLiteral("create table if not exists gzyf ("
                                     " xyear integer not null,"
                                     " xmonth integer not null,"
                                     " ver integer not null default 0,"
                                     " state integer not null default 0,"
                                     " statedt datetime,"
                                     " opername varchar(%1) collate nocase)")
                          .arg(FieldLimits::OperatorName));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_gzyf_month on gzyf(xyear, xmonth)"));
}

// Version 3: the individual income tax tables (taxrate), delivered filled, and the permission
// to edit them. tp 0 is the cumulative withholding table, 1 the monthly table for year-end
// bonuses; js the band's number from 1; sx its upper bound (null for the last band); rate the
// per cent; kcs the quick deduction. A file stamped with an older version than its tables (a
// version stamp reset, a copy made between the steps) may hold the table already: it keeps it and
// what it holds.
void addTaxRates(QSqlDatabase &db)
{
    SqlQuery::run(db, QStringLiteral("create table if not exists taxrate ("
                                     " tp integer not null,"
                                     " js integer not null,"
                                     " sx double precision,"
                                     " rate double precision not null default 0,"
                                     " kcs double precision not null default 0)"));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_taxrate on taxrate(tp, js)"));
    const bool filled = SqlQuery(db, QStringLiteral("select count(*) from taxrate")).scalar().toInt() > 0;
    SqlQuery insert(db, QStringLiteral("insert into taxrate(tp, js, sx, rate, kcs) values(:tp, :js, :sx, :rate, :kcs)"));
    const TaxTables &delivered = TaxTables::delivered();
    const TaxTable *tables[] = {&delivered.cumulative, &delivered.bonus};
    for (int tp = 0; tp < 2 && !filled; ++tp)
        for (qsizetype i = 0; i < tables[tp]->bands.size(); ++i) {
            const TaxBand &b = tables[tp]->bands[i];
            insert.bind(QStringLiteral(":tp"), tp)
                .bind(QStringLiteral(":js"), int(i + 1))
                .bind(QStringLiteral(":sx"), b.upper ? QVariant(*b.upper) : QVariant(QMetaType(QMetaType::Double)))
                .bind(QStringLiteral(":rate"), b.rate)
                .bind(QStringLiteral(":kcs"), b.deduction)
                .exec();
        }
    addDeliveredRoles(db, {PermissionId::TaxRates});
}

// Version 4, pay day: a closed month keeps the reason it was last reopened for beside its state, who
// and when; bank transfer file layouts (bklayout, one delivered: 通用) and the wage item the
// last file paid (a parameter row). An installation that has its permission catalogue gets
// the two new commands; a new one gets them when it is delivered.
bool hasColumn(QSqlDatabase &db, const QString &table, const QString &column)
{
    SqlQuery q(db, QStringLiteral("select * from %1 limit 0").arg(CheckedIdentifier(table)));
    q.exec();
    return q.raw().record().indexOf(column) >= 0;
}

void addPayDay(QSqlDatabase &db)
{
    if (!hasColumn(db, QStringLiteral("gzyf"), QStringLiteral("reason")))
        SqlQuery::run(db, QStringLiteral("alter table gzyf add reason varchar(%1) collate nocase")
                              .arg(FieldLimits::ReopenReason));
    SqlQuery::run(db, QStringLiteral("create table if not exists bklayout ("
                                     " name varchar(%1) collate nocase not null,"
                                     " cols text collate nocase,"
                                     " titlerow integer not null default 1,"
                                     " totals integer not null default 0,"
                                     " ftype varchar(20) collate nocase)")
                          .arg(FieldLimits::LayoutName));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_bklayout_name on bklayout(name)"));

    const auto missing = [&](const QString &sql, const QString &key, const QVariant &value) {
        SqlQuery q(db, sql);
        q.bind(key, value);
        return !q.scalar().isValid();
    };
    if (missing(QStringLiteral("select 1 from bklayout where name=:n"), QStringLiteral(":n"), QStringLiteral("通用")))
        SqlQuery(db, QStringLiteral("insert into bklayout(name, cols, titlerow, totals, ftype)"
                                    " values(:n, :c, 1, 0, 'xlsx')"))
            .bind(QStringLiteral(":n"), QStringLiteral("通用"))
            .bind(QStringLiteral(":c"), QStringLiteral("[{\"field\":\"bankacc\"},{\"field\":\"wkname\"},"
                                                      "{\"field\":\"amount\"},{\"field\":\"sfid\"}]"))
            .exec();
    if (missing(QStringLiteral("select 1 from params where pid=:p"), QStringLiteral(":p"), int(ParamId::BankFileItem)))
        SqlQuery(db, QStringLiteral("insert into params(pid, pvalue) values(:p, '')"))
            .bind(QStringLiteral(":p"), int(ParamId::BankFileItem))
            .exec();
    addDeliveredRoles(db, {PermissionId::CloseMonth, PermissionId::BankFile});
}

// Version 5: the operation log, one row per change, chained by hash (AuditLog), and the
// permission of the window that shows it.
void addAuditLog(QSqlDatabase &db)
{
    SqlQuery::run(db, QStringLiteral("create table if not exists oplog ("
                                     " seq integer not null,"
                                     " dt datetime not null,"
                                     " opername varchar(%1) collate nocase,"
                                     " kind varchar(20) collate nocase not null,"
                                     " obj text collate nocase,"
                                     " detail text collate nocase,"
                                     " prevhash varchar(64) collate nocase,"
                                     " hash varchar(64) collate nocase not null)")
                          .arg(FieldLimits::OperatorName));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_oplog_seq on oplog(seq)"));
    SqlQuery::run(db, QStringLiteral("create index if not exists ix_oplog_dt on oplog(dt)"));
    addDeliveredRoles(db, {PermissionId::OperationLog});
}

// Version 6: the piece-work totals per month, worker, spec and process (jjsum), kept by
// triggers on jjdata and filled here from the records a file already holds.
void addPieceTotals(QSqlDatabase &db)
{
    PieceTotals::install(db);
}

// Version 7: pay slips sent to each worker as a file of their own, opened with a password whose
// rule is a parameter (the identity number's last six characters to start with), and the
// permission of the pay slip template editor.
void addPaySlipFiles(QSqlDatabase &db)
{
    SqlQuery missing(db, QStringLiteral("select 1 from params where pid=:p"));
    missing.bind(QStringLiteral(":p"), int(ParamId::PaySlipPassword));
    if (!missing.scalar().isValid())
        SqlQuery(db, QStringLiteral("insert into params(pid, pvalue) values(:p, :v)"))
            .bind(QStringLiteral(":p"), int(ParamId::PaySlipPassword))
            .bind(QStringLiteral(":v"), SystemParams::paySlipPasswordKey(PaySlipPassword::IdTail))
            .exec();
    addDeliveredRoles(db, {PermissionId::PaySlipLayout});
}

// The wage parameters a new installation starts with: examples of a typical city's figures, to be
// set to the local ones. Valid from long before any month a factory keeps, so that every month
// finds them until the user enters the figures with their own dates.
struct ExampleParam {
    const char *name;
    double value;
};
const ExampleParam kExampleParams[] = {
    {"最低工资标准", 2490},   {"社保基数下限", 4462},   {"社保基数上限", 22311},
    {"养老个人比例", 0.08},   {"医疗个人比例", 0.02},   {"失业个人比例", 0.005},
    {"公积金基数下限", 2490}, {"公积金基数上限", 35000}, {"公积金个人比例", 0.12},
};

// Version 8: wage parameters, named numbers each valid from a date (wageparam, one value per
// name and date), delivered with the examples above where a name has no value yet; the
// permissions of 工资参数 and 最低工资检查, and the wage item the minimum wage check last
// compared (a parameter row).
void addWageParams(QSqlDatabase &db)
{
    SqlQuery::run(db, QStringLiteral("create table if not exists wageparam ("
                                     " name varchar(%1) collate nocase not null,"
                                     " dt datetime not null,"
                                     " pvalue double precision not null,"
                                     " note varchar(%2) collate nocase)")
                          .arg(FieldLimits::WageParamName)
                          .arg(FieldLimits::WageParamNote));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_wageparam on wageparam(name, dt)"));
    SqlQuery example(db, QStringLiteral("insert into wageparam(name, dt, pvalue, note) select :n, :d, :v, :note"
                                        " where not exists (select 1 from wageparam where name = :n2)"));
    for (const ExampleParam &p : kExampleParams)
        example.bind(QStringLiteral(":n"), QString::fromUtf8(p.name))
            .bind(QStringLiteral(":d"), DbDateText(QDate(2000, 1, 1)))
            .bind(QStringLiteral(":v"), p.value)
            .bind(QStringLiteral(":note"), QStringLiteral("示例数值，请按当地标准修改"))
            .bind(QStringLiteral(":n2"), QString::fromUtf8(p.name))
            .exec();
    SqlQuery has(db, QStringLiteral("select 1 from params where pid=:p"));
    if (!has.bind(QStringLiteral(":p"), int(ParamId::MinimumWageItem)).scalar().isValid())
        SqlQuery(db, QStringLiteral("insert into params(pid, pvalue) values(:p, '')"))
            .bind(QStringLiteral(":p"), int(ParamId::MinimumWageItem))
            .exec();
    addDeliveredRoles(db, {PermissionId::WageParams, PermissionId::MinimumWage});
}

// Version 9, the tax declaration files: the roster's 证件类型 (zjlx; empty reads 居民身份证) and
// the date a worker left (lzdate); the layouts of the withholding client's templates
// (taxlayout, the delivered ones added by name when missing); the mappings of wage items onto
// their amount columns, by name (taxmap); the workers whose person file has been written, and
// when (taxperson); the layout and mapping used last (parameter rows); the two new commands.
void addTaxDeclaration(QSqlDatabase &db)
{
    const auto hasColumn = [&](const QString &table, const QString &column) {
        SqlQuery q(db, QStringLiteral("select * from %1 limit 0").arg(CheckedIdentifier(table)));
        q.exec();
        return q.raw().record().indexOf(column) >= 0;
    };
    if (!hasColumn(QStringLiteral("worker"), QStringLiteral("zjlx")))
        SqlQuery::run(db, QStringLiteral("alter table worker add zjlx varchar(%1) collate nocase").arg(FieldLimits::IdType));
    if (!hasColumn(QStringLiteral("worker"), QStringLiteral("lzdate")))
        SqlQuery::run(db, QStringLiteral("alter table worker add lzdate datetime"));
    SqlQuery::run(db, QStringLiteral("create table if not exists taxlayout ("
                                     " name varchar(%1) collate nocase not null,"
                                     " kind integer not null default 0,"
                                     " sheet varchar(%2) collate nocase,"
                                     " filename varchar(%3) collate nocase,"
                                     " cols text collate nocase)")
                          .arg(FieldLimits::LayoutName)
                          .arg(FieldLimits::SheetName)
                          .arg(FieldLimits::FileName));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_taxlayout_name on taxlayout(name)"));
    SqlQuery::run(db, QStringLiteral("create table if not exists taxmap ("
                                     " name varchar(%1) collate nocase not null,"
                                     " map text collate nocase)")
                          .arg(FieldLimits::LayoutName));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_taxmap_name on taxmap(name)"));
    SqlQuery::run(db, QStringLiteral("create table if not exists taxperson ("
                                     " wkcode varchar(%1) collate nocase not null,"
                                     " dt datetime,"
                                     " opername varchar(%2) collate nocase)")
                          .arg(FieldLimits::Code)
                          .arg(FieldLimits::OperatorName));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_taxperson_wkcode on taxperson(wkcode)"));
    TaxLayouts::deliver(db);
    const std::pair<ParamId, QString> params[] = {{ParamId::TaxFileLayout, TaxLayouts::WagesNew},
                                                  {ParamId::TaxFileMapping, QString()}};
    for (const auto &[pid, value] : params) {
        SqlQuery there(db, QStringLiteral("select 1 from params where pid=:p"));
        there.bind(QStringLiteral(":p"), int(pid));
        if (!there.scalar().isValid())
            SqlQuery(db, QStringLiteral("insert into params(pid, pvalue) values(:p, :v)"))
                .bind(QStringLiteral(":p"), int(pid))
                .bind(QStringLiteral(":v"), value.isNull() ? QStringLiteral("") : value)
                .exec();
    }
    addDeliveredRoles(db, {PermissionId::TaxFile, PermissionId::TaxYear});
}

// Version 12: 生产看板, charts of output and wages, under a permission of its own; its order
// filter finds an order's records of a period by the order number.
void addDashboard(QSqlDatabase &db)
{
    SqlQuery::run(db, QStringLiteral("create index if not exists ix_jjdata_orderno on jjdata(orderno, dt)"));
    addDeliveredRoles(db, {PermissionId::Dashboard});
}

// Version 13: the price book. Each process of a spec keeps its prices with the day each holds
// from (jjprice, one price per process and day, DatedValues); a price may be provisional (暂定)
// until it is agreed. A file's catalogue price becomes its process's first price, valid from the
// earliest day, so that every record keeps finding the price it found before. A record keeps
// whether it was priced provisionally (jjdata.provisional). Repricing writes one row per run
// (reprice) and the old and new price and amount of every record it changed (repriceline), and
// needs the permission 工价调整.
void addPriceBook(QSqlDatabase &db)
{
    using namespace FieldLimits;
    SqlQuery::run(db, QStringLiteral("create table if not exists jjprice ("
                                     " gzcode varchar(%1) collate nocase not null,"
                                     " gxcode varchar(%1) collate nocase not null,"
                                     " dt datetime not null,"
                                     " price double not null default 0,"
                                     " provisional integer not null default 0)")
                          .arg(Code));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_jjprice on jjprice(gzcode, gxcode, dt)"));
    SqlQuery(db, QStringLiteral("insert into jjprice(gzcode, gxcode, dt, price, provisional)"
                                " select gzcode, gxcode, :d, coalesce(price, 0), 0 from jjgx x"
                                " where not exists (select 1 from jjprice p"
                                " where p.gzcode = x.gzcode and p.gxcode = x.gxcode)"))
        .bind(QStringLiteral(":d"), DbDateText(DatedValues::earliest()))
        .exec();

    SqlQuery probe(db, QStringLiteral("select * from jjdata limit 0"));
    probe.exec();
    if (probe.raw().record().indexOf(QStringLiteral("provisional")) < 0)
        SqlQuery::run(db, QStringLiteral("alter table jjdata add provisional integer not null default 0"));

    SqlQuery::run(db, QStringLiteral("create table if not exists reprice ("
                                     " batch integer not null,"
                                     " dt datetime not null,"
                                     " opername varchar(%1) collate nocase,"
                                     " gzcode varchar(%2) collate nocase not null,"
                                     " gxcodes text collate nocase not null,"
                                     " sdt datetime not null,"
                                     " edt datetime not null,"
                                     " bybook integer not null default 0,"
                                     " price double,"
                                     " n integer not null default 0,"
                                     " oldje double not null default 0,"
                                     " newje double not null default 0)")
                          .arg(OperatorName)
                          .arg(Code));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_reprice_batch on reprice(batch)"));
    SqlQuery::run(db, QStringLiteral("create table if not exists repriceline ("
                                     " batch integer not null,"
                                     " pid integer not null,"
                                     " dt datetime,"
                                     " wkcode varchar(%1) collate nocase,"
                                     " gzcode varchar(%1) collate nocase,"
                                     " gxcode varchar(%1) collate nocase,"
                                     " sl double,"
                                     " oldprice double,"
                                     " oldje double,"
                                     " oldprov integer not null default 0,"
                                     " newprice double,"
                                     " newje double,"
                                     " newprov integer not null default 0)")
                          .arg(Code));
    SqlQuery::run(db, QStringLiteral("create index if not exists ix_repriceline_batch on repriceline(batch)"));
    addDeliveredRoles(db, {PermissionId::Reprice});
}

// Version 14: production orders and their bundles (扎). An order (jjorder) names the spec it
// makes; the records made for it carry its number (jjdata.orderno). A bundle (jjbundle) has its
// number within the order and its count of pieces, and a number of its own (id) that its ticket's
// stubs print, so that a scanned stub names one bundle of one order. A stub claimed (jjclaim) is
// the bundle and the process, with the record it made (pid): the unique key lets one claim stand,
// however many stations scan at once. A claim whose record is gone (deleted in the register)
// no longer counts; the next claim of that stub replaces it.
void addOrders(QSqlDatabase &db)
{
    using namespace FieldLimits;
    SqlQuery::run(db, QStringLiteral("create table if not exists jjorder ("
                                     " orderno varchar(%1) collate nocase not null,"
                                     " gzcode varchar(%2) collate nocase not null,"
                                     " dt datetime not null,"
                                     " note varchar(100) collate nocase,"
                                     " opername varchar(%3) collate nocase)")
                          .arg(OrderNo)
                          .arg(Code)
                          .arg(OperatorName));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_jjorder on jjorder(orderno)"));
    SqlQuery::run(db, QStringLiteral("create table if not exists jjbundle ("
                                     " id integer not null,"
                                     " orderno varchar(%1) collate nocase not null,"
                                     " bundleno integer not null,"
                                     " sl double not null,"
                                     " color varchar(20) collate nocase,"
                                     " size varchar(20) collate nocase)")
                          .arg(OrderNo));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_jjbundle_id on jjbundle(id)"));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_jjbundle_no on jjbundle(orderno, bundleno)"));
    SqlQuery::run(db, QStringLiteral("create table if not exists jjclaim ("
                                     " bundleid integer not null,"
                                     " gxcode varchar(%1) collate nocase not null,"
                                     " pid integer not null,"
                                     " wkcode varchar(%1) collate nocase not null,"
                                     " dt datetime not null,"
                                     " opername varchar(%2) collate nocase)")
                          .arg(Code)
                          .arg(OperatorName));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_jjclaim on jjclaim(bundleid, gxcode)"));
    SqlQuery::run(db, QStringLiteral("create index if not exists ix_jjclaim_pid on jjclaim(pid)"));
    addDeliveredRoles(db, {PermissionId::Orders, PermissionId::Scan});
}

// Version 11: the operation log signed with a key kept outside the database. An entry names the
// key it was made with (keyid); entries from before stay as they are, with their plain hash. On a
// server the key, the functions that write and check the log and the roles of the operators and
// permissions come with ServerRoles::install, which every upgrade and new database runs last; and
// the piece-work totals are kept per statement instead of per record.
void addLogKeys(QSqlDatabase &db)
{
    SqlQuery probe(db, QStringLiteral("select * from oplog limit 0"));
    probe.exec();
    if (probe.raw().record().indexOf(QStringLiteral("keyid")) < 0)
        SqlQuery::run(db, QStringLiteral("alter table oplog add keyid varchar(16) collate nocase"));
    // The server's piece-work totals follow each statement, not each record: an import holds them
    // for its last moment only.
    if (Dialect::isServer(db))
        PieceTotals::renewTriggers(db);
}

// Version 10: whether a month's wages were calculated on its piece-work as it is now. calcfp keeps
// what the month's last calculation read of its piece-work (PieceTotals::monthPrint), null while
// the month's rows have not been calculated since they were made (MonthVersion::freshness).
// Nothing can be known of the months a file holds already: they count as calculated on the
// piece-work they have now, and months with wage records but no row of their own get one.
void addMonthCalculation(QSqlDatabase &db)
{
    if (hasColumn(db, QStringLiteral("gzyf"), QStringLiteral("calcfp")))
        return;
    SqlQuery::run(db, QStringLiteral("alter table gzyf add calcfp varchar(64) collate nocase"));
    SqlQuery::run(db, QStringLiteral("insert into gzyf(xyear, xmonth, ver)"
                                     " select distinct d.xyear, d.xmonth, 0 from gzdata d where not exists"
                                     " (select 1 from gzyf g where g.xyear = d.xyear and g.xmonth = d.xmonth)"));
    QList<std::pair<int, int>> months;
    {
        SqlQuery q(db, QStringLiteral("select g.xyear, g.xmonth from gzyf g where exists"
                                      " (select 1 from gzdata d where d.xyear = g.xyear and d.xmonth = g.xmonth)"));
        q.exec();
        while (q.next())
            months.append({q.value(0).toInt(), q.value(1).toInt()});
    }
    SqlQuery set(db, QStringLiteral("update gzyf set calcfp = :p where xyear = :y and xmonth = :m"));
    for (const auto &[year, month] : months)
        set.bind(QStringLiteral(":p"), PieceTotals::monthPrint(db, {year, month}))
            .bind(QStringLiteral(":y"), year)
            .bind(QStringLiteral(":m"), month)
            .exec();
}

// The overtime rates of piece-work a new installation starts with: the legal least (工作日 150 %,
// 休息日 200 %, 法定节假日 300 %), valid from long before any month a factory keeps.
const ExampleParam kOvertimeRates[] = {
    {"工作日加班计件倍率", 1.5},
    {"休息日加班计件倍率", 2},
    {"节假日加班计件倍率", 3},
};

// Version 15: teams and overtime pieces. A team (team) is a named list of workers (teammember,
// in order, each with a share coefficient). A team record (teamrec) is what the clerk typed for
// the team; each member present has an ordinary piece-work record of their own, linked to it
// (jjdata.teamid) with the weight the split gave the member (jjdata.teamwt: 1, the share, or the
// hours), so that every report counts the members' records and none counts the team's. A record
// made in overtime keeps its kind (jjdata.jbkind: 1 工作日, 2 休息日, 3 节假日; 0 none) and its
// price is the book's times the kind's rate, a wage parameter delivered at the legal least. The
// permission of 班组设置.
void addTeamsOvertime(QSqlDatabase &db)
{
    using namespace FieldLimits;
    SqlQuery::run(db, QStringLiteral("create table if not exists team ("
                                     " tmcode varchar(%1) collate nocase not null,"
                                     " tmname varchar(%2) collate nocase)")
                          .arg(Code)
                          .arg(TeamName));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_team on team(tmcode)"));
    SqlQuery::run(db, QStringLiteral("create table if not exists teammember ("
                                     " tmcode varchar(%1) collate nocase not null,"
                                     " xh integer not null,"
                                     " wkcode varchar(%1) collate nocase not null,"
                                     " share double precision not null default 1)")
                          .arg(Code));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_teammember on teammember(tmcode, wkcode)"));
    SqlQuery::run(db, QStringLiteral("create table if not exists teamrec ("
                                     " tid integer not null,"
                                     " dt datetime,"
                                     " gzcode varchar(%1) collate nocase,"
                                     " gxcode varchar(%1) collate nocase,"
                                     " tmcode varchar(%1) collate nocase,"
                                     " price double precision,"
                                     " sl double precision,"
                                     " je double precision,"
                                     " split integer not null default 0,"
                                     " jbkind integer not null default 0,"
                                     " opername varchar(%2) collate nocase)")
                          .arg(Code)
                          .arg(OperatorName));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_teamrec on teamrec(tid)"));
    SqlQuery::run(db, QStringLiteral("create index if not exists ix_teamrec_dt on teamrec(dt)"));
    for (const auto &[column, type] : {std::pair{"teamid", "integer"}, std::pair{"teamwt", "double precision"},
                                       std::pair{"jbkind", "integer not null default 0"}})
        if (!hasColumn(db, QStringLiteral("jjdata"), QLatin1String(column)))
            SqlQuery::run(db, QStringLiteral("alter table jjdata add %1 %2").arg(QLatin1String(column), QLatin1String(type)));
    SqlQuery::run(db, QStringLiteral("create index if not exists ix_jjdata_teamid on jjdata(teamid)"));
    // The month's overtime part is read from its overtime records alone.
    SqlQuery::run(db, QStringLiteral("create index if not exists ix_jjdata_jb on jjdata(dt, wkcode) where jbkind <> 0"));
    SqlQuery rate(db, QStringLiteral("insert into wageparam(name, dt, pvalue, note) select :n, :d, :v, :note"
                                     " where not exists (select 1 from wageparam where name = :n2)"));
    for (const ExampleParam &p : kOvertimeRates)
        rate.bind(QStringLiteral(":n"), QString::fromUtf8(p.name))
            .bind(QStringLiteral(":d"), DbDateText(QDate(2000, 1, 1)))
            .bind(QStringLiteral(":v"), p.value)
            .bind(QStringLiteral(":note"), QStringLiteral("加班计件单价＝工序单价×倍率"))
            .bind(QStringLiteral(":n2"), QString::fromUtf8(p.name))
            .exec();
    addDeliveredRoles(db, {PermissionId::Teams});
}

// The reasons a defect deduction (次品扣款) is made for, as a new installation starts with them;
// the factory keeps its own list in 次品原因.
const std::pair<const char *, const char *> kDefectReasons[] = {
    {"01", "尺寸不符"}, {"02", "线迹不良"}, {"03", "污渍"}, {"04", "破损"}, {"05", "漏工序"},
};

// Version 16: rework and defect deductions. A record keeps its kind (jjdata.rkind: 0 普通,
// 1 返工, 2 次品扣款) and, for a deduction, the reason chosen (jjdata.reason, the reason's text as
// it read then, so that a reason renamed or deleted later leaves the records as they were
// signed). A deduction is a negative quantity at the process's price. The catalogue may give a
// process a rework price of its own (jjgx.rwprice); empty, rework is paid the book's price of the
// day. The reasons the clerk chooses from are a small code table (jjreason).
void addReworkDefects(QSqlDatabase &db)
{
    using namespace FieldLimits;
    if (!hasColumn(db, QStringLiteral("jjdata"), QStringLiteral("rkind")))
        SqlQuery::run(db, QStringLiteral("alter table jjdata add rkind integer not null default 0"));
    if (!hasColumn(db, QStringLiteral("jjdata"), QStringLiteral("reason")))
        SqlQuery::run(db, QStringLiteral("alter table jjdata add reason varchar(%1) collate nocase").arg(DefectReason));
    if (!hasColumn(db, QStringLiteral("jjgx"), QStringLiteral("rwprice")))
        SqlQuery::run(db, QStringLiteral("alter table jjgx add rwprice double precision"));
    // A month's deductions and rework are read from those records alone.
    SqlQuery::run(db, QStringLiteral("create index if not exists ix_jjdata_rk on jjdata(dt, wkcode) where rkind <> 0"));
    SqlQuery::run(db, QStringLiteral("create table if not exists jjreason ("
                                     " rscode varchar(%1) collate nocase not null,"
                                     " rsname varchar(%2) collate nocase)")
                          .arg(Code)
                          .arg(DefectReason));
    SqlQuery::run(db, QStringLiteral("create unique index if not exists ux_jjreason on jjreason(rscode)"));
    // Delivered only into an empty list: a list the factory has kept stays as it is.
    if (!SqlQuery(db, QStringLiteral("select 1 from jjreason limit 1")).scalar().isValid()) {
        SqlQuery add(db, QStringLiteral("insert into jjreason(rscode, rsname) values(:c, :n)"));
        for (const auto &[code, name] : kDefectReasons)
            add.bind(QStringLiteral(":c"), QString::fromUtf8(code)).bind(QStringLiteral(":n"), QString::fromUtf8(name)).exec();
    }
}

const QList<UpgradeStep> &upgradeSteps()
{
    static const QList<UpgradeStep> steps = {
        {2, addWageMonths},
        {3, addTaxRates},
        {4, addPayDay},
        {5, addAuditLog},
        {6, addPieceTotals},
        {7, addPaySlipFiles},
        {8, addWageParams},
        {9, addTaxDeclaration},
        {10, addMonthCalculation},
        {11, addLogKeys},
        {12, addDashboard},
        {13, addPriceBook},
        {14, addOrders},
        {15, addTeamsOvertime},
        {16, addReworkDefects},
    };
    return steps;
}

void runSteps(QSqlDatabase &db, int from)
{
    for (const UpgradeStep &step : upgradeSteps())
        if (step.version > from)
            step.apply(db);
    Dialect::setVersion(db, CurrentVersion);
    // The server's rights follow the tables as they now are.
    ServerRoles::install(db);
}

} // namespace

int latestVersion()
{
    return upgradeSteps().isEmpty() ? 1 : upgradeSteps().last().version;
}

int version(QSqlDatabase db)
{
    return Dialect::version(db);
}

void createVersion1(QSqlDatabase db)
{
    Dialect::prepareEmpty(db);
    for (const QString &sql : tableStatements())
        SqlQuery::run(db, sql);
    for (const char *sql : kIndexes)
        SqlQuery::run(db, QString::fromUtf8(sql));
    if (Dialect::isServer(db)) {
        for (const char *sql : kServerDepartTrigger)
            SqlQuery::run(db, QString::fromUtf8(sql));
    } else {
        SqlQuery::run(db, QString::fromUtf8(kSqliteDepartTrigger));
    }
    Dialect::setVersion(db, 1);
}

void createAtVersion(QSqlDatabase db, int version)
{
    createVersion1(db);
    for (const UpgradeStep &step : upgradeSteps())
        if (step.version <= version)
            step.apply(db);
    Dialect::setVersion(db, std::max(version, 1));
}

void create(QSqlDatabase db)
{
    createVersion1(db);
    runSteps(db, 1);
}

void deliver(QSqlDatabase db, const QString &adminPassword)
{
    SqlQuery param(db, QStringLiteral("insert into params(pid, pvalue) values(:pid, :pvalue)"));
    for (const ParamRow &p : kParams)
        param.bind(QStringLiteral(":pid"), int(p.pid))
            .bind(QStringLiteral(":pvalue"), QString::fromUtf8(p.value))
            .exec();

    SqlQuery(db, QStringLiteral("insert into operator(operno, opername, pwd) values(:no, :name, :pwd)"))
        .bind(QStringLiteral(":no"), QStringLiteral("001"))
        .bind(QStringLiteral(":name"), QStringLiteral("admin"))
        .bind(QStringLiteral(":pwd"), Password::hash(adminPassword))
        .exec();

    for (const RoleEntry &r : deliveredRoles())
        insertRole(db, r);
    // On a server the administrator signs in as a login role of their own, with this password.
    if (Dialect::isServer(db))
        ServerRoles::setPassword(db, QStringLiteral("001"), adminPassword);
}

void createDelivered(QSqlDatabase db, const QString &adminPassword)
{
    Transaction t(db);
    create(db);
    deliver(db, adminPassword);
    t.commit();
}

void createDatabaseFile(const QString &path, const QString &adminPassword)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (QFileInfo::exists(path))
        throw AppError(QStringLiteral("数据库文件已存在，未做任何改动：%1").arg(shown));
    const QString folder = QFileInfo(path).absolutePath();
    // The application folder too, when this makes it: for its owner alone, whatever the umask.
    if (!FileModes::makePrivatePath(folder))
        throw AppError(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder)));

    const QString temp = path + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString connection = QUuid::createUuid().toString();
    QString failure;
    // Made private before SQLite writes a byte into it (SQLite would make it as the umask says),
    // in a folder for its owner alone; the journal takes the rights of the file.
    FileModes::makeFolderPrivate(folder);
    {
        QFile made(temp);
        if (!made.open(QIODevice::NewOnly | QIODevice::WriteOnly) || !FileModes::makeFilePrivate(temp)) {
            QFile::remove(temp);
            throw AppError(QStringLiteral("无法创建数据库文件 %1").arg(QDir::toNativeSeparators(temp)));
        }
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(temp);
        try {
            if (!db.open())
                throw AppError(QStringLiteral("无法创建数据库文件 %1").arg(QDir::toNativeSeparators(temp)));
            createDelivered(db, adminPassword);
        } catch (const AppError &e) {
            failure = e.message();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // rename() never replaces an existing file, so a file made meanwhile is kept too.
    if (failure.isEmpty() && !QFile::rename(temp, path))
        failure = QStringLiteral("数据库文件已存在，未做任何改动：%1").arg(shown);
    if (!failure.isEmpty()) {
        QFile::remove(temp);
        throw AppError(failure);
    }
    // The operation log's key comes with the database, kept in the user's configuration folder.
    // (Failing here, it is made at the first entry, which then says why it cannot be.)
    try {
        const QString place = QFileInfo(path).canonicalFilePath();
        if (LogKeys::newestFor(place).id.isEmpty())
            LogKeys::make(place, 1);
    } catch (const AppError &e) {
        qWarning("operation log key not made: %s", qUtf8Printable(e.message()));
    }
}

void createOnServer(const DatabaseConfig &config, const QString &adminPassword)
{
    if (const QString problem = config.problem(); !problem.isEmpty())
        throw AppError(problem);
    const QString connection = QUuid::createUuid().toString();
    QString failure;
    {
        QString why;
        if (!config.openServer(connection, QString(), &why)) {
            failure = why;
        } else {
            QSqlDatabase db = QSqlDatabase::database(connection, false);
            try {
                const QStringList present = Dialect::tables(db);
                for (const QString &t : tableNames())
                    if (present.contains(t))
                        throw AppError(QStringLiteral("服务器上的数据库已有数据表，未做任何改动：%1").arg(config.shown()));
                createDelivered(db, adminPassword);
            } catch (const AppError &e) {
                failure = e.message();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isEmpty())
        throw AppError(failure);
}

QString upgradeCopyFile(const QString &databaseFile, int version)
{
    const QFileInfo fi(databaseFile);
    return fi.dir().filePath(QStringLiteral("%1.before-upgrade-v%2.%3").arg(fi.completeBaseName()).arg(version).arg(fi.suffix()));
}

namespace {

// A consistent copy of the open file through SQLite itself (no half-written page is copied),
// made under a temporary name, private before it gets its own name. A copy of the same version
// made before (an upgrade that failed) is replaced by this newer one.
void keepCopyBeforeUpgrade(QSqlDatabase db, int version)
{
    const QString copy = upgradeCopyFile(db.databaseName(), version);
    const QString part = copy + QStringLiteral(".part");
    QFile::remove(part);
    const auto fail = [&](const QString &reason) {
        QFile::remove(part);
        return AppError(QStringLiteral("升级数据库前无法保存副本 %1（%2），数据库未升级")
                            .arg(QDir::toNativeSeparators(copy), reason));
    };
    try {
        SqlQuery(db, QStringLiteral("vacuum into :file")).bind(QStringLiteral(":file"), part).exec();
    } catch (const DbError &e) {
        throw fail(e.message());
    }
    if (!FileModes::makeFilePrivate(part))
        throw fail(QStringLiteral("无法设置文件权限"));
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(copy).constData()) != 0)
        throw fail(QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

QString checkAndUpgrade(QSqlDatabase db, bool keepCopy)
{
    QSet<QString> present;
    try {
        for (const QString &name : Dialect::tables(db))
            present.insert(name);
    } catch (const DbError &e) {
        return e.message(); // not a database, or a damaged one
    }
    // Every version has the tables of the first release; the steps add their own, which a
    // file of the current version must have too.
    const auto missingOf = [&present](const QStringList &tables) {
        QStringList missing;
        for (const QString &t : tables)
            if (!present.contains(t))
                missing << t;
        return missing.isEmpty() ? QString()
                                 : QStringLiteral("数据库中缺少数据表：%1").arg(missing.join(QStringLiteral("，")));
    };
    if (const QString missing = missingOf(version1Tables()); !missing.isEmpty())
        return missing;
    // Reading and stamping the version can fail like any statement: a file that another
    // program holds locked, a read-only file. The file is then not usable, and says why.
    try {
        const int v = version(db);
        // The piece-work totals are no data table of their own (never copied or compared as
        // rows), but every reader of a current file relies on them.
        if (const QString missing =
                v < CurrentVersion ? QString() : missingOf(tableNames() << QStringLiteral("jjsum"));
            !missing.isEmpty())
            return missing;
        if (v > CurrentVersion)
            return QStringLiteral("数据库版本 %1 高于本程序支持的版本 %2").arg(v).arg(CurrentVersion);
        // On a server only the owner changes the tables: an operator's or the sign-in role's
        // connection cannot, and says who can.
        if (v < CurrentVersion && !ServerRoles::isOwner(db))
            return QStringLiteral("服务器上的数据库是旧版本（%1），须由数据库的所有者升级：用所有者的连接运行一次"
                                  " jjgz-cli server-roles")
                .arg(v);
        // Version 0 is a file made before versions were kept; its structure is that of version 1.
        // The steps and the new stamp stand or fall together.
        if (v < CurrentVersion) {
            if (keepCopy && !Dialect::isServer(db))
                keepCopyBeforeUpgrade(db, v);
            Transaction t(db);
            runSteps(db, std::max(v, 1));
            t.commit();
        }
    } catch (const DbError &e) {
        return e.message();
    } catch (const AppError &e) {
        return e.message();
    }
    return QString();
}

} // namespace Schema
