#pragma once

#include <QString>
#include <QVariant>

// A number in a display format of the kind grids use: "0", "0.00", "0.00000", "#,##0.00",
// "0.##". '0' is a digit always shown, '#' a digit shown when needed, ',' in the whole part
// groups thousands; text before and after the digits is kept. Rounded half away from zero.
// An empty format gives the general form (up to 15 significant digits).
QString FormatFloat(double value, const QString &format);

// The display formats of the program's numbers and dates, the same on screen, on paper and in
// exported files: prices to 5 decimals, quantities up to 4 (trailing zeros dropped), amounts to
// 2, dates as 2015-01-03.
namespace DisplayFormats {
inline const QString Price = QStringLiteral("0.00000");
inline const QString Quantity = QStringLiteral("0.####");
inline const QString Amount = QStringLiteral("0.00");
inline const QString Date = QStringLiteral("yyyy-MM-dd");
} // namespace DisplayFormats

// A field value as it is shown: null as empty text, numbers through FormatFloat, dates as
// 2015-01-03 (with the time of day when it is not midnight) unless another date format is
// given, text as it is.
QString FormatValue(const QVariant &value, const QString &format = QString());
