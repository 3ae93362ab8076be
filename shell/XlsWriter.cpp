// .xls files: BIFF8 records of our own in an OLE2 compound file written by libgsf.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include "shell/ExcelExport.h"

#include "store/AppError.h"
#include "store/MyFun.h"

#include <QHash>
#include <QFile>
#include <QtEndian>
#include <cstring>
#include <mutex>

namespace {

// The most payload bytes one record may carry; the shared strings table is split into CONTINUE
// records at this size.
constexpr int kMaxRecordData = 8224;
// Rows one sheet can hold, title row included; longer tables are spread over several sheets.
constexpr int kMaxSheetRows = 65536;
// Wider tables are refused before anything is built.
constexpr int kMaxColumns = 256;
constexpr int kMaxCellChars = 32767; // what a cell can hold

// Record types.
constexpr quint16 kBof = 0x0809, kEof = 0x000A, kCodepage = 0x0042, kWindow1 = 0x003D, kFont = 0x0031,
                  kFormat = 0x041E, kXf = 0x00E0, kStyle = 0x0293, kBoundsheet = 0x0085, kSst = 0x00FC,
                  kContinue = 0x003C, kExtSst = 0x00FF, kColinfo = 0x007D, kDimensions = 0x0200,
                  kNumber = 0x0203, kLabelSst = 0x00FD, kWindow2 = 0x023E, kPane = 0x0041;

// The built-in number format "@": text.
constexpr quint16 kTextFormat = 49;

// Cell formats: 0-14 style formats, 15 the default cell format, 16 the titles, then one per
// number format in use.
constexpr quint16 kXfDefault = 15, kXfTitle = 16, kXfFirstNumber = 17;

// Builds a record payload in little-endian order; each method returns the builder, so fields chain
// as in b.u16(x).u16(y).
class Bytes {
public:
    Bytes &u8(quint8 v)
    {
        data.append(char(v));
        return *this;
    }
    Bytes &u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        data.append(b, 2);
        return *this;
    }
    Bytes &u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        data.append(b, 4);
        return *this;
    }
    // The double's bits are copied unchanged and stored little-endian, the IEEE layout the NUMBER
    // record holds.
    Bytes &f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        data.append(b, 8);
        return *this;
    }
    // Writes UTF-16 code units; a character outside the basic plane gives two units, matching the
    // count QString::size() reports for the length fields.
    Bytes &utf16(const QString &s)
    {
        for (QChar c : s)
            u16(c.unicode());
        return *this;
    }
    QByteArray data;
};

// True when each code unit is at most 0xFF, so the text can be stored one byte per character; an
// empty string fits.
bool fitsLatin1(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// A string with a 16-bit length: XLUnicodeString.
Bytes unicodeString(const QString &s)
{
    Bytes b;
    // The length counts UTF-16 units and is cut to 16 bits; the flag byte after it is 0 for one
    // byte per character, 1 for UTF-16, e.g. "0.00" gives 04 00 00 then the four bytes.
    b.u16(quint16(s.size()));
    if (fitsLatin1(s)) {
        b.u8(0);
        for (QChar c : s)
            b.u8(quint8(c.unicode()));
    } else {
        b.u8(1).utf16(s);
    }
    return b;
}

// A string with an 8-bit length: ShortXLUnicodeString.
Bytes shortString(const QString &s)
{
    Bytes b;
    // Always stored as UTF-16 (flag 1), even for Latin-1 text; the length takes only 8 bits.
    b.u8(quint8(s.size())).u8(1).utf16(s);
    return b;
}

// A run of records, each a 4-byte header (type, payload size) followed by the payload; pos() is
// where the next record's header will start, used for offsets that other records must point at.
class Stream {
public:
    void record(quint16 type, const QByteArray &payload)
    {
        Bytes h;
        h.u16(type).u16(quint16(payload.size()));
        data.append(h.data).append(payload);
    }
    qint64 pos() const { return data.size(); }
    // Overwrites four bytes already written at an offset taken from pos(), for values known only
    // after later records are built.
    void patch32(qint64 at, quint32 v) { qToLittleEndian(v, data.data() + at); }
    QByteArray data;
};

// Called with 0x0005 before the workbook globals and 0x0010 before each sheet.
void bof(Stream &s, quint16 kind)
{
    Bytes b;
    b.u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x06);
    s.record(kBof, b.data);
}

// All fonts share one face and size and differ only in weight, 700 for bold and 400 otherwise.
void font(Stream &s, bool bold)
{
    Bytes b;
    b.u16(200).u16(0).u16(0x7FFF).u16(bold ? 700 : 400).u16(0).u8(0).u8(0).u8(0x86).u8(0);
    b.data.append(shortString(QStringLiteral("宋体")).data);
    s.record(kFont, b.data);
}

// fontIndex refers to the FONT records in their written order, formatIndex to a built-in format
// number or a FORMAT record's own number.
void xf(Stream &s, quint16 fontIndex, quint16 formatIndex, bool style, quint8 align, quint8 used)
{
    Bytes b;
    b.u16(fontIndex).u16(formatIndex).u16(style ? 0xFFF5 : 0x0001).u8(align).u8(0).u8(0).u8(used);
    b.u32(0).u32(0).u16(0x20C0);
    s.record(kXf, b.data);
}

// The shared strings table, split into CONTINUE records as the format requires: a string's
// header never splits, and characters continuing in a new record are preceded by their width.
void sst(Stream &s, const QStringList &strings, quint32 references)
{
    // streamPos is a string header's absolute position in the stream; offset is its position
    // inside its record, counted from that record's header.
    struct Bucket {
        quint32 streamPos;
        quint16 offset;
    };
    QList<Bucket> buckets;
    // Strings per EXTSST bucket, at least 8: 1000 strings give 1000/128+1 = 8, 2000 give 16.
    const int perBucket = std::max(8, int(strings.size() / 128) + 1);

    // cur is the payload being filled, starting with the total use count and the number of
    // distinct strings; records collects finished payloads.
    QList<QByteArray> records;
    QByteArray cur;
    {
        Bytes head;
        head.u32(references).u32(quint32(strings.size()));
        cur = head.data;
    }
    // Tracks where cur's header will land, since the table is written at the current end of the
    // stream and each flushed record adds its 4-byte header plus its payload; bucket positions
    // need this before anything is written.
    qint64 recordStart = s.pos(); // stream position of the current record's header
    auto flush = [&] {
        recordStart += 4 + cur.size();
        records << cur;
        cur.clear();
    };
    for (int i = 0; i < strings.size(); ++i) {
        const QString &str = strings[i];
        const bool wide = !fitsLatin1(str);
        const int charSize = wide ? 2 : 1;
        // The 3-byte header and at least one character must fit, or the string starts a new
        // record: at 8222 bytes a wide string needs 8222+3+2 > 8224 and flushes.
        if (cur.size() + 3 + charSize > kMaxRecordData)
            flush();
        // Taken after any flush, so the bucket points at the record the header really lands in.
        if (i % perBucket == 0)
            buckets << Bucket{quint32(recordStart + 4 + cur.size()), quint16(4 + cur.size())};
        Bytes h;
        h.u16(quint16(str.size())).u8(wide ? 1 : 0);
        cur.append(h.data);
        int done = 0;
        while (done < str.size()) {
            // Whole characters only; for wide text an odd leftover byte stays unused.
            const int room = (kMaxRecordData - int(cur.size())) / charSize;
            if (room == 0) {
                flush();
                cur.append(char(wide ? 1 : 0));
                // Room is measured again in the fresh record, which now holds just the width byte.
                continue;
            }
            const int n = std::min(room, int(str.size()) - done);
            Bytes chars;
            for (int k = done; k < done + n; ++k) {
                if (wide)
                    chars.u16(str.at(k).unicode());
                else
                    chars.u8(quint8(str.at(k).unicode()));
            }
            cur.append(chars.data);
            done += n;
        }
    }
    // The last payload is always written, so even an empty list yields an SST record holding the
    // two counts.
    records << cur;
    for (int r = 0; r < records.size(); ++r)
        s.record(r == 0 ? kSst : kContinue, records[r]);

    // Bucket size, then per bucket its absolute position, its in-record offset and a zero.
    Bytes ext;
    ext.u16(quint16(perBucket));
    for (const Bucket &b : buckets)
        ext.u32(b.streamPos).u16(b.offset).u16(0);
    s.record(kExtSst, ext.data);
}

bool isNumber(const QVariant &v)
{
    // A null value fails here and goes to the text path, where cellText makes it empty and no cell
    // is written.
    return IsNumberValue(v) && !v.isNull();
}

QString cellText(const QVariant &v)
{
    // Invalid or null values give an empty string, which the caller skips.
    return (!v.isValid() || v.isNull()) ? QString() : v.toString();
}

} // namespace

QByteArray Biff8Workbook(const ExportTable &table)
{
    return Biff8Workbook(QList<ExportTable>{table});
}

// Every table is checked before anything is built. Sheet streams are then built first, collecting
// shared strings and number formats, because the globals written afterwards must list them; last,
// each sheet's offset is patched into its BOUNDSHEET record and the sheets are appended.
QByteArray Biff8Workbook(const QList<ExportTable> &tables)
{
    // Too many columns or a sheet name CheckSheetName refuses throws AppError, and nothing is
    // written.
    for (const ExportTable &table : tables) {
        if (table.columns.size() > kMaxColumns)
            throw AppError(QStringLiteral("列数超过%1，不能保存为xls文件").arg(kMaxColumns));
        if (!table.sheetName.isEmpty())
            if (const QString refusal = CheckSheetName(table.sheetName); !refusal.isEmpty())
                throw AppError(refusal);
    }

    // Shared strings in order of first use, over all sheets.
    QHash<QString, quint32> index;
    QStringList strings;
    quint32 references = 0;
    // Returns the index of the text's first use and counts every use: "A", "B", "A" give 0, 1, 0
    // with three uses and two strings. Texts are cut to kMaxCellChars first, so two that differ
    // only past the cut share one entry.
    auto stringIndex = [&](const QString &text) {
        const QString s = text.left(kMaxCellChars);
        ++references;
        auto it = index.constFind(s);
        if (it != index.constEnd())
            return it.value();
        const quint32 i = quint32(strings.size());
        index.insert(s, i);
        strings << s;
        return i;
    };

    // Number formats: built-in 1 ("0"), 2 ("0.00") and 49 ("@", text), the rest our own from
    // 164 on. One cell format per number format in use, shared by the sheets.
    QList<QPair<quint16, QString>> customFormats;
    QList<quint16> xfFormats; // format index of each number cell format, from kXfFirstNumber
    // Maps a column's format to a cell format index: empty gives kXfDefault; "0", "0.00" and the
    // text format take built-ins 1, 2, 49; anything else gets 164, 165, … in order of first sight.
    // The index is 17 plus the format's place in xfFormats, e.g. a first custom format becomes 17
    // and a later "0.00" 18.
    const auto xfOfFormat = [&](const QString &f) -> quint16 {
        quint16 id = 0;
        if (f == QLatin1String("0"))
            id = 1;
        else if (f == QLatin1String("0.00"))
            id = 2;
        else if (f == ExcelTextFormat)
            id = kTextFormat;
        else if (!f.isEmpty()) {
            // A format already seen in any table reuses its number.
            for (const auto &cf : customFormats)
                if (cf.second == f)
                    id = cf.first;
            if (id == 0) {
                id = quint16(164 + customFormats.size());
                customFormats.append({id, f});
            }
        }
        if (id == 0)
            return kXfDefault;
        qsizetype at = xfFormats.indexOf(id);
        if (at < 0) {
            xfFormats << id;
            at = xfFormats.size() - 1;
        }
        return quint16(kXfFirstNumber + at);
    };

    struct Sheet {
        QString name;
        Stream stream;
    };
    QList<Sheet> sheets;
    for (const ExportTable &table : tables) {
        const QList<QVariantList> rows = table.lines();
        const int cols = int(table.columns.size());
        QList<quint16> xfOfColumn(cols, kXfDefault);
        // In a text column every value, numbers and dates included, is written as a string.
        QList<bool> textColumn(cols, false);
        for (int c = 0; c < cols; ++c) {
            xfOfColumn[c] = xfOfFormat(table.columns[c].numberFormat);
            textColumn[c] = table.columns[c].numberFormat == ExcelTextFormat;
        }

        // Titles plus up to 65535 rows each.
        const int top = table.titleRow ? 1 : 0;
        const int rowsPerSheet = kMaxSheetRows - top;
        // With a title row, 100000 rows give (100000+65534)/65535 = 2 parts: 65535 rows, then
        // 34465. An empty table still gives one sheet, holding the titles.
        const int parts = std::max(1, int((rows.size() + rowsPerSheet - 1) / rowsPerSheet));
        const bool freeze = table.freezeTitleRow && table.titleRow;
        for (int part = 0; part < parts; ++part) {
            Stream s;
            bof(s, 0x0010);
            for (int c = 0; c < cols; ++c) {
                Bytes b;
                // Width in 1/256 of a character, divided by 7 as the .xlsx writer does: 70 gives
                // 70*256/7 = 2560, kept between 256 and 65280.
                const int width = std::clamp(table.columns[c].width * 256 / 7, 256, 255 * 256);
                // A text column is text also where nothing has been written yet.
                b.u16(quint16(c)).u16(quint16(c)).u16(quint16(width));
                b.u16(textColumn[c] ? xfOfColumn[c] : kXfDefault).u16(0).u16(0);
                s.record(kColinfo, b.data);
            }
            const int first = part * rowsPerSheet;
            // Rows of this part; only the last part can be short.
            const int count = std::min(rowsPerSheet, int(rows.size()) - first);
            {
                Bytes b;
                // Row count includes the title row (10 rows plus titles give 11), column count is
                // the table's.
                b.u32(0).u32(quint32(count + top)).u16(0).u16(quint16(cols)).u16(0);
                s.record(kDimensions, b.data);
            }
            // Titles are repeated at row 0 of every part sheet; an empty title leaves its cell
            // empty.
            for (int c = 0; c < cols && table.titleRow; ++c) {
                const QString title = table.columns[c].title;
                if (title.isEmpty())
                    continue;
                Bytes b;
                b.u16(0).u16(quint16(c)).u16(kXfTitle).u32(stringIndex(title));
                s.record(kLabelSst, b.data);
            }
            for (int r = 0; r < count; ++r) {
                const QVariantList &row = rows[first + r];
                // Values past the column count are dropped; missing values leave their cells
                // empty.
                for (int c = 0; c < cols && c < row.size(); ++c) {
                    const QVariant &v = row[c];
                    Bytes b;
                    // Dates become Excel day numbers and, like numbers, take the column's number
                    // format.
                    if (!textColumn[c] && (isNumber(v) || IsDateCell(v))) {
                        const double number = IsDateCell(v) ? ExcelDayNumber(v) : v.toDouble();
                        b.u16(quint16(r + top)).u16(quint16(c)).u16(xfOfColumn[c]).f64(number);
                        s.record(kNumber, b.data);
                        continue;
                    }
                    const QString text = cellText(v);
                    if (text.isEmpty())
                        continue;
                    // Data rows start below the title row.
                    b.u16(quint16(r + top)).u16(quint16(c)).u16(textColumn[c] ? xfOfColumn[c] : kXfDefault);
                    b.u32(stringIndex(text));
                    s.record(kLabelSst, b.data);
                }
            }
            {
                Bytes b;
                // The flags differ only for the very first sheet built, whichever table it belongs
                // to.
                quint16 options = sheets.isEmpty() ? 0x06B6 : 0x00B6;
                if (freeze)
                    options |= 0x0108; // frozen panes, not split
                b.u16(options).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u32(0);
                s.record(kWindow2, b.data);
            }
            if (freeze) {
                Bytes b;
                b.u16(0).u16(1).u16(1).u16(0).u8(2).u8(0); // one row frozen, the pane below it active
                s.record(kPane, b.data);
            }
            s.record(kEof, QByteArray());
            // Default names count the sheets built so far, parts included: a table's second part
            // with no name, built after one sheet, becomes "Sheet2" then "Sheet2(2)". Named parts
            // are cut to 28 characters before the "(n)".
            QString name = table.sheetName.isEmpty() ? QStringLiteral("Sheet%1").arg(sheets.size() + 1) : table.sheetName;
            if (part > 0)
                name = name.left(28) + QStringLiteral("(%1)").arg(part + 1);
            sheets.append({name, s});
        }
    }

    Stream g;
    bof(g, 0x0005);
    g.record(kCodepage, Bytes().u16(1200).data);
    {
        Bytes b;
        b.u16(0x01E0).u16(0x005A).u16(0x3FCF).u16(0x2A4E).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258);
        g.record(kWindow1, b.data);
    }
    // Fonts 0-3 and, as index 4 does not exist in this format, the bold title font as 5.
    for (int i = 0; i < 4; ++i)
        font(g, false);
    font(g, true);
    // Only custom formats need a FORMAT record; the built-ins 1, 2 and 49 do not.
    for (const auto &cf : customFormats) {
        Bytes b;
        b.u16(cf.first);
        b.data.append(unicodeString(cf.second).data);
        g.record(kFormat, b.data);
    }
    // Fifteen style records, then the default cell format, fix the indices kXfDefault and kXfTitle
    // point at.
    xf(g, 0, 0, true, 0x20, 0x00);
    for (int i = 1; i < 15; ++i)
        xf(g, 0, 0, true, 0x20, 0xF4);
    xf(g, 0, 0, false, 0x20, 0x00);
    xf(g, 5, 0, false, 0x20 | 0x02, 0xF8); // titles: bold, centred
    // Written in xfFormats order, so index 17 plus a format's place there finds it.
    for (quint16 f : xfFormats)
        xf(g, 0, f, false, 0x20, 0xFC);
    g.record(kStyle, Bytes().u16(0x8000).u8(0).u8(0xFF).data);
    QList<qint64> sheetPosFields;
    for (const Sheet &sheet : sheets) {
        // Points at each record's 32-bit sheet position, just past its 4-byte header, left 0 until
        // the offsets are known.
        sheetPosFields << g.pos() + 4;
        Bytes b;
        b.u32(0).u8(0).u8(0);
        b.data.append(shortString(sheet.name).data);
        g.record(kBoundsheet, b.data);
    }
    // Written after the BOUNDSHEET records, so its bucket positions are computed from the stream's
    // current end.
    sst(g, strings, references);
    g.record(kEof, QByteArray());

    // The first sheet starts right after the globals' EOF and each next one right after the
    // previous sheet's bytes, the same order they are appended in.
    qint64 at = g.pos();
    for (qsizetype sh = 0; sh < sheets.size(); ++sh) {
        g.patch32(sheetPosFields[sh], quint32(at));
        at += sheets[sh].stream.data.size();
    }
    QByteArray out = g.data;
    for (const Sheet &sheet : sheets)
        out.append(sheet.stream.data);
    return out;
}

void WriteXlsFile(const QString &fileName, const QList<ExportTable> &sheets)
{
    // Built before libgsf is touched, so a refused table throws without creating or changing the
    // file.
    const QByteArray workbook = Biff8Workbook(sheets);

    static std::once_flag once;
    // libgsf is set up once per process, even if several threads export at once.
    std::call_once(once, [] { gsf_init(); });

    GsfOutput *memory = gsf_output_memory_new();
    GsfOutfile *ole = gsf_outfile_msole_new(memory);
    GsfOutput *stream = gsf_outfile_new_child(ole, "Workbook", FALSE);
    // ok gathers failures of every step; each object is still closed and released after a failure.
    bool ok = stream && gsf_output_write(stream, size_t(workbook.size()),
                                         reinterpret_cast<const guint8 *>(workbook.constData()));
    if (stream) {
        // The child stream is closed before the compound file that holds it.
        ok = gsf_output_close(stream) && ok;
        g_object_unref(stream);
    }
    // Closing the compound file writes it into the memory output, so the bytes are read only after
    // this.
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
    QByteArray bytes;
    if (ok) {
        const guint8 *data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
        bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(gsf_output_size(memory)));
    }
    // The bytes have already been copied, so the memory output can be released.
    if (!gsf_output_is_closed(memory))
        gsf_output_close(memory);
    g_object_unref(memory);
    // On any failure the target file is not opened at all.
    if (!ok || bytes.isEmpty())
        throw AppError(QStringLiteral("Excel文件生成失败"));

    QFile file(fileName);
    // An existing file is truncated and replaced; a failed write raises AppError with the file's
    // name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(QStringLiteral("文件写入失败：%1").arg(fileName));
}
