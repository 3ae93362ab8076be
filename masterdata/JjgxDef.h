#pragma once

#include <QDialog>
#include <QSqlDatabase>

class CodeTableEditor;

// 常用工序设置: the common processes in an in-grid editor, as a modal dialog.
class TfrmJjgxDef : public QDialog {
    Q_OBJECT
public:
    explicit TfrmJjgxDef(QSqlDatabase db, QWidget *parent = nullptr);
    CodeTableEditor *editor() const { return m_editor; }

public slots:
    // 退出, Esc and the close box: asks about a changed row first.
    void reject() override;

private:
    CodeTableEditor *m_editor;
};
