#pragma once

#include <QDate>
#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLineEdit;
class QDateEdit;
class QPushButton;

// Sign-in: the operator chooses an account, types the password and picks the business date.
// Only the password is checked here; the caller takes the operator and the date from it.
class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(QSqlDatabase db, QWidget *parent = nullptr);

    // "[" + operno + "]" + opername of the chosen entry.
    QString operatorText() const;
    QDate businessDate() const;

    // The operator name in a selector text: everything after the first "]".
    static QString OperatorNameOf(const QString &selectorText);

    void FormShow();

public slots:
    void btnYesClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QSqlDatabase m_db;
    QComboBox *cboName;
    QLineEdit *edtPwd;
    QDateEdit *edtDt;
    QPushButton *btnYes;
    QPushButton *btnCancel;
};
