#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QLineEdit;
class QPushButton;
class Session;

// The signed-in operator of the session changes their own password; ends with OK after a change.
class TfrmOperatorPwd : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOperatorPwd(Session &session, QWidget *parent = nullptr);

public slots:
    void btnYesClick();

private:
    Session &m_session;
    QSqlDatabase m_db;
    QLineEdit *edtName;
    QLineEdit *edtOldPwd;
    QLineEdit *edtPwd;
    QLineEdit *edtPwd1;
    QPushButton *btnYes;
    QPushButton *btnCancel;
};
