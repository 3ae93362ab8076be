#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

// 工价: the prices of one process, oldest first, and a new price with the day it holds from. A
// price is never overwritten here; a provisional price is settled by adding the agreed one on
// its day.
class TfrmPriceHistory : public QDialog {
    Q_OBJECT
public:
    TfrmPriceHistory(QSqlDatabase db, const QString &gzcode, const QString &gxcode, const QString &title,
                     QWidget *parent = nullptr);

    QTableWidget *tblPrices;
    QDateEdit *edtFrom;
    QLineEdit *edtPrice;
    QCheckBox *chkProvisional;
    QPushButton *btnAdd;
    QPushButton *btnClose;

    bool changed() const { return m_changed; }

public slots:
    void btnAddClick();

private:
    void load();

    QSqlDatabase m_db;
    QString m_gzcode, m_gxcode;
    bool m_changed = false;
};
