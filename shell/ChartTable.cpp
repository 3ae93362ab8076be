/*
 * Turns a chart's table into text for people and files. Values are formatted for hover text, the
 * columns and rows become an Excel export table, and the grid becomes CSV lines.
 */
#include "shell/ChartTable.h"

#include "shell/ExcelExport.h"
#include "store/Csv.h"
#include "store/DisplayFormat.h"

#include <QDate>
#include <QDateTime>

QString ChartTable::valueText(int s, double value) const
{
    // An out-of-range series index falls back to the empty format.
    return FormatFloat(value, s >= 0 && s < series.size() ? series[s].format : QString());
}

QString ChartTable::barText(int s, int category) const
{
    // Either index out of range gives an empty text.
    if (s < 0 || s >= series.size() || category < 0 || category >= categories.size())
        return QString();
    // A missing category tip falls back to the axis label, and a missing value counts as 0.
    const QString where = category < categoryTips.size() ? categoryTips[category] : categories[category];
    const QList<double> &values = series[s].values;
    const double v = category < values.size() ? values[category] : 0;
    return QStringLiteral("%1  %2：%3").arg(where, series[s].name, valueText(s, v));
}

ExportTable ChartTable::exportTable() const
{
    ExportTable t;
    for (const GridColumn &c : columns)
        t.columns << ExportColumn{c.title, c.width, c.format == DisplayFormats::Date ? ExcelDateFormat : c.format};
    t.rows = rows;
    return t;
}

QString ChartTable::csv() const
{
    QStringList titles;
    for (const GridColumn &c : columns)
        titles << c.title;
    QString text = CsvLine(titles) + QLatin1Char('\n');
    for (const QVariantList &row : rows) {
        QStringList fields;
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QVariant &v = row[i];
            const QString format = i < columns.size() ? columns[i].format : QString();
            if (v.isNull())
                fields << QString();
            else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
                fields << v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            else if (v.typeId() == QMetaType::QString)
                fields << v.toString();
            else
                fields << FormatFloat(v.toDouble(), format);
        }
        text += CsvLine(fields) + QLatin1Char('\n');
    }
    return text;
}
