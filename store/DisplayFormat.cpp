/*
 * Turns stored values into the text that grids, paper and exports show. FormatFloat splits a
 * digit-placeholder format into prefix, whole part, fraction and suffix, rounds once to the
 * fraction's full width, and then trims and pads the digits. FormatValue chooses by the value's
 * type, sending numbers through FormatFloat and dates through a date format.
 */
#include "store/DisplayFormat.h"

#include "store/MyFun.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

QString FormatFloat(double value, const QString &format)
{
    // Infinity and NaN have no digits to place, so they come out in Qt's own spelling.
    if (!std::isfinite(value))
        return QString::number(value);
    if (format.isEmpty())
        return QString::number(value, 'g', 15);

    auto isPlaceholder = [](QChar c) {
        return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.');
    };
    // The digit body runs from the first placeholder to the last, and everything around it is kept
    // as plain text.
    qsizetype first = 0;
    while (first < format.size() && !isPlaceholder(format.at(first)))
        ++first;
    qsizetype last = format.size() - 1;
    while (last >= first && !isPlaceholder(format.at(last)))
        --last;
    if (first > last)
        return format; // no digits at all: the text itself, as the display formats do
    const QString prefix = format.left(first);
    const QString suffix = format.mid(last + 1);
    const QString body = format.mid(first, last - first + 1);
    const qsizetype dot = body.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? body : body.left(dot);
    const QString frac = dot < 0 ? QString() : body.mid(dot + 1);
    const bool group = whole.contains(QLatin1Char(','));
    const int minWhole = int(whole.count(QLatin1Char('0')));
    const int minDec = int(frac.count(QLatin1Char('0')));
    const int maxDec = minDec + int(frac.count(QLatin1Char('#')));

    // Worked example: -1234.5 with "#,##0.00" gives minWhole 1, minDec 2 and maxDec 2, so the
    // digits are "1234.50", the grouped whole part is "1,234" and the result is "-1,234.50". With
    // "0.##", 0.5 becomes "0.50" and is then trimmed to "0.5".
    const double rounded = RoundFixed(maxDec, value);
    QString digits = QString::number(std::fabs(rounded), 'f', maxDec);
    QString intPart = digits, decPart;
    if (const qsizetype p = digits.indexOf(QLatin1Char('.')); p >= 0) {
        intPart = digits.left(p);
        decPart = digits.mid(p + 1);
    }
    // Zeros beyond the required '0' places are dropped. A bare "0" whole part goes when the format
    // has no '0' before the point, and if nothing is left at all the result is "0".
    while (decPart.size() > minDec && decPart.endsWith(QLatin1Char('0')))
        decPart.chop(1);
    if (intPart == QLatin1String("0") && minWhole == 0)
        intPart.clear();
    while (intPart.size() < minWhole)
        intPart.prepend(QLatin1Char('0'));
    if (group) {
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char(','));
    }
    QString text = intPart;
    if (!decPart.isEmpty())
        text += QLatin1Char('.') + decPart;
    if (text.isEmpty())
        text = QStringLiteral("0");
    // The minus sign appears only when a non-zero digit is shown, so -0.001 in "0.00" reads
    // "0.00", not "-0.00".
    const bool negative = rounded < 0 && std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= QLatin1Char('1') && c <= QLatin1Char('9');
    });
    return prefix + (negative ? QStringLiteral("-") : QString()) + text + suffix;
}

QString FormatValue(const QVariant &value, const QString &format)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatFloat(value.toDouble(), format);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Integers without a format stay exact through toLongLong; only a format sends them
        // through double.
        return format.isEmpty() ? QString::number(value.toLongLong()) : FormatFloat(value.toDouble(), format);
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        const QDateTime dt = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0))
                                                                : value.toDateTime();
        if (!format.isEmpty())
            return dt.toString(format);
        QString text = dt.date().toString(DisplayFormats::Date);
        if (dt.time() != QTime(0, 0))
            text += dt.time().toString(QStringLiteral(" HH:mm:ss"));
        return text;
    }
    default:
        break;
    }
    return value.toString();
}
