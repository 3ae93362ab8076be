#pragma once

#include "shell/MdiChild.h"

#include <QSqlDatabase>

class DataGrid;
class QTreeWidget;
class RecordSet;

// 员工名册管理: the departments as a tree on the left, the workers of the chosen department in
// a grid on the right (column choice kept under "Worker"). Workers are added in series and
// changed through TfrmWorkerMdy; a worker with piece-work or wage data is not deleted.
class TfrmWorker : public MdiChild {
    Q_OBJECT
public:
    explicit TfrmWorker(QSqlDatabase db, QWidget *parent = nullptr);

    void LoadDepartTree();
    QString departCode() const;
    QString departText() const;
    RecordSet *workers() const { return m_rs; }
    DataGrid *workerGrid() const { return grid; }

public slots:
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    void btnLocateClick();
    void btnSetupClick();
    void btnExportClick();

private:
    void openWorkers();

    QSqlDatabase m_db;
    QTreeWidget *tvDepart;
    DataGrid *grid;
    RecordSet *m_rs;
};
