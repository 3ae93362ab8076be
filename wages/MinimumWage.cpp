/*
 * Builds the minimum wage check of one month. run validates the month, requires wage data and the
 * chosen item among the numeric items(), and takes the standard from the wage parameter valid on
 * the month's first day. It then reads each wage record of the month with its worker and
 * department. Each worker is sorted into one of three groups: not judged (with a note), judged at
 * or above the standard, or judged below it (with the shortfall). summaryText and csv render the
 * result. rememberedItem and rememberItem keep the chosen item's code in a system parameter.
 */
#include "wages/MinimumWage.h"

#include "store/AppError.h"
#include "store/Csv.h"
#include "store/DbDate.h"
#include "store/DisplayFormat.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/SystemParams.h"
#include "store/WageParamValues.h"
#include "wages/WageSheet.h"

#include <QDate>

namespace {

QString money(double v)
{
    return FormatFloat(v, QStringLiteral("0.00"));
}

} // namespace

QString MinimumWageCheck::summaryText() const
{
    return QStringLiteral("%1月份：最低工资标准%2，检查%3人，低于标准%4人，不足整月未判断%5人")
        .arg(WageMonthText(month), money(standard))
        .arg(judged)
        .arg(below)
        .arg(partMonth);
}

QStringList MinimumWageCheck::csv() const
{
    QStringList out{
        CsvLine({QStringLiteral("部门名称"), QStringLiteral("员工代码"), QStringLiteral("员工姓名"), item.xmname,
                 QStringLiteral("最低工资标准"), QStringLiteral("差额"), QStringLiteral("备注")})};
    // The standard repeats on every line; a missing pay or shortfall gives an empty cell.
    for (const MinimumWageLine &l : lines)
        out << CsvLine({l.bmname, l.wkcode, l.wkname, l.pay ? money(*l.pay) : QString(), money(standard),
                        l.shortfall ? money(*l.shortfall) : QString(), l.note});
    return out;
}

namespace MinimumWage {

QString parameterName()
{
    return QStringLiteral("最低工资标准");
}

QList<WageItem> items(const QSqlDatabase &db, const WageMonth &month)
{
    // The month's snapshot is used when it has items; an empty snapshot falls back to the current
    // item list. Text items are then dropped.
    QList<WageItem> all = WageItems::snapshot(db, month);
    if (all.isEmpty())
        all = WageItems::list(db);
    QList<WageItem> numeric;
    for (const WageItem &item : std::as_const(all))
        if (!item.isText())
            numeric << item;
    return numeric;
}

std::optional<WageItem> findItem(const QList<WageItem> &items, const QString &text)
{
    // The text is trimmed. Items are tried in list order, each by code and then by name, and the
    // first that matches either is returned.
    const QString t = text.trimmed();
    for (const WageItem &item : items)
        if (item.fname == t || item.xmname == t)
            return item;
    return std::nullopt;
}

QString rememberedItem(const QSqlDatabase &db)
{
    return ReadParam(db, ParamId::MinimumWageItem);
}

void rememberItem(const QSqlDatabase &db, const QString &fname)
{
    WriteParam(db, ParamId::MinimumWageItem, fname);
}

MinimumWageCheck run(const QSqlDatabase &db, const WageMonth &month, const QString &fname)
{
    // Checked first so the dates built below are valid; year 0 or month 13 is refused here.
    if (month.year < 1 || month.year > 9999 || month.month < 1 || month.month > 12)
        throw AppError(QStringLiteral("无效的工资月份：%1-%2").arg(month.year).arg(month.month));
    if (!WageMonthExists(db, month))
        throw AppError(WageSheet::noDataText(month));
    const std::optional<WageItem> item = findItem(items(db, month), fname);
    if (!item)
        throw AppError(QStringLiteral("%1月份没有数值型工资项目“%2”").arg(WageMonthText(month), fname));
    const QDate first(month.year, month.month, 1);
    // The day before the next month's first, e.g. 2015-02-01 gives 2015-03-01, then 2015-02-28.
    const QDate last = first.addMonths(1).addDays(-1);
    QString why;
    const std::optional<double> standard = WageParamValues::valueOn(db, parameterName(), first, &why);
    // valueOn leaves its reason in why when no value is valid, and that reason is thrown as it is.
    if (!standard)
        throw AppError(why);

    MinimumWageCheck check;
    check.month = month;
    check.item = *item;
    check.standard = *standard;
    // The column name is checked and inserted into the text because a column cannot be a bound
    // value.
    const QString column = CheckedIdentifier(WageItems::checkedItemColumn(item->fname));
    // The last column is 1 when the worker has a record in a later month. For 2015-03 that means a
    // later year (2016-01) or the same year with a later month (2015-04). The inner join on worker
    // drops records whose worker is not on the roster; the left join keeps workers without a
    // department, giving an empty bmname.
    SqlQuery q(db, QStringLiteral("select w.bmcode, p.bmname, d.wkcode, w.wkname, w.indate, w.state, d.%1,"
                                  " case when exists (select 1 from gzdata l where l.wkcode = d.wkcode and"
                                  " (l.xyear > :y2 or (l.xyear = :y3 and l.xmonth > :m2))) then 1 else 0 end"
                                  " from gzdata d join worker w on w.wkcode = d.wkcode"
                                  " left join depart p on p.bmcode = w.bmcode"
                                  " where d.xyear = :y and d.xmonth = :m order by w.bmcode, w.wkcode")
                       .arg(column));
    q.bind(QStringLiteral(":y2"), month.year)
        .bind(QStringLiteral(":y3"), month.year)
        .bind(QStringLiteral(":m2"), month.month)
        .bind(QStringLiteral(":y"), month.year)
        .bind(QStringLiteral(":m"), month.month)
        .exec();
    while (q.next()) {
        MinimumWageLine line;
        line.bmcode = q.value(0).toString();
        line.bmname = q.value(1).toString();
        line.wkcode = q.value(2).toString();
        line.wkname = q.value(3).toString();
        const QDate joined = DateFromDb(q.value(4));
        // Counted as left only with state 1 and no later record.
        const bool left = q.value(5).toInt() == 1 && q.value(7).toInt() == 0;
        if (!q.value(6).isNull())
            line.pay = VariantToFloat(q.value(6));
        // The notes are tried in order. For 2015-03: joined 2015-04-02 gets the first note,
        // 2015-03-15 the second, and 2015-03-01 is judged. Joining on the first day counts as a
        // whole month. An invalid join date skips straight to the leaving test.
        if (joined.isValid() && joined > last)
            line.note =
                QStringLiteral("入职日期%1在本月之后，未判断").arg(joined.toString(QStringLiteral("yyyy-MM-dd")));
        else if (joined.isValid() && joined > first)
            line.note = QStringLiteral("%1入职，不足整月，未判断").arg(joined.toString(QStringLiteral("yyyy-MM-dd")));
        else if (left)
            line.note = QStringLiteral("已离职，本月是最后一个工资月，可能不足整月，未判断");
        if (!line.note.isEmpty()) {
            ++check.partMonth;
            check.lines << line;
            continue;
        }
        ++check.judged;
        // An empty value is no pay at all.
        const double pay = RoundMoney(line.pay.value_or(0));
        // Both sides are rounded, so pay equal to the standard is not below it. For example,
        // standard 2490 and pay 2300.50 give a shortfall of 189.50.
        if (pay < RoundMoney(*standard)) {
            line.shortfall = RoundMoney(*standard - pay);
            ++check.below;
            // Only noted workers and workers below the standard are listed; judged workers at or
            // above it are only counted.
            check.lines << line;
        }
    }
    return check;
}

} // namespace MinimumWage
