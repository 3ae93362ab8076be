#include "wages/MonthPicker.h"

#include "shell/DialogParts.h"

#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

MonthPicker::MonthPicker(const QString &objectName, const QDate &date, QWidget *parent) : QDateEdit(parent)
{
    setObjectName(objectName);
    setDisplayFormat(QStringLiteral("yyyy年MM月"));
    setCalendarPopup(false);
    setDate(date.isValid() ? date : QDate::currentDate());
    setCurrentSection(QDateTimeEdit::MonthSection);
    setMinimumWidth(110);
}

// The month steps, also while the whole text is selected (the caret then stands after "月",
// in no section).
bool MonthPicker::stepsMonths() const
{
    return currentSection() == MonthSection || currentSection() == NoSection;
}

// A date edit keeps each section within its own range (December stays December); months
// carry into the year instead.
void MonthPicker::stepBy(int steps)
{
    if (!stepsMonths()) {
        QDateEdit::stepBy(steps);
        return;
    }
    setDate(date().addMonths(steps));
    setSelectedSection(MonthSection);
}

QAbstractSpinBox::StepEnabled MonthPicker::stepEnabled() const
{
    if (!stepsMonths())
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

QFrame *MonthTitlePanel(const QString &title, QWidget *picker)
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("pnlTitle"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *label = DialogParts::titleLabel(title);
    auto *monthLabel = new QLabel(QStringLiteral("工资月份"));
    monthLabel->setBuddy(picker);
    auto *pl = new QHBoxLayout(panel);
    pl->setContentsMargins(10, 4, 10, 4);
    pl->addWidget(monthLabel);
    pl->addWidget(picker);
    pl->addStretch(1);
    pl->addWidget(label);
    pl->addStretch(1);
    // As wide as the month on the left, so that the title stands in the middle.
    pl->addSpacing(monthLabel->sizeHint().width() + picker->minimumWidth() + pl->spacing());
    return panel;
}
