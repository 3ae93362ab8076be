#pragma once

#include "store/PermissionId.h"

#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

// How a session reaches its database: the connection it works on, closed for a moment and
// opened again when a restore replaces the file. The data module (TdmMain) is the SQLite one;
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

    // Sign-in and re-sign-in: the operator's name (what follows the first "]" of the sign-in
    // dialog's selector) and the chosen date replace the old ones; then signedIn().
    void signIn(const QString &operatorName, const QDate &businessDate);

    // A restore replaces the database file under the session: the connection is closed
    // (databaseClosing() first), the file replaced, then opened again (databaseOpened() when it
    // opens). openDatabase returns false with the reason in lastConnectError().
    void closeDatabase();
    bool openDatabase(const QString &path);
    QString lastConnectError() const;

signals:
    void signedIn();
    void databaseClosing();
    void databaseOpened();

private:
    DatabaseLink &m_link;
    QString m_operatorName;
    QDate m_businessDate;
};
