#pragma once

#include "app/MainDM.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

// A fresh database in a temporary folder laid out like the executable directory, made by
// the same code as "jjgz-cli init-db". The folder becomes the executable directory for the
// test (config.ini lands there too) and the test's own data module is connected to it.
//
// With JJGZ_TEST_PG set to a libpq connection string, the database is a new schema on that
// server instead, named in the folder's config.ini (so jjgz-cli --dir finds it too), and
// dropped at the end.
class TestDb {
public:
    explicit TestDb(const QString &adminPassword = QString());
    ~TestDb();

    QSqlDatabase db() const { return m_dm->conZt(); }
    TdmMain &dm() { return *m_dm; }
    // Signed in as admin on 2015-01-03; a test signs in again for another operator or date.
    Session &session() { return m_dm->session(); }
    QString dir() const { return m_dir.path(); }

    // Seeding: a row into a table, values bound.
    void insert(const QString &table, const QVariantMap &values);
    // A statement written by the test itself.
    void exec(const QString &sql);
    QVariant scalar(const QString &sql);
    int count(const QString &table);

    // The server the suite runs on (JJGZ_TEST_PG), empty for SQLite.
    static QString serverConnection();
    static bool onServer() { return !serverConnection().isEmpty(); }
    // A new empty schema on the test server and the connection string that works in it; the
    // schema is dropped by dropServerSchema.
    static QString newServerSchema(QString *schema);
    static void dropServerSchema(const QString &schema);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TdmMain> m_dm;
    QString m_schema;
};
