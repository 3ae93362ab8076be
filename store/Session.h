#pragma once

#include "store/PermissionId.h"

#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <functional>

// How a session reaches its database: the connection it works on, closed for a moment and
// opened again when a restore replaces the file, and how it shares the database with other
// programs. The data module (TdmMain) is the SQLite one, which locks a file beside the database;
// another back end would be a further implementation behind the same calls.
class DatabaseLink {
public:
    virtual ~DatabaseLink() = default;

    virtual QSqlDatabase linkedDatabase() const = 0;
    // The database file the connection was last opened on (empty before the first opening).
    virtual QString linkedPath() const = 0;
    // Opens the file; false with the reason in linkFailure().
    virtual bool openLink(const QString &path) = 0;
    virtual void closeLink() = 0;
    virtual QString linkFailure() const = 0;

    // Every program with the database open holds a shared claim on it. claimSole makes the claim
    // this program's alone (the database of path, or the linked one for an empty path), kept
    // across a close and a reopening until releaseSole; false while another program has the
    // database open.
    virtual bool claimSole(const QString &path) = 0;
    virtual void releaseSole() = 0;
    // True when the file at the linked path is no longer the one the connection has open:
    // another program replaced or removed it.
    virtual bool linkReplaced() const = 0;

    // Checks the password of the operator with this number and leaves an entry in the operation
    // log either way. Empty text when it matches, otherwise the reason ("密码不正确"). Here:
    // against the stored hash. A server link (but on the owner's connection) has the server
    // check it, as the operator's own login role, and works as that role once the operator has
    // signed in (operatorSignedIn).
    virtual QString checkOperator(const QString &operno, const QString &password);
    virtual void operatorSignedIn(const QString &opername) { Q_UNUSED(opername); }
    // The signed-in operator changed their password: a server link opens the connection again
    // with the new one (after the server restarted, say). Kept in memory only.
    virtual void operatorPasswordChanged(const QString &password) { Q_UNUSED(password); }
};

// The signed-in operator at work on one database: the database, who is signed in
// (CurrentOperatorName), the business date chosen at sign-in (BusinessDate) and what they
// may do (hasPermission). The program has one Session, owned by the data module; every window,
// dialog and command reads it when it needs one of these, so a re-sign-in is seen everywhere at
// once. Only signIn changes the operator and the date.
//
// Windows opened from the main window are built with it:
//
//   TfrmGzSum::TfrmGzSum(Session &session, QWidget *parent)
//       : MdiChild(parent), m_db(session.database())
//
// and a window that acts for the operator keeps the session and asks it at the moment it acts
// (TfrmGzData's print commands test hasPermission when they are chosen).
class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(DatabaseLink &link, QObject *parent = nullptr);

    // The connection every window and service of the session works on.
    QSqlDatabase database() const;
    QString databasePath() const;

    QString CurrentOperatorName() const { return m_operatorName; }
    QDate BusinessDate() const { return m_businessDate; }

    // The operator named admin, in any letter case.
    bool isAdministrator() const;
    // True for the administrator; otherwise when the operator has been granted the id.
    bool hasPermission(PermissionId id) const;

    // The sign-in dialog's check of an operator's password (see DatabaseLink::checkOperator):
    // empty text when it matches, otherwise the reason.
    QString checkSignIn(const QString &operno, const QString &password);
    // Sign-in and re-sign-in: the operator's name (what follows the first "]" of the sign-in
    // dialog's selector) and the chosen date replace the old ones; then signedIn(). After a
    // check on a server the connection becomes the operator's own (throws AppError when the
    // server cannot be reached then).
    void signIn(const QString &operatorName, const QDate &businessDate);
    // The signed-in operator's password was changed (see DatabaseLink::operatorPasswordChanged).
    void passwordChanged(const QString &password) { m_link.operatorPasswordChanged(password); }

    // A restore replaces the database file under the session: the connection is closed
    // (databaseClosing() first), the file replaced, then opened again (databaseOpened() when it
    // opens). openDatabase returns false with the reason in lastConnectError().
    void closeDatabase();
    bool openDatabase(const QString &path);
    QString lastConnectError() const;

    // Replacing the database or clearing data while another program works on it would leave that
    // program on data that is gone. SoleUse holds the database for this program alone while it
    // lives; it throws AppError(openElsewhereText()) while another program has it open.
    class SoleUse {
    public:
        explicit SoleUse(Session &session, const QString &path = QString());
        ~SoleUse();
        SoleUse(const SoleUse &) = delete;
        SoleUse &operator=(const SoleUse &) = delete;

    private:
        Session &m_session;
    };
    static QString openElsewhereText();

    // The windows shown on this session (the main window's children). A restore or a clearing of
    // data closes them first, so that none goes on with data that is gone: ask == true asks
    // wherever typed values would be lost. False when the user keeps them: nothing is closed.
    // Without a closer (the command line) there is nothing to close.
    void setViewCloser(std::function<bool(bool ask)> closer);
    bool closeViews(bool ask);

    // The database file was replaced under the connection (see DatabaseLink::linkReplaced).
    bool databaseReplaced() const;
    // Closes the connection and opens the file now at the path.
    bool reconnect();

signals:
    void signedIn();
    void databaseClosing();
    void databaseOpened();

private:
    DatabaseLink &m_link;
    std::function<bool(bool)> m_viewCloser;
    QString m_operatorName;
    QDate m_businessDate;
};
