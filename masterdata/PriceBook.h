#pragma once

#include "store/DatedValues.h"
#include "store/TextHash.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <unordered_map>

// The price book (table jjprice): every process of a spec keeps its prices, each with the day it
// holds from, and the price of a record is the one valid on the record's day (DatedValues' one
// rule). A price may be provisional (暂定): agreed later, when the agreed price is added on the
// same day and takes the provisional one's place. Otherwise a price is never overwritten: a new
// price is added beside the earlier ones with its own day.
//
// Everything that prices a record asks here: the entry dialog, the import, repricing by the book,
// and whatever records piece-work later (scanning, team work), through priceOn() or, once per
// record of many, a Reader or a Snapshot:
//
//   const PriceOn p = PriceBook::priceOn(db, "0001", "01", QDate(2015, 3, 2));
//   if (!p)
//       throw AppError(p.refusal); // "规格0001工序01的工价在2015-03-02没有有效的值（最早的值从2015-04-01起）"
//   record.price = p.price;        // p.provisional: priced provisionally
//
// jjgx.price follows the book: it holds the price of the process's latest day, for readers of the
// file. A process the book has no price of at all (written into the catalogue by an older program
// or another tool) is priced by that column from the start, until a price is added for it.
struct PriceEntry {
    QString gzcode;
    QString gxcode;
    QDate from;
    double price = 0;
    bool provisional = false;

    bool operator==(const PriceEntry &) const = default;
};

// The price of a process valid on a day, or why there is none.
struct PriceOn {
    bool found = false;
    double price = 0;
    bool provisional = false;
    QDate from;      // the day the price holds from
    QString refusal; // when none is valid: DatedValues::refusal()

    explicit operator bool() const { return found; }
};

namespace PriceBook {

// gzcode, gxcode, dt (valid from), price, provisional.
const DatedTable &table();

// How a refusal names a process's prices: "规格0001工序01的工价".
QString what(const QString &gzcode, const QString &gxcode);

// The price of spec gzcode, process gxcode on the day; the refusal when the book has none then.
// Throws DbError.
PriceOn priceOn(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode, const QDate &day);

// priceOn() for one record after another: the statements are prepared once.
class Reader {
public:
    explicit Reader(const QSqlDatabase &db);
    PriceOn on(const QString &gzcode, const QString &gxcode, const QDate &day);

private:
    QSqlDatabase m_db;
    DatedLookup m_lookup;
};

// The whole book read at once and answered from memory: for many records over many processes
// (an import, repricing by the book). Codes compare without regard to letter case, as the
// columns do.
class Snapshot {
    struct Series;

public:
    static Snapshot load(const QSqlDatabase &db);
    PriceOn on(const QString &gzcode, const QString &gxcode, const QDate &day) const;

    // The prices of one process, found once for the many records that name it: on(prices(gz,
    // gx), gz, gx, day) is on(gz, gx, day). Null when the book has none for the process; valid
    // as long as the snapshot.
    using Prices = const Series *;
    Prices prices(const QString &gzcode, const QString &gxcode) const;
    PriceOn on(Prices prices, const QString &gzcode, const QString &gxcode, const QDate &day) const;

    bool operator==(const Snapshot &) const = default;

private:
    struct Series {
        QList<QDate> days; // ascending
        QList<PriceEntry> entries;
        bool operator==(const Series &) const = default;
    };
    // An import asks once for every row of its file; the keys come from the catalogue.
    std::unordered_map<QString, Series, TextHash> m_series; // by folded spec and process code
};

// Every price of the process, oldest first.
QList<PriceEntry> series(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode);

// A typed price: the refusal, or empty text and *price set. Empty text ("请填写计件单价"), no plain
// decimal number, more than 5 decimals, more than 15 significant digits or beyond the largest
// amount are refused.
QString parsePrice(const QString &text, double *price);

// The refusal of a price to be added, or empty text: no such process ("工序不存在"), no day, a
// price that is no number or out of range, and a price the process has on that day already
// unless that one is provisional ("…在2015-03-01已有工价1.20000，同一天只能有一个工价").
QString check(const QSqlDatabase &db, const PriceEntry &entry);

// What add() did.
enum class Added { New, Settled };

// Adds the price in one transaction with its log entry and jjgx.price. A provisional price of the
// same day is replaced (settled), before and after in the log. Throws AppError with the refusal
// of check(), DbError; the database unchanged then.
Added add(const QSqlDatabase &db, const PriceEntry &entry);

// Deletes the price read; records priced with it keep their prices. Refused when it is the
// process's only price ("工序至少要有一个工价"), and when it changed meanwhile
// (StaleDataError::record()).
void remove(const QSqlDatabase &db, const PriceEntry &read);

// Writes inside the caller's transaction, for the catalogue's own operations (a new process with
// its first price, a copied spec, a deleted process); each logged with its process.
void insertInTransaction(const QSqlDatabase &db, const PriceEntry &entry, const QString &source = QString());
// Every price of source's processes for target's, unchanged.
void copyInTransaction(const QSqlDatabase &db, const QString &sourceSpec, const QString &targetSpec);
void removeProcessInTransaction(const QSqlDatabase &db, const QString &gzcode, const QString &gxcode);

// A price as shown and printed: five decimals ("1.20000").
QString priceText(double price);
// "2015-03-01", or "最早" for the earliest day (a price from the start).
QString dayText(const QDate &day);

} // namespace PriceBook
