#include "store/ServerRoles.h"

#include "store/AppError.h"
#include "store/DatabaseConfig.h"
#include "store/Dialect.h"
#include "store/Password.h"
#include "store/ServerHandle.h"
#include "store/Sql.h"

#include <QSet>
#include <libpq-fe.h>
#include <vector>

namespace ServerRoles {

const QList<TableRights> &tableRights()
{
    using P = PermissionId;
    // Whoever reads or writes wages: the wage window and what prints, sums, carries, closes or
    // pays them; the data initialisation clears them.
    static const QList<P> wageReaders = {P::WageEntry,  P::NextMonth,   P::CloseMonth, P::PieceQuery,
                                         P::PieceSummary, P::WageQuery, P::WageSummary, P::BankFile,
                                         P::DataInit,   P::TaxFile,     P::TaxYear,    P::MinimumWage};
    static const QList<P> wageWriters = {P::WageEntry, P::NextMonth, P::DataInit};
    // Piece-work records and their totals: entered, imported, scanned and repriced; read by the
    // register, the summary, the wage calculation (JJe, JSl) and the reports over them.
    static const QList<P> pieceReaders = {P::PieceEntry, P::PieceQuery,  P::PieceSummary, P::WageEntry,
                                          P::WageQuery,  P::WageSummary, P::NextMonth,    P::CloseMonth,
                                          P::DataInit,   P::Orders,      P::Scan,         P::Reprice,
                                          P::Dashboard,  P::TaxFile,     P::MinimumWage};
    static const QList<P> pieceWriters = {P::PieceEntry, P::Scan, P::Reprice, P::DataInit};

    const auto grants = [](const QList<P> &readers, const QList<P> &writers) {
        QList<Grant> out;
        for (P p : readers)
            out.append({p, writers.contains(p) ? ReadWrite : Read});
        for (P p : writers)
            if (!readers.contains(p))
                out.append({p, ReadWrite});
        return out;
    };
    const auto everyone = [&](const QList<P> &writers) {
        QList<Grant> out{{P::None, Read}};
        for (P p : writers)
            out.append({p, ReadWrite});
        return out;
    };

    static const QList<TableRights> rights = {
        // Before anyone signs in only numbers and names are read (the sign-in dialog); the
        // password hashes are the owner's.
        {"operator", {{P::None, Read, "operno, opername"}, {P::Operators, Write}, {P::DataInit, Write}}},
        // The bank file, the tax files and the minimum wage check keep what was used last.
        {"params", everyone({P::Params, P::BankFile, P::TaxFile, P::MinimumWage})},
        {"roles", everyone({})},
        {"rolelist", everyone({P::Grants, P::Operators, P::DataInit})},
        {"dbversion", everyone({})},
        {"depart", everyone({P::Departments, P::DataInit})},
        {"jjgz", everyone({P::Specs, P::DataInit})},
        {"jjgx", everyone({P::Processes, P::Specs, P::Reprice, P::DataInit})},
        {"jjgxdef", everyone({P::Processes, P::Specs, P::DataInit})},
        // The price book: read wherever a record is priced, written by the catalogue's editors.
        {"jjprice", everyone({P::Processes, P::Specs, P::DataInit})},
        // Each repricing run and the old and new price of every record it changed.
        {"reprice", {{P::Reprice, ReadWrite}, {P::DataInit, Write}}},
        {"repriceline", {{P::Reprice, ReadWrite}, {P::DataInit, Write}}},
        // Production orders and their bundles; the stubs claimed by scanning, released when the
        // register deletes the record a claim made.
        {"jjorder", everyone({P::Orders, P::DataInit})},
        {"jjbundle", everyone({P::Orders, P::DataInit})},
        {"jjclaim", grants(pieceReaders, {P::PieceEntry, P::Scan, P::DataInit})},
        {"worker", everyone({P::Workers, P::DataInit})},
        // Teams are kept by 班组设置 and read wherever a team record is made or a worker deleted.
        {"team", everyone({P::Teams, P::DataInit})},
        {"teammember", everyone({P::Teams, P::DataInit})},
        // A team record is written with its members' records.
        {"teamrec", grants(pieceReaders, pieceWriters) << Grant{P::Teams, Read, "tmcode"}},
        // The reasons of defect deductions: kept with the process catalogue, read where records are keyed.
        {"jjreason", everyone({P::Processes, P::DataInit})},
        {"gzxm", everyone({P::WageItems, P::DataInit})},
        {"gzgs", everyone({P::WageFormulas, P::WageItems, P::DataInit})},
        {"gzyf", everyone({P::WageEntry, P::NextMonth, P::CloseMonth, P::WageItems, P::DataInit})},
        {"taxrate", everyone({P::TaxRates})},
        {"bklayout", {{P::BankFile, ReadWrite}}},
        {"wageparam", everyone({P::WageParams})},
        // The tax files' layouts and item mappings; the year's statement reads the mappings too.
        {"taxlayout", {{P::TaxFile, ReadWrite}, {P::TaxYear, Read}}},
        {"taxmap", {{P::TaxFile, ReadWrite}, {P::TaxYear, Read}}},
        {"taxperson", {{P::TaxFile, ReadWrite}, {P::DataInit, Write}}},
        // The master data editors ask whether a code is in use before it goes: the codes alone.
        {"jjdata",
         grants(pieceReaders, pieceWriters) << Grant{P::Workers, Read, "wkcode"} << Grant{P::Specs, Read, "gzcode, gxcode"}
                                            << Grant{P::Processes, Read, "gzcode, gxcode"},
         "jjdata_pid_seq"},
        {"jjsum", grants(pieceReaders, pieceWriters)},
        {"gzdata", grants(wageReaders, wageWriters) << Grant{P::WageItems, Read, "xyear, xmonth, wkcode"}
                                                    << Grant{P::Workers, Read, "wkcode"}},
        {"gzxm_m", grants(wageReaders, {P::WageEntry, P::NextMonth, P::CloseMonth, P::DataInit})},
        // Read by whoever keeps the log; written by nobody but the owner's function.
        {"oplog", {{P::OperationLog, Read}}},
    };
    // A backup is a copy of every table: whoever may make one reads them all.
    static const QList<TableRights> withBackup = [] {
        QList<TableRights> all = rights;
        for (TableRights &t : all)
            t.grants.append({P::Backup, Read});
        return all;
    }();
    return withBackup;
}

QList<PermissionId> permissionsWithRoles()
{
    QList<PermissionId> ids;
    for (const TableRights &t : tableRights())
        for (const Grant &g : t.grants)
            if (g.permission != PermissionId::None && !ids.contains(g.permission))
                ids << g.permission;
    // The grants themselves are kept by functions that ask for these.
    for (PermissionId p : {PermissionId::Operators, PermissionId::Grants, PermissionId::WageItems})
        if (!ids.contains(p))
            ids << p;
    std::sort(ids.begin(), ids.end());
    return ids;
}

namespace {

QString ident(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString literal(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The functions, made as the owner. Those marked security definer run with the owner's rights and
// check who calls them (session_user) themselves; each pins its search path to the database's
// schema (and public, where citext lives) so that nobody's objects stand in for ours.
QStringList functionStatements(const QString &path, const QString &permissions)
{
    QStringList sql = {
        // The roles' names.
        QStringLiteral(R"(create or replace function jjgz_prefix() returns text language sql stable
            set search_path = {path} as $$
            select case when current_schema() = 'public' then current_database()
                        else current_database() || '_' || current_schema() end $$)"),
        QStringLiteral(R"(create or replace function jjgz_login_role(p_operno text) returns text language sql stable
            set search_path = {path} as $$
            select case when octet_length(jjgz_prefix() || '_op_' || coalesce(p_operno, '')) <= 63
                        then jjgz_prefix() || '_op_' || coalesce(p_operno, '')
                        else jjgz_prefix() || '_op_' || left(md5(coalesce(p_operno, '')), 16) end $$)"),
        QStringLiteral(R"(create or replace function jjgz_is_owner() returns boolean language sql stable
            set search_path = {path} as $$
            select pg_has_role(session_user, c.relowner, 'MEMBER') from pg_class c where c.oid = 'oplog'::regclass $$)"),
        QStringLiteral(R"(create or replace function jjgz_may(p_permission integer) returns boolean language sql stable
            set search_path = {path} as $$
            select jjgz_is_owner() or coalesce((select pg_has_role(session_user, r.oid, 'MEMBER') from pg_roles r
                   where r.rolname = jjgz_prefix() || '_p' || p_permission), false) $$)"),

        // HMAC-SHA-256 over the server's own sha256(): the key padded to the block and xored.
        QStringLiteral(R"(create or replace function jjgz_pad(p_key bytea, p_byte integer) returns bytea
            language plpgsql immutable set search_path = {path} as $$
            declare padded bytea := p_key || decode(repeat('00', 64 - length(p_key)), 'hex'); i integer;
            begin
              for i in 0..63 loop
                padded := set_byte(padded, i, get_byte(padded, i) # p_byte);
              end loop;
              return padded;
            end $$)"),
        // The bytes an entry is hashed over: each field with its length in bytes in front.
        QStringLiteral(R"(create or replace function jjgz_oplog_text(p_seq bigint, p_dt text, p_op text, p_kind text,
                p_obj text, p_detail text, p_prev text) returns bytea language sql immutable
            set search_path = {path} as $$
            select convert_to(string_agg(octet_length(f) || ':' || f || chr(10), '' order by n), 'UTF8')
            from unnest(array[p_seq::text, coalesce(p_dt, ''), coalesce(p_op, ''), coalesce(p_kind, ''),
                              coalesce(p_obj, ''), coalesce(p_detail, ''), coalesce(p_prev, '')])
                 with ordinality as t(f, n) $$)"),

        // Every entry goes in here: numbered after the last, chained to it and signed with the
        // key only the owner reads. Who acted is the operator of the login role that calls; the
        // name passed counts only for the owner and, for sign-ins, the sign-in role.
        QStringLiteral(R"(create or replace function jjgz_log(p_kind text, p_obj text, p_detail text, p_opername text)
            returns bigint language plpgsql security definer set search_path = {path} as $$
            declare
              me text := session_user;
              op text;
              s bigint;
              prev text;
              kid text;
              secret bytea;
              d text := to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS');
            begin
              select o.opername::text into op from operator o where jjgz_login_role(o.operno::text) = me limit 1;
              if op is null and exists (select 1 from pg_auth_members a join pg_roles g on g.oid = a.roleid
                                        join pg_roles m on m.oid = a.member
                                        where g.rolname = jjgz_prefix() || '_base' and m.rolname = me) then
                -- An operator who has just deleted their own account (clearing the operators): named
                -- by their role, which cannot be made up.
                op := me;
              end if;
              if op is null then
                if me = jjgz_prefix() || '_signin' and p_kind in ('signin', 'signin-failed') then
                  op := p_opername;
                elsif jjgz_is_owner() then
                  op := p_opername;
                else
                  raise exception using errcode = '42501', message = '不能写入操作日志';
                end if;
              end if;
              perform pg_advisory_xact_lock(27243, hashtext(current_schema()));
              select o.seq, o.hash::text into s, prev from oplog o order by o.seq desc limit 1;
              s := coalesce(s, 0) + 1;
              prev := coalesce(prev, '');
              select q.keyid, q.k into kid, secret from oplogkey q where q.own order by q.startseq desc limit 1;
              if secret is null then
                raise exception '操作日志没有密钥';
              end if;
              insert into oplog(seq, dt, opername, kind, obj, detail, prevhash, hash, keyid)
              values (s, d, op, p_kind, p_obj, p_detail, prev,
                      encode(sha256(jjgz_pad(secret, 92) || sha256(jjgz_pad(secret, 54) ||
                             jjgz_oplog_text(s, d, op, p_kind, p_obj, p_detail, prev))), 'hex'), kid);
              return s;
            end $$)"),
        // What each entry's hash must be: plain for entries from before keys, keyed otherwise;
        // null where the entry names a key the server does not have. The key stays inside.
        QStringLiteral(R"(create or replace function jjgz_oplog_expected() returns table(seq bigint, expected text)
            language sql stable security definer set search_path = {path} as $$
            select o.seq::bigint,
                   case when coalesce(o.keyid::text, '') = '' then encode(sha256(t.m), 'hex')
                        when k.keyid is null then null
                        else encode(sha256(k.opad || sha256(k.ipad || t.m)), 'hex') end
            from oplog o
            cross join lateral (select jjgz_oplog_text(o.seq::bigint, o.dt::text, o.opername::text, o.kind::text,
                                                       o.obj::text, o.detail::text, o.prevhash::text) as m) t
            left join (select q.keyid, jjgz_pad(q.k, 54) as ipad, jjgz_pad(q.k, 92) as opad from oplogkey q) k
                   on k.keyid = o.keyid::text
            order by o.seq $$)"),
        QStringLiteral(R"(create or replace function jjgz_oplog_keys() returns table(keyid text, startseq bigint)
            language sql stable security definer set search_path = {path} as $$
            select q.keyid, q.startseq from oplogkey q where q.own order by q.startseq $$)"),
        QStringLiteral(R"(create or replace function jjgz_oplog_last() returns table(seq bigint, hash text)
            language sql stable security definer set search_path = {path} as $$
            select o.seq::bigint, o.hash::text from oplog o order by o.seq desc limit 1 $$)"),

        // Login roles and memberships after the operator and rolelist tables: every operator has
        // one, in the base role and in the group of each permission granted to their name (the
        // administrator in all); one whose operator is gone is dropped (or, while it still holds
        // something, may no longer sign in).
        QStringLiteral(R"(create or replace function jjgz_sync_logins() returns void
            language plpgsql security definer set search_path = {path} as $$
            declare
              base text := jjgz_prefix() || '_base';
              perms integer[] := array[{permissions}];
              o record;
              r record;
              login text;
              perm integer;
              grp text;
              want boolean;
              has boolean;
            begin
              for o in select operno::text as operno, opername::text as opername from operator loop
                login := jjgz_login_role(o.operno);
                if not exists (select 1 from pg_roles where rolname = login) then
                  execute format('create role %I login', login);
                end if;
                if not exists (select 1 from pg_auth_members a join pg_roles g on g.oid = a.roleid
                               join pg_roles m on m.oid = a.member where g.rolname = base and m.rolname = login) then
                  execute format('grant %I to %I', base, login);
                end if;
                foreach perm in array perms loop
                  grp := jjgz_prefix() || '_p' || perm;
                  want := lower(o.opername) = 'admin' or exists (select 1 from rolelist l
                          where lower(l.opername::text) = lower(o.opername) and l.roleid = perm);
                  has := exists (select 1 from pg_auth_members a join pg_roles g on g.oid = a.roleid
                                 join pg_roles m on m.oid = a.member where g.rolname = grp and m.rolname = login);
                  if want and not has then
                    execute format('grant %I to %I', grp, login);
                  elsif has and not want then
                    execute format('revoke %I from %I', grp, login);
                  end if;
                end loop;
              end loop;
              for r in select m.rolname::text as rolname from pg_auth_members a join pg_roles g on g.oid = a.roleid
                       join pg_roles m on m.oid = a.member where g.rolname = base loop
                if not exists (select 1 from operator where jjgz_login_role(operno::text) = r.rolname) then
                  begin
                    execute format('drop role %I', r.rolname);
                  exception when others then
                    execute format('alter role %I nologin', r.rolname);
                  end;
                end if;
              end loop;
            end $$)"),
        QStringLiteral(R"(create or replace function jjgz_sync_roles() returns void
            language plpgsql security definer set search_path = {path} as $$
            begin
              if not (jjgz_may(1701) or jjgz_may(1703) or jjgz_may(1901)) then
                raise exception using errcode = '42501', message = '没有管理操作员的权限';
              end if;
              perform jjgz_sync_logins();
            end $$)"),
        // The password of an operator's login role (a SCRAM verifier, never the password) and
        // the hash kept beside it: the owner for anyone, an operator for themselves, whoever
        // manages operators for an account made in this very transaction.
        QStringLiteral(R"(create or replace function jjgz_set_password(p_operno text, p_hash text, p_verifier text)
            returns void language plpgsql security definer set search_path = {path} as $$
            declare
              login text := jjgz_login_role(p_operno);
              fresh boolean;
            begin
              if not exists (select 1 from operator where operno::text = p_operno) then
                raise exception using errcode = '02000', message = '没有这个操作员';
              end if;
              fresh := exists (select 1 from operator where operno::text = p_operno and xmin = pg_current_xact_id()::xid);
              if not (jjgz_is_owner() or session_user = login or (fresh and jjgz_may(1701))) then
                raise exception using errcode = '42501', message = '没有修改该操作员密码的权限';
              end if;
              perform jjgz_sync_logins();
              if p_verifier is null then
                execute format('alter role %I login password null', login);
              else
                execute format('alter role %I login password %L', login, p_verifier);
              end if;
              if p_hash is not null then
                update operator set pwd = p_hash where operno::text = p_operno;
              end if;
            end $$)"),
        // A wage item's column: the table is the owner's, the item editor's work goes through here.
        QStringLiteral(R"(create or replace function jjgz_item_column(p_add boolean, p_column text, p_width integer)
            returns void language plpgsql security definer set search_path = {path} as $$
            begin
              if not jjgz_may(1509) then
                raise exception using errcode = '42501', message = '没有定义工资项目的权限';
              end if;
              if p_column !~ '^f[1-9][0-9]{0,8}$' or coalesce(p_width, 0) < 0 or coalesce(p_width, 0) > 10000 then
                raise exception '无效的工资项目列：%', p_column;
              end if;
              if not p_add then
                execute format('alter table gzdata drop column %I', p_column);
              elsif coalesce(p_width, 0) = 0 then
                execute format('alter table gzdata add column %I float default 0', p_column);
              else
                execute format('alter table gzdata add column %I citext', p_column);
              end if;
            end $$)"),
    };
    for (QString &s : sql)
        s.replace(QStringLiteral("{path}"), path).replace(QStringLiteral("{permissions}"), permissions);
    return sql;
}

// Who may call which function: the rest are the owner's (and called from inside the others).
struct FunctionUse {
    const char *signature;
    bool signin; // also before anyone has signed in
};
const FunctionUse kFunctionUse[] = {
    {"jjgz_prefix()", true},
    {"jjgz_login_role(text)", true},
    {"jjgz_is_owner()", true},
    {"jjgz_may(integer)", false},
    {"jjgz_log(text, text, text, text)", true},
    {"jjgz_oplog_expected()", false},
    {"jjgz_oplog_keys()", false},
    {"jjgz_oplog_last()", false},
    {"jjgz_sync_roles()", false},
    {"jjgz_set_password(text, text, text)", false},
    {"jjgz_item_column(boolean, text, integer)", false},
};
const char *const kOwnerFunctions[] = {"jjgz_pad(bytea, integer)",
                                       "jjgz_oplog_text(bigint, text, text, text, text, text, text)",
                                       "jjgz_sync_logins()"};

QString scalarText(const QSqlDatabase &db, const QString &sql, const QString &name = {}, const QVariant &value = {})
{
    SqlQuery q(db, sql);
    if (!name.isEmpty())
        q.bind(name, value);
    return q.scalar().toString();
}

bool roleExists(const QSqlDatabase &db, const QString &role)
{
    SqlQuery q(db, QStringLiteral("select 1 from pg_roles where rolname = :r"));
    q.bind(QStringLiteral(":r"), role);
    return q.scalar().isValid();
}

} // namespace

bool isOwner(const QSqlDatabase &db)
{
    if (!Dialect::isServer(db))
        return true;
    // The owner of the tables (operator: there since the first version, an old database too).
    return SqlQuery(db, QStringLiteral("select pg_has_role(current_user, c.relowner, 'MEMBER') from pg_class c"
                                       " where c.oid = to_regclass('operator')"))
        .scalar()
        .toBool();
}

QString prefix(const QSqlDatabase &db)
{
    return scalarText(db, QStringLiteral("select jjgz_prefix()"));
}

QString loginRole(const QSqlDatabase &db, const QString &operno)
{
    return scalarText(db, QStringLiteral("select jjgz_login_role(:o)"), QStringLiteral(":o"), operno);
}

QString signinRole(const QSqlDatabase &db)
{
    return prefix(db) + QStringLiteral("_signin");
}

QString permissionRole(const QSqlDatabase &db, PermissionId id)
{
    return prefix(db) + QStringLiteral("_p%1").arg(RoleId(id));
}

void install(const QSqlDatabase &db)
{
    if (!Dialect::isServer(db))
        return;
    if (!isOwner(db))
        throw DbError(QStringLiteral("只有数据库的所有者才能设置服务器上的角色和权限"));
    const QString schema = scalarText(db, QStringLiteral("select current_schema()"));
    const QString path = ident(schema) + (schema == QLatin1String("public") ? QString() : QStringLiteral(", public")) +
                         QStringLiteral(", pg_temp");

    // The log's key, which only the owner (and its functions) reads.
    SqlQuery::run(db, QStringLiteral("create table if not exists oplogkey ("
                                     " keyid text not null primary key,"
                                     " k bytea not null,"
                                     " startseq bigint not null,"
                                     " own boolean not null default true)"));
    SqlQuery::run(db, QStringLiteral("revoke all on oplogkey from public"));
    SqlQuery::run(db, QStringLiteral(
                          "insert into oplogkey(keyid, k, startseq, own)"
                          " select left(replace(cast(gen_random_uuid() as text), '-', ''), 16),"
                          " sha256(convert_to(cast(gen_random_uuid() as text) || cast(gen_random_uuid() as text), 'UTF8')),"
                          " coalesce((select max(seq) from oplog), 0) + 1, true"
                          " where not exists (select 1 from oplogkey where own)"));

    QStringList ids;
    for (PermissionId p : permissionsWithRoles())
        ids << QString::number(RoleId(p));
    for (const QString &sql : functionStatements(path, ids.join(QLatin1Char(','))))
        SqlQuery::run(db, sql);

    const QString pre = prefix(db);
    if (pre.toUtf8().size() > 40)
        throw DbError(QStringLiteral("数据库名称太长，无法为操作员建立服务器角色：%1").arg(pre));
    const QString base = pre + QStringLiteral("_base");
    const QString signin = pre + QStringLiteral("_signin");
    QStringList ours{base, signin};
    const auto makeRole = [&](const QString &role, const char *options) {
        if (!roleExists(db, role))
            SqlQuery::run(db, QStringLiteral("create role %1 %2").arg(ident(role), QLatin1String(options)));
    };
    makeRole(base, "nologin");
    makeRole(signin, "login");
    for (PermissionId p : permissionsWithRoles()) {
        const QString role = pre + QStringLiteral("_p%1").arg(RoleId(p));
        makeRole(role, "nologin");
        ours << role;
    }
    QStringList quoted;
    for (const QString &r : ours)
        quoted << ident(r);
    const QString all = quoted.join(QStringLiteral(", "));

    SqlQuery::run(db, QStringLiteral("grant usage on schema %1 to %2, %3").arg(ident(schema), ident(base), ident(signin)));
    // Table privileges: none but the owner's, then each table's row.
    SqlQuery::run(db, QStringLiteral("revoke all on all tables in schema %1 from public, %2").arg(ident(schema), all));
    SqlQuery::run(db, QStringLiteral("revoke all on all sequences in schema %1 from public, %2").arg(ident(schema), all));
    for (const TableRights &t : tableRights()) {
        const QString table = QString::fromLatin1(t.table);
        if (!SqlQuery(db, QStringLiteral("select 1 where to_regclass(:t) is not null")).bind(QStringLiteral(":t"), table).scalar().isValid())
            continue;
        for (const Grant &g : t.grants) {
            const QString role = g.permission == PermissionId::None ? base : pre + QStringLiteral("_p%1").arg(RoleId(g.permission));
            const QString columns = g.columns ? QStringLiteral(" (%1)").arg(QLatin1String(g.columns)) : QString();
            if (g.access & Read)
                SqlQuery::run(db, QStringLiteral("grant select%1 on %2 to %3").arg(columns, ident(table), ident(role)));
            if (g.access & Write) {
                SqlQuery::run(db, QStringLiteral("grant insert, update, delete on %1 to %2").arg(ident(table), ident(role)));
                if (t.sequence)
                    SqlQuery::run(db, QStringLiteral("grant usage, select on sequence %1 to %2")
                                          .arg(ident(QString::fromLatin1(t.sequence)), ident(role)));
            }
        }
    }
    // Before sign-in: the version stamp and who may sign in.
    SqlQuery::run(db, QStringLiteral("grant select on dbversion to %1, %2").arg(ident(base), ident(signin)));
    SqlQuery::run(db, QStringLiteral("grant select (operno, opername) on operator to %1").arg(ident(signin)));

    for (const FunctionUse &f : kFunctionUse) {
        const QString fn = QLatin1String(f.signature);
        SqlQuery::run(db, QStringLiteral("revoke all on function %1 from public").arg(fn));
        SqlQuery::run(db, QStringLiteral("grant execute on function %1 to %2").arg(fn, ident(base)));
        if (f.signin)
            SqlQuery::run(db, QStringLiteral("grant execute on function %1 to %2").arg(fn, ident(signin)));
    }
    for (const char *fn : kOwnerFunctions)
        SqlQuery::run(db, QStringLiteral("revoke all on function %1 from public").arg(QLatin1String(fn)));

    SqlQuery::run(db, QStringLiteral("select jjgz_sync_logins()"));
}

void sync(const QSqlDatabase &db)
{
    if (Dialect::isServer(db))
        SqlQuery(db, QStringLiteral("select jjgz_sync_roles()")).scalar();
}

namespace {

// The password as the server keeps it: a SCRAM verifier made here, so that the password itself
// never travels or lands in a statement.
QString verifier(const QSqlDatabase &db, const QString &role, const QString &password)
{
    PGconn *conn = ServerHandle(db);
    if (!conn)
        throw DbError(QStringLiteral("数据库未连接"));
    ServerWrites::settle(conn);
    char *made = PQencryptPasswordConn(conn, password.toUtf8().constData(), role.toUtf8().constData(), "scram-sha-256");
    if (!made)
        throw DbError(ServerErrorText(conn));
    const QString v = QString::fromLatin1(made);
    PQfreemem(made);
    return v;
}

} // namespace

void setPassword(const QSqlDatabase &db, const QString &operno, const QString &password, const QString &made)
{
    const QString role = loginRole(db, operno);
    const QString hash = made.isEmpty() ? Password::hash(password) : made;
    // The server takes no empty password: the role then has none and cannot sign in until one
    // is set.
    SqlQuery(db, QStringLiteral("select jjgz_set_password(:o, :h, :v)"))
        .bind(QStringLiteral(":o"), operno)
        .bind(QStringLiteral(":h"), hash)
        .bind(QStringLiteral(":v"), password.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(verifier(db, role, password)))
        .scalar();
}

void setSigninPassword(const QSqlDatabase &db, const QString &password)
{
    if (!isOwner(db))
        throw DbError(QStringLiteral("只有数据库的所有者才能设置登录角色的密码"));
    const QString role = signinRole(db);
    SqlQuery::run(db, QStringLiteral("alter role %1 login password %2").arg(ident(role), literal(verifier(db, role, password))));
}

QString tryLogin(const QSqlDatabase &db, const QString &role, const QString &password)
{
    if (password.isEmpty())
        return emptyPasswordText();
    PGconn *conn = ServerHandle(db);
    if (!conn)
        return QStringLiteral("数据库未连接");
    // The connection's own settings (host, port, database, options, TLS), another role.
    std::vector<QByteArray> keys, values;
    PQconninfoOption *options = PQconninfo(conn);
    for (PQconninfoOption *o = options; o && o->keyword; ++o) {
        const QByteArray key(o->keyword);
        if (!o->val || key == "user" || key == "password")
            continue;
        keys.push_back(key);
        values.push_back(QByteArray(o->val));
    }
    PQconninfoFree(options);
    keys.push_back("user");
    values.push_back(role.toUtf8());
    keys.push_back("password");
    values.push_back(password.toUtf8());
    std::vector<const char *> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    PGconn *trial = PQconnectdbParams(k.data(), v.data(), 0);
    QString failure;
    if (PQstatus(trial) != CONNECTION_OK) {
        const QString server = QString::fromUtf8(PQerrorMessage(trial));
        const QString t = server.toLower();
        if (t.contains(QLatin1String("password authentication failed")) || t.contains(QLatin1String("no password supplied")))
            failure = QStringLiteral("密码不正确");
        else if (t.contains(QLatin1String("does not exist")) && t.contains(QLatin1String("role")))
            failure = QStringLiteral("服务器上没有该操作员的登录角色 %1，请数据库所有者运行 jjgz-cli server-roles").arg(role);
        else if (t.contains(QLatin1String("not permitted to log in")))
            failure = QStringLiteral("该操作员已不能登录数据库服务器");
        else
            failure = DatabaseConfig::connectFailureText(server);
    }
    PQfinish(trial);
    return failure;
}

void alterItemColumn(const QSqlDatabase &db, bool add, const QString &column, int width)
{
    SqlQuery(db, QStringLiteral("select jjgz_item_column(:a, :c, :w)"))
        .bind(QStringLiteral(":a"), add)
        .bind(QStringLiteral(":c"), column)
        .bind(QStringLiteral(":w"), width)
        .scalar();
}

void keepKeys(const QSqlDatabase &server)
{
    if (!Dialect::isServer(server))
        return;
    QStringList missing;
    {
        SqlQuery q(server, QStringLiteral("select distinct cast(o.keyid as text) from oplog o where coalesce(cast(o.keyid as text), '') <> ''"
                                          " and not exists (select 1 from oplogkey k where k.keyid = cast(o.keyid as text))"));
        q.exec();
        while (q.next())
            missing << q.value(0).toString();
    }
    SqlQuery insert(server, QStringLiteral("insert into oplogkey(keyid, k, startseq, own) values(:id, :k, :from, false)"));
    for (const QString &id : missing) {
        const LogKeys::Key k = LogKeys::find(id);
        if (k.id.isEmpty())
            continue;
        insert.bind(QStringLiteral(":id"), k.id).bind(QStringLiteral(":k"), k.secret).bind(QStringLiteral(":from"), k.from).exec();
    }
}

QList<LogKeys::Key> serverKeys(const QSqlDatabase &server)
{
    QList<LogKeys::Key> keys;
    if (!Dialect::isServer(server))
        return keys;
    SqlQuery q(server, QStringLiteral("select keyid, k, startseq from oplogkey order by startseq"));
    q.exec();
    while (q.next()) {
        LogKeys::Key k;
        k.id = q.value(0).toString();
        k.secret = q.value(1).toByteArray();
        k.from = q.value(2).toLongLong();
        keys << k;
    }
    return keys;
}

QList<Login> logins(const QSqlDatabase &db)
{
    QList<Login> out;
    SqlQuery q(db, QStringLiteral("select operno, opername, jjgz_login_role(operno),"
                                  " exists (select 1 from pg_roles r where r.rolname = jjgz_login_role(operno) and r.rolcanlogin)"
                                  " from operator order by operno"));
    q.exec();
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toBool()});
    return out;
}

} // namespace ServerRoles
