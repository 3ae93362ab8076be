#include "store/DbDate.h"

namespace {

// Bulk reads and writes meet a date in every row; QDate's format strings are parsed on every
// call, so the one stored form is written and read here by hand.

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

int number(const QString &text, qsizetype at, int count)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        n = n * 10 + (text[at + i].unicode() - '0');
    return n;
}

// "yyyy-MM-dd" at the start of text: the date, or an invalid one when text has another form.
bool storedDay(const QString &text, QDate *date)
{
    if (text.size() < 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return false;
    for (const qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isDigit(text[i]))
            return false;
    *date = QDate(number(text, 0, 4), number(text, 5, 2), number(text, 8, 2));
    return true;
}

} // namespace

QString DbDateText(const QDate &date)
{
    if (!date.isValid())
        return QString();
    const int y = date.year();
    if (y < 1 || y > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    const int m = date.month(), d = date.day();
    const char text[] = {char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10), char('0' + y % 10),
                         '-', char('0' + m / 10), char('0' + m % 10), '-', char('0' + d / 10), char('0' + d % 10),
                         ' ', '0', '0', ':', '0', '0', ':', '0', '0'};
    return QString::fromLatin1(text, qsizetype(sizeof text));
}

QString DbDateTimeText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime DateTimeFromDb(const QVariant &value)
{
    if (value.isNull())
        return QDateTime();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString text = value.toString().trimmed();
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

QDate DateFromDb(const QVariant &value)
{
    // The stored form, with or without its time of day: the day is its first ten characters
    // (which is also what the general reading below comes to).
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        QDate day;
        if (!text.isEmpty() && !text.front().isSpace() && storedDay(text, &day))
            return day;
    }
    return DateTimeFromDb(value).date();
}
