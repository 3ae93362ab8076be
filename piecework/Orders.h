#pragma once

#include "store/EditMode.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

struct Period;

// A bundle (扎) of an order: its number within the order, its count of pieces and the colour and
// size it was cut in. id is the bundle's own number, the one its ticket's stubs carry: given by
// the save, kept as long as the order keeps a bundle of that number.
struct BundleRow {
    qint64 id = 0;
    int bundleno = 0;
    double sl = 0;
    QString color;
    QString size;

    bool operator==(const BundleRow &) const = default;
};

// A production order (jjorder) with its bundles in bundle-number order.
struct OrderRow {
    QString orderno;
    QString gzcode;
    QDate dt;
    QString note;
    QString opername; // who entered it
    QList<BundleRow> bundles;

    double quantity() const; // the sum of the bundles' counts
    bool operator==(const OrderRow &) const = default;
};

// An order as the list of a period shows it.
struct OrderLine {
    QString orderno;
    QString gzcode;
    QString gzname;
    QDate dt;
    QString note;
    QString opername;
    int bundles = 0;
    double quantity = 0;
};

// A bundle with the order it belongs to: what a scanned stub's bundle id leads to.
struct BundleOfOrder {
    BundleRow bundle;
    QString orderno;
    QString gzcode; // the order's spec
};

// One process of the order's spec against one bundle: done (claimed, its record still there)
// by whom and when, or open.
struct ProgressCell {
    bool done = false;
    QString wkcode;
    QString wkname;
    QDateTime dt;
};

struct ProcessProgress {
    QString gxcode;
    QString gxname;
    QString unit;
    double done = 0;      // pieces recorded for the order and process, by stub or typed
    double typed = 0;     // of which typed with the order number but without a stub
    double left = 0;      // the order's quantity less done (below 0 when more was recorded)
    int bundlesDone = 0;  // bundles whose stub of this process was claimed
};

struct OrderProgress {
    OrderRow order;
    QString gzname;
    QList<ProcessProgress> processes; // the spec's catalogue, in code order
    QList<QList<ProgressCell>> cells; // [process][bundle], bundles as in order.bundles
    QList<int> unfinished;            // indexes into order.bundles with a process still open
};

// Production orders and their bundles: the one place that reads and writes jjorder and jjbundle.
namespace Orders {

// The specs an order may be for, code and name, in code order.
QList<std::pair<QString, QString>> specs(const QSqlDatabase &db);

// The orders dated within the period, by date and number.
QList<OrderLine> list(const QSqlDatabase &db, const Period &period);

// The order with this number (in any letter case) and its bundles; none when there is none.
std::optional<OrderRow> find(const QSqlDatabase &db, const QString &orderno);

// "共 total 件，每扎 per 件": bundles numbered from firstNo, each of per pieces, the last one the
// remainder. Empty with the refusal in *refusal for a total or count per bundle that is not a whole
// number above 0, or more bundles than an order may hold.
QList<BundleRow> generate(int total, int per, int firstNo, const QString &color, const QString &size,
                          QString *refusal);
// The most bundles an order may hold.
constexpr int MaxBundles = 10000;

// "1:20,2:20,3:15": bundle number and count, comma separated. Empty with the refusal in *refusal
// when a part is not such a pair.
QList<BundleRow> parseBundles(const QString &text, QString *refusal);

// The message that refuses saving the order, or empty text: the number missing, too long or
// (when added) taken, the spec missing or not in the catalogue, no date, a note, colour or size
// too long, no bundles, a bundle number that is not above 0 or twice, a count that is not above 0
// or has more than four decimals.
QString check(const QSqlDatabase &db, EditMode mode, const OrderRow &row);

// Saves the order with its bundles in one transaction, logged. A bundle keeps its id while the
// order keeps its number; a new bundle gets the next free id. A modify is based on read, the
// order as it was read: when the stored order is no longer that, nothing is written and
// StaleDataError::record() is thrown. Refused (AppError, nothing written) for what check() refuses
// and for a change that would undo claimed stubs: a bundle removed or its count lowered, or the
// spec changed, while a stub of it still has its record. Returns the order as stored.
OrderRow save(const QSqlDatabase &db, EditMode mode, const OrderRow &row, const OrderRow &read = {});

// Deletes the order read and its bundles, logged; refused while a stub of it still has its record,
// and when the order is no longer the one read.
void remove(const QSqlDatabase &db, const OrderRow &read);

// The bundle with this id and its order; none when there is none.
std::optional<BundleOfOrder> bundle(const QSqlDatabase &db, qint64 id);

// Where the order stands; none when there is no such order.
std::optional<OrderProgress> progress(const QSqlDatabase &db, const QString &orderno);

} // namespace Orders
