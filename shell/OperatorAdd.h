#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QLineEdit;
class QPushButton;

// Creates operator accounts, one after another: after each save the fields are cleared for
// the next one.
class TfrmOperatorAdd : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOperatorAdd(QSqlDatabase db, QWidget *parent = nullptr);

public slots:
    void btnYesClick();

private:
    QSqlDatabase m_db;
    QLineEdit *edtNo;
    QLineEdit *edtName;
    QLineEdit *edtPwd;
    QLineEdit *edtPwd1;
    QPushButton *btnYes;
    QPushButton *btnCancel;
};
