#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Whether a database file that is not yet in use (a restored copy) may take the place of the
// program's database. Checked in this order, so that nothing of the file runs before it is
// known to be ours:
//  - an SQLite file exactly as long as its own header says (page count × page size);
//  - of a version this program can open;
//  - with our structure and nothing else: the tables, columns and types, indexes, triggers and
//    views of a database the program makes itself, where gzdata may carry wage item columns
//    (f + number, numeric or text) after its own;
//  - with the administrator admin;
//  - passing SQLite's quick check, within a time that grows with the file's size.
// An older version is then brought up to date in the file, which is left in rollback-journal
// mode, the mode the program works in.
//
// Returns an empty text when the file is usable, otherwise the reason in Chinese.
// timeLimitMs: how long the check may take; -1 for the default (see the .cpp).
QString CheckDatabaseFile(const QString &path, int timeLimitMs = -1);

// The length an SQLite file's header gives for the database (page count × page size), from the
// file's first 100 bytes; -1 when they are no SQLite header or the length in it is not valid.
qint64 DeclaredDatabaseSize(const QByteArray &header);

// How the structure of the candidate differs from that of the reference (a database made by
// the program), in words: "多出触发器 x", "数据表 jjdata 缺少列 sl", ... Empty when alike.
QStringList SchemaDifferences(const QSqlDatabase &candidate, const QSqlDatabase &reference);
