#pragma once

#include "wages/WageParams.h"

#include <QDate>
#include <QDialog>
#include <QSqlDatabase>

class DataGrid;
class QToolBar;
class RecordSet;
class Session;

// 工资参数: the wage parameters, grouped by name, each with its values in date order and the
// days each one is valid for (the one valid on the business date marked 当前). "增加" adds a value
// (a new parameter, or a later figure of one: the earlier ones stay), "修改" corrects the value
// of the current row, "删除" deletes it after asking. Formulas write a parameter as [名称].
class TfrmGzcs : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGzcs(Session &session, QWidget *parent = nullptr);

    RecordSet *values() const { return qry; }
    DataGrid *valueGrid() const { return grid; }
    QToolBar *toolBar() const { return m_toolBar; }

    // Re-reads the list and goes to the value of name valid from the day (the first row when
    // there is none such).
    void OpenList(const QString &name = QString(), const QDate &from = QDate());

public slots:
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    void btnPrintClick();

private:
    bool hasRow() const;
    WageParamRow currentRow() const;

    QSqlDatabase m_db;
    QDate m_today; // the business date: which value is 当前
    QToolBar *m_toolBar;
    DataGrid *grid;
    RecordSet *qry;
};
