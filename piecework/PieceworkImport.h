#pragma once

#include "piecework/PieceworkRecords.h"
#include "piecework/TeamRecords.h"
#include "readers/SpreadsheetReader.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

// Piece-work records from a spreadsheet that team leaders keep (.xls, .xlsx or .csv), or from
// an exported and edited register: read, checked row by row, shown, and only then written.
//
//   ImportReport report = PieceworkImport::dryRun(db, "一月.xls");   // nothing written
//   ... show report.rows, report.summaryText() ...
//   PieceworkImport::write(db, report, operatorName, onlyValid);      // one transaction
//
// Columns are found by their titles in a title row near the top of each worksheet, in any
// order, blanks inside a title ignored: "日期"; "员工代码" (codes) and/or "员工姓名" (names or
// codes); "产品规格" (names or codes); "工序名称" (names or codes) and/or "工序代码" (codes);
// "数量"; optionally "单价". Other columns ("部门名称", "单位", "金额" of the register) are
// left alone. A name counts only where it names one worker, spec, or process of the row's
// spec; "[code]name" counts as its code. Worksheets without such a title row are left out.
//
// Each row gets the entry dialog's checks (PieceworkRecords::check) with the master data read
// once, then the import's own: a readable date, a number for the quantity (and the price when
// one is given), a name that is unique, and a code and name that agree when both are given.
// The first failing check refuses the row. A good row is priced from the catalogue unless the
// file gives a price; its amount is PieceworkRecords::amount(price, quantity), as the entry
// dialog computes it, and refused beyond kLargestAmount ("金额超出范围").
//
// A team's code (班组代码) may stand where a worker's code stands: the row becomes one team
// record (TeamRecords), split among all the team's members. A code that is a worker's and a
// team's both is the worker's, as it was before the team was set up. An optional column "分配"
// says how: "平均" (equal shares) or "系数" (the members' share coefficients); empty, the team's
// usual split (TeamRecords::usualSplit). Hours per member cannot be said in one row and are
// refused ("导入不能按工时分配，请在班组计件中录入各成员的工时"). Worker rows ignore the column.
//
// A good row is a duplicate when jjdata already holds a record of the same day, worker, spec,
// process, price and quantity (each existing record answers for one row), or, for a team row,
// teamrec one of the same day, team, spec, process, price and quantity: a file imported before
// shows all its rows so.

// What a column holds.
enum class ImportColumn { Date, WorkerCode, Worker, Spec, Process, ProcessCode, Quantity, Price, Split, Count };

struct ImportRow {
    int sheet = 0;                                            // index into ImportReport::sheets
    int line = 0;                                             // row number in the file
    std::array<SheetCell, size_t(ImportColumn::Count)> cells; // as read

    // The outcome.
    QString refusal;     // empty: the row can be imported
    PieceworkRow record; // dt, codes, price, sl, je; pid and opername once written
    QString wkname, gzname, gxname, unit;
    // A team row: record.wkcode is the team's code, wkname its name; tmcode set, and the split
    // and the number of members. tid once written.
    QString tmcode;
    TeamSplit split = TeamSplit::Equal;
    int members = 0;
    qint64 tid = 0;
    bool duplicate = false;
    bool written = false;

    bool ok() const { return refusal.isEmpty(); }
    bool isTeam() const { return !tmcode.isEmpty(); }
    const SheetCell &cell(ImportColumn c) const { return cells[size_t(c)]; }
    // A cell as the user typed it: numbers in their shortest form, dates as read.
    QString text(ImportColumn c) const;
};

// The master data a report's rows were checked against (PieceworkImport's own).
struct ImportMaster;

struct ImportReport {
    QString fileName;
    QStringList sheets; // the worksheets read, in order
    QStringList notes;  // what was left out of the file, and why
    std::vector<ImportRow> rows;
    std::shared_ptr<const ImportMaster> master; // what the rows were checked against

    int good = 0;
    int refused = 0;
    int duplicates = 0; // good rows that equal records already in jjdata
    double goodQuantity = 0;
    double goodAmount = 0;

    int total() const { return int(rows.size()); }

    // "第12行", or "工作表“二月”第12行" when several worksheets were read.
    QString where(const ImportRow &row) const;
    // "可导入" or the refusal ("员工不存在").
    static QString outcome(const ImportRow &row);
    // "第12行：员工不存在", "第2行：可导入", "第3行：可导入（已有相同记录）", "第2行：已导入";
    // a team row adds its team: "第4行：可导入（班组[T1]裁剪组，3人，平均分配）".
    QString lineText(const ImportRow &row) const;
    // "共12行：可导入10行，不能导入2行；可导入的数量合计 120，金额合计 300.00"
    QString summaryText() const;
    // The question before writing rows that records already in jjdata equal; empty when
    // there are none.
    QString duplicateQuestion(bool onlyValid) const;
};

namespace PieceworkImport {

// Reads and checks the file; writes nothing. Throws AppError for a file that cannot be read
// or has no title row, naming what is missing.
ImportReport dryRun(const QSqlDatabase &db, const QString &fileName);

// The same over sheets already read (fileName only names them).
ImportReport check(const QSqlDatabase &db, const QString &fileName, const std::vector<Sheet> &sheets);

// Writes the good rows through PieceworkRecords::addAll and the team rows through TeamRecords,
// all in one transaction: pid from NextPieceworkId onwards, opername the operator's name. Refuses (AppError, nothing written)
// when a row was refused and onlyValid is false ("有2行不能导入，没有导入任何数据"), when no row
// can be imported, and when the rows no longer check out as they did (the master data changed
// meanwhile). Marks the written rows. Returns the number written. Database errors throw
// DbError, nothing written.
int write(const QSqlDatabase &db, ImportReport &report, const QString &operatorName, bool onlyValid);

} // namespace PieceworkImport
