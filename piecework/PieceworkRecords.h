#pragma once

#include "store/EditMode.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class PieceworkNames;
class RecordSet;

// The piece-work records (table jjdata): what the entry dialog checks and saves, what the
// register deletes, and the filtered list the register shows.

// One record.
struct PieceworkRow {
    qint64 pid = 0;
    QDate dt; // the work day; stored at 00:00:00
    QString gzcode;
    QString gxcode;
    QString wkcode;
    double price = 0;
    double sl = 0;
    double je = 0;
    QString opername; // who keyed it in; set once, when the record is added
};

// The worker, spec and process fields of the entry dialog as they stand: "[code]name" texts.
struct PieceworkEntry {
    QString worker;
    QString spec;
    QString process;
};

// Which records a register or summary covers. Empty codes mean no condition.
struct PieceworkFilter {
    QDate from; // from 00:00:00 of this day
    QDate to;   // to 23:59:59 of this day
    QString gzcode;
    QStringList gxcodes;
    QString bmcode; // the workers who belong to the department now
    QString wkcode;
};

namespace PieceworkRecords {

// Price times quantity, rounded to cents the way money is rounded here.
double amount(double price, double sl);

// The unit and price of a process of a spec's catalogue.
struct ProcessPrice {
    bool found = false;
    QString unit;
    double price = 0;
};
ProcessPrice processPrice(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode);

// The message that refuses saving, or empty text. In this order: "员工不能为空",
// "产品规格不能为空", "工序不能为空" (a field without any character), "员工输入不正确",
// "产品规格输入不正确", "工序输入不正确" (no bracketed code), "员工不存在", "产品规格不存在",
// "工序不存在" (the code is not in the master data; the name after "]" is not looked at).
QString check(const QSqlDatabase &db, const PieceworkEntry &entry);

// Whether a worker, a spec and a process of a spec exist, by code. check() over the database
// asks the database each time; an import of many rows answers from tables read once.
struct MasterCodes {
    std::function<bool(const QString &wkcode)> workerExists;
    std::function<bool(const QString &gzcode)> specExists;
    std::function<bool(const QString &gzcode, const QString &gxcode)> processExists;
};

// The same checks, in the same order, with the master data asked through master.
QString check(const PieceworkEntry &entry, const MasterCodes &master);

// The record the dialog saves: codes taken out of the bracketed texts.
PieceworkRow rowFromEntry(const PieceworkEntry &entry);

// Add: the record gets the next pid and the operator's name, both in one transaction with the
// insert. Modify: the record with row.pid is updated; pid and opername stay. Returns the row as
// stored. Throws AppError for a record without a date ("日期不正确") or with a price, quantity or
// amount that is no number ("计件单价不正确", "数量不正确", "金额超出范围"), DbError; the
// database unchanged either way (also when the record to modify is gone).
PieceworkRow save(const QSqlDatabase &db, EditMode mode, PieceworkRow row, const QString &operatorName);

// Deletes the record with this pid. Throws DbError.
void remove(const QSqlDatabase &db, qint64 pid);

// " where dt between :sdt and :edt" and one condition per filter in force, every value bound
// (one placeholder per process code).
QString whereClause(const PieceworkFilter &filter, QVariantMap *binds);

// The register's statement: the stored columns of jjdata in the filter, by date and pid.
QString registerSql(const PieceworkFilter &filter, QVariantMap *binds);

// Opens the register's list: the records of the filter, read whole, plus the calculated
// columns bmname (the worker's department now) and unit. The columns wkcode, gzcode and
// gxcode show the names of their codes; bmname and unit show theirs. Names come from names,
// which the caller reads once per opening (and may refresh after a save).
void openRegister(const QSqlDatabase &db, const PieceworkFilter &filter,
                  const std::shared_ptr<const PieceworkNames> &names, RecordSet &list);

// The record in a row of the register's list.
PieceworkRow rowAt(const RecordSet &list, int row);

// Puts a saved record into the register's list without reading the list again: a new record
// at the end (it becomes the current row), a modified one in place. Nothing when the list
// is not open.
void putRow(RecordSet &list, const PieceworkRow &row, EditMode mode);

// Takes the current row out of the register's list (after the record was deleted).
void dropRow(RecordSet &list);

} // namespace PieceworkRecords
