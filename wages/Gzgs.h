#pragma once

#include "shell/ListEditCycle.h"
#include "shell/MdiChild.h"
#include "wages/Formulas.h"
#include "wages/FormulaCheck.h"

#include <QHash>
#include <QSqlDatabase>

class DataGrid;
class QMenu;
class RecordSet;
class Session;

// 计算公式定义: the wage formulas in number order with their descriptions and, in the column
// "检查", the first finding of the formula check ("正确" when there is none), worked out when
// the list is read. Formulas are added and changed through TfrmGzgsMdy.
class TfrmGzgs : public MdiChild {
    Q_OBJECT
public:
    explicit TfrmGzgs(Session &session, QWidget *parent = nullptr);

    RecordSet *formulas() const { return qry; }
    DataGrid *formulaGrid() const { return grid; }
    QMenu *popupMenu() const { return m_popup; }

    // Re-reads the list and checks every formula against the items and formulas as they are
    // now; the first row becomes current.
    void OpenList();
    // OpenList() staying on the formula that was current. F5, and coming back to the window
    // (items may have been changed meanwhile in 工资项目定义).
    void Refresh();
    // The findings of the formula with this number, as the list was last read.
    QList<FormulaFinding> findingsOf(int xh) const { return m_findings.value(xh); }

public slots:
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();

protected:
    bool event(QEvent *event) override;

private slots:
    void frameStateChanged(Qt::WindowStates before, Qt::WindowStates now);

private:
    FormulaRow currentFormula() const;

    QSqlDatabase m_db;
    DataGrid *grid;
    RecordSet *qry;
    ListEditCycle m_cycle;
    QMenu *m_popup;
    QList<WageItem> m_items; // as they were when the list was last read
    QList<FormulaRow> m_formulas;
    QStringList m_parameters; // the wage parameters' names
    QHash<int, QList<FormulaFinding>> m_findings;
};
