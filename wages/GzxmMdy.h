#pragma once

#include "store/EditMode.h"
#include "wages/WageItems.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLineEdit;
class QPushButton;

// Adds wage items one after another (add mode: after "保存成功" the name is cleared and the
// dialog stays, type and width kept) or changes the name and width of one (modify mode: the
// type is locked, the dialog closes with OK).
class TfrmGzxmMdy : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGzxmMdy(QSqlDatabase db, QWidget *parent = nullptr);

    EditMode Mode = EditMode::Add;
    int Xh = 0; // the item being modified

    // Modify mode: fills the fields from the item and locks its type.
    void setItem(const WageItem &item);

public slots:
    void btnYesClick();

private:
    void cboTpChange(int index);
    bool Save();

    QSqlDatabase m_db;
    WageItem m_read; // modify: the item as the dialog was filled
    QLineEdit *edtName;
    QComboBox *cboTp;
    QLineEdit *edtSize;
    QPushButton *btnYes, *btnCancel;
};
