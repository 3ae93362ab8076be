#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// Dates are kept in the database as text in one form, "yyyy-MM-dd HH:mm:ss", so that text
// order is date order and a half-open range [from, to) selects whole days.
QString DbDateText(const QDate &date);
QString DbDateTimeText(const QDateTime &dateTime);

// Reads a stored date; accepts "yyyy-MM-dd" with or without a time of day. Null or
// unreadable values give an invalid date.
QDate DateFromDb(const QVariant &value);
QDateTime DateTimeFromDb(const QVariant &value);
