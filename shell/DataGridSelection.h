#pragma once

#include <QItemSelectionModel>

class DataGrid;
class GridModel;

// The current row mirrors the record set's: a move asked for by the view first moves the
// record set (which may refuse it), and the selection is always the current row. Over a model
// of its own the grid gives the model what is typed before it moves (which may be refused).
class DataGridSelection : public QItemSelectionModel {
public:
    DataGridSelection(GridModel *model, DataGrid *grid);

    void setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override;

    // Selection always follows the current row; the view's own selecting is not used.
    void select(const QItemSelection &, QItemSelectionModel::SelectionFlags) override {}
    void select(const QModelIndex &, QItemSelectionModel::SelectionFlags) override {}

    void moveTo(const QModelIndex &index);
    void selectCurrentRow();

private:
    DataGrid *m_grid;
    bool m_syncing = false;
};
