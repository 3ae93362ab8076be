#pragma once

#include "shell/MdiChild.h"

#include <QSqlDatabase>

class DataGrid;
class QAction;
class QTreeWidget;
class QTreeWidgetItem;
class RecordSet;

// 计件工序设置: the product specs as a tree on the left, the priced processes of the chosen
// spec in a grid on the right. Processes are added in series and changed through
// TfrmJjgxMdy, filled from the common processes (选择) or copied from another spec (复制).
class TfrmJjgx : public MdiChild {
    Q_OBJECT
public:
    explicit TfrmJjgx(QSqlDatabase db, QWidget *parent = nullptr);

    void LoadSpecTree();
    // The code and tree text of the chosen spec; empty when none is chosen.
    QString specCode() const;
    QString specText() const;
    RecordSet *processes() const { return m_rs; }
    DataGrid *processGrid() const { return grid; }

public slots:
    void btnCommonClick();
    void btnSelectClick();
    void btnCopyClick();
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    void btnLocateClick();
    void btnExportClick();

private:
    void openProcesses();
    void reopenAt(const QString &gxcode, bool last);

    QSqlDatabase m_db;
    QTreeWidget *tvSpec;
    DataGrid *grid;
    RecordSet *m_rs;
};
