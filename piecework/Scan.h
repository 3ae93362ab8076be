#pragma once

#include "piecework/Scanning.h"
#include "shell/MdiChild.h"

#include <QSqlDatabase>

class QAction;
class QLabel;
class QLineEdit;
class QTableWidget;
class Session;

// 扫码录入: piece-work recorded where it is done. A USB scanner is a keyboard: it types a code
// and Enter into the one input line, which keeps the focus. A worker card chooses the worker
// (shown large, with the day's count and amount); each stub of a bundle ticket scanned after it
// saves a record at once (ScanStation). A refusal is shown large in red with a beep and saves
// nothing. The list shows the last records of this window; "撤销" (Ctrl+Z) takes back the last
// one, asked first. Nothing is left unsaved: Esc closes the window.
class TfrmScan : public MdiChild {
    Q_OBJECT
public:
    explicit TfrmScan(Session &session, QWidget *parent = nullptr);

    QLineEdit *codeEdit() const { return edtCode; }
    QString messageText() const;
    // Whether the message shown is a refusal (red).
    bool messageIsRefusal() const { return m_refused; }
    const ScanStation &station() const { return m_station; }
    QTableWidget *recordList() const { return tblRecords; }

public slots:
    void edtCodeReturn();
    void btnUndoClick();
    void btnCardsClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showWorker();
    void showMessage(const QString &text, bool refusal);
    void addRecordRow(const ScanRecord &record);
    void refocus();

    Session &m_session;
    QSqlDatabase m_db;
    ScanStation m_station;
    bool m_refused = false;
    QLineEdit *edtCode;
    QLabel *lblWorker;
    QLabel *lblDept;
    QLabel *lblToday;
    QLabel *lblMessage;
    QTableWidget *tblRecords;
    QAction *m_undo;
};
