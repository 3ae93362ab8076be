#pragma once

#include "piecework/Repricing.h"

#include <QDialog>
#include <QSqlDatabase>

class PickEdit;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class Session;

// 工价调整: a spec, its processes, a range of days and the new price (or 按工价表); 预览 lists what
// would change per worker and in all, 执行 changes exactly what the preview showed and says so.
// Changing a choice makes the preview stale: 执行 asks for a new one first.
class TfrmReprice : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReprice(Session &session, QWidget *parent = nullptr);

    PickEdit *edtGz;
    PickEdit *edtGx;
    QDateEdit *edtSDT;
    QDateEdit *edtEDT;
    QRadioButton *rbPrice;
    QRadioButton *rbBook;
    QLineEdit *edtPrice;
    QPushButton *btnPreview;
    QPushButton *btnExecute;
    QPushButton *btnClose;
    QTableWidget *tblPreview;
    QLabel *lblSummary;

    // What the pickers choose: the spec (which clears the processes) and its processes.
    void setSpec(const QString &code, const QString &name);
    void setProcesses(const QStringList &codes, const QString &names);

public slots:
    void btnPreviewClick();
    void btnExecuteClick();
    void pickSpec();
    void pickProcesses();

private:
    // The request as chosen, or the refusal.
    QString request(RepriceRequest *r) const;
    void show(const RepricePreview &p, const QString &heading);
    void stale();

    Session &m_session;
    QSqlDatabase m_db;
    QString m_gzcode;
    QStringList m_gxcodes;
    bool m_previewed = false;
};
