#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QLineEdit;
class QPushButton;
class Session;

// System parameters: the name of the organisation using the program (parameter 8).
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
    QLineEdit *edtDw;
    QPushButton *btnSave;
    QPushButton *btnClose;
};
