#pragma once

#include "masterdata/ProcessCatalogue.h"
#include "masterdata/TreeListWindow.h"

class Session;

// 计件工序设置: the product specs as a tree on the left, the priced processes of the chosen
// spec in a grid on the right. Processes are added in series and changed through
// TfrmJjgxMdy, filled from the common processes (选择) or copied from another spec (复制).
class TfrmJjgx : public TreeListWindow {
    Q_OBJECT
public:
    explicit TfrmJjgx(Session &session, QWidget *parent = nullptr);

    void LoadSpecTree();
    QString specCode() const { return nodeCode(); }
    QString specText() const { return nodeText(); }
    RecordSet *processes() const { return list(); }
    DataGrid *processGrid() const { return listGrid(); }

public slots:
    void btnCommonClick();
    void btnSelectClick();
    void btnCopyClick();
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    void btnPricesClick(); // the process's prices: history and a new one
    void btnLocateClick();
    void btnExportClick();

protected:
    void openList() override;

private:
    ProcessRow currentProcess() const;
};
