#pragma once

#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Fixtures of the backup, restore and data initialisation tests.
namespace Fixture {

// A little of everything: operators and permissions, departments and workers, specs and
// processes, piece-work, wage items (f1 as a column of gzdata), a month of wages, a formula.
void seed(TestDb &t);

// Every row of every table and the schema version, as one text: two databases with the same
// content give the same text.
QString content(const QSqlDatabase &db);
// The same for a database file, opened read-only beside the program's connection.
QString fileContent(const QString &path);

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

// A ZIP archive with the entries given (name, content), through libzip.
void writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries);

// Files of a folder, sorted (hidden ones too), but the database's lock file zt000.lock.
QStringList files(const QString &folder);

using Run = Cli::Result;
// Runs a program and waits for it; -1 as exit code when it did not end normally.
Run run(const QString &program, const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
// jjgz-cli with the arguments.
Run cli(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
QString cliPath();

} // namespace Fixture
