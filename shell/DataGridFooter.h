#pragma once

#include <QFont>
#include <QWidget>

class DataGrid;

// The footer row under the cells, lined up with the columns.
class DataGridFooter : public QWidget {
public:
    explicit DataGridFooter(DataGrid *grid);

protected:
    void paintEvent(QPaintEvent *) override;

    // A total is never cut: bold when it fits, plain when that fits, else smaller down to a
    // readable size (and beyond its cell rather than cut, should even that be too wide).
    static QFont fitting(const QFont &bold, const QString &text, int width);

private:
    DataGrid *m_grid;
};
