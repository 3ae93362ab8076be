#pragma once

#include "store/DBFun.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// 工价调整: the records of a spec's processes over a range of days given another price, either
// one price for all or each record the price book's price of its own day. A preview says what
// would change; execute() changes exactly that, in one transaction with one operation log entry
// (the count and the totals), and keeps every changed record's old and new price and amount in
// repriceline under the run's number, so that a changed pay can be explained later.
//
// Records of closed wage months are never changed; they are counted apart. Records whose price,
// amount and provisional flag would stay as they are do not count as changed. By the book, a
// record of a day without a price is left as it is and counted apart. A team record is repriced
// as a whole: its price and amount change and its members' records are split again
// (TeamRecords, in the run's transaction), so that they still add up to it; the members' records
// count as records (each worker's change is theirs) and the team records are counted too. A team
// record that its team no longer fits (a member left the team) is left as it is, counted apart.
struct RepriceRequest {
    QString gzcode;
    QStringList gxcodes; // one or more processes of the spec
    QDate from, to;      // days, both included
    bool byBook = false; // 按工价表
    double price = 0;    // the new price when not by the book; such a price is not provisional
};

// What a run changes, per worker and in all. Amounts in fen, summed as stored.
struct RepriceTotals {
    qint64 records = 0;
    double quantity = 0;
    qint64 oldFen = 0;
    qint64 newFen = 0;
    bool operator==(const RepriceTotals &) const = default;
};

struct RepriceWorker {
    QString wkcode;
    QString wkname;
    RepriceTotals totals;
    bool operator==(const RepriceWorker &) const = default;
};

struct RepricePreview {
    QList<RepriceWorker> workers; // in worker code order
    RepriceTotals all;
    qint64 closedRecords = 0;      // left out: their wage month is closed
    QList<WageMonth> closedMonths; // those months
    qint64 unpriced = 0;           // by the book: no price on the record's day, left as they are
    qint64 teamRecords = 0;        // team records repriced as a whole (their members' records are in all)
    qint64 teamRefused = 0;        // team records left as they are: the team no longer fits them
    qint64 batch = 0;              // execute(): the run's number in reprice and repriceline
    bool operator==(const RepricePreview &) const = default;
};

namespace Repricing {

// The refusal of a request, or empty text: no spec, no process, a range that ends before it
// starts, a price out of range.
QString check(const RepriceRequest &request);

// What execute() would do now. Throws AppError with check()'s refusal, DbError.
RepricePreview preview(const QSqlDatabase &db, const RepriceRequest &request);

// Changes the records the preview lists, read again inside the write transaction (rows locked
// on the server), so that what it reports is what it wrote. Nothing to change: nothing written,
// an empty result. Throws AppError, DbError; the database unchanged then.
RepricePreview execute(const QSqlDatabase &db, const RepriceRequest &request, const QString &operatorName);

// "12.34" from fen.
QString fenText(qint64 fen);

// The run's lines as the operation log and the command line say them: "记录 N 条，员工 M 人，数量 Q，
// 原金额 A，新金额 B，差额 C", and the left out ones when there are.
QString summaryText(const RepricePreview &p);

} // namespace Repricing
