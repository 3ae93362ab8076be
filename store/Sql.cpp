#include "store/Sql.h"

#include "store/AppError.h"

#include <QRegularExpression>
#include <QSqlError>

QString SqlErrorText(const QSqlError &error)
{
    const QString db = error.databaseText().trimmed();
    if (!db.isEmpty())
        return db;
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("数据库错误") : text;
}

SqlQuery::SqlQuery(const QSqlDatabase &db, const QString &sql) : m_query(db), m_sql(sql)
{
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库未连接"));
    m_query.setForwardOnly(true);
    if (!m_query.prepare(sql))
        throw DbError(SqlErrorText(m_query.lastError()));
}

SqlQuery &SqlQuery::bind(const QString &placeholder, const QVariant &value)
{
    m_query.bindValue(placeholder, value);
    return *this;
}

SqlQuery &SqlQuery::exec()
{
    if (!m_query.exec())
        throw DbError(SqlErrorText(m_query.lastError()));
    return *this;
}

QVariant SqlQuery::scalar()
{
    exec();
    QVariant v = m_query.next() ? m_query.value(0) : QVariant();
    m_query.finish();
    return v;
}

void SqlQuery::run(const QSqlDatabase &db, const QString &sql)
{
    SqlQuery q(db, sql);
    q.exec();
}

QString CheckedIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!re.match(name).hasMatch())
        throw DbError(QStringLiteral("无效的名称：%1").arg(name));
    return name;
}
