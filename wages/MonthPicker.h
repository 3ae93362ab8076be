#pragma once

#include <QDateEdit>

class QFrame;

// A wage month picker: "yyyy年MM月" with up-down arrows. The month is what changes from one
// wage month to the next, so the arrow keys change it as soon as the picker gets the focus
// from the keyboard (the year is the section further to the left), and they step on across
// the turn of the year: up from 2014年12月 is 2015年01月. Like every date field it is one stop
// for Enter and Tab.
class MonthPicker : public QDateEdit {
public:
    MonthPicker(const QString &objectName, const QDate &date, QWidget *parent = nullptr);

    int year() const { return date().year(); }
    int month() const { return date().month(); }

    void stepBy(int steps) override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    StepEnabled stepEnabled() const override;

private:
    bool stepsMonths() const;
};

// The title panel of the month windows (pnlTitle): "工资月份" and the picker on the left, the
// title in the middle of the window.
QFrame *MonthTitlePanel(const QString &title, QWidget *picker);
