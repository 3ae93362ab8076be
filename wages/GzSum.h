#pragma once

#include "shell/MdiChild.h"
#include "store/DBFun.h"
#include "wages/WageSummary.h"

#include <QDate>
#include <QSqlDatabase>

class DataGrid;
class MonthPicker;
class QAction;
class RecordSet;
class Session;

// 工资数据汇总: the totals of every wage item per department for one month (WageSummary, the
// same totals "jjgz-cli wagesum" prints). "查询" prepares the month of the picker when it is
// new and shows its totals; printing and the column settings work on the month shown, whatever
// the picker shows meanwhile. Read-only; one window at a time.
class TfrmGzSum : public MdiChild {
    Q_OBJECT
public:
    explicit TfrmGzSum(Session &session, QWidget *parent = nullptr);

    // The month shown ({0, 0} before the first query).
    WageMonth loadedMonth() const { return m_month; }
    RecordSet *memoryTable() const { return tmp; }
    DataGrid *summaryGrid() const { return grid; }
    MonthPicker *monthPicker() const { return edtDt; }

    // "工资月份：" + year + "年" + month + "月    单位：" + the company name, for the month shown.
    QString printSubtitle() const;

public slots:
    void btnQueryClick();
    void btnPrintClick();
    void btnSetupClick();
    void btnExportClick();

private:
    QSqlDatabase m_db;
    WageMonth m_month;
    WageSummary m_summary; // the month shown
    MonthPicker *edtDt;
    RecordSet *tmp;
    DataGrid *grid;
    QAction *m_print;
    QAction *m_setup;
    QAction *m_export;
};
