/*
 * Keeps a team's piecework record in teamrec, together with one jjdata row per present member,
 * linked by teamid. splitParts derives the team amount from price and quantity and divides amount
 * and quantity among the parts by weight. check validates a record on a copy. saveInTransaction
 * and removeInTransaction rewrite or delete both tables, after confirming that the stored record
 * still equals the one the caller read. They run inside the caller's transaction, while save and
 * remove open and commit one around them; each change also moves or drops jjclaim rows tied to
 * member pids and appends an audit entry.
 */
#include "piecework/TeamRecords.h"

#include "masterdata/Teams.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/ClosedMonths.h"
#include "store/CodeKey.h"
#include "store/DBFun.h"
#include "store/DbDate.h"
#include "store/Dialect.h"
#include "store/FieldLimits.h"
#include "store/MoneySplit.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QLocale>
#include <QSet>
#include <cmath>

namespace TeamRecords {

// Equal and any value outside the three kinds read 平均分配.
QString splitText(TeamSplit split)
{
    switch (split) {
    case TeamSplit::Shares:
        return QStringLiteral("按分配系数");
    case TeamSplit::Hours:
        return QStringLiteral("按工时");
    case TeamSplit::Equal:
        break;
    }
    return QStringLiteral("平均分配");
}

// Empty text, "0" or text starting with 平均 means Equal; "1" or text containing 系数 means Shares;
// "2" or text containing 工时 means Hours; "按分配系数" thus gives Shares. On false, *split is left
// unchanged.
bool splitOf(const QString &text, TeamSplit *split)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("0") || t.startsWith(QStringLiteral("平均"))) {
        *split = TeamSplit::Equal;
        return true;
    }
    if (t == QLatin1String("1") || t.contains(QStringLiteral("系数"))) {
        *split = TeamSplit::Shares;
        return true;
    }
    if (t == QLatin1String("2") || t.contains(QStringLiteral("工时"))) {
        *split = TeamSplit::Hours;
        return true;
    }
    return false;
}

// Shares as soon as any member's coefficient differs from 1; a team of all 1s, with no members, or
// not found gives Equal.
TeamSplit usualSplit(const QSqlDatabase &db, const QString &tmcode)
{
    for (const TeamMember &m : Teams::find(db, tmcode).members)
        if (m.share != 1)
            return TeamSplit::Shares;
    return TeamSplit::Equal;
}

// Every member of the team, present or not; the weight starts at the coefficient under Shares and
// at 1 otherwise, which under Hours is the hours offered for typing.
QList<TeamPart> presentMembers(const QSqlDatabase &db, const QString &tmcode, TeamSplit split)
{
    QList<TeamPart> parts;
    for (const TeamMember &m : Teams::find(db, tmcode).members)
        parts.append({m.wkcode, split == TeamSplit::Shares ? m.share : 1.0, 0, 0, 0});
    return parts;
}

namespace {

// Each present member's weight: 1, the team's coefficient, or the hours typed.
std::vector<double> weightsOf(const QSqlDatabase &db, TeamRecord &rec)
{
    // Weights are written back into the parts as well as returned in parts order; under Shares a
    // code that is no team member gets 0, and Hours keeps what was typed.
    QHash<QString, double> shares;
    if (rec.split == TeamSplit::Shares)
        for (const TeamMember &m : Teams::find(db, rec.tmcode).members)
            shares.insert(CodeKey(m.wkcode), m.share);
    std::vector<double> weights;
    for (TeamPart &p : rec.parts) {
        if (rec.split == TeamSplit::Equal)
            p.weight = 1;
        else if (rec.split == TeamSplit::Shares)
            p.weight = shares.value(CodeKey(p.wkcode), 0);
        weights.push_back(p.weight);
    }
    return weights;
}

QString numberText(double v)
{
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

// One audit line: fields joined by "；", overtime only when there is some, members as "code
// quantity amount" joined by "，".
QString logText(const TeamRecord &rec)
{
    QStringList members;
    for (const TeamPart &p : rec.parts)
        members << QStringLiteral("%1 %2 %3").arg(p.wkcode, numberText(p.sl), numberText(p.je));
    QStringList parts{
        QStringLiteral("日期：") + rec.dt.toString(QStringLiteral("yyyy-MM-dd")),
        QStringLiteral("班组：") + rec.tmcode,
        QStringLiteral("产品规格：") + rec.gzcode,
        QStringLiteral("工序：") + rec.gxcode,
        QStringLiteral("单价：") + numberText(rec.price),
        QStringLiteral("数量：") + numberText(rec.sl),
        QStringLiteral("金额：") + numberText(rec.je),
        QStringLiteral("分配：") + splitText(rec.split),
    };
    if (rec.jbkind != 0)
        parts << QStringLiteral("加班：") + PieceworkRecords::overtimeText(rec.jbkind);
    parts << QStringLiteral("成员：") + members.join(QStringLiteral("，"));
    return parts.join(QStringLiteral("；"));
}

QString logObject(qint64 tid)
{
    return QStringLiteral("班组记录%1").arg(tid);
}

} // namespace

// When MoneySplit returns nothing, e.g. for a record without parts, every part gets 0.
void splitParts(const QSqlDatabase &db, TeamRecord &rec)
{
    rec.je = PieceworkRecords::amount(rec.price, rec.sl);
    const std::vector<double> weights = weightsOf(db, rec);
    const std::vector<double> amounts = MoneySplit::amounts(rec.je, weights);
    const std::vector<double> quantities = MoneySplit::quantities(rec.sl, weights);
    for (qsizetype i = 0; i < rec.parts.size(); ++i) {
        rec.parts[i].je = amounts.empty() ? 0 : amounts[size_t(i)];
        rec.parts[i].sl = quantities.empty() ? 0 : quantities[size_t(i)];
    }
}

// Works on a copy so the trial split does not change the caller's record; the first refusal found
// is returned, and empty text means the record can be saved.
QString check(const QSqlDatabase &db, const TeamRecord &given)
{
    TeamRecord rec = given;
    if (rec.tmcode.isEmpty())
        return QStringLiteral("班组不能为空");
    const TeamRow team = Teams::find(db, rec.tmcode);
    if (team.tmcode.isEmpty())
        return QStringLiteral("班组不存在");
    if (!SpecExists(db, rec.gzcode))
        return QStringLiteral("产品规格不存在");
    if (!ProcessExists(db, rec.gzcode, rec.gxcode))
        return QStringLiteral("工序不存在");
    if (rec.parts.isEmpty())
        return QStringLiteral("请选择出勤的成员");
    // Both membership and duplicates are decided on CodeKey of the worker code.
    QSet<QString> members, seen;
    for (const TeamMember &m : team.members)
        members.insert(CodeKey(m.wkcode));
    for (const TeamPart &p : rec.parts) {
        if (!members.contains(CodeKey(p.wkcode)))
            return QStringLiteral("员工%1不是班组成员").arg(p.wkcode);
        if (seen.contains(CodeKey(p.wkcode)))
            return QStringLiteral("员工%1重复").arg(p.wkcode);
        seen.insert(CodeKey(p.wkcode));
        // Under Hours each part's hours must be a finite number in (0, 1000]; the -1 of unreadable
        // input fails here.
        if (rec.split == TeamSplit::Hours && (!std::isfinite(p.weight) || p.weight <= 0 || p.weight > 1000))
            return QStringLiteral("工时必须大于0");
    }
    // Only date, price and quantity are filled, enough for checkNumbers to judge them as it judges
    // a single worker's record.
    PieceworkRow row;
    row.dt = rec.dt;
    row.price = rec.price;
    row.sl = rec.sl;
    if (const QString refusal = PieceworkRecords::checkNumbers(row); !refusal.isEmpty())
        return refusal;
    // A quantity too small for the weights leaves some member with 0, which is refused rather than
    // saved.
    splitParts(db, rec);
    for (const TeamPart &p : rec.parts)
        if (p.sl == 0)
            return QStringLiteral("数量太少，不够分给每位成员");
    return QString();
}

// An unknown tid returns a default record with tid 0; parts come ordered by pid, so the result
// compares with a record read the same way.
TeamRecord stored(const QSqlDatabase &db, qint64 tid)
{
    SqlQuery q(db, QStringLiteral("select tid, dt, tmcode, gzcode, gxcode, price, sl, je, split, jbkind, opername"
                                  " from teamrec where tid=:t"));
    q.bind(QStringLiteral(":t"), tid).exec();
    TeamRecord rec;
    if (!q.next())
        return rec;
    rec.tid = q.value(0).toLongLong();
    rec.dt = DateFromDb(q.value(1));
    rec.tmcode = q.value(2).toString();
    rec.gzcode = q.value(3).toString();
    rec.gxcode = q.value(4).toString();
    rec.price = q.value(5).toDouble();
    rec.sl = q.value(6).toDouble();
    rec.je = q.value(7).toDouble();
    rec.split = TeamSplit(q.value(8).toInt());
    rec.jbkind = q.value(9).toInt();
    rec.opername = q.value(10).toString();
    // Releases the first result before the member query runs on the same connection.
    q.raw().finish();
    SqlQuery m(db, QStringLiteral("select pid, wkcode, teamwt, sl, je from jjdata where teamid=:t order by pid"));
    m.bind(QStringLiteral(":t"), tid).exec();
    while (m.next())
        rec.parts.append({m.value(1).toString(), m.value(2).toDouble(), m.value(3).toDouble(), m.value(4).toDouble(),
                          m.value(0).toLongLong()});
    return rec;
}

TeamRecord saveInTransaction(const QSqlDatabase &db, EditMode mode, TeamRecord rec, const QString &operatorName,
                             const TeamRecord &read, const QString &note)
{
    Dialect::oneAtATime(db, Dialect::Lane::TeamRecords);
    // Repeated here, after oneAtATime, so no caller can store a record that fails check.
    if (const QString refusal = check(db, rec); !refusal.isEmpty())
        throw AppError(refusal);
    splitParts(db, rec);
    const QString action = mode == EditMode::Add ? QStringLiteral("增加计件数据") : QStringLiteral("修改计件数据");
    if (mode == EditMode::Add) {
        // One above the highest stored tid, 1 for an empty table.
        rec.tid = SqlQuery(db, QStringLiteral("select coalesce(max(tid), 0) + 1 from teamrec")).scalar().toLongLong();
        rec.opername = operatorName.left(FieldLimits::OperatorName);
    } else {
        // Modify refuses when nothing was read (tid 0) or the stored record, parts included, no
        // longer equals the one read.
        if (read.tid == 0 || stored(db, read.tid) != read)
            throw StaleDataError::record();
        // The closed-month test uses the date read, so a record cannot be moved out of a closed
        // month.
        ClosedMonths::refuseIfClosed(db, read.dt, action);
        rec.tid = read.tid;
        rec.opername = read.opername;
        // Both tables are rewritten under the same tid; the members' rows get new pids from
        // addTeamParts.
        SqlQuery(db, QStringLiteral("delete from jjdata where teamid=:t")).bind(QStringLiteral(":t"), rec.tid).exec();
        SqlQuery(db, QStringLiteral("delete from teamrec where tid=:t")).bind(QStringLiteral(":t"), rec.tid).exec();
    }
    // Built after tid and opername are set, so the log shows the record as stored.
    const QString text = note.isEmpty() ? logText(rec) : note + QStringLiteral("；") + logText(rec);
    SqlQuery(db, QStringLiteral("insert into teamrec(tid, dt, tmcode, gzcode, gxcode, price, sl, je, split, jbkind, opername)"
                                " values(:t, :dt, :tm, :gz, :gx, :price, :sl, :je, :split, :jb, :op)"))
        .bind(QStringLiteral(":t"), rec.tid)
        .bind(QStringLiteral(":dt"), DbDateText(rec.dt))
        .bind(QStringLiteral(":tm"), rec.tmcode)
        .bind(QStringLiteral(":gz"), rec.gzcode)
        .bind(QStringLiteral(":gx"), rec.gxcode)
        .bind(QStringLiteral(":price"), rec.price)
        .bind(QStringLiteral(":sl"), rec.sl)
        .bind(QStringLiteral(":je"), rec.je)
        .bind(QStringLiteral(":split"), int(rec.split))
        .bind(QStringLiteral(":jb"), rec.jbkind)
        .bind(QStringLiteral(":op"), rec.opername)
        .exec();
    std::vector<PieceworkRow> rows;
    for (const TeamPart &p : rec.parts) {
        PieceworkRow row;
        row.dt = rec.dt;
        row.gzcode = rec.gzcode;
        row.gxcode = rec.gxcode;
        row.wkcode = p.wkcode;
        row.price = rec.price;
        row.sl = p.sl;
        row.je = p.je;
        row.jbkind = rec.jbkind;
        row.teamid = rec.tid;
        row.teamwt = p.weight;
        rows.push_back(row);
    }
    PieceworkRecords::addTeamParts(db, rows, operatorName, action);
    // addTeamParts fills each row's pid; copying them back in order makes the returned record
    // match what stored() would read.
    for (qsizetype i = 0; i < rec.parts.size(); ++i)
        rec.parts[i].pid = rows[size_t(i)].pid;
    if (mode == EditMode::Modify && !read.parts.isEmpty() && !rec.parts.isEmpty()) {
        // The members' records are new rows: a stub claimed by the team record stays claimed
        // by it, through its first member's record.
        QVariantMap binds{{QStringLiteral(":pid"), rec.parts.first().pid}};
        QStringList old;
        for (qsizetype i = 0; i < read.parts.size(); ++i) {
            old << QStringLiteral(":old%1").arg(i);
            binds.insert(old.last(), read.parts[i].pid);
        }
        // One named placeholder per old pid (:old0, :old1, …) forms the IN list and is bound from
        // binds together with :pid.
        SqlQuery q(db, QStringLiteral("update jjclaim set pid=:pid where pid in (%1)").arg(old.join(QStringLiteral(","))));
        for (auto it = binds.cbegin(); it != binds.cend(); ++it)
            q.bind(it.key(), it.value());
        q.exec();
    }
    // Add logs the new record; Modify logs the old and new text as one change.
    if (mode == EditMode::Add)
        AuditLog::append(db, {AuditKind::TeamPieceAdded, logObject(rec.tid), text});
    else
        AuditLog::append(db, {AuditKind::TeamPieceModified, logObject(rec.tid),
                              AuditLog::change(QStringLiteral("记录"), logText(read), text)});
    return rec;
}

TeamRecord save(const QSqlDatabase &db, EditMode mode, TeamRecord rec, const QString &operatorName,
                const TeamRecord &read)
{
    // commit is reached only when saveInTransaction did not throw.
    Transaction t(db);
    rec = saveInTransaction(db, mode, rec, operatorName, read);
    t.commit();
    return rec;
}

void removeInTransaction(const QSqlDatabase &db, const TeamRecord &read, const QString &note)
{
    // A record changed or gone since it was read is not deleted.
    Dialect::oneAtATime(db, Dialect::Lane::TeamRecords);
    if (read.tid == 0 || stored(db, read.tid) != read)
        throw StaleDataError::record();
    ClosedMonths::refuseIfClosed(db, read.dt, QStringLiteral("删除计件数据"));
    // A stub the team record claimed may be scanned again.
    SqlQuery(db, QStringLiteral("delete from jjclaim where pid in (select pid from jjdata where teamid=:t)"))
        .bind(QStringLiteral(":t"), read.tid)
        .exec();
    // Claims go first because their subquery finds the pids through the jjdata rows deleted here.
    SqlQuery(db, QStringLiteral("delete from jjdata where teamid=:t")).bind(QStringLiteral(":t"), read.tid).exec();
    SqlQuery(db, QStringLiteral("delete from teamrec where tid=:t")).bind(QStringLiteral(":t"), read.tid).exec();
    AuditLog::append(db, {AuditKind::TeamPieceDeleted, logObject(read.tid),
                          note.isEmpty() ? logText(read) : note + QStringLiteral("；") + logText(read)});
}

void remove(const QSqlDatabase &db, const TeamRecord &read)
{
    Transaction t(db);
    removeInTransaction(db, read);
    t.commit();
}

} // namespace TeamRecords
