#pragma once

#include "store/EditMode.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <limits>

class SqlQuery;

// The worker roster (table worker) and the rules of its add and modify dialog.
struct WorkerRow {
    // gztp or state when the column holds no value (NULL); kept as such when saved.
    static constexpr int NoValue = std::numeric_limits<int>::min();

    QString wkcode;
    QString wkname;
    QString bmcode;
    QString sex; // "", "男" or "女"
    QString sfid;
    QString xl;
    QString addr;
    QString phone;
    QDate indate;
    QString bankacc;
    int gztp = 0;  // 0 计件, 1 按月; other stored values are kept as they are
    int state = 0; // 0 在职, 1 离职; likewise
    QString mm;
    QString zjlx;  // 证件类型 as stored; empty: 居民身份证 (IdentityChecks::idTypeOf)
    QDate lzdate;  // the day the worker left; none while employed

    bool operator==(const WorkerRow &) const = default;
};

class RecordSet;

namespace WorkerRoster {

// Display texts of the wage type and the employment state; other values show as empty.
QString wageTypeText(int gztp);
QString stateText(int state);

// The worker with this code; a row with an empty code when there is none.
WorkerRow find(const QSqlDatabase &db, const QString &workerCode);
// The worker in a row of a list read with selectColumns() (the roster's list).
WorkerRow rowAt(const RecordSet &list, int row);

// The columns, in WorkerRow order, that readWorkers expects a query to select.
QString selectColumns();
QList<WorkerRow> readWorkers(SqlQuery &query); // runs the query

// The message that refuses saving, or empty text: "请填写员工代码和姓名", texts too long, a
// 证件类型 that is not one of IdentityChecks::idTypes(), a leave date before the day of joining
// ("离职日期不能早于入职日期"), and in add mode "员工代码已存在" when any department has the code.
QString check(const QSqlDatabase &db, EditMode mode, const WorkerRow &row);

// Inserts the worker, or updates the worker with row.wkcode. A worker marked as left (state 1)
// without a leave date gets the day of saving when the worker was not one already (added so, or
// read employed); a worker who is not marked as left keeps no leave date. A modify is based on read, the
// worker as the dialog was filled: when the stored worker is no longer that (changed or deleted
// by someone else since), nothing is written and StaleDataError::record() is thrown. Throws
// DbError.
void save(const QSqlDatabase &db, EditMode mode, const WorkerRow &row, const WorkerRow &read = {});

// "该员工存在相关信息，不能删除" when the worker has piece-work or wage rows, else empty text.
QString checkDelete(const QSqlDatabase &db, const QString &workerCode);
// Deletes the worker read (from the roster's list), in one transaction with checkDelete()
// (AppError with its text) and the check that the worker is still the one read
// (StaleDataError::record()); nothing is deleted after either. Throws DbError.
void remove(const QSqlDatabase &db, const WorkerRow &read);

} // namespace WorkerRoster
