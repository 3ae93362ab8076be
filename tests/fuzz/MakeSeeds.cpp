// Writes the seed files of the reader fuzz targets from a demo factory's database, through the
// program's own writers: its piece-work register as .xls and .xlsx (the columns 计件数据录入
// exports) and as CSV in the encodings clerks' files come in, the database as a backup holds
// it, and a config.ini as the program leaves it. Run it again when a writer changes:
//   fuzz_make_seeds tests/fuzz/seeds
// (the folder gets xls/, xlsx/, csv/, restore/ and config/; template/ holds rep/gzbar.frf).

#include "app/DemoData.h"
#include "maintenance/BackupArchive.h"
#include "shell/ExcelExport.h"
#include "store/AppError.h"
#include "store/IniFile.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstdio>
#include <zip.h>

namespace {

// Writes the bytes whole, replacing any file there. A failed open or a short write throws
// AppError, which main reports, and it then exits with 1.
void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw AppError(QStringLiteral("cannot write ") + path);
}

// Dates become ISO text such as yyyy-MM-dd, and every other value becomes its toString. A field
// holding a comma, a quote or a newline is quoted with its quotes doubled, so a"b becomes "a""b".
QString csvField(const QVariant &v)
{
    QString t = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString();
    if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')))
        t = QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return t;
}

// The parts of a workbook joined by NUL bytes, as fuzz_xlsx takes them to pack itself.
QByteArray workbookParts(const QString &xlsx)
{
    int error = 0;
    // Opened read-only: the workbook just written is only taken apart, never changed.
    zip_t *zip = zip_open(QFile::encodeName(xlsx).constData(), ZIP_RDONLY, &error);
    if (!zip)
        throw AppError(QStringLiteral("cannot open ") + xlsx);
    QByteArray joined;
    // These are the spreadsheet target's five part names in its order. That target gives the nth
    // NUL-separated piece the nth name, so the order here must match.
    for (const char *name : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml",
                             "xl/_rels/workbook.xml.rels"}) {
        zip_stat_t st;
        // zip_stat gives the unpacked size the buffer needs. A missing part throws instead of
        // being skipped, because a gap would shift every later part onto the wrong name.
        zip_file_t *f = zip_stat(zip, name, 0, &st) == 0 ? zip_fopen(zip, name, 0) : nullptr;
        if (!f)
            throw AppError(QStringLiteral("no part ") + QString::fromLatin1(name));
        // The buffer is left unfilled because zip_fread overwrites it; a short read throws.
        QByteArray part(qsizetype(st.size), Qt::Uninitialized);
        if (zip_fread(f, part.data(), st.size) != zip_int64_t(st.size))
            throw AppError(QStringLiteral("cannot read ") + QString::fromLatin1(name));
        zip_fclose(f);
        // The NUL goes between parts only, so five parts give four separators, and an empty part
        // still keeps its place.
        if (!joined.isEmpty())
            joined += '\0';
        joined += part;
    }
    // The archive is closed without writing anything back.
    zip_discard(zip);
    return joined;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A wrong argument count exits with 2, apart from the 1 used for failures.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS-FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    try {
        // The database is built in a temporary folder that is removed when this scope ends; only
        // copies and exports reach the corpus.
        QTemporaryDir work;
        const QString file = work.filePath(QStringLiteral("zt000.mdb"));
        Schema::createDatabaseFile(file, QStringLiteral("seed-admin"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(file);
        if (!db.open())
            throw AppError(QStringLiteral("cannot open the database"));
        DemoData::fill(db, DemoData::defaultMonth(QDate(2015, 3, 15)));

        // The register as exported: a handful of records, enough to show every kind of cell.
        ExportTable table;
        // The third value of each column is its number format: a date format, none for text, and
        // fixed or optional decimals for price, quantity and amount.
        table.columns = {{QStringLiteral("日期"), 100, ExcelDateFormat},
                         {QStringLiteral("部门名称"), 100, {}},
                         {QStringLiteral("员工姓名"), 80, {}},
                         {QStringLiteral("产品规格"), 100, {}},
                         {QStringLiteral("工序名称"), 211, {}},
                         {QStringLiteral("单位"), 60, {}},
                         {QStringLiteral("单价"), 60, QStringLiteral("0.0000")},
                         {QStringLiteral("数量"), 60, QStringLiteral("0.####")},
                         {QStringLiteral("金额"), 120, QStringLiteral("0.00")}};
        QSqlQuery q(db);
        // The left joins keep a record whose worker, department, spec or process is missing, with
        // empty names. Ordering by pid with limit 6 makes each run pick the same records.
        if (!q.exec(QStringLiteral(
                "select d.dt, p.bmname, w.wkname, g.gzname, x.gxname, x.unit, d.price, d.sl, d.je from jjdata d "
                "left join worker w on w.wkcode=d.wkcode left join depart p on p.bmcode=w.bmcode "
                "left join jjgz g on g.gzcode=d.gzcode left join jjgx x on x.gzcode=d.gzcode and x.gxcode=d.gxcode "
                "order by d.pid limit 6")))
            throw AppError(QStringLiteral("cannot read the register"));
        // dt is stored as text with a time; its first ten characters, the yyyy-MM-dd part, parse
        // as an ISO date. Price, quantity and amount become doubles so the writers make numeric
        // cells of them.
        while (q.next())
            table.rows << QVariantList{QDate::fromString(q.value(0).toString().left(10), Qt::ISODate),
                                       q.value(1),
                                       q.value(2),
                                       q.value(3),
                                       q.value(4),
                                       q.value(5),
                                       q.value(6).toDouble(),
                                       q.value(7).toDouble(),
                                       q.value(8).toDouble()};
        // mkpath succeeds when a folder already exists, so the tool can be run again over the same
        // corpus.
        for (const char *folder : {"xls", "xlsx", "csv", "restore", "config"})
            QDir().mkpath(out.filePath(QString::fromLatin1(folder)));
        WriteExcelFile(out.filePath(QStringLiteral("xls/register.xls")), table, ExcelFormat::Xls);
        WriteExcelFile(out.filePath(QStringLiteral("xlsx/register.xlsx")), table, ExcelFormat::Xlsx);
        // The NUL-joined parts are the form the .xlsx target packs itself when an input does not
        // begin with PK.
        put(out.filePath(QStringLiteral("xlsx/register-parts.xml")),
            workbookParts(out.filePath(QStringLiteral("xlsx/register.xlsx"))));

        // The header row is the column titles, and lines end in CR LF.
        QString csv;
        for (const ExportColumn &c : table.columns)
            csv += (csv.isEmpty() ? QString() : QStringLiteral(",")) + c.title;
        csv += QStringLiteral("\r\n");
        for (const QVariantList &row : table.rows) {
            QStringList fields;
            for (const QVariant &v : row)
                fields << csvField(v);
            csv += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
        put(out.filePath(QStringLiteral("csv/register-utf8.csv")), csv.toUtf8());
        // A UTF-8 byte order mark before the same text.
        put(out.filePath(QStringLiteral("csv/register-bom.csv")), "\xEF\xBB\xBF" + csv.toUtf8());
        put(out.filePath(QStringLiteral("csv/register-gb18030.csv")), QStringEncoder("GB18030")(csv));
        // The encoder writes the UTF-16 byte order mark itself, before the little-endian text.
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        put(out.filePath(QStringLiteral("csv/register-utf16.csv")), utf16(csv));
        // The tab variant works on a copy and swaps every comma for a tab.
        QString tabs = csv;
        put(out.filePath(QStringLiteral("csv/register-tabs.csv")),
            tabs.replace(QLatin1Char(','), QLatin1Char('\t')).toUtf8());

        // The database alone, which fuzz_restore packs itself.
        const QString raw = out.filePath(QStringLiteral("restore/zt000.mdb"));
        // SQLite's VACUUM INTO refuses a target that already holds a database, so the old seed is
        // removed first.
        QFile::remove(raw);
        QSqlQuery vacuum(db);
        // VACUUM INTO writes a compacted copy of the open database to the bound path.
        vacuum.prepare(QStringLiteral("vacuum into ?"));
        vacuum.addBindValue(raw);
        if (!vacuum.exec())
            throw AppError(QStringLiteral("cannot copy the database"));

        const QString ini = out.filePath(QStringLiteral("config/config.ini"));
        // Removing the old file means the new one holds only the two keys written below.
        QFile::remove(ini);
        IniFile config(ini);
        config.write(QString::fromLatin1(BackupArchive::ConfigSection), QString::fromLatin1(BackupArchive::ConfigKey),
                     QStringLiteral("d:\\备份\\"));
        config.write(QStringLiteral("GzData0"), QStringLiteral("col3"), QStringLiteral("0"));
    } catch (const AppError &e) {
        // Any AppError, from the database, the writers or the archive, ends the run with its
        // message and exit code 1.
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
