#include "readers/Sheet.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace SpreadsheetReader {

QString dayNumberText(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < (date1904 ? 0 : 1) || serial >= 2958466)
        return QString();
    double days = std::floor(serial);
    qint64 seconds = qRound64((serial - days) * 86400.0);
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(qint64(days));
    } else {
        // Day 60 is the 29 February 1900 that spreadsheets count although it never was; the
        // days before it are one off against the calendar.
        date = days < 60 ? QDate(1899, 12, 31).addDays(qint64(days)) : QDate(1899, 12, 30).addDays(qint64(days));
    }
    if (!date.isValid())
        return QString();
    QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (seconds > 0)
        text += QLatin1Char(' ') + QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm:ss"));
    return text;
}

} // namespace SpreadsheetReader
