#pragma once

#include "shell/MdiChild.h"
#include "wages/WageSheet.h"

#include <QDate>
#include <QSqlDatabase>
#include <functional>

class DataGrid;
class QAction;
class QDateEdit;
class QLabel;
class Session;
class WageSheetModel;

// 工资数据录入 / 工资数据查询: a month's wage sheet. "调出" loads the month of the picker
// (preparing it when new, after asking), the clerk types the items that have no formula into
// the grid, and "计算" calculates every worker and saves the whole month. The sheet is the
// core's document (WageSheet): the grid edits it through its model face (WageSheetModel), and
// calculation, saving, the pay slips, the pay sheet, the export and the statement read it.
// Query mode (1) only shows and never writes: no "计算", no "重新生成", no typing, and a month
// without data is not made. Values typed and not yet saved by "计算" are never dropped without
// a question: closing, loading a month and printing ask first.
// "对账单" (also in the grid's context menu) previews the statement of the current row's worker
// for the loaded month (statementRequested).
class TfrmGzData : public MdiChild {
    Q_OBJECT
public:
    // The month picker starts at the session's business date; the print commands test the
    // permission of whoever is signed in when they are chosen.
    explicit TfrmGzData(Session &session, QWidget *parent = nullptr);
    ~TfrmGzData() override;

    void setQueryMode(int mode) override;
    // Asks before typed values that are not calculated and saved would be lost.
    bool mayClose() override;
    // The sheet holds values typed (or calculated) that are not saved, in the sheet or still in
    // a cell editor.
    bool hasUnsavedValues() const override;
    // The month's state is looked at again: piece-work may have changed in another window.
    void activated() override;

    // The month on the sheet ({0, 0} before the first load).
    WageMonth loadedMonth() const { return m_sheet.isLoaded() ? m_sheet.month() : WageMonth{}; }
    const WageSheet &sheet() const { return m_sheet; }
    DataGrid *sheetGrid() const { return grid; }
    QSqlDatabase database() const { return m_db; }
    QDateEdit *monthPicker() const { return edtDt; }

signals:
    // The 对账单 of a worker for a month: it draws on piece-work and wages alike, so the window only
    // asks for it and the program wires the preview.
    void statementRequested(const QString &wkcode, const WageMonth &month);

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
    // After a load: the column settings, the title, and the cursor in the first typed item.
    void showLoaded();
    // The title and the status line: the month, closed or not, out of date or not.
    void showState();
    // Before the pay slips, the pay sheet: a month out of date is printed only when the clerk
    // says so (the question names why). True to go on.
    bool mayPrintStale(const QString &what);
    // Calculates and saves the loaded month and says how it went; false when nothing was saved.
    bool calculateAndSave();
    // The signed-in operator may write wages (工资数据录入); otherwise says "本功能无操作权限".
    bool mayChangeWages();
    // Before typed values go: true when there are none or the user lets them go.
    bool mayDiscard();
    // Before printing: typed values are calculated and saved first, or nothing is printed.
    bool savedBeforePrinting();
    QString section() const;
    QString loadedMonthText() const;

    QSqlDatabase m_db;
    Session &m_session;
    WageSheet m_sheet;
    WageSheetModel *m_model;
    QDateEdit *edtDt;
    QLabel *m_title;
    QLabel *lblState;
    QString m_baseTitle;
    QString m_shownHint; // said on the main status line already
    DataGrid *grid;
    QAction *m_calc;
    QAction *m_regenerate;
    QAction *m_setup;
    QAction *m_statement;
    bool m_mayLoseTyped = false; // the user agreed to close without saving what is on the sheet
};
