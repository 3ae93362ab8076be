#include "store/Sql.h"

#include "store/AppError.h"

#include <QRegularExpression>
#include <QSqlError>

namespace {
// The failures a user can do something about, in plain words. The engine's result code (its
// primary part: extended codes carry details in the high bits) picks the words.
QString plainWords(int engineCode)
{
    switch (engineCode & 0xFF) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return QStringLiteral("数据库正被其他程序占用，请稍后再试");
    case 8: // SQLITE_READONLY
        return QStringLiteral("数据库文件是只读的，不能写入");
    case 13: // SQLITE_FULL
        return QStringLiteral("磁盘已满，数据未能写入");
    case 10: // SQLITE_IOERR: what a write past a disk quota or a file size limit, or a failing
             // disk, comes back as
        return QStringLiteral("读写数据库文件出错，磁盘可能已满或有故障");
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return QStringLiteral("数据库文件已损坏或不是本系统的数据库");
    }
    return QString();
}
} // namespace

QString SqlErrorText(const QSqlError &error)
{
    QString engine = error.databaseText().trimmed();
    if (engine.isEmpty())
        engine = error.text().trimmed();
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return SqlErrorText(ok ? code : 0, engine);
}

QString SqlErrorText(int engineCode, const QString &engineText)
{
    const QString engine = engineText.trimmed();
    const QString plain = plainWords(engineCode);
    if (!plain.isEmpty())
        return engine.isEmpty() ? plain : plain + QLatin1Char('(') + engine + QLatin1Char(')');
    return engine.isEmpty() ? QStringLiteral("数据库错误") : engine;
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
