#pragma once

#include "piecework/Orders.h"
#include "store/EditMode.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The add and modify dialog of 生产单: the order's header (number, spec, date, note) and its
// bundles, typed row by row in the table or generated from "共 N 件，每扎 M 件". The number of
// an order is fixed once it is saved: the records made for it carry it.
class TfrmScdMdy : public QDialog {
    Q_OBJECT
public:
    TfrmScdMdy(const QSqlDatabase &db, EditMode mode, const QDate &businessDate, QWidget *parent = nullptr);

    // Modify: the order as read from the list.
    void setOrder(const OrderRow &read);
    // The order as saved; empty number when nothing was saved.
    const OrderRow &saved() const { return m_saved; }

    // The order as the controls hold it; the refusal of a cell that is not a number in *refusal.
    OrderRow orderFromControls(QString *refusal) const;
    bool modified() const;

public slots:
    void btnGenerateClick();
    void btnDeleteRowClick();
    void btnYesClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fillBundles(const QList<BundleRow> &bundles);
    void keepOneEmptyRow();
    void updateTotal();
    bool cancelAllowed();

    QSqlDatabase m_db;
    EditMode m_mode;
    OrderRow m_read;
    OrderRow m_saved;
    QString m_shown; // what the controls held when the dialog opened, to tell a change
    QLineEdit *edtOrderNo;
    QComboBox *cboSpec;
    QDateEdit *edtDt;
    QLineEdit *edtNote;
    QSpinBox *edtTotal;
    QSpinBox *edtPer;
    QLineEdit *edtColor;
    QLineEdit *edtSize;
    QPushButton *btnGenerate;
    QTableWidget *tblBundles;
    QPushButton *btnDeleteRow;
    QLabel *lblTotal;
    QPushButton *btnYes;
    QPushButton *btnNo;
};
