/*
 * Picks the reader for a spreadsheet file by its first bytes and hands the file to it, either at
 * once or as a future finished on another thread. Both entry points first check that the path
 * names a readable regular file, so a missing or unreadable file gets its own message rather than
 * a format reader's refusal.
 */
#include "readers/SpreadsheetReader.h"

#include "readers/CsvReader.h"
#include "readers/ReaderParts.h"
#include "readers/XlsReader.h"
#include "readers/XlsxReader.h"

#include <QFile>
#include <QFileInfo>

namespace SpreadsheetReader {

using namespace parts;

namespace {

void checkOpenable(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile())
        throw AppError(QStringLiteral("文件不存在：%1").arg(shownName(fileName)));
    if (!info.isReadable())
        throw AppError(QStringLiteral("无法读取文件：%1").arg(shownName(fileName)));
}

} // namespace

SpreadsheetKind kindOf(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return SpreadsheetKind::Csv;
    // Eight bytes are the whole compound-file signature. A file shorter than that never matches
    // it, and the ZIP test needs only four bytes.
    const QByteArray head = f.read(8);
    if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return SpreadsheetKind::Xls;
    if (head.startsWith("PK\x03\x04"))
        return SpreadsheetKind::Xlsx;
    return SpreadsheetKind::Csv;
}

std::vector<Sheet> read(const QString &fileName)
{
    checkOpenable(fileName);
    switch (kindOf(fileName)) {
    case SpreadsheetKind::Xls:
        return readXls(fileName);
    case SpreadsheetKind::Xlsx:
        return readXlsx(fileName);
    case SpreadsheetKind::Csv:
        break;
    }
    return readCsv(fileName);
}

std::future<std::vector<Sheet>> startReading(const QString &fileName)
{
    checkOpenable(fileName);
    switch (kindOf(fileName)) {
    case SpreadsheetKind::Xls:
        return startReadingXls(fileName);
    case SpreadsheetKind::Xlsx:
        // fileName is captured by copy, so the task does not depend on the caller's string.
        return std::async(std::launch::async, [fileName] { return readXlsx(fileName); });
    case SpreadsheetKind::Csv:
        break;
    }
    return std::async(std::launch::async, [fileName] { return readCsv(fileName); });
}

} // namespace SpreadsheetReader
