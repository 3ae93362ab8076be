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
    // Codes compare as the database compares them (CodeKey); the stored spelling is what is deleted.
    QSet<QString> stored;
    const bool inPlace = !Dialect::isServer(m_db) && writesEveryItemColumn(m_db, columns);
    if (inPlace) {
        QHash<QString, QString> storedCodes;
        RowReader r(m_db, QStringLiteral("select wkcode from gzdata where xyear=:y and xmonth=:m"), binds);
        while (r.next()) {
            const QString code = r.value(0).toString();
            storedCodes.insert(CodeKey(code), code);
        }
        QSet<QString> kept;
        for (int row = 0; row < rows; ++row)
            if (const QString key = CodeKey(m_sheet.worker(row).wkcode); storedCodes.contains(key))
                kept.insert(key);
        if (kept.size() < storedCodes.size()) {
            RowWriter drop(m_db, QStringLiteral("delete from gzdata where xyear=? and xmonth=? and wkcode=?"));
            for (auto it = storedCodes.cbegin(); it != storedCodes.cend(); ++it) {
                if (kept.contains(it.key()))
                    continue;
                drop.bindInt(0, month.year);
                drop.bindInt(1, month.month);
                drop.bindText(2, it.value());
                drop.exec();
            }
        }
        stored = std::move(kept);
    } else {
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
    if (inPlace && !stored.isEmpty())
        update.emplace(m_db, QStringLiteral("update gzdata set %1 where xyear=? and xmonth=? and wkcode=?")
                                 .arg(sets.join(QLatin1Char(','))));
    for (int r = 0; r < rows; ++r) {
        // The insert binds the key first, the update last.
        const bool updating = inPlace && stored.contains(CodeKey(m_sheet.worker(r).wkcode));
        RowWriter &w = updating ? *update : insert;
        const int key = updating ? int(n) : 0, first = updating ? 0 : 3;
        w.bindInt(key, month.year);
        w.bindInt(key + 1, month.month);
        w.bindText(key + 2, m_sheet.worker(r).wkcode);
        for (size_t i = 0; i < n; ++i) {
            const int column = int(first + i);
            const std::optional<double> v = m_sheet.value(r, int(i));
            if (!v)
                w.bindNull(column);
            else if (items[qsizetype(i)].isText())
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
