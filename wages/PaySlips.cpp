#include "wages/PaySlips.h"

#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/GridModel.h"
#include "wages/WageSheetModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

PaySlipTable PaySlipTable::fromSheet(const GridModel &sheet, int year, int month, const QString &company)
{
    PaySlipTable t;
    t.year = year;
    t.month = month;
    t.company = company;
    const QList<int> shown = sheet.visibleColumns();
    for (int c : shown)
        t.columns << PaySlipColumn{sheet.column(c).title, sheet.column(c).width};
    t.rowCount = sheet.rowCount();
    const GridModel *m = &sheet;
    t.value = [m, shown](int row, int column) { return m->rawValue(row, shown.at(column)); };
    return t;
}

namespace PaySlips {

namespace {
const QString kWhat = QStringLiteral("工资条模板");
}

QString templateFile(const QString &appDir)
{
    const QString own = QDir(appDir).filePath(QStringLiteral("rep/gzbar.frf"));
    if (QFileInfo::exists(own))
        return own;
    // A folder of its own data (jjgz-cli init-db --dir) prints with the template installed
    // with the program.
    const QString installed = AppPaths::installedFile(QStringLiteral("rep/gzbar.frf"));
    return QFileInfo::exists(installed) ? installed : own;
}

QString defaultTemplateFile()
{
    return templateFile(AppPaths::exeDir());
}

BandReport loadTemplate(const QString &fileName)
{
    BandReport report = BandReport::load(fileName, kWhat);
    const QStringList names = report.columnBandNames();
    for (const QString &name : {QStringLiteral("head"), QStringLiteral("cell")})
        if (!names.contains(name))
            throw AppError(report.faultText(
                QStringLiteral("列带（column）中没有显示[%1]的对象，工资条将缺少%2")
                    .arg(name, name == QLatin1String("head") ? QStringLiteral("项目名称") : QStringLiteral("金额"))));
    return report;
}

QString monthText(int year, int month)
{
    return QStringLiteral("%1年%2月").arg(year).arg(month);
}

BandReportData reportData(const PaySlipTable &table)
{
    BandReportData d;
    d.rowCount = table.rowCount;
    d.columnCount = int(table.columns.size());
    d.names =
        QStringList{QStringLiteral("company"), QStringLiteral("month"), QStringLiteral("head"), QStringLiteral("cell")};
    d.columnNames = QStringList{QStringLiteral("head"), QStringLiteral("cell")};
    const PaySlipTable *t = &table;
    d.columnWidth = [t](int column) { return double(t->columns.at(column).width); };
    d.value = [t](const QString &name, int row, int column) -> QVariant {
        if (name == QLatin1String("head"))
            return column >= 0 ? QVariant(t->columns.at(column).title) : QVariant();
        if (name == QLatin1String("cell"))
            return column >= 0 && t->value ? t->value(row, column) : QVariant();
        if (name == QLatin1String("company"))
            return t->company;
        if (name == QLatin1String("month"))
            return monthText(t->year, t->month);
        return QVariant();
    };
    return d;
}

void writePdf(const QString &pdfFile, const PaySlipTable &table, const QString &templateFile)
{
    loadTemplate(templateFile).writePdf(pdfFile, reportData(table), QStringLiteral("工资条"));
}

} // namespace PaySlips

namespace PaySheet {

QString title()
{
    return QStringLiteral("工资发放表");
}

QString subtitle(int year, int month, const QString &company)
{
    return QStringLiteral("工资月份：%1年%2月    单位：%3").arg(year).arg(month).arg(company);
}

QStringList repeatFields()
{
    return {QStringLiteral("bmname"), QStringLiteral("wkcode"), QStringLiteral("wkname")};
}

PrintTable printTable(PrintTable grid, int year, int month, const QString &company)
{
    grid.title = title();
    grid.substitutions.insert(QStringLiteral("%[v1]"), subtitle(year, month, company));
    grid.repeatFields = repeatFields();
    // An item column is printed as wide as its widest amount needs (the renderer measures
    // it), not as wide as the window made it to fit the screen's font: the window's 工资表 and
    // jjgz-cli paysheet print the same pages.
    static const QRegularExpression item(QStringLiteral("^f[1-9][0-9]*$"));
    for (PrintColumn &c : grid.columns)
        if (item.match(c.field).hasMatch())
            c.width = std::min(c.width, WageSheetModel::ItemWidth);
    return grid;
}

} // namespace PaySheet
