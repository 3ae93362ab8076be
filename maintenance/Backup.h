#pragma once

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class Session;

// 数据备份: packs the database into jjgzyyyyMMdd_HHmmss.bak in a folder of the user's choice.
// The folder chosen through the folder button is remembered; one typed by hand is used for that
// backup only. The dialog stays open after a backup.
class TfrmBackup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBackup(Session &session, QWidget *parent = nullptr);

    void FormShow();

public slots:
    void btnDirClick();
    void btnYesClick();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Session &m_session;
    QLineEdit *edtDir;
    QToolButton *btnDir;
    QProgressBar *ProgressBar1;
    QPushButton *btnYes;
    QPushButton *btnCancel;
    bool m_busy = false;
};
