// Feeds arbitrary files to the config.ini reader and writer. Besides crashes, hangs and
// sanitizer reports it stops on: a value written that does not read back, and a line the
// write was not about that changed (the file is the user's as much as the program's).

#include "FuzzSupport.h"

#include "store/AppError.h"
#include "store/IniFile.h"

namespace {

QList<QByteArray> linesOf(QByteArray bytes)
{
    bytes.replace("\r\n", "\n");
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fuzz::stop("cannot read back", path);
    return f.readAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::makeApplication<QCoreApplication>(argc, argv);
    fuzz::scratchDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(fuzz::scratch(QStringLiteral("config.ini")), data, size);
    const IniFile ini(path);
    // What the program reads at start and in its windows.
    for (const auto &[section, key] :
         {std::pair{"Backup", "BkDir"}, std::pair{"GzData0", "col1"}, std::pair{"GzData0", "col12"}})
        (void)ini.read(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("-"));

    // A folder the user chose, written where it belongs and read back as it was.
    const QString folder = QStringLiteral("d:\\备份\\");
    try {
        ini.write(QStringLiteral("Backup"), QStringLiteral("BkDir"), folder);
    } catch (const AppError &e) {
        fuzz::stop("cannot write config.ini", e.message());
    }
    if (ini.read(QStringLiteral("Backup"), QStringLiteral("BkDir"), QString()) != folder)
        fuzz::stop("a value written does not read back",
                   ini.read(QStringLiteral("Backup"), QStringLiteral("BkDir"), QString()));

    // Every other line is kept byte for byte, in its order (a byte order mark may go).
    QByteArray old(reinterpret_cast<const char *>(data), qsizetype(size));
    if (old.startsWith("\xEF\xBB\xBF"))
        old.remove(0, 3);
    const QList<QByteArray> oldLines = linesOf(old);
    const QList<QByteArray> newLines = linesOf(readAll(path));
    const QByteArray written = (QStringLiteral("BkDir=") + folder).toUtf8();
    qsizetype j = 0;
    for (const QByteArray &line : newLines) {
        if (line == written || line.isEmpty() || line == "[Backup]")
            continue;
        while (j < oldLines.size() && oldLines[j] != line)
            ++j;
        if (j == oldLines.size())
            fuzz::stop("a line changed that the write was not about", QString::fromUtf8(line.toHex()));
        ++j;
    }
    return 0;
}
