#pragma once

#include <QSqlDatabase>
#include <QString>

// Which back end a program folder works on, from config.ini:
//
//   [Database]
//   Driver=SQLite          (default: data/zt000.mdb in the folder)
//   Driver=PostgreSQL
//   Connection=host=db.factory.lan port=5432 dbname=jjgz user=clerk1 sslmode=prefer
//
// Connection is a libpq connection string. It never holds a password: libpq finds one in
// ~/.pgpass, PGPASSFILE or a service file, or the program asks for it.
struct DatabaseConfig {
    bool server = false;
    QString connection;

    static DatabaseConfig readFrom(const QString &configFile);
    // config.ini of the application folder.
    static DatabaseConfig current();
    // Written into a folder's config.ini (tests, migrate's target folder).
    void writeTo(const QString &configFile) const;

    // The connection string with any password left out, for messages.
    QString shown() const;
    // Any text with the passwords of connection strings in it masked (***), in every form libpq
    // takes one: password=..., postgresql://user:password@..., ?password=....
    static QString masked(const QString &text);
    static bool holdsPassword(const QString &connection);
    // Why the setting cannot be used (a password in it, an unknown driver, no connection);
    // empty when it can.
    QString problem() const;

    static QString sqliteName() { return QStringLiteral("SQLite"); }
    static QString serverName() { return QStringLiteral("PostgreSQL"); }

    // How connectFailureText begins when the server wants a (other) password.
    static QString passwordRefusedText() { return QStringLiteral("数据库服务器拒绝了用户名或密码"); }
    // The server's connection failure in plain Chinese, its own words in brackets.
    static QString connectFailureText(const QString &serverText);

    // A server connection under the given Qt connection name, opened with the setting and the
    // password (empty: libpq finds it). The caller removes the connection.
    bool openServer(const QString &connectionName, const QString &password, QString *failure) const;

    QString unknownDriver; // set by readFrom when Driver names neither back end
};
