#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// What the piece-work entry dialog says or asks beyond the refusals of PieceworkRecords::check:
// a missing quantity, a day the business day's register would not show, a worker who has left.
namespace EntryChecks {

// The quantity rule of every record (PieceworkRecords::quantityRefusal): "数量不能为0" for an
// empty or 0 quantity (the field shows 0 as empty while it is typed into), "数量最多4位小数";
// empty text otherwise. A negative quantity (a correction) is taken.
QString quantityRefusal(double quantity);

// A day after the business date, or before the business date's month, is most likely a typing
// error: the register of the business date leaves it out. The short note shown beside the date
// field, and the question asked before such a record is saved; empty for any other day.
QString dateNote(const QDate &day, const QDate &businessDate);
QString dateQuestion(const QDate &day, const QDate &businessDate);

// The worker's state is 1 (left): piece-work for them reaches no wage sheet.
bool workerHasLeft(const QSqlDatabase &db, const QString &wkcode);
inline const QString LeftWorkerQuestion = QStringLiteral("该员工已离职，仍要保存吗？");

} // namespace EntryChecks
