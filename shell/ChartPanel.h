#pragma once

#include "shell/ChartTable.h"

#include <QWidget>

class DataGrid;
class QChartView;
class QLabel;
class QStackedWidget;
class RecordSet;

// One chart in a window: its heading (title, subtitle, notes, wrapped, never cut), the chart
// drawn by ChartDrawing, and the numbers behind it as a grid, shown instead of the chart on
// request. Hovering over a bar shows its value in a tip and on the line under the chart
// (lblValue); a click on a bar, and Enter or a double click on a row of the grid, are passed on
// as barActivated / rowActivated for the window to open what stands behind them.
class ChartPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChartPanel(QWidget *parent = nullptr);
    ~ChartPanel() override;

    void setTable(const ChartTable &table);
    const ChartTable &table() const { return m_table; }
    bool hasTable() const { return m_loaded; }
    void clear();

    // The grid of numbers instead of the chart (true), or the chart.
    void showNumbers(bool numbers);
    bool showsNumbers() const;

    QChartView *chartView() const { return m_view; }
    DataGrid *numbersGrid() const { return m_grid; }
    // What the line under the chart says now (the bar under the mouse).
    QString valueText() const;
    // Where the middle of a bar is, in the chart view's viewport: what a click aims at.
    QPoint barPosition(int series, int category) const;

signals:
    void barActivated(int series, int category);
    void rowActivated(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showHeading();
    void hovered(int series, int category, bool on);

    ChartTable m_table;
    bool m_loaded = false;
    QLabel *m_title;
    QLabel *m_subtitle;
    QStackedWidget *m_stack;
    QChartView *m_view;
    QLabel *m_empty;
    DataGrid *m_grid;
    RecordSet *m_rows;
    QLabel *m_value;
    QString m_hoverHint;
};
