#include "wages/WageSheetWriter.h"

#include "store/ClosedMonths.h"
#include "store/CodeKey.h"
#include "store/DBFun.h"
#include "store/Dialect.h"
#include "store/MonthVersion.h"
#include "store/RowReader.h"
#include "store/RowWriter.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "wages/WageItems.h"

#include <QHash>
#include <algorithm>
#include <QSet>
#include <QSqlRecord>

namespace {

// Whether the item columns of a save (after xyear, xmonth, wkcode) are all the item columns
// gzdata has, so that updating a stored row leaves it as inserting it anew would.
bool writesEveryItemColumn(const QSqlDatabase &db, const QStringList &columns)
{
    const QSqlRecord record = db.record(QStringLiteral("gzdata"));
    QSet<QString> table, written;
    for (int c = 0; c < record.count(); ++c)
        table.insert(record.fieldName(c).toLower());
    for (const QString &c : columns)
        written.insert(c.toLower());
    return columns.size() > 3 && table == written;
}

} // namespace

WageSheetWriter::WageSheetWriter(const QSqlDatabase &db, const WageSheet &sheet) : m_db(db), m_sheet(sheet) {}

int WageSheetWriter::write(int readVersion, const std::optional<QString> &calculatedOn, const AuditEntry &entry,
                           const WageSheet::Progress &progress)
{
    const WageMonth month = m_sheet.month();
    const QList<WageItem> &items = m_sheet.items();
    const size_t n = size_t(items.size());
    const int rows = m_sheet.rowCount();

    QStringList columns{QStringLiteral("xyear"), QStringLiteral("xmonth"), QStringLiteral("wkcode")};
    for (const WageItem &item : std::as_const(items))
        columns << CheckedIdentifier(WageItems::checkedItemColumn(item.fname));
    QStringList marks;
    for (qsizetype c = 0; c < columns.size(); ++c)
        marks << QStringLiteral("?");

    Transaction t(m_db);
    ClosedMonths::refuseIfClosed(m_db, month, QStringLiteral("保存工资数据"));
    const int version = MonthVersion::claim(m_db, month, readVersion);
    const QVariantMap binds{{QStringLiteral(":y"), month.year}, {QStringLiteral(":m"), month.month}};

    // The month's rows become the sheet's lines: a stored line is updated where it lies, a
    // new one inserted, one no longer on the sheet deleted. Deleting and inserting them all
    // would rewrite every worker's entry in the index by worker, which holds every month ever
    // saved: the save would grow with the years kept. When the table has item columns the
    // sheet does not write (an item added after the month's snapshot), the rows are replaced
    // whole instead, so that those columns take their defaults as before.
    // On the server an update writes a new version of the row and its index entries anyway, and
    // plain inserts go out as one COPY: there replacing the month's rows is the cheaper way.
    // Codes compare as the database compares them (CodeKey). In place, each line updates the
    // stored row of its code by that row's rowid: one search where the month and code would take
    // the index and then the table.
    std::vector<qint64> storedRow(size_t(rows), -1); // per line: the rowid it updates
    const bool inPlace = !Dialect::isServer(m_db) && writesEveryItemColumn(m_db, columns);
    bool updates = false;
    // The rows the lines were loaded from, when the month holds just those, each with its
    // line's code (the version claimed above says nobody saved the month since; a row added,
    // dropped or replaced some other way shows here): each line updates its own. Otherwise
    // the rows are found by code.
    if (inPlace && size_t(rows) == m_sheet.storedRowids().size() && rows > 0) {
        std::vector<std::pair<qint64, QString>> now, loaded;
        now.reserve(size_t(rows));
        loaded.reserve(size_t(rows));
        for (int row = 0; row < rows; ++row)
            loaded.emplace_back(m_sheet.storedRowids()[size_t(row)], m_sheet.worker(row).wkcode);
        RowReader r(m_db, QStringLiteral("select rowid, wkcode from gzdata where xyear=:y and xmonth=:m"), binds);
        while (r.next())
            now.emplace_back(r.cell(0).integer, r.value(1).toString());
        const auto byRowid = [](const auto &a, const auto &b) { return a.first < b.first; };
        std::sort(now.begin(), now.end(), byRowid);
        std::sort(loaded.begin(), loaded.end(), byRowid);
        if (std::equal(now.begin(), now.end(), loaded.begin(), loaded.end(), [](const auto &a, const auto &b) {
                return a.first == b.first && SameCode(a.second, b.second);
            })) {
            storedRow = m_sheet.storedRowids();
            updates = true;
        }
    }
    if (inPlace && !updates) {
        QHash<QString, std::pair<qint64, bool>> stored; // by code: rowid, and whether a line keeps it
        stored.reserve(rows);
        RowReader r(m_db, QStringLiteral("select rowid, wkcode from gzdata where xyear=:y and xmonth=:m"), binds);
        while (r.next())
            stored.insert(CodeKey(r.value(1).toString()), {r.cell(0).integer, false});
        for (int row = 0; row < rows; ++row) {
            const auto it = stored.find(CodeKey(m_sheet.worker(row).wkcode));
            if (it == stored.end())
                continue;
            storedRow[size_t(row)] = it->first;
            it->second = true;
            updates = true;
        }
        std::optional<RowWriter> drop;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (it->second)
                continue;
            if (!drop)
                drop.emplace(m_db, QStringLiteral("delete from gzdata where rowid=?"));
            drop->bindInt(0, it->first);
            drop->exec();
        }
    } else if (!inPlace) {
        SqlQuery(m_db, QStringLiteral("delete from gzdata where xyear=:y and xmonth=:m"))
            .bind(QStringLiteral(":y"), month.year)
            .bind(QStringLiteral(":m"), month.month)
            .exec();
    }
    QStringList sets;
    for (qsizetype c = 3; c < columns.size(); ++c)
        sets << columns[c] + QStringLiteral("=?");
    RowWriter insert(m_db, QStringLiteral("insert into gzdata(%1) values(%2)")
                               .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    std::optional<RowWriter> update;
    if (updates)
        update.emplace(m_db, QStringLiteral("update gzdata set %1 where rowid=?").arg(sets.join(QLatin1Char(','))));
    std::vector<bool> text(n);
    for (size_t i = 0; i < n; ++i)
        text[i] = items[qsizetype(i)].isText();
    for (int r = 0; r < rows; ++r) {
        // The insert binds the key first, the update the rowid last.
        const qint64 rowid = storedRow[size_t(r)];
        RowWriter &w = rowid >= 0 ? *update : insert;
        int first = 0;
        if (rowid >= 0) {
            w.bindInt(int(n), rowid);
        } else {
            w.bindInt(0, month.year);
            w.bindInt(1, month.month);
            w.bindText(2, m_sheet.worker(r).wkcode);
            first = 3;
        }
        for (size_t i = 0; i < n; ++i) {
            const int column = int(first + i);
            const std::optional<double> v = m_sheet.value(r, int(i));
            if (!v)
                w.bindNull(column);
            else if (text[i])
                w.bindText(column, m_sheet.cellText(r, int(i)));
            else
                w.bindDouble(column, *v);
        }
        w.exec();
        if (progress && ((r + 1) % 256 == 0 || r + 1 == rows))
            progress(r + 1, rows);
    }
    if (calculatedOn)
        MonthVersion::calculated(m_db, month, *calculatedOn);
    AuditLog::append(m_db, entry);
    t.commit();
    return version;
}
