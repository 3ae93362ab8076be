#pragma once

#include <QDialog>

class QLabel;
class Session;

// "关于...": the program's version and build date, the Qt and SQLite it runs on, the database
// file in use (size and structure version) and the application folder, so that whoever looks
// after the PC can tell which program works on which data.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(Session &session, QWidget *parent = nullptr);

    // The lines shown, "label：value", in order.
    QStringList facts() const { return m_facts; }

private:
    QStringList m_facts;
};
