/*
 * Builds the pickers' SQL and reads the results into CodeName or WorkerRow lists. Searches are
 * BoundQuery values, a statement with its named binds. A record set can open such a value
 * directly, or prepared turns it into a SqlQuery. The fixed lists query the database directly.
 */
#include "masterdata/PickerSearch.h"

#include "store/Sql.h"

namespace PickerSearch {

namespace {
// Executes q and reads columns 0 to 2 of each row into code, name and extra.
QList<CodeName> codeNames(SqlQuery &q)
{
    QList<CodeName> rows;
    q.exec();
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    return rows;
}
} // namespace

namespace {
// A null text would bind as NULL and match nothing; no text means "everything".
QVariant searchValue(const QString &text)
{
    // For example, specs(db, QString()) binds '', so ":text = ''" holds and every row matches. An
    // empty non-null text is bound as it is, with the same result.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}
} // namespace

BoundQuery workerSearch(const QString &text)
{
    // The single :text name appears three times in the statement; it is bound once by name and
    // used in all three places.
    return {QStringLiteral("select %1 from worker where :text = '' or wkcode like '%' || :text || '%'"
                           " or wkname like '%' || :text || '%' order by wkcode")
                .arg(WorkerRoster::selectColumns()),
            {{QStringLiteral(":text"), searchValue(text)}}};
}

BoundQuery workersOfDepartment(const QString &departCode)
{
    // Matches the department code exactly, with no pattern.
    return {QStringLiteral("select %1 from worker where bmcode=:bmcode order by wkcode").arg(WorkerRoster::selectColumns()),
            {{QStringLiteral(":bmcode"), departCode}}};
}

BoundQuery specSearch(const QString &text)
{
    return {QStringLiteral("select gzcode, gzname from jjgz where :text = '' or gzcode like '%' || :text || '%'"
                           " or gzname like '%' || :text || '%' order by gzcode"),
            {{QStringLiteral(":text"), searchValue(text)}}};
}

namespace {
SqlQuery prepared(const QSqlDatabase &db, const BoundQuery &b)
{
    SqlQuery q(db, b.sql);
    // Every entry of the map is bound under its key.
    for (auto it = b.binds.cbegin(); it != b.binds.cend(); ++it)
        q.bind(it.key(), it.value());
    return q;
}
} // namespace

QList<WorkerRow> workers(const QSqlDatabase &db, const QString &text)
{
    SqlQuery q = prepared(db, workerSearch(text));
    return WorkerRoster::readWorkers(q);
}

QList<CodeName> specs(const QSqlDatabase &db, const QString &text)
{
    SqlQuery q = prepared(db, specSearch(text));
    return codeNames(q);
}

QList<CodeName> departments(const QSqlDatabase &db)
{
    // The constant '' fills the third column that codeNames reads, so extra stays empty.
    SqlQuery q(db, QStringLiteral("select bmcode, bmname, '' from depart order by bmcode"));
    return codeNames(q);
}

QList<CodeName> commonProcesses(const QSqlDatabase &db)
{
    SqlQuery q(db, QStringLiteral("select gxcode, gxname, unit from jjgxdef order by gxcode"));
    return codeNames(q);
}

QList<CodeName> processes(const QSqlDatabase &db, const QString &specCode)
{
    SqlQuery q(db, QStringLiteral("select gxcode, gxname, unit from jjgx where gzcode=:gzcode order by gxcode"));
    q.bind(QStringLiteral(":gzcode"), specCode);
    return codeNames(q);
}

} // namespace PickerSearch
