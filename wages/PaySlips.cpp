/*
 * Turns the wage grid into a PaySlipTable whose values are fetched on demand through a callback,
 * checks band-report templates for what pay slips need, and hands the table to the report as
 * BandReportData. Printing runs loadTemplate/parseTemplate (checked), then reportData, then
 * cutTexts. writePdf refuses any template that would cut a text before anything is written.
 * cutTextsAnyMonth adds a made-up slip holding the widest amount, so a template is judged against
 * any month and not just this one. The PaySheet part prepares a PrintTable for printing the whole
 * grid with a title line.
 */
#include "wages/PaySlips.h"

#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/GridModel.h"
#include "store/IniFile.h"
#include "store/MyFun.h"
#include "wages/WageSheetModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QPdfWriter>
#include <QRegularExpression>
#include <algorithm>

PaySlipTable PaySlipTable::fromSheet(const GridModel &sheet, const WageMonth &month, const QString &company)
{
    PaySlipTable t;
    t.year = month.year;
    t.month = month.month;
    t.company = company;
    // Every column but those the window itself keeps hidden (the department code): a template
    // may print a column the clerk has switched off in the grid.
    QList<int> source;
    for (int c = 0; c < sheet.columnCount(); ++c) {
        const GridColumn &col = sheet.column(c);
        // Only columns with a non-zero tag that are hidden are dropped, such as bmcode from
        // SheetTable. Tag-0 columns the clerk switched off stay in, marked not shown.
        if (col.tag != 0 && !col.visible)
            continue;
        // source maps table columns to sheet columns: with bmcode dropped, table column 0 reads
        // sheet column 1 (bmname).
        source << c;
        t.columns << PaySlipColumn{col.title, col.width, col.field, col.visible};
    }
    t.rowCount = sheet.rowCount();
    const GridModel *m = &sheet;
    // The lambda keeps a pointer to the model, so the table borrows it and reads values live.
    t.value = [m, source](int row, int column) { return m->rawValue(row, source.at(column)); };
    return t;
}

int PaySlipTable::columnOf(const QString &field) const
{
    for (qsizetype c = 0; c < columns.size(); ++c)
        if (columns[c].field == field)
            return int(c);
    return -1;
}

QString PaySlipTable::text(int row, const QString &field) const
{
    const int c = columnOf(field);
    // An unknown field (-1) or a table without a value function gives empty text.
    return c < 0 || !value ? QString() : value(row, c).toString();
}

PaySlipTable PaySlipTable::oneRow(int row) const
{
    PaySlipTable t = *this;
    t.rowCount = 1;
    // The value function is copied so the one-row table does not depend on this one;
    // oneRow(5).value(0, c) returns all(5, c).
    const std::function<QVariant(int, int)> all = value;
    t.value = [all, row](int, int column) { return all ? all(row, column) : QVariant(); };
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
    // When neither file exists, the folder's path is returned so the error names the place the
    // template belongs.
    return QFileInfo::exists(installed) ? installed : own;
}

QString defaultTemplateFile()
{
    return templateFile(AppPaths::exeDir());
}

namespace {

// What a pay slip template needs beyond being a sound banded report.
BandReport checked(BandReport report)
{
    // Both [head] and [cell] must appear in the column band; otherwise every slip would lack its
    // titles or its amounts.
    const QStringList names = report.columnBandNames();
    for (const QString &name : {QStringLiteral("head"), QStringLiteral("cell")})
        if (!names.contains(name))
            throw AppError(report.faultText(
                QStringLiteral("列带（column）中没有显示[%1]的对象，工资条将缺少%2")
                    .arg(name, name == QLatin1String("head") ? QStringLiteral("项目名称") : QStringLiteral("金额"))));
    // Each field the template lists must be one of the four worker fields or an item fN; anything
    // else is refused with the list of what is allowed.
    for (const BandField &f : report.fields())
        if (!workerFields().contains(f.field) && !isItemField(f.field))
            throw AppError(report.faultText(QStringLiteral("column.fields：工资表中没有“%1”这一列（可用：%2和工资项目f1、f2…）")
                                                .arg(f.field, workerFields().join(QStringLiteral("、")))));
    return report;
}

// The widest amount a wage item holds: the sheet refuses anything beyond kLargestAmount.
constexpr double kWidestAmount = -(kLargestAmount - 0.01);

} // namespace

BandReport loadTemplate(const QString &fileName)
{
    return checked(BandReport::load(fileName, kWhat));
}

BandReport parseTemplate(const QByteArray &text, const QString &fileName)
{
    return checked(BandReport::parse(text, fileName, kWhat));
}

QStringList workerFields()
{
    return {QStringLiteral("bmname"), QStringLiteral("wkcode"), QStringLiteral("wkname"), QStringLiteral("sex")};
}

QString workerFieldTitle(const QString &field)
{
    static const QHash<QString, QString> titles{{QStringLiteral("bmname"), QStringLiteral("部门名称")},
                                                {QStringLiteral("wkcode"), QStringLiteral("员工代码")},
                                                {QStringLiteral("wkname"), QStringLiteral("员工姓名")},
                                                {QStringLiteral("sex"), QStringLiteral("性别")}};
    return titles.value(field);
}

bool isItemField(const QString &field)
{
    // Matches f1 and f12 but not f0, f01 or F1.
    static const QRegularExpression item(QStringLiteral("^f[1-9][0-9]*$"));
    return item.match(field).hasMatch();
}

void applySheetColumns(GridModel &model, const QString &configFile)
{
    const IniFile config(configFile);
    // Only tag-0 columns follow the ini; a missing colN key means visible, because the default is
    // "1". Keys go by column position.
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.column(c).tag == 0)
            model.setColumnVisible(c, config.read(QStringLiteral("GzData0"), QStringLiteral("col%1").arg(c),
                                                  QStringLiteral("1")) == QLatin1String("1"));
}

QString monthText(const WageMonth &month)
{
    // No zero padding: March 2015 gives "2015年3月".
    return QStringLiteral("%1年%2月").arg(month.year).arg(month.month);
}

namespace {

// The report's columns as columns of the table, with a width of the template's own (mm, 0: none).
BandReportData dataOver(const PaySlipTable &table, const QList<int> &columns, const QList<double> &widthsMm)
{
    BandReportData d;
    d.rowCount = table.rowCount;
    d.columnCount = int(columns.size());
    d.names = QStringList{QStringLiteral("company"), QStringLiteral("month"),  QStringLiteral("wkcode"),
                          QStringLiteral("wkname"),  QStringLiteral("bmname"), QStringLiteral("head"),
                          QStringLiteral("cell")};
    d.columnNames = QStringList{QStringLiteral("head"), QStringLiteral("cell")};
    const PaySlipTable *t = &table;
    // Widths come from the grid in screen pixels; columnWidthMm is set only when the template
    // gives its own widths.
    d.columnWidth = [t, columns](int column) { return double(t->columns.at(columns.at(column)).width); };
    if (!widthsMm.isEmpty())
        d.columnWidthMm = [widthsMm](int column) { return widthsMm.at(column); };
    // "head" and "cell" need a band column (column >= 0); any other name is looked up as a table
    // field for the row, so "sex" or "f3" work too. The captured pointer means the table must
    // outlive the data.
    d.value = [t, columns](const QString &name, int row, int column) -> QVariant {
        if (name == QLatin1String("head"))
            return column >= 0 ? QVariant(t->columns.at(columns.at(column)).title) : QVariant();
        if (name == QLatin1String("cell"))
            return column >= 0 && t->value ? t->value(row, columns.at(column)) : QVariant();
        if (name == QLatin1String("company"))
            return t->company;
        if (name == QLatin1String("month"))
            return monthText({t->year, t->month});
        const int c = t->columnOf(name);
        return c >= 0 && t->value ? t->value(row, c) : QVariant();
    };
    return d;
}

} // namespace

BandReportData reportData(const PaySlipTable &table)
{
    QList<int> shown;
    for (qsizetype c = 0; c < table.columns.size(); ++c)
        if (table.columns[c].shown)
            shown << int(c);
    return dataOver(table, shown, {});
}

BandReportData reportData(const PaySlipTable &table, const BandReport &report)
{
    // A template that names no fields prints the sheet's shown columns.
    if (report.fields().isEmpty())
        return reportData(table);
    QList<int> columns;
    QList<double> widths;
    for (const BandField &f : report.fields()) {
        const int c = table.columnOf(f.field);
        // A template field the month lacks is dropped together with its width, so both lists stay
        // aligned.
        if (c < 0)
            continue; // an item this month does not have
        columns << c;
        widths << f.width;
    }
    return dataOver(table, columns, widths);
}

QStringList cutTexts(const BandReport &report, const PaySlipTable &table)
{
    // Measures against an in-memory PDF at 300 dpi with the report's own page layout, so the cuts
    // match what writePdf produces and no file is created.
    const BandReportData data = reportData(table, report);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter device(&buffer);
    device.setResolution(300);
    device.setPageLayout(report.pageLayout());
    QStringList lines;
    for (const BandCut &cut : report.cutTexts(&device, data)) {
        // A cut is labelled by its column's title, by the title-row label outside the column band,
        // or, for the master footer, by the footer label.
        QString what = cut.column >= 0 ? data.value(QStringLiteral("head"), cut.row, cut.column).toString()
                                       : QStringLiteral("标题行");
        if (cut.where.startsWith(QLatin1String("masterFooter")))
            what = QStringLiteral("页脚");
        const QString line = QStringLiteral("%1：%2").arg(what, cut.text);
        // The same cut repeated on every slip (for example a long title) is listed once.
        if (!lines.contains(line))
            lines << line;
    }
    return lines;
}

QStringList cutTextsAnyMonth(const BandReport &report, const PaySlipTable &table)
{
    PaySlipTable probe = table;
    const int real = table.rowCount;
    probe.rowCount = real + 1;
    const std::function<QVariant(int, int)> value = table.value;
    const PaySlipTable *t = &table;
    probe.value = [value, real, t](int row, int column) -> QVariant {
        if (row < real)
            return value ? value(row, column) : QVariant();
        // The probe row has the widest amount in item columns only; worker columns are null, so
        // only amounts are tested.
        return isItemField(t->columns.at(column).field) ? QVariant(kWidestAmount) : QVariant();
    };
    return cutTexts(report, probe);
}

QString cutMessage(const QStringList &cuts)
{
    constexpr int kShown = 10;
    // At most ten lines; with 14 cuts, ten are listed followed by "……等14处".
    QString text = QStringLiteral("工资条上有内容放不下，会被截断：\n") + cuts.mid(0, kShown).join(QLatin1Char('\n'));
    if (cuts.size() > kShown)
        text += QStringLiteral("\n……等%1处").arg(cuts.size());
    return text + QStringLiteral("\n请加大这些文字所在框的高度或宽度，或减小字号。");
}

void writePdf(const QString &pdfFile, const PaySlipTable &table, const QString &templateFile)
{
    writePdf(pdfFile, table, loadTemplate(templateFile));
}

void writePdf(const QString &pdfFile, const PaySlipTable &table, const BandReport &report)
{
    // The check runs before writing, so a refused template leaves no file behind.
    if (const QStringList cuts = cutTexts(report, table); !cuts.isEmpty())
        throw AppError(cutMessage(cuts));
    report.writePdf(pdfFile, reportData(table, report), QStringLiteral("工资条"));
}

} // namespace PaySlips

namespace PaySheet {

QString title()
{
    return QStringLiteral("工资发放表");
}

QString subtitle(const WageMonth &month, const QString &company)
{
    return QStringLiteral("工资月份：%1年%2月    单位：%3").arg(month.year).arg(month.month).arg(company);
}

QStringList repeatFields()
{
    return {QStringLiteral("bmname"), QStringLiteral("wkcode"), QStringLiteral("wkname")};
}

PrintTable printTable(PrintTable grid, const WageMonth &month, const QString &company)
{
    grid.title = title();
    grid.substitutions.insert(QStringLiteral("%[v1]"), subtitle(month, company));
    grid.repeatFields = repeatFields();
    // An item column is printed as wide as its widest amount needs (the renderer measures
    // it), not as wide as the window made it to fit the screen's font: the window's 工资表 and
    // jjgz-cli paysheet print the same pages.
    static const QRegularExpression item(QStringLiteral("^f[1-9][0-9]*$"));
    // Only fN columns change, and std::min never widens them: a 90-pixel item column becomes
    // ItemWidth when that is smaller.
    for (PrintColumn &c : grid.columns)
        if (item.match(c.field).hasMatch())
            c.width = std::min(c.width, WageSheetModel::ItemWidth);
    return grid;
}

} // namespace PaySheet
