#include "tests/reliability/ReliabilityFixture.h"

#include "app/MainDM.h"
#include "maintenance/BackupArchive.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/DbDate.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "wages/Formulas.h"
#include "wages/WageItems.h"
#include "wages/WageSheet.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <stdexcept>
#include <zip.h>

namespace Rel {

namespace {

// Pads to at least four digits: 7 gives "0007" and 123 gives "0123", while 12345 stays "12345"
// because the width is only a minimum.
QString code(int n)
{
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

// Everything up to the commit goes through one Transaction, so the master data and piece-work are
// written as one unit before the wage items and formulas are added.
void seed(TdmMain &dm, int workers)
{
    const QSqlDatabase db = dm.conZt();
    {
        Transaction t(db);
        // Department codes run from 001 to 010, the range that worker department codes map into
        // below.
        for (int d = 1; d <= 10; ++d)
            SqlQuery(db, QStringLiteral("insert into depart(bmcode, bmname) values(:c, :n)"))
                .bind(QStringLiteral(":c"), QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0')))
                .bind(QStringLiteral(":n"), QStringLiteral("车间%1").arg(d))
                .exec();
        SqlQuery::run(db, QStringLiteral("insert into jjgz(gzcode, gzname) values('0001', '男式衬衫')"));
        // Process codes "01".."03" are priced 0.75, 1.25 and 1.75 by 0.5*p+0.25. The piece-work
        // loop uses the same formula with k, so each record's price matches its catalogue process.
        for (int p = 1; p <= 3; ++p)
            SqlQuery(db, QStringLiteral("insert into jjgx(gzcode, gxcode, gxname, unit, price)"
                                        " values('0001', :c, :n, '件', :p)"))
                .bind(QStringLiteral(":c"), QStringLiteral("0%1").arg(p))
                .bind(QStringLiteral(":n"), QStringLiteral("工序%1").arg(p))
                .bind(QStringLiteral(":p"), 0.5 * p + 0.25)
                .exec();
        // Both statements are prepared once and re-bound for each row instead of being rebuilt for
        // every insert.
        SqlQuery worker(db, QStringLiteral("insert into worker(wkcode, wkname, bmcode, sex, indate, gztp, state)"
                                           " values(:c, :n, :b, :s, '2010-03-01 00:00:00', 0, 0)"));
        SqlQuery piece(db, QStringLiteral("insert into jjdata(pid, dt, gzcode, gxcode, wkcode, price, sl, je, opername)"
                                          " values(:pid, :dt, '0001', :gx, :wk, :price, :sl, :je, 'admin')"));
        // pid counts across all workers, so record ids run from 1 to workers*PiecesPerWorker with
        // no gaps.
        int pid = 0;
        for (int w = 1; w <= workers; ++w) {
            // Worker w goes to department (w % 10) + 1, so worker 1 is in 002 and worker 10 is in
            // 001. Sex alternates with the parity of w.
            worker.bind(QStringLiteral(":c"), code(w))
                .bind(QStringLiteral(":n"), QStringLiteral("工人%1").arg(w))
                .bind(QStringLiteral(":b"), QStringLiteral("%1").arg(w % 10 + 1, 3, 10, QLatin1Char('0')))
                .bind(QStringLiteral(":s"), w % 2 ? QStringLiteral("男") : QStringLiteral("女"))
                .exec();
            for (int k = 1; k <= PiecesPerWorker; ++k) {
                const double price = 0.5 * k + 0.25;
                // Worked example for w=1, k=1: sl = (7+3)%50+1 = 11, price 0.75, je = 8.25, and
                // the date is day (1+1)%28+1 = 3. Days stay within 1..28, so every date is valid
                // in any month.
                const double sl = (w * 7 + k * 3) % 50 + 1;
                piece.bind(QStringLiteral(":pid"), ++pid)
                    .bind(QStringLiteral(":dt"), DbDateText(QDate(Year, Month, (w + k) % 28 + 1)))
                    .bind(QStringLiteral(":gx"), QStringLiteral("0%1").arg(k))
                    .bind(QStringLiteral(":wk"), code(w))
                    .bind(QStringLiteral(":price"), price)
                    .bind(QStringLiteral(":sl"), sl)
                    .bind(QStringLiteral(":je"), price * sl)
                    .exec();
            }
        }
        t.commit();
    }
    // The same WageItem is reused. ftype and fsize are set only before the fourth add, so the
    // first three items keep their defaults. The returned f1 and f3 supply the column names that
    // the formulas are attached to.
    WageItem item;
    item.xmname = QStringLiteral("计件工资");
    const WageItem f1 = WageItems::add(db, item);
    item.xmname = QStringLiteral("津贴");
    WageItems::add(db, item);
    item.xmname = QStringLiteral("应发工资");
    const WageItem f3 = WageItems::add(db, item);
    item.xmname = QStringLiteral("备注");
    item.ftype = 1;
    item.fsize = QStringLiteral("20");
    WageItems::add(db, item);
    // f1 gets the formula JJe and f3 gets f1+f2. f2 and f4 get no formula, so their values come
    // only from the update below.
    FormulaRow formula;
    formula.fname = f1.fname;
    formula.gs = QStringLiteral("JJe");
    Formulas::add(db, formula);
    formula.fname = f3.fname;
    formula.gs = QStringLiteral("f1+f2");
    Formulas::add(db, formula);

    // December calculated; January prepared with the allowances typed in.
    WageSheet december(db);
    // December of the year before the seeded month is loaded, calculated and saved as a finished
    // month.
    december.load({Year - 1, 12});
    december.calculate();
    december.save();
    // January is only prepared, so its wage lines exist for the update. f2 becomes 100 + (rowid %
    // 7) * 10, for example rowid 3 gives 130, and f4 gets the text '7'.
    WageSheet::PrepareWageMonth(db, {Year, Month});
    SqlQuery(db, QStringLiteral("update gzdata set f2 = 100 + (rowid % 7) * 10, f4 = '7'"
                                " where xyear = :y and xmonth = :m"))
        .bind(QStringLiteral(":y"), Year)
        .bind(QStringLiteral(":m"), Month)
        .exec();
}

// Removing any earlier file first keeps stale content out of the new database. A failed connection
// throws std::runtime_error carrying the data module's error text.
void makeSeeded(const QString &path, int workers, bool wages)
{
    QFile::remove(path);
    Schema::createDatabaseFile(path, QString());
    TdmMain dm;
    if (!dm.ConnectDatabaseFile(path))
        throw std::runtime_error(dm.lastConnectError().toStdString());
    seed(dm, workers);
    // For an item database, the wage records and the gzxm_m rows are deleted after seeding, so the
    // items and formulas remain without any month data.
    if (!wages) {
        SqlQuery::run(dm.conZt(), QStringLiteral("delete from gzdata"));
        SqlQuery::run(dm.conZt(), QStringLiteral("delete from gzxm_m"));
    }
    // The vacuum runs last so the pages freed by the deletes are dropped and the seed file is
    // compact.
    SqlQuery::run(dm.conZt(), QStringLiteral("vacuum"));
}

} // namespace

void makeWageDatabase(const QString &path, int workers)
{
    makeSeeded(path, workers, true);
}

void makeItemDatabase(const QString &path, int workers)
{
    makeSeeded(path, workers, false);
}

QString databaseIn(const QString &dir)
{
    return AppPaths::databaseFileIn(dir);
}

// The whole data folder is removed first. QFile::copy does not overwrite an existing target, so
// without this step a second reset of the same folder would fail.
void resetAppDir(const QString &dir, const QString &seed)
{
    const QString data = QDir(dir).filePath(QStringLiteral("data"));
    QDir(data).removeRecursively();
    QDir().mkpath(data);
    if (!QFile::copy(seed, databaseIn(dir)))
        throw std::runtime_error("cannot copy the seed database");
    // Explicit owner read/write permissions make the copy writable for the tests, whatever mode
    // the seed file had.
    QFile::setPermissions(databaseIn(dir), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

QStringList itemColumns(const QSqlDatabase &db)
{
    QStringList columns;
    SqlQuery q(db, QStringLiteral("select name from pragma_table_info('gzdata') order by cid"));
    q.exec();
    while (q.next())
        if (WageItems::isItemColumnName(q.value(0).toString()))
            columns << q.value(0).toString();
    return columns;
}

// Tables are visited in Schema::tableNames order. Each table contributes its name and column
// header, then its rows as strings sorted so that insertion order does not matter. The schema
// version is hashed last.
QByteArray digest(const QSqlDatabase &db)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &table : Schema::tableNames()) {
        // The table name passes through CheckedIdentifier before it is pasted into the SQL text.
        SqlQuery q(db, QStringLiteral("select * from %1").arg(CheckedIdentifier(table)));
        q.exec();
        const QSqlRecord record = q.raw().record();
        QStringList header;
        for (int c = 0; c < record.count(); ++c)
            header << record.fieldName(c);
        QStringList rows;
        while (q.next()) {
            QString row;
            for (int c = 0; c < record.count(); ++c) {
                const QVariant v = q.value(c);
                // The type matters too: 7 and '7' are different values.
                row += v.isNull() ? QStringLiteral("\x01null") : QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString();
                row += QLatin1Char('\x02');
            }
            rows << row;
        }
        rows.sort();
        hash.addData(table.toUtf8() + '(' + header.join(QLatin1Char(',')).toUtf8() + ")\n");
        for (const QString &row : std::as_const(rows))
            hash.addData(row.toUtf8() + '\n');
    }
    hash.addData("version " + QByteArray::number(Schema::version(db)));
    // Only the first 16 hex characters are returned, which are the first 8 bytes of the SHA-256.
    return hash.result().toHex().left(16);
}

// The problem text says which stage failed: the connection, the integrity check, an AppError while
// reading, or the extra check. digest is filled only once integrity_check has returned exactly
// "ok". Exceptions other than AppError are not caught here.
Inspection inspect(const QString &file, const std::function<QString(const QSqlDatabase &)> &extra)
{
    Inspection result;
    TdmMain dm;
    if (!dm.ConnectDatabaseFile(file)) {
        result.problem = QStringLiteral("the start-up check refuses it: ") + dm.lastConnectError();
        return result;
    }
    try {
        SqlQuery check(dm.conZt(), QStringLiteral("pragma integrity_check"));
        check.exec();
        QStringList lines;
        while (check.next())
            lines << check.value(0).toString();
        // A sound database yields the single row "ok". Anything else is joined with "; " and cut
        // to 500 characters so a badly damaged file cannot flood the report.
        if (lines != QStringList{QStringLiteral("ok")}) {
            result.problem = QStringLiteral("integrity_check: ") + lines.join(QStringLiteral("; ")).left(500);
            return result;
        }
        result.digest = digest(dm.conZt());
        if (extra)
            result.problem = extra(dm.conZt());
    } catch (const AppError &e) {
        result.problem = QStringLiteral("reading it fails: ") + e.message();
    }
    return result;
}

// This is empty whenever inspect stopped before computing the digest.
QByteArray fileDigest(const QString &file)
{
    return inspect(file).digest;
}

// A missing or unreadable file gives the same empty result as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Both a failed open and a short write throw, so callers never continue with a partly written
    // file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QStringList files(const QString &folder)
{
    // Only regular files are listed, hidden ones included, sorted by name. A leftover journal or
    // -wal file therefore shows up as an extra name.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    // The lock file of the programs working on the database stays beside it for good.
    names.removeAll(QStringLiteral("zt000.lock"));
    return names;
}

// Returns an empty string on success. Any failure before extraction is reported as text, while
// writeFile can still throw.
QString checkArchive(const QString &archive, QByteArray *content)
{
    int code = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency when opening, so structural
    // damage shows up here.
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za)
        return QStringLiteral("does not open as a ZIP file (libzip error %1)").arg(code);
    QString problem;
    QByteArray bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    // The archive must have exactly one entry, at index 0, named BackupArchive::EntryName. A
    // second entry or a different name fails here.
    if (zip_get_num_entries(za, 0) != 1 || zip_stat_index(za, 0, 0, &st) != 0 ||
        qstrcmp(st.name, BackupArchive::EntryName) != 0) {
        problem = QStringLiteral("does not hold exactly the entry zt000.mdb");
    } else if (zip_file_t *entry = zip_fopen_index(za, 0, 0)) {
        // The entry is read in 64 KiB chunks. zip_fread returns 0 at the end of the entry and a
        // negative value when reading fails, for example on a CRC mismatch.
        char buffer[1 << 16];
        for (;;) {
            const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
            if (n < 0) {
                problem = QStringLiteral("its entry does not read back");
                break;
            }
            if (n == 0)
                break;
            bytes.append(buffer, qsizetype(n));
        }
        zip_fclose(entry);
    } else {
        problem = QStringLiteral("its entry does not open");
    }
    // zip_discard closes the read-only archive without writing anything back.
    zip_discard(za);
    if (!problem.isEmpty())
        return problem;
    // The temporary folder lives until this function returns, after inspect has closed its own
    // connection to the copy.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("zt000.mdb"));
    writeFile(copy, bytes);
    const Inspection state = inspect(copy);
    if (!state.sound())
        return QStringLiteral("its database: ") + state.problem;
    // content receives the digest only when the archived database is sound.
    if (content)
        *content = state.digest;
    return QString();
}

QString driverPath()
{
    // The result is empty when the variable is not set.
    return qEnvironmentVariable("JJGZ_REL_DRIVER");
}

Run run(const QString &program, const QStringList &args, const QProcessEnvironment &env, int timeoutMs)
{
    // The program runs with empty standard input.
    return Cli::runProgram(program, args, env, QByteArray(), timeoutMs);
}

int envInt(const char *name, int fallback)
{
    bool ok = false;
    // ok stays false when the variable is unset or not an integer, so a variable set to "0" still
    // counts as a real value.
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

} // namespace Rel
