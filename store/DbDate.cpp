#include "store/DbDate.h"

#include <type_traits>

namespace {

// Bulk reads and writes meet a date in every row; QDate's format strings are parsed on every
// call, so the one stored form is written and read here by hand.

template<typename Char>
unsigned code(Char c)
{
    if constexpr (std::is_same_v<Char, QChar>)
        return c.unicode();
    else
        return static_cast<unsigned char>(c);
}

// The number of `count` digits at p[at]; false when one of them is not a digit.
template<typename Char>
bool digits(const Char *p, int at, int count, int *value)
{
    int n = 0;
    for (int i = at; i < at + count; ++i) {
        const unsigned c = code(p[i]);
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + int(c - '0');
    }
    *value = n;
    return true;
}

// "yyyy-MM-dd" at the start of p (at least 10 characters).
template<typename Char>
bool storedDay(const Char *p, int *y, int *m, int *d)
{
    return digits(p, 0, 4, y) && code(p[4]) == '-' && digits(p, 5, 2, m) && code(p[7]) == '-' && digits(p, 8, 2, d);
}

// The whole of p is the stored form, with or without its time of day.
template<typename Char>
bool storedDateTime(const Char *p, qsizetype n, qint64 *msecs)
{
    if (!p || (n != 10 && n != 19))
        return false;
    int y, mo, d, h = 0, mi = 0, se = 0;
    if (!storedDay(p, &y, &mo, &d))
        return false;
    if (n == 19) {
        const unsigned sep = code(p[10]);
        if ((sep != ' ' && sep != 'T') || !digits(p, 11, 2, &h) || code(p[13]) != ':' || !digits(p, 14, 2, &mi) ||
            code(p[16]) != ':' || !digits(p, 17, 2, &se))
            return false;
    }
    const QDate date(y, mo, d);
    if (!date.isValid() || !QTime::isValid(h, mi, se, 0))
        return false;
    constexpr qint64 kEpochDay = 2440588; // Julian day of 1970-01-01
    *msecs = (date.toJulianDay() - kEpochDay) * 86400000 + ((h * 60 + mi) * 60 + se) * qint64(1000);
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
        int y, m, d;
        if (text.size() >= 10 && storedDay(text.constData(), &y, &m, &d))
            return QDate(y, m, d);
    }
    return DateTimeFromDb(value).date();
}

bool StoredDateTimeMsecs(const char *text, qsizetype size, qint64 *msecs)
{
    return storedDateTime(text, size, msecs);
}

bool StoredDateTimeMsecs(const QString &text, qint64 *msecs)
{
    return storedDateTime(text.constData(), text.size(), msecs);
}
