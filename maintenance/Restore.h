#pragma once

#include <QDialog>

class QProgressBar;
class QPushButton;
class Session;

// 数据恢复: puts the database of a backup archive in place of the current one, after a question.
// The windows open on the old data are closed first (asking where typed values would be lost);
// the program goes on with the restored data at once. The replaced database is kept as
// data/zt000.before-restore-yyyyMMdd_HHmmss.mdb. Refused while another program has the database
// open. The dialog stays open afterwards.
class TfrmRestore : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRestore(Session &session, QWidget *parent = nullptr);

public slots:
    void btnYesClick();
    void reject() override;

private:
    QString databaseFile() const;

    Session &m_session;
    QProgressBar *ProgressBar1;
    QPushButton *btnYes;
    QPushButton *btnCancel;
    bool m_busy = false;
};
