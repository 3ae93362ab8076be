/*
 * Assembles one worker's monthly 对账单. load reads the roster row, the month's piece-work records
 * through PieceworkSummary and, when allowed, the wage items saved for the month; printTable turns
 * the result into a PrintTable with a subtotal line after each day, month totals in the footer,
 * and closing lines about wages and signatures. The three flags load sets (wagesWithheld,
 * hasWages, monthHasWages) choose which wage text closes the statement. workersOfMonth gives the
 * codes a batch of statements runs over, those with records or with a wage row.
 */
#include "reports/WorkerStatement.h"

#include "piecework/PieceworkSummary.h"
#include "shell/GridPrintRenderer.h"
#include "store/AppError.h"
#include "store/CodeKey.h"
#include "store/DbDate.h"
#include "store/DisplayFormat.h"
#include "store/MyFun.h"
#include "store/Period.h"
#include "store/RowReader.h"
#include "store/Sql.h"
#include "wages/WageItems.h"

#include <QSqlRecord>
#include <algorithm>
#include <memory>

namespace {

const QString &kPrice = DisplayFormats::Price;
const QString &kQuantity = DisplayFormats::Quantity;
const QString &kAmount = DisplayFormats::Amount;

// Wage items per printed line, and the blanks for signatures.
constexpr int kWagesPerLine = 3;
// The line left for each signature; it fills all three places of the closing line.
const QString kBlank = QStringLiteral("______________");

// Two reads: the month's item definitions in xh order, then the one gzdata row of the worker. An
// ftype of 1 marks a text item shown as stored; any other is formatted as an amount.
void readWages(const QSqlDatabase &db, WorkerStatement &s)
{
    struct Item {
        QString fname;
        QString name;
        bool text = false;
    };
    QList<Item> items;
    {
        RowReader r(db,
                    QStringLiteral("select fname, xmname, ftype from gzxm_m where xyear=:y and xmonth=:m order by xh"),
                    {{QStringLiteral(":y"), s.year}, {QStringLiteral(":m"), s.month}});
        // Items whose column has gone (it cannot while the table holds rows, but a damaged
        // database should not stop a statement) are left out.
        const QSqlRecord columns = db.record(QStringLiteral("gzdata"));
        while (r.next()) {
            const QString fname = r.value(0).toString();
            // An item is kept only when its name passes WageItems' column-name check and gzdata
            // really has that column.
            if (WageItems::isItemColumnName(fname) && columns.contains(fname))
                items.append({fname, r.value(1).toString(), r.value(2).toInt() == 1});
        }
    }
    // monthHasWages stays false, which printTable shows as wages not yet calculated.
    if (items.isEmpty())
        return; // the month has not been prepared for wages
    s.monthHasWages = true;
    QStringList columns;
    // The column names go into the SQL text, not bound parameters, so each passes through
    // WageItems::checkedItemColumn first.
    for (const Item &i : items)
        columns << WageItems::checkedItemColumn(i.fname);
    RowReader r(db,
                QStringLiteral("select ") + columns.join(QLatin1Char(',')) +
                    QStringLiteral(" from gzdata where xyear=:y and xmonth=:m and wkcode=:wk"),
                {{QStringLiteral(":y"), s.year}, {QStringLiteral(":m"), s.month}, {QStringLiteral(":wk"), s.wkcode}});
    // The month has items but no row for this worker: hasWages stays false and the statement says
    // there is no wage record.
    if (!r.next())
        return;
    s.hasWages = true;
    // Column c of the row is items[c], because the select lists the columns in the items' order; a
    // null value prints as empty text.
    for (int c = 0; c < items.size(); ++c) {
        const QVariant v = r.value(c);
        QString value;
        if (!v.isNull())
            value = items[c].text ? v.toString() : FormatFloat(v.toDouble(), kAmount);
        s.wages.append({items[c].name, value});
    }
}

} // namespace

WorkerStatement WorkerStatement::load(const QSqlDatabase &db, const WageMonth &month, const QString &wkcode,
                                      Parts parts)
{
    // E.g. month 13 makes no valid date, and the call throws before anything is read.
    if (!QDate(month.year, month.month, 1).isValid())
        throw AppError(QStringLiteral("工资月份不正确"));
    WorkerStatement s;
    s.year = month.year;
    s.month = month.month;
    s.wkcode = wkcode;
    bool onRoster = false;
    {
        RowReader r(
            db,
            QStringLiteral("select w.wkcode, w.wkname, d.bmname from worker w left join depart d on d.bmcode=w.bmcode"
                           " where w.wkcode=:wk"),
            {{QStringLiteral(":wk"), wkcode}});
        if (r.next()) {
            onRoster = true;
            s.wkcode = r.value(0).toString(); // as the roster spells it
            s.wkname = r.value(1).toString();
            s.bmname = r.value(2).toString();
        }
    }
    double total = 0;
    // Uses the code as the roster spells it when the worker was found, so the records query is run
    // after the roster lookup.
    for (const PieceworkSummary::NamedRecord &n : PieceworkSummary::workerRecords(db, Period::month(month), s.wkcode)) {
        StatementRecord rec;
        rec.pid = n.row.pid;
        rec.dt = n.row.dt;
        rec.gzcode = n.row.gzcode;
        rec.gxcode = n.row.gxcode;
        rec.price = n.row.price;
        rec.sl = n.row.sl;
        rec.je = n.row.je;
        rec.gzname = n.gzname;
        rec.gxname = n.gxname;
        rec.unit = n.unit;
        rec.kind = PieceworkRecords::kindAndOvertime(n.row.rkind, n.row.reason, n.row.jbkind);
        s.totalQuantity += rec.sl;
        // The amounts are summed as read and rounded once at the end; the quantity total is not
        // rounded.
        total += rec.je;
        s.records.push_back(std::move(rec));
    }
    s.totalAmount = RoundMoney(total);
    // A code off the roster still gets a statement when it has records that month, with empty name
    // and department.
    if (!onRoster && s.records.empty())
        throw AppError(QStringLiteral("员工不存在：%1").arg(wkcode));
    if (parts == Parts::WithWages)
        readWages(db, s);
    else
        s.wagesWithheld = true;
    return s;
}

QStringList WorkerStatement::workersOfMonth(const QSqlDatabase &db, const WageMonth &month)
{
    // Codes from the records and from gzdata rows; the same worker can appear in both, and in
    // different letter case.
    QStringList codes = PieceworkSummary::workersWithRecords(db, Period::month(month));
    RowReader r(db, QStringLiteral("select wkcode from gzdata where xyear=:y and xmonth=:m"),
                {{QStringLiteral(":y"), month.year}, {QStringLiteral(":m"), month.month}});
    while (r.next())
        codes << r.value(0).toString();
    // Codes compare without regard to letter case: one statement per worker.
    std::stable_sort(codes.begin(), codes.end(),
                     [](const QString &a, const QString &b) { return CompareCodes(a, b) < 0; });
    // After the stable sort, equal codes sit side by side in their first order, so unique keeps
    // the spelling met first, the records' one when both lists hold it; e.g. "a01" and "A01" leave
    // only "a01".
    codes.erase(std::unique(codes.begin(), codes.end(), SameCode), codes.end());
    return codes;
}

QString WorkerStatement::withheldText()
{
    return QStringLiteral("本对账单只含计件数据：当前操作员没有打印工资条的权限，不列工资项目");
}

QString WorkerStatement::monthText() const
{
    return QStringLiteral("%1年%2月").arg(year).arg(month);
}

PrintTable WorkerStatement::printTable(const QString &company) const
{
    PrintTable t;
    t.title = QStringLiteral("员工对账单");
    t.substitutions.insert(QStringLiteral("%[v1]"),
                           QStringLiteral("员工：%1 %2    部门：%3    工资月份：%4    单位：%5")
                               .arg(wkcode, wkname, bmname, monthText(), company));
    const struct {
        const char *title;
        int width;
        Qt::Alignment alignment;
    } columns[] = {
        {"日期", 90, Qt::AlignLeft},  {"产品规格", 120, Qt::AlignLeft}, {"工序名称", 130, Qt::AlignLeft},
        {"单位", 50, Qt::AlignLeft},  {"单价", 75, Qt::AlignRight},     {"数量", 70, Qt::AlignRight},
        {"金额", 90, Qt::AlignRight}, {"类别", 110, Qt::AlignLeft},
    };
    for (const auto &c : columns) {
        PrintColumn pc;
        pc.title = QString::fromUtf8(c.title);
        pc.width = c.width;
        pc.alignment = c.alignment;
        pc.footerAlignment = c.alignment;
        t.columns << pc;
    }
    t.columns[0].footer = QStringLiteral("本月合计");
    t.columns[5].footer = FormatFloat(totalQuantity, kQuantity);
    t.columns[6].footer = FormatFloat(totalAmount, kAmount);
    t.hasFooter = true;
    t.boldFooter = true;
    // Every page says whose statement it is: the pages of many workers are handed out apart.
    t.headerOnEveryPage = true;

    // The lines: each record, and after each day's records the day's totals.
    auto lines = std::make_shared<std::vector<QStringList>>();
    auto bold = std::make_shared<std::vector<bool>>();
    // Groups records with the same date that sit next to each other, so it relies on records
    // arriving ordered by date; e.g. two records on one day and one on the next give five lines.
    for (size_t i = 0; i < records.size();) {
        const QDate day = records[i].dt;
        double sl = 0, je = 0;
        for (; i < records.size() && records[i].dt == day; ++i) {
            const StatementRecord &r = records[i];
            lines->push_back({FormatValue(r.dt), r.gzname, r.gxname, r.unit, FormatFloat(r.price, kPrice),
                              FormatFloat(r.sl, kQuantity), FormatFloat(r.je, kAmount), r.kind});
            bold->push_back(false);
            sl += r.sl;
            je += r.je;
        }
        // A subtotal line has seven entries; value() returns empty text for the eighth column.
        lines->push_back({QStringLiteral("%1月%2日小计").arg(day.month()).arg(day.day()), QString(), QString(),
                          QString(), QString(), FormatFloat(sl, kQuantity), FormatFloat(RoundMoney(je), kAmount)});
        bold->push_back(true);
    }
    t.rowCount = int(lines->size());
    // The vectors are held by shared pointers so the lines stay alive in the lambdas after this
    // function returns, shared by every copy of the table.
    t.cell = [lines](int row, int column) { return (*lines)[size_t(row)].value(column); };
    t.boldRow = [bold](int row) { return (*bold)[size_t(row)]; };

    // Withheld wins over the rest: an operator without the permission is never told whether wages
    // exist.
    if (wagesWithheld) {
        t.closingLines << withheldText();
    } else if (hasWages) {
        t.closingLines << QStringLiteral("本月工资：");
        QStringList line;
        // Three items per line, tab-separated; e.g. seven items give lines of three, three and
        // one, the last padded with empty entries to three.
        for (const StatementWage &w : wages) {
            line << w.name + QStringLiteral("：") + w.value;
            if (line.size() == kWagesPerLine) {
                t.closingLines << line.join(QLatin1Char('\t'));
                line.clear();
            }
        }
        if (!line.isEmpty()) {
            while (line.size() < kWagesPerLine)
                line << QString();
            t.closingLines << line.join(QLatin1Char('\t'));
        }
    } else if (monthHasWages) {
        t.closingLines << QStringLiteral("该员工本月没有工资记录");
    } else {
        t.closingLines << QStringLiteral("本月工资尚未计算");
    }
    t.closingLines << QString();
    t.closingLines << QStringLiteral("员工签字：%1\t核对人：%1\t日期：%1").arg(kBlank);
    return t;
}
