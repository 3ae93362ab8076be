#include "piecework/PieceworkSummary.h"

#include "store/Csv.h"

#include "piecework/PieceworkNames.h"
#include "store/DisplayFormat.h"
#include "store/FieldLimits.h"
#include "store/PieceTotals.h"
#include "store/RecordSet.h"
#include "store/RowReader.h"

#include <array>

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

// Restores the viewers' updates however the loading ends.
struct Suspended {
    RecordSet &rs;
    explicit Suspended(RecordSet &r) : rs(r) { rs.disableControls(); }
    ~Suspended() { rs.enableControls(); }
};

struct Grouped {
    QVariant dt;
    QString wk, gz, gx;
    QVariant sl, je;
};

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
                g.sl = r.value(cSl);
                g.je = r.value(cJe);
            }
            out->push_back(std::move(g));
        }
        return true;
    };
    std::vector<Grouped> rows;
    QVariantMap binds;
    if (const QString statement = totalsSql(mode, filter, &binds);
        !statement.isEmpty() && PieceTotals::usable(db) && read(statement, binds, true, &rows))
        return rows;
    rows.clear();
    binds.clear();
    const QString statement = sql(mode, filter, &binds);
    read(statement, binds, false, &rows);
    return rows;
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
    const Period whole = PieceTotals::wholeMonths(filter.period);
    // The totals know neither orders nor provisional prices: such a summary comes from the records.
    if (mode == SummaryMode::ByDate || !whole.isValid() || !filter.orderno.isEmpty() || filter.provisionalOnly)
        return QString();
    const QDate after = whole.last.addDays(1);
    binds->insert(QStringLiteral(":mfrom"), PieceTotals::monthKey(whole.first.year(), whole.first.month()));
    binds->insert(QStringLiteral(":mto"), PieceTotals::monthKey(after.year(), after.month()));
    const QString months = QStringLiteral(" from jjsum where ym >= :mfrom and ym < :mto") +
                           PieceworkRecords::codeConditions(filter, binds, QStringLiteral("m"));
    const QString head = QStringLiteral("select ") + QString::fromLatin1(info(mode).groups);
    const QString sums = QStringLiteral(",cast(sum(sl) as bigint),cast(sum(je) as bigint),cast(sum(odd) as bigint)");
    const QString tail = QStringLiteral(" group by ") + QString::fromLatin1(info(mode).groups);
    // The days before the first whole month and after the last come from the records, counted
    // the way the totals count them.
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
        return head + sums + months + tail;
    return head + sums + QStringLiteral(" from (select wkcode,gzcode,gxcode,sl,je,odd") + months +
           QStringLiteral(" union all ") + edges.join(QStringLiteral(" union all ")) + QStringLiteral(") parts") + tail;
}

QStringList fieldNames()
{
    return {QStringLiteral("dt"),     QStringLiteral("bmcode"), QStringLiteral("bmname"), QStringLiteral("wkcode"),
            QStringLiteral("wkname"), QStringLiteral("gzcode"), QStringLiteral("gzname"), QStringLiteral("gxcode"),
            QStringLiteral("gxname"), QStringLiteral("unit"),   QStringLiteral("sl"),     QStringLiteral("je")};
}

bool fieldShown(SummaryMode mode, const QString &field)
{
    const QString f = field.toLower();
    if (f == QLatin1String("sl") || f == QLatin1String("je"))
        return true;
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
    return QString::fromLatin1(info(mode).sort).split(QLatin1Char(','));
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
    table.open();

    enum { Dt, Bmcode, Bmname, Wkcode, Wkname, Gzcode, Gzname, Gxcode, Gxname, Unit, Sl, Je };
    const bool byDate = mode == SummaryMode::ByDate;
    const bool byWorker = mode == SummaryMode::ByWorker || mode == SummaryMode::ByWorkerProcess;
    const bool bySpec = mode != SummaryMode::ByDate && mode != SummaryMode::ByWorker;
    const bool byProcess = mode == SummaryMode::ByProcess || mode == SummaryMode::ByWorkerProcess;

    try {
        const PieceworkNames names = PieceworkNames::load(db);
        const std::vector<Grouped> rows = grouped(db, mode, filter);
        Suspended quiet(table);
        for (const Grouped &g : rows) {
            table.append();
            if (byDate)
                table.setValue(Dt, g.dt);
            if (bySpec) {
                table.setValue(Gzcode, g.gz);
                table.setValue(Gzname, names.specName(g.gz));
            }
            if (byProcess) {
                table.setValue(Gxcode, g.gx);
                table.setValue(Gxname, names.processName(g.gz, g.gx));
                table.setValue(Unit, names.unit(g.gz, g.gx));
            }
            if (byWorker) {
                const QString bm = names.workerDepart(g.wk);
                table.setValue(Wkcode, g.wk);
                table.setValue(Wkname, names.workerName(g.wk));
                table.setValue(Bmcode, bm);
                table.setValue(Bmname, names.departName(bm));
            }
            table.setValue(Sl, g.sl);
            table.setValue(Je, g.je);
            table.post();
        }
        table.sort(sortFields(mode));
        table.first();
    } catch (...) {
        table.close(); // no half a summary on screen
        throw;
    }
    return table.rowCount();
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
        } else if (field == QLatin1String("sl")) {
            const double sl = v.toDouble();
            out << QString::asprintf("%.15g", sl == 0 ? 0.0 : sl);
        } else if (field == QLatin1String("je")) {
            out << FormatFloat(v.toDouble(), QStringLiteral("0.00"));
        } else {
            out << CsvField(v.toString());
        }
    }
    return out.join(QLatin1Char(',')) + QLatin1Char('\n');
}

} // namespace PieceworkSummary
