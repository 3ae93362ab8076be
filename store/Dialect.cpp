#include "store/Dialect.h"

#include "store/AppError.h"
#include "store/Sql.h"

#include <QRegularExpression>
#include <algorithm>

namespace Dialect {

bool isServer(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

void oneAtATime(const QSqlDatabase &db, Lane lane)
{
    if (!isServer(db))
        return;
    // 27242 is the whole database's lock (sole use); the lanes come after it.
    SqlQuery(db, QStringLiteral("select pg_advisory_xact_lock(:k, hashtext(current_schema()))"))
        .bind(QStringLiteral(":k"), 27242 + int(lane))
        .exec();
}

QString adapt(const QSqlDatabase &db, const QString &sql)
{
    if (!isServer(db) || !sql.contains(QLatin1String("nocase"), Qt::CaseInsensitive))
        return sql;
    static const QRegularExpression typed(
        QStringLiteral(R"(\b(?:varchar\s*\(\s*\d+\s*\)|text)\s+collate\s+nocase\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bare(QStringLiteral(R"(\s+collate\s+nocase\b)"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    out.replace(typed, QStringLiteral("citext"));
    // Left over: a collation named in a query over columns that already ignore case.
    out.replace(bare, QString());
    return out;
}

void prepareEmpty(const QSqlDatabase &db)
{
    if (!isServer(db))
        return;
    // citext comes with the server (contrib); the database's owner may add it, and a schema of
    // the test suite finds it in public.
    if (!SqlQuery(db, QStringLiteral("select 1 from pg_type where typname = 'citext'")).scalar().isValid())
        SqlQuery::run(db, QStringLiteral("create extension if not exists citext"));
    SqlQuery::run(db, QStringLiteral("create domain datetime as text collate \"C\""));
    SqlQuery::run(db, QStringLiteral("create domain \"double\" as double precision"));
    SqlQuery::run(db, QStringLiteral("create sequence jjdata_pid_seq"));
    SqlQuery::run(db, QStringLiteral("create table dbversion (ver integer not null)"));
    SqlQuery::run(db, QStringLiteral("insert into dbversion(ver) values(0)"));
}

QStringList tables(const QSqlDatabase &db)
{
    QStringList names;
    // From the catalogue, not information_schema: that one lists only the tables the role may
    // use, and an operator's role may not use every table.
    SqlQuery q(db, isServer(db) ? QStringLiteral("select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace"
                                                 " where n.nspname = current_schema() and c.relkind in ('r', 'p')"
                                                 " order by c.relname")
                                : QStringLiteral("select name from sqlite_master where type='table' order by name"));
    q.exec();
    while (q.next()) {
        const QString name = q.value(0).toString().toLower();
        if (!isServer(db) || (name != versionTable() && name != keyTable()))
            names << name;
    }
    return names;
}

int version(const QSqlDatabase &db)
{
    if (isServer(db))
        return SqlQuery(db, QStringLiteral("select max(ver) from dbversion")).scalar().toInt();
    return SqlQuery(db, QStringLiteral("pragma user_version")).scalar().toInt();
}

void setVersion(const QSqlDatabase &db, int version)
{
    if (isServer(db))
        SqlQuery(db, QStringLiteral("update dbversion set ver = :v")).bind(QStringLiteral(":v"), version).exec();
    else
        SqlQuery::run(db, QStringLiteral("pragma user_version = %1").arg(version));
}

// The server's tuple id (block, slot) folded into one number: block * 65536 + slot.
QString rowKey(const QSqlDatabase &db)
{
    if (isServer(db))
        return QStringLiteral("(cast((cast(cast(ctid as text) as point))[0] as bigint) * 65536"
                              " + cast((cast(cast(ctid as text) as point))[1] as bigint))");
    return QStringLiteral("rowid");
}

QString rowKeyIs(const QSqlDatabase &db, const QString &placeholder)
{
    if (isServer(db))
        return QStringLiteral("ctid = cast('(' || div(cast(%1 as bigint), 65536) || ',' || mod(cast(%1 as bigint), 65536)"
                              " || ')' as tid)")
            .arg(placeholder);
    return QStringLiteral("rowid=%1").arg(placeholder);
}

QString returningKey(const QSqlDatabase &db)
{
    return QStringLiteral(" returning ") + rowKey(db);
}

QHash<QString, QString> declaredTypes(const QSqlDatabase &db, const QString &table)
{
    QHash<QString, QString> types;
    if (isServer(db)) {
        SqlQuery q(db, QStringLiteral("select a.attname, format_type(a.atttypid, a.atttypmod) from pg_attribute a"
                                      " where a.attrelid = cast(:t as regclass) and a.attnum > 0 and not a.attisdropped"));
        q.bind(QStringLiteral(":t"), CheckedIdentifier(table)).exec();
        while (q.next()) {
            QString type = q.value(1).toString().remove(QLatin1Char('"'));
            if (type == QLatin1String("citext"))
                type = QStringLiteral("varchar");
            types.insert(q.value(0).toString().toLower(), type);
        }
        return types;
    }
    SqlQuery q(db, QStringLiteral("pragma table_info(%1)").arg(CheckedIdentifier(table)));
    q.exec();
    while (q.next())
        types.insert(q.value(1).toString().toLower(), q.value(2).toString());
    return types;
}

PieceIds::PieceIds(const QSqlDatabase &db, qint64 expected)
    : m_db(db), m_server(isServer(db)), m_expected(std::clamp<qint64>(expected, 1, 1000000))
{
    if (!m_server)
        m_next = SqlQuery(db, QStringLiteral("select coalesce(max(pid), 0) + 1 from jjdata")).scalar().toLongLong();
}

qint64 PieceIds::next()
{
    if (!m_server)
        return m_next++;
    if (m_block.isEmpty()) {
        // A block per round trip for an import; a single record takes one number.
        SqlQuery q(m_db, QStringLiteral("select nextval('jjdata_pid_seq') from generate_series(1, :n)"));
        q.bind(QStringLiteral(":n"), m_next == 0 ? m_expected : std::max<qint64>(256, m_expected / 16)).exec();
        while (q.next())
            m_block << q.value(0).toLongLong();
        ++m_next;
    }
    if (m_block.isEmpty())
        throw DbError(QStringLiteral("无法取得新的记录号"));
    return m_block.takeFirst();
}

void resetPieceIds(const QSqlDatabase &db)
{
    if (isServer(db))
        SqlQuery::run(db, QStringLiteral("select setval('jjdata_pid_seq', coalesce((select max(pid) from jjdata), 0) + 1, false)"));
}

} // namespace Dialect
