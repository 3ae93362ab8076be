#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLineEdit;
class QPushButton;
class Session;

// System parameters: the name of the organisation using the program (parameter 8) and what
// opens the pay slip file each worker gets (parameter 21).
class TfrmParams : public QDialog {
    Q_OBJECT
public:
    explicit TfrmParams(Session &session, QWidget *parent = nullptr);

    void FormShow();

public slots:
    void btnSaveClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QSqlDatabase m_db;
    QString m_read; // the name as shown, for the save to tell whether it changed meanwhile
    int m_readRule = 0;
    QLineEdit *edtDw;
    QComboBox *cboPaySlipPassword;
    QPushButton *btnSave;
    QPushButton *btnClose;
};
