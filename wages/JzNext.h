#pragma once

#include <QDate>
#include <QDialog>
#include <QSqlDatabase>

class MonthPicker;
class QPushButton;
class Session;

// 结转下月: copies every wage record of the month "转出月份" into the month "转入月份"
// (MonthCarry), after the refusals and questions of the carry. The pickers start at the
// latest wage month and the month after it. The dialog stays open after each carry, whatever
// its outcome, until "取消" or Esc.
class TfrmJzNext : public QDialog {
    Q_OBJECT
public:
    explicit TfrmJzNext(Session &session, QWidget *parent = nullptr);

    MonthPicker *sourcePicker() const { return edtMonth; }
    MonthPicker *targetPicker() const { return edtMonth2; }

public slots:
    void btnOkClick();

private:
    QSqlDatabase m_db;
    MonthPicker *edtMonth;
    MonthPicker *edtMonth2;
    QPushButton *btnOk;
    QPushButton *btnCancel;
};
