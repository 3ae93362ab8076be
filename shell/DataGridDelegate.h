#pragma once

#include <QStyledItemDelegate>

class DataGrid;

// Line editors for the cells. What the user types is theirs until it is stored or dropped:
// the editor's modified flag marks it, and the cell's value does not overwrite it meanwhile.
// Enter moves on to the next cell as Tab does; Esc cancels the row (DataGrid::escapeInEditor).
class DataGridDelegate : public QStyledItemDelegate {
public:
    explicit DataGridDelegate(DataGrid *grid);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override;

    // In a grid that takes typing the current cell stands out from its selected row, also where
    // nothing can be typed: a pale cell in a dark frame.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    DataGrid *m_grid;
    QWidget *m_view; // the grid, compared while it is being destroyed too
};
