/*
 * Copies one wage month's saved records into another month within a single transaction. refusal
 * checks both months and reports why a carry may not happen, with an empty string meaning it may.
 * carry asks refusal again inside the transaction, then claims the target's version and, when
 * overwriting, deletes the target's rows. It then snapshots the source, copies every carried
 * column, adds records for workers with piece-work in the target, marks the target's rows as made
 * and writes an audit entry before committing.
 */
#include "wages/MonthCarry.h"

#include "store/ClosedMonths.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/MonthVersion.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "wages/WageItems.h"
#include "wages/WageSheet.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QStringList>

namespace MonthCarry {

namespace {

// Months become one running count, so they compare equal only when year and month both match; for
// example 2024-03 gives 2024*12+3 = 24291.
int monthIndex(const WageMonth &m)
{
    return m.year * 12 + m.month;
}

void checkMonth(const WageMonth &m)
{
    if (m.year < 1 || m.year > 9999 || m.month < 1 || m.month > 12)
        throw AppError(QStringLiteral("无效的工资月份：%1-%2").arg(m.year).arg(m.month));
}

// The columns a record carries, in table order: wkcode and every column after it, each of
// which must be an item column (f + number) before its name goes into the statement.
QStringList carriedColumns(const QSqlDatabase &db)
{
    const QSqlRecord record = db.record(QStringLiteral("gzdata"));
    QStringList columns;
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        // Columns up to wkcode are skipped, so the insert names only wkcode and what follows it;
        // each later name passes the item-column checks before it is joined into the statement
        // text.
        if (columns.isEmpty()) {
            if (name.compare(QLatin1String("wkcode"), Qt::CaseInsensitive) == 0)
                columns << QStringLiteral("wkcode");
            continue;
        }
        columns << CheckedIdentifier(WageItems::checkedItemColumn(name));
    }
    // The list stays empty when no column matches wkcode in any case.
    if (columns.isEmpty())
        throw DbError(QStringLiteral("工资数据表gzdata缺少员工代码列wkcode"));
    return columns;
}

} // namespace

QString failed(const QString &error)
{
    return QStringLiteral("结转失败(") + error + QLatin1Char(')');
}

WageMonth initialSource(const QSqlDatabase &db, const QDate &businessDate)
{
    return LatestWageMonth(db, businessDate);
}

WageMonth nextMonth(const WageMonth &month)
{
    // December rolls into January of the next year: 2024-12 gives 2025-1.
    return month.month >= 12 ? WageMonth{month.year + 1, 1} : WageMonth{month.year, month.month + 1};
}

QString refusal(const QSqlDatabase &db, const WageMonth &from, const WageMonth &to, bool overwrite)
{
    checkMonth(from);
    checkMonth(to);
    // The order of the checks decides which refusal is reported: a missing source comes first,
    // then the same month, a closed target, and an existing target when not overwriting.
    if (!WageMonthExists(db, from))
        return NoSource;
    if (monthIndex(from) == monthIndex(to))
        return SameMonth;
    if (ClosedMonths::isClosed(db, to))
        return ClosedMonths::refusal(to, QStringLiteral("结转到该月"));
    if (!overwrite && WageMonthExists(db, to))
        return TargetExists;
    return QString();
}

int carry(const QSqlDatabase &db, const WageMonth &from, const WageMonth &to, bool overwrite, int targetVersion)
{
    Transaction t(db);
    // Asked again inside the transaction: what the questions were about still holds.
    const QString refused = refusal(db, from, to, overwrite);
    if (!refused.isEmpty())
        throw AppError(refused);
    try {
        MonthVersion::claim(db, to, targetVersion);
    } catch (const StaleDataError &) {
        throw StaleDataError(TargetChanged);
    }
    if (overwrite)
        DeleteWageMonth(db, to);
    WageSheet::TakeMonthSnapshot(db, from);

    const QStringList columns = carriedColumns(db);
    // The same column list fills both sides of the insert, so each value lands in its own column,
    // while year and month come from the bound target.
    SqlQuery copy(db, QStringLiteral("insert into gzdata(xyear,xmonth,%1) select :ty,:tm,%1 from gzdata"
                                     " where xyear=:fy and xmonth=:fm")
                          .arg(columns.join(QLatin1Char(','))));
    copy.bind(QStringLiteral(":ty"), to.year)
        .bind(QStringLiteral(":tm"), to.month)
        .bind(QStringLiteral(":fy"), from.year)
        .bind(QStringLiteral(":fm"), from.month)
        .exec();
    // Only the copied rows are counted and returned; the workers added for piece-work appear only
    // in the audit text.
    const int copied = copy.numRowsAffected();
    // Whoever has piece-work in the target month is paid there too, on the roster or not any
    // more; and the month's rows, made here, are not calculated yet.
    const int added = WageSheet::AddPieceworkWorkers(db, to);
    MonthVersion::rowsMade(db, to);
    AuditLog::append(db, {AuditKind::WageCarried,
                          QStringLiteral("%1 → %2").arg(WageMonthText(from), WageMonthText(to)),
                          QStringLiteral("复制%1条工资记录%2%3")
                              .arg(copied)
                              .arg(added > 0 ? QStringLiteral("，为有计件数据的%1名员工增加记录").arg(added) : QString(),
                                   overwrite ? QStringLiteral("，覆盖转入月份原有数据") : QString())});
    t.commit();
    return copied;
}

} // namespace MonthCarry
