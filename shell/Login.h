#pragma once

#include <QDate>
#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class Session;
class QLineEdit;
class QDateEdit;
class QPushButton;

// Sign-in: the operator chooses an account, types the password and picks the business date.
// Only the password is checked here; the caller takes the operator and the date from it.
class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(QSqlDatabase db, QWidget *parent = nullptr);
    // The password is checked by the session's link: on a server by the server itself.
    explicit TfrmLogin(Session &session, QWidget *parent = nullptr);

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
    Session *m_session = nullptr;
    QComboBox *cboName;
    QLineEdit *edtPwd;
    QDateEdit *edtDt;
    QPushButton *btnYes;
    QPushButton *btnCancel;
};
