#pragma once

#include "store/DatabaseConfig.h"
#include "store/FileLock.h"
#include "store/Session.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <memory>

// The data module: the one database connection every window works on, three scratch
// queries for short statements, and the session of the signed-in operator, which it owns and
// links to its connection. The program makes one at start-up and hands its session() to the
// main window and, through the window registry (app/Forms.cpp), to every window.
class TdmMain : public QObject, private DatabaseLink {
    Q_OBJECT
public:
    explicit TdmMain(QObject *parent = nullptr);
    ~TdmMain() override;

    // Opens data/zt000.mdb in the executable directory. Never creates a database: a missing
    // file, a file that is not a database or one without our tables fails. On failure the
    // reason is kept (connectFailureMessage) and false is returned.
    //
    // Every connection of the program is opened here, with the same SQLite settings: a rollback
    // journal deleted at commit, synchronous = full, and a busy timeout (see the .cpp for why).
    //
    // While the connection is open the data module holds a shared lock on the lock file beside
    // the database (data/zt000.lock), so that a restore or a clearing of data in another program
    // is refused while this one works on the database; one under way elsewhere is waited for up
    // to BusyTimeoutMs. Opening also takes group's and others' rights away from the database and
    // its folder.
    //
    // config.ini may name a PostgreSQL server instead ([Database] Driver=PostgreSQL, see
    // store/DatabaseConfig.h): the connection then goes there, and the claims are advisory locks
    // on the server, held by the connection, so that they hold across PCs.
    bool ConnectDatabase();
    // The database of a folder laid out like the application folder: its config.ini decides
    // between data/zt000.mdb there and a server.
    bool ConnectFolder(const QString &dir);
    bool ConnectDatabaseFile(const QString &path);
    bool ConnectServer(const DatabaseConfig &config);
    bool isServer() const { return m_server; }
    // The server password when libpq finds none of its own (asked once by the sign-in); it is
    // handed to the driver at each opening and never written anywhere.
    void setServerPassword(const QString &password) { m_serverPassword = password; }
    void CloseDatabase();
    bool isConnected() const;

    // How long a statement waits for a database another connection holds before it fails.
    static constexpr int BusyTimeoutMs = 5000;

    QString lastConnectError() const { return m_connectError; }
    // "连接数据库库失败(" + reason + ")", the message start-up shows.
    QString connectFailureMessage() const;
    QString databasePath() const { return m_path; }

    QSqlDatabase conZt() const;
    QSqlQuery &qryExec() { return *m_qryExec; }
    QSqlQuery &qryExec2() { return *m_qryExec2; }
    QSqlQuery &qryExec3() { return *m_qryExec3; }

    // The operator, the business date and the permissions, set by sign-in and re-sign-in only.
    Session &session() { return m_session; }
    const Session &session() const { return m_session; }

    // Signs an operator in by name and password where no sign-in dialog is shown (the command
    // line): Operators::signInByName checks the password and logs a failed attempt with where
    // (what is run); the session is then the operator's, with today as the business date, and
    // whatever is logged names the operator. False, with the reason in *failure, when no account
    // of the name has the password; why the failure could not be logged goes to *logFailure.
    bool signIn(const QString &opername, const QString &password, const QString &where, QString *failure,
                QString *logFailure = nullptr);

private:
    QSqlDatabase linkedDatabase() const override { return conZt(); }
    QString linkedPath() const override { return m_path; }
    bool openLink(const QString &path) override { return m_server ? ConnectServer(m_config) : ConnectDatabaseFile(path); }
    void closeLink() override { CloseDatabase(); }
    QString linkFailure() const override { return m_connectError; }
    bool claimSole(const QString &path) override;
    void releaseSole() override;
    bool linkReplaced() const override;

    // Gives up the lock unless the database is claimed for this program alone.
    void releaseSharedLock();
    // The connection, made again when the back end changes.
    QSqlDatabase useDriver(const QString &driver);
    bool serverLock(const char *function);
    // Runs the checks of a connection just opened: the problem they return or throw closes it
    // again and becomes lastConnectError(); without one the scratch queries are made.
    bool finishOpening(const std::function<QString()> &steps);

    QString m_connectionName;
    QString m_path;
    QString m_connectError;
    std::unique_ptr<QSqlQuery> m_qryExec, m_qryExec2, m_qryExec3;
    FileLock m_lock;
    bool m_sole = false;
    // The file the connection opened (device and inode), to notice a file put in its place.
    bool m_fileKnown = false;
    quint64 m_device = 0, m_inode = 0;
    bool m_server = false;
    DatabaseConfig m_config;
    QString m_serverPassword;
    Session m_session{*this};
};
