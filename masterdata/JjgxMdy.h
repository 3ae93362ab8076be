#pragma once

#include "masterdata/ProcessCatalogue.h"

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Adds processes to a spec one after another (add mode) or changes one (modify mode).
// In add mode the dialog stays open after each save, proposes the next code, keeps the
// locked name and unit and emits saved() so the catalogue can re-read its list.
class TfrmJjgxMdy : public QDialog {
    Q_OBJECT
public:
    TfrmJjgxMdy(QSqlDatabase db, EditMode mode, const QString &gzCode, QWidget *parent = nullptr);

    EditMode Mode;
    QString GzCode;

    void setSpecText(const QString &nodeText); // top label "所属产品规格：" + text
    // Modify mode: the row to change; the code cannot be edited.
    void setRow(const ProcessRow &row);
    void setProposedCode(const QString &code);

    // Saves the entered process; false (with the message shown) when refused or failed.
    bool SaveProcess();

public slots:
    void btnSaveClick();

signals:
    void saved(const QString &gxcode);

private:
    ProcessRow entered() const;

    QSqlDatabase m_db;
    ProcessRow m_read; // modify: the process as the dialog was filled
    QLabel *lblSpec;
    QLineEdit *edtCode;
    QLineEdit *edtName;
    QLineEdit *edtUnit;
    QCheckBox *chkNameLock;
    QCheckBox *chkUnitLock;
    QCheckBox *chkProvisional; // add: the first price is provisional
    QDoubleSpinBox *edtPrice;
    QLineEdit *edtRwPrice; // 返工单价; empty: rework is paid the process's price
    QPushButton *btnSave;
    QPushButton *btnCancel;
};
