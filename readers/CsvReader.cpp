/*
 * Reads a CSV or tab-separated text file into one sheet of text cells. readCsv() refuses a file it
 * cannot open or one larger than kMaxPartBytes. It then picks the encoding in decodeCsv(), and
 * parseRows() splits the text into records, each passed to keepRow() with the cell budget.
 * parseCsv() runs the same parser on text that is already decoded.
 */
#include "readers/CsvReader.h"

#include "readers/ReaderParts.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace SpreadsheetReader {

using namespace parts;

namespace {

// Used when Qt lacks the GB18030 codec, falling back to the local 8-bit encoding if iconv cannot
// open it. The buffer starts at twice the input plus 16 bytes and doubles on E2BIG, keeping what
// was already written.
QString gb18030ByIconv(const QByteArray &bytes)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1))
        return QString::fromLocal8Bit(bytes);
    QByteArray out;
    out.resize(bytes.size() * 2 + 16);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *dst = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        // A call that does not fail has consumed all the input, so the loop ends.
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = size_t(out.size() - used);
        } else {
            // An invalid byte: shown as the replacement character, the rest still read.
            const char replacement[] = "\xEF\xBF\xBD";
            if (outLeft < 3) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                outLeft = size_t(out.size() - used);
            }
            std::memcpy(dst, replacement, 3);
            dst += 3;
            outLeft -= 3;
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    out.resize(dst - out.data());
    return QString::fromUtf8(out);
}

std::vector<SheetRow> parseRows(const QString &text, CellBudget &budget);

} // namespace

std::vector<Sheet> readCsv(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取文件：%1").arg(shownName(fileName)));
    if (f.size() > kMaxPartBytes)
        throw AppError(QStringLiteral("文件太大，无法读取：%1").arg(shownName(fileName)));
    Sheet sheet;
    sheet.name = QFileInfo(fileName).fileName();
    CellBudget budget(fileName);
    sheet.rows = parseRows(decodeCsv(f.readAll()), budget);
    std::vector<Sheet> sheets;
    sheets.push_back(std::move(sheet));
    return sheets;
}

QString decodeCsv(const QByteArray &bytes)
{
    // Byte order marks decide first and are stripped.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    {
        // Stateless decoding of the whole input, so hasError() reports any invalid sequence; plain
        // ASCII passes here.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
    }
    // Chinese Windows saves "CSV (逗号分隔)" in its ANSI code page; GB18030 covers GBK and GB2312.
    QStringDecoder gb("GB18030");
    // isValid() is false when this Qt build has no such codec.
    if (gb.isValid())
        return gb(bytes);
    return gb18030ByIconv(bytes);
}

std::vector<SheetRow> parseCsv(const QString &text)
{
    CellBudget budget{QString()};
    return parseRows(text, budget);
}

namespace {

std::vector<SheetRow> parseRows(const QString &text, CellBudget &budget)
{
    std::vector<SheetRow> rows;
    const qsizetype n = text.size();
    const QChar *p = text.constData();

    // Tabs separate when the first line has tabs and no commas (text saved as "制表符分隔").
    QChar separator = QLatin1Char(',');
    {
        bool tab = false, comma = false;
        for (qsizetype i = 0; i < n && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'); ++i) {
            tab = tab || p[i] == QLatin1Char('\t');
            comma = comma || p[i] == QLatin1Char(',');
        }
        if (tab && !comma)
            separator = QLatin1Char('\t');
    }

    int line = 1;
    qsizetype i = 0;
    while (i < n) {
        SheetRow row;
        row.line = line;
        bool endOfRecord = false;
        while (!endOfRecord) {
            SheetCell cell;
            QString field;
            // A quoted field may hold separators and line breaks, a doubled quote stands for one
            // quote, and an unclosed quote runs to the end of the text. Example: "x""y"z becomes
            // x"yz.
            if (i < n && p[i] == QLatin1Char('"')) {
                ++i;
                while (i < n) {
                    if (p[i] == QLatin1Char('"')) {
                        if (i + 1 < n && p[i + 1] == QLatin1Char('"')) {
                            field += QLatin1Char('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // Counts one line per \n and per lone \r, so a \r\n inside a field counts
                    // once; row.line stays the record's first line.
                    if (p[i] == QLatin1Char('\n') ||
                        (p[i] == QLatin1Char('\r') && !(i + 1 < n && p[i + 1] == QLatin1Char('\n'))))
                        ++line;
                    field += p[i++];
                }
                // Text after the closing quote belongs to the field, as spreadsheets read it.
                const qsizetype start = i;
                while (i < n && p[i] != separator && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'))
                    ++i;
                field += QStringView(p + start, i - start);
            } else {
                const qsizetype start = i;
                while (i < n && p[i] != separator && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'))
                    ++i;
                field = QString(p + start, i - start);
            }
            // An empty field leaves the cell at its default kind, not empty text.
            if (!field.isEmpty()) {
                cell.kind = SheetCell::Kind::Text;
                cell.text = std::move(field);
            }
            // Cells past kMaxColumns are still read, then dropped, so the rest of the line is
            // consumed.
            if (row.cells.size() < size_t(kMaxColumns))
                row.cells.push_back(std::move(cell));
            if (i < n && p[i] == separator) {
                ++i;
                continue;
            }
            // End of line (or of the text).
            if (i < n && p[i] == QLatin1Char('\r'))
                ++i;
            if (i < n && p[i] == QLatin1Char('\n'))
                ++i;
            ++line;
            endOfRecord = true;
        }
        keepRow(rows, std::move(row), budget);
    }
    return rows;
}

} // namespace

} // namespace SpreadsheetReader
