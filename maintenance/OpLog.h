#pragma once

#include "shell/MdiChild.h"

#include <QSqlDatabase>

class DataGrid;
class QComboBox;
class QDateEdit;
class QLineEdit;
class RecordSet;
class Session;

// 操作日志: the operation log, filtered by dates, operator, kind and text, oldest first; printed
// and exported like every list. "校验" checks the log's hash chain and says the first entry
// changed, inserted or deleted by another program. "详细" (Enter or a double click on the list)
// shows the current entry whole, however long, in a view of its own. Read-only; one window at a
// time.
class TfrmOpLog : public MdiChild {
    Q_OBJECT
public:
    explicit TfrmOpLog(Session &session, QWidget *parent = nullptr);

    DataGrid *logGrid() const { return grid; }
    RecordSet *memoryTable() const { return m_table; }

    // "日期：" + from + "至" + to, for the print.
    QString printSubtitle() const;
    // The entry of the row whole, field by field, its details one part a line.
    QString detailText(int row) const;

public slots:
    void btnQueryClick();
    void btnDetailClick();
    void btnVerifyClick();
    void btnPrintClick();
    void btnExportClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSqlDatabase m_db;
    QDateEdit *edtSDT;
    QDateEdit *edtEDT;
    QComboBox *cboOper;
    QComboBox *cboKind;
    QLineEdit *edtText;
    RecordSet *m_table;
    DataGrid *grid;
};
