#pragma once

#include <QString>
#include <QVariant>

// A number in a display format of the kind grids use: "0", "0.00", "0.00000", "#,##0.00",
// "0.##". '0' is a digit always shown, '#' a digit shown when needed, ',' in the whole part
// groups thousands; text before and after the digits is kept. Rounded half away from zero.
// An empty format gives the general form (up to 15 significant digits).
QString FormatFloat(double value, const QString &format);

// A field value as it is shown: null as empty text, numbers through FormatFloat, dates in the
// short date form "2015/1/3" (with the time of day when it is not midnight) unless a date
// format ("yyyy-MM-dd") is given, text as it is.
QString FormatValue(const QVariant &value, const QString &format = QString());
