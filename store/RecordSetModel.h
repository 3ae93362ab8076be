#pragma once

#include "store/GridModel.h"

#include <QList>
#include <QPointer>
#include <vector>

class RecordSet;

// The table model of a grid over a RecordSet: one model row per record set row, one model
// column per GridColumn. Follows the record set's changes as they happen.
//
// DisplayRole takes the field's text hook when it has one. setData moves the record set to
// the row when needed, puts the row into edit and stores the value; a value equal to the
// stored one changes nothing. setData throws ConversionError for text that does not fit the
// field.
class RecordSetModel : public GridModel {
    Q_OBJECT
public:
    explicit RecordSetModel(QObject *parent = nullptr);

    void setRecordSet(RecordSet *recordSet);
    RecordSet *recordSet() const { return m_rs; }

    // Without columns of its own the model shows every field, titled with its name.
    void setColumns(const QList<GridColumn> &columns) override;
    void setColumn(int index, const GridColumn &column) override;
    bool hasOwnColumns() const { return !m_autoColumns; }
    int fieldOf(int column) const; // record set field index, -1 when missing

    bool isOpen() const override;
    QVariant rawValue(int row, int column) const override;
    QString displayText(int row, int column) const override;
    // Plain numbers straight from the record set's column.
    double cellNumber(int row, int column) const override;
    // A numeric field without a text hook.
    bool isNumeric(int column) const override;
    // A numeric column, or a number in a column of values without a declared kind (an
    // expression of a query).
    bool isNumericCell(int row, int column) const override;
    // Every field but text and dates.
    bool mayHoldNumbers(int column) const override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;

protected:
    bool canEdit(int row, int column) const override;
    bool setCellValue(int row, int column, const QVariant &value) override;
    void columnsChanged() override { rebuildMapping(); }

private:
    void rebuildMapping();
    QList<GridColumn> autoColumns() const;

    QPointer<RecordSet> m_rs;
    bool m_autoColumns = true;
    std::vector<int> m_fieldIndex;
};
