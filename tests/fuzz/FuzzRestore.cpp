// Feeds arbitrary files to the restore as a backup archive: opening the ZIP, finding
// zt000.mdb, extracting it beside a database folder of the run's own and the whole check of the
// extracted database, up to the point where a real restore would put it in place (which this
// never does). Besides crashes, hangs and sanitizer reports it stops on: an exception other
// than a refusal with its message, and anything left in the database folder or beside the
// archive afterwards.

#include "FuzzSupport.h"

#include "maintenance/RestoreArchive.h"
#include "store/AppError.h"

#include <cstring>
#include <zip.h>

namespace {

// An input that begins as an SQLite file is the database itself, packed here as the backup
// would pack it: byte changes inside a deflated archive only ever reach libzip's checksum, so
// the database checks are fuzzed this way.
void writeArchive(const QString &file, const uint8_t *data, size_t size)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        fuzz::stop("cannot make an archive", file);
    zip_source_t *src = zip_source_buffer(zip, data, zip_uint64_t(size), 0);
    if (!src || zip_file_add(zip, "zt000.mdb", src, ZIP_FL_OVERWRITE) < 0)
        fuzz::stop("cannot add the database");
    zip_set_file_compression(zip, 0, ZIP_CM_STORE, 0);
    if (zip_close(zip) != 0)
        fuzz::stop("cannot write an archive", file);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::makeApplication<QCoreApplication>(argc, argv);
    QDir().mkpath(fuzz::scratch(QStringLiteral("data")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString archive = fuzz::scratch(QStringLiteral("jjgz20150301_120000.bak"));
    if (size >= 15 && memcmp(data, "SQLite format 3", 15) == 0)
        writeArchive(archive, data, size);
    else
        fuzz::writeInput(archive, data, size);
    const QString folder = fuzz::scratch(QStringLiteral("data"));
    {
        RestoreArchive restore(archive, folder + QStringLiteral("/zt000.mdb"));
        try {
            restore.extract();
        } catch (const AppError &e) {
            if (e.message().isEmpty())
                fuzz::stop("a refusal without a message");
        }
    }
    fuzz::expectEntries(folder, QStringList(), "the restore left files in the database folder");
    fuzz::expectEntries(fuzz::scratchDir().path(), {QStringLiteral("data"), QStringLiteral("jjgz20150301_120000.bak")},
                        "the restore left files beside the archive");
    return 0;
}
