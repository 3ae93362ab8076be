// Reading into a RecordSet: whole results when it opens (or a memory table takes a query's
// rows), and one row read again. Cells go into the columns without a QVariant where the
// reader gives them plain.

#include "store/RecordSet.h"

#include "store/AppError.h"
#include "store/DbDate.h"
#include "store/Dialect.h"
#include "store/FieldLimits.h"
#include "store/RecordSetColumn.h"
#include "store/RowReader.h"

using RecordSetInternal::findDef;
using RecordSetInternal::ResetScope;

namespace {

// Matches substrings of the lower-cased type in a fixed order, so "int" is checked first. For
// example, "bigint" gives Integer, "datetime" and "timestamp" give Date, "decimal(10,2)" gives
// Float, and "varchar(20)" falls through to Text.
FieldType typeFromDeclared(const QString &declared)
{
    const QString t = declared.toLower();
    if (t.contains(QLatin1String("int")))
        return FieldType::Integer;
    if (t.contains(QLatin1String("date")) || t.contains(QLatin1String("time")))
        return FieldType::Date;
    if (t.contains(QLatin1String("doub")) || t.contains(QLatin1String("floa")) || t.contains(QLatin1String("real")) ||
        t.contains(QLatin1String("num")) || t.contains(QLatin1String("dec")) || t.contains(QLatin1String("money")))
        return FieldType::Float;
    return FieldType::Text;
}

// Used when no declared type is known. Integer and floating kinds map across, QString gives Text,
// and any other type, dates included, gives Variant.
FieldType typeFromMeta(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QString:
        return FieldType::Text;
    default:
        return FieldType::Variant;
    }
}

} // namespace

void RecordSet::readRows(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds, bool withRowid)
{
    RowReader reader(db, sql, binds);
    // With withRowid, reader column 0 is the row key. It goes into m_rowids and is kept out of the
    // fields, so field f comes from reader column f + 1.
    const int first = withRowid ? 1 : 0;

    // Kinds: a field defined beforehand, else the declared column type, else the driver's.
    QHash<QString, QString> declared;
    // The table's declared types are fetched from Dialect only for a table-backed read. That
    // happens on the first column for which the reader gives no type, and lookups are by
    // lower-cased column name.
    auto declaredOf = [&](int c) {
        QString t = reader.declaredType(c);
        if (t.isEmpty() && withRowid) {
            if (declared.isEmpty())
                declared = Dialect::declaredTypes(db, m_table);
            t = declared.value(reader.columnName(c).toLower());
        }
        return t;
    };
    m_fields.clear();
    for (int c = first; c < reader.columnCount(); ++c) {
        const QString name = reader.columnName(c);
        // A defined field that is not calculated keeps its defined type and size. A calculated
        // definition with the same name as a query column is ignored here, and the column is typed
        // like any other.
        if (const FieldDef *def = findDef(m_defined, name); def && !def->calculated) {
            m_fields.push_back({name, def->type, def->size, false});
            continue;
        }
        const QString decl = declaredOf(c);
        const FieldType type = !decl.isEmpty() ? typeFromDeclared(decl) : typeFromMeta(reader.metaType(c));
        m_fields.push_back({name, type, 0, false});
    }
    // stored counts the fields read from the query. Calculated definitions not already present
    // come after them, so fields from stored to total have no reader column.
    const int stored = int(m_fields.size());
    for (const FieldDef &d : m_defined)
        if (d.calculated && fieldIndex(d.name) < 0)
            m_fields.push_back(d);
    const int total = int(m_fields.size());
    // Hooks are kept by lower-cased name and placed again on each read, since the field order
    // comes from the query.
    m_textHooks.assign(m_fields.size(), TextHook());
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_textHooks[i] = m_textHookByName.value(m_fields[i].name.toLower());

    // The columns are made only once the field list is final, because m_columns is indexed by
    // field below.
    makeColumns();
    m_rowids.clear();
    m_rows = 0;
    while (reader.next()) {
        if (withRowid) {
            const RowReader::Cell key = reader.cell(0);
            // An integer key is taken as it is; any other kind goes through its QVariant.
            m_rowids.push_back(key.kind == RowReader::Cell::Integer ? key.integer : reader.value(0).toLongLong());
        }
        // A stored value that does not fit its declared type is shown as it is rather than
        // keeping the whole list from opening.
        for (int f = 0; f < stored; ++f)
            appendRead(reader, first + f, f, true);
        // Calculated fields get a null for each row; their values are not worked out in this loop.
        for (int f = stored; f < total; ++f)
            m_columns[size_t(f)].appendNull();
        ++m_rows;
    }
    for (RecordSetColumn &c : m_columns) {
        c.endLoad();
        c.squeeze();
    }
    m_rowids.shrink_to_fit();
}

// Tries a direct append when the cell is already in the field's form, and otherwise converts
// through convertRead. keepUnconverted decides whether a ConversionError stores the raw value or
// passes the error on.
void RecordSet::appendRead(const RowReader &reader, int column, int fieldIndex, bool keepUnconverted)
{
    RecordSetColumn &to = m_columns[size_t(fieldIndex)];
    const FieldDef &f = m_fields[size_t(fieldIndex)];
    // The usual cells need no QVariant: numbers of their own kind, text that fits its field,
    // dates in the stored form.
    const RowReader::Cell cell = reader.cell(column);
    switch (cell.kind) {
    case RowReader::Cell::Null:
        to.appendNull();
        return;
    // An integer cell in a Float field, or a double in an Integer field, skips the direct path and
    // is converted below.
    case RowReader::Cell::Integer:
        if (f.type == FieldType::Integer) {
            to.appendInteger(cell.integer);
            return;
        }
        break;
    case RowReader::Cell::Double:
        if (f.type == FieldType::Float) {
            to.appendDouble(cell.real);
            return;
        }
        break;
    case RowReader::Cell::Text:
        // GB2312 never takes more bytes than UTF-8: text within the size in UTF-8 fits.
        if (f.type == FieldType::Text && (f.size == 0 || cell.size <= f.size)) {
            to.appendUtf8(cell.text, cell.size);
            return;
        }
        // Text that is too long, or that belongs to a field of another kind, still gets the date
        // check, which succeeds only for a Date field with text in the stored form.
        [[fallthrough]];
    case RowReader::Cell::DateTime: {
        qint64 msecs = 0;
        if (f.type == FieldType::Date && StoredDateTimeMsecs(cell.text, cell.size, &msecs)) {
            to.appendDate(msecs);
            return;
        }
        break;
    }
    // Cells the reader gives no plain form for always go through convertRead.
    case RowReader::Cell::Other:
        break;
    }
    QVariant v;
    try {
        v = convertRead(fieldIndex, reader.value(column));
    } catch (const ConversionError &) {
        if (!keepUnconverted)
            throw;
        to.append(reader.value(column));
        return;
    }
    // A converted string in a Text field takes the text storage; every other result is stored as a
    // QVariant.
    if (f.type == FieldType::Text && v.typeId() == QMetaType::QString)
        to.appendText(v.toString());
    else
        to.append(v);
}

// Appends a query's rows to an open memory table, matching columns to fields by name. Fields the
// query lacks get null, and extra query columns are ignored. Returns the number of rows added, or
// 0 when pending typed text or the current row blocks the append.
int RecordSet::appendFromQuery(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds)
{
    if (!isOpen())
        throw AppError(QStringLiteral("记录集未打开"));
    if (isTableBacked())
        throw AppError(QStringLiteral("只有内存表可以追加查询结果"));
    if (!takeTypedText() || !leaveRow())
        return 0;
    RowReader reader(db, sql, binds);
    std::vector<int> columnOf(m_fields.size(), -1); // the reader's column of each field
    for (int c = 0; c < reader.columnCount(); ++c) {
        const int f = fieldIndex(reader.columnName(c));
        if (f >= 0)
            columnOf[size_t(f)] = c;
    }
    // beginReset and endReset bracket the whole load through ResetScope.
    ResetScope scope([this] { beginReset(); }, [this] { endReset(); });
    int added = 0;
    try {
        while (reader.next()) {
            // A value that does not convert stops the load after the rows before it.
            for (size_t f = 0; f < columnOf.size(); ++f) {
                if (columnOf[f] >= 0)
                    appendRead(reader, columnOf[f], int(f), false);
                else
                    m_columns[f].appendNull();
            }
            ++m_rows;
            ++added;
        }
    } catch (...) {
        // The row that failed goes again.
        for (RecordSetColumn &c : m_columns) {
            c.endLoad();
            c.truncate(m_rows);
        }
        // A set that was empty before gets its first row as current, as on success.
        if (m_current < 0 && m_rows > 0)
            m_current = 0;
        throw;
    }
    for (RecordSetColumn &c : m_columns)
        c.endLoad();
    if (m_current < 0 && m_rows > 0)
        m_current = 0;
    return added;
}

// Builds rows field by field in an open memory table. Each field takes at most one value per row
// through text, number or value, and endRow fills the rest with null. The reset begun here ends
// only in the destructor, so one Appender spans one reset however many rows it adds.
RecordSet::Appender::Appender(RecordSet &rs) : m_rs(rs)
{
    if (!rs.isOpen())
        throw AppError(QStringLiteral("记录集未打开"));
    if (rs.isTableBacked())
        throw AppError(QStringLiteral("只有内存表可以这样追加"));
    rs.checkWritable();
    // A viewer that keeps its row (text that does not fit) has said why: nothing is added then.
    m_active = rs.takeTypedText() && rs.leaveRow();
    m_given.assign(rs.m_fields.size(), false);
    rs.beginReset();
}

RecordSet::Appender::~Appender()
{
    for (RecordSetColumn &c : m_rs.m_columns) {
        c.endLoad();
        c.truncate(m_rs.m_rows); // a row begun and not ended
    }
    // A set that was empty gets its first row as current.
    if (m_rs.m_current < 0 && m_rs.m_rows > 0)
        m_rs.m_current = 0;
    m_rs.endReset();
}

// Checks the index even while inactive, and returns false when inactive so the caller stores
// nothing. A second value for the same field within one row throws.
bool RecordSet::Appender::given(int fieldIndex)
{
    if (fieldIndex < 0 || size_t(fieldIndex) >= m_given.size())
        throw AppError(QStringLiteral("字段不存在"));
    if (!m_active)
        return false;
    if (m_given[size_t(fieldIndex)])
        throw AppError(QStringLiteral("字段已有值"));
    m_given[size_t(fieldIndex)] = true;
    return true;
}

void RecordSet::Appender::text(int fieldIndex, const QString &text)
{
    // A field that is not Text, or an index out of range, goes through value(), which converts and
    // checks.
    if (fieldIndex < 0 || size_t(fieldIndex) >= m_given.size() ||
        m_rs.m_fields[size_t(fieldIndex)].type != FieldType::Text) {
        value(fieldIndex, text);
        return;
    }
    if (!given(fieldIndex))
        return;
    const FieldDef &f = m_rs.m_fields[size_t(fieldIndex)];
    // As convert() cuts it; GB2312 takes at most two bytes a character.
    if (f.size > 0 && text.size() * 2 > f.size && GbByteLength(text) > f.size)
        m_rs.m_columns[size_t(fieldIndex)].appendText(TruncateToGbBytes(text, f.size));
    else
        m_rs.m_columns[size_t(fieldIndex)].appendText(text);
}

void RecordSet::Appender::number(int fieldIndex, double v)
{
    // A Float field takes the double directly; other fields and bad indices go through value().
    if (fieldIndex >= 0 && size_t(fieldIndex) < m_given.size() &&
        m_rs.m_fields[size_t(fieldIndex)].type == FieldType::Float) {
        if (given(fieldIndex))
            m_rs.m_columns[size_t(fieldIndex)].appendDouble(v);
        return;
    }
    value(fieldIndex, v);
}

void RecordSet::Appender::value(int fieldIndex, const QVariant &v)
{
    if (!given(fieldIndex))
        return;
    RecordSetColumn &to = m_rs.m_columns[size_t(fieldIndex)];
    QVariant stored;
    try {
        stored = m_rs.convert(fieldIndex, v);
    } catch (...) {
        // The field is unmarked so the caller may give it again in the same row after a failed
        // conversion.
        m_given[size_t(fieldIndex)] = false;
        throw;
    }
    // An invalid converted value is stored as null, and Text fields use the text storage.
    if (!stored.isValid())
        to.appendNull();
    else if (m_rs.m_fields[size_t(fieldIndex)].type == FieldType::Text)
        to.appendText(stored.toString());
    else
        to.append(stored);
}

void RecordSet::Appender::endRow()
{
    if (!m_active)
        return;
    // Every field not given gets a null, and the marks are cleared for the next row.
    for (size_t f = 0; f < m_given.size(); ++f) {
        if (!m_given[f])
            m_rs.m_columns[f].appendNull();
        m_given[f] = false;
    }
    // The post-increment yields the new row's index while m_rows already counts it, so calcRow
    // sees a complete row.
    const int row = m_rs.m_rows++;
    m_rs.calcRow(row);
}

// Reads one row of a memory table again by key. The query's first row replaces the row whose
// keyField equals key, or is appended when none matches, and an empty result removes the matching
// row. Returns the row index, or -1 when the row is gone or pending text or the current row blocks
// it.
int RecordSet::refreshRow(const QString &keyField, const QVariant &key, const QSqlDatabase &db, const QString &sql,
                          const QVariantMap &binds)
{
    if (!isOpen())
        throw AppError(QStringLiteral("记录集未打开"));
    if (isTableBacked())
        throw AppError(QStringLiteral("表的记录集不能这样重读一行"));
    const int keyIndex = requireField(keyField);
    if (!takeTypedText() || !leaveRow())
        return -1;
    const int at = findRow({keyField}, {key});
    RowReader reader(db, sql, binds);
    if (!reader.next()) {
        if (at >= 0) {
            // Another row that was current stays current.
            const int current = m_current;
            removeRow(at, nullptr);
            // Example: with rows 0 to 4 and current 3, removing row 1 moves current to 2, which is
            // the same record.
            if (current >= 0 && current != at)
                moveCurrent(current > at ? current - 1 : current);
        }
        return -1;
    }
    std::vector<QVariant> values(m_fields.size());
    std::vector<bool> read(m_fields.size(), false);
    for (int c = 0; c < reader.columnCount(); ++c) {
        const int f = fieldIndex(reader.columnName(c));
        // Unknown columns and calculated fields are skipped; calcRow works the latter out below.
        if (f < 0 || m_fields[size_t(f)].calculated)
            continue;
        // A stored value that does not fit its field is kept as it is, as when opening.
        try {
            values[size_t(f)] = convertRead(f, reader.value(c));
        } catch (const ConversionError &) {
            values[size_t(f)] = reader.value(c);
        }
        read[size_t(f)] = true;
    }
    // The key field always takes the caller's key, converted, even when the query left it out, so
    // findRow finds this row next time.
    values[size_t(keyIndex)] = convert(keyIndex, key);
    int row = at;
    if (row < 0) {
        row = m_rows;
        // With m_disabled above zero the row signals stay silent, though the rows still change.
        if (m_disabled == 0)
            emit rowAboutToBeInserted(row);
        for (RecordSetColumn &c : m_columns)
            c.appendNull();
        ++m_rows;
        // A new row gets only the fields read and the key; the rest stay null.
        for (size_t f = 0; f < values.size(); ++f)
            if (read[f] || int(f) == keyIndex)
                m_columns[f].set(row, values[f]);
        if (m_disabled == 0)
            emit rowInserted(row);
    } else {
        // An existing row keeps whatever the query left out.
        for (size_t f = 0; f < values.size(); ++f)
            if (read[f])
                storeValue(row, int(f), values[f]);
    }
    calcRow(row);
    // Only an existing row reports rowChanged; a new row was already announced by rowInserted.
    if (at >= 0 && m_disabled == 0)
        emit rowChanged(row);
    // The refreshed row becomes current whether it was found or added.
    moveCurrent(row);
    return row;
}
