/*
 * Closes and reopens wage months and reports each month's state, kept in gzyf rows beside the wage
 * records in gzdata. Both close and reopen run their checks first and throw before any write, then
 * write the state through setState, append an audit entry and commit. months merges the distinct
 * months found in gzdata with the gzyf rows into one map ordered by key. fromRow works out
 * freshness by comparing the stored calcfp with MonthVersion::pieceworkPrint of the month's
 * piece-work as it is now.
 */
#include "wages/MonthClosing.h"

#include "store/AppError.h"
#include "store/ClosedMonths.h"
#include "store/DbDate.h"
#include "store/FieldLimits.h"
#include "store/Sql.h"
#include "store/AuditLog.h"
#include "store/Transaction.h"
#include "wages/WageSheet.h"

#include <QMap>

namespace MonthClosing {

namespace {

// Months counted from year 0, so that the map's order is the calendar's: 2014-12 gives 2014*12+11
// = 24179 and 2015-01 gives 2015*12+0 = 24180.
int key(const WageMonth &m)
{
    return m.year * 12 + m.month - 1;
}

void checkMonth(const WageMonth &m)
{
    // Only year and month are checked: any year from 1 on passes.
    if (m.year < 1 || m.month < 1 || m.month > 12)
        throw AppError(QStringLiteral("工资月份不正确"));
}

void setState(const QSqlDatabase &db, const WageMonth &month, int state, const QString &operatorName,
              const QVariant &reason, const QDateTime &when)
{
    // An upsert: a month without a gzyf row gets one with ver 0, and an existing row has only
    // state, time, operator and reason replaced, so its ver and calcfp stay. The insert and the
    // update each take their own placeholders, so every value is bound twice.
    SqlQuery(db, QStringLiteral("insert into gzyf(xyear, xmonth, ver, state, statedt, opername, reason)"
                                " values(:y, :m, 0, :s, :dt, :op, :r)"
                                " on conflict(xyear, xmonth) do update set state = :s2, statedt = :dt2,"
                                " opername = :op2, reason = :r2"))
        .bind(QStringLiteral(":y"), month.year)
        .bind(QStringLiteral(":m"), month.month)
        .bind(QStringLiteral(":s"), state)
        .bind(QStringLiteral(":dt"), DbDateTimeText(when))
        .bind(QStringLiteral(":op"), operatorName.left(FieldLimits::OperatorName))
        .bind(QStringLiteral(":r"), reason)
        .bind(QStringLiteral(":s2"), state)
        .bind(QStringLiteral(":dt2"), DbDateTimeText(when))
        .bind(QStringLiteral(":op2"), operatorName.left(FieldLimits::OperatorName))
        .bind(QStringLiteral(":r2"), reason)
        .exec();
}

// fromRow reads these by position: 0 year, 1 month, 2 state, 3 statedt, 4 opername, 5 reason, 6
// calcfp.
const char *const kStateColumns = "xyear, xmonth, state, statedt, opername, reason, calcfp";

// A row of kStateColumns; the freshness, for a month with records, from what its calculation read.
MonthState fromRow(const QSqlDatabase &db, SqlQuery &q, bool hasWages)
{
    MonthState s;
    s.month = WageMonth{q.value(0).toInt(), q.value(1).toInt()};
    // setState writes 1 on closing and 0 on reopening; any other value reads as open.
    s.closed = q.value(2).toInt() == 1;
    s.changed = DateTimeFromDb(q.value(3));
    s.opername = q.value(4).toString();
    s.reason = q.value(5).toString();
    s.hasWages = hasWages;
    using F = MonthVersion::Freshness;
    // No records reads as Current. A null calcfp reads as NeverCalculated. A print equal to the
    // one taken now is Current, and any other print is PieceworkChanged. Each row runs its own
    // pieceworkPrint query.
    s.freshness = !hasWages             ? F::Current
                  : q.value(6).isNull() ? F::NeverCalculated
                  : q.value(6).toString() == MonthVersion::pieceworkPrint(db, s.month) ? F::Current
                                                                                       : F::PieceworkChanged;
    return s;
}

} // namespace

QString stateText(bool closed)
{
    return closed ? QStringLiteral("已结账") : QStringLiteral("未结账");
}

QList<MonthState> months(const QSqlDatabase &db)
{
    // Keyed by key(), so values() comes out in month order, and a gzyf row replaces the entry the
    // first pass made for its month.
    QMap<int, MonthState> all;
    {
        // Month after month through the index by month, one step each, rather than reading
        // every worker's record of every year to find the distinct ones.
        SqlQuery q(db, QStringLiteral("select xyear, xmonth from gzdata where (xyear, xmonth) > (:y, :m)"
                                      " order by xyear, xmonth limit 1"));
        // {0, 0} lies below every real month, so the first step finds the earliest one. Each query
        // returns the month after m, and the loop stops at the first empty result: n months take
        // n+1 queries.
        WageMonth m{0, 0};
        for (;;) {
            q.bind(QStringLiteral(":y"), m.year).bind(QStringLiteral(":m"), m.month).exec();
            if (!q.next())
                break;
            m = WageMonth{q.value(0).toInt(), q.value(1).toInt()};
            MonthState st;
            st.month = m;
            st.hasWages = true;
            // Records without a row of their own: nothing says they were calculated.
            st.freshness = MonthVersion::Freshness::NeverCalculated;
            all.insert(key(m), st);
        }
    }
    {
        SqlQuery q(db, QStringLiteral("select %1 from gzyf").arg(QLatin1String(kStateColumns)));
        q.exec();
        while (q.next()) {
            const WageMonth m{q.value(0).toInt(), q.value(1).toInt()};
            // hasWages comes from the first pass. A gzyf row for a month without records gets
            // false here and so reads as Current.
            const MonthState s = fromRow(db, q, all.contains(key(m)));
            // A month whose rows are gone and that never had a state of its own is no month.
            if (s.hasWages || s.closed || s.changed.isValid())
                all.insert(key(s.month), s);
        }
    }
    return all.values();
}

MonthState state(const QSqlDatabase &db, const WageMonth &month)
{
    SqlQuery q(db, QStringLiteral("select %1 from gzyf where xyear=:y and xmonth=:m").arg(QLatin1String(kStateColumns)));
    q.bind(QStringLiteral(":y"), month.year).bind(QStringLiteral(":m"), month.month).exec();
    const bool hasWages = WageMonthExists(db, month);
    if (q.next())
        return fromRow(db, q, hasWages);
    // Without a gzyf row the month is open and never changed. As in months(), records without a
    // row read as never calculated.
    MonthState st;
    st.month = month;
    st.hasWages = hasWages;
    st.freshness = hasWages ? MonthVersion::Freshness::NeverCalculated : MonthVersion::Freshness::Current;
    return st;
}

void close(const QSqlDatabase &db, const WageMonth &month, const QString &operatorName, const QDateTime &when)
{
    checkMonth(month);
    // Every refusal below is thrown before TakeMonthSnapshot, so a refused close writes nothing.
    Transaction t(db);
    if (ClosedMonths::isClosed(db, month))
        throw AppError(QStringLiteral("%1已结账").arg(WageMonthText(month)));
    if (!WageMonthExists(db, month))
        throw AppError(WageSheet::noDataText(month));
    // A month is paid as calculated: not from figures its piece-work has left behind.
    if (const MonthVersion::Freshness f = MonthVersion::freshness(db, month); f != MonthVersion::Freshness::Current)
        throw AppError(MonthVersion::staleRefusal(month, f));
    // The snapshot comes before the state, so a month carried forward and never loaded keeps the
    // items it was paid with.
    WageSheet::TakeMonthSnapshot(db, month);
    // A null reason clears the reason left by the last reopening.
    setState(db, month, 1, operatorName, QVariant(QMetaType::fromType<QString>()), when);
    AuditLog::append(db, {AuditKind::MonthClosed, WageMonthText(month), QString()});
    t.commit();
    // A closed month is a point the log may not go back behind: its end is kept outside.
    AuditLog::anchorQuietly(db, QStringLiteral("结账"));
}

QString earlyNote(const WageMonth &month, const QDate &today)
{
    // The month's last day is its first day plus one month minus one day: for 2026-11 that is
    // 2026-12-01 - 1 = 2026-11-30. An invalid month gives an invalid date and so empty text.
    const QDate last = QDate(month.year, month.month, 1).addMonths(1).addDays(-1);
    if (!last.isValid() || today >= last)
        return QString();
    return QStringLiteral("本月还未结束：%1月份到%2才结束，结账后该月余下日子的计件数据都不能再录入")
        .arg(WageMonthText(month), last.toString(QStringLiteral("yyyy-MM-dd")));
}

QString reopenRefusal(const QSqlDatabase &db, const WageMonth &month, const QString &operatorName)
{
    // The administrator check comes first, so another operator is told AdminOnly even for an open
    // month.
    if (!IsAdministrator(operatorName))
        return AdminOnly;
    if (!ClosedMonths::isClosed(db, month))
        return QStringLiteral("%1未结账").arg(WageMonthText(month));
    return QString();
}

void reopen(const QSqlDatabase &db, const WageMonth &month, const QString &operatorName, const QString &reason,
            const QDateTime &when)
{
    checkMonth(month);
    if (!IsAdministrator(operatorName))
        throw AppError(AdminOnly);
    // Trimmed first, so a reason of spaces alone is NoReason, and the length limit applies to the
    // trimmed text that gets stored.
    const QString why = reason.trimmed();
    if (why.isEmpty())
        throw AppError(NoReason);
    if (const QString tooLong = FieldLimits::CheckLength(why, FieldLimits::ReopenReason, QStringLiteral("反结账原因"));
        !tooLong.isEmpty())
        throw AppError(tooLong);
    Transaction t(db);
    // The closed state is checked again inside the transaction, so a month reopened meanwhile by
    // someone else is refused.
    if (const QString refused = reopenRefusal(db, month, operatorName); !refused.isEmpty())
        throw AppError(refused);
    setState(db, month, 0, operatorName, why, when);
    AuditLog::append(db, {AuditKind::MonthReopened, WageMonthText(month), QStringLiteral("原因：") + why});
    t.commit();
}

} // namespace MonthClosing
