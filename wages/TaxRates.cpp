/*
 * Reads, checks, stores and prints the two income tax tables kept in table taxrate, which tp tells
 * apart and js orders by grade. read takes the rows as they are, and load refuses tables whose own
 * check fails. save checks, replaces every row in one transaction and logs the grades that
 * changed. The names from cumulativeName and bonusName head every refusal, warning, log entry and
 * text block, so each message says which table it concerns.
 */
#include "wages/TaxRates.h"

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QLocale>
#include <algorithm>
#include <tuple>

namespace TaxRates {

namespace {

// taxrate.tp
enum : int { CumulativeTable = 0, BonusTable = 1 };

QString plain(double v)
{
    // Prints the shortest form with a dot that reads back as the same number, with no trailing
    // zeros: 3 prints as 3, 0.45 as 0.45.
    return QLocale::c().toString(v, 'f', QLocale::FloatingPointShortest);
}

// Each grade of both tables as the operation log says it, "表名第N级" and its bound, rate and
// quick deduction; as many grades as the longer of the two versions has, missing ones empty.
std::pair<AuditLog::FieldValues, AuditLog::FieldValues> logGrades(const TaxTables &before, const TaxTables &after);

} // namespace

QString cumulativeName()
{
    return QStringLiteral("综合所得（累计预扣）");
}

QString bonusName()
{
    return QStringLiteral("月度税率表（全年一次性奖金）");
}

TaxTables read(const QSqlDatabase &db)
{
    TaxTables tables;
    // Rows come table by table in grade order, so appending keeps the bands in grade order. js
    // itself is not read, and save numbers the grades afresh.
    SqlQuery q(db, QStringLiteral("select tp, sx, rate, kcs from taxrate order by tp, js"));
    q.exec();
    while (q.next()) {
        const int tp = q.value(0).toInt();
        if (tp != CumulativeTable && tp != BonusTable)
            continue;
        TaxBand band;
        // A null 上限 is the open band; any stored number becomes a bound.
        if (!q.value(1).isNull())
            band.upper = q.value(1).toDouble();
        band.rate = q.value(2).toDouble();
        band.deduction = q.value(3).toDouble();
        (tp == CumulativeTable ? tables.cumulative : tables.bonus).bands.append(band);
    }
    return tables;
}

TaxTables load(const QSqlDatabase &db)
{
    const TaxTables tables = read(db);
    // The cumulative table is checked first, so only its fault is reported when both tables are
    // wrong.
    for (const auto &[table, name] : {std::pair{&tables.cumulative, cumulativeName()}, {&tables.bonus, bonusName()}})
        if (const QString fault = table->check(); !fault.isEmpty())
            throw AppError(QStringLiteral("个人所得税税率表“%1”有误：%2").arg(name, fault));
    return tables;
}

QString check(const TaxTables &tables)
{
    // Returns at the first faulty table, named before its fault; an empty result means both tables
    // passed.
    if (const QString fault = tables.cumulative.check(); !fault.isEmpty())
        return cumulativeName() + QStringLiteral("：") + fault;
    if (const QString fault = tables.bonus.check(); !fault.isEmpty())
        return bonusName() + QStringLiteral("：") + fault;
    return QString();
}

QStringList warnings(const TaxTables &tables)
{
    QStringList lines;
    for (const QString &w : tables.cumulative.warnings())
        lines << cumulativeName() + QStringLiteral("：") + w;
    for (const QString &w : tables.bonus.warnings())
        lines << bonusName() + QStringLiteral("：") + w;
    return lines;
}

void save(const QSqlDatabase &db, const TaxTables &tables)
{
    // Checked before the transaction opens, so refused tables change nothing.
    if (const QString refusal = check(tables); !refusal.isEmpty())
        throw AppError(refusal);
    Transaction t(db);
    // The stored tables are read inside the transaction, before the delete, so the log can compare
    // them.
    const TaxTables stored = read(db);
    // All rows of both tables go, so bands removed in the window do not linger.
    SqlQuery::run(db, QStringLiteral("delete from taxrate"));
    SqlQuery insert(db, QStringLiteral("insert into taxrate(tp, js, sx, rate, kcs) values(:tp, :js, :sx, :rate, :kcs)"));
    for (const auto &[tp, table] : {std::pair{int(CumulativeTable), &tables.cumulative}, {int(BonusTable), &tables.bonus}})
        for (qsizetype i = 0; i < table->bands.size(); ++i) {
            const TaxBand &b = table->bands[i];
            // js is numbered from 1 in band order. An open band stores a null of type double
            // rather than an untyped null.
            insert.bind(QStringLiteral(":tp"), tp)
                .bind(QStringLiteral(":js"), int(i + 1))
                .bind(QStringLiteral(":sx"), b.upper ? QVariant(*b.upper) : QVariant(QMetaType(QMetaType::Double)))
                .bind(QStringLiteral(":rate"), b.rate)
                .bind(QStringLiteral(":kcs"), b.deduction)
                .exec();
        }
    const auto [before, after] = logGrades(stored, tables);
    // Nothing is logged when every grade reads the same before and after.
    if (const QString changed = AuditLog::changes(before, after); !changed.isEmpty())
        AuditLog::append(db, {AuditKind::TaxRatesChanged, QStringLiteral("个人所得税税率表"), changed});
    t.commit();
}

QString text(const TaxTables &tables)
{
    QStringList lines;
    for (const auto &[name, table] : {std::pair{cumulativeName(), &tables.cumulative}, {bonusName(), &tables.bonus}}) {
        // A blank line separates the two tables.
        if (!lines.isEmpty())
            lines << QString();
        lines << name << QStringLiteral("级数\t上限\t税率(%)\t速算扣除数");
        for (qsizetype i = 0; i < table->bands.size(); ++i) {
            const TaxBand &b = table->bands[i];
            lines << QStringLiteral("%1\t%2\t%3\t%4")
                         .arg(i + 1)
                         .arg(b.upper ? plain(*b.upper) : QString())
                         .arg(plain(b.rate), plain(b.deduction));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace TaxRates

namespace TaxRates {
namespace {

// Example: 7 cumulative bands before and 8 after give eight pairs for that table, and the 8th pair
// has empty text before. An open band reads 上限无.
std::pair<AuditLog::FieldValues, AuditLog::FieldValues> logGrades(const TaxTables &before, const TaxTables &after)
{
    const auto gradeText = [](const TaxTable &t, qsizetype i) {
        if (i >= t.bands.size())
            return QString();
        const TaxBand &b = t.bands[i];
        return QStringLiteral("上限%1，税率%2%，速算扣除数%3")
            .arg(b.upper ? plain(*b.upper) : QStringLiteral("无"), plain(b.rate), plain(b.deduction));
    };
    std::pair<AuditLog::FieldValues, AuditLog::FieldValues> grades;
    for (const auto &[name, was, is] : {std::tuple{cumulativeName(), &before.cumulative, &after.cumulative},
                                        std::tuple{bonusName(), &before.bonus, &after.bonus}}) {
        for (qsizetype i = 0; i < std::max(was->bands.size(), is->bands.size()); ++i) {
            const QString grade = QStringLiteral("%1第%2级").arg(name).arg(i + 1);
            grades.first.append({grade, gradeText(*was, i)});
            grades.second.append({grade, gradeText(*is, i)});
        }
    }
    return grades;
}

} // namespace
} // namespace TaxRates
