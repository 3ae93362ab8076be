/*
 * ScanStation turns decoded codes into work at a station. It holds the chosen worker or team in
 * m_worker and the records saved in this window in m_records. A card or team card sets m_worker; a
 * stub needs one and claims the bundle's process. The claim reads the bundle, then in one
 * transaction rechecks the worker, refuses a live claim, prices and saves the record (a single
 * record or a team record) and inserts the jjclaim row. undoLast takes back only the newest
 * record, and only while the stored record still matches the one held here.
 */
#include "piecework/Scanning.h"

#include "masterdata/PriceBook.h"
#include "masterdata/Teams.h"
#include "piecework/ScanCodes.h"
#include "store/AppError.h"
#include "store/ClosedMonths.h"
#include "store/CodeKey.h"
#include "store/DbDate.h"
#include "store/DisplayFormat.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/Transaction.h"

namespace {

const QString kAction = QStringLiteral("扫码录入");

// A Refused outcome carrying why and nothing else.
ScanOutcome refused(const QString &why)
{
    ScanOutcome o;
    o.kind = ScanOutcome::Kind::Refused;
    o.message = why;
    return o;
}

// A team's records of the day so far and their amount.
void teamDayTotals(const QSqlDatabase &db, const QString &code, const QDate &day, ScanWorker *w)
{
    // The day runs from the start of day to the start of the next, so records at midnight count
    // once.
    SqlQuery t(db, QStringLiteral("select count(*), coalesce(sum(je), 0) from teamrec"
                                  " where tmcode = :code and dt >= :from and dt < :to"));
    t.bind(QStringLiteral(":code"), code)
        .bind(QStringLiteral(":from"), DbDateText(day))
        .bind(QStringLiteral(":to"), DbDateText(day.addDays(1)))
        .exec();
    if (t.next()) {
        w->todayCount = t.value(0).toInt();
        w->todayAmount = RoundMoney(t.value(1).toDouble());
    }
}

} // namespace

ScanStation::ScanStation(const QSqlDatabase &db, const QString &operatorName, const QDate &day)
    : m_db(db), m_operator(operatorName), m_day(day)
{
}

QString ScanStation::claimedText(const QString &wkname, const QDateTime &when)
{
    return QStringLiteral("该工序已由 %1 于 %2 领取").arg(wkname, when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// An invalid code returns decode's own reason as the refusal.
ScanOutcome ScanStation::scan(const QString &line)
{
    const ScanCodes::Decoded code = ScanCodes::decode(line);
    switch (code.kind) {
    case ScanCodes::Kind::Card:
        return chooseWorker(code.wkcode);
    case ScanCodes::Kind::TeamCard:
        return chooseTeam(code.tmcode);
    case ScanCodes::Kind::Stub:
        return claim(code.bundleId, code.gxcode);
    case ScanCodes::Kind::Invalid:
        break;
    }
    return refused(code.refusal);
}

QString ScanStation::readWorker(const QString &wkcode, ScanWorker *w) const
{
    // One look: who the worker is, whether they may scan, and the day's records so far.
    SqlQuery q(m_db, QStringLiteral("select w.wkcode, w.wkname, d.bmname, w.state, w.lzdate, t.n, t.je"
                                    " from (select count(*) as n, coalesce(sum(je), 0) as je from jjdata"
                                    " where wkcode = :code and dt >= :from and dt < :to) t"
                                    " left join worker w on w.wkcode = :wk"
                                    " left join depart d on d.bmcode = w.bmcode"));
    q.bind(QStringLiteral(":code"), wkcode)
        .bind(QStringLiteral(":from"), DbDateText(m_day))
        .bind(QStringLiteral(":to"), DbDateText(m_day.addDays(1)))
        .bind(QStringLiteral(":wk"), wkcode)
        .exec();
    *w = ScanWorker();
    if (!q.next())
        return QStringLiteral("员工%1不存在").arg(wkcode);
    // The names and day totals are filled before the state checks, so a refused worker still comes
    // back with them; undoLast relies on this.
    w->wkcode = q.value(0).toString();
    w->wkname = q.value(1).toString();
    w->bmname = q.value(2).toString();
    w->todayCount = q.value(5).toInt();
    w->todayAmount = RoundMoney(q.value(6).toDouble());
    if (q.value(0).isNull())
        return QStringLiteral("员工%1不存在").arg(wkcode);
    // A state of 1 is refused as having left, naming lzdate only when it reads as a valid date.
    if (q.value(3).toInt() == 1) {
        const QDate left = DateFromDb(q.value(4));
        return QStringLiteral("员工[%1]%2已离职%3，不能扫码录入")
            .arg(wkcode, w->wkname,
                 left.isValid() ? QStringLiteral("（%1）").arg(left.toString(QStringLiteral("yyyy-MM-dd"))) : QString());
    }
    return QString();
}

ScanOutcome ScanStation::chooseWorker(const QString &wkcode)
{
    // A card refused leaves no worker chosen: the stubs that follow belong to whoever scanned it,
    // not to the worker before.
    m_worker.reset();
    ScanOutcome o;
    if (const QString refusal = readWorker(wkcode, &o.worker); !refusal.isEmpty())
        return refused(refusal);
    o.kind = ScanOutcome::Kind::Worker;
    // On success m_worker holds the copy with the day's totals that the panel shows.
    m_worker = o.worker;
    o.message = QStringLiteral("当前员工：[%1]%2").arg(o.worker.wkcode, o.worker.wkname);
    return o;
}

// A missing team comes back with team set and an empty wkcode, which chooseTeam refuses. Member
// codes and names are paired by position, and a missing name gives an empty one. bmname holds the
// member list so the panel's second line shows it.
ScanWorker ScanStation::readTeam(const QString &tmcode) const
{
    ScanWorker w;
    w.team = true;
    const TeamRow team = Teams::find(m_db, tmcode);
    if (team.tmcode.isEmpty())
        return w;
    w.wkcode = team.tmcode;
    w.wkname = team.tmname;
    const QStringList names = Teams::memberNames(m_db, team);
    for (qsizetype i = 0; i < team.members.size(); ++i)
        w.members << QStringLiteral("[%1]%2").arg(team.members[i].wkcode, names.value(i));
    w.bmname = QStringLiteral("班组成员：") + w.members.join(QStringLiteral("、"));
    teamDayTotals(m_db, team.tmcode, m_day, &w);
    return w;
}

ScanOutcome ScanStation::chooseTeam(const QString &tmcode)
{
    m_worker.reset();
    const ScanWorker w = readTeam(tmcode);
    if (w.wkcode.isEmpty())
        return refused(QStringLiteral("班组%1不存在").arg(tmcode));
    if (w.members.isEmpty())
        return refused(QStringLiteral("班组[%1]%2没有成员").arg(w.wkcode, w.wkname));
    ScanOutcome o;
    o.kind = ScanOutcome::Kind::Worker;
    o.worker = w;
    m_worker = w;
    o.message = QStringLiteral("当前班组：[%1]%2（%3人）").arg(w.wkcode, w.wkname).arg(w.members.size());
    return o;
}

// Runs inside claim's transaction with a team in m_worker. The split and the present members come
// from the team's usual split; a closed month or a failed check throws AppError, which claim turns
// into a refusal. rec.row then takes the first member part's pid, so the jjclaim row points at a
// record of the team.
void ScanStation::saveTeamRecord(ScanRecord &rec)
{
    TeamRecord team;
    team.dt = m_day;
    team.tmcode = m_worker->wkcode;
    team.gzcode = rec.row.gzcode;
    team.gxcode = rec.row.gxcode;
    team.price = rec.row.price;
    team.sl = rec.row.sl;
    team.split = TeamRecords::usualSplit(m_db, team.tmcode);
    team.parts = TeamRecords::presentMembers(m_db, team.tmcode, team.split);
    ClosedMonths::refuseIfClosed(m_db, m_day, kAction);
    if (const QString refusal = TeamRecords::check(m_db, team); !refusal.isEmpty())
        throw AppError(refusal);
    rec.team = TeamRecords::saveInTransaction(
        m_db, EditMode::Add, team, m_operator, {},
        QStringLiteral("%1：生产单%2菲票第%3扎（编号%4）").arg(kAction, rec.orderno).arg(rec.bundleno).arg(rec.bundleId));
    rec.row.pid = rec.team.parts.first().pid;
    rec.row.je = rec.team.je;
    rec.row.teamid = rec.team.tid;
    rec.row.opername = rec.team.opername;
}

// The inner join keeps only claims whose record still exists; the name falls back to the worker
// code when no team or worker name is found.
std::optional<std::pair<QString, QDateTime>> ScanStation::liveClaim(qint64 bundleId, const QString &gxcode) const
{
    // A team's claim is named by the team.
    SqlQuery q(m_db, QStringLiteral("select c.wkcode, coalesce(t.tmname, w.wkname), c.dt from jjclaim c"
                                    " join jjdata d on d.pid = c.pid"
                                    " left join teamrec r on r.tid = d.teamid"
                                    " left join team t on t.tmcode = r.tmcode"
                                    " left join worker w on w.wkcode = c.wkcode"
                                    " where c.bundleid = :b and c.gxcode = :g"));
    q.bind(QStringLiteral(":b"), bundleId).bind(QStringLiteral(":g"), gxcode).exec();
    if (!q.next())
        return std::nullopt;
    const QString name = q.value(1).toString().isEmpty() ? q.value(0).toString() : q.value(1).toString();
    return std::pair{name, DateTimeFromDb(q.value(2))};
}

QString ScanStation::refuseClaimed(qint64 bundleId, const QString &gxcode)
{
    // Every claim of the stub, whether its record still stands (a team's claim named by the team).
    SqlQuery q(m_db, QStringLiteral("select c.wkcode, coalesce(t.tmname, w.wkname), c.dt, d.pid from jjclaim c"
                                    " left join jjdata d on d.pid = c.pid"
                                    " left join teamrec r on r.tid = d.teamid"
                                    " left join team t on t.tmcode = r.tmcode"
                                    " left join worker w on w.wkcode = c.wkcode"
                                    " where c.bundleid = :b and c.gxcode = :g"));
    q.bind(QStringLiteral(":b"), bundleId).bind(QStringLiteral(":g"), gxcode).exec();
    bool dead = false;
    while (q.next()) {
        if (q.value(3).isNull()) {
            dead = true;
            continue;
        }
        const QString name = q.value(1).toString().isEmpty() ? q.value(0).toString() : q.value(1).toString();
        return claimedText(name, DateTimeFromDb(q.value(2)));
    }
    // A claim whose record was deleted since does not hold the stub.
    if (dead)
        SqlQuery(m_db, QStringLiteral("delete from jjclaim where bundleid = :b and gxcode = :g"
                                      " and not exists (select 1 from jjdata d where d.pid = jjclaim.pid)"))
            .bind(QStringLiteral(":b"), bundleId)
            .bind(QStringLiteral(":g"), gxcode)
            .exec();
    return QString();
}

ScanOutcome ScanStation::claim(qint64 bundleId, const QString &gxcode)
{
    if (!m_worker)
        return refused(QStringLiteral("请先扫描员工卡，再扫描菲票"));

    ScanRecord rec;
    rec.bundleId = bundleId;
    {
        // The bundle, its order's spec and the stub's process of that spec, in one look.
        SqlQuery q(m_db, QStringLiteral("select b.orderno, b.bundleno, b.sl, b.color, b.size, o.gzcode, g.gzname,"
                                        " x.gxcode, x.gxname"
                                        " from jjbundle b left join jjorder o on o.orderno = b.orderno"
                                        " left join jjgz g on g.gzcode = o.gzcode"
                                        " left join jjgx x on x.gzcode = o.gzcode and x.gxcode = :gx"
                                        " where b.id = :id"));
        q.bind(QStringLiteral(":id"), bundleId).bind(QStringLiteral(":gx"), gxcode).exec();
        if (!q.next())
            return refused(QStringLiteral("菲票上的扎（编号%1）不存在").arg(bundleId));
        rec.orderno = q.value(0).toString();
        rec.bundleno = q.value(1).toInt();
        rec.row.sl = q.value(2).toDouble();
        rec.color = q.value(3).toString();
        rec.size = q.value(4).toString();
        if (q.value(5).isNull())
            return refused(QStringLiteral("生产单%1不存在").arg(rec.orderno));
        rec.row.gzcode = q.value(5).toString();
        rec.gzname = q.value(6).toString();
        if (q.value(7).isNull())
            return refused(QStringLiteral("产品规格[%1]%2的工序目录中已没有工序%3").arg(rec.row.gzcode, rec.gzname, gxcode));
        rec.row.gxcode = q.value(7).toString();
        rec.gxname = q.value(8).toString();
    }
    rec.row.wkcode = m_worker->wkcode;
    rec.wkname = m_worker->wkname;
    rec.row.dt = m_day;
    const bool team = m_worker->team;
    // A worker as read in the save's transaction, with the day's records before this one.
    ScanWorker worker;

    try {
        Transaction t(m_db);
        // A team skips the worker check. A worker refused at save time (left, or gone) also loses
        // the station's choice, so the next stub needs a new card.
        if (const QString refusal = team ? QString() : readWorker(rec.row.wkcode, &worker); !refusal.isEmpty()) {
            m_worker.reset();
            return refused(refusal);
        }
        if (const QString refusal = refuseClaimed(bundleId, rec.row.gxcode); !refusal.isEmpty())
            return refused(refusal);
        const PriceOn price = PriceBook::priceOn(m_db, rec.row.gzcode, rec.row.gxcode, m_day);
        if (!price)
            return refused(price.refusal);
        rec.row.price = price.price;
        rec.row.je = PieceworkRecords::amount(rec.row.price, rec.row.sl);
        if (team)
            saveTeamRecord(rec);
        else
            rec.row = PieceworkRecords::addInTransaction(
                m_db, rec.row, m_operator, kAction, rec.orderno,
                QStringLiteral("菲票：第%1扎（编号%2）").arg(rec.bundleno).arg(bundleId), &price);
        // The claim time is the clock's, while the record's date is the business day m_day.
        rec.claimed = QDateTime::currentDateTime();
        // Inserted after the save so the record's pid is known.
        SqlQuery(m_db, QStringLiteral("insert into jjclaim(bundleid, gxcode, pid, wkcode, dt, opername)"
                                      " values(:b, :g, :pid, :wk, :dt, :op)"))
            .bind(QStringLiteral(":b"), bundleId)
            .bind(QStringLiteral(":g"), rec.row.gxcode)
            .bind(QStringLiteral(":pid"), rec.row.pid)
            .bind(QStringLiteral(":wk"), rec.row.wkcode)
            .bind(QStringLiteral(":dt"), DbDateTimeText(rec.claimed))
            .bind(QStringLiteral(":op"), rec.row.opername)
            .exec();
        t.commit();
    } catch (const DbError &) {
        // Another station claimed the stub between our look and our insert: its claim stands.
        if (const auto claimed = liveClaim(bundleId, rec.row.gxcode))
            return refused(claimedText(claimed->first, claimed->second));
        throw;
    } catch (const AppError &e) {
        // A closed month, a count the record cannot hold.
        return refused(e.message());
    }

    // Added only after the commit, so undoLast never sees a record that was not saved.
    m_records.append(rec);
    ScanOutcome o;
    o.kind = ScanOutcome::Kind::Saved;
    o.record = rec;
    // A team is re-read from the database. A worker's totals are those read in the transaction
    // plus this record: 3 records worth 12.50 and a new 2.40 give 4 and 14.90.
    if (team) {
        o.worker = readTeam(rec.row.wkcode);
    } else {
        // The day's records as read in the transaction, and the one just saved.
        o.worker = worker;
        ++o.worker.todayCount;
        o.worker.todayAmount = RoundMoney(worker.todayAmount + rec.row.je);
    }
    m_worker = o.worker;
    o.message = QStringLiteral("已保存：[%1]%2 生产单%3 第%4扎 [%5]%6 数量%7 金额%8")
                    .arg(rec.row.wkcode, rec.wkname, rec.orderno)
                    .arg(rec.bundleno)
                    .arg(rec.row.gxcode, rec.gxname, FormatFloat(rec.row.sl, DisplayFormats::Quantity),
                         FormatFloat(rec.row.je, DisplayFormats::Amount));
    // A team's message adds its split and how many members shared the record.
    if (team)
        o.message += QStringLiteral("（%1，%2人）").arg(TeamRecords::splitText(rec.team.split)).arg(rec.team.parts.size());
    return o;
}

// Takes back the newest record of this window only. A copy is held because the entry is removed
// from the list. A record changed or deleted elsewhere is dropped from the list and StaleDataError
// is thrown; a closed month throws too but keeps it, so it can be tried again.
ScanRecord ScanStation::undoLast()
{
    if (m_records.isEmpty())
        throw AppError(QStringLiteral("没有可撤销的扫码记录"));
    const ScanRecord last = m_records.last();
    const QString note = QStringLiteral("撤销扫码：生产单") + last.orderno + QStringLiteral("第%1扎").arg(last.bundleno);
    {
        Transaction t(m_db);
        const bool unchanged = last.team.tid != 0 ? TeamRecords::stored(m_db, last.team.tid) == last.team
                                                  : PieceworkRecords::stored(m_db, last.row.pid) == last.row;
        if (!unchanged) {
            m_records.removeLast();
            throw StaleDataError::record();
        }
        ClosedMonths::refuseIfClosed(m_db, last.row.dt, QStringLiteral("撤销扫码记录"));
        // A team record goes as a whole, with its members' records and the claim.
        if (last.team.tid != 0)
            TeamRecords::removeInTransaction(m_db, last.team, note);
        else
            PieceworkRecords::removeInTransaction(m_db, last.row, note);
        t.commit();
    }
    m_records.removeLast();
    // The panel is re-read only when it shows the same kind (team or worker) and code as the
    // undone record, so its totals drop by the record taken back.
    if (m_worker && m_worker->team == (last.team.tid != 0) && SameCode(m_worker->wkcode, last.row.wkcode)) {
        if (m_worker->team) {
            m_worker = readTeam(m_worker->wkcode);
        } else {
            ScanWorker w;
            // The refusal is not used: the names and totals are filled before the state checks, so
            // a worker who has since left still shows with corrected totals.
            readWorker(m_worker->wkcode, &w);
            m_worker = w;
        }
    }
    return last;
}
