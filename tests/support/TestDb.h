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

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TdmMain> m_dm;
};
