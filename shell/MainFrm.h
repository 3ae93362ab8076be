#pragma once

#include <QMainWindow>

class QLabel;
class QMdiArea;
class TdmMain;

// The main window: a maximised multiple-document frame with the status bar of the session.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(TdmMain *dm, QWidget *parent = nullptr);

    static QString Caption();

    // Background, status bar and permissions; rerun after a re-sign-in.
    void FormCreate();

    QMdiArea *mdiArea() const { return m_mdi; }
    QString statusText(int panel) const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TdmMain *m_dm;
    QMdiArea *m_mdi;
    QLabel *m_panels[3];
};
