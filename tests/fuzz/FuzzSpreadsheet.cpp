// Feeds arbitrary files to one of the spreadsheet readers (built once per kind: .xls, .xlsx,
// CSV), then gives what was read to the piece-work import's checks against a demo factory's
// database, as 导入 does before it shows the rows. Besides crashes, hangs, memory use and
// sanitizer reports it stops on: an exception other than a refusal with its message, rows the
// reader should have left out (no cell with anything in it) or made wider than it reads,
// anything written to the database or left beside the file.

#include "FuzzSupport.h"

#include "app/DemoData.h"
#include "piecework/PieceworkImport.h"
#include "readers/CsvReader.h"
#include "readers/XlsReader.h"
#include "readers/XlsxReader.h"
#include "store/AppError.h"
#include "store/Schema.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <pthread.h>
#include <zip.h>

// The .xls reader lets FreeXL read in a child process and refuses the file whatever becomes of
// it. A sanitizer report there is FreeXL's, already answered: it must not end up as a finding
// of this target, as libFuzzer's death callback (inherited by the child) would make it.
extern "C" void __sanitizer_set_death_callback(void (*)(void));

#if !defined(JJGZ_FUZZ_KIND)
#error "JJGZ_FUZZ_KIND names the reader: 0 .xls, 1 .xlsx, 2 CSV"
#endif

namespace {

const char *const kInputNames[] = {"input.xls", "input.xlsx", "input.csv"};

// The parts of a workbook, in the order an input that is no ZIP archive gives them, separated
// by NUL bytes (which XML cannot hold); a part not given is left out of the workbook. Byte
// changes inside a deflated archive only ever reach libzip's checksum, so the XML is fuzzed
// this way, packed by the target itself.
const char *const kXlsxParts[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                                  "xl/workbook.xml", "xl/_rels/workbook.xml.rels"};

void writeWorkbook(const QString &file, const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        fuzz::stop("cannot make a workbook", file);
    for (qsizetype i = 0; i < parts.size() && i < qsizetype(std::size(kXlsxParts)); ++i) {
        zip_source_t *src = zip_source_buffer(zip, parts[i].constData(), zip_uint64_t(parts[i].size()), 0);
        if (!src || zip_file_add(zip, kXlsxParts[i], src, ZIP_FL_OVERWRITE) < 0)
            fuzz::stop("cannot add a workbook part");
        zip_set_file_compression(zip, zip_uint64_t(i), ZIP_CM_STORE, 0);
    }
    if (zip_close(zip) != 0)
        fuzz::stop("cannot write a workbook", file);
}

std::vector<Sheet> readKind(const QString &file)
{
    switch (JJGZ_FUZZ_KIND) {
    case 0:
        return SpreadsheetReader::readXls(file);
    case 1:
        return SpreadsheetReader::readXlsx(file);
    default:
        return SpreadsheetReader::readCsv(file);
    }
}

QSqlDatabase demoDatabase()
{
    return QSqlDatabase::database(QStringLiteral("fuzz"), false);
}

qint64 totalChanges()
{
    QSqlQuery q(demoDatabase());
    if (!q.exec(QStringLiteral("select total_changes()")) || !q.next())
        fuzz::stop("cannot ask the database");
    return q.value(0).toLongLong();
}

qint64 g_changes = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::makeApplication<QCoreApplication>(argc, argv);
    pthread_atfork(nullptr, nullptr, [] { __sanitizer_set_death_callback(nullptr); });
    fuzz::scratchDir();
    QDir().mkpath(fuzz::scratch(QStringLiteral("data")));
    const QString file = fuzz::scratch(QStringLiteral("data/zt000.mdb"));
    try {
        Schema::createDatabaseFile(file, QStringLiteral("fuzz-admin"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz"));
        db.setDatabaseName(file);
        if (!db.open())
            fuzz::stop("cannot open the demo database");
        DemoData::fill(db, DemoData::defaultMonth(QDate(2015, 3, 15)));
    } catch (const AppError &e) {
        fuzz::stop("cannot make the demo database", e.message());
    }
    g_changes = totalChanges();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = QString::fromLatin1(kInputNames[JJGZ_FUZZ_KIND]);
    QString file = fuzz::scratch(name);
    if (JJGZ_FUZZ_KIND == 1 && !(size >= 2 && data[0] == 'P' && data[1] == 'K'))
        writeWorkbook(file, data, size);
    else
        fuzz::writeInput(file, data, size);
    const QStringList before = fuzz::entries(fuzz::scratchDir().path());

    std::vector<Sheet> sheets;
    bool read = false;
    try {
        sheets = readKind(file);
        read = true;
    } catch (const DbError &e) {
        fuzz::stop("a reader touched the database", e.message());
    } catch (const AppError &e) {
        if (e.message().isEmpty())
            fuzz::stop("a refusal without a message");
    }
    if (read) {
        for (const Sheet &sheet : sheets)
            for (const SheetRow &row : sheet.rows) {
                if (row.cells.size() > 256)
                    fuzz::stop("a row wider than the reader reads", QString::number(row.cells.size()));
                if (row.line <= 0)
                    fuzz::stop("a row without its number", sheet.name);
                bool any = false;
                for (const SheetCell &c : row.cells)
                    any = any || !c.isEmpty();
                if (!any)
                    fuzz::stop("an empty row kept", sheet.name);
            }
        try {
            const ImportReport report = PieceworkImport::check(demoDatabase(), file, sheets);
            for (const ImportRow &row : report.rows)
                (void)report.lineText(row);
            (void)report.summaryText();
        } catch (const DbError &e) {
            fuzz::stop("the import's checks failed on the database", e.message());
        } catch (const AppError &e) {
            if (e.message().isEmpty())
                fuzz::stop("a refusal without a message");
        }
    }
    if (totalChanges() != g_changes)
        fuzz::stop("reading a file changed the database");
    fuzz::expectEntries(fuzz::scratchDir().path(), before, "reading left files behind");
    return 0;
}
