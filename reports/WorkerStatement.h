#pragma once

#include "store/WageMonth.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

struct PrintTable;

// 员工对账单: what one worker did in one month and was paid for it, to be signed. Every
// piece-work record of the month (date, spec, process, unit, price, quantity, amount) in date
// order with a subtotal for each day and the month's total, then the month's wage items of the
// worker when the month has a wage record for them (names and order from the month's item
// snapshot), and a line for the signatures. Printed through the grid printer.
//
//   WorkerStatement s = WorkerStatement::load(db, {2015, 1}, "0001");
//   GridPrintRenderer::writePdf("0001.pdf", s.printTable(SystemParams::companyName(db)));
struct StatementRecord {
    qint64 pid = 0;
    QDate dt;
    QString gzcode, gxcode;
    QString gzname, gxname, unit; // empty when the code is no longer in the master data
    double price = 0;
    double sl = 0;
    double je = 0;
    QString kind; // "" for ordinary work; "返工", "次品扣款（污渍）", "休息日加班", joined by "，"
};

struct StatementWage {
    QString name;  // the item's name in the month's snapshot
    QString value; // a number item with two decimals; a text item as stored; empty when empty
};

struct WorkerStatement {
    int year = 0;
    int month = 0;
    QString wkcode;
    QString wkname; // empty when the worker has left the roster
    QString bmname; // the worker's department now

    std::vector<StatementRecord> records; // by date, then pid
    double totalQuantity = 0;
    double totalAmount = 0; // the sum of the records' amounts, to the cent

    bool wagesWithheld = false; // the reader may not see wages: the month's wages are not read
    bool monthHasWages = false; // the month has been prepared for wages (it has an item snapshot)
    bool hasWages = false;      // the month has a wage record for the worker
    QList<StatementWage> wages; // in the snapshot's order

    // Which parts a statement holds: the wage part only for a reader granted the printing of
    // wages (PrintWagesPermission); without it the statement has the piece-work and says why the
    // wages are missing.
    enum class Parts { WithWages, PieceworkOnly };

    // Throws AppError "员工不存在：<code>" for a code that is neither on the roster nor on any
    // record of the month, DbError for database errors.
    static WorkerStatement load(const QSqlDatabase &db, const WageMonth &month, const QString &wkcode,
                                Parts parts = Parts::WithWages);

    // The workers a month's statements are for: those with piece-work records or a wage record
    // in the month, by code.
    static QStringList workersOfMonth(const QSqlDatabase &db, const WageMonth &month);

    // "2015年1月"
    QString monthText() const;
    // "本对账单只含计件数据：当前操作员没有打印工资条的权限，不列工资项目"
    static QString withheldText();

    // The pages: title "员工对账单", on every page a line with worker, department, month and
    // company, the records with a bold "1月3日小计" row after each day and "本月合计" in the
    // footer, the wage items three to a line ("本月工资尚未计算" for a month without wages,
    // "该员工本月没有工资记录" for a worker the month has none for, withheldText() when the
    // reader may not see wages), and the signature line.
    PrintTable printTable(const QString &company) const;
};
