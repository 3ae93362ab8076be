#pragma once

#include "piecework/Orders.h"
#include "shell/MdiChild.h"

#include <QSqlDatabase>

class DataGrid;
class QAction;
class QDateEdit;
class RecordSet;
class Session;

// 生产单: the production orders dated within a period, with their specs, bundles and
// quantities. "增加" and "修改" open the order's dialog (header and bundles), "删除" deletes an
// order none of whose stubs were claimed, "生产进度" shows where the current order stands.
//
// The tool bar keeps a place after "生产进度" for the printing commands of the order (tickets
// and worker cards): insertPrintCommand() puts a command there.
class TfrmScd : public MdiChild {
    Q_OBJECT
public:
    explicit TfrmScd(Session &session, QWidget *parent = nullptr);

    RecordSet *orders() const { return qry; }
    DataGrid *orderGrid() const { return grid; }
    QDateEdit *fromEdit() const { return edtFrom; }
    QDateEdit *toEdit() const { return edtTo; }
    // The order of the current row; empty number when there is none.
    QString currentOrderNo() const;
    // Adds a command to the printing place of the tool bar (before 退出).
    void insertPrintCommand(QAction *action);

    // Reads the orders of the period again and goes to the order with this number.
    void OpenList(const QString &orderno = QString());

public slots:
    void btnQueryClick();
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    void btnProgressClick();
    void btnTicketsClick();

private:
    Session &m_session;
    QSqlDatabase m_db;
    QDateEdit *edtFrom;
    QDateEdit *edtTo;
    DataGrid *grid;
    RecordSet *qry;
    QAction *m_printPlace; // the separator before 退出: print commands go in before it
};
