#pragma once

#include "shell/GridLayout.h"
#include "store/GridColumn.h"

#include <QPointer>
#include <QTableView>
#include <optional>

class GridModel;
class QLineEdit;
class RecordSet;
class RecordSetModel;
class DataGridFooter;
struct ExportTable;
struct PrintTable;

// The data grid of the list windows and in-grid editors: a QTableView over a RecordSet, or
// over a document's own GridModel, with centred column titles, whole-row selection, display
// formats, per-column Tag and visibility, a footer row (fixed texts and sums) and a find
// function.
//
// Setting up (a window, after creating the grid and its record set):
//     grid->setObjectName("grid");
//     grid->setRecordSet(qry);                       // the grid follows the record set
//     grid->addColumn("gxcode", "工序代码", 90);
//     int p = grid->addColumn("price", "计件单价", 90, "0.00000");
//     int n = grid->addColumn("gxname", "工序名称", 211);
//     grid->setFooterText(n, "合计：", Qt::AlignRight);
//     grid->setFooterSum(grid->addColumn("je", "金额", 120, "0.00"), "0.00");
//     connect(grid, &QAbstractItemView::doubleClicked, this, &TfrmX::btnModifyClick);
//
// Columns are addressed by their index in the grid's column order (hidden columns count, as
// the "col" + index keys of the column settings do) or found by field with columnIndex().
// Without columns of its own the grid shows every field of the record set.
//
// The current row of the grid is the record set's current row, both ways: clicking or
// moving in the grid moves the record set (posting a changed row first, which may be refused:
// the grid then stays), and moving the record set (locate, append) moves the grid.
//
// Columns fit what they show (shell/ColumnFit): each is widened to its widest value, total and
// title word whenever the rows are read anew, and as values change or rows are added; titles wrap
// between words.
//
// Over a model of its own (setGridModel) the grid keeps its columns, footer, column
// settings, find, export and printing; the current row is the grid's. Whatever is typed into
// a cell goes to the model before the grid leaves the cell; a value the model refuses
// (CellRefusal) is shown as a refusal and the cell stays open with the typed text.
//
// Keys: Tab and Shift+Tab leave the grid for the window's next or previous control (Ctrl+Tab
// keeps its meaning); the arrow keys move from cell to cell.
//
// Editing (in-grid editors): setEditable(true) lets the user type into cells that are not
// read-only; the cell editor is shown at all times, the first key typed puts a browsing row
// into edit, Enter moves on to the next cell that takes typing (from the end of a row to the
// first such cell of the next row), a key typed into a cell that takes none says why on the
// status line, and the current cell is marked apart from its row. Esc cancels the row's
// changes with the typed text (with nothing to cancel, Esc goes on to the window). setAllowAppend(true) also starts a
// new row when the user moves down from the last row. Text still being typed goes into the
// row whenever the record set acts on its rows (post, append, moving; see RecordSet), so a
// window's commands need nothing of their own; cancel and delete drop it. commitEditor() takes
// it explicitly, for work that only reads the rows (export, printing).
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setRecordSet(RecordSet *recordSet);
    // Null when the grid shows a model of its own.
    RecordSet *recordSet() const;
    // Shows the model instead of a record set; the model's columns are the grid's. The model
    // is not owned.
    void setGridModel(GridModel *model);
    GridModel *gridModel() const { return m_model; }
    // There is something to show (an open record set, a loaded document).
    bool isOpen() const;

    // --- columns
    void setColumns(const QList<GridColumn> &columns);
    int addColumn(const QString &field, const QString &title, int width, const QString &format = QString());
    void clearColumns();
    int gridColumnCount() const;
    int columnIndex(const QString &field) const; // -1 when no column shows the field
    GridColumn column(int index) const;          // with the width as shown now
    void setColumn(int index, const GridColumn &column);
    void setColumnVisible(int index, bool visible);
    // The column at least this wide (hidden or not); its description keeps the width, and a grid
    // that shows every field of its record set keeps doing so.
    void widenColumn(int index, int width);
    bool isColumnVisible(int index) const;
    void setColumnTag(int index, int tag);
    int columnTag(int index) const;
    void setColumnTitle(int index, const QString &title);
    void setColumnFormat(int index, const QString &format);
    void setColumnReadOnly(int index, bool readOnly);
    void setColumnBackground(int index, const QColor &color);
    void setColumnAlignment(int index, Qt::Alignment alignment);

    // --- footer row (shown when a column has a footer)
    void setFooterText(int index, const QString &text, Qt::Alignment alignment = Qt::Alignment());
    void setFooterSum(int index, const QString &format = QString(), Qt::Alignment alignment = Qt::Alignment());
    QString footerText(int index) const;
    // How many lines the column's title takes at the given width (titles wrap, never cut).
    int titleLines(int column, int width) const;
    bool hasFooter() const;

    // --- editing
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    void setAllowAppend(bool allow) { m_allowAppend = allow; }
    // Passes the text of an open cell editor to the record set. False when it was not
    // accepted (the reason has been shown).
    bool commitEditor();
    // A cell editor holds text typed and not yet given to the row.
    bool hasTypedText() const;
    // Tab out of the grid: the focus goes to the next (or previous) control of the window.
    void leaveGrid(bool forward);
    // The focus goes into the current cell: into its editor, open and with its whole text
    // selected, when the cell takes typing, so that the next key typed replaces its value (a
    // window's load puts the cursor there); onto the grid otherwise.
    void focusCurrentCell();

    // --- finding: the next row (after the current one, from the top again after the last)
    // whose shown text in a visible column contains the text, letter case ignored. Moves there.
    bool find(const QString &text);
    // Ctrl+F asks for the text; F3 finds the next row with the same text.
    void showFindDialog();

    // --- sorting, ranges, copying
    // A click on a column's title sorts the rows by it, a second click the other way (Ctrl+Shift+S
    // on the current column does the same); grids over a record set sort, and grids over a model
    // that orders its rows (the wage sheet: WageSheetModel::sortRows). The totals below
    // stay what they are: the same rows in another order.
    void sortByColumn(int index);
    int sortedColumn() const { return m_sortColumn; }
    bool sortedDescending() const { return m_sortDescending; }
    // The cells Shift+arrows or Shift+click marked out from where they started, or the current
    // row: top-left and bottom-right, invalid when there is nothing.
    QModelIndex rangeStart() const;
    QModelIndex rangeEnd() const;
    // Ctrl+C: the marked cells (or the current row) as tab-separated lines, numbers without
    // separators, so that a spreadsheet pastes them as cells and numbers.
    QString selectionText() const;
    void copySelection();

    // --- the operator's layout (shell/GridLayout): widths dragged on the header, columns moved
    // by their titles and the choices of the column settings are kept for the operator, this
    // window and this grid, and come back when the window opens again. Only what still fits
    // comes back: a column that is new keeps its default place and width.
    // There is an operator to keep the layout for (someone signed in).
    bool keepsLayout();
    // The column settings' choice for a column (nothing when the operator has made none).
    std::optional<bool> savedVisibility(int index);
    // A column shown or hidden in the column settings (setColumnVisible does the showing).
    void rememberVisibility(int index, bool visible);
    // 恢复默认: the operator's layout is forgotten; widths and order are the window's again
    // (visibility is the column settings' to restore).
    void restoreDefaultLayout();
    // The columns left to right as shown (moved columns in their new places).
    QList<int> columnsInShownOrder() const;

    // --- output
    // Columns whose whole width shows in the grid window now, in order.
    QList<int> fullyShownColumns() const;
    QString cellText(int row, int index) const;
    ExportTable exportTable() const;
    // title: the page title; subtitle replaces "%[v1]" in the line above the grid.
    PrintTable printTable(const QString &title, const QString &subtitle) const;

protected:
    void showEvent(QShowEvent *event) override;
    void updateGeometries() override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    friend class DataGridDelegate;
    friend class DataGridSelection;
    // ←/→ in an open cell nothing was typed into: on to the cell beside it (true when taken).
    bool arrowLeavesUntouchedCell(QLineEdit *editor, bool right, Qt::KeyboardModifiers modifiers);
    void useModel(GridModel *model);
    void followModel();
    void applyColumns();
    // The columns widened to what they show (shell/ColumnFit), not again while that runs.
    void fitColumns();
    void fitCells(int first, int last, int left, int right);
    void fitShownRows();
    void syncToRecordSet();
    void reopenEditorLater();
    QLineEdit *openEditor() const;
    // The next cell after (row, column) (along the row, then on the following rows) that takes
    // typing; column -1 starts at the row's first cell.
    QModelIndex nextEditableCell(int row, int column) const;
    void editorTextEdited();
    bool escapeInEditor();
    void editorFollowsCell();
    int firstVisibleColumn() const;
    int lastVisibleColumn() const;
    int footerHeight() const;
    void layoutFooter();
    // The header as tall as the title that needs most lines at its column's width.
    void fitHeaderHeight();

    RecordSetModel *m_rsModel;
    GridModel *m_model;
    class DataGridSelection *m_selection = nullptr;
    DataGridFooter *m_footer = nullptr;
    QPointer<QWidget> m_editor;
    QPersistentModelIndex m_editorIndex;
    bool m_editable = false;
    bool m_allowAppend = false;
    bool m_commitFailed = false;
    bool m_inGeometry = false;
    bool m_recordSetChanging = false;
    bool m_fitting = false;
    bool m_footerFitPending = false;
    QString m_findText;
    // Shift held on the key or click that moves the current cell: the range goes on from m_anchor.
    bool m_extending = false;
    QPersistentModelIndex m_anchor;
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    void setUpSortingAndCopying();
    bool rangeKey(QKeyEvent *event);

    friend class DataGridHeader;
    QString columnName(int index) const;
    // Reads the layout once the grid knows its window (again when the window's name came late).
    void loadLayout();
    // Puts the layout's widths and order on the columns there are now.
    void applyLayout();
    void saveLayout();
    void saveLayoutIfChanged();
    void userResized(int index, int width);
    void userMoved();
    GridLayout m_layout;
    QString m_layoutKey;
    bool m_layoutLoaded = false;
    bool m_applyingLayout = false;
    bool m_layoutChanged = false; // widths dragged, not yet kept
    // The mouse is working on the header: what it resizes or moves is the operator's doing.
    bool m_headerByHand = false;
    QHash<QString, int> m_defaultWidths;
};
