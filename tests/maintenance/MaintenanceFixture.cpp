/*
 * Helpers for the backup, restore and data initialisation tests. seed fills an open test database
 * with a few linked rows in each area. content and fileContent turn a database into one text, so a
 * database before and after a round trip can be compared as strings. readFile, writeFile and
 * writeZip build and read the inputs, and files lists what a run left in a folder. Failures throw
 * std::runtime_error rather than the program's AppError, and run, cli and cliPath only forward to
 * Cli.
 */
#include "tests/maintenance/MaintenanceFixture.h"

#include "store/Schema.h"
#include "store/Sql.h"

#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <QUuid>
#include <stdexcept>
#include <zip.h>

namespace Fixture {

// The order matters: the operators come before rolelist, which names them by opername, and "alter
// table gzdata add f1" comes before the gzdata rows that fill f1. The amounts agree with one
// another: je is price times sl (1.5 × 10 = 15 and 1.5 × 4 = 6), and those same 15 and 6 are each
// worker's f1 in the month's wages.
void seed(TestDb &t)
{
    t.exec("insert into operator(operno, opername, pwd) values('002', '王会计', '')");
    t.exec("insert into operator(operno, opername, pwd) values('003', '李出纳', '')");
    t.exec("insert into rolelist(opername, roleid) values('王会计', 1001)");
    t.exec("insert into rolelist(opername, roleid) values('李出纳', 1301)");
    t.exec("insert into depart(bmcode, bmname) values('001', '裁剪车间')");
    t.exec("insert into depart(bmcode, bmname) values('002', '缝纫车间')");
    t.exec("insert into worker(wkcode, wkname, bmcode, state) values('0001', '张三', '001', 0)");
    t.exec("insert into worker(wkcode, wkname, bmcode, state) values('0002', '李四', '002', 0)");
    t.exec("insert into jjgz(gzcode, gzname) values('0001', '男式衬衫')");
    t.exec("insert into jjgx(gzcode, gxcode, gxname, unit, price) values('0001', '01', '裁剪', '件', 1.5)");
    t.exec("insert into jjgxdef(gxcode, gxname, unit) values('0001', '锁边', '件')");
    t.exec("insert into jjdata(pid, dt, gzcode, gxcode, wkcode, price, sl, je, opername)"
           " values(1, '2015-01-03 00:00:00', '0001', '01', '0001', 1.5, 10, 15, 'admin')");
    t.exec("insert into jjdata(pid, dt, gzcode, gxcode, wkcode, price, sl, je, opername)"
           " values(2, '2015-01-04 00:00:00', '0001', '01', '0002', 1.5, 4, 6, 'admin')");
    t.exec("alter table gzdata add f1 float default 0");
    t.exec("insert into gzxm(xh, fname, xmname, ftype, fsize) values(1, 'f1', '计件工资', 0, '0')");
    t.exec("insert into gzxm_m(xyear, xmonth, xh, fname, xmname, ftype, fsize)"
           " values(2015, 1, 1, 'f1', '计件工资', 0, '0')");
    t.exec("insert into gzdata(xyear, xmonth, wkcode, f1) values(2015, 1, '0001', 15)");
    t.exec("insert into gzdata(xyear, xmonth, wkcode, f1) values(2015, 1, '0002', 6)");
    t.exec("insert into gzgs(xh, fname, gs, gsdesc, con, condesc) values(1, 'f1', 'JJe', '计件金额', '', '')");
    t.exec("insert into taxmap(name, map) values('默认', '{\"本期收入\":[\"f1\"]}')");
    t.exec("insert into taxperson(wkcode, dt, opername) values('0001', '2015-01-10 09:00:00', 'admin')");
}

QString content(const QSqlDatabase &db)
{
    QStringList tables;
    for (const QString &table : Schema::tableNames()) {
        // The table name goes through CheckedIdentifier because it is pasted into the SQL text,
        // not bound.
        SqlQuery q(db, QStringLiteral("select * from %1").arg(CheckedIdentifier(table)));
        q.exec();
        // Column names are taken from the query's record, so they come in the table's own column
        // order, and a different column order gives a different text.
        const QSqlRecord record = q.raw().record();
        QStringList columns;
        for (int c = 0; c < record.count(); ++c)
            columns << record.fieldName(c);
        QStringList rows;
        while (q.next()) {
            QStringList values;
            for (int c = 0; c < record.count(); ++c)
                values << q.value(c).toString();
            rows << values.join(QLatin1Char('|'));
        }
        // Rows are sorted so that the order SQLite returns them in does not matter; only the
        // content does.
        rows.sort();
        tables << table + QLatin1Char('(') + columns.join(QLatin1Char(',')) + QStringLiteral("): ") +
                      rows.join(QStringLiteral("; "));
    }
    // The schema version comes last, after every table, so a change of version alone also changes
    // the text.
    tables << QStringLiteral("version ") + QString::number(Schema::version(db));
    return tables.join(QLatin1Char('\n'));
}

QString fileContent(const QString &path)
{
    // A fresh UUID as the connection name keeps this connection apart from the test's own and from
    // any earlier call.
    const QString name = QUuid::createUuid().toString();
    QString text;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // When the file cannot be opened, the result is an empty string rather than an exception.
        if (db.open())
            text = content(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return text;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    int code = 0;
    // ZIP_TRUNCATE replaces any archive already at the path.
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        throw std::runtime_error("zip_open failed");
    for (const auto &entry : entries) {
        // Entries are added in the order given. Without ZIP_FL_OVERWRITE, a second entry with the
        // same name makes zip_file_add fail, and so throws.
        const QByteArray data = entry.second;
        // libzip reads the buffer when the archive is closed: give it its own copy.
        void *copy = malloc(size_t(qMax<qsizetype>(data.size(), 1)));
        memcpy(copy, data.constData(), size_t(data.size()));
        // The last argument 1 hands the copy to libzip, which frees it.
        zip_source_t *source = zip_source_buffer(za, copy, zip_uint64_t(data.size()), 1);
        if (!source || zip_file_add(za, entry.first.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("zip_file_add failed");
    }
    if (zip_close(za) < 0)
        throw std::runtime_error("zip_close failed");
}

QStringList files(const QString &folder)
{
    // QDir::Files leaves subfolders out; names are sorted.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    // The lock file of the programs working on the database stays beside it for good.
    names.removeAll(QStringLiteral("zt000.lock"));
    return names;
}

Run run(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    return Cli::runProgram(program, args, env);
}

QString cliPath()
{
    return Cli::path();
}

Run cli(const QStringList &args, const QProcessEnvironment &env)
{
    return Cli::run(args, env);
}

} // namespace Fixture
