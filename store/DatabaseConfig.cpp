#include "store/DatabaseConfig.h"

#include "store/AppPaths.h"
#include "store/IniFile.h"
#include "store/ServerHandle.h"

#include <QRegularExpression>
#include <QSqlError>
#include <algorithm>
#include <mutex>

namespace {
const QString kSection = QStringLiteral("Database");

// A password in a connection string, in each form libpq takes one: the keyword
// (password=secret, password = 'a b'), the user part of a URI (postgresql://u:secret@host) and a
// URI's parameter (?password=secret). The first group is kept when it is masked.
const QList<QRegularExpression> &passwordParts()
{
    static const QList<QRegularExpression> parts{
        QRegularExpression(QStringLiteral(R"((^|\s)password\s*=\s*('([^'\\]|\\.)*'|\S*))"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"((postgres(?:ql)?://[^:/?#@\s]*):[^@/?#\s]*@)"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(([?&]password=)[^&#\s]*)"), QRegularExpression::CaseInsensitiveOption),
    };
    return parts;
}

const QStringList kMasks{QStringLiteral("\\1password=***"), QStringLiteral("\\1:***@"), QStringLiteral("\\1***")};
QtMessageHandler g_previousHandler = nullptr;

// After a failed statement the server ignores everything until the rollback, the driver's
// freeing of that statement's plan among it, and it says so on standard error. The rollback
// follows at once and the failure itself reaches the user through the error it threw; the
// driver's note would only be noise (and would come before the real message on the command line).
void quietFreeingNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Unable to free statement")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

DatabaseConfig DatabaseConfig::readFrom(const QString &configFile)
{
    const IniFile ini(configFile);
    DatabaseConfig c;
    const QString driver = ini.read(kSection, QStringLiteral("Driver"), sqliteName()).trimmed();
    if (driver.compare(serverName(), Qt::CaseInsensitive) == 0 || driver.compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) == 0)
        c.server = true;
    else if (!driver.isEmpty() && driver.compare(sqliteName(), Qt::CaseInsensitive) != 0)
        c.unknownDriver = driver;
    c.connection = ini.read(kSection, QStringLiteral("Connection"), QString()).trimmed();
    return c;
}

DatabaseConfig DatabaseConfig::current()
{
    return readFrom(AppPaths::configFile());
}

void DatabaseConfig::writeTo(const QString &configFile) const
{
    const IniFile ini(configFile);
    ini.write(kSection, QStringLiteral("Driver"), server ? serverName() : sqliteName());
    ini.write(kSection, QStringLiteral("Connection"), server ? connection : QString());
}

QString DatabaseConfig::shown() const
{
    return masked(connection);
}

QString DatabaseConfig::masked(const QString &text)
{
    QString s = text;
    for (qsizetype i = 0; i < passwordParts().size(); ++i)
        s.replace(passwordParts()[i], kMasks[i]);
    return s;
}

bool DatabaseConfig::holdsPassword(const QString &connection)
{
    return std::any_of(passwordParts().cbegin(), passwordParts().cend(),
                       [&](const QRegularExpression &part) { return part.match(connection).hasMatch(); });
}

QString DatabaseConfig::problem() const
{
    if (!unknownDriver.isEmpty())
        return QStringLiteral("config.ini 中的数据库类型 %1 无效（应为 SQLite 或 PostgreSQL）").arg(unknownDriver);
    if (!server)
        return QString();
    if (connection.isEmpty())
        return QStringLiteral("config.ini 中没有数据库服务器的连接设置（[Database] Connection=）");
    if (holdsPassword(connection))
        return QStringLiteral("config.ini 中不能写数据库密码，请把密码放在 ~/.pgpass 中");
    return QString();
}

QString DatabaseConfig::connectFailureText(const QString &serverText)
{
    // libpq quotes parts of a connection string it cannot use: no password goes out with them.
    QString own = masked(serverText).trimmed();
    own.remove(QRegularExpression(QStringLiteral(R"(\s*QPSQL:\s*Unable to connect\s*)")));
    own = own.simplified();
    const QString t = own.toLower();
    QString plain;
    if (t.contains(QLatin1String("password authentication failed")) || t.contains(QLatin1String("no password supplied")) ||
        t.contains(QLatin1String("authentication failed")))
        plain = passwordRefusedText();
    else if (t.contains(QLatin1String("does not exist")) && t.contains(QLatin1String("database")))
        plain = QStringLiteral("数据库服务器上没有这个数据库");
    else if (t.contains(QLatin1String("does not exist")) && t.contains(QLatin1String("role")))
        plain = QStringLiteral("数据库服务器上没有这个用户");
    else if (t.contains(QLatin1String("no pg_hba.conf entry")))
        plain = QStringLiteral("数据库服务器不允许这台电脑连接");
    else if (t.contains(QLatin1String("could not connect")) || t.contains(QLatin1String("connection refused")) ||
             t.contains(QLatin1String("could not translate host name")) || t.contains(QLatin1String("timeout")) ||
             t.contains(QLatin1String("no such file or directory")))
        plain = QStringLiteral("无法连接数据库服务器，请检查服务器是否开启、网络是否连通");
    else if (t.contains(QLatin1String("too many")))
        plain = QStringLiteral("数据库服务器的连接数已满，请稍后再试");
    else
        plain = QStringLiteral("无法连接数据库服务器");
    return own.isEmpty() ? plain : plain + QLatin1Char('(') + own + QLatin1Char(')');
}

bool DatabaseConfig::openServer(const QString &connectionName, const QString &password, QString *failure) const
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { g_previousHandler = qInstallMessageHandler(quietFreeingNotes); });
    QSqlDatabase db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                             : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!db.isValid()) {
        *failure = QStringLiteral("没有安装 PostgreSQL 的数据库驱动（Debian 软件包 libqt6sql6-psql）");
        return false;
    }
    // The driver hands the options to libpq as they are: the whole connection string goes there.
    // A semicolon would be read as a separator by the driver.
    QString options = connection;
    options.replace(QLatin1Char(';'), QLatin1Char(' '));
    db.setConnectOptions(options);
    db.setPassword(password);
    if (!db.open()) {
        *failure = connectFailureText(db.lastError().databaseText().isEmpty() ? db.lastError().text()
                                                                             : db.lastError().databaseText());
        db.setPassword(QString());
        return false;
    }
    db.setPassword(QString());
    // A new connection may get the address of one closed before: nothing held for that one counts.
    ServerWrites::discard(db);
    return true;
}
