#pragma once

#include "store/EditMode.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// The processes of each product spec (table jjgx) and the operations of the catalogue window on
// them. A process's prices are in the price book (masterdata/PriceBook.h); price here is the
// catalogue column, which follows the book's latest price.
struct ProcessRow {
    QString gzcode;
    QString gxcode;
    QString gxname;
    QString unit;
    double price = 0;
    // 返工单价: what rework of the process is paid; none, the book's price of the day.
    std::optional<double> rwprice;

    bool operator==(const ProcessRow &) const = default;
};

struct CommonProcess {
    QString code;
    QString name;
    QString unit;
};

namespace ProcessCatalogue {

QList<ProcessRow> processesOf(const QSqlDatabase &db, const QString &specCode);
// The process as stored; a row with an empty gxcode when there is none.
ProcessRow find(const QSqlDatabase &db, const QString &specCode, const QString &processCode);
// The catalogue window's list of one spec, in code order: gxcode, gxname, unit, and the price
// valid on the day :day with its flag and the day it holds from (price, provisional, pricedt;
// null when the process has none that day), and the rework price (rwprice, null for none). Bound with :gzcode and :day (DbDateText).
QString listSql();

// The first price of a new process: the day it holds from (the earliest day when not given,
// so that the price holds for every record) and whether it is provisional.
struct FirstPrice {
    QDate from;
    bool provisional = false;
};

// The message that refuses saving the process, or empty text: "请填写工序代码和名称" for an
// empty code or name, a new code of other characters than digits, texts too long, "计件单价不正确"
// for a price that is no number, "返工单价不正确" for a rework price that is no number or has more
// than 5 decimals, and in add mode "工序代码已存在" when the spec already has the code.
QString check(const QSqlDatabase &db, EditMode mode, const ProcessRow &row);

// Add: inserts the process and its first price (row.price from first's day) in one transaction.
// Modify: updates name, unit and rework price; the price is not changed here (a new price is added to the
// book). A modify is based on read, the process as the dialog was filled: when the stored process
// is no longer that (changed or deleted by someone else since) nothing is written and
// StaleDataError::record() is thrown. Throws DbError; the database is unchanged then.
void save(const QSqlDatabase &db, EditMode mode, const ProcessRow &row, const ProcessRow &read = {},
          const FirstPrice &first = {});

enum class DeleteBlock { None, InUse, HasChildren };
// In-use comes first: a used process is refused even when it has sub-processes.
DeleteBlock deleteBlock(const QSqlDatabase &db, const QString &specCode, const QString &processCode);
QString deleteBlockText(DeleteBlock block);
// Deletes the process read (from the catalogue's list) and its prices, in one transaction with
// deleteBlock() (AppError with its text) and the check that the process is still the one read
// (StaleDataError::record()). Throws DbError.
void remove(const QSqlDatabase &db, const ProcessRow &read);

// Adds the common processes to the spec under new codes: the spec's highest code plus one,
// plus two, ... (IncrementCode), names and units taken over, price 0 from the start until a
// price is added. All or nothing: on an error nothing is added. Returns the new
// codes.
QStringList addCommonProcesses(const QSqlDatabase &db, const QString &specCode, const QList<CommonProcess> &chosen);

// Copies every process of source to target unchanged (codes, names, units, the price book). A target
// that has processes (added meanwhile elsewhere) is refused: AppError "已存在工序，不能复制，请先删除！".
void copyProcesses(const QSqlDatabase &db, const QString &sourceSpec, const QString &targetSpec);

} // namespace ProcessCatalogue
