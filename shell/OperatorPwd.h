#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QLineEdit;
class QPushButton;

// The signed-in operator changes their own password; ends with OK after a change.
class TfrmOperatorPwd : public QDialog {
    Q_OBJECT
public:
    TfrmOperatorPwd(QSqlDatabase db, const QString &operatorName, QWidget *parent = nullptr);

public slots:
    void btnYesClick();

private:
    QSqlDatabase m_db;
    QLineEdit *edtName;
    QLineEdit *edtOldPwd;
    QLineEdit *edtPwd;
    QLineEdit *edtPwd1;
    QPushButton *btnYes;
    QPushButton *btnCancel;
};
