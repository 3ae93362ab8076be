/*
 * Reads, checks, saves and deletes teams, keeping each team's ordered members in table team plus
 * table teammember. find and all read teams with their members, and check returns the first
 * refusal for a typed team. save and remove run inside one Transaction: they repeat the refusal
 * checks, then compare the stored team with the one the dialog read and throw
 * StaleDataError::record() on any difference. Only then do they rewrite the rows and append an
 * operation-log entry before commit. parseMembers turns typed code and coefficient lists into
 * members for check and save.
 */
#include "masterdata/Teams.h"

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/CodeKey.h"
#include "store/DBFun.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace Teams {

namespace {

// Returns the members in their stored sequence xh, or an empty list when the team has no member
// rows.
QList<TeamMember> readMembers(const QSqlDatabase &db, const QString &code)
{
    SqlQuery q(db, QStringLiteral("select wkcode, share from teammember where tmcode=:c order by xh"));
    q.bind(QStringLiteral(":c"), code).exec();
    QList<TeamMember> members;
    while (q.next())
        members.append({q.value(0).toString(), q.value(1).toDouble()});
    return members;
}

// Writes the shortest fixed-notation text that reads back as the same double: 1.2 gives "1.2" and
// 1.0 gives "1", so the log shows no trailing zeros.
QString numberText(double v)
{
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

// Members as the operation log says them: "0001×1，0002×1.2".
QString membersText(const QList<TeamMember> &members)
{
    QStringList parts;
    for (const TeamMember &m : members)
        parts << m.wkcode + QStringLiteral("×") + numberText(m.share);
    return parts.join(QStringLiteral("，"));
}

// The add and delete entries and the diff of a modify all use these two fields. A modify is
// therefore logged only when the name or the member text changes, and that text includes the
// members' order and coefficients.
AuditLog::FieldValues logFields(const TeamRow &row)
{
    return {{QStringLiteral("班组名称"), row.tmname}, {QStringLiteral("成员"), membersText(row.members)}};
}

bool moreThanFourDecimals(double v)
{
    return std::fabs(v * 10000 - std::round(v * 10000)) > 1e-6;
}

} // namespace

TeamRow find(const QSqlDatabase &db, const QString &code)
{
    SqlQuery q(db, QStringLiteral("select tmcode, tmname from team where tmcode=:c"));
    q.bind(QStringLiteral(":c"), code).exec();
    TeamRow row;
    // With no team row, the result keeps an empty code and no members.
    if (!q.next())
        return row;
    row.tmcode = q.value(0).toString();
    row.tmname = q.value(1).toString();
    // Finishes the team query before readMembers runs its own query on the same connection.
    q.raw().finish();
    row.members = readMembers(db, row.tmcode);
    return row;
}

QList<TeamRow> all(const QSqlDatabase &db)
{
    QList<TeamRow> teams;
    {
        SqlQuery q(db, QStringLiteral("select tmcode, tmname from team order by tmcode"));
        q.exec();
        while (q.next())
            teams.append({q.value(0).toString(), q.value(1).toString(), {}});
    }
    // One read for the members of every team.
    QHash<QString, QList<TeamMember>> members;
    SqlQuery m(db, QStringLiteral("select tmcode, wkcode, share from teammember order by tmcode, xh"));
    m.exec();
    while (m.next())
        members[CodeKey(m.value(0).toString())].append({m.value(1).toString(), m.value(2).toDouble()});
    for (TeamRow &t : teams)
        t.members = members.value(CodeKey(t.tmcode));
    return teams;
}

QStringList memberNames(const QSqlDatabase &db, const TeamRow &team)
{
    QStringList names;
    SqlQuery q(db, QStringLiteral("select wkname from worker where wkcode=:w"));
    for (const TeamMember &m : team.members) {
        // An unknown worker code yields an invalid value whose text is empty, so names stay
        // index-aligned with team.members.
        const QString name = q.bind(QStringLiteral(":w"), m.wkcode).scalar().toString();
        names << name;
    }
    return names;
}

QString check(const QSqlDatabase &db, EditMode mode, const TeamRow &row)
{
    // The checks run in this order, and the first failure's message is returned.
    if (row.tmcode.trimmed().isEmpty() || row.tmname.trimmed().isEmpty())
        return QStringLiteral("请填写班组代码和名称");
    if (QString r = FieldLimits::CheckLength(row.tmcode, FieldLimits::Code, QStringLiteral("班组代码")); !r.isEmpty())
        return r;
    if (QString r = FieldLimits::CheckLength(row.tmname, FieldLimits::TeamName, QStringLiteral("班组名称")); !r.isEmpty())
        return r;
    // Only an add tests the code for uniqueness, because a modify keeps the read code.
    if (mode == EditMode::Add &&
        SqlQuery(db, QStringLiteral("select 1 from team where tmcode=:c")).bind(QStringLiteral(":c"), row.tmcode).scalar().isValid())
        return QStringLiteral("班组代码已存在");
    if (row.members.isEmpty())
        return QStringLiteral("班组至少要有一名成员");
    QSet<QString> seen;
    for (const TeamMember &m : row.members) {
        if (!WorkerExists(db, m.wkcode))
            return QStringLiteral("员工%1不存在").arg(m.wkcode);
        // Duplicates are compared by CodeKey, and the second occurrence is the one refused.
        if (seen.contains(CodeKey(m.wkcode)))
            return QStringLiteral("员工%1重复").arg(m.wkcode);
        seen.insert(CodeKey(m.wkcode));
        // NaN, infinity, zero, negatives and anything above 1e6 all get this same message.
        if (!std::isfinite(m.share) || m.share <= 0 || m.share > 1e6)
            return QStringLiteral("分配系数必须大于0");
        if (moreThanFourDecimals(m.share))
            return QStringLiteral("分配系数最多4位小数");
    }
    return QString();
}

void save(const QSqlDatabase &db, EditMode mode, const TeamRow &row, const TeamRow &read)
{
    // The checks and the staleness test run inside the same transaction as the writes.
    Transaction t(db);
    if (const QString refusal = check(db, mode, row); !refusal.isEmpty())
        throw AppError(refusal);
    // operator== compares code, name and every member with its coefficient, in order. One moved
    // member or one changed coefficient since the dialog was filled makes the save stale, and so
    // does an empty read code.
    if (mode == EditMode::Modify && (read.tmcode.isEmpty() || find(db, read.tmcode) != read))
        throw StaleDataError::record();
    // In a modify, the code typed in row is ignored, and the read code is the one written.
    const QString code = mode == EditMode::Modify ? read.tmcode : row.tmcode;
    if (mode == EditMode::Add)
        SqlQuery(db, QStringLiteral("insert into team(tmcode, tmname) values(:c, :n)"))
            .bind(QStringLiteral(":c"), code)
            .bind(QStringLiteral(":n"), row.tmname)
            .exec();
    else
        SqlQuery(db, QStringLiteral("update team set tmname=:n where tmcode=:c"))
            .bind(QStringLiteral(":c"), code)
            .bind(QStringLiteral(":n"), row.tmname)
            .exec();
    // The member list is replaced whole: the old rows are deleted, then one prepared insert is
    // reused to number the members 1, 2, 3… in list order.
    SqlQuery(db, QStringLiteral("delete from teammember where tmcode=:c")).bind(QStringLiteral(":c"), code).exec();
    SqlQuery insert(db, QStringLiteral("insert into teammember(tmcode, xh, wkcode, share) values(:c, :x, :w, :s)"));
    int xh = 0;
    for (const TeamMember &m : row.members)
        insert.bind(QStringLiteral(":c"), code)
            .bind(QStringLiteral(":x"), ++xh)
            .bind(QStringLiteral(":w"), m.wkcode)
            .bind(QStringLiteral(":s"), m.share)
            .exec();
    // The logged team carries the code actually written.
    TeamRow stored = row;
    stored.tmcode = code;
    if (mode == EditMode::Add)
        AuditLog::append(db, {AuditKind::TeamAdded, BracketText(code, row.tmname), AuditLog::fields(logFields(stored))});
    else if (const QString changed = AuditLog::changes(logFields(read), logFields(stored)); !changed.isEmpty())
        AuditLog::append(db, {AuditKind::TeamModified, BracketText(code, row.tmname), changed});
    t.commit();
}

QString checkDelete(const QSqlDatabase &db, const QString &code)
{
    // One matching record is enough to refuse, hence limit 1.
    return SqlQuery(db, QStringLiteral("select 1 from teamrec where tmcode=:c limit 1"))
                   .bind(QStringLiteral(":c"), code)
                   .scalar()
                   .isValid()
               ? QStringLiteral("该班组存在计件记录，不能删除")
               : QString();
}

void remove(const QSqlDatabase &db, const TeamRow &read)
{
    Transaction t(db);
    // The team-record refusal comes before the staleness test, so it wins when both apply.
    if (const QString refusal = checkDelete(db, read.tmcode); !refusal.isEmpty())
        throw AppError(refusal);
    if (read.tmcode.isEmpty() || find(db, read.tmcode) != read)
        throw StaleDataError::record();
    // The member rows are deleted first, then the team row, and the log entry lists the team as
    // read.
    SqlQuery(db, QStringLiteral("delete from teammember where tmcode=:c")).bind(QStringLiteral(":c"), read.tmcode).exec();
    SqlQuery(db, QStringLiteral("delete from team where tmcode=:c")).bind(QStringLiteral(":c"), read.tmcode).exec();
    AuditLog::append(db, {AuditKind::TeamDeleted, BracketText(read.tmcode, read.tmname), AuditLog::fields(logFields(read))});
    t.commit();
}

QString parseMembers(const QString &codes, const QString &shares, QList<TeamMember> *members)
{
    members->clear();
    // Separators are ASCII or full-width commas, 、 or whitespace. A run of them counts as one, and
    // empty pieces are dropped.
    const QStringList c = codes.split(QRegularExpression(QStringLiteral("[,，、\\s]+")), Qt::SkipEmptyParts);
    const QStringList s = shares.split(QRegularExpression(QStringLiteral("[,，、\\s]+")), Qt::SkipEmptyParts);
    // Empty coefficient text gives every member 1. Otherwise the counts must match, so "0001,0002"
    // with "1" is refused.
    if (!s.isEmpty() && s.size() != c.size())
        return QStringLiteral("分配系数的个数与成员不符");
    for (qsizetype i = 0; i < c.size(); ++i) {
        TeamMember m{c[i], 1};
        if (!s.isEmpty()) {
            bool ok = false;
            // Only the number's form is tested here; its range and decimals are left to check().
            m.share = s[i].toDouble(&ok);
            if (!ok)
                return QStringLiteral("分配系数不正确");
        }
        // members was cleared at the start, so on a refusal it holds the entries parsed before the
        // failing one.
        members->append(m);
    }
    return QString();
}

} // namespace Teams
