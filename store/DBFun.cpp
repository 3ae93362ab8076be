#include "store/DBFun.h"

#include "store/AppError.h"
#include "store/CodeKey.h"
#include "store/MonthVersion.h"
#include "store/MyFun.h"
#include "store/PermissionId.h"
#include "store/Sql.h"
#include "store/SystemParams.h"

#include <QSqlRecord>

namespace {

bool hasRow(SqlQuery &q)
{
    q.exec();
    const bool found = q.next();
    q.raw().finish();
    return found;
}

// The highest code plus one, padded; 1 padded for no row or a code that is not a number.
QString nextFromHighest(const QSqlDatabase &db, SqlQuery &q, ParamId widthParam)
{
    const int width = SystemParams::codeWidth(db, widthParam);
    const QVariant highest = q.scalar();
    if (highest.isNull())
        return PadWithZeros(1, width);
    try {
        return PadWithZeros(StrToIntOrZero(highest.toString()) + 1, width);
    } catch (const ConversionError &) {
        return PadWithZeros(1, width);
    }
}

int maxPlusOne(const QSqlDatabase &db, const QString &sql)
{
    return SqlQuery(db, sql).scalar().toInt() + 1;
}

// Shared body of the look-ups: count of matches and the first match.
// The first row in code order, and the number of rows; a row whose code is exactly the typed
// text (letter case aside, as codes compare) is the one match, however many contain it.
int findByCode(SqlQuery &q, const QString &exact, QString *code, QString *name)
{
    q.exec();
    int count = 0;
    while (q.next()) {
        const QString found = q.value(0).toString();
        if (!exact.isEmpty() && SameCode(found, exact)) {
            if (code)
                *code = found;
            if (name)
                *name = q.value(1).toString();
            return 1;
        }
        if (count == 0) {
            if (code)
                *code = found;
            if (name)
                *name = q.value(1).toString();
        }
        ++count;
    }
    return count;
}

} // namespace

QString ReadParam(const QSqlDatabase &db, ParamId pid)
{
    SqlQuery q(db, QStringLiteral("select pvalue from params where pid=:pid"));
    q.bind(QStringLiteral(":pid"), int(pid));
    const QVariant v = q.scalar();
    return v.isNull() ? QString() : v.toString();
}

void WriteParam(const QSqlDatabase &db, ParamId pid, const QString &value)
{
    SqlQuery(db, QStringLiteral("update params set pvalue=:pvalue where pid=:pid"))
        .bind(QStringLiteral(":pvalue"), value)
        .bind(QStringLiteral(":pid"), int(pid))
        .exec();
}

QString NextCode(const QSqlDatabase &db, const QString &table, const QString &field, ParamId widthParam)
{
    const QString f = CheckedIdentifier(field);
    SqlQuery q(db, QStringLiteral("select %1 from %2 order by %1 desc limit 1").arg(f, CheckedIdentifier(table)));
    return nextFromHighest(db, q, widthParam);
}

QString NextProcessCode(const QSqlDatabase &db, const QString &specCode)
{
    SqlQuery q(db, QStringLiteral("select gxcode from jjgx where gzcode=:gzcode order by gxcode desc limit 1"));
    q.bind(QStringLiteral(":gzcode"), specCode);
    return nextFromHighest(db, q, ParamId::ProcessCodeWidth);
}

QString NextWorkerCode(const QSqlDatabase &db)
{
    SqlQuery q(db, QStringLiteral("select wkcode from worker order by wkcode desc limit 1"));
    return nextFromHighest(db, q, ParamId::WorkerCodeWidth);
}

QString IncrementCode(const QSqlDatabase &db, const QString &code)
{
    if (code.isEmpty())
        return PadWithZeros(1, SystemParams::codeWidth(db, ParamId::ProcessCodeWidth));
    try {
        return PadWithZeros(StrToIntOrZero(code) + 1, int(code.size()));
    } catch (const ConversionError &) {
        return QString();
    }
}

bool SpecExists(const QSqlDatabase &db, const QString &specCode)
{
    SqlQuery q(db, QStringLiteral("select 1 from jjgz where gzcode=:gzcode limit 1"));
    q.bind(QStringLiteral(":gzcode"), specCode);
    return hasRow(q);
}

bool ProcessExists(const QSqlDatabase &db, const QString &specCode, const QString &processCode)
{
    SqlQuery q(db, QStringLiteral("select 1 from jjgx where gzcode=:gzcode and gxcode=:gxcode limit 1"));
    q.bind(QStringLiteral(":gzcode"), specCode).bind(QStringLiteral(":gxcode"), processCode);
    return hasRow(q);
}

bool WorkerExists(const QSqlDatabase &db, const QString &workerCode)
{
    SqlQuery q(db, QStringLiteral("select 1 from worker where wkcode=:wkcode limit 1"));
    q.bind(QStringLiteral(":wkcode"), workerCode);
    return hasRow(q);
}

bool WorkerInUse(const QSqlDatabase &db, const QString &workerCode)
{
    SqlQuery piecework(db, QStringLiteral("select 1 from jjdata where wkcode=:wkcode limit 1"));
    piecework.bind(QStringLiteral(":wkcode"), workerCode);
    if (hasRow(piecework))
        return true;
    SqlQuery wages(db, QStringLiteral("select 1 from gzdata where wkcode=:wkcode limit 1"));
    wages.bind(QStringLiteral(":wkcode"), workerCode);
    if (hasRow(wages))
        return true;
    SqlQuery team(db, QStringLiteral("select 1 from teammember where wkcode=:wkcode limit 1"));
    team.bind(QStringLiteral(":wkcode"), workerCode);
    return hasRow(team);
}

bool SpecHasProcesses(const QSqlDatabase &db, const QString &specCode)
{
    SqlQuery q(db, QStringLiteral("select 1 from jjgx where gzcode=:gzcode limit 1"));
    q.bind(QStringLiteral(":gzcode"), specCode);
    return hasRow(q);
}

bool ProcessInUse(const QSqlDatabase &db, const QString &specCode, const QString &processCode)
{
    SqlQuery q(db, QStringLiteral("select 1 from jjdata where gzcode=:gzcode and gxcode=:gxcode limit 1"));
    q.bind(QStringLiteral(":gzcode"), specCode).bind(QStringLiteral(":gxcode"), processCode);
    return hasRow(q);
}

bool ProcessHasChildren(const QSqlDatabase &db, const QString &specCode, const QString &processCode)
{
    // A prefix test rather than like: a "%" or "_" in a code must not act as a wildcard.
    SqlQuery q(db, QStringLiteral("select 1 from jjgx where gzcode=:gzcode"
                                  " and substr(gxcode, 1, length(:prefix)) = :prefix collate nocase"
                                  " and length(gxcode) > length(:prefix) limit 1"));
    q.bind(QStringLiteral(":gzcode"), specCode).bind(QStringLiteral(":prefix"), processCode);
    return hasRow(q);
}

int NextWageFieldNo(const QSqlDatabase &db)
{
    const QSqlRecord columns = db.record(QStringLiteral("gzdata"));
    if (columns.isEmpty())
        throw DbError(QStringLiteral("数据表 gzdata 不存在"));
    const QString last = columns.fieldName(columns.count() - 1);
    if (!last.startsWith(QLatin1Char('f')))
        return 1;
    bool ok = false;
    const int n = last.mid(1).toInt(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的整数。").arg(last.mid(1)));
    return n + 1;
}

int NextFormulaNo(const QSqlDatabase &db)
{
    return maxPlusOne(db, QStringLiteral("select max(xh) from gzgs"));
}

int NextPieceworkId(const QSqlDatabase &db)
{
    return maxPlusOne(db, QStringLiteral("select max(pid) from jjdata"));
}

QString WageMonthText(const WageMonth &month)
{
    return QStringLiteral("%1-%2").arg(month.year, 4, 10, QLatin1Char('0')).arg(month.month, 2, 10, QLatin1Char('0'));
}

WageMonth LatestWageMonth(const QSqlDatabase &db, const QDate &businessDate)
{
    WageMonth m{businessDate.year(), businessDate.month()};
    SqlQuery q(db, QStringLiteral("select xyear, xmonth from gzdata order by xyear desc, xmonth desc limit 1"));
    q.exec();
    if (q.next())
        m = WageMonth{q.value(0).toInt(), q.value(1).toInt()};
    return m;
}

bool WageMonthExists(const QSqlDatabase &db, const WageMonth &month)
{
    SqlQuery q(db, QStringLiteral("select count(*) from gzdata where xyear=:y and xmonth=:m"));
    q.bind(QStringLiteral(":y"), month.year).bind(QStringLiteral(":m"), month.month);
    return q.scalar().toLongLong() > 0;
}

void DeleteWageMonth(const QSqlDatabase &db, const WageMonth &month)
{
    // A sheet loaded before must not write the deleted month back.
    MonthVersion::bump(db, month);
    for (const QString &table : {QStringLiteral("gzxm_m"), QStringLiteral("gzdata")}) {
        SqlQuery(db, QStringLiteral("delete from %1 where xyear=:y and xmonth=:m").arg(table))
            .bind(QStringLiteral(":y"), month.year)
            .bind(QStringLiteral(":m"), month.month)
            .exec();
    }
}

bool IsAdministrator(const QString &operatorName)
{
    return operatorName.toLower() == QStringLiteral("admin");
}

bool HasPermission(const QSqlDatabase &db, const QString &operatorName, PermissionId permission)
{
    if (IsAdministrator(operatorName))
        return true;
    SqlQuery q(db, QStringLiteral("select 1 from rolelist where opername=:name and roleid=:id limit 1"));
    q.bind(QStringLiteral(":name"), operatorName).bind(QStringLiteral(":id"), RoleId(permission));
    return hasRow(q);
}

int FindWorkerByCode(const QSqlDatabase &db, const QString &text, QString *code, QString *name)
{
    SqlQuery q(db, QStringLiteral("select wkcode, wkname from worker where wkcode like '%' || :text || '%'"
                                  " order by wkcode"));
    q.bind(QStringLiteral(":text"), text);
    return findByCode(q, text, code, name);
}

int FindWorkerByName(const QSqlDatabase &db, const QString &text, QString *code, QString *name)
{
    SqlQuery q(db, QStringLiteral("select wkcode, wkname from worker where wkname like '%' || :text || '%'"
                                  " order by wkcode"));
    q.bind(QStringLiteral(":text"), text);
    return findByCode(q, QString(), code, name);
}

int FindSpecByCode(const QSqlDatabase &db, const QString &text, QString *code, QString *name)
{
    SqlQuery q(db, QStringLiteral("select gzcode, gzname from jjgz where gzcode like '%' || :text || '%'"
                                  " order by gzcode"));
    q.bind(QStringLiteral(":text"), text);
    return findByCode(q, text, code, name);
}

int FindProcessByCode(const QSqlDatabase &db, const QString &specCode, const QString &text, QString *code,
                      QString *name)
{
    SqlQuery q(db, QStringLiteral("select gxcode, gxname from jjgx where gzcode=:gzcode"
                                  " and gxcode like '%' || :text || '%' order by gxcode"));
    q.bind(QStringLiteral(":gzcode"), specCode).bind(QStringLiteral(":text"), text);
    return findByCode(q, text, code, name);
}
