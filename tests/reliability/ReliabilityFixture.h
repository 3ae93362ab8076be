#pragma once

#include "tests/support/CliRun.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// What the crash, fault and bad-input tests share: seeded databases, application folders made
// from them, the checks a database file must pass after anything happened to it, and runs of
// jjgz-cli and of the test driver.
namespace Rel {

// The month every seeded database holds wages for, and the one before it.
constexpr int Year = 2015;
constexpr int Month = 1;
// Piece-work records each seeded worker has in the month.
constexpr int PiecesPerWorker = 3;

// A delivered database at path with a factory's worth of data: ten departments, the workers
// (codes 0001...), a spec with three priced processes, piece-work for every worker in 2015-01,
// wage items f1 计件工资 (= JJe), f2 津贴 (typed), f3 应发工资 (= f1 + f2), f4 备注 (text),
// and the months 2014-12 (calculated) and 2015-01 (prepared, allowances typed, not calculated:
// a calculation changes every line).
void makeWageDatabase(const QString &path, int workers);

// The same database without any wage records or snapshots: removing an item drops its column.
void makeItemDatabase(const QString &path, int workers);

// dir laid out as an application folder whose data/zt000.mdb is a copy of seed; whatever else
// data/ held is removed.
void resetAppDir(const QString &dir, const QString &seed);
QString databaseIn(const QString &dir);

// A digest of everything the database holds: every row of every table of the program (in a
// fixed order, so the same content gives the same digest however the rows were written), the
// columns of gzdata and the schema version.
QByteArray digest(const QSqlDatabase &db);

// The wage item columns (f<n>) of gzdata, in table order.
QStringList itemColumns(const QSqlDatabase &db);

// The state of a database file as the program finds it at start-up: opened through the data
// module (the start-up check, which also rolls back what a killed writer left behind), then
// PRAGMA integrity_check and the digest. extra, when given, runs further checks on the open
// connection and returns a problem or empty text.
struct Inspection {
    QString problem; // empty: opened, integrity "ok", extra found nothing
    QByteArray digest;
    bool sound() const { return problem.isEmpty(); }
};
Inspection inspect(const QString &file, const std::function<QString(const QSqlDatabase &)> &extra = {});

// Digest of a file's database, or empty when it does not open.
QByteArray fileDigest(const QString &file);

// Byte content of a file (empty when missing).
QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

// Files of a folder (hidden ones too), sorted, but the database's lock file zt000.lock.
QStringList files(const QString &folder);

// A backup archive that is complete: one entry zt000.mdb whose database passes inspect().
// Returns the problem or empty text; *content gets the digest of the archived database.
QString checkArchive(const QString &archive, QByteArray *content);

// The test driver (tests/reliability/ReliabilityDriver.cpp).
QString driverPath();

using Run = Cli::Result;
Run run(const QString &program, const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), int timeoutMs = 120000);

// Whole numbers from the environment (the long run raises the counts), or the default.
int envInt(const char *name, int fallback);

} // namespace Rel
