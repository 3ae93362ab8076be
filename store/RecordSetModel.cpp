/*
 * Adapts a RecordSet to the grid's table model. The record set's reset, insert, remove and
 * row-change signals are passed on as the matching model notifications. m_fieldIndex maps each
 * grid column to a record set field index. The cell accessors go through fieldOf, which yields -1
 * when the set is missing or closed or the column has no field, so reads then come back empty.
 * Columns follow the fields until setColumns or setColumn is called, and rebuildMapping runs after
 * each reset and column change.
 */
#include "store/RecordSetModel.h"

#include "store/RecordSet.h"

namespace {

// Treats an invalid QVariant and a valid null one alike, so a cleared cell and a null read from
// the database compare equal.
bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

RecordSetModel::RecordSetModel(QObject *parent) : GridModel(parent) {}

void RecordSetModel::setRecordSet(RecordSet *rs)
{
    // The whole switch runs inside one reset, so views never see columns mapped to the old set's
    // fields. The old set's connections are dropped first so its later signals cannot reach this
    // model.
    beginResetModel();
    if (m_rs)
        disconnect(m_rs, nullptr, this, nullptr);
    m_rs = rs;
    if (rs) {
        // The field list can change between aboutToReset and resetDone, so the mapping is rebuilt
        // only once the reset is done.
        connect(rs, &RecordSet::aboutToReset, this, [this] { beginResetModel(); });
        connect(rs, &RecordSet::resetDone, this, [this] {
            rebuildMapping();
            endResetModel();
            dataTouched();
        });
        // Each insert or remove covers a single row at the same index in the model as in the
        // record set. Each begin call is closed by the matching done signal.
        connect(rs, &RecordSet::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
        connect(rs, &RecordSet::rowInserted, this, [this](int) {
            endInsertRows();
            dataTouched();
        });
        connect(rs, &RecordSet::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
        connect(rs, &RecordSet::rowRemoved, this, [this](int) {
            endRemoveRows();
            dataTouched();
        });
        // With no columns, index(row, -1) would be invalid, so only the touch is reported.
        connect(rs, &RecordSet::rowChanged, this, [this](int row) {
            if (columnCount() > 0)
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            dataTouched();
        });
        // m_rs is a QPointer and turns null as the set goes. The reset tells views that rowCount
        // is now zero, and the mapping then holds only -1.
        connect(rs, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_fieldIndex.assign(size_t(columnCount()), -1);
            endResetModel();
        });
    }
    rebuildMapping();
    endResetModel();
    dataTouched();
}

// Gives one column per field, with the field name as both of the first two GridColumn arguments. A
// missing set gives an empty list.
QList<GridColumn> RecordSetModel::autoColumns() const
{
    QList<GridColumn> cols;
    if (!m_rs)
        return cols;
    for (int f = 0; f < m_rs->fieldCount(); ++f)
        cols << GridColumn(m_rs->field(f).name, m_rs->field(f).name, 64);
    return cols;
}

void RecordSetModel::rebuildMapping()
{
    // replaceColumns keeps the automatic mode on, unlike setColumns. Example: columns [price, qty]
    // over fields [id, qty, price] map to [2, 1], and a name the set lacks maps to -1.
    if (m_autoColumns)
        replaceColumns(autoColumns());
    m_fieldIndex.assign(size_t(columnCount()), -1);
    if (!m_rs)
        return;
    for (int c = 0; c < columnCount(); ++c)
        m_fieldIndex[size_t(c)] = m_rs->fieldIndex(column(c).field);
}

void RecordSetModel::setColumns(const QList<GridColumn> &columns)
{
    // From here on, resets keep these columns and only remap them.
    m_autoColumns = false;
    GridModel::setColumns(columns);
}

void RecordSetModel::setColumn(int index, const GridColumn &column)
{
    // An out-of-range index changes nothing and leaves the automatic mode as it was.
    if (index < 0 || index >= columnCount())
        return;
    m_autoColumns = false;
    GridModel::setColumn(index, column);
}

int RecordSetModel::fieldOf(int column) const
{
    if (column < 0 || size_t(column) >= m_fieldIndex.size() || !m_rs || !m_rs->isOpen())
        return -1;
    const int f = m_fieldIndex[size_t(column)];
    // A stored index may point past the set's current fields until the next remap, so it is
    // checked against fieldCount.
    return f < m_rs->fieldCount() ? f : -1;
}

bool RecordSetModel::isOpen() const
{
    return m_rs && m_rs->isOpen();
}

int RecordSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_rs || !m_rs->isOpen())
        return 0;
    return m_rs->rowCount();
}

QVariant RecordSetModel::rawValue(int row, int column) const
{
    const int f = fieldOf(column);
    // fieldOf returns -1 whenever m_rs is null, so the set is only touched once f is valid.
    if (f < 0 || row < 0 || row >= m_rs->rowCount())
        return QVariant();
    return m_rs->value(row, f);
}

double RecordSetModel::cellNumber(int row, int column) const
{
    const int f = fieldOf(column);
    double v = 0;
    // Uses the record set's own number when it gives one; otherwise the base class derives it from
    // the cell.
    if (f >= 0 && row >= 0 && row < m_rs->rowCount() && m_rs->number(row, f, &v))
        return v;
    return GridModel::cellNumber(row, column);
}

bool RecordSetModel::isNumeric(int column) const
{
    const int f = fieldOf(column);
    // With a text hook the shown text is not the stored number, so the column does not count as
    // numeric.
    if (f < 0 || m_rs->hasFieldText(f))
        return false;
    const FieldType t = m_rs->field(f).type;
    return t == FieldType::Float || t == FieldType::Integer;
}

bool RecordSetModel::isNumericCell(int row, int column) const
{
    if (isNumeric(column))
        return true;
    const int f = fieldOf(column);
    // Only Variant fields, whose kind is known per cell, are checked value by value; a Double,
    // LongLong or Int value counts as a number.
    if (f < 0 || m_rs->hasFieldText(f) || m_rs->field(f).type != FieldType::Variant)
        return false;
    const QVariant v = rawValue(row, column);
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
}

bool RecordSetModel::mayHoldNumbers(int column) const
{
    const int f = fieldOf(column);
    if (f < 0)
        return false;
    const FieldType type = m_rs->field(f).type;
    return type != FieldType::Text && type != FieldType::Date;
}

QString RecordSetModel::displayText(int row, int column) const
{
    const int f = fieldOf(column);
    if (f < 0 || row < 0 || row >= m_rs->rowCount())
        return QString();
    if (m_rs->hasFieldText(f))
        return m_rs->fieldText(row, f);
    return GridModel::displayText(row, column);
}

bool RecordSetModel::canEdit(int, int column) const
{
    const int field = fieldOf(column);
    // A read-only set refuses every cell, and calculated fields refuse input.
    return field >= 0 && !m_rs->isReadOnly() && !m_rs->field(field).calculated;
}

bool RecordSetModel::setCellValue(int row, int column, const QVariant &value)
{
    const int f = fieldOf(column);
    // Converting first means the comparison sees the stored form, not the raw input.
    const QVariant stored = m_rs->convert(f, value);
    auto same = [&](const QVariant &have) {
        // Two nulls match whatever their kinds, and a null never matches a value.
        if (isNull(have) || isNull(stored))
            return isNull(have) == isNull(stored);
        return have == stored;
    };
    // An unchanged value reports success without moving the current row or starting an edit.
    if (same(m_rs->value(row, f)))
        return true;
    // The record set edits only its current row, so it is moved there first. A refused move or a
    // refused edit stores nothing and returns false.
    if (row != m_rs->currentRow() && !m_rs->setCurrentRow(row))
        return false;
    if (!m_rs->isEditing() && !m_rs->edit())
        return false;
    m_rs->setValue(f, stored);
    return true;
}
