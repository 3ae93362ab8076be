/*
 * Plans and applies a new piece price for the records of one spec's processes over a range of
 * days. plan() reads those records, sets apart closed months, team-owned records and (by the book)
 * days without a price, and works out each record's new price through KindPrices; planTeams then
 * reprices whole team records and splits them again. preview() returns only plan()'s totals.
 * execute() plans again in a transaction, with rows locked on a server, takes the next batch
 * number, updates jjdata, saves team records through TeamRecords, writes one repriceline per
 * changed record, a reprice row and an audit entry, then commits. Amounts are totalled in whole
 * fen.
 */
#include "piecework/Repricing.h"

#include "masterdata/PriceBook.h"
#include "piecework/PieceworkRecords.h"
#include "piecework/TeamRecords.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/ClosedMonths.h"
#include "store/CodeKey.h"
#include "store/DbDate.h"
#include "store/Dialect.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/RowReader.h"
#include "store/RowWriter.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QHash>
#include <QSet>
#include <QMap>
#include <cmath>
#include <vector>

namespace {

// Rounds to the nearest fen with halves away from zero: 0.125 gives 13 and -0.125 gives -13.
qint64 fenOf(double amount)
{
    return std::llround(amount * 100);
}

// One record that changes.
struct Change {
    qint64 pid = 0;
    QDate dt;
    QString gxcode;
    QString wkcode;
    double sl = 0;
    // Old values come as read and new values as settled; a record counts as changed when its
    // price, amount or provisional flag differs.
    double oldPrice = 0, oldJe = 0;
    bool oldProvisional = false;
    double newPrice = 0, newJe = 0;
    bool newProvisional = false;
};

// A team record that changes: as read, and as it will be (price, amount, parts).
struct TeamChange {
    TeamRecord read;
    // Starts as a copy of read and then takes the new price and the re-split parts.
    TeamRecord next;
};

// changes and teamChanges are what execute() writes; preview is what both preview() and execute()
// return.
struct Plan {
    std::vector<Change> changes;
    std::vector<TeamChange> teamChanges;
    RepricePreview preview;
};

// Each amount is rounded to fen before it is added, so two amounts of 0.125 total 26 fen, not the
// 25 that rounding their sum would give.
void count(RepriceTotals &t, double sl, double oldJe, double newJe)
{
    ++t.records;
    t.quantity += sl;
    t.oldFen += fenOf(oldJe);
    t.newFen += fenOf(newJe);
}

// What a record is paid from the new base price: the rate of its overtime kind on its day
// (records made in overtime keep their premium), and for rework the catalogue's rework price
// where the process has one - such a record does not follow the base price and is left as it
// is (nullopt). Rates and rework prices are read once each.
class KindPrices {
public:
    // Reads once which of the spec's processes carry their own rework price, stored as CodeKey so
    // that price() looks them up in the same form.
    KindPrices(const QSqlDatabase &db, const QString &gzcode) : m_db(db)
    {
        RowReader rw(db, QStringLiteral("select gxcode from jjgx where gzcode = :gz and rwprice is not null"),
                     {{QStringLiteral(":gz"), gzcode}});
        while (rw.next())
            m_ownReworkPrice.insert(CodeKey(rw.value(0).toString()));
    }

    std::optional<double> price(double base, const QString &gxcode, const QDate &day, int jbkind, int rkind)
    {
        // Checked before the overtime kind, so a rework record of such a process stays as it is
        // even when it was made in overtime.
        if (rkind == int(RecordKind::Rework) && m_ownReworkPrice.contains(CodeKey(gxcode)))
            return std::nullopt;
        // Kind 0 takes the base price as is and needs no database read.
        if (jbkind == 0)
            return base;
        // The cache key joins kind and day, for example kind 2 gives "2 " followed by the day
        // text, so each kind and day pair is read once per plan.
        const QString key = QString::number(jbkind) + QLatin1Char(' ') + DbDateText(day);
        auto it = m_rates.find(key);
        if (it == m_rates.end()) {
            QString why;
            const std::optional<double> rate = PieceworkRecords::overtimeRate(m_db, jbkind, day, &why);
            // A missing rate aborts the whole plan with its reason instead of leaving the record
            // at the base price.
            if (!rate)
                throw AppError(why);
            it = m_rates.insert(key, *rate);
        }
        return PieceworkRecords::overtimePrice(base, *it);
    }

private:
    QSqlDatabase m_db;
    QSet<QString> m_ownReworkPrice;
    QHash<QString, double> m_rates;
};

// Team records over the same processes and days: each repriced as a whole and split again.
// sql is the records' select; the team records' is made from it.
void planTeams(const QSqlDatabase &db, const RepriceRequest &r, QString sql, const QVariantMap &binds,
               const QList<WageMonth> &closed, const std::optional<PriceBook::Snapshot> &book, KindPrices &kinds,
               Plan &p, QMap<QString, RepriceTotals> &perWorker)
{
    // Both replacements must match plan()'s query text exactly; the where clause, binds and any "
    // for update" are reused, so teamrec is filtered on the same gzcode, gxcode and dt columns.
    sql.replace(QStringLiteral("select pid, dt, gxcode, wkcode, price, sl, je, provisional, teamid, jbkind, rkind"
                               " from jjdata"),
                QStringLiteral("select tid from teamrec"));
    sql.replace(QStringLiteral("order by pid"), QStringLiteral("order by tid"));
    std::vector<qint64> tids;
    {
        // The ids are read in full and the reader is closed before TeamRecords::stored() queries
        // again, for the same reason that overtime records are settled after reading.
        RowReader rows(db, sql, binds);
        while (rows.next())
            tids.push_back(rows.value(0).toLongLong());
    }
    for (const qint64 tid : tids) {
        TeamChange c;
        c.read = TeamRecords::stored(db, tid);
        // Closed months were already counted among closedRecords through the members' jjdata rows.
        if (c.read.tid == 0 || closed.contains(ClosedMonths::monthOf(c.read.dt)))
            continue; // its members' records were counted as closed
        c.next = c.read;
        if (book) {
            const PriceOn on = book->on(r.gzcode, c.read.gxcode, c.read.dt);
            if (!on) {
                // Counted per member part, because the preview counts member records; a team of
                // three adds three.
                p.preview.unpriced += c.read.parts.size();
                continue;
            }
            // rkind 0 is passed, so the rework rule never applies and price() cannot return
            // nullopt here, which makes the dereference valid.
            c.next.price = *kinds.price(on.price, c.read.gxcode, c.read.dt, c.read.jbkind, 0);
        } else {
            c.next.price = *kinds.price(r.price, c.read.gxcode, c.read.dt, c.read.jbkind, 0);
        }
        // The team's whole amount is checked before it is split among its members.
        if (std::fabs(PieceworkRecords::amount(c.next.price, c.next.sl)) > kLargestAmount)
            throw AppError(QStringLiteral("班组记录%1的金额超出范围").arg(tid));
        // With an unchanged price the split gives the same parts, the records compare equal, and
        // nothing is planned.
        TeamRecords::splitParts(db, c.next);
        if (c.next == c.read)
            continue;
        // A team that no longer fits its record is left as it is and counted apart.
        if (!TeamRecords::check(db, c.next).isEmpty()) {
            ++p.preview.teamRefused;
            continue;
        }
        // next.parts is read index by index against read.parts, so splitParts must keep the
        // members' number and order; each member's change is added under the old part's worker.
        for (qsizetype i = 0; i < c.read.parts.size(); ++i) {
            const TeamPart &was = c.read.parts[i];
            const TeamPart &now = c.next.parts[i];
            for (RepriceTotals *t : {&perWorker[was.wkcode], &p.preview.all})
                count(*t, was.sl, was.je, now.je);
        }
        // teamRecords counts team records, while all.records counts their member parts.
        ++p.preview.teamRecords;
        p.teamChanges.push_back(std::move(c));
    }
}

// lock is true only from execute(); row locks are added only on a server dialect.
Plan plan(const QSqlDatabase &db, const RepriceRequest &r, bool lock)
{
    if (const QString refusal = Repricing::check(r); !refusal.isEmpty())
        throw AppError(refusal);
    QVariantMap binds{{QStringLiteral(":gz"), r.gzcode},
                      {QStringLiteral(":dfrom"), DbDateText(r.from)},
                      {QStringLiteral(":dto"), DbDateText(r.to.addDays(1))}};
    QStringList codes;
    // One placeholder per process, so two codes give "in (:gx0, :gx1)"; check() refuses an empty
    // list, so "in ()" is never built.
    for (qsizetype i = 0; i < r.gxcodes.size(); ++i) {
        codes << QStringLiteral(":gx%1").arg(i);
        binds.insert(codes.last(), r.gxcodes[i]);
    }
    QString sql = QStringLiteral("select pid, dt, gxcode, wkcode, price, sl, je, provisional, teamid, jbkind, rkind"
                                 " from jjdata"
                                 " where gzcode = :gz and gxcode in (%1) and dt >= :dfrom and dt < :dto order by pid")
                      .arg(codes.join(QStringLiteral(", ")));
    // The rows stay as read until the run commits: a clerk changing one of them waits.
    if (lock && Dialect::isServer(db))
        sql += QStringLiteral(" for update");

    // Closed months and the price book are loaded once per plan, not per record.
    const QList<WageMonth> closed = ClosedMonths::closedMonths(db);
    const std::optional<PriceBook::Snapshot> book =
        r.byBook ? std::optional(PriceBook::Snapshot::load(db)) : std::nullopt;

    Plan p;
    KindPrices kinds(db, r.gzcode);
    QMap<QString, RepriceTotals> perWorker;
    // The change of a record from its new base price; false when it stays as it is.
    const auto settle = [&](Change &c, double base, int jbkind, int rkind) {
        // nullopt means rework at the catalogue's own rework price.
        const std::optional<double> paid = kinds.price(base, c.gxcode, c.dt, jbkind, rkind);
        if (!paid)
            return false; // rework at the catalogue's own rework price
        c.newPrice = *paid;
        c.newJe = PieceworkRecords::amount(c.newPrice, c.sl);
        // One amount out of range aborts the whole plan, so nothing is written.
        if (std::fabs(c.newJe) > kLargestAmount)
            throw AppError(QStringLiteral("记录%1的金额超出范围").arg(c.pid));
        // Exact comparison: a provisional record at an unchanged price and amount under a typed
        // price still changes, because newProvisional stays false.
        if (c.newPrice == c.oldPrice && c.newJe == c.oldJe && c.newProvisional == c.oldProvisional)
            return false;
        for (RepriceTotals *t : {&perWorker[c.wkcode], &p.preview.all})
            count(*t, c.sl, c.oldJe, c.newJe);
        return true;
    };
    // Records made in overtime are settled once the records are read: their rates are read from
    // the database, which a server connection does not answer while it is still sending rows.
    struct Premium {
        Change c;
        double base;
        int jbkind, rkind;
    };
    std::vector<Premium> overtime;
    {
        RowReader rows(db, sql, binds);
        while (rows.next()) {
            Change c;
            c.pid = rows.value(0).toLongLong();
            c.dt = DateFromDb(rows.value(1));
            c.gxcode = rows.value(2).toString();
            c.wkcode = rows.value(3).toString();
            c.oldPrice = rows.value(4).toDouble();
            c.sl = rows.value(5).toDouble();
            c.oldJe = rows.value(6).toDouble();
            c.oldProvisional = rows.value(7).toInt() != 0;
            const WageMonth month = ClosedMonths::monthOf(c.dt);
            // Each closed month is listed once, however many of its records appear.
            if (closed.contains(month)) {
                ++p.preview.closedRecords;
                if (!p.preview.closedMonths.contains(month))
                    p.preview.closedMonths << month;
                continue;
            }
            // Records with a nonzero teamid are repriced through their team record in planTeams.
            if (!rows.value(8).isNull() && rows.value(8).toLongLong() != 0)
                continue; // with its team record, below
            double base = r.price;
            // By the book, each record takes the price on its own day, and the provisional flag
            // comes with it.
            if (book) {
                const PriceOn on = book->on(r.gzcode, c.gxcode, c.dt);
                if (!on) {
                    ++p.preview.unpriced;
                    continue;
                }
                base = on.price;
                c.newProvisional = on.provisional;
            }
            const int jbkind = rows.value(9).toInt(), rkind = rows.value(10).toInt();
            // Only overtime records need a rate read from the database; all other cases are
            // answered from memory, so they are settled while rows are still arriving.
            if (jbkind != 0)
                overtime.push_back({std::move(c), base, jbkind, rkind});
            else if (settle(c, base, jbkind, rkind))
                p.changes.push_back(std::move(c));
        }
    }
    // The reader is closed here, so the rate queries can run.
    for (Premium &o : overtime)
        if (settle(o.c, o.base, o.jbkind, o.rkind))
            p.changes.push_back(std::move(o.c));
    planTeams(db, r, sql, binds, closed, book, kinds, p, perWorker);
    // Double sums can drift, so quantities are rounded to four places.
    p.preview.all.quantity = RoundFixed(4, p.preview.all.quantity);
    // Sorted by year*100+month, so month 12 of one year sorts before month 1 of the next.
    std::sort(p.preview.closedMonths.begin(), p.preview.closedMonths.end(),
              [](const WageMonth &a, const WageMonth &b) { return a.year * 100 + a.month < b.year * 100 + b.month; });

    // Worker names are read only when some worker changed; a code without a row in worker gets an
    // empty name.
    QHash<QString, QString> names;
    if (!perWorker.isEmpty()) {
        SqlQuery q(db, QStringLiteral("select wkcode, wkname from worker"));
        q.exec();
        while (q.next())
            names.insert(q.value(0).toString(), q.value(1).toString());
    }
    // QMap iterates in key order, so workers come out in worker code order.
    for (auto it = perWorker.cbegin(); it != perWorker.cend(); ++it) {
        RepriceTotals t = it.value();
        t.quantity = RoundFixed(4, t.quantity);
        p.preview.workers.append({it.key(), names.value(it.key()), t});
    }
    return p;
}

// The request as the audit entry states it; by the book, no price is shown.
QString requestText(const RepriceRequest &r)
{
    return QStringLiteral("规格%1 工序%2 %3至%4 %5")
        .arg(r.gzcode, r.gxcodes.join(QLatin1Char(',')), r.from.toString(QStringLiteral("yyyy-MM-dd")),
             r.to.toString(QStringLiteral("yyyy-MM-dd")),
             r.byBook ? QStringLiteral("按工价表") : QStringLiteral("新单价") + PriceBook::priceText(r.price));
}

} // namespace

namespace Repricing {

QString check(const RepriceRequest &r)
{
    // Refusals are checked in this order and the first one found is returned; a spec of only
    // spaces counts as empty.
    if (r.gzcode.trimmed().isEmpty())
        return QStringLiteral("请选择产品规格");
    if (r.gxcodes.isEmpty())
        return QStringLiteral("请选择计件工序");
    if (!r.from.isValid() || !r.to.isValid())
        return QStringLiteral("请填写起止日期");
    if (r.to < r.from)
        return QStringLiteral("终止日期不能早于起始日期");
    // By the book, the typed price is not checked, since it is not used.
    if (!r.byBook && (!std::isfinite(r.price) || std::fabs(r.price) > kLargestAmount))
        return QStringLiteral("单价超出范围");
    return QString();
}

RepricePreview preview(const QSqlDatabase &db, const RepriceRequest &request)
{
    // Runs without a transaction or row locks.
    return plan(db, request, false).preview;
}

RepricePreview execute(const QSqlDatabase &db, const RepriceRequest &request, const QString &operatorName)
{
    // All the writes below happen in this transaction and are committed only at the end.
    Transaction t(db);
    Plan p = plan(db, request, true);
    // With nothing to change, nothing is written, no commit is made and the batch stays 0.
    if (p.changes.empty() && p.teamChanges.empty())
        return p.preview;
    // Run numbers one after another, also when two clerks run at once on the server.
    Dialect::oneAtATime(db, Dialect::Lane::Reprice);
    // The next batch is one more than the highest so far; the first run gets 1.
    p.preview.batch = SqlQuery(db, QStringLiteral("select coalesce(max(batch), 0) + 1 from reprice")).scalar().toLongLong();

    {
        RowWriter update(db, QStringLiteral("update jjdata set price = ?, je = ?, provisional = ? where pid = ?"));
        for (const Change &c : p.changes) {
            update.bindDouble(0, c.newPrice);
            update.bindDouble(1, c.newJe);
            update.bindInt(2, c.newProvisional ? 1 : 0);
            update.bindInt(3, c.pid);
            update.exec();
        }
        // Flushes any rows the writer still holds before the team records are saved.
        update.flush();
    }
    // A team record as a whole: its price and amount, its members' records split again (new rows).
    std::vector<TeamRecord> savedTeams;
    // The saved records carry the members' new rows, whose pids the repriceline entries below
    // need; the note names the batch.
    for (const TeamChange &c : p.teamChanges)
        savedTeams.push_back(TeamRecords::saveInTransaction(db, EditMode::Modify, c.next, operatorName, c.read,
                                                            QStringLiteral("工价调整批号%1").arg(p.preview.batch)));
    {
        RowWriter line(db, QStringLiteral("insert into repriceline(batch, pid, dt, wkcode, gzcode, gxcode, sl,"
                                          " oldprice, oldje, oldprov, newprice, newje, newprov)"
                                          " values(?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (const Change &c : p.changes) {
            line.bindInt(0, p.preview.batch);
            line.bindInt(1, c.pid);
            line.bindText(2, DbDateText(c.dt));
            line.bindText(3, c.wkcode);
            line.bindText(4, request.gzcode);
            line.bindText(5, c.gxcode);
            line.bindDouble(6, c.sl);
            line.bindDouble(7, c.oldPrice);
            line.bindDouble(8, c.oldJe);
            line.bindInt(9, c.oldProvisional ? 1 : 0);
            line.bindDouble(10, c.newPrice);
            line.bindDouble(11, c.newJe);
            line.bindInt(12, c.newProvisional ? 1 : 0);
            line.exec();
        }
        // A team record as a whole; its members' records are new rows, each line the member's.
        for (size_t k = 0; k < p.teamChanges.size(); ++k) {
            const TeamChange &c = p.teamChanges[k];
            const TeamRecord &saved = savedTeams[k];
            // The pids come from the saved parts, because the members' records are new rows; the
            // old price and amount come from the record as read.
            for (qsizetype i = 0; i < saved.parts.size(); ++i) {
                line.bindInt(0, p.preview.batch);
                line.bindInt(1, saved.parts[i].pid);
                line.bindText(2, DbDateText(saved.dt));
                line.bindText(3, saved.parts[i].wkcode);
                line.bindText(4, request.gzcode);
                line.bindText(5, saved.gxcode);
                line.bindDouble(6, saved.parts[i].sl);
                line.bindDouble(7, c.read.price);
                // value(i) gives a default-constructed part when i is past the old parts, instead
                // of reading out of range.
                line.bindDouble(8, c.read.parts.value(i).je);
                // Team lines store both provisional flags as 0.
                line.bindInt(9, 0);
                line.bindDouble(10, saved.price);
                line.bindDouble(11, saved.parts[i].je);
                line.bindInt(12, 0);
                line.exec();
            }
        }
        line.flush();
    }
    // The price is null when by the book; the operator name is cut to the column's limit and fen
    // totals are turned back into money.
    SqlQuery(db, QStringLiteral("insert into reprice(batch, dt, opername, gzcode, gxcodes, sdt, edt, bybook, price,"
                                " n, oldje, newje) values(:b, :dt, :op, :gz, :gx, :sdt, :edt, :book, :price, :n, :oldje, :newje)"))
        .bind(QStringLiteral(":b"), p.preview.batch)
        .bind(QStringLiteral(":dt"), DbDateTimeText(QDateTime::currentDateTime()))
        .bind(QStringLiteral(":op"), operatorName.left(FieldLimits::OperatorName))
        .bind(QStringLiteral(":gz"), request.gzcode)
        .bind(QStringLiteral(":gx"), request.gxcodes.join(QLatin1Char(',')))
        .bind(QStringLiteral(":sdt"), DbDateText(request.from))
        .bind(QStringLiteral(":edt"), DbDateText(request.to))
        .bind(QStringLiteral(":book"), request.byBook ? 1 : 0)
        .bind(QStringLiteral(":price"), request.byBook ? QVariant() : QVariant(request.price))
        .bind(QStringLiteral(":n"), p.preview.all.records)
        .bind(QStringLiteral(":oldje"), double(p.preview.all.oldFen) / 100)
        .bind(QStringLiteral(":newje"), double(p.preview.all.newFen) / 100)
        .exec();
    AuditLog::append(db, {AuditKind::Repriced, requestText(request),
                          QStringLiteral("调整批号%1；").arg(p.preview.batch) + summaryText(p.preview) +
                              QStringLiteral("；每条记录的原单价和原金额随批号保存")});
    // The run is kept only once this commit succeeds.
    t.commit();
    return p.preview;
}

QString fenText(qint64 fen)
{
    // The sign is written separately from the absolute value, so -5 gives "-0.05" and 1234 gives
    // "12.34".
    const qint64 a = fen < 0 ? -fen : fen;
    return QStringLiteral("%1%2.%3").arg(fen < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

QString summaryText(const RepricePreview &p)
{
    QString text = QStringLiteral("记录%1条，员工%2人，数量%3，原金额%4，新金额%5，差额%6")
                       .arg(p.all.records)
                       .arg(p.workers.size())
                       .arg(QString::number(p.all.quantity, 'f', QLocale::FloatingPointShortest),
                            fenText(p.all.oldFen), fenText(p.all.newFen), fenText(p.all.newFen - p.all.oldFen));
    // Each extra clause is added only when its count is nonzero.
    if (p.closedRecords > 0) {
        QStringList months;
        for (const WageMonth &m : p.closedMonths)
            months << WageMonthText(m);
        text += QStringLiteral("；已结账月份（%1）的%2条记录未调整").arg(months.join(QStringLiteral("、"))).arg(p.closedRecords);
    }
    if (p.unpriced > 0)
        text += QStringLiteral("；%1条记录当天没有工价，未调整").arg(p.unpriced);
    if (p.teamRecords > 0)
        text += QStringLiteral("；其中班组记录%1条整体调整，成员记录重新分配").arg(p.teamRecords);
    if (p.teamRefused > 0)
        text += QStringLiteral("；%1条班组记录的成员与班组不符，未调整（请修改其班组记录）").arg(p.teamRefused);
    return text;
}

} // namespace Repricing
