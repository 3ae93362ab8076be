#pragma once

#include "shell/MdiChild.h"
#include "wages/WageSheet.h"

#include <QDate>
#include <QSqlDatabase>
#include <functional>

class DataGrid;
class QAction;
class QDateEdit;
class RecordSet;
class Session;

// 工资数据录入 / 工资数据查询: a month's wage sheet. "调出" loads the month of the picker
// (preparing it when new), the clerk types the items that have no formula, and "计算"
// calculates every worker and saves the whole month. The calculation and the saving are the
// core's (WageSheet); the window keeps the sheet in a memory table for the grid and hands the
// typed values over before each calculation. Query mode (1) only shows: no "计算", no
// "重新生成", no typing. Values typed and not saved by "计算" are lost when the window closes.
// "对账单" (also in the grid's context menu) previews the statement of the current row's worker
// for the loaded month (WorkerStatement).
class TfrmGzData : public MdiChild {
    Q_OBJECT
public:
    // The month picker starts at the session's business date; the print commands test the
    // permission of whoever is signed in when they are chosen.
    explicit TfrmGzData(Session &session, QWidget *parent = nullptr);

    void setQueryMode(int mode) override;

    // For printing the pay slips and the pay sheet.
    // The month on the sheet ({0, 0} before the first load); the sheet and its rows as loaded
    // and last calculated; the memory table the grid shows (with what has been typed since),
    // its fields bmcode, bmname, wkcode, wkname, sex, then f<n> per item; the grid as the user
    // sees it (visible columns, titles, widths, "0.00").
    WageMonth loadedMonth() const { return m_sheet.isLoaded() ? m_sheet.month() : WageMonth{}; }
    const WageSheet &sheet() const { return m_sheet; }
    RecordSet *memoryTable() const { return tmp; }
    DataGrid *sheetGrid() const { return grid; }
    QSqlDatabase database() const { return m_db; }
    QDateEdit *monthPicker() const { return edtDt; }

public slots:
    void btnLoadClick();
    void btnRegenerateClick();
    void btnCalcClick();
    void btnPaySlipClick();
    void btnPaySheetClick();
    void btnExportClick();
    void btnSetupClick();
    void btnStatementClick();

private:
    // The memory table and the grid's columns made anew from the sheet.
    void showSheet();
    // The values typed into the memory table go into the sheet.
    void takeTypedValues();
    bool checkRow(RecordSet &rs);
    QString section() const;
    QString loadedMonthText() const;

    QSqlDatabase m_db;
    Session &m_session;
    WageSheet m_sheet;
    QDateEdit *edtDt;
    RecordSet *tmp;
    DataGrid *grid;
    QAction *m_calc;
    QAction *m_regenerate;
    QAction *m_setup;
    QAction *m_statement;
    bool m_filling = false;
};
