#include "shell/DataGridSelection.h"

#include "shell/Application.h"
#include "shell/DataGrid.h"
#include "store/GridModel.h"
#include "store/RecordSet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <algorithm>
#include <iterator>

DataGridSelection::DataGridSelection(GridModel *model, DataGrid *grid)
    : QItemSelectionModel(model, grid), m_grid(grid)
{
}

void DataGridSelection::setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command)
{
    RecordSet *rs = m_grid->recordSet();
    if (!rs && !m_syncing && index.isValid() && index != currentIndex() && !m_grid->commitEditor()) {
        m_grid->reopenEditorLater();
        return;
    }
    // While the record set changes its rows the view adjusts its current index itself;
    // the record set says where the current row ends up afterwards.
    if (m_syncing || m_grid->m_recordSetChanging || !index.isValid() || !rs || !rs->isOpen() || index.row() == rs->currentRow()) {
        QItemSelectionModel::setCurrentIndex(index, command);
        selectCurrentRow();
        return;
    }
    // The record set takes the text still in the cell editor before it leaves the row.
    bool moved = false;
    try {
        moved = rs->setCurrentRow(index.row());
    } catch (const std::exception &e) {
        ShowUnhandledError(e);
    }
    if (!moved) {
        m_grid->reopenEditorLater();
        return;
    }
    // The record set may have dropped an untouched new row on the way.
    moveTo(model()->index(rs->currentRow(), index.column()));
}

void DataGridSelection::moveTo(const QModelIndex &index)
{
    m_syncing = true;
    QItemSelectionModel::setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_syncing = false;
    selectCurrentRow();
}

void DataGridSelection::selectCurrentRow()
{
    const QModelIndex cur = currentIndex();
    if (!cur.isValid()) {
        QItemSelectionModel::select(QItemSelection(), QItemSelectionModel::Clear);
        return;
    }
    // Shift on the move: the cells from where the range started to here.
    const QModelIndex anchor = m_grid->m_anchor;
    if (m_grid->m_extending && anchor.isValid() && anchor.model() == model()) {
        // Columns as shown: a column moved by the operator is marked where it stands.
        const QHeaderView *h = m_grid->horizontalHeader();
        const int from = std::min(h->visualIndex(anchor.column()), h->visualIndex(cur.column()));
        const int to = std::max(h->visualIndex(anchor.column()), h->visualIndex(cur.column()));
        const int top = std::min(anchor.row(), cur.row()), bottom = std::max(anchor.row(), cur.row());
        QItemSelection range;
        for (int v = from; v <= to; ++v) {
            const int c = h->logicalIndex(v);
            range.select(model()->index(top, c), model()->index(bottom, c));
        }
        QItemSelectionModel::select(range, QItemSelectionModel::ClearAndSelect);
        return;
    }
    m_grid->m_anchor = cur;
    const int last = model()->columnCount() - 1;
    QItemSelectionModel::select(QItemSelection(model()->index(cur.row(), 0), model()->index(cur.row(), last)),
                                QItemSelectionModel::ClearAndSelect);
}

// --- ranges and copying: the grid's own members that read the selection

QModelIndex DataGrid::rangeStart() const
{
    const QModelIndexList picked = selectionModel()->selectedIndexes();
    if (picked.isEmpty())
        return QModelIndex();
    int top = picked.first().row(), left = picked.first().column();
    for (const QModelIndex &i : picked) {
        top = std::min(top, i.row());
        left = std::min(left, i.column());
    }
    return m_model->index(top, left);
}

QModelIndex DataGrid::rangeEnd() const
{
    const QModelIndexList picked = selectionModel()->selectedIndexes();
    if (picked.isEmpty())
        return QModelIndex();
    int bottom = picked.first().row(), right = picked.first().column();
    for (const QModelIndex &i : picked) {
        bottom = std::max(bottom, i.row());
        right = std::max(right, i.column());
    }
    return m_model->index(bottom, right);
}

QString DataGrid::selectionText() const
{
    const QModelIndex from = rangeStart();
    const QModelIndex to = rangeEnd();
    if (!from.isValid() || !to.isValid())
        return QString();
    // The marked columns in the order they are shown.
    QSet<int> marked;
    for (const QModelIndex &i : selectionModel()->selectedIndexes())
        marked.insert(i.column());
    QString text;
    for (int r = from.row(); r <= to.row(); ++r) {
        QStringList cells;
        for (int c : columnsInShownOrder()) {
            if (isColumnHidden(c) || !marked.contains(c))
                continue;
            QString cell = m_model->displayText(r, c);
            // A number as the spreadsheet reads one: no thousands separators.
            if (m_model->isNumeric(c))
                cell.remove(QLatin1Char(','));
            // A tab or line break inside a cell would split it.
            for (QChar &ch : cell)
                if (ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))
                    ch = QLatin1Char(' ');
            cells << cell;
        }
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

void DataGrid::copySelection()
{
    const QString text = selectionText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void DataGrid::mousePressEvent(QMouseEvent *event)
{
    m_extending = event->modifiers() & Qt::ShiftModifier;
    QTableView::mousePressEvent(event);
    m_extending = false;
}

bool DataGrid::rangeKey(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    if (event->key() == Qt::Key_S && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (currentIndex().isValid())
            sortByColumn(currentIndex().column());
        return true;
    }
    static const int moves[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home,
                                Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
    if (!(event->modifiers() & Qt::ShiftModifier) || std::find(std::begin(moves), std::end(moves), event->key()) == std::end(moves))
        return false;
    m_extending = true;
    QTableView::keyPressEvent(event);
    m_extending = false;
    return true;
}
