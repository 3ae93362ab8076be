/*
 * Builds the five dashboard charts, each a DashboardChart holding a ChartTable (categories,
 * series, notes, grid columns and rows) plus PieceworkFilter links per bar and per row for opening
 * the underlying records. build checks the period, loads PieceworkNames once and dispatches on
 * DashboardKind. daily, workers, processes and order read piecework totals through
 * PieceworkSummary, using a filter made by registerFilter. departments instead sums one wage
 * column straight from gzdata. The kKinds table drives the list of kinds, their captions and their
 * names, and shared helpers build subtitles, grid columns and distinct labels so every chart
 * formats alike.
 */
#include "reports/Dashboard.h"

#include "piecework/PieceworkNames.h"
#include "piecework/PieceworkOrders.h"
#include "piecework/PieceworkSummary.h"
#include "store/AppError.h"
#include "store/CodeKey.h"
#include "store/DbDate.h"
#include "store/DisplayFormat.h"
#include "store/MyFun.h"
#include "store/RecordSet.h"
#include "store/RowReader.h"
#include "store/Sql.h"
#include "store/SystemParams.h"
#include "wages/WageItems.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <array>

namespace Dashboard {

namespace {

// One row of kKinds: caption is UTF-8 display text, and name is a Latin-1 key that kindFromName
// reads back.
struct KindInfo {
    DashboardKind kind;
    const char *caption;
    const char *name;
};

// The order here is the order kinds() returns. Each kind should appear once, since caption, name
// and kindFromName all return the first match.
const std::array<KindInfo, 5> kKinds = {{
    {DashboardKind::Daily, "每日产量", "daily"},
    {DashboardKind::Workers, "员工排行", "workers"},
    {DashboardKind::Processes, "工序金额", "processes"},
    {DashboardKind::Order, "生产单进度", "order"},
    {DashboardKind::Departments, "部门工资", "departments"},
}};

// defaultWageItem compares item names with this to prefer that item.
const QString kNetPay = QStringLiteral("实发工资");
const QString kNoPieceWork = QStringLiteral("所选期间没有计件数据");

// Every date on the charts goes through DisplayFormats::Date, so subtitles, tips, categories and
// notes match.
QString dayText(const QDate &d)
{
    return d.toString(DisplayFormats::Date);
}

QString periodText(const Period &p)
{
    return QStringLiteral("日期：") + dayText(p.first) + QStringLiteral("至") + dayText(p.last);
}

// The filters in force after the period: department, spec, order; then the company.
QString filterText(const QSqlDatabase &db, const DashboardFilter &f, const PieceworkNames &names, bool withSpecAndOrder)
{
    QStringList parts;
    // A code with no known name shows as the code itself.
    const auto named = [](const QString &name, const QString &code) { return name.isEmpty() ? code : name; };
    if (!f.bmcode.isEmpty())
        parts << QStringLiteral("部门：") + named(names.departName(f.bmcode), f.bmcode);
    // withSpecAndOrder is false for the department chart, which reads wages; only department and
    // company are then considered.
    if (withSpecAndOrder && !f.gzcode.isEmpty())
        parts << QStringLiteral("产品规格：") + named(names.specName(f.gzcode), f.gzcode);
    if (withSpecAndOrder && !f.orderno.isEmpty())
        parts << QStringLiteral("生产单：") + f.orderno;
    // The company goes last whenever the system parameters name one, so even an unfiltered chart
    // can get filter text.
    const QString company = SystemParams::companyName(db);
    if (!company.isEmpty())
        parts << QStringLiteral("单位：") + company;
    return parts.join(QStringLiteral("    "));
}

QString subtitle(const QString &head, const QString &filters)
{
    // An empty filter text leaves the head alone, with no trailing spaces.
    return filters.isEmpty() ? head : head + QStringLiteral("    ") + filters;
}

GridColumn column(const QString &field, const QString &title, int width, const QString &format = QString())
{
    return GridColumn(field, title, width, format);
}

// The footer sums the column and shows the sum in the column's own format.
GridColumn sumColumn(const QString &field, const QString &title, int width, const QString &format)
{
    GridColumn c(field, title, width, format);
    c.footer = GridColumn::Footer::Sum;
    c.footerFormat = format;
    return c;
}

// Takes the column by value and turns its footer into a right-aligned total caption. Tables put it
// on a column left of the summed ones.
GridColumn totalLabel(GridColumn c)
{
    c.footer = GridColumn::Footer::Text;
    c.footerText = QStringLiteral("合计：");
    c.footerAlignment = Qt::AlignRight;
    return c;
}

// Labels that name things shown side by side must differ: a name that occurs twice gets its
// code after it.
QStringList distinctLabels(const QStringList &labels, const QStringList &codes)
{
    // The first pass counts every label, so the decision for a row also sees duplicates that come
    // later. Example: labels A, A, B and empty with codes 1, 2, 3, 4 become A(1), A(2), B and 4.
    QHash<QString, int> seen;
    for (const QString &l : labels)
        ++seen[l];
    QStringList out;
    QHash<QString, int> used;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        QString l = labels[i];
        // An empty label becomes the code alone; a repeated label keeps the name and adds the
        // code.
        if (l.isEmpty() || seen.value(l) > 1)
            l = l.isEmpty() ? codes[i] : QStringLiteral("%1(%2)").arg(l, codes[i]);
        // Two rows of one code and name (differing only in letter case) stay apart too.
        if (const int n = used[l]++; n > 0)
            l += QStringLiteral("#%1").arg(n + 1);
        out << l;
    }
    return out;
}

// axis picks the value scale. In daily, axis 1 pairs the quantity series with valueTitles[1].
ChartSeries series(const QString &name, const QString &format, int axis = 0)
{
    ChartSeries s;
    s.name = name;
    s.format = format;
    s.axis = axis;
    return s;
}

// --- 每日产量

DashboardChart daily(const QSqlDatabase &db, const DashboardFilter &filter, const PieceworkNames &names)
{
    // The base filter has an empty worker and empty processes, and every link below starts from
    // it.
    const PieceworkFilter base = registerFilter(filter);
    QList<QDate> days;
    QList<double> sl, je;
    // The day of a record whether it was stored with its time of day or without.
    for (const PieceworkSummary::DayTotal &d : PieceworkSummary::dailyTotals(db, base)) {
        // A total without a valid day cannot be placed on the date axis, so it is dropped from
        // both chart and table.
        if (!d.day.isValid())
            continue;
        days << d.day;
        // Values are rounded once here, so the bars, the rows and the footer sums all use the same
        // numbers.
        sl << RoundFixed(4, d.sl);
        je << RoundMoney(d.je);
    }

    DashboardChart c;
    ChartTable &t = c.table;
    t.kind = ChartTable::Kind::Columns;
    t.title = caption(DashboardKind::Daily);
    t.subtitle = subtitle(periodText(filter.period), filterText(db, filter, names, true));
    t.emptyText = kNoPieceWork;
    t.valueTitles[0] = QStringLiteral("金额（元）");
    t.valueTitles[1] = QStringLiteral("数量");
    if (!days.isEmpty())
        t.notes << QStringLiteral("工作日%1天，每天一组：左为金额，右为数量").arg(days.size());
    // With few enough days, each category gets a short MM-dd label. With more days, categories use
    // full dates and are grouped into month ranges below the axis.
    const bool oneByOne = days.size() <= DaysLabelledOneByOne;
    // When all days fall in one year, ranges read just the month. Across years they carry yyyy-MM,
    // so equal month numbers do not merge.
    const bool oneYear = days.isEmpty() || days.first().year() == days.last().year();
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    for (qsizetype i = 0; i < days.size(); ++i) {
        const QDate &d = days[i];
        t.categories << (oneByOne ? d.toString(QStringLiteral("MM-dd")) : dayText(d));
        t.categoryTips << dayText(d) + QStringLiteral("（") + chinese.dayName(d.dayOfWeek()) + QStringLiteral("）");
        if (oneByOne)
            continue;
        const QString month = oneYear ? QStringLiteral("%1月").arg(d.month()) : d.toString(QStringLiteral("yyyy-MM"));
        // A range grows only while consecutive days share a month label; a label that comes back
        // after another month starts a new range. Example: days 30 and 31 of month 1 and day 1 of
        // month 2 give ranges (1月,0,1) and (2月,2,2).
        if (t.categoryRanges.isEmpty() || t.categoryRanges.last().label != month)
            t.categoryRanges << ChartTable::Range{month, int(i), int(i)};
        else
            t.categoryRanges.last().last = int(i);
    }
    ChartSeries amount = series(QStringLiteral("金额"), DisplayFormats::Amount, 0);
    amount.values = je;
    ChartSeries quantity = series(QStringLiteral("数量"), DisplayFormats::Quantity, 1);
    quantity.values = sl;
    // The series order matches the value titles: amount on axis 0, quantity on axis 1.
    t.series = {amount, quantity};

    t.columns = {totalLabel(column(QStringLiteral("dt"), QStringLiteral("日期"), 100, DisplayFormats::Date)),
                 sumColumn(QStringLiteral("sl"), QStringLiteral("数量"), 100, DisplayFormats::Quantity),
                 sumColumn(QStringLiteral("je"), QStringLiteral("金额"), 110, DisplayFormats::Amount)};
    // Each day gets one link, narrowing the base filter to that single day.
    QList<std::optional<PieceworkFilter>> links;
    for (qsizetype i = 0; i < days.size(); ++i) {
        t.rows << QVariantList{days[i], sl[i], je[i]};
        PieceworkFilter f = base;
        f.period = Period::days(days[i], days[i]);
        links << f;
    }
    // barLinks holds one list per series, so both the amount bar and the quantity bar of a day
    // open that day; rows reuse the same list.
    c.barLinks = {links, links};
    c.rowLinks = links;
    return c;
}

// --- 员工排行

struct WorkerLine {
    QString code, name, depart;
    double sl = 0, je = 0;
    // days stays 0 for a worker that daysWorked does not list.
    int days = 0;
};

DashboardChart workers(const QSqlDatabase &db, const DashboardFilter &filter, const PieceworkNames &names)
{
    const PieceworkFilter base = registerFilter(filter);
    // Amounts per worker as the summary totals them (whole months from the month totals).
    RecordSet summary;
    PieceworkSummary::run(db, SummaryMode::ByWorker, base, summary);
    // Days worked, and the working days of the period: days on which anyone in the filter worked.
    const QHash<QString, int> daysOf = PieceworkSummary::daysWorked(db, base);
    const int workingDays = PieceworkSummary::workingDays(db, base);

    std::vector<WorkerLine> all;
    for (int row = 0; row < summary.rowCount(); ++row) {
        WorkerLine w;
        w.code = summary.value(row, QStringLiteral("wkcode")).toString();
        if (w.code.isEmpty())
            continue; // records without a worker belong to nobody's ranking
        w.name = summary.value(row, QStringLiteral("wkname")).toString();
        w.depart = summary.value(row, QStringLiteral("bmname")).toString();
        w.sl = RoundFixed(4, summary.value(row, QStringLiteral("sl")).toDouble());
        w.je = RoundMoney(summary.value(row, QStringLiteral("je")).toDouble());
        // daysOf is keyed by CodeKey, so the lookup uses the same key form.
        w.days = daysOf.value(CodeKey(w.code));
        all.push_back(w);
    }
    // Highest amount first; among equal amounts by code, so that the order never wavers.
    std::sort(all.begin(), all.end(), [](const WorkerLine &a, const WorkerLine &b) {
        return a.je != b.je ? a.je > b.je : CompareCodes(a.code, b.code) < 0;
    });
    // top is RankedWorkers, or the number of workers when there are fewer.
    const size_t top = std::min<size_t>(all.size(), RankedWorkers);
    // The lowest of those who worked on more than half of the working days, not among the top.
    std::vector<size_t> regular;
    // Only workers below the top are scanned. days*2 > workingDays means strictly more than half:
    // with 21 or with 20 working days, a worker needs 11.
    for (size_t i = top; i < all.size(); ++i)
        if (all[i].days * 2 > workingDays)
            regular.push_back(i);
    // all is sorted by amount descending, so the last RankedWorkers regulars are the lowest
    // earners. lowFrom skips the higher ones, or none when there are no more than RankedWorkers.
    const size_t lowFrom = regular.size() > size_t(RankedWorkers) ? regular.size() - RankedWorkers : 0;
    std::vector<size_t> shown;
    // shown lists the top first, then the low group, still in descending amount order. Position
    // top is where the second group begins.
    for (size_t i = 0; i < top; ++i)
        shown.push_back(i);
    for (size_t k = lowFrom; k < regular.size(); ++k)
        shown.push_back(regular[k]);

    DashboardChart c;
    ChartTable &t = c.table;
    t.kind = ChartTable::Kind::Bars;
    t.title = caption(DashboardKind::Workers);
    t.subtitle = subtitle(periodText(filter.period), filterText(db, filter, names, true));
    t.emptyText = kNoPieceWork;
    t.valueTitles[0] = QStringLiteral("金额（元）");
    // The number of low workers actually shown, 0 when no one qualified.
    const int lowCount = int(shown.size() - top);
    // Integer division gives the stated threshold: 21 working days reads as more than 10.
    const QString half = QStringLiteral("出勤超过工作日半数（%1天中多于%2天）").arg(workingDays).arg(workingDays / 2);
    // Three notes: every worker fits in the ranking, no regular worker is outside it, or both
    // groups are shown. No note is added when there are no workers.
    if (all.size() <= size_t(RankedWorkers) && !all.empty())
        t.notes << QStringLiteral("全部%1名员工，金额从高到低").arg(all.size());
    else if (!all.empty() && lowCount == 0)
        t.notes << QStringLiteral("金额最高的%1名员工；其余员工中没有%2的").arg(top).arg(half);
    else if (!all.empty())
        t.notes << QStringLiteral("金额最高的%1名员工；%2的员工中金额最低的%3名").arg(top).arg(half).arg(lowCount);
    t.accentName = QStringLiteral("出勤过半、金额最低");
    ChartSeries amount = series(QStringLiteral("金额"), DisplayFormats::Amount);
    QStringList labels, codes;
    for (size_t i : shown) {
        labels << all[i].name;
        codes << all[i].code;
    }
    // Equal names among the shown workers get their codes added, so bars stay distinct.
    t.categories = distinctLabels(labels, codes);
    QList<std::optional<PieceworkFilter>> links;
    for (qsizetype k = 0; k < qsizetype(shown.size()); ++k) {
        const WorkerLine &w = all[shown[size_t(k)]];
        // Positions from top onwards form the low group: they are accented and get a different
        // rank text.
        const bool low = k >= qsizetype(top);
        if (low)
            t.accented << int(k);
        amount.values << w.je;
        t.categoryTips << QStringLiteral("[%1]%2 %3 出勤%4天").arg(w.code, w.name, w.depart).arg(w.days);
        t.rows << QVariantList{low ? QStringLiteral("出勤过半金额最低") : QStringLiteral("金额最高"),
                               w.code, w.name, w.depart, w.days, w.sl, w.je};
        PieceworkFilter f = base;
        // Each bar and row opens that worker's records within the base filter.
        f.wkcode = w.code;
        links << f;
    }
    t.series = {amount};
    t.columns = {column(QStringLiteral("rank"), QStringLiteral("排名"), 120),
                 column(QStringLiteral("wkcode"), QStringLiteral("员工代码"), 80),
                 column(QStringLiteral("wkname"), QStringLiteral("员工姓名"), 80),
                 column(QStringLiteral("bmname"), QStringLiteral("部门名称"), 100),
                 column(QStringLiteral("days"), QStringLiteral("出勤天数"), 70, QStringLiteral("0")),
                 column(QStringLiteral("sl"), QStringLiteral("数量"), 100, DisplayFormats::Quantity),
                 column(QStringLiteral("je"), QStringLiteral("金额"), 110, DisplayFormats::Amount)};
    c.barLinks = {links};
    c.rowLinks = links;
    return c;
}

// --- 工序金额

DashboardChart processes(const QSqlDatabase &db, const DashboardFilter &filter, const PieceworkNames &names)
{
    const PieceworkFilter base = registerFilter(filter);
    RecordSet summary;
    PieceworkSummary::run(db, SummaryMode::ByProcess, base, summary);
    struct Line {
        QString gzcode, gzname, gxcode, gxname, unit;
        double sl = 0, je = 0;
    };
    std::vector<Line> lines;
    double total = 0;
    for (int row = 0; row < summary.rowCount(); ++row) {
        Line l;
        l.gzcode = summary.value(row, QStringLiteral("gzcode")).toString();
        l.gzname = summary.value(row, QStringLiteral("gzname")).toString();
        l.gxcode = summary.value(row, QStringLiteral("gxcode")).toString();
        l.gxname = summary.value(row, QStringLiteral("gxname")).toString();
        l.unit = summary.value(row, QStringLiteral("unit")).toString();
        l.sl = RoundFixed(4, summary.value(row, QStringLiteral("sl")).toDouble());
        l.je = RoundMoney(summary.value(row, QStringLiteral("je")).toDouble());
        // The total sums the already rounded amounts, so the shares are measured against the
        // numbers shown in the rows.
        total += l.je;
        lines.push_back(l);
    }
    total = RoundMoney(total);
    // stable_sort keeps the summary's order among equal amounts.
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.je > b.je; });

    DashboardChart c;
    ChartTable &t = c.table;
    t.kind = ChartTable::Kind::Bars;
    t.title = caption(DashboardKind::Processes);
    t.subtitle = subtitle(periodText(filter.period), filterText(db, filter, names, true));
    t.emptyText = kNoPieceWork;
    t.valueTitles[0] = QStringLiteral("金额（元）");
    ChartSeries amount = series(QStringLiteral("金额"), DisplayFormats::Amount);
    // One spec chosen: its processes by name; otherwise each bar names its spec too.
    const bool oneSpec = !filter.gzcode.isEmpty();
    // Up to DrawnProcesses bars are drawn, but only when at least two processes would remain. A
    // single leftover process is drawn itself rather than as a one-item rest bar.
    const size_t drawn = lines.size() > size_t(DrawnProcesses) + 1 ? size_t(DrawnProcesses) : lines.size();
    QStringList labels, codes;
    QList<std::optional<PieceworkFilter>> links, rowLinks;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line &l = lines[i];
        const QString name = l.gxname.isEmpty() ? l.gxcode : l.gxname;
        const QString spec = l.gzname.isEmpty() ? l.gzcode : l.gzname;
        // A row link narrows to one spec and one process; a drawn bar reuses the same filter.
        PieceworkFilter f = base;
        f.gzcode = l.gzcode;
        f.gxcodes = QStringList{l.gxcode};
        rowLinks << f;
        // Share of the total in percent, to one decimal: 250 of 1000 gives 25.0. A zero total
        // gives 0 instead of dividing.
        const double share = total != 0 ? RoundFixed(1, l.je * 100 / total) : 0;
        t.rows << QVariantList{spec, l.gxcode, l.gxname, l.unit, l.sl, l.je, share};
        // Every process gets a table row, but only the first drawn ones get a bar.
        if (i >= drawn)
            continue;
        labels << (oneSpec ? name : spec + QStringLiteral("·") + name);
        // The spec/process code pair tells bars apart when distinctLabels meets equal labels.
        codes << l.gzcode + QLatin1Char('/') + l.gxcode;
        amount.values << l.je;
        t.categoryTips << QStringLiteral("%1 %2（%3%）").arg(spec, name, FormatFloat(share, QStringLiteral("0.0")));
        links << f;
    }
    t.categories = distinctLabels(labels, codes);
    // The rest bar sums the undrawn amounts. It stands for no single spec and process, so its link
    // is empty.
    if (drawn < lines.size()) {
        double rest = 0;
        for (size_t i = drawn; i < lines.size(); ++i)
            rest += lines[i].je;
        rest = RoundMoney(rest);
        const QString label = QStringLiteral("其余%1道工序").arg(lines.size() - drawn);
        t.categories << label;
        t.categoryTips << label + QStringLiteral("（%1%）").arg(
                                      FormatFloat(total != 0 ? rest * 100 / total : 0, QStringLiteral("0.0")));
        amount.values << rest;
        links << std::nullopt;
        t.notes << QStringLiteral("金额最大的%1道工序各占一条，其余%2道合为一条；每道工序的数字见数据表")
                       .arg(drawn)
                       .arg(lines.size() - drawn);
    }
    t.series = {amount};
    t.columns = {totalLabel(column(QStringLiteral("gzname"), QStringLiteral("产品规格"), 100)),
                 column(QStringLiteral("gxcode"), QStringLiteral("工序代码"), 70),
                 column(QStringLiteral("gxname"), QStringLiteral("工序名称"), 160),
                 column(QStringLiteral("unit"), QStringLiteral("单位"), 50),
                 sumColumn(QStringLiteral("sl"), QStringLiteral("数量"), 100, DisplayFormats::Quantity),
                 sumColumn(QStringLiteral("je"), QStringLiteral("金额"), 110, DisplayFormats::Amount),
                 column(QStringLiteral("share"), QStringLiteral("占比(%)"), 70, QStringLiteral("0.0"))};
    c.barLinks = {links};
    c.rowLinks = rowLinks;
    return c;
}

// --- 生产单进度

DashboardChart order(const QSqlDatabase &db, const DashboardFilter &filter, const PieceworkNames &names)
{
    DashboardChart c;
    ChartTable &t = c.table;
    t.kind = ChartTable::Kind::Bars;
    t.title = caption(DashboardKind::Order);
    t.valueTitles[0] = QStringLiteral("数量");
    // Without an order there is nothing to measure, so an empty chart is returned with a prompt as
    // its empty text.
    if (filter.orderno.isEmpty()) {
        t.subtitle = subtitle(periodText(filter.period), filterText(db, filter, names, true));
        t.emptyText = QStringLiteral("请先选择生产单");
        return c;
    }
    // Everything done for the order up to the end of the period.
    PieceworkFilter base = registerFilter(filter);
    // The period starts at a fixed early date, so all work on the order before the chosen period
    // counts towards progress.
    base.period = Period::days(QDate(1900, 1, 1), filter.period.last);
    struct Line {
        QString gzcode, gxcode;
        double sl = 0, je = 0;
        QDate first;
    };
    std::vector<Line> lines;
    QDate first;
    for (const PieceworkSummary::ProcessTotal &p : PieceworkSummary::processTotals(db, base)) {
        const Line l{p.gzcode, p.gxcode, RoundFixed(4, p.sl), RoundMoney(p.je), p.first};
        // first tracks the earliest valid first date across all processes; it later starts every
        // link's period.
        if (l.first.isValid() && (!first.isValid() || l.first < first))
            first = l.first;
        lines.push_back(l);
    }
    // When the quantity is absent, there is no target series, the quantity column is empty and
    // there is no rate.
    const std::optional<double> ordered = PieceworkOrders::quantity(db, filter.orderno);
    t.subtitle = subtitle(QStringLiteral("截至") + dayText(filter.period.last), filterText(db, filter, names, true));
    t.emptyText = QStringLiteral("生产单%1截至%2没有计件数据").arg(filter.orderno, dayText(filter.period.last));
    if (!ordered)
        t.notes << QStringLiteral("生产单数量未知，图中只有已完成的数量");
    else
        t.notes << QStringLiteral("生产单数量%1").arg(FormatFloat(*ordered, DisplayFormats::Quantity));

    ChartSeries done = series(QStringLiteral("已完成数量"), DisplayFormats::Quantity);
    ChartSeries target = series(QStringLiteral("生产单数量"), DisplayFormats::Quantity);
    const bool oneSpec = !filter.gzcode.isEmpty();
    QStringList labels, codes;
    QList<std::optional<PieceworkFilter>> links;
    for (const Line &l : lines) {
        const QString spec = names.specName(l.gzcode).isEmpty() ? l.gzcode : names.specName(l.gzcode);
        const QString gxname = names.processName(l.gzcode, l.gxcode);
        const QString name = gxname.isEmpty() ? l.gxcode : gxname;
        labels << (oneSpec ? name : spec + QStringLiteral("·") + name);
        codes << l.gzcode + QLatin1Char('/') + l.gxcode;
        t.categoryTips << spec + QLatin1Char(' ') + name;
        done.values << l.sl;
        // The target bar repeats the order quantity beside each process's done bar.
        if (ordered)
            target.values << *ordered;
        QVariant rate;
        // Rate in percent, to one decimal: 30 done of 120 ordered gives 25.0. It stays null when
        // the quantity is unknown or 0.
        if (ordered && *ordered != 0)
            rate = RoundFixed(1, l.sl * 100 / *ordered);
        t.rows << QVariantList{spec, l.gxcode, gxname, names.unit(l.gzcode, l.gxcode), l.sl,
                               ordered ? QVariant(*ordered) : QVariant(), rate};
        PieceworkFilter f = base;
        // Links cover the order's work from its earliest record to the period end, not from the
        // fixed early date.
        f.period = Period::days(first, filter.period.last);
        f.gzcode = l.gzcode;
        f.gxcodes = QStringList{l.gxcode};
        links << f;
    }
    t.categories = distinctLabels(labels, codes);
    t.series = {done};
    c.barLinks = {links};
    // The target series and its link list are added together, so barLinks keeps one list per
    // series.
    if (ordered) {
        t.series << target;
        c.barLinks << links;
    }
    t.columns = {column(QStringLiteral("gzname"), QStringLiteral("产品规格"), 100),
                 column(QStringLiteral("gxcode"), QStringLiteral("工序代码"), 70),
                 column(QStringLiteral("gxname"), QStringLiteral("工序名称"), 160),
                 column(QStringLiteral("unit"), QStringLiteral("单位"), 50),
                 column(QStringLiteral("sl"), QStringLiteral("已完成数量"), 100, DisplayFormats::Quantity),
                 column(QStringLiteral("qty"), QStringLiteral("生产单数量"), 100, DisplayFormats::Quantity),
                 column(QStringLiteral("rate"), QStringLiteral("完成率(%)"), 80, QStringLiteral("0.0"))};
    c.rowLinks = links;
    return c;
}

// --- 部门工资

int monthKey(int year, int month)
{
    // Turns a month into one ordered integer: month 3 of year Y is Y*100+3, so month 12 of one
    // year sorts below month 1 of the next.
    return year * 100 + month;
}

DashboardChart departments(const QSqlDatabase &db, const DashboardFilter &filter, const PieceworkNames &names)
{
    QString refusal;
    // An empty wageItem falls back to the default item. A name or column is resolved to its
    // column, and refusal is set when nothing matches.
    const QString item =
        wageItemColumn(db, filter.wageItem.isEmpty() ? defaultWageItem(db) : filter.wageItem, &refusal);
    // Only an explicitly chosen item that does not resolve is an error. With no numeric items at
    // all, the chart is shown empty with the refusal text.
    if (item.isEmpty() && !filter.wageItem.isEmpty())
        throw AppError(refusal);
    // For the valid period that build checks, wageMonths is not empty, so months.first() and
    // months.last() below have values.
    const QList<std::pair<int, int>> months = wageMonths(filter.period);

    DashboardChart c;
    ChartTable &t = c.table;
    t.kind = ChartTable::Kind::StackedColumns;
    t.title = caption(DashboardKind::Departments);
    const auto monthText = [](const std::pair<int, int> &m) {
        return QStringLiteral("%1年%2月").arg(m.first).arg(m.second);
    };
    // The display name of the resolved column; it stays empty if no numeric item has that column.
    QString itemName;
    for (const WageItem &i : wageItems(db))
        if (SameCode(i.fname, item))
            itemName = i.xmname;
    // Spec and order are cleared so the subtitle does not claim filters that wages ignore.
    DashboardFilter shown = filter;
    shown.gzcode.clear();
    shown.orderno.clear();
    t.subtitle = subtitle(QStringLiteral("工资月份：") + monthText(months.first()) + QStringLiteral("至") +
                              monthText(months.last()),
                          filterText(db, shown, names, false));
    t.valueTitles[0] = itemName.isEmpty() ? QStringLiteral("金额（元）") : itemName + QStringLiteral("（元）");
    if (item.isEmpty()) {
        t.emptyText = refusal;
        return c;
    }
    t.notes << QStringLiteral("工资项目：%1；按员工现在所属的部门").arg(itemName);
    t.emptyText = QStringLiteral("所选月份没有保存的工资数据");

    // Sums per department and month; the department is the worker's current one, as in the wage
    // summary. The year range lets the month index narrow the rows.
    const std::pair<int, int> from = months.first(), to = months.last();
    // Example: months 11 of year Y through 2 of year Y+1 bind y1=Y, y2=Y+1, k1=Y*100+11 and
    // k2=(Y+1)*100+2.
    QVariantMap binds{{QStringLiteral(":y1"), from.first},  {QStringLiteral(":y2"), to.first},
                      {QStringLiteral(":k1"), monthKey(from.first, from.second)},
                      {QStringLiteral(":k2"), monthKey(to.first, to.second)}};
    // The column name is written into the text, since identifiers cannot be bound as parameters.
    // It passes through checkedItemColumn and CheckedIdentifier first.
    QString sql = QStringLiteral("select w.bmcode,d.xyear,d.xmonth,sum(d.%1) from gzdata d"
                                 " inner join worker w on w.wkcode=d.wkcode"
                                 " where d.xyear>=:y1 and d.xyear<=:y2 and d.xyear*100+d.xmonth>=:k1"
                                 " and d.xyear*100+d.xmonth<=:k2")
                      .arg(CheckedIdentifier(WageItems::checkedItemColumn(item)));
    // The department filter compares the worker's current bmcode, which is also what the query
    // groups by.
    if (!filter.bmcode.isEmpty()) {
        sql += QStringLiteral(" and w.bmcode=:bm");
        binds.insert(QStringLiteral(":bm"), filter.bmcode);
    }
    sql += QStringLiteral(" group by w.bmcode,d.xyear,d.xmonth");
    // Maps each month key to its position in months, which indexes every per-month list.
    QHash<int, int> monthIndex;
    for (qsizetype i = 0; i < months.size(); ++i)
        monthIndex.insert(monthKey(months[i].first, months[i].second), int(i));
    struct Depart {
        QString code;
        QList<double> values;
        QList<bool> saved; // the month has wage records of the department
        double total = 0;
    };
    QList<Depart> departs;
    QHash<QString, qsizetype> byCode;
    // monthSaved marks months that have any records at all, so tips can flag the months without
    // wage data.
    QList<bool> monthSaved(months.size(), false);
    {
        RowReader r(db, sql, binds);
        while (r.next()) {
            const QString code = r.value(0).toString();
            const int m = monthIndex.value(monthKey(r.value(1).toInt(), r.value(2).toInt()), -1);
            // Rows whose month is not among the listed months are ignored.
            if (m < 0)
                continue;
            // Departments are merged under CodeKey, so codes that give the same key share one
            // entry and their sums add up.
            qsizetype d = byCode.value(CodeKey(code), -1);
            if (d < 0) {
                d = departs.size();
                byCode.insert(CodeKey(code), d);
                departs << Depart{code, QList<double>(months.size(), 0.0), QList<bool>(months.size(), false), 0};
            }
            // Adding rather than assigning lets several result rows for one key and month
            // accumulate; each step is rounded.
            departs[d].values[m] = RoundMoney(departs[d].values[m] + r.value(3).toDouble());
            departs[d].saved[m] = true;
            monthSaved[m] = true;
        }
    }
    // With no wage rows, the chart keeps no categories and shows its empty text.
    if (departs.isEmpty())
        return c;
    for (Depart &d : departs) {
        for (double v : d.values)
            d.total += v;
        d.total = RoundMoney(d.total);
    }
    // Code order fixes both the row order and the order of the drawn series.
    std::sort(departs.begin(), departs.end(),
              [](const Depart &a, const Depart &b) { return CompareCodes(a.code, b.code) < 0; });
    const auto departName = [&](const QString &code) {
        // Workers without a department are summed under an empty code, which gets a fixed label.
        if (code.isEmpty())
            return QStringLiteral("未分部门");
        const QString n = names.departName(code);
        return n.isEmpty() ? code : n;
    };

    for (const auto &m : months)
        t.categories << QStringLiteral("%1-%2").arg(m.first).arg(m.second, 2, 10, QLatin1Char('0'));
    for (qsizetype m = 0; m < months.size(); ++m)
        t.categoryTips << monthText(months[m]) + (monthSaved[m] ? QString() : QStringLiteral("（无工资数据）"));

    // The largest departments one by one (in code order), the rest together.
    QList<qsizetype> order(departs.size());
    for (qsizetype i = 0; i < departs.size(); ++i)
        order[i] = i;
    // stable_sort on the code-ordered list ranks by total and breaks ties by code.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return departs[a].total > departs[b].total; });
    // As with processes, a single leftover department is drawn on its own rather than as an
    // "other" segment.
    const qsizetype drawnCount = departs.size() > DrawnDepartments + 1 ? DrawnDepartments : departs.size();
    QList<bool> drawn(departs.size(), false);
    // drawn is indexed by position in departs, so the series loop below can stay in code order.
    for (qsizetype i = 0; i < drawnCount; ++i)
        drawn[order[i]] = true;

    // Wages know neither specs nor orders: a bar opens the department's records of its month.
    const auto link = [](const QString &bmcode, const QDate &firstDay, const QDate &lastDay) {
        PieceworkFilter f;
        f.period = Period::days(firstDay, lastDay);
        f.bmcode = bmcode;
        return f;
    };
    const QDate spanFirst(from.first, from.second, 1);
    // The last day of the final month: the first day, moved one month on, then one day back. For
    // month 2 of a non-leap year, that is the 28th.
    const QDate spanLast = QDate(to.first, to.second, 1).addMonths(1).addDays(-1);
    QStringList labels, codes;
    ChartSeries rest = series(QStringLiteral("其他部门"), DisplayFormats::Amount);
    rest.values = QList<double>(months.size(), 0.0);
    for (qsizetype i = 0; i < departs.size(); ++i) {
        const Depart &d = departs[i];
        // A month without records of the department is empty in the numbers, not 0.
        QVariantList row{d.code, departName(d.code)};
        for (qsizetype m = 0; m < months.size(); ++m)
            row << (d.saved[m] ? QVariant(d.values[m]) : QVariant());
        row << d.total;
        t.rows << row;
        // Every row links to all of the department's records over the whole month span, whether
        // the department is drawn or not.
        c.rowLinks << link(d.code, spanFirst, spanLast);
        if (!drawn[i]) {
            // Undrawn departments add into the rest series month by month; a month without records
            // counts as 0 here.
            for (qsizetype m = 0; m < months.size(); ++m)
                rest.values[m] = RoundMoney(rest.values[m] + d.values[m]);
            continue;
        }
        labels << departName(d.code);
        codes << d.code;
        // The name is set after the loop, once all drawn labels are known and can be made
        // distinct.
        ChartSeries s = series(QString(), DisplayFormats::Amount);
        s.values = d.values;
        t.series << s;
        QList<std::optional<PieceworkFilter>> links;
        for (const auto &m : months) {
            const QDate first(m.first, m.second, 1);
            // One link per month: the department's records from the first to the last day of that
            // month.
            links << link(d.code, first, first.addMonths(1).addDays(-1));
        }
        c.barLinks << links;
    }
    const QStringList seriesNames = distinctLabels(labels, codes);
    // seriesNames has one entry per drawn department, in the same order as t.series here, before
    // the rest series is appended.
    for (qsizetype s = 0; s < t.series.size(); ++s)
        t.series[s].name = seriesNames[s];
    if (drawnCount < departs.size()) {
        t.series << rest;
        // The other-departments segment gets a list of empty links, one per month, which keeps
        // barLinks aligned with the series.
        c.barLinks << QList<std::optional<PieceworkFilter>>(months.size());
        t.notes << QStringLiteral("%1最大的%2个部门各占一段，其余%3个部门合为“其他部门”")
                       .arg(itemName)
                       .arg(drawnCount)
                       .arg(departs.size() - drawnCount);
    }
    t.columns = {column(QStringLiteral("bmcode"), QStringLiteral("部门代码"), 70),
                 totalLabel(column(QStringLiteral("bmname"), QStringLiteral("部门名称"), 100))};
    for (qsizetype m = 0; m < months.size(); ++m)
        t.columns << sumColumn(QStringLiteral("m%1").arg(monthKey(months[m].first, months[m].second)), t.categories[m],
                               90, DisplayFormats::Amount);
    t.columns << sumColumn(QStringLiteral("total"), QStringLiteral("合计"), 100, DisplayFormats::Amount);
    return c;
}

} // namespace

// Returned in kKinds order.
QList<DashboardKind> kinds()
{
    QList<DashboardKind> out;
    for (const KindInfo &k : kKinds)
        out << k.kind;
    return out;
}

// Empty for a kind that kKinds does not list.
QString caption(DashboardKind kind)
{
    for (const KindInfo &k : kKinds)
        if (k.kind == kind)
            return QString::fromUtf8(k.caption);
    return QString();
}

QString name(DashboardKind kind)
{
    for (const KindInfo &k : kKinds)
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    return QString();
}

// Exact, case-sensitive match on the name. kind is written only on a match and must then point to
// a value.
bool kindFromName(const QString &text, DashboardKind *kind)
{
    for (const KindInfo &k : kKinds)
        if (text == QLatin1String(k.name)) {
            *kind = k.kind;
            return true;
        }
    return false;
}

// Keeps only items that are not text, the ones whose columns can be summed and charted.
QList<WageItem> wageItems(const QSqlDatabase &db)
{
    QList<WageItem> numeric;
    for (const WageItem &i : WageItems::list(db))
        if (!i.isText())
            numeric << i;
    return numeric;
}

// Prefers the item named by kNetPay, then the first numeric item; empty when there is none.
QString defaultWageItem(const QSqlDatabase &db)
{
    const QList<WageItem> items = wageItems(db);
    for (const WageItem &i : items)
        if (i.xmname == kNetPay)
            return i.fname;
    return items.isEmpty() ? QString() : items.first().fname;
}

// Accepts a column name, compared with SameCode, or an exact item name, and returns the column. On
// no match it returns empty and writes refusal, which must then point to a string.
QString wageItemColumn(const QSqlDatabase &db, const QString &columnOrName, QString *refusal)
{
    const QList<WageItem> items = wageItems(db);
    for (const WageItem &i : items)
        if (SameCode(i.fname, columnOrName) || i.xmname == columnOrName)
            return i.fname;
    if (columnOrName.isEmpty())
        *refusal = QStringLiteral("没有数值型的工资项目，请先在“工资项目定义”中增加");
    else
        *refusal = QStringLiteral("“%1”不是数值型的工资项目").arg(columnOrName);
    return QString();
}

// Lists at least twelve months, ending at the month of the period's last day: a shorter period is
// extended backward, and a longer one is kept whole.
QList<std::pair<int, int>> wageMonths(const Period &period)
{
    const QDate last(period.last.year(), period.last.month(), 1);
    QDate first(period.first.year(), period.first.month(), 1);
    // Example: a period inside month 5 yields month 6 of the previous year through month 5, which
    // is 12 entries.
    if (first > last.addMonths(-11))
        first = last.addMonths(-11);
    QList<std::pair<int, int>> months;
    for (QDate m = first; m <= last; m = m.addMonths(1))
        months << std::pair<int, int>{m.year(), m.month()};
    return months;
}

// Carries period, department, spec and order; worker and processes stay empty for the chart
// builders to set per link.
PieceworkFilter registerFilter(const DashboardFilter &filter)
{
    PieceworkFilter f;
    f.period = filter.period;
    f.bmcode = filter.bmcode;
    f.gzcode = filter.gzcode;
    f.orderno = filter.orderno;
    return f;
}

DashboardChart build(const QSqlDatabase &db, DashboardKind kind, const DashboardFilter &filter)
{
    // A reversed period is rejected before any query runs.
    if (!filter.period.isValid())
        throw AppError(QStringLiteral("起始日期不能晚于终止日期"));
    // Names are loaded once and shared by the chart builders for their labels.
    const PieceworkNames names = PieceworkNames::load(db);
    switch (kind) {
    case DashboardKind::Daily:
        return daily(db, filter, names);
    case DashboardKind::Workers:
        return workers(db, filter, names);
    case DashboardKind::Processes:
        return processes(db, filter, names);
    case DashboardKind::Order:
        return order(db, filter, names);
    case DashboardKind::Departments:
        return departments(db, filter, names);
    }
    // Reached only for a kind value outside the enumerators; it returns an empty chart.
    return {};
}

} // namespace Dashboard
