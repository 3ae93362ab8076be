#pragma once

#include "piecework/PieceworkSummary.h"
#include "shell/MdiChild.h"

#include <QSqlDatabase>

class DataGrid;
class PieceworkFilterPanel;
class QComboBox;
class RecordSet;
class Session;

// 计件数据汇总: quantity and amount of the piece-work records of a date range and the
// register's filters, totalled by date, worker, spec, process, or worker and process
// (PieceworkSummary, the same totals "jjgz-cli summary" prints). Read-only; nothing is
// queried until 查询, and a change of the grouping empties the grid.
class TfrmJjDataSum : public MdiChild {
    Q_OBJECT
public:
    explicit TfrmJjDataSum(Session &session, QWidget *parent = nullptr);

    SummaryMode mode() const;
    RecordSet *table() const { return m_table; }
    DataGrid *summaryGrid() const { return grid; }
    PieceworkFilterPanel *filters() const { return m_filters; }
    QComboBox *typeBox() const { return cboType; }

    void RunSummary();
    // "日期：" + start + "至" + end, dates in the short form.
    QString printSubtitle() const;

public slots:
    void btnQueryClick();
    void btnPrintClick();
    void btnExportClick();
    void cboTypeChange();

private:
    QSqlDatabase m_db;
    QComboBox *cboType;
    PieceworkFilterPanel *m_filters;
    RecordSet *m_table;
    DataGrid *grid;
};
