#pragma once

#include "store/EditMode.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The priced processes of each product spec (table jjgx) and the operations of the
// catalogue window on them.
struct ProcessRow {
    QString gzcode;
    QString gxcode;
    QString gxname;
    QString unit;
    double price = 0;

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
// The catalogue window's list of one spec, in code order: gxcode, gxname, unit, price.
QString listSql(); // bound with :gzcode

// The message that refuses saving the process, or empty text: "请填写工序代码和名称" for an
// empty code or name, a new code of other characters than digits, texts too long, "计件单价不正确"
// for a price that is no number, and in add mode "工序代码已存在" when the spec already has the code.
QString check(const QSqlDatabase &db, EditMode mode, const ProcessRow &row);

// Inserts (add) or updates name, unit and price (modify) in one transaction. A modify is based
// on read, the process as the dialog was filled: when the stored process is no longer that
// (changed or deleted by someone else since) nothing is written and StaleDataError::record() is
// thrown. Throws DbError; the database is unchanged then.
void save(const QSqlDatabase &db, EditMode mode, const ProcessRow &row, const ProcessRow &read = {});

enum class DeleteBlock { None, InUse, HasChildren };
// In-use comes first: a used process is refused even when it has sub-processes.
DeleteBlock deleteBlock(const QSqlDatabase &db, const QString &specCode, const QString &processCode);
QString deleteBlockText(DeleteBlock block);
// Deletes the process read (from the catalogue's list), in one transaction with deleteBlock()
// (AppError with its text) and the check that the process is still the one read
// (StaleDataError::record()). Throws DbError.
void remove(const QSqlDatabase &db, const ProcessRow &read);

// Adds the common processes to the spec under new codes: the spec's highest code plus one,
// plus two, ... (IncrementCode), names and units taken over, no price. All or nothing: on an
// error nothing is added. Returns the new codes.
QStringList addCommonProcesses(const QSqlDatabase &db, const QString &specCode, const QList<CommonProcess> &chosen);

// Copies every process of source to target unchanged (codes, names, units, prices). A target
// that has processes (added meanwhile elsewhere) is refused: AppError "已存在工序，不能复制，请先删除！".
void copyProcesses(const QSqlDatabase &db, const QString &sourceSpec, const QString &targetSpec);

} // namespace ProcessCatalogue
