/*
 * Builds a year's income and tax review per worker from the wage data, for listing and printing.
 * run gathers the wage items the year's months used and checks the item mapping against the wage
 * layout. It picks the layout's mapped amount columns, then for each worker with wage data that
 * year collects the monthly amounts and withheld tax. It also works out their totals and the tax
 * the whole year's figures call for. lines and titles lay this out as 13 rows per worker, twelve
 * months and a total with the check text; printTable lays out one worker's year for print.
 */
#include "wages/TaxYear.h"

#include "masterdata/IdentityChecks.h"
#include "shell/GridPrintRenderer.h"
#include "store/AppError.h"
#include "store/CodeKey.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/TaxTable.h"
#include "wages/TaxRates.h"

#include <memory>

namespace {

QString money(double v)
{
    // Rounded by RoundMoney and always shown with two decimals.
    return QString::number(RoundMoney(v), 'f', 2);
}

QString moneyOrEmpty(const std::optional<double> &v)
{
    return v ? money(*v) : QString();
}

} // namespace

// Positive when more was withheld than the year's tax: withheld 1200.00 against a yearTax of
// 1080.00 gives 120.00, shown as 多扣.
double TaxYear::Worker::difference() const
{
    return RoundMoney(taxTotal - yearTax);
}

QString TaxYear::Worker::checkText(bool taxMapped) const
{
    // A negative taxable amount is shown as 0.
    QString text =
        QStringLiteral("全年应纳税所得额%1元，应纳税额%2元").arg(money(std::max(0.0, year.taxable())), money(yearTax));
    if (!taxMapped)
        return text + QStringLiteral("（没有指定已扣税额的工资项目，不能核对）");
    text += QStringLiteral("，已扣%1元，").arg(money(taxTotal));
    const double d = difference();
    // The exact comparison with zero relies on difference() rounding to cents.
    if (d == 0)
        return text + QStringLiteral("相符");
    return text + (d > 0 ? QStringLiteral("多扣%1元").arg(money(d)) : QStringLiteral("少扣%1元").arg(money(-d)));
}

TaxYear TaxYear::run(const QSqlDatabase &db, int year, const TaxLayout &layout, const TaxFile::Mapping &mapping)
{
    if (layout.kind != TaxLayout::Kind::Wages)
        throw AppError(QStringLiteral("“%1”不是工资薪金所得申报文件的格式").arg(layout.name));
    // The items the months of the year knew, and those of now.
    QList<WageItem> items = WageItems::list(db);
    for (int m = 1; m <= 12; ++m)
        for (const WageItem &item : WageItems::snapshot(db, {year, m})) {
            bool known = false;
            for (const WageItem &k : items)
                known = known || SameCode(k.fname, item.fname);
            if (!known)
                items << item;
        }
    if (const QStringList problems = TaxFile::mappingProblems(mapping, layout.columns, items, false);
        !problems.isEmpty())
        throw AppError(QStringLiteral("项目对应关系有误：") + problems.join(QStringLiteral("；")));

    TaxYear y;
    y.year = year;
    // Only amount columns with at least one mapped item become columns. A title starting with 累计
    // loses that prefix, so 累计收入额 becomes 收入额, while 累计 alone stays as it is.
    for (const TaxColumn &c : layout.columns)
        if (c.isAmount() && !mapping.itemsOf(c.key()).isEmpty()) {
            QString title = c.key();
            if (title.startsWith(QStringLiteral("累计")) && title.size() > 2)
                title = title.mid(2);
            y.columns << Column{c.key(), title};
        }
    // With no item mapped to TaxKey, the withheld tax is still summed but is neither shown nor
    // compared.
    y.taxMapped = !mapping.itemsOf(TaxFile::TaxKey).isEmpty();

    // load throws when a stored table is faulty, so no review is built on tables that fail their
    // own check.
    const TaxTables tables = TaxRates::load(db);
    const QHash<QString, TaxRole> roles = TaxFile::rolesOf(layout.columns);
    const QHash<QString, TaxFile::WorkerFigures> figures = TaxFile::readFigures(db, year, 12, mapping, layout.columns);
    // Workers are those with any gzdata row in the year. The left join keeps a worker missing from
    // the roster, with an empty name and document.
    SqlQuery q(db, QStringLiteral("select d.wkcode, w.wkname, w.zjlx, w.sfid from gzdata d"
                                  " left join worker w on w.wkcode = d.wkcode where d.xyear=:y"
                                  " group by d.wkcode, w.wkname, w.zjlx, w.sfid order by d.wkcode"));
    q.bind(QStringLiteral(":y"), year).exec();
    while (q.next()) {
        Worker w;
        w.wkcode = q.value(0).toString();
        w.wkname = q.value(1).toString();
        w.idType = IdentityChecks::idTypeOf(q.value(2).toString());
        w.idNumber = TaxFile::documentNumber(w.idType, q.value(3).toString());
        // A worker without figures gets an empty WorkerFigures: twelve empty months and zero
        // totals.
        static const TaxFile::WorkerFigures none;
        const auto found = figures.constFind(CodeKey(w.wkcode));
        const TaxFile::WorkerFigures &f = found != figures.cend() ? *found : none;
        w.totals = QList<double>(y.columns.size(), 0);
        for (int m = 1; m <= 12; ++m) {
            // A month without figures keeps empty values and no tax, shown as blank cells rather
            // than zero.
            QList<std::optional<double>> values(y.columns.size());
            std::optional<double> tax;
            for (const TaxFile::MonthFigures &mf : f.months) {
                if (mf.month != m)
                    continue;
                for (qsizetype c = 0; c < y.columns.size(); ++c) {
                    values[c] = mf.values.value(y.columns[c].key);
                    w.totals[c] += *values[c];
                }
                tax = mf.tax;
                w.taxTotal += mf.tax;
            }
            w.months << values;
            w.taxes << tax;
        }
        for (double &t : w.totals)
            t = RoundMoney(t);
        w.taxTotal = RoundMoney(w.taxTotal);
        // last is the month of the final entry in f.months, or 0 when there are no entries.
        const int last = f.months.isEmpty() ? 0 : f.months.last().month;
        w.year = f.cumulative(roles, last);
        // The year's tax is the table's tax on the taxable amount less relief, rounded and never
        // below 0. Example: tax 1480 with relief 500 gives 980, and with relief 2000 gives 0.
        w.yearTax = std::max(0.0, RoundMoney(tables.tax(w.year.taxable()) - w.year.relief));
        y.workers << w;
    }
    return y;
}

QStringList TaxYear::titles() const
{
    QStringList t{QStringLiteral("员工代码"), QStringLiteral("姓名"), QStringLiteral("证件类型"),
                  QStringLiteral("证件号码"), QStringLiteral("月份")};
    for (const Column &c : columns)
        t << c.title;
    // The tax column and 核对 are present even without a tax mapping, so every line is as wide as
    // the titles.
    t << TaxFile::TaxKey << QStringLiteral("核对");
    return t;
}

QList<QStringList> TaxYear::lines() const
{
    QList<QStringList> out;
    for (const Worker &w : workers) {
        const QStringList who{w.wkcode, w.wkname, w.idType, w.idNumber};
        for (int m = 0; m < 12; ++m) {
            QStringList line = who;
            line << QStringLiteral("%1月").arg(m + 1);
            for (const std::optional<double> &v : w.months[m])
                line << moneyOrEmpty(v);
            // Month lines leave 核对 empty, and their tax cell is empty without a tax mapping.
            line << (taxMapped ? moneyOrEmpty(w.taxes[m]) : QString()) << QString();
            out << line;
        }
        QStringList total = who;
        total << QStringLiteral("合计");
        for (double t : w.totals)
            total << money(t);
        total << (taxMapped ? money(w.taxTotal) : QString()) << w.checkText(taxMapped);
        out << total;
    }
    return out;
}

PrintTable TaxYear::printTable(const Worker &w, const QString &company) const
{
    PrintTable t;
    t.title = QStringLiteral("年度收入纳税明细");
    // %[v1] in the print layout becomes the heading line with year, worker, document and company.
    t.substitutions.insert(QStringLiteral("%[v1]"), QStringLiteral("%1年度    员工：%2 %3    %4：%5    单位：%6")
                                                        .arg(year)
                                                        .arg(w.wkcode, w.wkname, w.idType, w.idNumber, company));
    t.headerOnEveryPage = true;
    PrintColumn month;
    month.title = QStringLiteral("月份");
    month.width = 60;
    month.footer = QStringLiteral("合计");
    t.columns << month;
    // Each amount column is right-aligned, with its year total as the footer.
    const auto amount = [&](const QString &title, const QString &footer) {
        PrintColumn c;
        c.title = title;
        c.width = 90;
        c.alignment = Qt::AlignRight;
        c.footerAlignment = Qt::AlignRight;
        c.footer = footer;
        t.columns << c;
    };
    for (qsizetype c = 0; c < columns.size(); ++c)
        amount(columns[c].title, money(w.totals[c]));
    // Without a tax mapping the print has no tax column at all, unlike lines(), which keeps an
    // empty one.
    if (taxMapped)
        amount(TaxFile::TaxKey, money(w.taxTotal));
    t.hasFooter = true;
    t.boldFooter = true;

    // The cells are built once and shared with the cell callback, so the callback stays valid
    // after this function returns.
    auto cells = std::make_shared<QList<QStringList>>();
    for (int m = 0; m < 12; ++m) {
        QStringList line{QStringLiteral("%1月").arg(m + 1)};
        for (const std::optional<double> &v : w.months[m])
            line << moneyOrEmpty(v);
        if (taxMapped)
            line << moneyOrEmpty(w.taxes[m]);
        *cells << line;
    }
    t.rowCount = 12;
    // value(column) gives empty text for a column past the end of the line.
    t.cell = [cells](int row, int column) { return (*cells)[row].value(column); };
    t.closingLines << QStringLiteral("核对：") + w.checkText(taxMapped);
    t.closingLines << QString();
    // Each of the three signature blanks is filled with ten spaces.
    t.closingLines << QStringLiteral("员工签字：%1\t经办人：%1\t日期：%1").arg(QStringLiteral("          "));
    return t;
}
