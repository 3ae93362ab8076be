#pragma once

#include "store/AppError.h"
#include "store/GridColumn.h"

#include <QAbstractTableModel>
#include <QList>
#include <functional>
#include <vector>

// A value typed into a cell that the model does not take. The grid shows its text as a
// refusal of input and keeps the cell open with what was typed.
class CellRefusal : public AppError {
public:
    using AppError::AppError;
};

// The table model behind a DataGrid: the columns (GridColumn, in the grid's column order,
// hidden ones included) over rows that a subclass supplies. The grid, its footer, its Excel
// export and its printout read only this face, so a grid shows a record set
// (RecordSetModel) or a document of its own (the wage sheet) alike.
//
// Roles: DisplayRole the shown text (displayText); EditRole the value as text for typing;
// UserRole the raw value; TextAlignmentRole and BackgroundRole from the column, numbers on
// the right; ForegroundRole from the row colour. setData (EditRole) hands the typed value to
// setCellValue; text equal to the cell's EditRole text changes nothing.
//
// Footers: footerText(column) gives the column's fixed text or its sum over all rows in the
// footer format. Sums are computed once after each change of the data (dataTouched), not per
// paint.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject *parent = nullptr);

    // --- columns
    virtual void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const { return m_columns; }
    const GridColumn &column(int index) const { return m_columns[index]; }
    virtual void setColumn(int index, const GridColumn &column);
    // Kept in the description only (the view draws them): no signals.
    void setColumnWidth(int index, int width);
    void setColumnVisible(int index, bool visible);
    int columnOf(const QString &field) const; // first column showing the field, -1 when none
    QList<int> visibleColumns() const;        // the shown columns, in order

    // Typing into cells is allowed only in an editable model, in columns not read-only, in
    // cells the subclass lets take typing.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    // The text colour of whole rows (rows that something is wrong with); an invalid colour
    // leaves a row as the grid draws it. None by default.
    void setRowColour(std::function<QColor(int row)> colour) { m_rowColour = std::move(colour); }

    // Something to show: an open record set, a loaded document.
    virtual bool isOpen() const { return true; }

    // --- cells
    virtual QVariant rawValue(int row, int column) const = 0;
    // The value in the column's display format.
    virtual QString displayText(int row, int column) const;
    // Why a cell of an editable model takes no typing, for the user who tried (the status
    // line); empty when it does take typing.
    virtual QString whyReadOnly(int row, int column) const;
    // The column shows numbers.
    virtual bool isNumeric(int column) const = 0;
    // The cell holds a number shown as such.
    virtual bool isNumericCell(int row, int column) const
    {
        Q_UNUSED(row);
        return isNumeric(column);
    }
    // The column may hold numbers (its display format goes with them into an export).
    virtual bool mayHoldNumbers(int column) const { return isNumeric(column); }

    // The cell as a number for a sum: 0 for null, text read as a number (0 when it is none).
    virtual double cellNumber(int row, int column) const;

    // Puts the rows in the order of the column's values (descending: the other way). False when
    // the model keeps its rows in an order of its own (a record set sorts itself). The rows are
    // the same, so the footer stays what it is.
    virtual bool sortRows(int column, bool descending)
    {
        Q_UNUSED(column);
        Q_UNUSED(descending);
        return false;
    }

    // --- footer
    double columnSum(int column) const;
    virtual QString footerText(int column) const;
    bool hasFooter() const;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // Sums or footer texts may have changed.
    void footerChanged();

protected:
    // Whether the cell takes typing, beyond the model being editable and the column not
    // read-only.
    virtual bool canEdit(int row, int column) const = 0;
    // Stores a typed value (text). False when the row could not take it (the reason has been
    // shown); throws CellRefusal or ConversionError for a value it refuses.
    virtual bool setCellValue(int row, int column, const QVariant &value) = 0;
    // The columns were replaced or a column shows another field: map them anew. Runs inside a
    // model reset.
    virtual void columnsChanged() {}
    // Sums and footer texts are stale.
    void dataTouched();
    // Replaces the columns inside a reset the caller runs.
    void replaceColumns(const QList<GridColumn> &columns) { m_columns = columns; }

private:
    QList<GridColumn> m_columns;
    bool m_editable = false;
    std::function<QColor(int row)> m_rowColour;
    mutable std::vector<double> m_sums;
    mutable bool m_sumsValid = false;
};
