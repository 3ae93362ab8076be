#include "app/MainDM.h"

#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/AuditLog.h"
#include "store/FileModes.h"
#include "store/Operators.h"
#include "store/PreparedStatements.h"
#include "store/Schema.h"
#include "store/ServerHandle.h"
#include "store/ServerRoles.h"
#include "store/Sql.h"
#include "store/SqliteHandle.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>
#include <atomic>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {
QString newConnectionName()
{
    static std::atomic<int> counter{0};
    const int n = counter++;
    return n == 0 ? QStringLiteral("conZt") : QStringLiteral("conZt%1").arg(n);
}
} // namespace

TdmMain::TdmMain(QObject *parent) : QObject(parent), m_connectionName(newConnectionName())
{
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    ServerLink::setReconnect(m_connectionName, [this] { return reconnectLost(); });
}

TdmMain::~TdmMain()
{
    ServerLink::setReconnect(m_connectionName, {});
    CloseDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase TdmMain::conZt() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool TdmMain::isConnected() const
{
    return conZt().isOpen();
}

void TdmMain::CloseDatabase()
{
    m_keepOpen = false;
    m_qryExec.reset();
    m_qryExec2.reset();
    m_qryExec3.reset();
    QSqlDatabase db = conZt();
    if (db.isOpen())
        db.close();
    // Statements kept for the closed session are freed now, while nothing can be sent.
    PreparedStatements::drop(db);
    m_fileKnown = false;
    releaseSharedLock();
}

void TdmMain::releaseSharedLock()
{
    if (!m_sole)
        m_lock.release();
}

QSqlDatabase TdmMain::useDriver(const QString &driver)
{
    if (conZt().driverName() != driver) {
        QSqlDatabase::removeDatabase(m_connectionName);
        QSqlDatabase::addDatabase(driver, m_connectionName);
    }
    return conZt();
}

// The server's claims: one advisory lock per database schema, shared by every connected program,
// taken alone by a restore or a clearing. The connection holds it; it goes with the connection,
// also when the program is killed.
bool TdmMain::serverLock(const char *function)
{
    SqlQuery q(conZt(), QStringLiteral("select %1(27242, hashtext(current_schema()))").arg(QLatin1String(function)));
    const QVariant v = q.scalar();
    return v.typeId() == QMetaType::Bool ? v.toBool() : true;
}

bool TdmMain::claimSole(const QString &path)
{
    if (m_server) {
        if (!isConnected())
            return true;
        if (m_sole)
            return true;
        if (!serverLock("pg_try_advisory_lock"))
            return false;
        m_sole = true;
        return true;
    }
    const QString database = path.isEmpty() ? m_path : path;
    if (database.isEmpty())
        return true; // no database, nothing to share
    // A folder where the lock file cannot be made is one nobody can replace the database in
    // either: the restore or the clearing meets that on its own.
    if (m_lock.take(AppPaths::lockFileFor(database), FileLock::Mode::Exclusive) == FileLock::Result::Busy)
        return false;
    m_sole = true;
    return true;
}

void TdmMain::releaseSole()
{
    if (m_server) {
        if (m_sole && isConnected())
            serverLock("pg_advisory_unlock");
        m_sole = false;
        return;
    }
    m_sole = false;
    if (isConnected() && m_lock.isHeld())
        m_lock.take(m_lock.path(), FileLock::Mode::Shared);
    else
        m_lock.release();
}

bool TdmMain::linkReplaced() const
{
    if (m_server || !isConnected() || !m_fileKnown)
        return false;
    struct stat st;
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return true;
    if (quint64(st.st_dev) != m_device || quint64(st.st_ino) != m_inode)
        return true;
    // SQLite compares the file it has open with the one at the path, too.
    int moved = 0;
    if (sqlite3 *h = SqliteHandle(conZt()))
        sqlite3_file_control(h, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
    return moved != 0;
}

bool TdmMain::ConnectDatabase()
{
    return ConnectFolder(AppPaths::exeDir());
}

bool TdmMain::ConnectFolder(const QString &dir)
{
    const DatabaseConfig config = DatabaseConfig::readFrom(QDir(dir).filePath(QStringLiteral("config.ini")));
    if (const QString problem = config.problem(); !problem.isEmpty()) {
        CloseDatabase();
        m_connectError = problem;
        return false;
    }
    // A new start: the connection is the one config.ini names until someone signs in.
    m_operatorRole.clear();
    m_operatorPassword.clear();
    m_pending = {};
    if (config.server)
        return ConnectServer(config);
    return ConnectDatabaseFile(AppPaths::databaseFileIn(dir));
}

bool TdmMain::ConnectServer(const DatabaseConfig &config)
{
    CloseDatabase();
    m_server = true;
    m_config = config;
    m_path = QStringLiteral("PostgreSQL: ") + config.shown();
    m_connectError.clear();
    if (const QString problem = config.problem(); !problem.isEmpty()) {
        m_connectError = problem;
        return false;
    }
    QSqlDatabase db = useDriver(QStringLiteral("QPSQL"));
    DatabaseConfig as = config;
    as.role = m_operatorRole;
    if (!as.openServer(m_connectionName, m_operatorRole.isEmpty() ? m_serverPassword : m_operatorPassword,
                       &m_connectError))
        return false;
    const bool opened = finishOpening([&] {
        // A statement that waits longer than a busy SQLite file would for a row another clerk is
        // saving fails and says the database is in use, as on SQLite.
        SqlQuery::run(db, QStringLiteral("set lock_timeout = %1").arg(BusyTimeoutMs));
        SqlQuery::run(db, QStringLiteral("set client_min_messages = warning"));
        // A restore or a clearing under way elsewhere holds the claim alone: waited for, as a busy
        // database is.
        QString problem;
        if (m_sole && !serverLock("pg_try_advisory_lock")) {
            problem = Session::openElsewhereText();
        } else if (!m_sole) {
            bool shared = false;
            for (int waited = 0; !(shared = serverLock("pg_try_advisory_lock_shared")) && waited < BusyTimeoutMs; waited += 100)
                QThread::msleep(100);
            if (!shared)
                problem = QStringLiteral("数据库正在另一个程序中恢复或初始化，请稍后再试");
        }
        return problem.isEmpty() ? Schema::checkAndUpgrade(db) : problem;
    });
    m_keepOpen = opened;
    return opened;
}

bool TdmMain::ConnectDatabaseFile(const QString &path)
{
    CloseDatabase();
    m_server = false;
    m_path = path;
    m_connectError.clear();
    useDriver(QStringLiteral("QSQLITE"));

    // The SQLite driver would quietly create a missing file; the program never does.
    const QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile()) {
        m_connectError = QStringLiteral("找不到数据库文件 %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (const QString foreign = FileModes::foreignOwnerRefusal(path); !foreign.isEmpty()) {
        m_connectError = foreign;
        return false;
    }

    // A restore or a clearing of data under way in another program is waited for, as a busy
    // database is; one that takes longer refuses the connection. A lock file that cannot be made
    // (a folder nobody may write into) leaves the database unlocked, and unreplaceable anyway.
    if (!m_sole &&
        m_lock.take(AppPaths::lockFileFor(path), FileLock::Mode::Shared, BusyTimeoutMs) == FileLock::Result::Busy) {
        m_connectError = QStringLiteral("数据库正在另一个程序中恢复或初始化，请稍后再试");
        return false;
    }
    FileModes::keepDatabasePrivate(path);

    QSqlDatabase db = conZt();
    db.setDatabaseName(path);
    // Busy timeout: a database another program holds for a moment (a backup being copied, a
    // second window saving) is waited for, up to five seconds, rather than refused at once; held
    // longer, the statement fails and says the file is in use.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db.open()) {
        m_connectError = SqlErrorText(db.lastError());
        releaseSharedLock();
        return false;
    }
    const bool opened = finishOpening([&] {
        // Rollback journal, deleted at each commit: the database is the one file zt000.mdb, whole
        // whenever no write is under way, so it can be copied, moved, backed up and replaced by
        // a restore on its own. (Write-ahead logging would keep committed data in zt000.mdb-wal
        // until a checkpoint: a copy of the file alone would miss it, and a restore would have to
        // carry or discard the -wal and -shm files.) A journal left beside the file means a write
        // was cut off; the next connection rolls it back before reading.
        // Set on every opening: only write-ahead logging is remembered in the file itself, so this
        // also turns a file another tool left in that mode back into one file (after a first read,
        // which is when SQLite learns the mode the file is in).
        // FULL: the journal is on the disk before the database is written and the database before
        // the journal goes, so a power cut during a save leaves the old or the new data, never a
        // damaged file. A save costs a few more disk flushes; wage data is worth them.
        SqlQuery::run(db, QStringLiteral("pragma synchronous = full"));
        SqlQuery(db, QStringLiteral("select count(*) from sqlite_master")).scalar();
        SqlQuery(db, QStringLiteral("pragma journal_mode = delete")).scalar();
        // The working database keeps a copy of itself before an upgrade (an older program
        // refuses the upgraded file).
        return Schema::checkAndUpgrade(db, true);
    });
    if (!opened)
        return false;
    // The file opened, as it is now at the path; a file put there later is another one. (SQLite
    // keeps the file it opened: one replaced since is caught by SQLITE_FCNTL_HAS_MOVED.)
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        m_fileKnown = true;
        m_device = quint64(st.st_dev);
        m_inode = quint64(st.st_ino);
    }
    return true;
}

bool TdmMain::finishOpening(const std::function<QString()> &steps)
{
    // Whatever goes wrong while opening ends here with its reason, never as an error that
    // escapes start-up.
    QString problem;
    try {
        problem = steps();
    } catch (const std::exception &e) {
        const auto *app = dynamic_cast<const AppError *>(&e);
        problem = app ? app->message() : QString::fromUtf8(e.what());
    }
    if (!problem.isEmpty()) {
        m_connectError = problem;
        CloseDatabase();
        return false;
    }
    const QSqlDatabase db = conZt();
    m_qryExec = std::make_unique<QSqlQuery>(db);
    m_qryExec2 = std::make_unique<QSqlQuery>(db);
    m_qryExec3 = std::make_unique<QSqlQuery>(db);
    return true;
}

QString TdmMain::connectFailureMessage() const
{
    return QStringLiteral("连接数据库库失败(") + m_connectError + QLatin1Char(')');
}

QString TdmMain::checkOperator(const QString &operno, const QString &password)
{
    m_pending = {};
    const QSqlDatabase db = conZt();
    // On SQLite, and on the owner's connection (which reads the password hashes and may do
    // everything anyway, so it stays), the password is checked against its stored hash.
    if (!m_server || ServerRoles::isOwner(db))
        return DatabaseLink::checkOperator(operno, password);
    SqlQuery name(db, QStringLiteral("select opername from operator where operno=:no"));
    name.bind(QStringLiteral(":no"), operno);
    const QString opername = name.scalar().toString();
    // The server itself checks the password: the operator's own login role signs in to it.
    QString role, failure;
    try {
        role = ServerRoles::loginRole(db, operno);
        failure = ServerRoles::tryLogin(db, role, password);
    } catch (const AppError &e) {
        failure = e.message();
    }
    // A failure is logged here; a sign-in by the operator's own role once it works, so that the
    // entry names them.
    if (!failure.isEmpty()) {
        try {
            AuditLog::record(db, {AuditKind::SignInFailed, opername, m_signInWhere, opername});
        } catch (const DbError &e) {
            qWarning("operation log not written at sign-in: %s", qUtf8Printable(e.message()));
        }
        return failure;
    }
    m_pending = {opername, role, password};
    return QString();
}

void TdmMain::operatorSignedIn(const QString &opername)
{
    const Pending pending = std::exchange(m_pending, Pending{});
    if (!m_server || pending.role.isEmpty() || pending.opername != opername)
        return;
    m_operatorRole = pending.role;
    m_operatorPassword = pending.password;
    if (!ConnectServer(m_config))
        throw AppError(m_connectError);
    try {
        AuditLog::record(conZt(), {AuditKind::SignIn, opername, QString(), opername});
    } catch (const DbError &e) {
        qWarning("operation log not written at sign-in: %s", qUtf8Printable(e.message()));
    }
}

QString TdmMain::SignInByName(const QString &opername, const QString &password)
{
    if (!isConnected())
        return QStringLiteral("数据库未连接");
    QStringList numbers;
    QString stored;
    {
        SqlQuery q(conZt(), QStringLiteral("select operno, opername from operator where opername=:name order by operno"));
        q.bind(QStringLiteral(":name"), opername).exec();
        while (q.next()) {
            numbers << q.value(0).toString();
            stored = q.value(1).toString();
        }
    }
    if (numbers.isEmpty())
        return QStringLiteral("没有操作员 %1").arg(opername);
    // Two accounts may share a name: the one whose password this is.
    QString failure;
    for (const QString &operno : numbers) {
        failure = checkOperator(operno, password);
        if (failure.isEmpty()) {
            try {
                operatorSignedIn(stored);
            } catch (const AppError &e) {
                return e.message();
            }
            return QString();
        }
    }
    return failure;
}

QString TdmMain::reconnectLost()
{
    // Only a connection that was open and not closed on purpose (a restore closes it for a moment).
    if (!m_server || !m_keepOpen)
        return QStringLiteral("数据库未连接");
    const bool opened = ConnectServer(m_config);
    m_keepOpen = true; // tried again at the next action while the server is still away
    return opened ? QString() : m_connectError;
}

bool TdmMain::signIn(const QString &opername, const QString &password, const QString &where, QString *failure,
                     QString *logFailure)
{
    const QSqlDatabase db = conZt();
    // On a server (but on the owner's connection) the server checks the password, as the
    // operator's own login role, and the connection becomes that role's.
    if (m_server && !ServerRoles::isOwner(db)) {
        m_signInWhere = where;
        const QString why = SignInByName(opername, password);
        m_signInWhere.clear();
        if (!why.isEmpty()) {
            // Said as on a file; the server's other reasons as they are.
            if (!Operators::nameExists(db, opername))
                *failure = QStringLiteral("没有名为“%1”的操作员").arg(opername);
            else if (why == QStringLiteral("密码不正确"))
                *failure = QStringLiteral("操作员“%1”的密码不正确").arg(opername);
            else
                *failure = why;
            return false;
        }
        SqlQuery stored(conZt(), QStringLiteral("select opername from operator where opername=:name order by operno"));
        stored.bind(QStringLiteral(":name"), opername);
        m_session.signIn(stored.scalar().toString(), QDate::currentDate());
        return true;
    }
    QString notLogged;
    const QString stored = Operators::signInByName(db, opername, password, where, &notLogged);
    if (logFailure)
        *logFailure = notLogged;
    if (stored.isEmpty()) {
        *failure = Operators::nameExists(db, opername) ? QStringLiteral("操作员“%1”的密码不正确").arg(opername)
                                                       : QStringLiteral("没有名为“%1”的操作员").arg(opername);
        return false;
    }
    m_session.signIn(stored, QDate::currentDate());
    return true;
}
