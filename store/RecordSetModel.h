#pragma once

#include "store/GridColumn.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <functional>
#include <vector>

class RecordSet;

// The table model of a grid over a RecordSet: one model row per record set row, one model
// column per GridColumn (in the grid's column order, hidden columns included). Follows the
// record set's changes as they happen.
//
// Roles: DisplayRole the shown text (field text hook, else the value in the column's display
// format); EditRole the value as text for typing; UserRole the raw value; TextAlignmentRole
// and BackgroundRole from the column. setData (EditRole) moves the record set to the row when
// needed, puts the row into edit and stores the value; a value equal to the stored one, or
// text equal to the cell's EditRole text, changes nothing. setData throws ConversionError for
// text that does not fit the field.
//
// Footers: footerText(column) gives the column's fixed text or its sum over all rows in the
// footer format. Sums are computed once after each change of the data, not per paint.
class RecordSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordSetModel(QObject *parent = nullptr);

    void setRecordSet(RecordSet *recordSet);
    RecordSet *recordSet() const { return m_rs; }

    // Without columns of its own the model shows every field, titled with its name.
    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const { return m_columns; }
    bool hasOwnColumns() const { return !m_autoColumns; }
    const GridColumn &column(int index) const { return m_columns[index]; }
    void setColumn(int index, const GridColumn &column);
    // Kept in the description only (the view draws them): no signals.
    void setColumnWidth(int index, int width);
    void setColumnVisible(int index, bool visible);
    int columnOf(const QString &field) const; // first column showing the field, -1 when none
    int fieldOf(int column) const;            // record set field index, -1 when missing
    QList<int> visibleColumns() const;        // the shown columns, in order

    // Typing into cells is allowed only in an editable model, in columns not read-only,
    // on writable record sets.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    // The text colour of whole rows (rows that something is wrong with); an invalid colour
    // leaves a row as the grid draws it. None by default.
    void setRowColour(std::function<QColor(int row)> colour) { m_rowColour = std::move(colour); }

    QString displayText(int row, int column) const;
    QVariant rawValue(int row, int column) const;
    // The column shows numbers (a numeric field without a text hook).
    bool isNumeric(int column) const;
    // The cell holds a number shown as such: a numeric column, or a number in a column of
    // values without a declared kind (an expression of a query).
    bool isNumericCell(int row, int column) const;

    double columnSum(int column) const;
    QString footerText(int column) const;
    bool hasFooter() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // Sums or footer texts may have changed.
    void footerChanged();

private:
    void rebuildMapping();
    void dataTouched();
    QList<GridColumn> autoColumns() const;

    QPointer<RecordSet> m_rs;
    QList<GridColumn> m_columns;
    bool m_autoColumns = true;
    bool m_editable = false;
    std::function<QColor(int row)> m_rowColour;
    std::vector<int> m_fieldIndex;
    mutable std::vector<double> m_sums;
    mutable bool m_sumsValid = false;
};
