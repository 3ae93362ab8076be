#include "piecework/PieceworkSummary.h"

#include "store/CodeIds.h"
#include "store/CodeKey.h"
#include "store/Csv.h"

#include "piecework/PieceworkNames.h"
#include "store/DbDate.h"
#include "store/Dialect.h"
#include "store/DisplayFormat.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/PieceTotals.h"
#include "store/RecordSet.h"
#include "store/RowReader.h"
#include "store/TextHash.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>

namespace PieceworkSummary {

namespace {

struct ModeInfo {
    const char *caption;
    const char *name;    // on the command line
    const char *columns; // selected in this order
    const char *groups;  // grouped by
    const char *sort;
};

// By date groups by the day: a record stored without its time of day ("2015-01-05", from
// another tool) belongs to the same row as one stored at 00:00:00.
const std::array<ModeInfo, 5> kModes = {{
    {"按日期", "date", "date(dt) as dt", "date(dt)", "dt"},
    {"按人员", "worker", "wkcode", "wkcode", "bmcode,wkcode"},
    {"按产品", "spec", "gzcode", "gzcode", "gzcode"},
    {"按工序", "process", "gzcode,gxcode", "gzcode,gxcode", "gzcode,gxcode"},
    {"按人员+工序", "worker+process", "wkcode,gzcode,gxcode", "wkcode,gzcode,gxcode", "bmcode,wkcode,gzcode,gxcode"},
}};

const ModeInfo &info(SummaryMode mode)
{
    return kModes[size_t(mode)];
}

struct Grouped {
    QVariant dt;
    QString wk, gz, gx;
    double sl = 0, je = 0;
    QString kind;          // rework and deductions apart, where the mode lists by process
    double jbsl = 0, jbje = 0; // the overtime part of sl and je
    bool split = false;    // rework or deductions were taken out of it
};

bool listsByProcess(SummaryMode mode)
{
    return mode == SummaryMode::ByProcess || mode == SummaryMode::ByWorkerProcess;
}

QString keyOf(const Grouped &g)
{
    return (g.dt.isValid() ? g.dt.toString().left(10) : QString()) + QLatin1Char('\x1f') + CodeKey(g.wk) +
           QLatin1Char('\x1f') + CodeKey(g.gz) + QLatin1Char('\x1f') + CodeKey(g.gx);
}

// Overtime, rework and deductions are few: they are read from their own records (the indexes
// ix_jjdata_jb and ix_jjdata_rk) and laid over the grouped rows, which the month totals may
// have given. Where the mode lists by process, rework and each reason of deduction become rows
// of their own, taken out of the ordinary row; every mode gets the overtime part of each row.
void layApart(const QSqlDatabase &db, SummaryMode mode, const PieceworkFilter &filter, std::vector<Grouped> &rows)
{
    const bool byKind = listsByProcess(mode);
    const QString groups = QString::fromLatin1(info(mode).groups);
    const QString sums = QStringLiteral(",coalesce(sum(sl),0),coalesce(sum(je),0),"
                                        "coalesce(sum(case when jbkind<>0 then sl else 0 end),0),"
                                        "coalesce(sum(case when jbkind<>0 then je else 0 end),0) from jjdata");
    // Each statement names one kind as its partial index does ("jbkind<>0", "rkind<>0"), so that
    // it reads that index's few records: the two kinds joined by "or" would read every record
    // of the period. Rework and deductions (with or without overtime) by kind and reason, then
    // the ordinary records made in overtime.
    struct Part {
        QString sql;
        QVariantMap binds;
    };
    std::vector<Part> parts;
    const auto add = [&](const QString &kindColumns, const QString &condition, const QString &groupsToo) {
        Part p;
        p.sql = QStringLiteral("select ") + QString::fromLatin1(info(mode).columns) + kindColumns + sums +
                PieceworkRecords::whereClause(filter, &p.binds) + condition + QStringLiteral(" group by ") + groups +
                groupsToo;
        parts.push_back(std::move(p));
    };
    if (byKind) {
        add(QStringLiteral(",rkind,reason"), QStringLiteral(" and rkind<>0"), QStringLiteral(",rkind,reason"));
        add(QStringLiteral(",0,null"), QStringLiteral(" and jbkind<>0 and rkind=0"), QString());
    } else {
        add(QStringLiteral(",0,null"), QStringLiteral(" and jbkind<>0"), QString());
    }
    const bool byDate = mode == SummaryMode::ByDate;
    const bool byWorker = mode == SummaryMode::ByWorker || mode == SummaryMode::ByWorkerProcess;
    const bool bySpec = mode != SummaryMode::ByDate && mode != SummaryMode::ByWorker;
    // The grouped rows by key, made when the first record of a kind comes: most periods have few
    // or none.
    QHash<QString, size_t> at;
    const auto find = [&](const Grouped &g) {
        if (at.isEmpty() && !rows.empty()) {
            at.reserve(qsizetype(rows.size()));
            for (size_t i = 0; i < rows.size(); ++i)
                at.insert(keyOf(rows[i]), i);
        }
        return at.constFind(keyOf(g));
    };
    std::vector<Grouped> extra;
    for (const Part &part : parts) {
        RowReader r(db, part.sql, part.binds);
        while (r.next()) {
            int c = 0;
            Grouped g;
            if (byDate)
                g.dt = r.value(c++);
            if (byWorker)
                g.wk = r.value(c++).toString();
            if (bySpec)
                g.gz = r.value(c++).toString();
            if (byKind)
                g.gx = r.value(c++).toString();
            const int rkind = r.value(c++).toInt();
            const QString reason = r.value(c++).toString();
            const double sl = r.value(c++).toDouble();
            const double je = r.value(c++).toDouble();
            g.jbsl = r.value(c++).toDouble();
            g.jbje = r.value(c++).toDouble();
            const auto base = find(g);
            if (base == at.cend())
                continue; // not in the rows: the records changed between the two readings
            Grouped &b = rows[*base];
            if (rkind == 0) {
                b.jbsl += g.jbsl;
                b.jbje += g.jbje;
                continue;
            }
            b.split = true;
            b.sl = RoundFixed(PieceworkRecords::QuantityDecimals, b.sl - sl);
            b.je = RoundMoney(b.je - je);
            g.dt = b.dt;
            g.kind = PieceworkRecords::kindNote(rkind, reason);
            g.sl = sl;
            g.je = RoundMoney(je);
            extra.push_back(std::move(g));
        }
    }
    // An ordinary row with nothing left was rework or deductions only.
    std::erase_if(rows, [](const Grouped &g) {
        return g.split && g.sl == 0 && g.je == 0 && g.jbsl == 0;
    });
    for (Grouped &g : extra)
        rows.push_back(std::move(g));
    for (Grouped &g : rows) {
        g.jbsl = RoundFixed(PieceworkRecords::QuantityDecimals, g.jbsl);
        g.jbje = RoundMoney(g.jbje);
    }
}

// The totals rows the period's sums come from: "from ..." giving wkcode, gzcode, gxcode, sl, je
// and odd of jjsum for the whole months of the period, and of the records for the days before
// the first whole month and after the last, counted the way the totals count them. Empty when
// the totals cannot answer (see totalsSql).
QString totalsSource(SummaryMode mode, const PieceworkFilter &filter, QVariantMap *binds)
{
    const Period whole = PieceTotals::wholeMonths(filter.period);
    // The totals know neither orders nor provisional prices: such a summary comes from the records.
    if (mode == SummaryMode::ByDate || !whole.isValid() || !filter.orderno.isEmpty() || filter.provisionalOnly)
        return QString();
    const QDate after = whole.last.addDays(1);
    binds->insert(QStringLiteral(":mfrom"), PieceTotals::monthKey({whole.first.year(), whole.first.month()}));
    binds->insert(QStringLiteral(":mto"), PieceTotals::monthKey({after.year(), after.month()}));
    const QString months = QStringLiteral(" from jjsum where ym >= :mfrom and ym < :mto") +
                           PieceworkRecords::codeConditions(filter, binds, QStringLiteral("m"));
    QStringList edges;
    const auto edge = [&](const Period &days, const QString &prefix) {
        days.bindInto(binds, prefix);
        edges << QStringLiteral("select wkcode,gzcode,gxcode,%1 as sl,%2 as je,%3 as odd from jjdata where ")
                         .arg(PieceTotals::quantityUnits(), PieceTotals::amountFen(), PieceTotals::oddRecord()) +
                     Period::condition(QStringLiteral("dt"), prefix) +
                     PieceworkRecords::codeConditions(filter, binds, prefix);
    };
    if (filter.period.first < whole.first)
        edge(Period::days(filter.period.first, whole.first.addDays(-1)), QStringLiteral("h"));
    if (whole.last < filter.period.last)
        edge(Period::days(after, filter.period.last), QStringLiteral("t"));
    if (edges.isEmpty())
        return months;
    return QStringLiteral(" from (select wkcode,gzcode,gxcode,sl,je,odd") + months + QStringLiteral(" union all ") +
           edges.join(QStringLiteral(" union all ")) + QStringLiteral(") parts");
}

// The totals rows summed here rather than by a group by: SQLite would sort every row of the
// period (a year holds a few hundred thousand) to group them, while here a row costs a look-up
// of its codes' numbers, mostly not even that (a worker's rows follow one another), and one of
// the numbers together. Codes are grouped as the database groups them (CodeKey: A-Z as a-z,
// nothing else), each kept as it was first met. False when the rows need the records instead:
// a record the totals cannot hold (odd), a cell of another kind than the totals keep, or a sum
// beyond a 64-bit whole number.
bool sumTotalsHere(const QSqlDatabase &db, SummaryMode mode, const QString &source, const QVariantMap &binds,
                   std::vector<Grouped> *out)
{
    const bool byWorker = mode == SummaryMode::ByWorker || mode == SummaryMode::ByWorkerProcess;
    const bool bySpec = mode != SummaryMode::ByDate && mode != SummaryMode::ByWorker;
    const bool byProcess = listsByProcess(mode);
    const QString groups = QString::fromLatin1(info(mode).groups);
    const int keys = int(groups.count(QLatin1Char(','))) + 1;
    RowReader r(db, QStringLiteral("select ") + groups + QStringLiteral(",sl,je,odd") + source, binds);
    struct Sum {
        std::array<quint32, 3> codes{};
        qint64 sl = 0, je = 0;
    };
    std::vector<Sum> sums;
    std::array<CodeIds, 3> ids;
    std::unordered_map<quint64, quint32> at; // by the codes' numbers, 21 bits each
    quint64 lastKey = 0;
    quint32 last = 0;
    const auto whole = [&r](int column, qint64 *v) {
        const RowReader::Cell c = r.cell(column);
        *v = c.integer;
        return c.kind == RowReader::Cell::Integer;
    };
    while (r.next()) {
        qint64 sl = 0, je = 0, odd = 0;
        if (!whole(keys, &sl) || !whole(keys + 1, &je) || !whole(keys + 2, &odd) || odd != 0)
            return false;
        std::array<quint32, 3> codes{};
        quint64 key = 0;
        for (int c = 0; c < keys; ++c) {
            const RowReader::Cell cell = r.cell(c);
            if (cell.kind != RowReader::Cell::Text)
                return false;
            codes[size_t(c)] = ids[size_t(c)].of(cell);
            if (codes[size_t(c)] >= (1u << 21))
                return false; // millions of codes: no summary the totals can help with
            key = key << 21 | codes[size_t(c)];
        }
        if (sums.empty() || key != lastKey) {
            const auto [it, added] = at.try_emplace(key, quint32(sums.size()));
            if (added)
                sums.push_back({codes, 0, 0});
            last = it->second;
            lastKey = key;
        }
        Sum &sum = sums[last];
        if (__builtin_add_overflow(sum.sl, sl, &sum.sl) || __builtin_add_overflow(sum.je, je, &sum.je))
            return false;
    }
    out->reserve(sums.size());
    for (const Sum &sum : sums) {
        Grouped g;
        size_t c = 0;
        const auto code = [&] {
            const QString &text = ids[c].codes[sum.codes[c]];
            ++c;
            return text;
        };
        if (byWorker)
            g.wk = code();
        if (bySpec)
            g.gz = code();
        if (byProcess)
            g.gx = code();
        g.sl = PieceTotals::quantityOf(sum.sl);
        g.je = PieceTotals::amountOf(sum.je);
        out->push_back(std::move(g));
    }
    return true;
}

// The grouped rows of the mode: from the month totals where the period holds whole months and
// every record in it fits them, otherwise from the records alone.
std::vector<Grouped> grouped(const QSqlDatabase &db, SummaryMode mode, const PieceworkFilter &filter)
{
    const bool byDate = mode == SummaryMode::ByDate;
    const bool byWorker = mode == SummaryMode::ByWorker || mode == SummaryMode::ByWorkerProcess;
    const bool bySpec = mode != SummaryMode::ByDate && mode != SummaryMode::ByWorker;
    const bool byProcess = mode == SummaryMode::ByProcess || mode == SummaryMode::ByWorkerProcess;
    const auto read = [&](const QString &statement, const QVariantMap &binds, bool totals, std::vector<Grouped> *out) {
        RowReader r(db, statement, binds);
        int c = 0;
        const int cDt = byDate ? c++ : -1;
        const int cWk = byWorker ? c++ : -1;
        const int cGz = bySpec ? c++ : -1;
        const int cGx = byProcess ? c++ : -1;
        const int cSl = c++;
        const int cJe = c++;
        while (r.next()) {
            if (totals && r.value(cJe + 1).toLongLong() != 0)
                return false; // a record the totals cannot hold exactly
            Grouped g;
            if (cDt >= 0)
                g.dt = r.value(cDt);
            if (cWk >= 0)
                g.wk = r.value(cWk).toString();
            if (cGz >= 0)
                g.gz = r.value(cGz).toString();
            if (cGx >= 0)
                g.gx = r.value(cGx).toString();
            if (totals) {
                g.sl = PieceTotals::quantityOf(r.value(cSl).toLongLong());
                g.je = PieceTotals::amountOf(r.value(cJe).toLongLong());
            } else {
                g.sl = r.value(cSl).toDouble();
                g.je = r.value(cJe).toDouble();
            }
            out->push_back(std::move(g));
        }
        return true;
    };
    std::vector<Grouped> rows;
    QVariantMap binds;
    // A server groups the totals itself and sends only the groups.
    if (Dialect::isServer(db)) {
        if (const QString statement = totalsSql(mode, filter, &binds);
            !statement.isEmpty() && PieceTotals::usable(db) && read(statement, binds, true, &rows))
            return rows;
    } else if (const QString source = totalsSource(mode, filter, &binds);
               !source.isEmpty() && PieceTotals::usable(db) && sumTotalsHere(db, mode, source, binds, &rows)) {
        return rows;
    }
    rows.clear();
    binds.clear();
    const QString statement = sql(mode, filter, &binds);
    read(statement, binds, false, &rows);
    return rows;
}

std::vector<Grouped> groupedApart(const QSqlDatabase &db, SummaryMode mode, const PieceworkFilter &filter)
{
    std::vector<Grouped> rows = grouped(db, mode, filter);
    layApart(db, mode, filter, rows);
    return rows;
}

// What a row shows beside its codes: the worker's department now and the names.
struct Shown {
    QString bm, bmname, wkname, gzname, gxname, unit;
};

// Each text's place among the texts as RecordSet's sort orders them (letter case ignored;
// -1 for a field left empty, which comes first), found once per distinct text.
std::vector<int> placesOf(const std::vector<const QString *> &texts)
{
    std::unordered_map<QStringView, int, TextHash> ids;
    std::vector<const QString *> distinct;
    std::vector<int> id(texts.size(), -1);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i])
            continue;
        const auto [it, added] = ids.try_emplace(QStringView(*texts[i]), int(distinct.size()));
        if (added)
            distinct.push_back(texts[i]);
        id[i] = it->second;
    }
    std::vector<int> byText(distinct.size());
    std::iota(byText.begin(), byText.end(), 0);
    const auto compare = [&](int a, int b) {
        return QString::compare(*distinct[size_t(a)], *distinct[size_t(b)], Qt::CaseInsensitive);
    };
    std::sort(byText.begin(), byText.end(), [&](int a, int b) { return compare(a, b) < 0; });
    std::vector<int> place(distinct.size());
    int p = 0;
    for (size_t k = 0; k < byText.size(); ++k) {
        if (k > 0 && compare(byText[k - 1], byText[k]) != 0)
            ++p;
        place[size_t(byText[k])] = p;
    }
    for (int &i : id)
        if (i >= 0)
            i = place[size_t(i)];
    return id;
}

// The rows in the order of sortFields(mode), as the table's stable sort would put them: rows
// that sort alike stay in the order the database groups them (their codes as it compares them),
// rework and deductions after the row they were taken out of, in the order they were read.
std::vector<size_t> shownOrder(SummaryMode mode, const std::vector<Grouped> &rows, const std::vector<Shown> &shown)
{
    std::vector<QString> dates;
    if (mode == SummaryMode::ByDate) {
        dates.reserve(rows.size());
        for (const Grouped &g : rows)
            dates.push_back(g.dt.toString()); // yyyy-MM-dd: in date order as text
    }
    const QStringList fields = sortFields(mode);
    const size_t width = size_t(fields.size());
    std::vector<int> places(rows.size() * width);
    for (size_t f = 0; f < width; ++f) {
        const QString &field = fields[qsizetype(f)];
        std::vector<const QString *> texts(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const Grouped &g = rows[i];
            texts[i] = field == QLatin1String("bmcode")   ? &shown[i].bm
                       : field == QLatin1String("wkcode") ? &g.wk
                       : field == QLatin1String("gzcode") ? &g.gz
                       : field == QLatin1String("gxcode") ? &g.gx
                       : field == QLatin1String("rkind")  ? (g.kind.isEmpty() ? nullptr : &g.kind)
                       : (g.dt.isNull() || !g.dt.isValid()) ? nullptr
                                                            : &dates[i];
        }
        const std::vector<int> p = placesOf(texts);
        for (size_t i = 0; i < rows.size(); ++i)
            places[i * width + f] = p[i];
    }
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t f = 0; f < width; ++f)
            if (const int d = places[a * width + f] - places[b * width + f]; d != 0)
                return d < 0;
        const Grouped &x = rows[a], &y = rows[b];
        for (const auto code : {&Grouped::wk, &Grouped::gz, &Grouped::gx})
            if (const int d = CompareCodes(x.*code, y.*code); d != 0)
                return d < 0;
        return a < b;
    });
    return order;
}

} // namespace

QStringList modeCaptions()
{
    QStringList captions;
    for (const ModeInfo &m : kModes)
        captions << QString::fromUtf8(m.caption);
    return captions;
}

bool modeFromName(const QString &name, SummaryMode *mode)
{
    for (size_t i = 0; i < kModes.size(); ++i) {
        if (name == QLatin1String(kModes[i].name)) {
            *mode = SummaryMode(i);
            return true;
        }
    }
    return false;
}

QString sql(SummaryMode mode, const PieceworkFilter &filter, QVariantMap *binds)
{
    return QStringLiteral("select ") + QString::fromLatin1(info(mode).columns) +
           QStringLiteral(",coalesce(sum(sl),0) as sl,coalesce(sum(je),0) as je from jjdata") +
           PieceworkRecords::whereClause(filter, binds) + QStringLiteral(" group by ") +
           QString::fromLatin1(info(mode).groups);
}

QString totalsSql(SummaryMode mode, const PieceworkFilter &filter, QVariantMap *binds)
{
    const QString source = totalsSource(mode, filter, binds);
    if (source.isEmpty())
        return QString();
    const QString groups = QString::fromLatin1(info(mode).groups);
    return QStringLiteral("select ") + groups +
           QStringLiteral(",cast(sum(sl) as bigint),cast(sum(je) as bigint),cast(sum(odd) as bigint)") + source +
           QStringLiteral(" group by ") + groups;
}

QStringList fieldNames()
{
    return {QStringLiteral("dt"),     QStringLiteral("bmcode"), QStringLiteral("bmname"), QStringLiteral("wkcode"),
            QStringLiteral("wkname"), QStringLiteral("gzcode"), QStringLiteral("gzname"), QStringLiteral("gxcode"),
            QStringLiteral("gxname"), QStringLiteral("unit"),   QStringLiteral("sl"),     QStringLiteral("je"),
            QStringLiteral("rkind"),  QStringLiteral("jbsl"),   QStringLiteral("jbje")};
}

bool fieldShown(SummaryMode mode, const QString &field)
{
    const QString f = field.toLower();
    if (f == QLatin1String("sl") || f == QLatin1String("je") || f == QLatin1String("jbsl") || f == QLatin1String("jbje"))
        return true;
    if (f == QLatin1String("rkind"))
        return listsByProcess(mode);
    switch (mode) {
    case SummaryMode::ByDate:
        return f == QLatin1String("dt");
    case SummaryMode::ByWorker:
        return f == QLatin1String("bmcode") || f == QLatin1String("bmname") || f == QLatin1String("wkcode") ||
               f == QLatin1String("wkname");
    case SummaryMode::BySpec:
        return f == QLatin1String("gzcode") || f == QLatin1String("gzname");
    case SummaryMode::ByProcess:
        return f == QLatin1String("gzcode") || f == QLatin1String("gzname") || f == QLatin1String("gxcode") ||
               f == QLatin1String("gxname") || f == QLatin1String("unit");
    case SummaryMode::ByWorkerProcess:
        return f != QLatin1String("dt");
    }
    return false;
}

QStringList sortFields(SummaryMode mode)
{
    QStringList fields = QString::fromLatin1(info(mode).sort).split(QLatin1Char(','));
    if (listsByProcess(mode))
        fields << QStringLiteral("rkind"); // rework and deductions after the ordinary row
    return fields;
}

int run(const QSqlDatabase &db, SummaryMode mode, const PieceworkFilter &filter, RecordSet &table)
{
    // Text fields hold the longest code or name the master data allows (counted in GB2312
    // bytes), so nothing is cut.
    table.close();
    table.clearFields();
    table.addField(QStringLiteral("dt"), FieldType::Date);
    table.addField(QStringLiteral("bmcode"), FieldType::Text, 2 * FieldLimits::Code);
    table.addField(QStringLiteral("bmname"), FieldType::Text, 2 * FieldLimits::DepartName);
    table.addField(QStringLiteral("wkcode"), FieldType::Text, 2 * FieldLimits::Code);
    table.addField(QStringLiteral("wkname"), FieldType::Text, 2 * FieldLimits::WorkerName);
    table.addField(QStringLiteral("gzcode"), FieldType::Text, 2 * FieldLimits::Code);
    table.addField(QStringLiteral("gzname"), FieldType::Text, 2 * FieldLimits::SpecName);
    table.addField(QStringLiteral("gxcode"), FieldType::Text, 2 * FieldLimits::Code);
    table.addField(QStringLiteral("gxname"), FieldType::Text, 2 * FieldLimits::ProcessName);
    table.addField(QStringLiteral("unit"), FieldType::Text, 2 * FieldLimits::Unit);
    table.addField(QStringLiteral("sl"), FieldType::Float);
    table.addField(QStringLiteral("je"), FieldType::Float);
    table.addField(QStringLiteral("rkind"), FieldType::Text, 2 * (4 + FieldLimits::DefectReason + 2));
    table.addField(QStringLiteral("jbsl"), FieldType::Float);
    table.addField(QStringLiteral("jbje"), FieldType::Float);
    table.open();

    enum { Dt, Bmcode, Bmname, Wkcode, Wkname, Gzcode, Gzname, Gxcode, Gxname, Unit, Sl, Je, Kind, JbSl, JbJe };
    const bool byDate = mode == SummaryMode::ByDate;
    const bool byWorker = mode == SummaryMode::ByWorker || mode == SummaryMode::ByWorkerProcess;
    const bool bySpec = mode != SummaryMode::ByDate && mode != SummaryMode::ByWorker;
    const bool byProcess = mode == SummaryMode::ByProcess || mode == SummaryMode::ByWorkerProcess;

    try {
        const PieceworkNames names = PieceworkNames::load(
            db, (byWorker ? PieceworkNames::Workers : 0) | (bySpec ? PieceworkNames::Catalogue : 0));
        const std::vector<Grouped> rows = groupedApart(db, mode, filter);
        // The names of each row, and the table's order (sortFields) made here: the rows go into
        // the table in that order instead of being sorted there.
        std::vector<Shown> shown(rows.size());
        const Grouped *previous = nullptr;
        for (size_t i = 0; i < rows.size(); ++i) {
            const Grouped &g = rows[i];
            Shown &s = shown[i];
            // Rows of one worker or spec mostly follow one another: their names are looked up once.
            if (byWorker) {
                if (previous && previous->wk == g.wk) {
                    s.bm = shown[i - 1].bm;
                    s.bmname = shown[i - 1].bmname;
                    s.wkname = shown[i - 1].wkname;
                } else {
                    s.bm = names.workerDepart(g.wk);
                    s.bmname = names.departName(s.bm);
                    s.wkname = names.workerName(g.wk);
                }
            }
            if (bySpec)
                s.gzname = previous && previous->gz == g.gz ? shown[i - 1].gzname : names.specName(g.gz);
            if (byProcess) {
                s.gxname = names.processName(g.gz, g.gx);
                s.unit = names.unit(g.gz, g.gx);
            }
            previous = &g;
        }
        const std::vector<size_t> order = shownOrder(mode, rows, shown);

        RecordSet::Appender add(table);
        for (const size_t i : order) {
            const Grouped &g = rows[i];
            const Shown &s = shown[i];
            if (byDate)
                add.value(Dt, g.dt);
            if (bySpec) {
                add.text(Gzcode, g.gz);
                add.text(Gzname, s.gzname);
            }
            if (byProcess) {
                add.text(Gxcode, g.gx);
                add.text(Gxname, s.gxname);
                add.text(Unit, s.unit);
            }
            if (byWorker) {
                add.text(Wkcode, g.wk);
                add.text(Wkname, s.wkname);
                add.text(Bmcode, s.bm);
                add.text(Bmname, s.bmname);
            }
            add.number(Sl, g.sl);
            add.number(Je, g.je);
            if (!g.kind.isEmpty())
                add.text(Kind, g.kind);
            add.number(JbSl, g.jbsl);
            add.number(JbJe, g.jbje);
            add.endRow();
        }
    } catch (...) {
        table.close(); // no half a summary on screen
        throw;
    }
    table.first();
    return table.rowCount();
}

std::vector<NamedRecord> workerRecords(const QSqlDatabase &db, const Period &period, const QString &wkcode)
{
    QVariantMap binds;
    period.bindInto(&binds);
    binds.insert(QStringLiteral(":wk"), wkcode);
    RowReader r(db,
                QStringLiteral("select j.pid, j.dt, j.gzcode, j.gxcode, j.price, j.sl, j.je, g.gzname, x.gxname, x.unit,"
                               " j.jbkind, j.rkind, j.reason, j.wkcode, j.teamid"
                               " from jjdata j"
                               " left join jjgz g on g.gzcode=j.gzcode"
                               " left join jjgx x on x.gzcode=j.gzcode and x.gxcode=j.gxcode"
                               " where j.wkcode=:wk and ") +
                    Period::condition(QStringLiteral("j.dt")) + QStringLiteral(" order by j.dt, j.pid"),
                binds);
    std::vector<NamedRecord> out;
    while (r.next()) {
        NamedRecord rec;
        rec.row.pid = r.value(0).toLongLong();
        rec.row.dt = DateFromDb(r.value(1));
        rec.row.gzcode = r.value(2).toString();
        rec.row.gxcode = r.value(3).toString();
        rec.row.price = r.value(4).toDouble();
        rec.row.sl = r.value(5).toDouble();
        rec.row.je = r.value(6).toDouble();
        rec.gzname = r.value(7).toString();
        rec.gxname = r.value(8).toString();
        rec.unit = r.value(9).toString();
        rec.row.jbkind = r.value(10).toInt();
        rec.row.rkind = r.value(11).toInt();
        rec.row.reason = r.value(12).toString();
        rec.row.wkcode = r.value(13).toString();
        rec.row.teamid = r.value(14).toLongLong();
        out.push_back(std::move(rec));
    }
    return out;
}

QStringList workersWithRecords(const QSqlDatabase &db, const Period &period)
{
    QVariantMap binds;
    period.bindInto(&binds);
    RowReader r(db, QStringLiteral("select distinct wkcode from jjdata where ") + Period::condition(), binds);
    QStringList codes;
    while (r.next())
        codes << r.value(0).toString();
    std::sort(codes.begin(), codes.end(), [](const QString &a, const QString &b) { return CompareCodes(a, b) < 0; });
    codes.erase(std::unique(codes.begin(), codes.end(), SameCode), codes.end());
    return codes;
}

std::vector<DayTotal> dailyTotals(const QSqlDatabase &db, const PieceworkFilter &filter)
{
    QVariantMap binds;
    const QString sql = QStringLiteral("select substr(dt,1,10),coalesce(sum(sl),0),coalesce(sum(je),0) from jjdata") +
                        PieceworkRecords::whereClause(filter, &binds) +
                        QStringLiteral(" group by substr(dt,1,10) order by 1");
    std::vector<DayTotal> out;
    RowReader r(db, sql, binds);
    while (r.next())
        out.push_back({DateFromDb(r.value(0)), r.value(1).toDouble(),
                       r.value(2).toDouble()});
    return out;
}

std::vector<ProcessTotal> processTotals(const QSqlDatabase &db, const PieceworkFilter &filter)
{
    QVariantMap binds;
    const QString sql =
        QStringLiteral("select gzcode,gxcode,coalesce(sum(sl),0),coalesce(sum(je),0),min(substr(dt,1,10)) from jjdata") +
        PieceworkRecords::whereClause(filter, &binds) + QStringLiteral(" group by gzcode,gxcode order by gzcode,gxcode");
    std::vector<ProcessTotal> out;
    RowReader r(db, sql, binds);
    while (r.next())
        out.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toDouble(), r.value(3).toDouble(),
                       DateFromDb(r.value(4))});
    return out;
}

QHash<QString, int> daysWorked(const QSqlDatabase &db, const PieceworkFilter &filter)
{
    QVariantMap binds;
    RowReader r(db,
                QStringLiteral("select wkcode,count(distinct substr(dt,1,10)) from jjdata") +
                    PieceworkRecords::whereClause(filter, &binds) + QStringLiteral(" group by wkcode"),
                binds);
    QHash<QString, int> days;
    while (r.next())
        days.insert(CodeKey(r.value(0).toString()), r.value(1).toInt());
    return days;
}

int workingDays(const QSqlDatabase &db, const PieceworkFilter &filter)
{
    QVariantMap binds;
    RowReader r(db,
                QStringLiteral("select count(distinct substr(dt,1,10)) from jjdata") +
                    PieceworkRecords::whereClause(filter, &binds),
                binds);
    return r.next() ? r.value(0).toInt() : 0;
}

QString csvHeader()
{
    return fieldNames().join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString csvLine(const RecordSet &table, int row)
{
    QStringList out;
    for (const QString &field : fieldNames()) {
        const QVariant v = table.value(row, field);
        if (field == QLatin1String("dt")) {
            out << (v.isNull() ? QString() : v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd")));
        } else if (field == QLatin1String("sl") || field == QLatin1String("jbsl")) {
            const double sl = v.toDouble();
            out << QString::asprintf("%.15g", sl == 0 ? 0.0 : sl);
        } else if (field == QLatin1String("je") || field == QLatin1String("jbje")) {
            out << FormatFloat(v.toDouble(), QStringLiteral("0.00"));
        } else {
            out << CsvField(v.toString());
        }
    }
    return out.join(QLatin1Char(',')) + QLatin1Char('\n');
}

} // namespace PieceworkSummary
