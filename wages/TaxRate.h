#pragma once

#include "store/TaxTable.h"

#include <QDialog>
#include <QSqlDatabase>

class DataGrid;
class QPushButton;
class Session;
class TaxBandsModel;

// 个人所得税税率表: the two tables TAX and TAXB tax by, band by band (级数, 上限, 税率(%),
// 速算扣除数), typed into the grids. "增加一级" puts a band after the current one, "删除一级"
// takes the current one away, "恢复默认" puts back the tables delivered with the program;
// nothing is stored before "保存", which refuses tables that cannot be taxed with and asks
// before it stores a table whose tax jumps at a bound. Closing with changes not stored (Esc,
// "取消", the close box) asks whether to save them first.
class TfrmTaxRate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTaxRate(Session &session, QWidget *parent = nullptr);
    ~TfrmTaxRate() override;

    DataGrid *cumulativeGrid() const { return gridCumulative; }
    DataGrid *bonusGrid() const { return gridBonus; }
    // The tables as the grids hold them now.
    TaxTables tables() const;

public slots:
    void btnYesClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showTables(const TaxTables &tables);
    DataGrid *currentGrid() const;
    void btnAddClick();
    void btnDeleteClick();
    void btnDefaultClick();

    bool modified() const;
    // The user closes the window: true when it may go as cancelled. Changes not stored are
    // asked about first; "是" stores them, which closes the window by itself when it succeeds.
    // A plain reject() (the program closing its dialogs) asks nothing and stores nothing.
    bool cancelAllowed();

    QSqlDatabase m_db;
    TaxTables m_stored; // as read when the window opened
    TaxBandsModel *m_cumulative, *m_bonus;
    DataGrid *gridCumulative, *gridBonus;
    DataGrid *m_lastGrid = nullptr; // the grid the buttons act on: the one last in use
    QMetaObject::Connection m_followFocus;
    QPushButton *btnAdd, *btnDelete, *btnDefault, *btnYes, *btnCancel;
};
