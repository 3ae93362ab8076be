/*
 * Reads an .xlsx workbook straight from its ZIP archive with libzip and streams each XML part
 * through QXmlStreamReader. readXlsx first takes the sheet list and the 1904 flag from
 * workbook.xml, then maps each sheet's relationship id to a part path through workbook.xml.rels.
 * It then loads the shared strings and the date flag of every cell style before reading the
 * worksheets in workbook order. A single CellBudget is charged by the shared strings and by every
 * worksheet, so the whole file is bounded together. A malformed part, a bad index or an oversized
 * entry ends the read with an AppError raised through XlsxFile.
 */
#include "readers/XlsxReader.h"

#include "readers/ReaderParts.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>
#include <algorithm>
#include <zip.h>

namespace SpreadsheetReader {

using namespace parts;

namespace {

// Owns the open archive for the whole read and hands out each part whole, in memory. Every failure
// throws the same refusal naming the file. Copying is deleted because the destructor discards the
// handle.
class XlsxFile {
public:
    explicit XlsxFile(const QString &fileName) : m_fileName(fileName)
    {
        int error = 0;
        // ZIP_RDONLY leaves the file untouched, and zip_discard in the destructor closes it
        // without writing anything back.
        m_zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error);
        if (!m_zip)
            notReadable(fileName, QStringLiteral("Excel"));
    }
    ~XlsxFile()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    XlsxFile(const XlsxFile &) = delete;
    XlsxFile &operator=(const XlsxFile &) = delete;

    bool has(const QString &name) const
    {
        return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
    }

    // The whole part; empty when the archive has no such part and it may be missing.
    QByteArray part(const QString &name, bool required = true) const
    {
        // Names are matched regardless of case, so a part stored as XL/Workbook.xml is still
        // found.
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0) {
            if (required)
                notReadable(m_fileName, QStringLiteral("Excel"));
            return QByteArray();
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            notReadable(m_fileName, QStringLiteral("Excel"));
        // The size recorded in the archive is checked before any memory is taken. An oversized
        // part gets the too-large message rather than the damaged one.
        if (st.size > zip_uint64_t(kMaxPartBytes))
            throw AppError(QStringLiteral("文件太大，无法读取：%1").arg(shownName(m_fileName)));
        // Entry closes the handle if anything throws between opening and the explicit close below.
        // Setting f to null after that close keeps the destructor from closing it a second time.
        struct Entry {
            zip_file_t *f;
            ~Entry()
            {
                if (f)
                    zip_fclose(f);
            }
        } entry{zip_fopen_index(m_zip, zip_uint64_t(index), 0)};
        if (!entry.f)
            notReadable(m_fileName, QStringLiteral("Excel"));
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_int64_t got = 0;
        // zip_fread may return fewer bytes than asked for, so it loops until the declared size is
        // reached or a read gives zero or an error.
        while (got < zip_int64_t(st.size)) {
            const zip_int64_t n = zip_fread(entry.f, data.data() + got, st.size - zip_uint64_t(got));
            if (n <= 0)
                break;
            got += n;
        }
        // Closed whatever came of it; a damaged entry (its checksum, its end) says so here.
        const int closed = zip_fclose(entry.f);
        entry.f = nullptr;
        // A short read and a failed close are both refused in the same way.
        if (got != zip_int64_t(st.size) || closed != 0)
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
    // Only the first namespaced attribute named id is taken; a plain id attribute without a
    // namespace is passed over.
    for (const QXmlStreamAttribute &a : attributes)
        if (a.name() == u"id" && !a.namespaceUri().isEmpty())
            return a.value().toString();
    return QString();
}

QString partPath(const QString &target)
{
    // Targets are relative to xl/, where workbook.xml lives, unless a leading slash makes them
    // archive-absolute. For example, "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and
    // "/xl/worksheets/sheet2.xml" gives "xl/worksheets/sheet2.xml". cleanPath folds ".." steps, so
    // "../xl/a.xml" gives "xl/a.xml".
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
    // For example, "[$-804]yyyy" first skips the bracketed locale and then returns true at the
    // first y. "h:mm" has no y, d, 年 or 日 and returns false.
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
        // A backslash, an underscore or an asterisk governs the character after it, so that
        // character is skipped whatever it is. For example, "\d" shows a literal d and does not
        // make the code a date.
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
            if (l == QLatin1Char('y') || l == QLatin1Char('d') || c == QChar(0x5E74) /*年*/ ||
                c == QChar(0x65E5) /*日*/)
                return true;
        }
    }
    return false;
}

// Gives one flag per <xf> inside <cellXfs>, in order, so a cell's s attribute indexes it directly.
// Custom formats override built-in ids of the same number, and any other id falls back to the
// built-in ranges. This relies on <numFmts> coming before <cellXfs>, as the schema orders them. An
// empty part gives no flags, so no number becomes a date.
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
                // The xf's children are skipped so that nothing inside it can be taken for a later
                // element.
                r.skipCurrentElement();
            }
        } else if (r.isEndElement() && r.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    return styles;
}

// Each <si> becomes one entry, in order, so an s-type cell's value indexes it. Rich text is the
// concatenation of its <t> runs. Each string costs one cell against the budget, so a part holding
// millions of empty strings is refused. <rPh> is counted by depth, which keeps every <t> inside it
// out.
QStringList sharedStrings(const QByteArray &xml, const XlsxFile &file, CellBudget &budget)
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
            if (r.name() == u"si") {
                budget.spend(1);
                strings << current;
            } else if (r.name() == u"rPh") {
                --phonetic;
            }
        }
    }
    if (r.hasError())
        file.damaged();
    return strings;
}

// "AB12" -> column 27 (0-based); -1 without letters.
int columnOfReference(QStringView ref)
{
    // For "AB12": A gives 1, and B gives 1*26+2 = 28. The digit then stops the loop, and 28-1 =
    // 27. Anything past 16384 returns -1 before the int can overflow.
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


// Places cells by their r reference when it parses, otherwise just right of the previous cell.
// Rows are placed by their r attribute, otherwise just after the previous row. Each row becomes a
// vector padded with empty cells up to its rightmost kept column. keepRow stores it at </row> and
// charges its width to the budget. <c> elements outside a <row> are ignored.
void readWorksheet(const QByteArray &xml, const QStringList &strings, const std::vector<bool> &dates, Sheet &sheet,
                   const XlsxFile &file, CellBudget &budget)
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
                // toInt gives 0 for a value that does not parse, and the check below then falls
                // back to the next row number.
                row.line = number.isEmpty() ? nextRow : number.toInt();
                if (row.line <= 0)
                    row.line = nextRow;
                if (row.line > kMaxRowNumber)
                    file.damaged();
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
                        int phonetic = 0;
                        // This is a manual walk rather than readElementText, because <is> may hold
                        // runs and phonetic readings; it stops at </is>.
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
                // Cells right of kMaxColumns are dropped, and so are cells with neither <v> nor
                // <is>, such as blanks that only carry a style. Their children have already been
                // consumed, so the reader stays in step.
                if (column >= kMaxColumns || !hasValue)
                    continue;
                SheetCell cell;
                if (type == u"s") {
                    bool ok = false;
                    const int index = value.toInt(&ok);
                    // A non-numeric index, or one outside the table, is refused as damage rather
                    // than read as an empty cell.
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
                    // The ISO value keeps its first 19 characters, date and time to the second,
                    // and the T becomes a space to match the "yyyy-MM-dd HH:mm:ss" form; fractions
                    // and zones are cut off.
                    cell.text = value.left(19).replace(QLatin1Char('T'), QLatin1Char(' '));
                } else {
                    bool ok = false;
                    const double number = value.toDouble(&ok);
                    // A value that does not parse as a number is kept as text.
                    if (!ok) {
                        cell.kind = SheetCell::Kind::Text;
                        cell.text = value;
                    } else {
                        // A missing s means style 0. A number becomes a Date only when its style
                        // is flagged and dayNumberText accepts it. For example, 0 in a date style
                        // stays a Number unless the workbook counts from 1904.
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
                // Gaps left by skipped columns stay empty cells.
                if (row.cells.size() <= size_t(column))
                    row.cells.resize(size_t(column) + 1);
                row.cells[size_t(column)] = std::move(cell);
            }
        } else if (r.isEndElement() && r.name() == u"row") {
            keepRow(sheet.rows, std::move(row), budget);
            // keepRow leaves an empty row in place and moves a kept one away; resetting gives a
            // defined empty row either way.
            row = SheetRow();
            inRow = false;
        }
    }
    // This catches truncated or malformed XML that ended the loop early.
    if (r.hasError())
        file.damaged();
}

} // namespace

std::vector<Sheet> readXlsx(const QString &fileName)
{
    XlsxFile file(fileName);
    // A ZIP archive without this part, which kindOf still classed as a workbook, is refused before
    // anything else is read.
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
            // Sheets are collected in workbook order, which is the order returned.
            if (r.name() == u"sheet")
                refs.append({r.attributes().value(QLatin1String("name")).toString(), relationshipId(r.attributes())});
            else if (r.name() == u"workbookPr") {
                const QStringView v = r.attributes().value(QLatin1String("date1904"));
                date1904 = v == u"1" || v == u"true";
            }
        }
        if (r.hasError())
            file.damaged();
    }
    QHash<QString, QString> targets;
    {
        // The relationships part is required; without it, part() refuses the file.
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
    CellBudget budget(fileName);
    // Both of these parts may be missing. With no shared strings, any s-type cell is refused as
    // damage; with no styles, no number becomes a date. Strings are charged to the budget before
    // any worksheet.
    const QStringList strings = sharedStrings(file.part(QStringLiteral("xl/sharedStrings.xml"), false), file, budget);
    const std::vector<bool> dates = dateStyles(file.part(QStringLiteral("xl/styles.xml"), false));

    std::vector<Sheet> sheets;
    for (const SheetRef &ref : refs) {
        const QString target = targets.value(ref.id);
        if (target.isEmpty())
            continue; // a chart sheet or a broken reference: nothing to read
        const QString path = partPath(target);
        // A target that names a part missing from the archive is skipped instead of refusing the
        // whole workbook.
        if (!file.has(path))
            continue;
        Sheet sheet;
        sheet.name = ref.name;
        sheet.date1904 = date1904;
        readWorksheet(file.part(path), strings, dates, sheet, file, budget);
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

} // namespace SpreadsheetReader
