/*
 * Grid columns reach the sheet's values through m_source, which columnsChanged fills per column:
 * -1 - f for the f-th worker field, an item index for an item, kNoSource for a column that shows
 * nothing. Rows go through m_order and m_shown, a permutation that makeOrder builds when a sort
 * field is set, so every read and write turns the shown row into the sheet's row. The sheet's
 * signals drive the model: aboutToReset begins a model reset that sheetReset ends after rebuilding
 * columns and order, while valueChanged and valuesChanged emit dataChanged for the cells they
 * touch.
 */
#include "wages/WageSheetModel.h"

#include "store/DisplayFormat.h"
#include "store/MyFun.h"
#include "wages/WageSheet.h"

#include <algorithm>
#include <limits>

namespace {

// The grid's colour for what the user does not type (clInfoBk).
const QColor kInfoColour(0xFF, 0xFF, 0xE1);

// columnsChanged matches column fields to these names, and a name's index f is stored as -1 - f in
// m_source; the order must match the cases of fixedValue.
const char *const kFixedFields[WageSheetModel::FixedColumns] = {"bmcode", "bmname", "wkcode", "wkname", "sex"};

// Lies outside both encodings: worker fields are -1 to -5 and item indexes are 0 or more.
constexpr int kNoSource = std::numeric_limits<int>::min();

const QString kMoney = QStringLiteral("0.00");

// field is an index into kFixedFields (0 to 4); any other value falls through to sex.
QString fixedValue(const SheetWorker &w, int field)
{
    switch (field) {
    case 0:
        return w.bmcode;
    case 1:
        return w.bmname;
    case 2:
        return w.wkcode;
    case 3:
        return w.wkname;
    default:
        return w.sex;
    }
}

} // namespace

WageSheetModel::WageSheetModel(WageSheet *sheet, QObject *parent) : GridModel(parent), m_sheet(sheet)
{
    connect(sheet, &WageSheet::aboutToReset, this, [this] { beginResetModel(); });
    connect(sheet, &WageSheet::reset, this, &WageSheetModel::sheetReset);
    // The sheet reports its own row, which is mapped to the shown row; every column whose source
    // is the item is refreshed, so two columns showing one item both update.
    connect(sheet, &WageSheet::valueChanged, this, [this](int sheetRow, int item) {
        const int row = shownRow(sheetRow);
        for (int c = 0; c < columnCount(); ++c)
            if (m_source[size_t(c)] == item)
                emit dataChanged(index(row, c), index(row, c));
        dataTouched();
    });
    // A calculation may change any cell, so the whole table is refreshed; an empty table is
    // skipped because index(-1, ...) would be invalid.
    connect(sheet, &WageSheet::valuesChanged, this, [this] {
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        dataTouched();
    });
    // A sheet loaded before the model existed sends no aboutToReset, so the reset is begun here
    // for sheetReset's endResetModel to close.
    if (sheet->isLoaded()) {
        beginResetModel();
        sheetReset();
    }
}

// Inside the reset the sheet began.
void WageSheetModel::sheetReset()
{
    // columnsChanged must fill m_source before makeOrder reads it, and both must finish before
    // endResetModel lets views read the model.
    replaceColumns(defaultColumns(*m_sheet));
    columnsChanged();
    makeOrder();
    endResetModel();
    dataTouched();
}

QList<GridColumn> WageSheetModel::defaultColumns(const WageSheet &sheet)
{
    QList<GridColumn> columns;
    // Added ahead of the loop so that the five worker columns keep the order of kFixedFields.
    GridColumn code(QStringLiteral("bmcode"), QStringLiteral("部门代码"), 70);
    code.visible = false;
    code.tag = 1;
    columns << code;
    const struct {
        const char *title;
        int width;
    } fixed[] = {{"部门名称", 70}, {"员工代码", 70}, {"员工姓名", 70}, {"性别", 40}};
    // f starts at 1 because bmcode was added above; fixed[f - 1] holds the titles from bmname to
    // sex.
    for (int f = 1; f < FixedColumns; ++f) {
        GridColumn c(QString::fromLatin1(kFixedFields[f]), QString::fromUtf8(fixed[f - 1].title), fixed[f - 1].width);
        c.readOnly = true;
        c.background = kInfoColour;
        c.footer = GridColumn::Footer::Text;
        c.footerText = QStringLiteral("合计");
        columns << c;
    }
    for (int i = 0; i < sheet.itemCount(); ++i) {
        const WageItem &item = sheet.items()[i];
        GridColumn c(item.fname, item.xmname, ItemWidth, kMoney);
        if (sheet.hasFormula(i)) {
            c.readOnly = true;
            c.background = kInfoColour;
        }
        // A text item holds a card or badge number, not an amount: no total.
        if (!item.isText()) {
            c.footer = GridColumn::Footer::Sum;
            c.footerFormat = kMoney;
        }
        columns << c;
    }
    return columns;
}

void WageSheetModel::columnsChanged()
{
    // Every column starts as kNoSource, so a field that matches nothing (an item the loaded month
    // lacks) shows nothing.
    m_source.assign(size_t(columnCount()), kNoSource);
    for (int c = 0; c < columnCount(); ++c) {
        const QString &field = column(c).field;
        for (int f = 0; f < FixedColumns; ++f)
            if (field == QLatin1String(kFixedFields[f]))
                m_source[size_t(c)] = -1 - f;
        // Only columns that match no worker field are looked up among the items, so a worker field
        // name always wins.
        if (m_source[size_t(c)] == kNoSource && m_sheet->isLoaded() && m_sheet->itemIndex(field) >= 0)
            m_source[size_t(c)] = m_sheet->itemIndex(field);
    }
}

int WageSheetModel::itemOfColumn(int column) const
{
    if (column < 0 || size_t(column) >= m_source.size())
        return -1;
    // Folds worker fields and kNoSource into -1, so callers see only item indexes or -1.
    return std::max(-1, m_source[size_t(column)]);
}

int WageSheetModel::sheetRow(int row) const
{
    // An empty m_order stands for the sheet's own order, so the row maps to itself.
    if (m_order.empty() || row < 0 || size_t(row) >= m_order.size())
        return row;
    return m_order[size_t(row)];
}

int WageSheetModel::shownRow(int sheetRow) const
{
    if (m_shown.empty() || sheetRow < 0 || size_t(sheetRow) >= m_shown.size())
        return sheetRow;
    return m_shown[size_t(sheetRow)];
}

void WageSheetModel::makeOrder()
{
    m_order.clear();
    m_shown.clear();
    // A sort field that no column now has (after loading a month with other items) yields -1 and
    // leaves the sheet's order.
    const int column = m_sortField.isEmpty() ? -1 : columnOf(m_sortField);
    if (column < 0 || !m_sheet->isLoaded())
        return;
    const int rows = m_sheet->rowCount();
    const int source = m_source[size_t(column)];
    m_order.resize(size_t(rows));
    for (int r = 0; r < rows; ++r)
        m_order[size_t(r)] = r;
    // Empty amounts before every amount, as the record sets sort; names as the record sets
    // compare them. Equal values keep the sheet's order.
    auto compare = [&](int a, int b) -> int {
        if (source >= 0) {
            const std::optional<double> x = m_sheet->value(a, source), y = m_sheet->value(b, source);
            if (!x || !y)
                return x.has_value() == y.has_value() ? 0 : (x ? 1 : -1);
            return *x < *y ? -1 : (*x > *y ? 1 : 0);
        }
        return QString::compare(fixedValue(m_sheet->worker(a), -1 - source),
                                fixedValue(m_sheet->worker(b), -1 - source), Qt::CaseInsensitive);
    };
    std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
        const int c = compare(a, b);
        // Descending flips the test on the comparison, not the comparison itself, so rows
        // comparing equal still keep the sheet's order under stable_sort.
        return m_sortDescending ? c > 0 : c < 0;
    });
    m_shown.resize(size_t(rows));
    for (int r = 0; r < rows; ++r)
        m_shown[size_t(m_order[size_t(r)])] = r;
}

bool WageSheetModel::sortRows(int column, bool descending)
{
    // A column with no source has nothing to sort by, and the layout is left untouched.
    if (column < 0 || column >= columnCount() || size_t(column) >= m_source.size() ||
        m_source[size_t(column)] == kNoSource || !m_sheet->isLoaded())
        return false;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The persistent indexes are turned into sheet rows before the order changes, then mapped to
    // their new shown rows below.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sheetRows;
    sheetRows.reserve(size_t(before.size()));
    for (const QModelIndex &i : before)
        sheetRows.push_back(sheetRow(i.row()));
    m_sortField = this->column(column).field;
    m_sortDescending = descending;
    makeOrder();
    // The current cell and the selection stay on their workers.
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after << index(shownRow(sheetRows[size_t(i)]), before[i].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return true;
}

bool WageSheetModel::isOpen() const
{
    return m_sheet->isLoaded();
}

int WageSheetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_sheet->isLoaded() ? 0 : m_sheet->rowCount();
}

QVariant WageSheetModel::rawValue(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || size_t(column) >= m_source.size())
        return QVariant();
    const int source = m_source[size_t(column)];
    if (source == kNoSource)
        return QVariant();
    row = sheetRow(row);
    if (source < 0)
        return fixedValue(m_sheet->worker(row), -1 - source);
    const std::optional<double> v = m_sheet->value(row, source);
    return v ? QVariant(*v) : QVariant();
}

QString WageSheetModel::displayText(int row, int column) const
{
    const QString text = GridModel::displayText(row, column);
    if (row >= 0 && row < rowCount() && column >= 0 && size_t(column) < m_source.size() &&
        m_source[size_t(column)] == -1 - 3 && m_sheet->worker(sheetRow(row)).left)
        return text + QStringLiteral("（已离职）");
    return text;
}

bool WageSheetModel::isNumeric(int column) const
{
    return itemOfColumn(column) >= 0;
}

QString WageSheetModel::footerText(int column) const
{
    if (column < 0 || column >= columnCount() || !m_sheet->isLoaded())
        return QString();
    const GridColumn &c = this->column(column);
    // The column sum is rounded as money before formatting, so the total matches the rounded
    // amounts.
    if (c.footer == GridColumn::Footer::Sum)
        return FormatFloat(RoundMoney(columnSum(column)), c.footerFormat);
    if (c.footer == GridColumn::Footer::Text) {
        // The label goes under the first column shown, whichever the user left on.
        const QList<int> shown = visibleColumns();
        return !shown.isEmpty() && shown.first() == column ? c.footerText : QString();
    }
    return QString();
}

bool WageSheetModel::canEdit(int, int column) const
{
    const int item = itemOfColumn(column);
    // Worker columns, items with a formula and every cell of a month closed at load are read-only.
    return item >= 0 && !m_sheet->hasFormula(item) && !m_sheet->isClosed();
}

QString WageSheetModel::whyReadOnly(int row, int column) const
{
    // An editable cell has no reason to give, and a column outside the table returns empty text.
    if (column < 0 || column >= columnCount() || (flags(index(row, column)) & Qt::ItemIsEditable))
        return QString();
    const QString title = this->column(column).title;
    if (!isEditable())
        return QStringLiteral("本窗口只能查询，不能输入");
    if (itemOfColumn(column) >= 0)
        return QStringLiteral("“%1”由计算公式得出，不能输入；按“计算”重新计算").arg(title);
    return QStringLiteral("“%1”取自员工名册，在这里不能修改").arg(title);
}

bool WageSheetModel::setCellValue(int row, int column, const QVariant &value)
{
    const int item = itemOfColumn(column);
    std::optional<double> typed;
    // A refusal throws before setValue, so the sheet keeps its value; the value is set on the
    // sheet's row behind the shown row.
    const QString refusal = m_sheet->typedValue(item, value.toString(), &typed);
    if (!refusal.isEmpty())
        throw CellRefusal(refusal);
    m_sheet->setValue(sheetRow(row), item, typed);
    return true;
}
