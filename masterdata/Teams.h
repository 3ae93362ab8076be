#pragma once

#include "store/EditMode.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Teams (班组): a named list of workers who do a process together (table team, the members in
// teammember, in order). A member's share coefficient (分配系数) weighs the member's part when a
// team record is split by coefficients; 1 unless set.
struct TeamMember {
    QString wkcode;
    double share = 1;
    bool operator==(const TeamMember &) const = default;
};

struct TeamRow {
    QString tmcode;
    QString tmname;
    QList<TeamMember> members;
    bool operator==(const TeamRow &) const = default;
};

namespace Teams {

// The team with this code, members in order; a row with an empty code when there is none.
TeamRow find(const QSqlDatabase &db, const QString &code);
// Every team by code, with its members.
QList<TeamRow> all(const QSqlDatabase &db);
// The name of each member as the roster has it, in the team's order ("" for a code not on it).
QStringList memberNames(const QSqlDatabase &db, const TeamRow &team);

// The message that refuses saving, or empty text: "请填写班组代码和名称", texts too long, in add
// mode "班组代码已存在", "班组至少要有一名成员", "员工X不存在", "员工X重复", and
// "分配系数必须大于0" (a coefficient not above 0, or more than 4 decimals: "分配系数最多4位小数").
QString check(const QSqlDatabase &db, EditMode mode, const TeamRow &row);

// Inserts the team or updates the team row.tmcode with its members, in one transaction with its
// entry in the operation log. A modify is based on read, the team as the dialog was filled;
// when the stored team is no longer that, nothing is written and StaleDataError::record() is
// thrown. Throws AppError with the refusal of check(), DbError.
void save(const QSqlDatabase &db, EditMode mode, const TeamRow &row, const TeamRow &read = {});

// "该班组存在计件记录，不能删除" when a team record names the team, else empty text.
QString checkDelete(const QSqlDatabase &db, const QString &code);
// Deletes the team read with its members; refused as save() and checkDelete() refuse.
void remove(const QSqlDatabase &db, const TeamRow &read);

// The members' codes and coefficients as one types them on a command line or in a cell:
// "0001,0002" and "1,1.2". Empty text when they fit, else the refusal ("分配系数的个数与成员不符",
// "分配系数不正确").
QString parseMembers(const QString &codes, const QString &shares, QList<TeamMember> *members);

} // namespace Teams
