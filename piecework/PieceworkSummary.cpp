#include "piecework/PieceworkSummary.h"

#include "store/CodeKey.h"
#include "store/Csv.h"

#include "piecework/PieceworkNames.h"
#include "store/DbDate.h"
#include "store/DisplayFormat.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/PieceTotals.h"
#include "store/RecordSet.h"
#include "store/RowReader.h"

#include <algorithm>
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
            b.sl = RoundFixed(PieceworkRecords::QuantityDecimals, b.sl.toDouble() - sl);
            b.je = RoundMoney(b.je.toDouble() - je);
            g.dt = b.dt;
            g.kind = PieceworkRecords::kindNote(rkind, reason);
            g.sl = sl;
            g.je = RoundMoney(je);
            extra.push_back(std::move(g));
        }
    }
    // An ordinary row with nothing left was rework or deductions only.
    std::erase_if(rows, [](const Grouped &g) {
        return g.split && g.sl.toDouble() == 0 && g.je.toDouble() == 0 && g.jbsl == 0;
    });
    for (Grouped &g : extra)
        rows.push_back(std::move(g));
    for (Grouped &g : rows) {
        g.jbsl = RoundFixed(PieceworkRecords::QuantityDecimals, g.jbsl);
        g.jbje = RoundMoney(g.jbje);
    }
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

std::vector<Grouped> groupedApart(const QSqlDatabase &db, SummaryMode mode, const PieceworkFilter &filter)
{
    std::vector<Grouped> rows = grouped(db, mode, filter);
    layApart(db, mode, filter, rows);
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
    binds->insert(QStringLiteral(":mfrom"), PieceTotals::monthKey({whole.first.year(), whole.first.month()}));
    binds->insert(QStringLiteral(":mto"), PieceTotals::monthKey({after.year(), after.month()}));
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
        const PieceworkNames names = PieceworkNames::load(db);
        const std::vector<Grouped> rows = groupedApart(db, mode, filter);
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
            if (!g.kind.isEmpty())
                table.setValue(Kind, g.kind);
            table.setValue(JbSl, g.jbsl);
            table.setValue(JbJe, g.jbje);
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
