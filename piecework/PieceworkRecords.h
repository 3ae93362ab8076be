#pragma once

#include "store/EditMode.h"
#include "store/Period.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    // Priced with a provisional price of the book (its price on the record's day); save() decides.
    bool provisional = false;
    // Made in overtime (加班): its kind, Overtime; priced at the book's price times the kind's rate.
    int jbkind = 0;
    // A member's part of a team record (TeamRecords): the team record's number and the weight the
    // member's part was split by; 0 for a record of one worker.
    qint64 teamid = 0;
    double teamwt = 0;
    // 普通, 返工 or 次品扣款 (RecordKind); a deduction's reason, as the reason read when chosen.
    int rkind = 0;
    QString reason;

    bool operator==(const PieceworkRow &) const = default;
};

// The worker, spec and process fields of the entry dialog as they stand: "[code]name" texts.
struct PieceworkEntry {
    QString worker;
    QString spec;
    QString process;
};

// Which records a register or summary covers. Empty codes mean no condition.
struct PieceworkFilter {
    Period period; // whole days: a record counts by its day, whatever time it was stored with
    QString gzcode;
    QStringList gxcodes;
    QString bmcode; // the workers who belong to the department now
    QString wkcode;
    QString orderno; // the production order the records were made for (jjdata.orderno)
    bool provisionalOnly = false; // only records priced provisionally (暂定工价)
};

// The kinds of overtime a record can be made in, each with the wage parameter that holds its rate
// (工作日 1.5, 休息日 2, 节假日 3 as delivered).
enum class Overtime { None = 0, Workday = 1, RestDay = 2, Holiday = 3 };

// What a record pays for: ordinary work, rework (at the process's rework price, the book's price
// when the catalogue gives none) or a defect deduction (a negative quantity at the process's
// price, with its reason).
enum class RecordKind { Normal = 0, Rework = 1, Defect = 2 };

struct PriceOn;

namespace PieceworkRecords {

// The reasons a deduction may give, as the list 次品原因 keeps them (by code).
QStringList defectReasons(const QSqlDatabase &db);

// "普通", "返工", "次品扣款".
QString kindText(int rkind);
// How the register and the statement name a record's kind: "" for an ordinary record, "返工",
// "次品扣款（污渍）".
QString kindNote(int rkind, const QString &reason);

// kindNote() and the overtime text together, as the register and the statement show them:
// "次品扣款（污渍），休息日加班"; "" for ordinary work in normal hours.
QString kindAndOvertime(int rkind, const QString &reason, int jbkind);

// The refusal of a record's kind and reason, or empty text: an unknown kind ("记录类别不正确"),
// a deduction without a reason ("请选择次品原因") or with a quantity that is not negative
// ("次品扣款的数量必须是负数").
QString kindRefusal(const PieceworkRow &row);

// What the worker has of the record's spec and process in the wage month of its day: every
// other record of theirs in that month (ordinary and rework add, earlier deductions take away),
// and how far the record would take it below 0. The deduction check's figures.
struct MonthQuantity {
    double made = 0;   // ordinary and rework records
    double taken = 0;  // earlier deductions and negative corrections, as a positive number
    double excess = 0; // how much the record takes beyond made - taken; 0 when it stays within
};
MonthQuantity monthQuantity(const QSqlDatabase &db, const PieceworkRow &row);
// The question the entry dialog asks before a deduction beyond the month's quantity, or empty
// text when the record is no such deduction: "…本月该工序做了10，已扣2，本次扣12，超出4。仍要保存吗？"
QString beyondMonthQuestion(const QSqlDatabase &db, const PieceworkRow &row);
// The refusal the command line and the import give for the same (they ask no question).
QString beyondMonthRefusal(const MonthQuantity &q);

// Whether save() lets a deduction past the month's quantity through: the entry dialog asks the
// clerk first and saves when told to; every other caller refuses.
enum class BeyondMonth { Refuse, Allow };

// "" , "工作日加班", "休息日加班", "节假日加班"; and the wage parameter of the kind's rate.
QString overtimeText(int jbkind);
QString overtimeRateName(int jbkind);
// The rate of an overtime kind on the day (1 for none); nothing, with the parameter's refusal in
// *why, when the parameter has no value then or the kind is unknown.
std::optional<double> overtimeRate(const QSqlDatabase &db, int jbkind, const QDate &day, QString *why = nullptr);
// The price of a process made in overtime: the book's price times the rate, to the places a price
// keeps (PriceDecimals).
double overtimePrice(double bookPrice, double rate);

// Price times quantity, rounded to cents the way money is rounded here (RoundMoney):
// 0.005 x 3 = 0.02.
double amount(double price, double sl);

// The unit of a process of a spec's catalogue and its price on the day (the price book's).
// found: the process exists. priced: the book has a price valid that day; otherwise refusal says
// why ("规格0001工序01的工价在…没有有效的值（最早的值从…起）").
struct ProcessPrice {
    bool found = false;
    QString unit;
    bool priced = false;
    double price = 0;
    bool provisional = false;
    QString refusal;
};
// A rework record takes the catalogue's rework price of the process when it has one.
ProcessPrice processPrice(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode, const QDate &day,
                          RecordKind kind = RecordKind::Normal);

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

// What save() stores as the amount.
enum class StoredAmount {
    Computed, // amount(price, sl), whatever row.je holds
    Kept,     // modify only: the amount stored stays (a correction that left price and quantity
              // alone keeps an amount agreed otherwise)
};

// What a record's quantity and price may be, whoever brings them (the entry dialog, the import,
// any caller of save()): a quantity other than 0 ("数量不能为0") with at most 4 decimals
// ("数量最多4位小数"), a price with no more decimals than the process catalogue keeps
// (PriceDecimals: "单价最多5位小数"). A number with more would be stored as it is and shown
// cut, or priced otherwise than it reads. Empty text when they may be stored.
constexpr int QuantityDecimals = 4;
constexpr int PriceDecimals = 5;
QString quantityRefusal(double sl);
QString priceRefusal(double price);

// The record as a question or a message names it, on two lines: "日期：2015-01-05  员工：[0001]张三"
// and "工序：[01]裁剪（衬衫）  数量：100  金额：1500.00" (names as the register shows them).
QString describe(const PieceworkRow &row, const PieceworkNames &names);

// The refusal of a record's date and numbers, or empty text: "日期不正确", "计件单价不正确" and
// "数量不正确" (no number), quantityRefusal(), priceRefusal(), "金额超出范围" (the amount beyond
// kLargestAmount either way).
QString checkNumbers(const PieceworkRow &row);
// The same, where the caller knows priceRefusal(row.price) already: an import asks it of every
// row, and a file holds few prices.
QString checkNumbers(const PieceworkRow &row, const QString &priceRefused);

// The price book decides for every record saved: a record of a day on which its process has no
// price is refused with the book's reason, and a record whose price is the book's provisional
// price of its day is marked provisional (a price typed over the book's is not).
//
// Add: the record gets the next pid and the operator's name, both in one transaction with the
// insert. Modify: the record with row.pid is updated; pid and opername stay. read is the record
// as the caller read it (the register's row behind the dialog): when the stored record is no
// longer that - changed or deleted by someone else since - nothing is written and
// StaleDataError::record() is thrown, so a correction made on old values never puts them back.
// The amount is computed from price and quantity unless it is kept. A deduction that takes the
// worker's month of its process below 0 is refused (beyondMonthRefusal) unless beyond allows it.
// Returns the row as stored. Throws AppError with the refusal of checkNumbers() or kindRefusal(),
// DbError; the database unchanged either way.
PieceworkRow save(const QSqlDatabase &db, EditMode mode, PieceworkRow row, const QString &operatorName,
                  StoredAmount stored = StoredAmount::Computed, const PieceworkRow &read = {},
                  BeyondMonth beyond = BeyondMonth::Refuse);

// save() in add mode inside the caller's transaction, for a caller that writes more with the
// record (a scanned stub's claim): the record is checked, priced by the book, refused in a closed
// month ("…已结账，不能" + action), inserted with the next pid and logged. orderno: the production
// order the record was made for (jjdata.orderno), logged with it; logNote is added to the log's
// text. bookRead: the book's price the caller has just read for the row's spec, process and day,
// so that ordinary work is not looked up in the book a second time. Returns the row as stored.
PieceworkRow addInTransaction(const QSqlDatabase &db, PieceworkRow row, const QString &operatorName,
                              const QString &action, const QString &orderno = QString(),
                              const QString &logNote = QString(), const PriceOn *bookRead = nullptr);

// save() in add mode for many records, in one transaction with one prepared statement: pids
// from NextPieceworkId on in the rows' order, the operator's name, amounts computed. The rows
// are updated to what was stored. inTransaction, when given, runs first inside the transaction
// (the import checks its rows again there); last, when given, after the rows are written, just
// before the commit (the import's entry in the operation log, whose turn other clerks wait for,
// comes last). Anything thrown (AppError for a row's numbers, DbError) leaves the database
// unchanged and the rows as they were.
void addAll(const QSqlDatabase &db, std::vector<PieceworkRow> &rows, const QString &operatorName,
            const std::function<void()> &inTransaction = {}, const std::function<void()> &last = {});

// The members' records of a team record, inside the caller's transaction: each is priced by the
// book as save() prices a record and inserted with the next pid and the operator's name, but its
// amount is the part the split gave it (row.je, which is kept: the parts add up to the team's
// amount, which price times each part's quantity would not). A closed month refuses as action.
// Throws AppError with a row's refusal, DbError.
void addTeamParts(const QSqlDatabase &db, std::vector<PieceworkRow> &rows, const QString &operatorName,
                  const QString &action);
// The refusal of a change to a member's record of a team record on its own: it changes with its
// team record only ("该记录属于班组计件，请修改或删除班组记录").
QString teamPartRefusal();

// The record with this pid as stored, read the way the register reads it; pid 0 when there is none.
PieceworkRow stored(const QSqlDatabase &db, qint64 pid);

// Deletes the record read (by its pid) - unless it has been changed or deleted since, which
// throws StaleDataError::record() and deletes nothing. Throws DbError.
// The claim of a scanned stub made by the record goes with it (the stub may be claimed again).
void remove(const QSqlDatabase &db, const PieceworkRow &read);
// The deletion itself inside the caller's transaction, after its checks: the record, its claim
// and the log entry (logNote added to its text).
void removeInTransaction(const QSqlDatabase &db, const PieceworkRow &read, const QString &logNote);

// " where " + the period's half-open day range, and one condition per filter in force, every
// value bound (one placeholder per process code); provisionalOnly last.
QString whereClause(const PieceworkFilter &filter, QVariantMap *binds);
// The filter's conditions on codes, each " and ...", over columns gzcode, gxcode and wkcode (of
// jjdata or a table keyed alike, such as the month totals), with their values bound under names
// that start with prefix, so that several parts of one statement each have their own. Neither
// the period nor the order number: the month totals carry no order (see orderCondition).
QString codeConditions(const PieceworkFilter &filter, QVariantMap *binds, const QString &prefix = QString());
// " and orderno = ..." when the filter names an order, over jjdata's column; empty otherwise.
QString orderCondition(const PieceworkFilter &filter, QVariantMap *binds, const QString &prefix = QString());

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

// Reads a saved record into the register's list again, without reading the rest: in place
// when it is listed, else at the end whatever its date; it becomes the current row, which is
// returned. A record no longer stored leaves the list (-1). Nothing when the list is not open.
int rereadRow(const QSqlDatabase &db, RecordSet &list, qint64 pid);

// Takes the current row out of the register's list (after the record was deleted).
void dropRow(RecordSet &list);

} // namespace PieceworkRecords
