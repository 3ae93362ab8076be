#include "shell/DataGrid.h"

#include "shell/Application.h"
#include "shell/ColumnFit.h"
#include "shell/DataGridDelegate.h"
#include "shell/DataGridFooter.h"
#include "shell/DataGridSelection.h"
#include "shell/ExcelExport.h"
#include "shell/GridPrintRenderer.h"
#include "shell/Input.h"
#include "shell/Msg.h"
#include "shell/StatusLine.h"
#include "store/RecordSet.h"
#include "store/RecordSetModel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTimer>
#include <algorithm>

// Column titles wrap between words, never inside one ("个人所得税", not "个人所得/税").
class DataGridHeader : public QHeaderView {
public:
    DataGridHeader(Qt::Orientation orientation, DataGrid *grid) : QHeaderView(orientation, grid), m_grid(grid) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_grid->m_headerByHand = true;
        QHeaderView::mousePressEvent(event);
    }
    // A drag resizes a column many times over; the width is kept once the mouse lets go.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QHeaderView::mouseReleaseEvent(event);
        m_grid->m_headerByHand = false;
        m_grid->saveLayoutIfChanged();
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        m_grid->m_headerByHand = true;
        QHeaderView::mouseDoubleClickEvent(event);
        m_grid->m_headerByHand = false;
        m_grid->saveLayoutIfChanged();
    }

    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        option->text = WordsKeptTogether(option->text);
    }

private:
    DataGrid *m_grid;
};

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent), m_rsModel(new RecordSetModel(this)), m_model(m_rsModel)
{
    setHorizontalHeader(new DataGridHeader(Qt::Horizontal, this));
    setModel(m_model);
    m_selection = new DataGridSelection(m_model, this);
    QItemSelectionModel *old = selectionModel();
    setSelectionModel(m_selection);
    delete old;
    setItemDelegate(new DataGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab go on to the window's other controls; arrows and Enter move in the grid.
    setTabKeyNavigation(false);
    setUpSortingAndCopying();
    setWordWrap(false);
    setAlternatingRowColors(false);

    // A title wider than its column goes on to further lines instead of being cut: the header
    // grows to the tallest title (fitHeaderHeight).
    horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    horizontalHeader()->setTextElideMode(Qt::ElideNone);
    // Columns are moved by dragging their titles (the layout keeps where they went).
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    // The selected row stays marked when the grid does not have the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);

    m_footer = new DataGridFooter(this);
    m_footer->hide();
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // Hiding a column reports size 0; its width is kept for when it shows again.
        if (size > 0 && !horizontalHeader()->isSectionHidden(logical)) {
            m_model->setColumnWidth(logical, size);
            if (m_headerByHand && !m_applyingLayout)
                userResized(logical, size);
        }
        fitHeaderHeight();
        m_footer->update();
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        if (!m_applyingLayout)
            userMoved();
        m_footer->update();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, [this] { m_footer->update(); });
    // A large grid was fitted to a sample of its rows: the rows that come into view are fitted
    // before they are drawn.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fitShownRows(); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fitShownRows(); });
    followModel();
}

DataGrid::~DataGrid() = default;

void DataGrid::followModel()
{
    connect(m_model, &GridModel::footerChanged, m_footer, [this] { m_footer->update(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        syncToRecordSet();
    });
    // Values typed, changed or added widen their columns at once, as a load does.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        fitCells(from.row(), to.row(), from.column(), to.column());
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        fitCells(first, last, 0, m_model->columnCount() - 1);
    });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { fitShownRows(); });
    // Totals move with every change: they are measured once the change is over.
    connect(m_model, &GridModel::footerChanged, this, [this] {
        if (m_footerFitPending || !m_model->hasFooter())
            return;
        m_footerFitPending = true;
        QTimer::singleShot(0, this, [this] {
            m_footerFitPending = false;
            if (m_fitting)
                return;
            m_fitting = true;
            FitFooters(this);
            m_fitting = false;
        });
    });
}

void DataGrid::fitCells(int first, int last, int left, int right)
{
    if (m_fitting)
        return;
    m_fitting = true;
    FitCells(this, first, last, left, right);
    m_fitting = false;
}

void DataGrid::fitShownRows()
{
    if (m_fitting)
        return;
    m_fitting = true;
    FitShownRows(this);
    m_fitting = false;
}

void DataGrid::fitColumns()
{
    if (m_fitting)
        return;
    m_fitting = true;
    FitColumns(this);
    m_fitting = false;
}

void DataGrid::useModel(GridModel *model)
{
    if (m_model == model)
        return;
    disconnect(m_model, nullptr, this, nullptr);
    disconnect(m_model, nullptr, m_footer, nullptr);
    m_model = model;
    DataGridSelection *old = m_selection;
    setModel(model);
    m_selection = new DataGridSelection(model, this);
    QItemSelectionModel *made = selectionModel();
    setSelectionModel(m_selection);
    if (made != old)
        delete made;
    delete old;
    followModel();
    applyColumns();
}

void DataGrid::setGridModel(GridModel *model)
{
    if (RecordSet *old = m_rsModel->recordSet())
        disconnect(old, nullptr, this, nullptr);
    m_rsModel->setRecordSet(nullptr);
    useModel(model ? model : m_rsModel);
    syncToRecordSet();
}

bool DataGrid::isOpen() const
{
    return m_model->isOpen();
}

void DataGrid::setRecordSet(RecordSet *rs)
{
    useModel(m_rsModel);
    RecordSet *old = m_rsModel->recordSet();
    if (old)
        disconnect(old, nullptr, this, nullptr);
    // Connected before the model and after it, so that the flag spans the model's signals.
    if (rs) {
        auto begin = [this] { m_recordSetChanging = true; };
        connect(rs, &RecordSet::aboutToReset, this, begin);
        connect(rs, &RecordSet::rowAboutToBeInserted, this, begin);
        connect(rs, &RecordSet::rowAboutToBeRemoved, this, begin);
    }
    m_rsModel->setRecordSet(rs);
    if (rs) {
        auto end = [this] { m_recordSetChanging = false; };
        connect(rs, &RecordSet::resetDone, this, end);
        connect(rs, &RecordSet::rowInserted, this, end);
        connect(rs, &RecordSet::rowRemoved, this, end);
        connect(rs, &RecordSet::currentRowChanged, this, [this] { syncToRecordSet(); });
        // Whatever the record set is asked to do, the text in the cell editor goes with the row.
        connect(rs, &RecordSet::typedTextWanted, this, [this](bool *accepted) {
            if (!commitEditor())
                *accepted = false;
        });
        connect(rs, &RecordSet::typedTextDropped, this, [this] {
            if (QLineEdit *e = openEditor())
                e->setModified(false);
        });
        // An editor without typed text shows the cell as it is now (a cancelled row's old value).
        connect(rs, &RecordSet::rowChanged, this, [this](int row) {
            QLineEdit *e = openEditor();
            if (e && !e->isModified() && m_editorIndex.isValid() && m_editorIndex.row() == row)
                itemDelegate()->setEditorData(e, m_editorIndex);
        });
    }
    applyColumns();
    syncToRecordSet();
}

RecordSet *DataGrid::recordSet() const
{
    return m_model == m_rsModel ? m_rsModel->recordSet() : nullptr;
}

// --- columns

int DataGrid::titleLines(int column, int width) const
{
    const QString title = WordsKeptTogether(m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    if (title.isEmpty())
        return 1;
    const QFontMetrics fm(horizontalHeader()->font());
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    const int room = std::max(1, width - 2 * margin - 2);
    const QRect r = fm.boundingRect(QRect(0, 0, room, 100000), Qt::AlignCenter | Qt::TextWordWrap, title);
    return std::max(1, (r.height() + fm.lineSpacing() / 2) / fm.lineSpacing());
}

void DataGrid::fitHeaderHeight()
{
    int lines = 1;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!isColumnHidden(c))
            lines = std::max(lines, titleLines(c, columnWidth(c)));
    const QFontMetrics fm(horizontalHeader()->font());
    const int oneLine = fm.height() + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader()) + 2;
    const int wanted = oneLine + (lines - 1) * fm.lineSpacing();
    if (horizontalHeader()->minimumHeight() != wanted) {
        horizontalHeader()->setMinimumHeight(wanted);
        updateGeometries();
    }
}

void DataGrid::applyColumns()
{
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const GridColumn &col = m_model->column(c);
        if (!m_defaultWidths.contains(columnName(c))) // the first width a field is given
            m_defaultWidths.insert(columnName(c), col.width);
        QSignalBlocker block(horizontalHeader());
        setColumnWidth(c, col.width);
        setColumnHidden(c, !col.visible);
    }
    applyLayout();
    fitColumns();
    fitHeaderHeight();
    layoutFooter();
    updateGeometries();
    m_footer->update();
}

void DataGrid::setColumns(const QList<GridColumn> &columns)
{
    m_model->setColumns(columns);
    applyColumns();
    syncToRecordSet();
}

int DataGrid::addColumn(const QString &field, const QString &title, int width, const QString &format)
{
    QList<GridColumn> cols;
    if (m_model != m_rsModel || m_rsModel->hasOwnColumns())
        for (int c = 0; c < gridColumnCount(); ++c)
            cols << column(c);
    cols << GridColumn(field, title, width, format);
    setColumns(cols);
    return int(cols.size()) - 1;
}

void DataGrid::clearColumns()
{
    setColumns({});
}

int DataGrid::gridColumnCount() const
{
    return m_model->columnCount();
}

int DataGrid::columnIndex(const QString &field) const
{
    return m_model->columnOf(field);
}

GridColumn DataGrid::column(int index) const
{
    if (index < 0 || index >= m_model->columnCount())
        return GridColumn();
    GridColumn c = m_model->column(index);
    if (!isColumnHidden(index))
        c.width = columnWidth(index);
    c.visible = !isColumnHidden(index);
    return c;
}

void DataGrid::setColumn(int index, const GridColumn &column)
{
    if (index < 0 || index >= m_model->columnCount())
        return;
    const bool readOnlyChanged = m_model->column(index).readOnly != column.readOnly;
    m_model->setColumn(index, column);
    {
        QSignalBlocker block(horizontalHeader());
        setColumnWidth(index, column.width);
        setColumnHidden(index, !column.visible);
    }
    fitHeaderHeight();
    layoutFooter();
    m_footer->update();
    if (readOnlyChanged)
        editorFollowsCell();
}

namespace {
template <typename Fn>
void changeColumn(DataGrid *grid, int index, Fn fn)
{
    if (index < 0 || index >= grid->gridColumnCount())
        return;
    GridColumn c = grid->column(index);
    fn(c);
    grid->setColumn(index, c);
}
} // namespace

void DataGrid::setColumnVisible(int index, bool visible)
{
    if (index < 0 || index >= gridColumnCount())
        return;
    m_model->setColumnVisible(index, visible);
    setColumnHidden(index, !visible);
    m_footer->update();
}

void DataGrid::widenColumn(int index, int width)
{
    if (index < 0 || index >= gridColumnCount() || width <= column(index).width)
        return;
    m_model->setColumnWidth(index, width);
    setColumnWidth(index, width);
    fitHeaderHeight();
    m_footer->update();
}

bool DataGrid::isColumnVisible(int index) const
{
    return index >= 0 && index < gridColumnCount() && !isColumnHidden(index);
}

void DataGrid::setColumnTag(int index, int tag)
{
    changeColumn(this, index, [tag](GridColumn &c) { c.tag = tag; });
}

int DataGrid::columnTag(int index) const
{
    return index >= 0 && index < gridColumnCount() ? m_model->column(index).tag : 0;
}

void DataGrid::setColumnTitle(int index, const QString &title)
{
    changeColumn(this, index, [&](GridColumn &c) { c.title = title; });
}

void DataGrid::setColumnFormat(int index, const QString &format)
{
    changeColumn(this, index, [&](GridColumn &c) { c.format = format; });
}

void DataGrid::setColumnReadOnly(int index, bool readOnly)
{
    changeColumn(this, index, [&](GridColumn &c) { c.readOnly = readOnly; });
}

void DataGrid::setColumnBackground(int index, const QColor &color)
{
    changeColumn(this, index, [&](GridColumn &c) { c.background = color; });
}

void DataGrid::setColumnAlignment(int index, Qt::Alignment alignment)
{
    changeColumn(this, index, [&](GridColumn &c) { c.alignment = alignment; });
}

// --- footer (what it shows; the row itself and its room: DataGridFooter.cpp)

void DataGrid::setFooterText(int index, const QString &text, Qt::Alignment alignment)
{
    changeColumn(this, index, [&](GridColumn &c) {
        c.footer = GridColumn::Footer::Text;
        c.footerText = text;
        c.footerAlignment = alignment;
    });
    updateGeometries();
}

void DataGrid::setFooterSum(int index, const QString &format, Qt::Alignment alignment)
{
    changeColumn(this, index, [&](GridColumn &c) {
        c.footer = GridColumn::Footer::Sum;
        c.footerFormat = format;
        c.footerAlignment = alignment;
    });
    updateGeometries();
}

// --- current row

void DataGrid::syncToRecordSet()
{
    if (!m_selection)
        return;
    RecordSet *rs = recordSet();
    if (!rs && m_model != m_rsModel) {
        m_selection->selectCurrentRow();
        return;
    }
    if (!rs || !rs->isOpen() || rs->currentRow() < 0 || rs->currentRow() >= m_model->rowCount()) {
        m_selection->moveTo(QModelIndex());
        return;
    }
    const QModelIndex cur = currentIndex();
    int column = cur.isValid() && !isColumnHidden(cur.column()) ? cur.column() : firstVisibleColumn();
    if (column < 0)
        column = 0;
    if (cur.isValid() && cur.row() == rs->currentRow() && cur.column() == column) {
        m_selection->selectCurrentRow();
        return;
    }
    const QModelIndex target = m_model->index(rs->currentRow(), column);
    m_selection->moveTo(target);
    // The editor follows the current cell while the grid has the focus.
    if (m_editable && hasFocus() && (target.flags() & Qt::ItemIsEditable) && state() != EditingState)
        edit(target);
    scrollTo(target);
}

// First and last as shown: columns the operator moved count where they are.
int DataGrid::firstVisibleColumn() const
{
    for (int c : columnsInShownOrder())
        if (!isColumnHidden(c))
            return c;
    return -1;
}

int DataGrid::lastVisibleColumn() const
{
    const QList<int> shown = columnsInShownOrder();
    for (auto it = shown.crbegin(); it != shown.crend(); ++it)
        if (!isColumnHidden(*it))
            return *it;
    return -1;
}

// --- editing

void DataGrid::setEditable(bool editable)
{
    m_editable = editable;
    m_model->setEditable(editable);
    setEditTriggers(editable ? (QAbstractItemView::CurrentChanged | QAbstractItemView::AnyKeyPressed |
                                QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                QAbstractItemView::EditKeyPressed)
                             : QAbstractItemView::NoEditTriggers);
}

QLineEdit *DataGrid::openEditor() const
{
    // A closed editor is hidden and lingers until it is deleted later.
    return m_editor && !m_editor->isHidden() ? qobject_cast<QLineEdit *>(m_editor.data()) : nullptr;
}

bool DataGrid::commitEditor()
{
    QLineEdit *e = openEditor();
    if (!e)
        return true;
    m_commitFailed = false;
    commitData(e);
    if (m_commitFailed)
        return false;
    e->setModified(false); // the row has the text now
    return true;
}

bool DataGrid::hasTypedText() const
{
    const QLineEdit *e = openEditor();
    return e && e->isModified();
}

// The first key typed into a cell of a browsing row puts the row into edit, so that the
// window's buttons follow at once; whether the row counts as changed is decided by what is
// stored when the text is taken.
void DataGrid::editorTextEdited()
{
    RecordSet *rs = recordSet();
    if (!rs || !rs->isOpen() || rs->isEditing() || rs->isReadOnly() || !m_editorIndex.isValid() ||
        m_editorIndex.row() != rs->currentRow())
        return;
    Guarded([&] { rs->edit(); });
}

// Esc in a cell editor: a row in edit or insert is cancelled together with the typed text (a
// new row disappears); otherwise typed text is dropped. False when there was nothing to
// cancel, so that the key goes on to the window.
bool DataGrid::escapeInEditor()
{
    RecordSet *rs = recordSet();
    if (rs && rs->isOpen() && rs->isEditing()) {
        Guarded([&] { rs->cancel(); });
        return true;
    }
    QLineEdit *e = openEditor();
    if (e && e->isModified()) {
        e->setModified(false);
        itemDelegate()->setEditorData(e, m_editorIndex);
        return true;
    }
    return false;
}

void DataGrid::reopenEditorLater()
{
    if (!m_editable)
        return;
    QTimer::singleShot(0, this, [this] {
        // The view took the focus from the editor on its way to another cell.
        if (QLineEdit *e = openEditor(); e && hasFocus()) {
            e->setFocus();
            return;
        }
        const QModelIndex cur = currentIndex();
        if (cur.isValid() && (cur.flags() & Qt::ItemIsEditable) && state() != EditingState)
            edit(cur);
    });
}

void DataGrid::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    const QModelIndex cur = currentIndex();
    if (!m_editable || !cur.isValid() || !(cur.flags() & Qt::ItemIsEditable))
        return;
    // The current cell's editor is open (a reload, a click beside it): the keys go into it, not
    // onto the grid, where they would go nowhere. (An editor being closed hands the focus to the
    // grid on its way out: not back to it.)
    if (QLineEdit *e = openEditor(); e && m_editorIndex == cur && state() == EditingState) {
        e->setFocus(event->reason());
        return;
    }
    if (state() != EditingState)
        edit(cur);
}

// A cell that stopped taking typing (a new row's code once saved) loses its editor; the
// current cell gets one when it starts taking typing while the grid has the focus.
void DataGrid::editorFollowsCell()
{
    if (QLineEdit *e = openEditor(); e && !(m_editorIndex.flags() & Qt::ItemIsEditable))
        closeEditor(e, QAbstractItemDelegate::NoHint);
    // While the record set is moving to another row the grid follows it first.
    const QModelIndex cur = currentIndex();
    const RecordSet *rs = recordSet();
    QWidget *focus = QApplication::focusWidget();
    if (m_editable && cur.isValid() && (!rs || cur.row() == rs->currentRow()) && (cur.flags() & Qt::ItemIsEditable) &&
        state() != EditingState && (focus == this || isAncestorOf(focus)))
        edit(cur, AllEditTriggers, nullptr);
}

QModelIndex DataGrid::nextEditableCell(int row, int column) const
{
    // Along the columns as shown (the operator may have moved some).
    const int rows = m_model->rowCount();
    const QList<int> shown = columnsInShownOrder();
    const int from = column < 0 ? -1 : int(shown.indexOf(column));
    for (int r = std::max(0, row); r < rows; ++r)
        for (int v = r == row ? from + 1 : 0; v < shown.size(); ++v) {
            const int c = shown[v];
            if (!isColumnHidden(c) && (m_model->index(r, c).flags() & Qt::ItemIsEditable))
                return m_model->index(r, c);
        }
    return QModelIndex();
}

QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if ((action != MoveNext && action != MoveDown) || !m_editable)
        return QTableView::moveCursor(action, modifiers);
    // Enter in a grid that takes typing: on to the next cell that takes it, along the row and
    // then from the start of the next row; read-only cells (formulas, names) are passed by.
    // Down from the last row, or Enter past its last such cell, starts a new row where rows may
    // be added.
    RecordSet *rs = recordSet();
    const QModelIndex cur = currentIndex();
    const QModelIndex next = action == MoveNext && cur.isValid() ? nextEditableCell(cur.row(), cur.column()) : QModelIndex();
    const bool onLastRow = cur.isValid() && cur.row() == m_model->rowCount() - 1;
    const bool canAppend = m_allowAppend && rs && rs->isOpen() && !rs->isReadOnly();
    if (action == MoveDown && !(canAppend && onLastRow))
        return QTableView::moveCursor(action, modifiers);
    if (canAppend && onLastRow && (!next.isValid() || next.row() != cur.row())) {
        if (!commitEditor())
            return cur;
        // An untouched new row is not followed by another one.
        if (rs->state() == RecordSet::State::Insert && !rs->modified())
            return cur;
        bool ok = false;
        try {
            ok = rs->append();
        } catch (const std::exception &e) {
            ShowUnhandledError(e);
            ok = false;
        }
        if (!ok)
            return cur;
        if (action == MoveDown)
            return m_model->index(rs->currentRow(), cur.column());
        const QModelIndex first = nextEditableCell(rs->currentRow(), -1);
        return first.isValid() ? first : m_model->index(rs->currentRow(), firstVisibleColumn());
    }
    return next.isValid() ? next : cur; // no wrapping round to the first row
}

bool DataGrid::arrowLeavesUntouchedCell(QLineEdit *editor, bool right, Qt::KeyboardModifiers modifiers)
{
    // Once something is typed the arrows move in the text; before, the cell is only shown open
    // and they move to the next cell, as in a spreadsheet.
    if (!editor || editor->isModified() || modifiers != Qt::NoModifier)
        return false;
    const QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return false;
    int column = cur.column();
    do
        column += right ? 1 : -1;
    while (column >= 0 && column < m_model->columnCount() && isColumnHidden(column));
    if (column >= 0 && column < m_model->columnCount())
        setCurrentIndex(m_model->index(cur.row(), column));
    return true; // at the first or last column the cell stays
}

void DataGrid::focusCurrentCell()
{
    setFocus(Qt::OtherFocusReason);
    const QModelIndex cur = currentIndex();
    if (!m_editable || !cur.isValid() || !(cur.flags() & Qt::ItemIsEditable))
        return;
    // An editor left open in another cell, or kept from before a reload, gives way to the
    // current cell's.
    QLineEdit *e = openEditor();
    if (e && m_editorIndex != cur) {
        closeEditor(e, QAbstractItemDelegate::NoHint);
        e = nullptr;
    }
    if (!e) {
        if (state() == EditingState)
            return;
        edit(cur);
        e = openEditor();
    }
    if (e) {
        e->setFocus(Qt::OtherFocusReason);
        e->selectAll();
    }
}

void DataGrid::leaveGrid(bool forward)
{
    // The controls of the same window, or of the same child window of the main window.
    QWidget *scope = this;
    while (scope->parentWidget() && !scope->isWindow() && !qobject_cast<QMdiSubWindow *>(scope))
        scope = scope->parentWidget();
    QWidget *w = this;
    for (int guard = 0; guard < 10000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this)
            return;
        if (isAncestorOf(w) || !scope->isAncestorOf(w) || (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus ||
            !w->isVisibleTo(scope) || !w->isEnabled())
            continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    if (rangeKey(event))
        return;
    RecordSet *rs = recordSet();
    if (event->matches(QKeySequence::Find)) {
        showFindDialog();
        return;
    }
    if (event->key() == Qt::Key_F3 && !m_findText.isEmpty()) {
        find(m_findText);
        return;
    }
    // A key typed into a cell that takes no typing is not dropped silently: the status line
    // says why.
    const bool plainKey = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (m_editable && plainKey && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        const QModelIndex cur = currentIndex();
        if (cur.isValid() && !(cur.flags() & Qt::ItemIsEditable)) {
            ShowStatus(this, m_model->whyReadOnly(cur.row(), cur.column()));
            return;
        }
    }
    if (m_editable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        const QModelIndex next = moveCursor(MoveNext, Qt::NoModifier);
        if (next.isValid() && next != currentIndex())
            selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
        return;
    }
    if (m_editable && event->key() == Qt::Key_Escape && rs && rs->isEditing()) {
        Guarded([&] { rs->cancel(); });
        return;
    }
    QTableView::keyPressEvent(event);
}

// --- finding

bool DataGrid::find(const QString &text)
{
    RecordSet *rs = recordSet();
    const int rows = m_model->rowCount();
    if (text.isEmpty() || !m_model->isOpen() || rows == 0)
        return false;
    m_findText = text;
    const int start = rs ? rs->currentRow() : currentIndex().row();
    for (int i = 1; i <= rows; ++i) {
        const int r = ((start < 0 ? -1 : start) + i + rows) % rows;
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if (isColumnHidden(c) || !m_model->displayText(r, c).contains(text, Qt::CaseInsensitive))
                continue;
            if (!rs) {
                const QModelIndex target = m_model->index(r, c);
                m_selection->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
                scrollTo(target);
                return currentIndex() == target;
            }
            bool moved = false;
            Guarded([&] { moved = rs->setCurrentRow(r); });
            if (moved)
                m_selection->moveTo(m_model->index(rs->currentRow(), c));
            return moved;
        }
    }
    return false;
}

void DataGrid::showFindDialog()
{
    const QString text = InputText(QStringLiteral("查找"), QStringLiteral("请输入查找内容"));
    if (!text.isEmpty())
        find(text);
}

// --- output

QList<int> DataGrid::fullyShownColumns() const
{
    QList<int> shown;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        const int x = columnViewportPosition(c);
        if (x >= 0 && x + columnWidth(c) <= viewport()->width())
            shown << c;
    }
    return shown;
}

QString DataGrid::cellText(int row, int index) const
{
    return m_model->displayText(row, index);
}

ExportTable DataGrid::exportTable() const
{
    return ExportTable::fromModel(*m_model);
}

PrintTable DataGrid::printTable(const QString &title, const QString &subtitle) const
{
    PrintTable t = PrintTable::fromModel(*m_model);
    t.title = title;
    t.substitutions.insert(QStringLiteral("%[v1]"), subtitle);
    return t;
}

// --- the operator's layout

QString DataGrid::columnName(int index) const
{
    const GridColumn &c = m_model->column(index);
    return c.field.isEmpty() ? QStringLiteral("#") + c.title : c.field;
}

void DataGrid::showEvent(QShowEvent *event)
{
    loadLayout();
    QTableView::showEvent(event);
}

void DataGrid::loadLayout()
{
    // The window the grid is part of: the MDI child or dialog around it.
    QWidget *window = parentWidget();
    while (window && !window->isWindow() && !window->inherits("MdiChild"))
        window = window->parentWidget();
    QString windowName;
    if (window)
        windowName = window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                    : window->objectName();
    const QString key = window ? GridLayouts::key(windowName, objectName().isEmpty() ? QStringLiteral("grid") : objectName())
                               : QString();
    if (m_layoutLoaded && key == m_layoutKey)
        return;
    m_layoutKey = key;
    m_layoutLoaded = !key.isEmpty();
    m_layout = GridLayouts::load(key);
    if (!m_layout.isEmpty()) {
        applyLayout();
        fitColumns();
        fitHeaderHeight();
        layoutFooter();
        m_footer->update();
    }
}

void DataGrid::applyLayout()
{
    if (m_layout.isEmpty() || m_model->columnCount() == 0)
        return;
    m_applyingLayout = true;
    QStringList fields;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        fields << columnName(c);
        const auto w = m_layout.widths.constFind(fields.last());
        if (w != m_layout.widths.cend()) {
            m_model->setColumnWidth(c, *w);
            if (!isColumnHidden(c))
                setColumnWidth(c, *w);
        }
    }
    const QList<int> order = m_layout.arrange(fields);
    QHeaderView *header = horizontalHeader();
    for (int i = 0; i < order.size(); ++i)
        if (header->visualIndex(order[i]) != i)
            header->moveSection(header->visualIndex(order[i]), i);
    m_applyingLayout = false;
}

void DataGrid::saveLayout()
{
    if (m_layoutLoaded)
        GridLayouts::save(m_layoutKey, m_layout);
}

void DataGrid::userResized(int index, int width)
{
    m_layout.widths.insert(columnName(index), width);
    m_layoutChanged = true;
}

void DataGrid::saveLayoutIfChanged()
{
    if (!m_layoutChanged)
        return;
    m_layoutChanged = false;
    saveLayout();
}

void DataGrid::userMoved()
{
    m_layout.order.clear();
    for (int c : columnsInShownOrder())
        m_layout.order << columnName(c);
    saveLayout();
}

bool DataGrid::keepsLayout()
{
    loadLayout();
    return m_layoutLoaded;
}

std::optional<bool> DataGrid::savedVisibility(int index)
{
    loadLayout();
    if (index < 0 || index >= gridColumnCount())
        return std::nullopt;
    const auto it = m_layout.shown.constFind(columnName(index));
    if (it == m_layout.shown.cend())
        return std::nullopt;
    return *it;
}

void DataGrid::rememberVisibility(int index, bool visible)
{
    if (index < 0 || index >= gridColumnCount())
        return;
    loadLayout();
    m_layout.shown.insert(columnName(index), visible);
    saveLayout();
}

void DataGrid::restoreDefaultLayout()
{
    loadLayout();
    m_layout = GridLayout();
    GridLayouts::remove(m_layoutKey);
    m_applyingLayout = true;
    QHeaderView *header = horizontalHeader();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (header->visualIndex(c) != c)
            header->moveSection(header->visualIndex(c), c);
        const int w = m_defaultWidths.value(columnName(c), m_model->column(c).width);
        m_model->setColumnWidth(c, w);
        QSignalBlocker block(header);
        setColumnWidth(c, w);
        setColumnHidden(c, !m_model->column(c).visible);
    }
    m_applyingLayout = false;
    fitColumns();
    fitHeaderHeight();
    layoutFooter();
    updateGeometries();
    m_footer->update();
}

QList<int> DataGrid::columnsInShownOrder() const
{
    QList<int> result;
    const QHeaderView *header = horizontalHeader();
    for (int v = 0; v < header->count(); ++v)
        result << header->logicalIndex(v);
    return result;
}

// --- sorting (ranges and copying: DataGridSelection.cpp)

void DataGrid::setUpSortingAndCopying()
{
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int index) { sortByColumn(index); });
}

void DataGrid::sortByColumn(int index)
{
    RecordSet *rs = recordSet();
    if (!m_model->isOpen() || index < 0 || index >= gridColumnCount())
        return;
    const QString field = column(index).field;
    if (rs && (!rs->isOpen() || field.isEmpty() || rs->fieldIndex(field) < 0))
        return;
    if (!commitEditor())
        return;
    const bool descending = m_sortColumn == index && !m_sortDescending;
    bool sorted = false;
    Guarded([&] {
        if (rs) {
            rs->sort({field}, descending);
            sorted = true;
        } else {
            // A document's own model (the wage sheet) keeps its rows and shows them in order.
            sorted = m_model->sortRows(index, descending);
        }
    });
    if (!sorted)
        return;
    m_sortColumn = index;
    m_sortDescending = descending;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(index, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

