/*
 * Keeps a grid of rows in memory, with one RecordSetColumn per field, filled by reading a query or
 * a table on a connection, plus a current row and a state of Inactive, Browse, Edit or Insert.
 * Fields are defined while the set is closed and copied into the open set. requery reads the rows
 * again from the kept sql and binds. Edits go through edit or append, then setValue, then post or
 * cancel; on a table-backed set, post and deleteRow also write to the table, and row ids are kept
 * beside the rows. Viewers follow through signals; a nesting counter holds them back during resets
 * and ends each reset with one reset and one current-row announcement.
 */
#include "store/RecordSet.h"

#include "store/AppError.h"
#include "store/DbDate.h"
#include "store/Dialect.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/RecordSetColumn.h"
#include "store/Sql.h"

#include <algorithm>
#include <numeric>
#include <utility>

using RecordSetInternal::findDef;
using RecordSetInternal::isNullValue;
using RecordSetInternal::ResetScope;
using RecordSetInternal::sameValue;

namespace {

bool isNumeric(const QVariant &v)
{
    // Bools count as numbers here, so a bool compares with a number as 0 or 1.
    return IsNumberValue(v) || v.typeId() == QMetaType::Bool;
}

QDateTime wallClock(const QDateTime &dt)
{
    // Keeps the date and time fields exactly as they read and relabels them UTC, so a local 09:30
    // stays 09:30 and no later zone conversion shifts it.
    return QDateTime(dt.date(), dt.time(), Qt::UTC);
}

int compareValues(const QVariant &a, const QVariant &b, FieldType type)
{
    // Nulls sort before every value and two nulls are equal.
    const bool an = isNullValue(a), bn = isNullValue(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (type) {
    case FieldType::Integer: {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Float: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Date: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Text:
    // Text and Variant fields fall through to the comparison below.
    case FieldType::Variant:
        break;
    }
    // Two numeric values (for example Variant cells 2 and 10.5) compare as doubles. Anything else
    // compares as text without regard to case.
    if (isNumeric(a) && isNumeric(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

} // namespace

RecordSet::RecordSet(QObject *parent) : QObject(parent) {}

RecordSet::~RecordSet() = default;

// --- field definitions

void RecordSet::addField(const QString &name, FieldType type, int size)
{
    // The definitions are copied into the open set by open, so they cannot change while it is
    // open.
    if (isOpen())
        throw AppError(QStringLiteral("记录集已打开，不能定义字段"));
    // A name that findDef already finds among the definitions is refused.
    if (findDef(m_defined, name))
        throw AppError(QStringLiteral("字段重复：%1").arg(name));
    m_defined.push_back({name, type, size, false});
}

// Defined like any field and then marked calculated, so fieldMap leaves it out and setValue on it
// does not mark the row modified.
void RecordSet::addCalculatedField(const QString &name, FieldType type, int size)
{
    addField(name, type, size);
    m_defined.back().calculated = true;
}

void RecordSet::clearFields()
{
    if (isOpen())
        throw AppError(QStringLiteral("记录集已打开，不能定义字段"));
    m_defined.clear();
}

int RecordSet::fieldIndex(const QString &name) const
{
    // Searches the open set's fields, not the definitions, ignoring case. A closed set has none,
    // so the result is always -1.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int RecordSet::requireField(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw AppError(QStringLiteral("字段不存在：%1").arg(name));
    return i;
}

QStringList RecordSet::fieldNames() const
{
    QStringList names;
    for (const FieldDef &f : m_fields)
        names << f.name;
    return names;
}

// --- signals to viewers

void RecordSet::beginReset()
{
    // Resets nest. Only the outermost one remembers the current row and tells viewers. For
    // example, disableControls and then requery counts 0→1→2→1, so nothing is announced until
    // enableControls brings it back to 0.
    if (m_disabled++ == 0) {
        m_currentBeforeReset = m_current;
        emit aboutToReset();
    }
}

void RecordSet::endReset()
{
    // The last endReset announces the finished reset and then the current row, measured against
    // the row that was current when the outermost reset began.
    if (--m_disabled == 0) {
        emit resetDone();
        emit currentRowChanged(m_current, m_currentBeforeReset);
    }
}

void RecordSet::disableControls()
{
    beginReset();
}

void RecordSet::enableControls()
{
    // Ignores an enableControls without a matching disableControls, so the counter never goes
    // below zero.
    if (m_disabled > 0)
        endReset();
}

void RecordSet::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void RecordSet::moveCurrent(int row)
{
    const int previous = m_current;
    // While a reset is open the move is not announced here; endReset announces it instead.
    m_current = row;
    if (previous != row && m_disabled == 0)
        emit currentRowChanged(row, previous);
}

// --- opening and closing

void RecordSet::open()
{
    // Clears any open data first. The rebuild then happens inside one reset of the viewers.
    close();
    ResetScope scope([this] { beginReset(); }, [this] { endReset(); });
    m_fields = m_defined;
    for (FieldDef &f : m_fields)
        f.calculated = false;
    m_table.clear();
    // With no table and no sql, this is an in-memory set; requery refuses it.
    m_sql.clear();
    m_readOnly = false;
    // Text hooks registered by lowercase name, even before the set was opened, are attached to
    // their fields by position.
    m_textHooks.assign(m_fields.size(), TextHook());
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_textHooks[i] = m_textHookByName.value(m_fields[i].name.toLower());
    makeColumns();
    setState(State::Browse);
}

void RecordSet::makeColumns()
{
    m_columns.clear();
    m_columns.reserve(m_fields.size());
    // One empty column per field, holding that field's kind of value.
    for (const FieldDef &f : m_fields)
        m_columns.emplace_back(f.type);
}

void RecordSet::openTable(const QSqlDatabase &db, const QString &table, const QString &clause, const QVariantMap &binds)
{
    close();
    // The table name must pass CheckedIdentifier before it is pasted into the sql.
    const QString name = CheckedIdentifier(table);
    // Each row carries the dialect's row key under the alias rowid. For table t with clause "
    // where a=1 ", the sql becomes "select <row key> as rowid,* from t where a=1".
    QString sql = QStringLiteral("select ") + Dialect::rowKey(db) + QStringLiteral(" as rowid,* from ") + name;
    if (!clause.trimmed().isEmpty())
        sql += QLatin1Char(' ') + clause.trimmed();
    m_db = db;
    m_table = name;
    m_sql = sql;
    m_binds = binds;
    m_readOnly = false;
    requery();
}

void RecordSet::openQuery(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds)
{
    close();
    m_db = db;
    m_table.clear();
    m_sql = sql;
    m_binds = binds;
    requery();
    // A free query is left read-only after it is read, whatever requery decided.
    m_readOnly = true;
}

void RecordSet::requery()
{
    if (m_sql.isEmpty())
        throw AppError(QStringLiteral("记录集没有查询语句"));
    // The read-only mark is kept across the reread and combined with whether the set is
    // table-backed.
    const bool readOnly = m_readOnly;
    close();
    ResetScope scope([this] { beginReset(); }, [this] { endReset(); });
    try {
        readRows(m_db, m_sql, m_binds, isTableBacked());
    } catch (...) {
        m_fields.clear();
        m_columns.clear();
        m_rowids.clear();
        m_rows = 0;
        m_current = -1;
        throw;
    }
    m_readOnly = readOnly || !isTableBacked();
    m_current = m_rows > 0 ? 0 : -1;
    setState(State::Browse);
    // Calculated fields are filled row by row while the reset is still open, so setCalcValue emits
    // no per-row signals.
    if (onCalcFields)
        for (int r = 0; r < m_rows; ++r)
            calcRow(r);
}

void RecordSet::close()
{
    // A closed set stays as it is. close keeps the connection, sql, binds, table and definitions
    // so that requery can reopen it.
    if (m_state == State::Inactive)
        return;
    ResetScope scope([this] { beginReset(); }, [this] { endReset(); });
    m_columns.clear();
    // Gives the columns' memory back and does not only empty them.
    m_columns.shrink_to_fit();
    m_rowids.clear();
    m_old.clear();
    m_rows = 0;
    m_current = -1;
    m_modified = false;
    m_fields.clear();
    m_textHooks.clear();
    setState(State::Inactive);
}

// --- values

QVariant RecordSet::value(int row, int fieldIndex) const
{
    // Neither row nor fieldIndex is checked. Callers must pass a valid row and field.
    return m_columns[size_t(fieldIndex)].value(row);
}

bool RecordSet::number(int row, int fieldIndex, double *out) const
{
    return m_columns[size_t(fieldIndex)].number(row, out);
}

std::vector<QVariant> RecordSet::rowValues(int row) const
{
    std::vector<QVariant> values;
    values.reserve(m_columns.size());
    // A snapshot of every cell of the row; edit keeps one in m_old for cancel and oldValue.
    for (const RecordSetColumn &c : m_columns)
        values.push_back(c.value(row));
    return values;
}

QVariantMap RecordSet::fieldMap(const std::vector<QVariant> &values) const
{
    QVariantMap map;
    // Pairs values with fields by position and leaves calculated fields out. Values beyond the
    // field count are ignored.
    for (size_t f = 0; f < values.size() && f < m_fields.size(); ++f)
        if (!m_fields[f].calculated)
            map.insert(m_fields[f].name, values[f]);
    return map;
}

// Writes over a cell only when the value differs (same kind and value), so that a row put
// back as it was leaves no texts behind in its columns.
void RecordSet::storeValue(int row, int fieldIndex, const QVariant &value)
{
    RecordSetColumn &c = m_columns[size_t(fieldIndex)];
    const QVariant have = c.value(row);
    // The write is skipped only when kind, validity and sameValue all agree.
    if (have.typeId() == value.typeId() && have.isValid() == value.isValid() && sameValue(have, value))
        return;
    c.set(row, value);
}

QVariant RecordSet::value(const QString &field) const
{
    const int f = requireField(field);
    // With no current row (-1) the answer is an empty value instead of an error.
    return m_current < 0 ? QVariant() : value(m_current, f);
}

QVariant RecordSet::value(int row, const QString &field) const
{
    const int f = requireField(field);
    // A row out of range gives an empty value. A field that does not exist still throws.
    if (row < 0 || row >= m_rows)
        return QVariant();
    return value(row, f);
}

QVariant RecordSet::oldValue(const QString &field) const
{
    const int f = requireField(field);
    // While editing, this is the snapshot taken by edit. A new row has no old values. In any other
    // case it is the current value.
    if (m_state == State::Edit && !m_old.empty())
        return m_old[f];
    if (m_state == State::Insert)
        return QVariant();
    return value(field);
}

QVariant RecordSet::convert(int fieldIndex, const QVariant &v) const
{
    // Every kind of null becomes an invalid QVariant before the field's kind is considered.
    if (isNullValue(v))
        return QVariant();
    const FieldDef &f = m_fields[fieldIndex];
    switch (f.type) {
    case FieldType::Text: {
        QString s;
        if (v.typeId() == QMetaType::QString)
            s = v.toString();
        else if (v.typeId() == QMetaType::Double)
            s = QString::number(v.toDouble(), 'g', 15);
        else if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            s = DbDateTimeText(wallClock(DateTimeFromDb(v)));
        else
            s = v.toString();
        // Texts of at most size/2 characters are not measured. Longer ones are cut to size bytes
        // as GbByteLength counts them. For example, with size 20, an 8-character text (8*2=16) is
        // never measured.
        if (f.size > 0 && s.size() * 2 > f.size && GbByteLength(s) > f.size)
            s = TruncateToGbBytes(s, f.size);
        return s;
    }
    case FieldType::Integer:
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return qint64(qRound64(v.toDouble()));
        if (isNumeric(v))
            return v.toLongLong();
        // Blank text becomes null. Other text goes through StrToIntOrZero.
        if (v.toString().trimmed().isEmpty())
            return QVariant();
        return StrToIntOrZero(v.toString());
    case FieldType::Float:
        if (v.typeId() == QMetaType::Double)
            return v;
        if (isNumeric(v))
            return v.toDouble();
        if (v.toString().trimmed().isEmpty())
            return QVariant();
        return VariantToFloat(v);
    case FieldType::Date: {
        // Dates are kept as wall-clock UTC. A plain date becomes its midnight.
        if (v.typeId() == QMetaType::QDateTime)
            return wallClock(v.toDateTime());
        if (v.typeId() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        qint64 msecs = 0;
        // The stored millisecond form is tried first, and the general parse of DateTimeFromDb only
        // after it.
        if (StoredDateTimeMsecs(s, &msecs))
            return RecordSetColumn::dateOf(msecs);
        const QDateTime dt = DateTimeFromDb(s);
        if (!dt.isValid())
            throw ConversionError(QStringLiteral("“%1”不是有效的日期。").arg(s));
        return wallClock(dt);
    }
    case FieldType::Variant:
        return v;
    }
    return v;
}

// Values read from the database are mostly of their field's kind already: they are moved in
// without conversion (whole tables are read this way).
QVariant RecordSet::convertRead(int fieldIndex, QVariant &&v) const
{
    if (!v.isValid())
        return QVariant();
    const FieldDef &f = m_fields[fieldIndex];
    const int t = v.typeId();
    // A Text field with a size limit still goes through convert so that it gets truncated.
    if ((f.type == FieldType::Text && t == QMetaType::QString && f.size == 0) ||
        (f.type == FieldType::Float && t == QMetaType::Double) ||
        (f.type == FieldType::Integer && t == QMetaType::LongLong) || f.type == FieldType::Variant)
        return std::move(v);
    return convert(fieldIndex, v);
}

void RecordSet::checkWritable() const
{
    if (!isOpen())
        throw AppError(QStringLiteral("记录集未打开"));
    if (m_readOnly)
        throw AppError(QStringLiteral("记录集为只读，不能修改"));
}

void RecordSet::setValue(const QString &field, const QVariant &value)
{
    setValue(requireField(field), value);
}

void RecordSet::setValue(int fieldIndex, const QVariant &value)
{
    // Writability is checked before the state, so a read-only set reports that first.
    checkWritable();
    if (!isEditing())
        throw AppError(QStringLiteral("记录集不在编辑状态"));
    if (fieldIndex < 0 || fieldIndex >= fieldCount())
        throw AppError(QStringLiteral("字段不存在"));
    const QVariant v = convert(fieldIndex, value);
    // Setting the value a cell already holds changes nothing and does not mark the row modified.
    if (sameValue(this->value(m_current, fieldIndex), v))
        return;
    m_columns[size_t(fieldIndex)].set(m_current, v);
    if (!m_fields[fieldIndex].calculated)
        m_modified = true;
    if (m_disabled == 0)
        emit rowChanged(m_current);
}

void RecordSet::setCalcValue(int row, const QString &field, const QVariant &value)
{
    const int f = requireField(field);
    if (row < 0 || row >= m_rows)
        return;
    const QVariant v = convert(f, value);
    if (sameValue(this->value(row, f), v))
        return;
    m_columns[size_t(f)].set(row, v);
    if (m_disabled == 0)
        emit rowChanged(row);
}

// --- text hooks

void RecordSet::setFieldText(const QString &field, TextHook hook)
{
    // Kept by lowercase name so that open attaches the hook again after reopening.
    m_textHookByName.insert(field.toLower(), hook);
    const int f = fieldIndex(field);
    if (f >= 0) {
        m_textHooks[f] = std::move(hook);
        // A reset makes viewers draw every shown text again through the new hook.
        if (m_rows > 0 && m_disabled == 0) {
            beginReset();
            endReset();
        }
    }
}

bool RecordSet::hasFieldText(int fieldIndex) const
{
    return fieldIndex >= 0 && size_t(fieldIndex) < m_textHooks.size() && bool(m_textHooks[fieldIndex]);
}

QString RecordSet::fieldText(int row, int fieldIndex) const
{
    if (!hasFieldText(fieldIndex))
        return value(row, fieldIndex).toString();
    // The hook gets the row and the cell's value and returns the text to show.
    return m_textHooks[fieldIndex](row, value(row, fieldIndex));
}

// --- the cycle

bool RecordSet::leaveRow()
{
    if (!isEditing())
        return true;
    // Posts a changed row. An unchanged one is cancelled, which also drops a new row nobody filled
    // in.
    if (m_modified)
        return post();
    cancel();
    return true;
}

bool RecordSet::takeTypedText()
{
    // Reentry, for example a post called by a typedTextWanted listener, passes straight through.
    // Any listener can refuse by setting accepted to false.
    if (m_takingText || !isOpen())
        return true;
    bool accepted = true;
    m_takingText = true;
    struct Reset {
        bool &flag;
        // Clears the flag even when a listener throws.
        ~Reset() { flag = false; }
    } reset{m_takingText};
    emit typedTextWanted(&accepted);
    return accepted;
}

bool RecordSet::setCurrentRow(int row)
{
    if (!isOpen() || row < 0 || row >= m_rows)
        return false;
    // Moving to the row already current keeps its edit state open.
    if (row == m_current)
        return true;
    // The typed text may be what makes the row changed, and so decides between post and cancel.
    if (!takeTypedText())
        return false;
    // An untouched new row is removed by leaveRow, so every row after it moves up one place, for
    // example 6 becomes 5.
    const bool droppingNew = m_state == State::Insert && !m_modified;
    const int insertRow = m_current;
    if (!leaveRow())
        return false;
    if (droppingNew && row > insertRow)
        --row;
    moveCurrent(std::clamp(row, 0, m_rows - 1));
    return true;
}

void RecordSet::beginInsertState()
{
    const int row = m_rows;
    // The new row always goes at the end, at index m_rows.
    if (m_disabled == 0)
        emit rowAboutToBeInserted(row);
    for (RecordSetColumn &c : m_columns)
        c.appendNull();
    // A table-backed new row has no row id yet; the placeholder 0 keeps m_rowids in step with the
    // rows.
    if (isTableBacked())
        m_rowids.push_back(0);
    ++m_rows;
    if (m_disabled == 0)
        emit rowInserted(row);
    m_old.clear();
    m_modified = false;
    moveCurrent(row);
    setState(State::Insert);
    if (onNewRecord)
        onNewRecord(*this);
    // Values set by onNewRecord do not count as changes, so a new row left untouched is still
    // dropped by leaveRow.
    m_modified = false;
}

bool RecordSet::append()
{
    checkWritable();
    // Typed text is taken and the current row posted or cancelled first. A refusal of either adds
    // no row.
    if (!takeTypedText() || !leaveRow())
        return false;
    beginInsertState();
    return true;
}

bool RecordSet::edit()
{
    checkWritable();
    if (isEditing())
        return true;
    // In an empty set, edit starts a new row instead.
    if (m_rows == 0)
        return append();
    m_old = rowValues(m_current);
    m_modified = false;
    setState(State::Edit);
    return true;
}

bool RecordSet::post()
{
    // Typed text is taken before the state check, because it may be what puts the row in an edit
    // state.
    if (!takeTypedText())
        return false;
    if (!isEditing())
        return true;
    // beforePost can veto. The row then stays in its edit state.
    if (beforePost && !beforePost(*this))
        return false;
    // An in-memory set only keeps its values in memory. A table-backed one writes the row first;
    // if that write throws, the state stays as it was.
    if (isTableBacked()) {
        if (m_state == State::Insert)
            writeInsert();
        else
            writeUpdate();
    }
    const int row = m_current;
    m_old.clear();
    m_modified = false;
    setState(State::Browse);
    calcRow(row);
    return true;
}

void RecordSet::cancel()
{
    if (!isEditing())
        return;
    // Viewers drop any pending typed text, except while that text is being taken, when it is
    // already on its way in.
    if (!m_takingText)
        emit typedTextDropped();
    const int row = m_current;
    if (m_state == State::Insert) {
        // The new row goes; the set is browsing again before the new current row is announced.
        m_modified = false;
        removeRow(row, [this] { setState(State::Browse); });
        return;
    }
    // storeValue writes only the cells that differ from the snapshot.
    for (size_t f = 0; f < m_old.size(); ++f)
        storeValue(row, int(f), m_old[f]);
    m_old.clear();
    m_modified = false;
    setState(State::Browse);
    calcRow(row);
    if (m_disabled == 0)
        emit rowChanged(row);
}

void RecordSet::deleteRow()
{
    if (!isOpen() || m_rows == 0 || m_current < 0)
        return;
    if (!m_takingText)
        emit typedTextDropped();
    // A new row has not been written, so it is only cancelled.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    checkWritable();
    // An edit is cancelled first, so the row removed is the row as it was read.
    if (m_state == State::Edit)
        cancel();
    const int row = m_current;
    // The table row is deleted before the row is removed here. If writeDelete throws, the row
    // stays.
    if (isTableBacked())
        writeDelete(row);
    removeRow(row, nullptr);
}

void RecordSet::removeRow(int row, const std::function<void()> &afterRemoval)
{
    if (m_disabled == 0)
        emit rowAboutToBeRemoved(row);
    for (RecordSetColumn &c : m_columns)
        c.remove(row);
    if (isTableBacked())
        m_rowids.erase(m_rowids.begin() + row);
    --m_rows;
    // The next current row keeps the same index, or is the last row when the removed row was last,
    // or -1 when the set is now empty. For example, removing row 4 of 5 makes row 3 current.
    const int next = m_rows == 0 ? -1 : std::min(row, m_rows - 1);
    m_current = next;
    if (m_disabled == 0)
        emit rowRemoved(row);
    // afterRemoval runs after rowRemoved and before the new current row is announced.
    if (afterRemoval)
        afterRemoval();
    if (m_disabled == 0)
        emit currentRowChanged(next, row);
}

// --- calculated fields

void RecordSet::calcRow(int row)
{
    if (onCalcFields && row >= 0 && row < m_rows)
        onCalcFields(*this, row);
}

void RecordSet::recalc()
{
    // All rows are recalculated inside one reset, so viewers refresh once and not once per row.
    if (!onCalcFields || m_rows == 0)
        return;
    ResetScope scope([this] { beginReset(); }, [this] { endReset(); });
    for (int r = 0; r < m_rows; ++r)
        calcRow(r);
}

// --- search and order

// compareValues of two cells of a field, without making their values where the column can
// compare them itself.
int RecordSet::compareCells(int field, int a, int b) const
{
    int c = 0;
    // The column's own comparison is used when it can give one. Otherwise values are made and
    // compared.
    if (m_columns[size_t(field)].compare(a, b, &c))
        return c;
    return compareValues(value(a, field), value(b, field), m_fields[size_t(field)].type);
}

int RecordSet::findRow(const QStringList &fields, const QVariantList &values, LocateOptions options) const
{
    // Lists of different lengths, or empty lists, find nothing. An unknown field name throws.
    if (fields.size() != values.size() || fields.isEmpty())
        return -1;
    std::vector<int> idx;
    QVariantList wanted;
    for (int i = 0; i < fields.size(); ++i) {
        const int f = requireField(fields[i]);
        idx.push_back(f);
        try {
            wanted << convert(f, values[i]);
        } catch (const ConversionError &) {
            return -1;
        }
    }
    const Qt::CaseSensitivity cs = options & CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int r = 0; r < m_rows; ++r) {
        bool match = true;
        for (size_t i = 0; i < idx.size() && match; ++i) {
            const QVariant &have = value(r, idx[i]);
            const QVariant &want = wanted[int(i)];
            // A null matches only a null.
            if (isNullValue(have) || isNullValue(want)) {
                match = isNullValue(have) && isNullValue(want);
            } else if (m_fields[idx[i]].type == FieldType::Text ||
                       (!isNumeric(have) && have.typeId() != QMetaType::QDateTime)) {
                const QString h = have.toString(), w = want.toString();
                // Text compares as text with the chosen case rule. With PartialKey, "Zh" matches
                // "Zhang". Numbers and dates must be equal.
                match = options & PartialKey ? h.startsWith(w, cs) : h.compare(w, cs) == 0;
            } else {
                match = compareValues(have, want, m_fields[idx[i]].type) == 0;
            }
        }
        if (match)
            return r;
    }
    return -1;
}

bool RecordSet::locate(const QStringList &fields, const QVariantList &values, LocateOptions options)
{
    const int row = findRow(fields, values, options);
    // Moving can still fail when leaving the current row fails, for example when beforePost
    // vetoes.
    return row >= 0 && setCurrentRow(row);
}

void RecordSet::sort(const QStringList &fields)
{
    sort(fields, false);
}

void RecordSet::sort(const QStringList &fields, bool descending)
{
    // Pending typed text and edits are settled first. If either is refused, nothing is sorted.
    if (!isOpen() || !takeTypedText() || !leaveRow())
        return;
    std::vector<int> keys;
    for (const QString &name : fields)
        keys.push_back(requireField(name));
    std::vector<int> order(static_cast<size_t>(m_rows));
    std::iota(order.begin(), order.end(), 0);
    // Builds a permutation without moving any data. stable_sort keeps rows with equal keys in
    // their present order, and descending reverses each key's comparison.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (int f : keys) {
            const int c = compareCells(f, a, b);
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return false;
    });
    ResetScope scope([this] { beginReset(); }, [this] { endReset(); });
    // The same permutation is applied to every column, and then to the row ids, so cells stay
    // together. order[i] is the old row placed at i.
    for (RecordSetColumn &c : m_columns)
        c.permute(order);
    std::vector<qint64> rowids(m_rowids.size());
    int current = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        const int from = order[i];
        if (!m_rowids.empty())
            rowids[i] = m_rowids[size_t(from)];
        // The current row follows its data. With values 3,1,2 sorted ascending, order is 1,2,0, so
        // current row 0 becomes row 2.
        if (from == m_current)
            current = int(i);
    }
    // For an in-memory set, m_rowids is empty and stays empty.
    m_rowids.swap(rowids);
    m_current = current;
}
