#pragma once

#include "piecework/PieceworkRecords.h"
#include "store/EditMode.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// Team piece-work (班组计件): one record for a team (table teamrec) that does a process together,
// split among the members present. Each member gets an ordinary piece-work record of their own
// (jjdata, linked by teamid), so that the register, the summary, the statement and the wage sheet
// count the members and never the team. The parts are split by one routine (MoneySplit): the
// members' amounts add up exactly to the team's amount and their quantities to its quantity.
// The team record and its members' records change together, in one transaction.

// How a team record is split: equal shares, the members' share coefficients, or hours typed per
// member.
enum class TeamSplit { Equal = 0, Shares = 1, Hours = 2 };

// A member present and the part the split gave: weight (1, the coefficient or the hours), the
// quantity and amount, and the member's record (pid, 0 before it is saved).
struct TeamPart {
    QString wkcode;
    double weight = 1;
    double sl = 0;
    double je = 0;
    qint64 pid = 0;
    bool operator==(const TeamPart &) const = default;
};

struct TeamRecord {
    qint64 tid = 0;
    QDate dt;
    QString tmcode;
    QString gzcode;
    QString gxcode;
    double price = 0;
    double sl = 0;
    double je = 0;
    TeamSplit split = TeamSplit::Equal;
    int jbkind = 0; // overtime, as a record's (Overtime)
    QString opername;
    QList<TeamPart> parts; // the members present, in the team's order
    bool operator==(const TeamRecord &) const = default;
};

namespace TeamRecords {

// "平均分配", "按分配系数", "按工时".
QString splitText(TeamSplit split);
// The split named by its text or number ("平均", "系数", "工时", 0, 1, 2); false when none.
bool splitOf(const QString &text, TeamSplit *split);

// The split a record of the team takes when nobody chose one (an import row without 分配, a
// scanned stub): by the members' coefficients when any of them is not 1, else equal shares.
TeamSplit usualSplit(const QSqlDatabase &db, const QString &tmcode);

// The members present as a new record starts: every member of the team, with the weight the
// split takes (1 for equal shares and hours, the coefficient for shares).
QList<TeamPart> presentMembers(const QSqlDatabase &db, const QString &tmcode, TeamSplit split);

// The parts of the record's quantity and amount (amount = price × quantity in cents) by the
// weights, largest remainder: fills each part's sl and je and the record's je. Shares weigh by the
// team's coefficients (read from the database), whatever the parts' weights hold.
void splitParts(const QSqlDatabase &db, TeamRecord &rec);

// The message that refuses saving, or empty text: "班组不能为空", "班组不存在", "请选择出勤的成员",
// "员工X不是班组成员", "员工X重复", "工时必须大于0" (hours), a member's part with no quantity
// ("数量太少，不够分给每位成员"), and the record's date and numbers as a record's
// (PieceworkRecords::checkNumbers).
QString check(const QSqlDatabase &db, const TeamRecord &rec);

// Saves the team record and its members' records in one transaction, with its entry in the
// operation log. Add: the next number and the operator. Modify: read is the record as the caller
// read it; when the stored record or one of its members' records is no longer that, nothing is
// written and StaleDataError::record() is thrown; the members' records are replaced by the new
// parts. Members' records are priced by the book as any record (refused without a price, marked
// provisional). Returns the record as stored. Throws AppError, DbError; the database unchanged.
TeamRecord save(const QSqlDatabase &db, EditMode mode, TeamRecord rec, const QString &operatorName,
                const TeamRecord &read = {});

// save() inside the caller's transaction (an import, a scan, a repricing run), which commits or
// rolls back; note (the run, the stub) goes before the record in the operation log's entry.
// A modify carries the claim of a scanned stub over to the new members' records.
TeamRecord saveInTransaction(const QSqlDatabase &db, EditMode mode, TeamRecord rec, const QString &operatorName,
                             const TeamRecord &read = {}, const QString &note = {});

// Deletes the team record read and its members' records (and the claim of a stub it was made
// by), in one transaction; refused as save().
void remove(const QSqlDatabase &db, const TeamRecord &read);
// remove() inside the caller's transaction; note as saveInTransaction()'s.
void removeInTransaction(const QSqlDatabase &db, const TeamRecord &read, const QString &note = {});

// The team record with this number as stored, its parts with their records; tid 0 when none.
TeamRecord stored(const QSqlDatabase &db, qint64 tid);

} // namespace TeamRecords
