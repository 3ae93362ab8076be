#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QPushButton;
class Session;

// 数据初始化: clears the ticked kinds of data after a question. Piece-work and wage data are
// ticked when the dialog opens. The windows open on the data are closed first (asking where
// typed values would be lost); refused while another program has the database open. The dialog
// stays open afterwards.
class TfrmInit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInit(Session &session, QWidget *parent = nullptr);

public slots:
    void btnYesClick();

private:
    Session &m_session;
    QSqlDatabase m_db;
    QCheckBox *chkOper;
    QCheckBox *chkGzgx;
    QCheckBox *chkGzxm;
    QCheckBox *chkBm;
    QCheckBox *chkUser;
    QCheckBox *chkJj;
    QCheckBox *chkGz;
    QPushButton *btnYes;
    QPushButton *btnCancel;
};
