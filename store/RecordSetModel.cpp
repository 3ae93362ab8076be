#include "store/RecordSetModel.h"

#include "store/DisplayFormat.h"
#include "store/RecordSet.h"

#include <QDateTime>

namespace {

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

double numberOf(const QVariant &v)
{
    if (isNull(v))
        return 0;
    switch (v.typeId()) {
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Float:
        return v.toDouble();
    default: {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0;
    }
    }
}

QString editText(const QVariant &v)
{
    if (isNull(v))
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default:
        return v.toString();
    }
}

} // namespace

RecordSetModel::RecordSetModel(QObject *parent) : QAbstractTableModel(parent) {}

void RecordSetModel::setRecordSet(RecordSet *rs)
{
    beginResetModel();
    if (m_rs)
        disconnect(m_rs, nullptr, this, nullptr);
    m_rs = rs;
    if (rs) {
        connect(rs, &RecordSet::aboutToReset, this, [this] { beginResetModel(); });
        connect(rs, &RecordSet::resetDone, this, [this] {
            rebuildMapping();
            endResetModel();
            dataTouched();
        });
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
        connect(rs, &RecordSet::rowChanged, this, [this](int row) {
            if (!m_columns.isEmpty())
                emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
            dataTouched();
        });
        connect(rs, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_fieldIndex.assign(size_t(m_columns.size()), -1);
            endResetModel();
        });
    }
    rebuildMapping();
    endResetModel();
    dataTouched();
}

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
    if (m_autoColumns)
        m_columns = autoColumns();
    m_fieldIndex.assign(size_t(m_columns.size()), -1);
    if (!m_rs)
        return;
    for (int c = 0; c < m_columns.size(); ++c)
        m_fieldIndex[size_t(c)] = m_rs->fieldIndex(m_columns[c].field);
}

void RecordSetModel::dataTouched()
{
    m_sumsValid = false;
    emit footerChanged();
}

void RecordSetModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    m_autoColumns = false;
    rebuildMapping();
    endResetModel();
    dataTouched();
}

void RecordSetModel::setColumn(int index, const GridColumn &column)
{
    if (index < 0 || index >= m_columns.size())
        return;
    const bool fieldChanged = m_columns[index].field != column.field;
    m_columns[index] = column;
    m_autoColumns = false;
    if (fieldChanged) {
        beginResetModel();
        rebuildMapping();
        endResetModel();
    } else {
        emit headerDataChanged(Qt::Horizontal, index, index);
        if (rowCount() > 0)
            emit dataChanged(this->index(0, index), this->index(rowCount() - 1, index));
    }
    dataTouched();
}

void RecordSetModel::setColumnWidth(int index, int width)
{
    if (index >= 0 && index < m_columns.size())
        m_columns[index].width = width;
}

void RecordSetModel::setColumnVisible(int index, bool visible)
{
    if (index >= 0 && index < m_columns.size())
        m_columns[index].visible = visible;
}

int RecordSetModel::columnOf(const QString &field) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int RecordSetModel::fieldOf(int column) const
{
    if (column < 0 || size_t(column) >= m_fieldIndex.size() || !m_rs || !m_rs->isOpen())
        return -1;
    const int f = m_fieldIndex[size_t(column)];
    return f < m_rs->fieldCount() ? f : -1;
}

void RecordSetModel::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    m_editable = editable;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int RecordSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_rs || !m_rs->isOpen())
        return 0;
    return m_rs->rowCount();
}

int RecordSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordSetModel::rawValue(int row, int column) const
{
    const int f = fieldOf(column);
    if (f < 0 || row < 0 || row >= m_rs->rowCount())
        return QVariant();
    return m_rs->value(row, f);
}

QList<int> RecordSetModel::visibleColumns() const
{
    QList<int> shown;
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (m_columns[c].visible)
            shown << c;
    return shown;
}

bool RecordSetModel::isNumeric(int column) const
{
    const int f = fieldOf(column);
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
    if (f < 0 || m_rs->hasFieldText(f) || m_rs->field(f).type != FieldType::Variant)
        return false;
    const QVariant v = rawValue(row, column);
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
}

QString RecordSetModel::displayText(int row, int column) const
{
    const int f = fieldOf(column);
    if (f < 0 || row < 0 || row >= m_rs->rowCount())
        return QString();
    if (m_rs->hasFieldText(f))
        return m_rs->fieldText(row, f);
    return FormatValue(m_rs->value(row, f), m_columns[column].format);
}

QVariant RecordSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::EditRole:
        return editText(rawValue(index.row(), index.column()));
    case Qt::UserRole:
        return rawValue(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const Qt::Alignment a = m_columns[index.column()].alignment;
        if (a)
            return QVariant::fromValue(a | (a & Qt::AlignVertical_Mask ? Qt::Alignment() : Qt::AlignVCenter));
        const bool number = isNumericCell(index.row(), index.column());
        return QVariant::fromValue((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole: {
        const QColor c = m_columns[index.column()].background;
        return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::ForegroundRole: {
        const QColor c = m_rowColour ? m_rowColour(index.row()) : QColor();
        return c.isValid() ? QVariant(c) : QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns[section].title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return QVariant();
}

Qt::ItemFlags RecordSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const int field = fieldOf(index.column());
    if (m_editable && field >= 0 && !m_columns[index.column()].readOnly && !m_rs->isReadOnly() &&
        !m_rs->field(field).calculated)
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Text that reads as the cell was given for typing changes nothing: leaving an empty cell
    // empty does not turn null into empty text, so moving through an untouched new row leaves
    // it untouched.
    if (value.typeId() == QMetaType::QString && value.toString() == data(index, Qt::EditRole).toString())
        return true;
    const int f = fieldOf(index.column());
    const QVariant stored = m_rs->convert(f, value);
    auto same = [&](const QVariant &have) {
        if (isNull(have) || isNull(stored))
            return isNull(have) == isNull(stored);
        return have == stored;
    };
    if (same(m_rs->value(index.row(), f)))
        return true;
    if (index.row() != m_rs->currentRow() && !m_rs->setCurrentRow(index.row()))
        return false;
    if (!m_rs->isEditing() && !m_rs->edit())
        return false;
    m_rs->setValue(f, stored);
    return true;
}

double RecordSetModel::columnSum(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return 0;
    if (!m_sumsValid) {
        m_sums.assign(size_t(m_columns.size()), 0.0);
        for (int c = 0; c < m_columns.size(); ++c) {
            if (m_columns[c].footer != GridColumn::Footer::Sum)
                continue;
            const int f = fieldOf(c);
            if (f < 0)
                continue;
            double sum = 0;
            const int rows = m_rs->rowCount();
            for (int r = 0; r < rows; ++r)
                sum += numberOf(m_rs->value(r, f));
            m_sums[size_t(c)] = sum;
        }
        m_sumsValid = true;
    }
    if (m_columns[column].footer != GridColumn::Footer::Sum) {
        const int f = fieldOf(column);
        double sum = 0;
        if (f >= 0)
            for (int r = 0; r < m_rs->rowCount(); ++r)
                sum += numberOf(m_rs->value(r, f));
        return sum;
    }
    return m_sums[size_t(column)];
}

QString RecordSetModel::footerText(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return QString();
    const GridColumn &c = m_columns[column];
    switch (c.footer) {
    case GridColumn::Footer::None:
        return QString();
    case GridColumn::Footer::Text:
        return c.footerText;
    case GridColumn::Footer::Sum:
        return FormatFloat(columnSum(column), c.footerFormat);
    }
    return QString();
}

bool RecordSetModel::hasFooter() const
{
    for (const GridColumn &c : m_columns)
        if (c.footer != GridColumn::Footer::None)
            return true;
    return false;
}
