#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The first start: no database in the application folder yet. The person setting the program
// up types the administrator's password twice and the delivered database is made there (what
// "jjgz-cli init-db" makes). Accepted once the file exists.
class TfrmNewDb : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewDb(const QString &databaseFile, QWidget *parent = nullptr);

public slots:
    void btnYesClick();

private:
    QString m_file;
    QLineEdit *edtPwd;
    QLineEdit *edtPwd1;
    QPushButton *btnYes;
    QPushButton *btnCancel;
};
