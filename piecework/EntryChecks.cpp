/*
 * Checks for the piece-work entry dialog. Two helpers decide whether a day falls after the
 * business date or before the first day of its month; dateNote and dateQuestion share them, so the
 * short note and the question always agree. The quantity rule passes straight through to
 * PieceworkRecords, and workerHasLeft reads the worker's state.
 */
#include "piecework/EntryChecks.h"

#include "masterdata/WorkerRoster.h"
#include "piecework/PieceworkRecords.h"

namespace EntryChecks {

namespace {
QString dayText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

bool afterBusinessDate(const QDate &day, const QDate &businessDate)
{
    return day > businessDate;
}

// The cut-off is the first day of the business date's month: a day in the previous month counts as
// before, while the first day of the same month does not.
bool beforeBusinessMonth(const QDate &day, const QDate &businessDate)
{
    return day < QDate(businessDate.year(), businessDate.month(), 1);
}
} // namespace

QString quantityRefusal(double quantity)
{
    return PieceworkRecords::quantityRefusal(quantity);
}

QString dateNote(const QDate &day, const QDate &businessDate)
{
    // With either date missing there is nothing to compare, so no note is shown.
    if (!day.isValid() || !businessDate.isValid())
        return QString();
    if (afterBusinessDate(day, businessDate))
        return QStringLiteral("晚于业务日期");
    if (beforeBusinessMonth(day, businessDate))
        return QStringLiteral("不在业务日期的月份");
    return QString();
}

QString dateQuestion(const QDate &day, const QDate &businessDate)
{
    if (!day.isValid() || !businessDate.isValid())
        return QString();
    if (afterBusinessDate(day, businessDate))
        return QStringLiteral("日期%1晚于业务日期%2，仍要保存吗？").arg(dayText(day), dayText(businessDate));
    if (beforeBusinessMonth(day, businessDate))
        return QStringLiteral("日期%1不在业务日期%2所在的月份，仍要保存吗？").arg(dayText(day), dayText(businessDate));
    return QString();
}

bool workerHasLeft(const QSqlDatabase &db, const QString &wkcode)
{
    // An unknown code gives a default row with state 0, so it does not count as left.
    return WorkerRoster::find(db, wkcode).state == 1;
}

} // namespace EntryChecks
