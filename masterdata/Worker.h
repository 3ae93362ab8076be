#pragma once

#include "masterdata/TreeListWindow.h"

class Session;

// 员工名册管理: the departments as a tree on the left, the workers of the chosen department in
// a grid on the right (column choice kept under "Worker"). Workers are added in series and
// changed through TfrmWorkerMdy; a worker with piece-work or wage data is not deleted.
class TfrmWorker : public TreeListWindow {
    Q_OBJECT
public:
    explicit TfrmWorker(Session &session, QWidget *parent = nullptr);

    void LoadDepartTree();
    QString departCode() const { return nodeCode(); }
    QString departText() const { return nodeText(); }
    RecordSet *workers() const { return list(); }
    DataGrid *workerGrid() const { return listGrid(); }

public slots:
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    void btnLocateClick();
    void btnSetupClick();
    void btnExportClick();

protected:
    void openList() override;
};
