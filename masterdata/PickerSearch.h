#pragma once

#include "masterdata/WorkerRoster.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

// What the pickers list. Searches match the typed text anywhere in the code or the name;
// the text is bound, so a quote in it finds names with a quote.
struct CodeName {
    QString code;
    QString name;
    QString extra; // the unit of a common process
};

namespace PickerSearch {

// A statement with its values, for a record set to open.
struct BoundQuery {
    QString sql;
    QVariantMap binds;
};
BoundQuery workerSearch(const QString &text);
BoundQuery workersOfDepartment(const QString &departCode);
BoundQuery specSearch(const QString &text);

// Every worker (employed or not) whose code or name contains text; all for empty text.
QList<WorkerRow> workers(const QSqlDatabase &db, const QString &text);
QList<CodeName> specs(const QSqlDatabase &db, const QString &text);
QList<CodeName> departments(const QSqlDatabase &db);
QList<CodeName> commonProcesses(const QSqlDatabase &db);
QList<CodeName> processes(const QSqlDatabase &db, const QString &specCode);

} // namespace PickerSearch
