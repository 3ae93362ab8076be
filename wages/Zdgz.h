#pragma once

#include "shell/MdiChild.h"
#include "wages/MinimumWage.h"

#include <QSqlDatabase>

class DataGrid;
class MonthPicker;
class QAction;
class QComboBox;
class QLabel;
class RecordSet;
class Session;

// 最低工资检查: for the month of the picker, the workers whose pay for normal working hours (the
// wage item chosen, remembered for the next check) is below the minimum wage valid that month
// ([最低工资标准]), with the shortfall, and those in the month for part of it only, with a note
// and not judged (MinimumWageCheck, which "jjgz-cli minwage" prints too). "查询" runs it; printing
// and the export work on the check shown. Read-only; one window at a time.
class TfrmZdgz : public MdiChild {
    Q_OBJECT
public:
    explicit TfrmZdgz(Session &session, QWidget *parent = nullptr);

    const MinimumWageCheck &check() const { return m_check; }
    DataGrid *resultGrid() const { return grid; }
    MonthPicker *monthPicker() const { return edtDt; }
    QComboBox *itemChoice() const { return cboItem; }
    // The check's summary under the grid.
    QString summaryText() const;
    // "工资月份：2015年03月    正常工作时间工资：基本工资    单位：…", for the month shown.
    QString printSubtitle() const;

public slots:
    void btnQueryClick();
    void btnPrintClick();
    void btnExportClick();

private:
    // The numeric items of the picker's month, the remembered one (or the one chosen before)
    // chosen.
    void fillItems();

    QSqlDatabase m_db;
    MinimumWageCheck m_check;
    bool m_shown = false;
    MonthPicker *edtDt;
    QComboBox *cboItem;
    RecordSet *tmp;
    DataGrid *grid;
    QLabel *lblSummary;
    QAction *m_print, *m_export;
};
