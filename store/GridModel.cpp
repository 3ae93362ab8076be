/*
 * Presents rows, read through rowCount and rawValue, as a Qt table model whose columns come from a
 * list of GridColumn descriptions. Display text uses each column's format and edit text a lossless
 * form, while alignment, colours and editability follow the column and the cell. Column sums for
 * footers are cached in m_sums and counted again after m_sumsValid is cleared, which happens on
 * resets and in dataTouched. Code that changes cell values calls dataTouched, so the footer is
 * counted again and footerChanged tells views.
 */
#include "store/GridModel.h"

#include "store/DisplayFormat.h"

#include <QDateTime>

namespace {

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

double numberOf(const QVariant &v)
{
    // Null counts as zero. Text is read as a number after trimming, and text that is not a number
    // also counts as zero, so a sum never fails on a stray cell.
    if (isNull(v))
        return 0;
    switch (v.typeId()) {
    case QMetaType::Double:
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
    // Doubles use fifteen significant digits rather than the column's display format, so editing a
    // cell does not lose its stored precision. A date-time at midnight is edited as the date
    // alone.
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

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent)
{
    // Whatever the rows become in a reset, the totals are counted again: a view that fits its
    // columns when the reset is over reads the new ones.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_sumsValid = false; });
    connect(this, &QAbstractItemModel::modelReset, this, [this] { m_sumsValid = false; });
}

// Call after cell values change: it drops the cached sums and tells views to read the footer
// again.
void GridModel::dataTouched()
{
    m_sumsValid = false;
    emit footerChanged();
}

void GridModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    // The column change and columnsChanged both run inside the reset, so views take up both at
    // endResetModel.
    columnsChanged();
    endResetModel();
    dataTouched();
}

void GridModel::setColumn(int index, const GridColumn &column)
{
    if (index < 0 || index >= m_columns.size())
        return;
    const bool fieldChanged = m_columns[index].field != column.field;
    // A different field means every cell of the column now comes from another source, so the model
    // resets. A change of title, format or the like only repaints that header and that column's
    // cells.
    if (fieldChanged) {
        beginResetModel();
        m_columns[index] = column;
        columnsChanged();
        endResetModel();
    } else {
        m_columns[index] = column;
        emit headerDataChanged(Qt::Horizontal, index, index);
        if (rowCount() > 0)
            emit dataChanged(this->index(0, index), this->index(rowCount() - 1, index));
    }
    dataTouched();
}

void GridModel::setColumnWidth(int index, int width)
{
    // The value is only stored and no signal is emitted, so a view is not told of the change.
    if (index >= 0 && index < m_columns.size())
        m_columns[index].width = width;
}

void GridModel::setColumnVisible(int index, bool visible)
{
    if (index >= 0 && index < m_columns.size())
        m_columns[index].visible = visible;
}

int GridModel::columnOf(const QString &field) const
{
    // Field names match regardless of case; the first match wins, and the result is -1 when none
    // does.
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QList<int> GridModel::visibleColumns() const
{
    QList<int> shown;
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (m_columns[c].visible)
            shown << c;
    return shown;
}

void GridModel::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    m_editable = editable;
    // Editability is read through flags, so every cell is reported as changed for views to ask
    // again.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QString GridModel::displayText(int row, int column) const
{
    if (column < 0 || column >= m_columns.size())
        return QString();
    return FormatValue(rawValue(row, column), m_columns[column].format);
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const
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
        // An explicit alignment without a vertical part is centred vertically. With no alignment
        // set, numeric cells go right and all others left.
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
        // Text colour comes per row from the m_rowColour callback when one is set; an invalid
        // colour leaves the view's default.
        const QColor c = m_rowColour ? m_rowColour(index.row()) : QColor();
        return c.isValid() ? QVariant(c) : QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns[section].title;
    // Centred, and wrapped onto further lines rather than cut when wider than the column.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    return QVariant();
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    // Indexes of another model get no flags. A cell is editable only when the grid is editable,
    // the column is not read-only and canEdit allows the cell.
    if (!index.isValid() || index.model() != this)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_editable && !m_columns[index.column()].readOnly && canEdit(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QString GridModel::whyReadOnly(int row, int column) const
{
    // Empty for an editable cell or a column out of range, so callers show the text only when
    // there is one.
    if (column < 0 || column >= m_columns.size() || (flags(index(row, column)) & Qt::ItemIsEditable))
        return QString();
    return QStringLiteral("“%1”不能在此输入").arg(m_columns[column].title);
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Text that reads as the cell was given for typing changes nothing: leaving an empty cell
    // empty does not turn null into empty text, so moving through an untouched new row leaves
    // it untouched.
    if (value.typeId() == QMetaType::QString && value.toString() == data(index, Qt::EditRole).toString())
        return true;
    // The return value is setCellValue's, so a refused value reports false to the view.
    return setCellValue(index.row(), index.column(), value);
}

double GridModel::cellNumber(int row, int column) const
{
    return numberOf(rawValue(row, column));
}

double GridModel::columnSum(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return 0;
    const int rows = rowCount();
    // The first call after the cache is cleared sums every Sum-footer column in one pass over the
    // rows and caches the results. A column without a Sum footer is added up afresh on each call
    // and never cached.
    if (!m_sumsValid) {
        m_sums.assign(size_t(m_columns.size()), 0.0);
        for (int c = 0; c < m_columns.size(); ++c) {
            if (m_columns[c].footer != GridColumn::Footer::Sum)
                continue;
            double sum = 0;
            for (int r = 0; r < rows; ++r)
                sum += cellNumber(r, c);
            m_sums[size_t(c)] = sum;
        }
        m_sumsValid = true;
    }
    if (m_columns[column].footer != GridColumn::Footer::Sum) {
        double sum = 0;
        for (int r = 0; r < rows; ++r)
            sum += cellNumber(r, column);
        return sum;
    }
    return m_sums[size_t(column)];
}

QString GridModel::footerText(int column) const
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

bool GridModel::hasFooter() const
{
    // True when any column has a text or sum footer.
    for (const GridColumn &c : m_columns)
        if (c.footer != GridColumn::Footer::None)
            return true;
    return false;
}
