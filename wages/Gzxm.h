#pragma once

#include "shell/ListEditCycle.h"
#include "wages/WageItems.h"

#include <QDialog>
#include <QSqlDatabase>

class DataGrid;
class QAction;
class QToolBar;
class RecordSet;
class Session;

// 工资项目定义: the wage items in number order. Adding an item adds its column to the wage
// table; deleting one drops the column only while no wage month exists.
class TfrmGzxm : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGzxm(Session &session, QWidget *parent = nullptr);

    RecordSet *items() const { return qry; }
    DataGrid *itemGrid() const { return grid; }
    QToolBar *toolBar() const { return m_toolBar; }

    // Re-reads the list; the first row becomes current.
    void OpenList();

public slots:
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();

private:
    WageItem currentItem() const;

    QSqlDatabase m_db;
    QToolBar *m_toolBar;
    DataGrid *grid;
    RecordSet *qry;
    ListEditCycle m_cycle;
};
