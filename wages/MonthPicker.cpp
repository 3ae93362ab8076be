#include "wages/MonthPicker.h"

#include <QFocusEvent>

MonthPicker::MonthPicker(const QString &objectName, const QDate &date, QWidget *parent) : QDateEdit(parent)
{
    setObjectName(objectName);
    setDisplayFormat(QStringLiteral("yyyy年MM月"));
    setCalendarPopup(false);
    setDate(date.isValid() ? date : QDate::currentDate());
    setCurrentSection(QDateTimeEdit::MonthSection);
    setMinimumWidth(110);
}

void MonthPicker::setMonth(int year, int month)
{
    setDate(QDate(year, month, 1));
}

void MonthPicker::focusInEvent(QFocusEvent *event)
{
    QDateEdit::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason)
        setCurrentSection(QDateTimeEdit::MonthSection);
}
