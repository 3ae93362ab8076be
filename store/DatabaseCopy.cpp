#include "store/DatabaseCopy.h"

#include "store/Dialect.h"
#include "store/PieceTotals.h"
#include "store/RowReader.h"
#include "store/RowWriter.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlRecord>

namespace DatabaseCopy {

namespace {

QStringList columnsOf(const QSqlDatabase &db, const QString &table)
{
    QStringList names;
    const QSqlRecord r = db.record(table);
    for (int i = 0; i < r.count(); ++i)
        names << r.fieldName(i).toLower();
    return names;
}

bool isItemColumn(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^f[1-9][0-9]{0,8}$"));
    return re.match(name).hasMatch();
}

// The definition a wage item column has, from its item's row in gzxm (text items carry their
// width there), as the wage item editor makes it.
QString itemDefinition(const QSqlDatabase &from, const QString &column)
{
    SqlQuery q(from, QStringLiteral("select ftype, fsize from gzxm where lower(fname) = :f"));
    q.bind(QStringLiteral(":f"), column).exec();
    if (q.next() && q.value(0).toInt() != 0) {
        bool ok = false;
        const int width = q.value(1).toString().trimmed().toInt(&ok);
        return QStringLiteral("%1 varchar(%2) collate nocase").arg(column).arg(ok && width > 0 ? width : 255);
    }
    return column + QStringLiteral(" float default 0");
}

// One value in a form that is the same whichever engine gave it.
void addValue(QByteArray &row, const QVariant &v)
{
    if (v.isNull() || !v.isValid()) {
        row += "\x01N";
    } else {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            row += "\x01" + QByteArray::number(v.toDouble(), 'g', 17);
            break;
        default:
            row += "\x02" + v.toString().toUtf8();
        }
    }
    row += '\x1f';
}

} // namespace

QStringList commonTables(const QSqlDatabase &from, const QSqlDatabase &to)
{
    const QStringList theirs = Dialect::tables(to);
    QStringList ordered;
    for (const QString &t : Schema::tableNames())
        if (theirs.contains(t))
            ordered << t;
    // The piece-work totals follow from jjdata: each side makes its own.
    for (const QString &t : Dialect::tables(from))
        if (theirs.contains(t) && !ordered.contains(t) && t != QLatin1String("jjsum"))
            ordered << t;
    return ordered;
}

void matchItemColumns(const QSqlDatabase &from, const QSqlDatabase &to)
{
    const QStringList have = columnsOf(to, QStringLiteral("gzdata"));
    const QStringList want = columnsOf(from, QStringLiteral("gzdata"));
    for (const QString &c : want)
        if (isItemColumn(c) && !have.contains(c))
            SqlQuery::run(to, QStringLiteral("alter table gzdata add ") + itemDefinition(from, CheckedIdentifier(c)));
    for (const QString &c : have)
        if (isItemColumn(c) && !want.contains(c))
            SqlQuery::run(to, QStringLiteral("alter table gzdata drop column ") + CheckedIdentifier(c));
}

void copyRows(const QSqlDatabase &from, const QSqlDatabase &to)
{
    // The records go in without their totals, which are made once from all of them at the end.
    PieceTotals::suspend(to);
    for (const QString &table : commonTables(from, to)) {
        const QStringList target = columnsOf(to, table);
        QStringList columns;
        for (const QString &c : columnsOf(from, table))
            if (target.contains(c))
                columns << CheckedIdentifier(c);
        if (columns.isEmpty())
            continue;
        const QString list = columns.join(QLatin1Char(','));
        RowReader reader(from, QStringLiteral("select %1 from %2").arg(list, CheckedIdentifier(table)));
        // On a server the writer sends these plain inserts as COPY, in batches.
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        RowWriter writer(to, QStringLiteral("insert into %1(%2) values(%3)")
                                 .arg(CheckedIdentifier(table), list, marks.join(QLatin1Char(','))));
        while (reader.next()) {
            for (int c = 0; c < columns.size(); ++c) {
                const QVariant v = reader.value(c);
                if (v.isNull() || !v.isValid())
                    writer.bindNull(c);
                else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                    writer.bindInt(c, v.toLongLong());
                else if (v.typeId() == QMetaType::Double)
                    writer.bindDouble(c, v.toDouble());
                else
                    writer.bindText(c, v.toString());
            }
            writer.exec();
        }
    }
    Dialect::resetPieceIds(to);
    PieceTotals::rebuild(to);
}

void clearRows(const QSqlDatabase &db)
{
    const QStringList present = Dialect::tables(db);
    // Workers before departments: a department with workers may not go.
    QStringList order = present;
    order.removeAll(QStringLiteral("worker"));
    if (present.contains(QStringLiteral("worker")))
        order.prepend(QStringLiteral("worker"));
    const bool totals = present.contains(QStringLiteral("jjsum"));
    if (totals)
        PieceTotals::suspend(db); // no work per record deleted
    for (const QString &t : order)
        SqlQuery::run(db, QStringLiteral("delete from %1").arg(CheckedIdentifier(t)));
    if (totals)
        PieceTotals::rebuild(db);
}

QList<TableSum> sums(const QSqlDatabase &db, const QStringList &tables)
{
    QList<TableSum> out;
    for (const QString &table : tables) {
        QStringList columns = columnsOf(db, table);
        columns.sort();
        TableSum sum{table};
        RowReader reader(db, QStringLiteral("select %1 from %2").arg(columns.join(QLatin1Char(',')), CheckedIdentifier(table)));
        QByteArray row;
        while (reader.next()) {
            row.clear();
            for (int c = 0; c < columns.size(); ++c)
                addValue(row, reader.value(c));
            // Added, so that the order the rows come in does not matter.
            const QByteArray h = QCryptographicHash::hash(row, QCryptographicHash::Md5);
            quint64 part = 0;
            memcpy(&part, h.constData(), sizeof part);
            sum.checksum += part;
            ++sum.rows;
        }
        out << sum;
    }
    return out;
}

QStringList differences(const QList<TableSum> &a, const QList<TableSum> &b)
{
    QStringList found;
    for (const TableSum &x : a) {
        const auto it = std::find_if(b.cbegin(), b.cend(), [&](const TableSum &y) { return y.table == x.table; });
        if (it == b.cend())
            found << QStringLiteral("%1（缺少）").arg(x.table);
        else if (it->rows != x.rows)
            found << QStringLiteral("%1（行数 %2 / %3）").arg(x.table).arg(x.rows).arg(it->rows);
        else if (it->checksum != x.checksum)
            found << QStringLiteral("%1（校验和不同）").arg(x.table);
    }
    return found;
}

QStringList totalsDifferences(const QSqlDatabase &from, const QSqlDatabase &to)
{
    QStringList months;
    for (const int ym : PieceTotals::monthsUnlike(from, to))
        months << (ym > 0 ? QStringLiteral("%1-%2").arg(ym / 100).arg(ym % 100, 2, 10, QLatin1Char('0'))
                          : QString::number(ym));
    if (months.isEmpty())
        return {};
    return {QStringLiteral("jjsum（%1 与计件数据不一致）").arg(months.join(QStringLiteral("，")))};
}

Proof copyIntoNew(const QSqlDatabase &from, const QSqlDatabase &to)
{
    Transaction reading(from);
    if (Dialect::isServer(from))
        SqlQuery::run(from, QStringLiteral("set transaction isolation level repeatable read, read only"));
    Transaction writing(to);
    Schema::create(to);
    clearRows(to);
    matchItemColumns(from, to);
    copyRows(from, to);
    const QStringList tables = commonTables(from, to);
    Proof proof{sums(from, tables), {}};
    proof.unlike = differences(proof.source, sums(to, tables)) + totalsDifferences(from, to);
    if (proof.unlike.isEmpty()) {
        writing.commit();
        reading.commit();
    }
    return proof;
}

} // namespace DatabaseCopy
