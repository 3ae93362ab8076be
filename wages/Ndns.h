#pragma once

#include "shell/MdiChild.h"
#include "wages/TaxYear.h"

#include <QSqlDatabase>

class DataGrid;
class QAction;
class QComboBox;
class QSpinBox;
class RecordSet;
class Session;

// 年度收入纳税明细: per worker the twelve months of 本期收入, the deductions the mapping names
// and the tax withheld, the year's totals and the check against the cumulative figures
// (TaxYear, the same table "jjgz-cli taxyear" prints). "查询" reads the year of the picker with
// the mapping chosen; "员工" narrows the grid and the printout to one worker, whose pages are
// what an employee asks for at the annual settlement. Read-only; one window at a time.
class TfrmNdns : public MdiChild {
    Q_OBJECT
public:
    explicit TfrmNdns(Session &session, QWidget *parent = nullptr);

    QSpinBox *edtYear;
    QComboBox *cboMapping;
    QComboBox *cboWorker;
    DataGrid *grid;

    const TaxYear &shown() const { return m_year; }
    RecordSet *memoryTable() const { return tmp; }

public slots:
    void btnQueryClick();
    void btnPrintClick();
    void btnExportClick();

private:
    void fillMappings(const QString &select);
    void fillGrid();
    QList<const TaxYear::Worker *> shownWorkers() const;

    QSqlDatabase m_db;
    TaxYear m_year;
    bool m_loaded = false;
    RecordSet *tmp;
    QAction *m_print;
    QAction *m_export;
};
