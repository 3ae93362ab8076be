#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QtGlobal>

// Dates are kept in the database as text in one form, "yyyy-MM-dd HH:mm:ss", so that text
// order is date order and a half-open range [from, to) selects whole days.
QString DbDateText(const QDate &date);
QString DbDateTimeText(const QDateTime &dateTime);

// Reads a stored date; accepts "yyyy-MM-dd" with or without a time of day. Null or
// unreadable values give an invalid date.
QDate DateFromDb(const QVariant &value);
QDateTime DateTimeFromDb(const QVariant &value);

// The stored form exactly - "yyyy-MM-dd", or "yyyy-MM-dd HH:mm:ss" with a blank or a 'T'
// between - read without a general date parser, for reading whole tables of dates: the
// milliseconds since 1970-01-01 of that wall-clock time taken as UTC. False for any other
// text and for a day or time that does not exist. The bytes are ASCII (UTF-8 from the
// database) or the text's own characters.
bool StoredDateTimeMsecs(const char *text, qsizetype size, qint64 *msecs);
bool StoredDateTimeMsecs(const QString &text, qint64 *msecs);
