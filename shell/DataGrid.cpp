#include "shell/DataGrid.h"

#include "shell/Application.h"
#include "shell/ColumnFit.h"
#include "shell/ExcelExport.h"
#include "shell/GridPrintRenderer.h"
#include "shell/Input.h"
#include "shell/Msg.h"
#include "shell/StatusLine.h"
#include "store/RecordSet.h"
#include "store/RecordSetModel.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

// The current row mirrors the record set's: a move asked for by the view first moves the
// record set (which may refuse it), and the selection is always the current row. Over a model
// of its own the grid gives the model what is typed before it moves (which may be refused).
class DataGridSelection : public QItemSelectionModel {
public:
    DataGridSelection(GridModel *model, DataGrid *grid) : QItemSelectionModel(model, grid), m_grid(grid) {}

    void setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override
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

    // Selection always follows the current row; the view's own selecting is not used.
    void select(const QItemSelection &, QItemSelectionModel::SelectionFlags) override {}
    void select(const QModelIndex &, QItemSelectionModel::SelectionFlags) override {}

    void moveTo(const QModelIndex &index)
    {
        m_syncing = true;
        QItemSelectionModel::setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        m_syncing = false;
        selectCurrentRow();
    }

    void selectCurrentRow()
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

private:
    DataGrid *m_grid;
    bool m_syncing = false;
};

namespace {
const QColor kCurrentCellFill(255, 247, 204);
const QColor kCurrentCellFrame(0, 70, 160);
// A cell editor the user chose to edit in place (F2, double click): typing goes where the caret is.
const char *const kInPlace = "jjgzEditInPlace";
} // namespace

// Line editors for the cells. What the user types is theirs until it is stored or dropped:
// the editor's modified flag marks it, and the cell's value does not overwrite it meanwhile.
// Enter moves on to the next cell as Tab does; Esc cancels the row (DataGrid::escapeInEditor).
class DataGridDelegate : public QStyledItemDelegate {
public:
    explicit DataGridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid), m_view(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setObjectName(QStringLiteral("gridEditor"));
        // No validator: a character a number cannot take is kept as typed and the value refused
        // with a message when the cell is left ("1,234.56" is not quietly 1234.56, "1e3" not 13).
        // Typed where the value is shown: numbers on the right unless the column says otherwise.
        if (const QVariant a = index.data(Qt::TextAlignmentRole); a.isValid())
            edit->setAlignment(a.value<Qt::Alignment>());
        QObject::connect(edit, &QLineEdit::textEdited, m_grid, [grid = m_grid] { grid->editorTextEdited(); });
        m_grid->m_editor = edit;
        m_grid->m_editorIndex = index;
        return edit;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *edit = static_cast<QLineEdit *>(editor);
        if (!edit->isModified())
            edit->setText(index.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Nothing typed: the editor shows the cell as it is (and the view may commit an editor
        // whose row the record set has already left).
        if (!static_cast<QLineEdit *>(editor)->isModified())
            return;
        try {
            // Refused with the cell still open for typing: the row could not be reached
            // (its post was refused and the reason shown).
            if (!model->setData(index, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole) &&
                (index.flags() & Qt::ItemIsEditable))
                m_grid->m_commitFailed = true;
        } catch (const CellRefusal &e) {
            m_grid->m_commitFailed = true;
            Msg::refuse(e.message());
        } catch (const ConversionError &e) {
            m_grid->m_commitFailed = true;
            Msg::refuse(e.message());
        } catch (const std::exception &e) {
            m_grid->m_commitFailed = true;
            ShowUnhandledError(e);
        }
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }

    // In a grid that takes typing the current cell stands out from its selected row, also where
    // nothing can be typed: a pale cell in a dark frame.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!m_grid->isEditable() || index != m_grid->currentIndex()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        cell.state &= ~QStyle::State_Selected;
        cell.backgroundBrush = QBrush(kCurrentCellFill);
        painter->fillRect(option.rect, kCurrentCellFill);
        QStyledItemDelegate::paint(painter, cell, index);
        painter->save();
        painter->setPen(QPen(kCurrentCellFrame, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
        painter->restore();
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // The view takes the focus from the editor on its way to another cell (arrow keys): the
        // move gives the model the typed text, and keeps the editor when the model refuses it.
        if (event->type() == QEvent::FocusOut && QApplication::focusWidget() == m_view && !m_grid->recordSet())
            return false;
        // Another window came to the front (a dialog, a question) or a menu opened: the cell stays
        // open with what is typed in it, for when the user comes back.
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                return false;
        }
        // Typing into a cell replaces its value, wherever a click put the caret: what the clerk
        // types is the new value ("500", not 500 typed into the middle of 1447.46). F2 (or a
        // double click) edits the value in place instead.
        if (event->type() == QEvent::MouseButtonDblClick)
            object->setProperty(kInPlace, true);
        if (event->type() == QEvent::KeyPress) {
            const auto *keyEvent = static_cast<QKeyEvent *>(event);
            auto *edit = qobject_cast<QLineEdit *>(object);
            // Moving the caret with the keys, or deleting from the value, is editing it in place.
            switch (keyEvent->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Backspace:
            case Qt::Key_Delete:
                object->setProperty(kInPlace, true);
                break;
            default:
                break;
            }
            if (edit && keyEvent->key() == Qt::Key_F2 && !(keyEvent->modifiers() & ~Qt::KeypadModifier)) {
                edit->setProperty(kInPlace, true);
                edit->deselect();
                edit->end(false);
                return true;
            }
            const bool plain = !(keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            if (edit && plain && !edit->isModified() && !edit->property(kInPlace).toBool() &&
                !keyEvent->text().isEmpty() && keyEvent->text().at(0).isPrint())
                edit->clear();
        }
        if (event->type() == QEvent::KeyPress) {
            const auto *keyEvent = static_cast<QKeyEvent *>(event);
            const int key = keyEvent->key();
            // Tab leaves the grid for the next control (Enter is the key from cell to cell);
            // what was typed goes with the row first. Ctrl+Tab keeps its own meaning.
            const bool tab = (key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
                             !(keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if (tab) {
                if (m_grid->commitEditor())
                    m_grid->leaveGrid(key == Qt::Key_Tab && !(keyEvent->modifiers() & Qt::ShiftModifier));
                return true;
            }
            // A refused value keeps its cell, with the text to correct.
            const bool leaves = key == Qt::Key_Return || key == Qt::Key_Enter;
            if (leaves && !m_grid->recordSet() && !m_grid->commitEditor())
                return true;
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto *editor = qobject_cast<QWidget *>(object);
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                return true;
            }
            if (key == Qt::Key_Escape)
                return m_grid->escapeInEditor(); // not taken: on to the window (a dialog closes)
            if ((key == Qt::Key_Left || key == Qt::Key_Right) &&
                m_grid->arrowLeavesUntouchedCell(qobject_cast<QLineEdit *>(object), key == Qt::Key_Right,
                                                 keyEvent->modifiers()))
                return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    DataGrid *m_grid;
    QWidget *m_view; // the grid, compared while it is being destroyed too
};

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

// The footer row under the cells, lined up with the columns.
class DataGridFooter : public QWidget {
public:
    explicit DataGridFooter(DataGrid *grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("gridFooter"));
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPalette pal = palette();
        p.fillRect(rect(), pal.color(QPalette::Button));
        const GridModel *model = m_grid->gridModel();
        QFont bold = font();
        bold.setBold(true);
        for (int c = 0; c < model->columnCount(); ++c) {
            if (m_grid->isColumnHidden(c))
                continue;
            const QRect cell(m_grid->columnViewportPosition(c), 0, m_grid->columnWidth(c), height());
            p.setPen(pal.color(QPalette::Mid));
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            const GridColumn &col = model->column(c);
            Qt::Alignment align = col.footerAlignment;
            if (!align)
                align = col.footer == GridColumn::Footer::Sum ? Qt::AlignRight : Qt::AlignLeft;
            p.setPen(pal.color(QPalette::ButtonText));
            const QRect room = cell.adjusted(4, 0, -4, 0);
            const QString text = model->footerText(c);
            p.setFont(fitting(bold, text, room.width()));
            p.drawText(room, int((align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), text);
        }
    }

    // A total is never cut: bold when it fits, plain when that fits, else smaller down to a
    // readable size (and beyond its cell rather than cut, should even that be too wide).
    static QFont fitting(const QFont &bold, const QString &text, int width)
    {
        if (text.isEmpty() || QFontMetrics(bold).horizontalAdvance(text) <= width)
            return bold;
        QFont plain = bold;
        plain.setBold(false);
        const int advance = QFontMetrics(plain).horizontalAdvance(text);
        if (advance <= width)
            return plain;
        constexpr int kSmallestPixels = 9;
        const int pixels = plain.pixelSize() > 0 ? plain.pixelSize() : QFontInfo(plain).pixelSize();
        plain.setPixelSize(std::max(kSmallestPixels, pixels * width / std::max(1, advance)));
        return plain;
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

// --- footer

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

QString DataGrid::footerText(int index) const
{
    return m_model->footerText(index);
}

bool DataGrid::hasFooter() const
{
    return m_model->hasFooter();
}

int DataGrid::footerHeight() const
{
    return m_model->hasFooter() ? verticalHeader()->defaultSectionSize() + 2 : 0;
}

void DataGrid::layoutFooter()
{
    if (!m_footer)
        return;
    const int h = footerHeight();
    m_footer->setVisible(h > 0);
    if (h == 0)
        return;
    const QRect vg = viewport()->geometry();
    m_footer->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), h);
}

// The footer sits between the cells and the horizontal scroll bar: the viewport gives up the
// room at its bottom. The table view sets the margins itself on every layout, so the bottom
// margin is put back each time, also in the nested layouts the margin change causes.
void DataGrid::updateGeometries()
{
    auto keepFooterRoom = [this] {
        const QMargins m = viewportMargins();
        const int h = footerHeight();
        if (m.bottom() != h)
            setViewportMargins(m.left(), m.top(), m.right(), h);
    };
    if (m_inGeometry) {
        keepFooterRoom();
        return;
    }
    m_inGeometry = true;
    QTableView::updateGeometries();
    keepFooterRoom();
    m_inGeometry = false;
    layoutFooter();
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

// --- sorting, ranges, copying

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
