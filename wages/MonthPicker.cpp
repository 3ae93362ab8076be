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

// A date edit keeps each section within its own range (December stays December); months
// carry into the year instead.
void MonthPicker::stepBy(int steps)
{
    if (currentSection() != MonthSection) {
        QDateEdit::stepBy(steps);
        return;
    }
    setDate(date().addMonths(steps));
    setSelectedSection(MonthSection);
}

QAbstractSpinBox::StepEnabled MonthPicker::stepEnabled() const
{
    if (currentSection() != MonthSection)
        return QDateEdit::stepEnabled();
    StepEnabled enabled = StepNone;
    if (date().addMonths(1) <= maximumDate())
        enabled |= StepUpEnabled;
    if (date().addMonths(-1) >= minimumDate())
        enabled |= StepDownEnabled;
    return enabled;
}

void MonthPicker::focusInEvent(QFocusEvent *event)
{
    QDateEdit::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason)
        setCurrentSection(QDateTimeEdit::MonthSection);
}
