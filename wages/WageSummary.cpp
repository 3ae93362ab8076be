/*
 * Builds one month's per-department totals of its wage items. run prepares the month and takes its
 * item snapshot. checkTextItems then refuses any text item holding a non-number, so the cast in
 * sql() only meets plain numbers. run runs that grouped query and keeps each department's sums as
 * optional doubles, with null standing for no value. total() and printTable work only on the
 * stored rows, so printing never queries the database again.
 */
#include "wages/WageSummary.h"

#include "store/AppError.h"
#include "store/DBFun.h"
#include "store/MyFun.h"
#include "store/RowReader.h"
#include "shell/GridPrintRenderer.h"
#include "store/DisplayFormat.h"
#include "store/Sql.h"
#include "wages/PaySlips.h"
#include "wages/WageSheet.h"
#include "wages/WageSheetModel.h"

#include <QRegularExpression>

namespace {

// Each item's column name passes through CheckedIdentifier before sql() and checkTextItems paste
// it into statement text with arg().
QString column(const WageItem &item)
{
    return CheckedIdentifier(WageItems::checkedItemColumn(item.fname));
}

// A text item's value counts when it is a plain number, as the wage sheet writes it ("12.5",
// "-3", "1e+21"), perhaps between blanks: the database reads exactly such text as the same
// number. Anything else ("病假", "1,000") would be summed as some other number, or as 0.
bool plainNumber(const QString &text)
{
    // The static regex is compiled once. It accepts "12", "12.", ".5", "+3e-2" and blanks around
    // them, but not "." alone or "1,000".
    static const QRegularExpression re(QStringLiteral("^ *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)? *$"));
    return re.match(text).hasMatch();
}

// Refuses the month when a text item holds something that is not a number.
void checkTextItems(const QSqlDatabase &db, const QList<WageItem> &items, const WageMonth &month)
{
    const QVariantMap binds{{QStringLiteral(":y"), month.year}, {QStringLiteral(":m"), month.month}};
    for (const WageItem &item : items) {
        if (!item.isText())
            continue;
        const QString f = column(item);
        // Only non-blank values are fetched, the same ones nullif(trim()) in sql() keeps. The
        // inner join checks exactly the records the summary counts. The first bad value throws, so
        // one message names one worker and item.
        RowReader r(db,
                    QStringLiteral("select d.wkcode, w.wkname, d.%1 from gzdata d"
                                   " inner join worker w on w.wkcode = d.wkcode"
                                   " where d.xyear = :y and d.xmonth = :m and d.%1 is not null and trim(d.%1) <> ''")
                        .arg(f),
                    binds);
        while (r.next()) {
            const QString text = r.value(2).toString();
            if (!plainNumber(text))
                throw AppError(
                    QStringLiteral("员工[%1]%2的“%3”存的是“%4”，不是数值。%5月份的工资数据不能汇总，"
                                   "请先改正这项数据")
                        .arg(r.value(0).toString(), r.value(1).toString(), item.xmname, text, WageMonthText(month)));
        }
    }
}

} // namespace

// The inner select groups records by the worker's current bmcode. The outer select's left join
// keeps a department with no depart row, with a null name. Columns follow the items' order, so
// result column 2+i is item i, as run reads them. For a number column A and a text column B, the
// sums read "sum(d.A) as A" and "sum(cast(nullif(trim(d.B),'') as double precision)) as B".
QString WageSummary::sql(const QList<WageItem> &items)
{
    QStringList sums, outer;
    for (const WageItem &item : items) {
        const QString f = column(item);
        // Text items: empty text is no value; the rest are numbers written as text.
        sums << (item.isText() ? QStringLiteral("sum(cast(nullif(trim(d.%1),'') as double precision)) as %1").arg(f)
                               : QStringLiteral("sum(d.%1) as %1").arg(f));
        outer << QStringLiteral("s.") + f;
    }
    return QStringLiteral("select s.bmcode, p.bmname, ") + outer.join(QLatin1Char(',')) +
           QStringLiteral(" from (select w.bmcode as bmcode, ") + sums.join(QLatin1Char(',')) +
           QStringLiteral(" from gzdata d inner join worker w on w.wkcode = d.wkcode"
                          " where d.xyear = :y and d.xmonth = :m group by w.bmcode) s"
                          " left join depart p on p.bmcode = s.bmcode order by s.bmcode");
}

// The total stays empty until some department has a value. For department sums {empty, 10.5, 2.25}
// it is 12.75. Rounding comes once, after the adding.
std::optional<double> WageSummary::total(int item) const
{
    std::optional<double> total;
    // Added in department order, as the window's footer adds its rows.
    for (const Row &row : m_rows)
        if (const std::optional<double> v = row.sums[size_t(item)])
            total = total.value_or(0) + *v;
    if (total)
        total = RoundMoney(*total);
    return total;
}

WageSummary WageSummary::run(const QSqlDatabase &db, const WageMonth &month)
{
    WageSheet::PrepareWageMonth(db, month);

    WageSummary s;
    s.m_month = month;
    s.m_items = WageItems::snapshot(db, s.m_month);
    if (s.m_items.isEmpty())
        throw AppError(
            QStringLiteral("%1月份没有工资项目，不能汇总。请先在“工资项目定义”中增加项目").arg(WageMonthText(month)));
    checkTextItems(db, s.m_items, month);

    const int n = s.itemCount();
    RowReader r(db, sql(s.m_items), {{QStringLiteral(":y"), month.year}, {QStringLiteral(":m"), month.month}});
    while (r.next()) {
        Row row{r.value(0).toString(), r.value(1).toString(), {}};
        row.sums.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const QVariant v = r.value(2 + i);
            // A group whose values are all null sums to null in SQL. It is kept as nullopt, so it
            // prints empty rather than 0.
            row.sums.push_back(v.isNull() ? std::nullopt : std::optional<double>(v.toDouble()));
        }
        s.m_rows.push_back(std::move(row));
    }
    return s;
}

QString WageSummary::title()
{
    return QStringLiteral("工资汇总表");
}

// Footers are computed here from total(). The cell lambda maps each printed column back to an item
// index through items, so hiding items does not shift the figures.
PrintTable WageSummary::printTable(const QString &company, const QStringList &shownFields) const
{
    const QString money = QStringLiteral("0.00");
    PrintTable t;
    t.title = title();
    // The month and company line of the pay sheet.
    t.substitutions.insert(QStringLiteral("%[v1]"), PaySheet::subtitle(m_month, company));
    t.repeatFields = {QStringLiteral("bmname")};
    t.hasFooter = true;
    const bool all = shownFields.isEmpty();
    PrintColumn name;
    name.title = QStringLiteral("部门名称");
    name.field = QStringLiteral("bmname");
    name.width = 70;
    name.footer = QStringLiteral("合计");
    if (all || shownFields.contains(name.field))
        t.columns << name;
    std::vector<int> items; // per column: the item, -1 for the department
    if (!t.columns.isEmpty())
        items.push_back(-1);
    for (int i = 0; i < itemCount(); ++i) {
        if (!all && !shownFields.contains(m_items[i].fname))
            continue;
        PrintColumn c;
        c.title = m_items[i].xmname;
        c.field = m_items[i].fname;
        c.width = WageSheetModel::ItemWidth; // the renderer widens it to its widest amount
        c.alignment = Qt::AlignRight;
        c.footerAlignment = Qt::AlignRight;
        const std::optional<double> sum = total(i);
        c.footer = sum ? FormatFloat(*sum, money) : QString();
        t.columns << c;
        items.push_back(i);
    }
    t.rowCount = rowCount();
    // rows and items are captured by value, so the table stays usable after this summary is gone.
    t.cell = [rows = m_rows, items, money](int row, int column) {
        const int item = items[size_t(column)];
        if (item < 0)
            return rows[size_t(row)].bmname;
        const std::optional<double> v = rows[size_t(row)].sums[size_t(item)];
        return v ? FormatFloat(*v, money) : QString();
    };
    return t;
}
