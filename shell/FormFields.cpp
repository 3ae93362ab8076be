/*
 * Builds the date field and label-plus-field pairs that the filter panels and dialogs place in
 * their grid layouts, so every form looks alike.
 */
#include "shell/FormFields.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>

namespace FormFields {

QDateEdit *dateField(const QString &objectName, const QDate &date)
{
    auto *e = new QDateEdit(date);
    e->setObjectName(objectName);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    return e;
}

void addLabelled(QGridLayout *grid, int row, int pair, const QString &label, QWidget *field)
{
    auto *l = new QLabel(label);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // With the field as its buddy, the label's shortcut moves focus to the field.
    l->setBuddy(field);
    // Pair p takes grid columns 2p and 2p+1: pair 1 puts its label in column 2 and its field in
    // column 3.
    grid->addWidget(l, row, pair * 2);
    grid->addWidget(field, row, pair * 2 + 1);
}

} // namespace FormFields
