#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QPushButton;
class QTableWidget;
class Session;

// 工资月份结账: the wage months with their state (未结账 / 已结账, when, by whom, why last
// reopened); 结账 closes the chosen month, 反结账 (the administrator alone) reopens it with a
// reason. A closed month refuses every change to its wages and to piece-work dated in it.
class TfrmGzyf : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGzyf(Session &session, QWidget *parent = nullptr);

    QTableWidget *grid;
    QPushButton *btnClose;
    QPushButton *btnReopen;
    QPushButton *btnExit;

public slots:
    void btnCloseClick();
    void btnReopenClick();

private:
    void refresh(int selectYear = 0, int selectMonth = 0);
    bool chosen(int *year, int *month) const;

    Session &m_session;
    QSqlDatabase m_db;
};
