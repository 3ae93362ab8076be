#pragma once

#include <QDateEdit>

// A wage month picker: "yyyy年MM月" with up-down arrows. The month is what changes from one
// wage month to the next, so the arrow keys change it as soon as the picker gets the focus
// from the keyboard (the year is the section further to the left). Like every date field it
// is one stop for Enter and Tab.
class MonthPicker : public QDateEdit {
public:
    MonthPicker(const QString &objectName, const QDate &date, QWidget *parent = nullptr);

    // The first day of the month.
    void setMonth(int year, int month);
    int year() const { return date().year(); }
    int month() const { return date().month(); }

protected:
    void focusInEvent(QFocusEvent *event) override;
};
