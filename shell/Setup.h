#pragma once

#include <QDialog>
#include <QString>

class DataGrid;
class QListWidget;
class QListWidgetItem;

// Which columns of a grid the user wants to see. Each operator's own choices are kept with the
// grid's layout (shell/GridLayout); config.ini holds the installation's choice for operators who
// made none: one section per grid, key "col" + the column's index in the grid's column order, "1"
// shown, "0" hidden; a missing key means shown. Columns with Tag 1 are the window's own to show
// or hide.

// For each column with Tag 0: shown as the operator chose, or else exactly when its key reads
// "1". Call after building or loading the grid.
void ApplyColumnVisibility(const QString &section, DataGrid *grid);

// The column dialog: every column of the grid in a check list; each click applies the ticks
// to the grid at once and keeps them for the operator. 恢复默认 (after the list in the tab order,
// Alt+R) forgets the operator's widths, order and choices of the grid.
class TfrmSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetup(QWidget *parent = nullptr);

    // Set by the opener before showing.
    QString Section;
    DataGrid *Grid = nullptr;

    void FormShow();
    void listClick();
    void btnDefaultClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QListWidget *list;
    class QPushButton *btnDefault;
    bool m_filling = false;
};

// Creates TfrmSetup for the grid and section, shows it modally and frees it.
void ShowColumnSetup(const QString &section, DataGrid *grid);

// Saves all rows of the grid's record set, its visible columns and their titles, as an Excel
// file the user names (.xls, or .xlsx with the second filter); the status line then says where
// it went ("已导出到…"). Nothing happens when the grid has no open record set or the user
// cancels. A failure to write shows "保存失败(...)".
// withTotals: the grid's footer line (its totals) goes under the rows, for the windows whose
// export is a report (the wage summary); the others export their rows only.
void ExportGridToExcel(DataGrid *grid, bool withTotals = false);
