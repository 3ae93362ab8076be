/*
 * Reads an .xls, .xlsx or delimited text file into a list of Sheet values, each holding rows of
 * text, number or date cells and keeping the row numbers the user sees. read checks the path, then
 * picks a reader from the file's leading bytes rather than its extension. Every refusal is thrown
 * as an AppError whose message names the file. The .xls path goes through freexl. The .xlsx path
 * goes through libzip and QXmlStreamReader: it reads the workbook, its relationships, the shared
 * strings and the styles before any worksheet. Text files have their encoding guessed and are then
 * split into fields. All three readers stop at kMaxColumns columns and drop rows with no filled
 * cell through keepRow.
 */
#include "piecework/SpreadsheetReader.h"

#include "store/AppError.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <freexl.h>
#include <iconv.h>
#include <zip.h>

namespace {

// Paths in messages use the platform's separators, so they show with backslashes on Windows.
QString shownName(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

// Never returns; every "not a valid file" refusal here goes through it, with the kind of file in
// the message.
[[noreturn]] void notReadable(const QString &fileName, const QString &kind)
{
    throw AppError(QStringLiteral("文件不是有效的%1文件：%2").arg(kind, shownName(fileName)));
}

// read runs this before sniffing the kind, since kindOf treats a file it cannot open as CSV;
// without it a missing path would only get the CSV reader's cannot-read message.
void checkOpenable(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile())
        throw AppError(QStringLiteral("文件不存在：%1").arg(shownName(fileName)));
    if (!info.isReadable())
        throw AppError(QStringLiteral("无法读取文件：%1").arg(shownName(fileName)));
}

// Columns read from the left: as many as an .xls sheet can have. A table of piece-work is far
// narrower, and a file with cells far to the right (made to fill memory) costs nothing more.
constexpr int kMaxColumns = 256;

// Rows that hold nothing are left out; the others keep the number the user sees.
void keepRow(std::vector<SheetRow> &rows, SheetRow &&row)
{
    for (const SheetCell &c : row.cells)
        if (!c.isEmpty()) {
            rows.push_back(std::move(row));
            return;
        }
}

// .xls ------------------------------------------------------------------------------------

std::vector<Sheet> readXls(const QString &fileName)
{
    // Closer closes the handle on every way out, including the throws below, whenever freexl_open
    // has set it.
    const void *handle = nullptr;
    const int rc = freexl_open(QFile::encodeName(fileName).constData(), &handle);
    struct Closer {
        const void *&h;
        ~Closer()
        {
            if (h)
                freexl_close(h);
        }
    } closer{handle};
    if (rc == FREEXL_INSUFFICIENT_MEMORY)
        throw AppError(QStringLiteral("内存不足，无法读取文件：%1").arg(shownName(fileName)));
    if (rc != FREEXL_OK)
        notReadable(fileName, QStringLiteral("Excel"));

    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw AppError(QStringLiteral("文件有密码保护，请先在Excel中取消密码：%1").arg(shownName(fileName)));
    unsigned int sheetCount = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
        notReadable(fileName, QStringLiteral("Excel"));

    std::vector<Sheet> sheets;
    for (unsigned short s = 0; s < sheetCount; ++s) {
        Sheet sheet;
        const char *name = nullptr;
        // A sheet whose name cannot be read keeps an empty name but is still read.
        if (freexl_get_worksheet_name(handle, s, &name) == FREEXL_OK && name)
            sheet.name = QString::fromUtf8(name);
        if (freexl_select_active_worksheet(handle, s) != FREEXL_OK)
            notReadable(fileName, QStringLiteral("Excel"));
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            notReadable(fileName, QStringLiteral("Excel"));
        sheet.rows.reserve(std::min(rows, 65536u)); // what the format holds, whatever the file says
        for (unsigned int r = 0; r < rows; ++r) {
            SheetRow row;
            row.line = int(r) + 1;
            // Columns past kMaxColumns are never asked for: a sheet 300 columns wide yields 256
            // cells per row.
            row.cells.resize(std::min<unsigned short>(columns, kMaxColumns));
            for (unsigned short c = 0; c < row.cells.size(); ++c) {
                FreeXL_CellValue v;
                // A cell freexl cannot return stays empty instead of failing the whole sheet.
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                    continue;
                SheetCell &cell = row.cells[c];
                switch (v.type) {
                case FREEXL_CELL_INT:
                    cell.kind = SheetCell::Kind::Number;
                    cell.number = v.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.kind = SheetCell::Kind::Number;
                    cell.number = v.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                // Times are kept as freexl's text, while dates and date-times are marked Date so
                // that callers can tell them apart.
                case FREEXL_CELL_TIME:
                    cell.kind = SheetCell::Kind::Text;
                    cell.text = QString::fromUtf8(v.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                    cell.kind = SheetCell::Kind::Date;
                    cell.text = QString::fromUtf8(v.value.text_value);
                    break;
                // Blank cells and any other type leave the default empty cell.
                default:
                    break;
                }
            }
            keepRow(sheet.rows, std::move(row));
        }
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

// .xlsx -----------------------------------------------------------------------------------

// A part bigger than this is not a worksheet anyone typed: refuse rather than fill memory.
constexpr zip_uint64_t kMaxPartBytes = zip_uint64_t(1) << 30;

// Owns the opened archive for one read and never writes to it. Parts are found by name regardless
// of case, and each refusal names the file.
class XlsxFile {
public:
    explicit XlsxFile(const QString &fileName) : m_fileName(fileName)
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error);
        if (!m_zip)
            notReadable(fileName, QStringLiteral("Excel"));
    }
    ~XlsxFile()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    // Copying is deleted because the destructor discards m_zip, and two copies would discard it
    // twice.
    XlsxFile(const XlsxFile &) = delete;
    XlsxFile &operator=(const XlsxFile &) = delete;

    bool has(const QString &name) const
    {
        return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
    }

    // The whole part; empty when the archive has no such part and it may be missing.
    QByteArray part(const QString &name, bool required = true) const
    {
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0) {
            if (required)
                notReadable(m_fileName, QStringLiteral("Excel"));
            return QByteArray();
        }
        zip_stat_t st;
        zip_stat_init(&st);
        // The size must be known so that the buffer can be allocated whole; a part without a
        // recorded size is refused.
        if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            notReadable(m_fileName, QStringLiteral("Excel"));
        // kMaxPartBytes is 1 GiB, checked against the uncompressed size before any byte is read.
        if (st.size > kMaxPartBytes)
            throw AppError(QStringLiteral("文件太大，无法读取：%1").arg(shownName(m_fileName)));
        zip_file_t *f = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!f)
            notReadable(m_fileName, QStringLiteral("Excel"));
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_int64_t got = 0;
        // zip_fread may return fewer bytes than asked, so reading repeats until the size is met or
        // a call gives nothing; a part that comes out short is refused.
        while (got < zip_int64_t(st.size)) {
            const zip_int64_t n = zip_fread(f, data.data() + got, st.size - zip_uint64_t(got));
            if (n <= 0)
                break;
            got += n;
        }
        const bool ok = got == zip_int64_t(st.size) && zip_fclose(f) == 0;
        if (!ok)
            notReadable(m_fileName, QStringLiteral("Excel"));
        return data;
    }

    [[noreturn]] void damaged() const { notReadable(m_fileName, QStringLiteral("Excel")); }

private:
    QString m_fileName;
    zip_t *m_zip = nullptr;
};

// The "id" attribute of the relationships namespace, whatever its prefix and namespace URI
// (transitional and strict workbooks name it differently).
QString relationshipId(const QXmlStreamAttributes &attributes)
{
    // An unprefixed id has an empty namespace URI and is passed over; the first namespaced id is
    // taken.
    for (const QXmlStreamAttribute &a : attributes)
        if (a.name() == u"id" && !a.namespaceUri().isEmpty())
            return a.value().toString();
    return QString();
}

QString partPath(const QString &target)
{
    // Targets are relative to xl/ unless they start with '/', which means the archive root:
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and cleanPath folds any "../".
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
    return QDir::cleanPath(path);
}

// Built-in number formats 14 to 22 and 45 to 47 are dates or times; the East Asian
// built-ins 27 to 36 and 50 to 58 are dates as well.
bool builtInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A format code shows a date when it has a day, month or year part outside quoted text,
// escapes and brackets ([Red], [$-804]); an "m" only counts next to a date part, since on
// its own it may be minutes.
bool dateFormatCode(const QString &code)
{
    bool inQuote = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('"')) {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        // Backslash escapes the next character, and _ and * take one as padding or fill, so that
        // character is skipped: in "0\d" the d is not a date part.
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('['))
            ++bracket;
        else if (c == QLatin1Char(']'))
            bracket = std::max(0, bracket - 1);
        else if (bracket == 0) {
            const QChar l = c.toLower();
            // "yyyy-mm-dd" returns at its first y; "[$-804]0.00" has letters only inside brackets
            // and is false; "h:mm" has no y or d, so pure times stay numbers.
            if (l == QLatin1Char('y') || l == QLatin1Char('d') || c == QChar(0x5E74) /*年*/ ||
                c == QChar(0x65E5) /*日*/)
                return true;
        }
    }
    return false;
}

// Entry k tells whether the k-th xf inside cellXfs has a date format, matching a cell's s
// attribute. Custom formats are looked up as each xf is met, so numFmts must come before cellXfs
// in the part. A missing numFmtId reads as 0, which is not a date, and a custom id takes
// precedence over the built-in meaning.
std::vector<bool> dateStyles(const QByteArray &xml)
{
    std::vector<bool> styles;
    if (xml.isEmpty())
        return styles;
    QHash<int, bool> custom;
    QXmlStreamReader r(xml);
    bool inCellXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == u"numFmt") {
                const auto a = r.attributes();
                custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                              dateFormatCode(a.value(QLatin1String("formatCode")).toString()));
            } else if (r.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && r.name() == u"xf") {
                const int id = r.attributes().value(QLatin1String("numFmtId")).toInt();
                styles.push_back(custom.contains(id) ? custom.value(id) : builtInDateFormat(id));
                // Children of xf, such as alignment, are skipped; xf entries under cellStyleXfs
                // never count because inCellXfs is false there.
                r.skipCurrentElement();
            }
        } else if (r.isEndElement() && r.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    return styles;
}

// The list follows the order of the si elements, which "s" cells refer to by position; the t runs
// of rich text inside one si are joined together.
QStringList sharedStrings(const QByteArray &xml, const XlsxFile &file)
{
    QStringList strings;
    if (xml.isEmpty())
        return strings;
    QXmlStreamReader r(xml);
    QString current;
    int phonetic = 0; // text of <rPh> runs is a reading aid, not part of the cell
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == u"si")
                current.clear();
            else if (r.name() == u"rPh")
                ++phonetic;
            else if (r.name() == u"t" && phonetic == 0)
                current += r.readElementText();
        } else if (r.isEndElement()) {
            if (r.name() == u"si")
                strings << current;
            else if (r.name() == u"rPh")
                --phonetic;
        }
    }
    if (r.hasError())
        file.damaged();
    return strings;
}

// "AB12" -> column 27 (0-based); -1 without letters.
int columnOfReference(QStringView ref)
{
    // "AB12": A gives 1, B gives 1*26+2 = 28, and the digit stops the loop, so the result is 27.
    // Letters passing 16384 return -1 before the number can overflow.
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref[i].unicode();
        if (c >= u'A' && c <= u'Z')
            column = column * 26 + (c - u'A' + 1);
        else if (c >= u'a' && c <= u'z')
            column = column * 26 + (c - u'a' + 1);
        else
            break;
        if (column > 16384)
            return -1;
    }
    return i == 0 ? -1 : column - 1;
}


// Rows and cells may leave out their r attribute: a row then takes the line after the previous
// one, and a cell the column after the previous cell. Cells past kMaxColumns, or with neither v
// nor is, are not stored.
void readWorksheet(const QByteArray &xml, const QStringList &strings, const std::vector<bool> &dates, Sheet &sheet,
                   const XlsxFile &file)
{
    QXmlStreamReader r(xml);
    SheetRow row;
    bool inRow = false;
    int nextRow = 1;
    int nextColumn = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QStringView name = r.name();
            if (name == u"row") {
                row = SheetRow();
                const QStringView number = r.attributes().value(QLatin1String("r"));
                row.line = number.isEmpty() ? nextRow : number.toInt();
                if (row.line <= 0)
                    row.line = nextRow;
                nextRow = row.line + 1;
                nextColumn = 0;
                inRow = true;
            } else if (name == u"c" && inRow) {
                const QXmlStreamAttributes a = r.attributes();
                int column = columnOfReference(a.value(QLatin1String("r")));
                if (column < 0)
                    column = nextColumn;
                nextColumn = column + 1;
                const QStringView type = a.value(QLatin1String("t"));
                const QStringView style = a.value(QLatin1String("s"));
                QString value;
                QString inlineText;
                bool hasValue = false;
                // The cell's children: <v> the value, <is> inline text, <f> a formula (its
                // result is in <v>).
                while (r.readNextStartElement()) {
                    if (r.name() == u"v") {
                        value = r.readElementText();
                        hasValue = true;
                    } else if (r.name() == u"is") {
                        // Read by hand up to the closing is, so that phonetic runs are left out
                        // and the outer loop goes on with the next child of c.
                        int phonetic = 0;
                        while (!r.atEnd()) {
                            r.readNext();
                            if (r.isStartElement() && r.name() == u"rPh")
                                ++phonetic;
                            else if (r.isEndElement() && r.name() == u"rPh")
                                --phonetic;
                            else if (r.isStartElement() && r.name() == u"t" && phonetic == 0)
                                inlineText += r.readElementText();
                            else if (r.isEndElement() && r.name() == u"is")
                                break;
                        }
                        hasValue = true;
                    } else {
                        r.skipCurrentElement();
                    }
                }
                // The cell's children have already been consumed here, so skipping a cell still
                // leaves the reader at the end of c.
                if (column >= kMaxColumns || !hasValue)
                    continue;
                SheetCell cell;
                if (type == u"s") {
                    bool ok = false;
                    const int index = value.toInt(&ok);
                    // A shared-string index that is not a number or is out of range refuses the
                    // whole file.
                    if (!ok || index < 0 || index >= strings.size())
                        file.damaged();
                    cell.kind = SheetCell::Kind::Text;
                    cell.text = strings[index];
                } else if (type == u"inlineStr") {
                    cell.kind = SheetCell::Kind::Text;
                    cell.text = inlineText;
                } else if (type == u"str" || type == u"e") {
                    cell.kind = SheetCell::Kind::Text;
                    cell.text = value;
                } else if (type == u"b") {
                    cell.kind = SheetCell::Kind::Text;
                    cell.text = value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (type == u"d") {
                    cell.kind = SheetCell::Kind::Date;
                    // An ISO value loses fractional seconds and zone, and T becomes a space,
                    // giving the same "yyyy-MM-dd HH:mm:ss" form that dayNumberText produces.
                    cell.text = value.left(19).replace(QLatin1Char('T'), QLatin1Char(' '));
                } else {
                    bool ok = false;
                    const double number = value.toDouble(&ok);
                    if (!ok) {
                        cell.kind = SheetCell::Kind::Text;
                        cell.text = value;
                    } else {
                        // A missing s means style 0. A style outside the table or without a date
                        // format keeps the number, and so does a serial that dayNumberText rejects
                        // and returns as empty.
                        const int s = style.isEmpty() ? 0 : style.toInt();
                        const QString day = s >= 0 && size_t(s) < dates.size() && dates[size_t(s)]
                                                ? SpreadsheetReader::dayNumberText(number, sheet.date1904)
                                                : QString();
                        if (!day.isEmpty()) {
                            cell.kind = SheetCell::Kind::Date;
                            cell.text = day;
                        } else {
                            cell.kind = SheetCell::Kind::Number;
                            cell.number = number;
                        }
                    }
                }
                // Each cell goes into its referenced column and any gap is filled with empty
                // cells: a row with only C5 gets three cells, the first two empty.
                if (row.cells.size() <= size_t(column))
                    row.cells.resize(size_t(column) + 1);
                row.cells[size_t(column)] = std::move(cell);
            }
        } else if (r.isEndElement() && r.name() == u"row") {
            // Cells outside any row are ignored because inRow is false there.
            keepRow(sheet.rows, std::move(row));
            row = SheetRow();
            inRow = false;
        }
    }
    if (r.hasError())
        file.damaged();
}

// workbook.xml gives the sheet names in tab order with relationship ids, and the rels part maps
// those ids to part paths. Shared strings and styles are read once before any worksheet, since
// readWorksheet resolves every cell against them.
std::vector<Sheet> readXlsx(const QString &fileName)
{
    XlsxFile file(fileName);
    if (!file.has(QStringLiteral("xl/workbook.xml")))
        notReadable(fileName, QStringLiteral("Excel"));

    struct SheetRef {
        QString name;
        QString id;
    };
    QList<SheetRef> refs;
    bool date1904 = false;
    {
        QXmlStreamReader r(file.part(QStringLiteral("xl/workbook.xml")));
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement())
                continue;
            if (r.name() == u"sheet")
                refs.append({r.attributes().value(QLatin1String("name")).toString(), relationshipId(r.attributes())});
            else if (r.name() == u"workbookPr") {
                const QStringView v = r.attributes().value(QLatin1String("date1904"));
                // The 1904 flag is workbook-wide and copied into each sheet for dayNumberText.
                date1904 = v == u"1" || v == u"true";
            }
        }
        if (r.hasError())
            file.damaged();
    }
    QHash<QString, QString> targets;
    {
        // The relationships part is required; without it the file is refused.
        QXmlStreamReader r(file.part(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"Relationship")
                targets.insert(r.attributes().value(QLatin1String("Id")).toString(),
                               r.attributes().value(QLatin1String("Target")).toString());
        }
        if (r.hasError())
            file.damaged();
    }
    // Both parts are optional: without shared strings any "s" cell refuses the file, and without
    // styles every number stays a number.
    const QStringList strings = sharedStrings(file.part(QStringLiteral("xl/sharedStrings.xml"), false), file);
    const std::vector<bool> dates = dateStyles(file.part(QStringLiteral("xl/styles.xml"), false));

    std::vector<Sheet> sheets;
    for (const SheetRef &ref : refs) {
        const QString target = targets.value(ref.id);
        if (target.isEmpty())
            continue; // a chart sheet or a broken reference: nothing to read
        const QString path = partPath(target);
        if (!file.has(path))
            continue;
        Sheet sheet;
        sheet.name = ref.name;
        sheet.date1904 = date1904;
        readWorksheet(file.part(path), strings, dates, sheet, file);
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

// .csv ------------------------------------------------------------------------------------

QString gb18030ByIconv(const QByteArray &bytes)
{
    // Used only when Qt has no GB18030 decoder; if iconv lacks it too, the bytes are read in the
    // local 8-bit encoding.
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1))
        return QString::fromLocal8Bit(bytes);
    QByteArray out;
    // Output starts at twice the input plus 16 bytes and doubles whenever it runs out, keeping the
    // bytes already written.
    out.resize(bytes.size() * 2 + 16);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *dst = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        // Any return other than -1 means the remaining input was converted.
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
    // Trimmed to what was written before decoding.
    out.resize(dst - out.data());
    return QString::fromUtf8(out);
}

std::vector<Sheet> readCsv(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取文件：%1").arg(shownName(fileName)));
    // The size is checked before readAll, so a text file over 1 GiB is refused without being
    // loaded.
    if (f.size() > qint64(kMaxPartBytes))
        throw AppError(QStringLiteral("文件太大，无法读取：%1").arg(shownName(fileName)));
    Sheet sheet;
    sheet.name = QFileInfo(fileName).fileName();
    sheet.rows = SpreadsheetReader::parseCsv(SpreadsheetReader::decodeCsv(f.readAll()));
    std::vector<Sheet> sheets;
    sheets.push_back(std::move(sheet));
    return sheets;
}

} // namespace

namespace SpreadsheetReader {

// Decided only by the leading bytes. An unopenable or short file, or any other content, counts as
// text, and any zip archive goes to the .xlsx reader, which refuses one without xl/workbook.xml.
SpreadsheetKind kindOf(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return SpreadsheetKind::Csv;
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

QString decodeCsv(const QByteArray &bytes)
{
    // A UTF-8 byte-order mark is dropped. UTF-16 is only recognised by its mark; without one the
    // text is tried as UTF-8 and then GB18030.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    {
        // A stateless decoder reports any invalid sequence through hasError, and then the whole
        // buffer is decoded again; plain ASCII is valid UTF-8 and returns here.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
    }
    // Chinese Windows saves "CSV (逗号分隔)" in its ANSI code page; GB18030 covers GBK and GB2312.
    QStringDecoder gb("GB18030");
    // isValid is false when this Qt build has no codec by that name.
    if (gb.isValid())
        return gb(bytes);
    return gb18030ByIconv(bytes);
}

// Quoted fields may hold separators, line breaks and doubled quotes. Every field becomes Text or
// stays empty, never Number or Date. A row's line is the physical line it starts on.
std::vector<SheetRow> parseCsv(const QString &text)
{
    std::vector<SheetRow> rows;
    const qsizetype n = text.size();
    const QChar *p = text.constData();

    // Tabs separate when the first line has tabs and no commas (text saved as "制表符分隔").
    QChar separator = QLatin1Char(',');
    {
        bool tab = false, comma = false;
        // Only the first physical line is looked at: "a\tb\tc" splits on tabs, while "a\tb,c"
        // splits on commas.
        for (qsizetype i = 0; i < n && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'); ++i) {
            tab = tab || p[i] == QLatin1Char('\t');
            comma = comma || p[i] == QLatin1Char(',');
        }
        if (tab && !comma)
            separator = QLatin1Char('\t');
    }

    int line = 1;
    qsizetype i = 0;
    // Empty text yields no rows, and a final line break adds no empty row because the loop stops
    // once i reaches n.
    while (i < n) {
        SheetRow row;
        row.line = line;
        bool endOfRecord = false;
        while (!endOfRecord) {
            SheetCell cell;
            QString field;
            if (i < n && p[i] == QLatin1Char('"')) {
                ++i;
                while (i < n) {
                    if (p[i] == QLatin1Char('"')) {
                        // Inside quotes a doubled quote gives one quote character.
                        if (i + 1 < n && p[i + 1] == QLatin1Char('"')) {
                            field += QLatin1Char('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // Line breaks inside quotes are counted so that later rows keep their true
                    // line: "\r\n" counts once at the "\n", and a lone "\r" counts on its own.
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
            if (!field.isEmpty()) {
                cell.kind = SheetCell::Kind::Text;
                cell.text = std::move(field);
            }
            // Fields past kMaxColumns are still scanned but not stored, so the scan reaches the
            // end of the line.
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
        keepRow(rows, std::move(row));
    }
    return rows;
}

QString dayNumberText(double serial, bool date1904)
{
    // Empty for a non-finite value, one below the system's first day, or one at 2958466 or more,
    // so that the caller keeps the number instead.
    if (!std::isfinite(serial) || serial < (date1904 ? 0 : 1) || serial >= 2958466)
        return QString();
    double days = std::floor(serial);
    // The fraction is rounded to whole seconds; a fraction that rounds up to a full day moves to
    // midnight of the next day.
    qint64 seconds = qRound64((serial - days) * 86400.0);
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(qint64(days));
    } else {
        // Day 60 is the 29 February 1900 that spreadsheets count although it never was; the
        // days before it are one off against the calendar.
        date = days < 60 ? QDate(1899, 12, 31).addDays(qint64(days)) : QDate(1899, 12, 30).addDays(qint64(days));
    }
    if (!date.isValid())
        return QString();
    QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    // A time is added only when there are seconds in the day: a whole serial is a plain date, and
    // a fraction of 0.5 adds 12:00:00.
    if (seconds > 0)
        text += QLatin1Char(' ') + QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm:ss"));
    return text;
}

} // namespace SpreadsheetReader
