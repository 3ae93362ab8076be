#pragma once

#include "store/GridModel.h"

#include <vector>

class WageSheet;

// The wage sheet as a table: the face of the document (WageSheet) that the window's grid
// shows and edits, the pay sheet prints, and the pay slips and the export read. It holds no
// values of its own and follows the sheet's signals.
//
// Columns, made anew at each load: bmcode never shown (Tag 1, left alone by the column
// settings), then 部门名称, 员工代码, 员工姓名 (with "（已离职）" for one who has left: on the
// sheet for the month's piece-work or wage data), 性别 read-only in the info colour, then one per
// item titled with its name in the month's snapshot, "0.00"; an item with a formula is
// read-only in the info colour. The footer is the 合计 row: the sums of the numeric items
// (rounded as money), "合计" under the first column shown.
//
// Typing: setData hands the text to WageSheet::typedValue; a refusal throws CellRefusal and
// the sheet keeps its value.
//
// Order: the sheet's own (department, then worker) until the grid sorts it by a column
// (sortRows); the model then shows the sheet's rows in that order without moving them in the
// sheet, so a value typed into a row goes to that row's worker. A load of a month keeps sorting
// by the same column; calculating and typing leave the rows where they are. Rows of the model
// are shown rows: sheetRow() gives the sheet's row behind one.
class WageSheetModel : public GridModel {
    Q_OBJECT
public:
    explicit WageSheetModel(WageSheet *sheet, QObject *parent = nullptr);

    // bmcode, bmname, wkcode, wkname, sex come before the items.
    static constexpr int FixedColumns = 5;
    // An item column's width before it is fitted to its amounts.
    static constexpr int ItemWidth = 60;
    static QList<GridColumn> defaultColumns(const WageSheet &sheet);

    WageSheet *sheet() const { return m_sheet; }
    // The item a column shows, -1 for the worker's columns.
    int itemOfColumn(int column) const;

    // The sheet's row shown in this row of the model, and back.
    int sheetRow(int row) const;
    int shownRow(int sheetRow) const;
    bool sortRows(int column, bool descending) override;

    bool isOpen() const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Text for the worker's columns; the item's number, or null when it is empty.
    QVariant rawValue(int row, int column) const override;
    // A worker who has left shows "（已离职）" after the name (the raw value stays the name).
    QString displayText(int row, int column) const override;
    bool isNumeric(int column) const override;
    QString footerText(int column) const override;
    QString whyReadOnly(int row, int column) const override;

protected:
    bool canEdit(int row, int column) const override;
    bool setCellValue(int row, int column, const QVariant &value) override;
    void columnsChanged() override;

private:
    void sheetReset();
    // The order by m_sortField (none: the sheet's).
    void makeOrder();

    WageSheet *m_sheet;
    std::vector<int> m_source; // per column: the item, or -1 - the fixed field, or kNoSource
    std::vector<int> m_order;  // shown row -> sheet row; empty: the sheet's order
    std::vector<int> m_shown;  // sheet row -> shown row
    QString m_sortField;
    bool m_sortDescending = false;
};
