#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// Copying a whole database between the two back ends (a server's backup into an SQLite file, a
// restore onto the server, moving a factory's file onto a server and back), and proving the copy:
// rows per table and a checksum per table that does not depend on the order rows are stored in or
// on the engine they come from.
namespace DatabaseCopy {

struct TableSum {
    QString table;
    qint64 rows = 0;
    quint64 checksum = 0;
    bool operator==(const TableSum &) const = default;
};

// The tables both databases hold, in the order of the schema.
QStringList commonTables(const QSqlDatabase &from, const QSqlDatabase &to);

// The wage item columns (gzdata f1, f2, ...) of from that to lacks are added to it, and those to
// has beyond from's are dropped: afterwards gzdata has the same columns on both.
void matchItemColumns(const QSqlDatabase &from, const QSqlDatabase &to);

// Every row of every common table from from into to, whose tables must be empty, inside the
// transactions of the caller. The server's record numbers go on after the copied ones.
void copyRows(const QSqlDatabase &from, const QSqlDatabase &to);

// Empties every table of ours (the stamp stays), inside the caller's transaction.
void clearRows(const QSqlDatabase &db);

QList<TableSum> sums(const QSqlDatabase &db, const QStringList &tables);

// The tables whose count or checksum differ, "jjdata（行数 10 / 9）"; empty when alike.
QStringList differences(const QList<TableSum> &a, const QList<TableSum> &b);

// The piece-work totals of to, made from its copied records, against the records of from, month
// by month: "jjsum（2015-01，2015-03 与计件数据不一致）"; empty when alike.
QStringList totalsDifferences(const QSqlDatabase &from, const QSqlDatabase &to);

struct Proof {
    QList<TableSum> source; // each table copied, as read from the source
    QStringList unlike;     // differences() of the copy; empty when it is alike
};

// The whole of from into to, which holds none of our tables yet: the schema made, every row
// copied (what the upgrade steps deliver comes from from like every other row) and proved table
// by table. To is written in one transaction, committed only when the copy is alike; from is read
// in one, so that the copy is of one moment (repeatable read on a server).
Proof copyIntoNew(const QSqlDatabase &from, const QSqlDatabase &to);

} // namespace DatabaseCopy
