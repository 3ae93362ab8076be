#pragma once

#include <QDate>
#include <QString>

class QDateEdit;
class QGridLayout;
class QWidget;

// Fields the filter panels and dialogs share, so that they look and behave alike.
namespace FormFields {

// A date field as every window shows one: yyyy-MM-dd, with a calendar to drop down.
QDateEdit *dateField(const QString &objectName, const QDate &date);

// A right-aligned label (the field its buddy) and the field, side by side as the pair-th pair
// of columns in the row of the grid.
void addLabelled(QGridLayout *grid, int row, int pair, const QString &label, QWidget *field);

} // namespace FormFields
