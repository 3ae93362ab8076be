#pragma once

#include "masterdata/WorkerRoster.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Adds workers to a department one after another (add mode) or changes one (modify mode).
// After each add the dialog stays open: the next code is proposed (automatic worker codes)
// or the saved code stays, the name is cleared and everything else is kept, so a run of
// workers with the same data is entered by typing code and name only.
class TfrmWorkerMdy : public QDialog {
    Q_OBJECT
public:
    TfrmWorkerMdy(QSqlDatabase db, EditMode mode, const QString &bmCode, QWidget *parent = nullptr);

    EditMode Mode;
    QString BmCode;

    void setDepartText(const QString &nodeText); // "所属部门：" + text
    void setProposedCode(const QString &code);
    void setRow(const WorkerRow &row); // modify mode; the code cannot be edited

    bool SaveWorker();

public slots:
    void btnSaveClick();

signals:
    void saved(const QString &wkcode);

private:
    WorkerRow entered() const;
    // An identity number that fails its check, or a sex it disagrees with, is asked about.
    bool identityAccepted(const WorkerRow &row);

    QSqlDatabase m_db;
    // The stored wage type and state: a value the lists cannot show (not 0 or 1) is kept
    // unless the user picks an entry.
    WorkerRow m_read; // modify: the worker as the dialog was filled
    int m_storedGztp = 0;
    int m_storedState = 0;
    QLabel *lblDepart;
    QLineEdit *edtCode, *edtName, *edtSfid, *edtXl, *edtAddr, *edtPhone, *edtBankacc, *edtMm;
    QComboBox *cboSex, *cboZjlx, *cboGztp, *cboState;
    QDateEdit *edtIndate;
    // 离职日期: only for a worker marked as left; blank (its earliest date) when none is known.
    QDateEdit *edtLzdate;
    void showLeaveDate(const QDate &date);
    QPushButton *btnSave, *btnCancel;
};
