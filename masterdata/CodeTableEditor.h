#pragma once

#include "masterdata/CodeTable.h"
#include "shell/MdiChild.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QWidget>

class DataGrid;
class QPushButton;
class RecordSet;

// The in-grid editor of one code table (departments, product specs, common processes): the
// whole table in an editable grid inside a titled frame, and a column of buttons 添加, 修改,
// 删除, 保存, 取消, 退出 on the right. New rows get the proposed code; every post is checked
// first (CheckCodeRow) and a refusal keeps the row in edit. A row changed or deleted by someone
// else since it was read is neither saved nor deleted ("记录已被其他操作员修改，请刷新"); 取消
// then reads the table again. The windows that host it differ
// only in kind (MDI child or modal dialog).
class CodeTableEditor : public QWidget {
    Q_OBJECT
public:
    CodeTableEditor(QSqlDatabase db, const CodeTableSpec &spec, QWidget *parent = nullptr);
    ~CodeTableEditor() override;

    const CodeTableSpec &spec() const { return m_spec; }
    RecordSet *recordSet() const { return m_rs; }
    DataGrid *grid() const { return m_grid; }

    // The question before the window closes: a changed row in edit asks
    // "数据已修改，是否保存？"; Yes posts it (a refusal keeps the window open), No drops it.
    // False when the window must stay open.
    bool confirmClose();

public slots:
    void btnAppendClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnSaveClick();
    void btnCancelClick();

signals:
    void closeRequested();

private:
    void updateButtons();
    bool checkRow(RecordSet &rs);
    // Reads the table again, staying on the current code.
    void reread();

    QSqlDatabase m_db;
    const CodeTableSpec &m_spec;
    RecordSet *m_rs;
    DataGrid *m_grid;
    QPushButton *btnAppend, *btnEdit, *btnDelete, *btnSave, *btnCancel, *btnClose;
    bool m_rereadWanted = false;
};

// The MDI children (departments, product specs): placed at the top left and kept at normal
// size when activated.
class CodeTableWindow : public MdiChild {
    Q_OBJECT
public:
    CodeTableEditor *editor() const { return m_editor; }
    // A row being edited is saved or dropped first, as the user answers.
    bool mayClose() override;

protected:
    CodeTableWindow(QSqlDatabase db, const CodeTableSpec &spec, QWidget *parent);
    void showEvent(QShowEvent *event) override;

private:
    CodeTableEditor *m_editor;
};
