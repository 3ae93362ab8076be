/*
 * Stores and reads the wage formulas of table gzgs. Every change (add, modify, remove) writes the
 * row and its operation log entry in one Transaction and commits only after both. Add and modify
 * first pass the entered row through stored(), which refuses it with check(), trims the texts and
 * rebuilds both descriptions from the items as they are now. Modify and remove re-read the row by
 * xh inside the transaction and throw StaleDataError when it no longer matches what the editor was
 * filled from. readersOf parses each listed text with Expression and falls back to a name pattern
 * when a text does not parse.
 */
#include "wages/Formulas.h"

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/DBFun.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "wages/Expression.h"

#include <QRegularExpression>

#include <algorithm>

namespace Formulas {

namespace {

// The refusal comes before any database read, so an empty formula or a missing target throws
// without touching the items.
FormulaRow stored(const QSqlDatabase &db, const FormulaRow &row)
{
    if (const QString refusal = check(row); !refusal.isEmpty())
        throw AppError(refusal);
    const QList<WageItem> items = WageItems::list(db);
    FormulaRow r = row;
    r.gs = row.gs.trimmed();
    r.con = row.con.trimmed();
    // The descriptions are made only here, from the trimmed texts, so gsdesc and condesc show the
    // item names as they were when the formula was saved.
    r.gsdesc = describe(r.gs, items);
    r.condesc = describe(r.con, items);
    return r;
}

// Shared by the insert and the update. xh is bound separately because add takes it from
// NextFormulaNo and modify takes it from read.
void bindTexts(SqlQuery &q, const FormulaRow &r)
{
    q.bind(QStringLiteral(":fname"), r.fname)
        .bind(QStringLiteral(":gs"), r.gs)
        .bind(QStringLiteral(":gsdesc"), r.gsdesc)
        .bind(QStringLiteral(":con"), r.con)
        .bind(QStringLiteral(":condesc"), r.condesc);
}

} // namespace

QString listSql()
{
    return QStringLiteral("select s.xh as xh, s.fname as fname, x.xmname as xmname, s.gs as gs, s.gsdesc as gsdesc,"
                          " s.con as con, s.condesc as condesc"
                          " from gzgs s inner join gzxm x on s.fname = x.fname order by s.xh");
}

QList<FormulaRow> list(const QSqlDatabase &db)
{
    QList<FormulaRow> rows;
    SqlQuery q(db, listSql());
    q.exec();
    // The values are read by position in listSql's column order (xh, fname, xmname, gs, gsdesc,
    // con, condesc), which is also the field order of FormulaRow's brace initializer.
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                     q.value(4).toString(), q.value(5).toString(), q.value(6).toString()});
    return rows;
}

namespace {

bool reads(const QString &text, const QString &fname)
{
    if (text.isEmpty())
        return false;
    const Expression e(text);
    if (e.isValid())
        return e.reads(fname);
    // A text that does not parse is read for names as the evaluator would see them: f3 is not in
    // f31, $f3 (a hexadecimal number) or 工f3.
    const QRegularExpression name(QStringLiteral("(?<![A-Za-z0-9_$\\x{0080}-\\x{FFFF}])") +
                                  QRegularExpression::escape(fname) +
                                  QStringLiteral("(?![A-Za-z0-9_\\x{0080}-\\x{FFFF}])"));
    return name.match(text).hasMatch();
}

} // namespace

QList<FormulaRow> readersOf(const QSqlDatabase &db, const QString &fname)
{
    QList<FormulaRow> found;
    // Only listed formulas are searched, so a formula whose own target item is already gone is
    // never reported.
    for (const FormulaRow &f : list(db))
        if (reads(f.gs, fname) || reads(f.con, fname))
            found.append(f);
    return found;
}

QString describe(const QString &text, const QList<WageItem> &items)
{
    // The items are copied and sorted with the highest xh first. stable_sort keeps items with
    // equal xh in their given order.
    QList<WageItem> highestFirst = items;
    std::stable_sort(highestFirst.begin(), highestFirst.end(),
                     [](const WageItem &a, const WageItem &b) { return a.xh > b.xh; });
    const auto named = [&highestFirst](QString s) {
        for (const WageItem &item : std::as_const(highestFirst))
            s = ReplaceAllText(s, item.fname, item.xmname);
        // JJeJB is replaced before JJe; in the other order "JJeJB" would become "计件金额JB".
        s = ReplaceAllText(s, QStringLiteral("JJeJB"), QStringLiteral("计件加班金额"));
        s = ReplaceAllText(s, QStringLiteral("JJe"), QStringLiteral("计件金额"));
        return ReplaceAllText(s, QStringLiteral("JSl"), QStringLiteral("计件数量"));
    };
    // A parameter already shows its name, [最低工资标准]: nothing inside its brackets is a code.
    QString described;
    qsizetype at = 0;
    // Splits the text at bracket pairs, naming only the parts outside them. For example,
    // "f1*[养老个人比例]" becomes named("f1*") followed by the unchanged "[养老个人比例]". A '[' that never
    // closes leaves the rest of the text, the bracket included, to be named as plain text.
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open);
        if (close < 0) {
            described += named(text.mid(at));
            break;
        }
        described += named(text.mid(at, open - at)) + text.mid(open, close + 1 - open);
        at = close + 1;
    }
    return described;
}

QString check(const FormulaRow &row)
{
    // The formula is checked before the target, so an entry that lacks both gets the empty-formula
    // refusal. An empty condition is accepted.
    if (row.gs.trimmed().isEmpty())
        return QStringLiteral("公式不能为空");
    if (row.fname.isEmpty())
        return QStringLiteral("请选择工资项目");
    return QString();
}

namespace {
// How the operation log names a formula and says what it holds.
QString logObject(const FormulaRow &r)
{
    return QStringLiteral("公式%1（%2）").arg(r.xh).arg(r.fname);
}
QString logText(const FormulaRow &r)
{
    QString text = r.fname + QStringLiteral(" = ") + r.gs;
    if (!r.con.trimmed().isEmpty())
        text += QStringLiteral("；条件：") + r.con;
    return text;
}
} // namespace

int add(const QSqlDatabase &db, const FormulaRow &row)
{
    FormulaRow r = stored(db, row);
    Transaction t(db);
    // The number is taken inside the transaction, right before the insert that uses it.
    r.xh = NextFormulaNo(db);
    SqlQuery q(db, QStringLiteral("insert into gzgs(xh,fname,gs,gsdesc,con,condesc) "
                                  "values(:xh,:fname,:gs,:gsdesc,:con,:condesc)"));
    q.bind(QStringLiteral(":xh"), r.xh);
    bindTexts(q, r);
    q.exec();
    // The log entry is written before commit, so it belongs to the same transaction as the insert.
    AuditLog::append(db, {AuditKind::FormulaAdded, logObject(r), logText(r)});
    t.commit();
    return r.xh;
}

FormulaRow find(const QSqlDatabase &db, int xh)
{
    SqlQuery q(db, QStringLiteral("select xh, fname, gs, gsdesc, con, condesc from gzgs where xh=:xh"));
    q.bind(QStringLiteral(":xh"), xh).exec();
    // When no row matches, the default FormulaRow is returned, and its xh of 0 means "none".
    // xmname is never filled here.
    FormulaRow f;
    if (q.next()) {
        f.xh = q.value(0).toInt();
        f.fname = q.value(1).toString();
        f.gs = q.value(2).toString();
        f.gsdesc = q.value(3).toString();
        f.con = q.value(4).toString();
        f.condesc = q.value(5).toString();
    }
    return f;
}

bool sameFormula(const FormulaRow &a, const FormulaRow &b)
{
    // Descriptions and xmname are left out, so two readings that differ only in those count as the
    // same.
    return a.xh == b.xh && a.fname == b.fname && a.gs == b.gs && a.con == b.con;
}

namespace {
void requireUnchanged(const QSqlDatabase &db, const FormulaRow &read)
{
    // A read with xh 0 counts as stale. So does a row deleted since, because find then returns xh
    // 0.
    if (read.xh == 0 || !sameFormula(find(db, read.xh), read))
        throw StaleDataError::record();
}
} // namespace

void modify(const QSqlDatabase &db, const FormulaRow &row, const FormulaRow &read)
{
    FormulaRow r = stored(db, row);
    // The number always comes from read; any xh in row is ignored.
    r.xh = read.xh;
    Transaction t(db);
    requireUnchanged(db, read);
    SqlQuery q(db, QStringLiteral("update gzgs set fname=:fname,gs=:gs,gsdesc=:gsdesc,con=:con,condesc=:condesc "
                                  "where xh=:xh"));
    q.bind(QStringLiteral(":xh"), r.xh);
    bindTexts(q, r);
    q.exec();
    QStringList changes{AuditLog::change(QStringLiteral("项目"), read.fname, r.fname),
                        AuditLog::change(QStringLiteral("公式"), read.gs, r.gs),
                        AuditLog::change(QStringLiteral("条件"), read.con, r.con)};
    // Empty entries are dropped so the joined log text has no blank segments between separators.
    changes.removeAll(QString());
    AuditLog::append(db, {AuditKind::FormulaModified, logObject(r), changes.join(QStringLiteral("；"))});
    t.commit();
}

void remove(const QSqlDatabase &db, const FormulaRow &read)
{
    Transaction t(db);
    requireUnchanged(db, read);
    SqlQuery(db, QStringLiteral("delete from gzgs where xh=:xh")).bind(QStringLiteral(":xh"), read.xh).exec();
    // The log records the values as the editor read them, which requireUnchanged has just
    // confirmed match the stored row.
    AuditLog::append(db, {AuditKind::FormulaDeleted, logObject(read), logText(read)});
    t.commit();
}

} // namespace Formulas
