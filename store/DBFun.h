#pragma once

#include "store/WageMonth.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

enum class ParamId : int;
enum class PermissionId : int;

// Routines every window uses that read or write the database: parameters, next codes and
// numbers, existence and usage checks, wage months, the permission test and code look-ups.
// Each takes the connection it works on, runs its statements anew (nothing is cached) and
// binds every value. Database errors throw DbError.

// Typed access for each parameter: store/SystemParams.h.
QString ReadParam(const QSqlDatabase &db, ParamId pid);
void WriteParam(const QSqlDatabase &db, ParamId pid, const QString &value); // a missing row is not created

// Next code for departments (depart, bmcode, department width), product specs (jjgz,
// gzcode, spec width) and common processes (jjgxdef, gxcode, spec width): the highest code in text order plus one,
// padded to the width parameter; 1 padded when the table is empty or the highest code is not a number.
QString NextCode(const QSqlDatabase &db, const QString &table, const QString &field, ParamId widthParam);
QString NextProcessCode(const QSqlDatabase &db, const QString &specCode);
QString NextWorkerCode(const QSqlDatabase &db);

// A code plus one, keeping its own width ("0099" -> "0100"); an empty code gives 1 padded to
// the process-code width; a code that is not a number gives empty text.
QString IncrementCode(const QSqlDatabase &db, const QString &code);

bool SpecExists(const QSqlDatabase &db, const QString &specCode);
bool ProcessExists(const QSqlDatabase &db, const QString &specCode, const QString &processCode);
bool WorkerExists(const QSqlDatabase &db, const QString &workerCode);
bool WorkerInUse(const QSqlDatabase &db, const QString &workerCode); // piece-work or wage rows, a team
bool SpecHasProcesses(const QSqlDatabase &db, const QString &specCode);
bool ProcessInUse(const QSqlDatabase &db, const QString &specCode, const QString &processCode);
// Another process of the spec has a longer code that begins with this one.
bool ProcessHasChildren(const QSqlDatabase &db, const QString &specCode, const QString &processCode);

// Number of the next wage item column: the number of the last gzdata column when it is
// "f" + n, plus one; otherwise 1.
int NextWageFieldNo(const QSqlDatabase &db);
int NextFormulaNo(const QSqlDatabase &db);
int NextPieceworkId(const QSqlDatabase &db);

// "2015-01", as questions and the command line name a wage month.
QString WageMonthText(const WageMonth &month);
// The greatest wage month in gzdata, or the month of the business date when there is none.
WageMonth LatestWageMonth(const QSqlDatabase &db, const QDate &businessDate);
bool WageMonthExists(const QSqlDatabase &db, const WageMonth &month);
// Deletes the month's item snapshot and wage rows and raises its version (MonthVersion); no
// transaction of its own.
void DeleteWageMonth(const QSqlDatabase &db, const WageMonth &month);

// True when the operator is the administrator (its name is admin in any capitals) or has
// been granted the permission.
bool IsAdministrator(const QString &operatorName);
bool HasPermission(const QSqlDatabase &db, const QString &operatorName, PermissionId permission);

// Substring search on the code; returns the number of matches and, when there is one at
// least, the code and name of the first in code order (otherwise code and name are untouched).
// A code that is exactly the text (letter case aside) is the one match: 02 finds 02, not 02
// and 0201 (the code fields take it directly, and open their picker only for a fragment).
int FindWorkerByCode(const QSqlDatabase &db, const QString &text, QString *code, QString *name);
// The same on the worker's name (no name is preferred: two workers may share one).
int FindWorkerByName(const QSqlDatabase &db, const QString &text, QString *code, QString *name);
int FindSpecByCode(const QSqlDatabase &db, const QString &text, QString *code, QString *name);
int FindProcessByCode(const QSqlDatabase &db, const QString &specCode, const QString &text, QString *code,
                      QString *name);
