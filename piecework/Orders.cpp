/*
 * Reads, checks, saves and removes production orders (jjorder) with their numbered bundles
 * (jjbundle), and reports each order's progress per process from claimed stubs (jjclaim) and their
 * records (jjdata). save retries saveOnce, which works in one transaction: it re-reads the stored
 * order and compares it with what the caller read, runs check, guards bundles that have live
 * claims, writes the head row and then the bundles, deletes dropped bundles with their claims,
 * appends an audit entry and commits. remove follows the same stale and claim rules. generate and
 * parseBundles build bundle lists from what is typed; check returns the first refusal text, or an
 * empty one.
 */
#include "piecework/Orders.h"

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/CodeKey.h"
#include "store/DBFun.h"
#include "store/DbDate.h"
#include "store/DisplayFormat.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/Period.h"
#include "store/RowReader.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <cmath>

// The sum of the bundles' sl; an order with no bundles gives 0.
double OrderRow::quantity() const
{
    double sum = 0;
    for (const BundleRow &b : bundles)
        sum += b.sl;
    return sum;
}

namespace Orders {

namespace {

constexpr int ColorSize = 20; // jjbundle.color and size
// Upper bound for one bundle's quantity in check, also printed in its refusal.
constexpr double MaxCount = 999999;

// Turns a null string into an empty one, so the value bound for note, opername, color or size is
// never a null QString; a non-null string passes unchanged.
QVariant textValue(const QString &text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// Quantities in audit text and refusals all use the Quantity display format.
QString countText(double sl)
{
    return FormatFloat(sl, DisplayFormats::Quantity);
}

QString dayText(const QDate &d)
{
    return d.toString(DisplayFormats::Date);
}

// Bundles in bundle-number order, with their ids, so saveOnce can update or delete a kept bundle
// by id.
QList<BundleRow> readBundles(const QSqlDatabase &db, const QString &orderno)
{
    QList<BundleRow> bundles;
    RowReader r(db,
                QStringLiteral("select id, bundleno, sl, color, size from jjbundle where orderno = :o order by bundleno"),
                {{QStringLiteral(":o"), orderno}});
    while (r.next())
        bundles.append({r.value(0).toLongLong(), r.value(1).toInt(), r.value(2).toDouble(), r.value(3).toString(),
                        r.value(4).toString()});
    return bundles;
}

// The stubs claimed per bundle number whose records are still there: what may not be undone.
QMap<int, int> liveClaims(const QSqlDatabase &db, const QString &orderno)
{
    QMap<int, int> claims;
    // The exists test leaves out claims whose jjdata record (same pid) has been deleted; the key
    // is the bundle number, the value the count of such claims.
    RowReader r(db,
                QStringLiteral("select b.bundleno, count(*) from jjclaim c join jjbundle b on b.id = c.bundleid"
                               " where b.orderno = :o and exists (select 1 from jjdata d where d.pid = c.pid)"
                               " group by b.bundleno"),
                {{QStringLiteral(":o"), orderno}});
    while (r.next())
        claims.insert(r.value(0).toInt(), r.value(1).toInt());
    return claims;
}

// "第1扎2张、第3扎1张", the first few bundles of many.
QString claimsText(const QMap<int, int> &claims)
{
    QStringList parts;
    for (auto it = claims.cbegin(); it != claims.cend(); ++it) {
        // Only five bundles are listed; seven give five parts and "等". The replace below drops the
        // "、" that join puts before it, giving "…第5扎1张等".
        if (parts.size() == 5) {
            parts << QStringLiteral("等");
            break;
        }
        parts << QStringLiteral("第%1扎%2张").arg(it.key()).arg(it.value());
    }
    return parts.join(QStringLiteral("、")).replace(QStringLiteral("、等"), QStringLiteral("等"));
}

// The total over all bundles, e.g. {1: 2, 3: 1} gives 3.
int claimCount(const QMap<int, int> &claims)
{
    int n = 0;
    for (int c : claims)
        n += c;
    return n;
}

QString specText(const QSqlDatabase &db, const QString &gzcode)
{
    const QString name = SqlQuery(db, QStringLiteral("select gzname from jjgz where gzcode = :g"))
                             .bind(QStringLiteral(":g"), gzcode)
                             .scalar()
                             .toString();
    // The code shown with its name from jjgz, for audit text.
    return BracketText(gzcode, name);
}

QString bundleText(const BundleRow &b)
{
    QString text = QStringLiteral("第%1扎%2件").arg(b.bundleno).arg(countText(b.sl));
    // The "." pattern keeps only the non-empty color and size, so a bundle reads "第3扎10件（红 L）", or
    // has no bracket when both are empty.
    const QStringList extra = QStringList{b.color, b.size}.filter(QRegularExpression(QStringLiteral(".")));
    if (!extra.isEmpty())
        text += QStringLiteral("（%1）").arg(extra.join(QLatin1Char(' ')));
    return text;
}

AuditLog::FieldValues logFields(const QSqlDatabase &db, const OrderRow &o)
{
    // Built alike for the stored and the new row so the two can be passed side by side to
    // AuditLog::changes.
    return {{QStringLiteral("产品规格"), specText(db, o.gzcode)},
            {QStringLiteral("日期"), dayText(o.dt)},
            {QStringLiteral("备注"), o.note},
            {QStringLiteral("扎数"), QString::number(o.bundles.size())},
            {QStringLiteral("数量"), countText(o.quantity())}};
}

// What happened to the bundles, bundle by bundle.
QString bundleChanges(const QList<BundleRow> &before, const QList<BundleRow> &after)
{
    // Bundles are matched by bundle number, not id. The result lists added, then changed, then
    // removed, e.g. "增加第4扎10件；修改第1扎10件 → 第1扎12件；删除第2扎8件"; empty when nothing differs.
    QMap<int, BundleRow> old, now;
    for (const BundleRow &b : before)
        old.insert(b.bundleno, b);
    for (const BundleRow &b : after)
        now.insert(b.bundleno, b);
    QStringList added, removed, changed;
    for (const BundleRow &b : after) {
        const auto it = old.constFind(b.bundleno);
        if (it == old.cend())
            added << bundleText(b);
        else if (it->sl != b.sl || it->color != b.color || it->size != b.size)
            changed << bundleText(*it) + QStringLiteral(" → ") + bundleText(b);
    }
    for (const BundleRow &b : before)
        if (!now.contains(b.bundleno))
            removed << bundleText(b);
    QStringList parts;
    if (!added.isEmpty())
        parts << QStringLiteral("增加") + added.join(QStringLiteral("、"));
    if (!changed.isEmpty())
        parts << QStringLiteral("修改") + changed.join(QStringLiteral("、"));
    if (!removed.isEmpty())
        parts << QStringLiteral("删除") + removed.join(QStringLiteral("、"));
    return parts.join(QStringLiteral("；"));
}

// The unique index named (the server's words) or its column (SQLite's) refused a row. The
// transaction cannot be asked anything more on the server once a statement failed.
bool uniqueClash(const DbError &e, const char *index, const char *column)
{
    return e.message().contains(QLatin1String(index)) || e.message().contains(QLatin1String(column));
}

// A new bundle's id is taken while another PC on the server took the same one at the same time.
struct BundleIdClash {
    // The database message, kept for the refusal save shows after a second clash.
    QString text;
};

OrderRow saveOnce(const QSqlDatabase &db, EditMode mode, const OrderRow &given, const OrderRow &read)
{
    OrderRow row = given;
    row.orderno = row.orderno.trimmed();
    // Everything below, the stale check included, reads and writes inside this transaction; any
    // throw before t.commit() leaves the commit undone.
    Transaction t(db);
    std::optional<OrderRow> stored;
    if (mode == EditMode::Modify) {
        stored = find(db, read.orderno);
        // The stored order, bundles included, must equal what the caller read; a change by someone
        // else in between, or a removal, throws StaleDataError instead of overwriting it.
        if (read.orderno.isEmpty() || !stored || *stored != read)
            throw StaleDataError::record();
        // In Modify the stored number and opername are kept; in Add opername is the current actor.
        // Both are set before check sees the row.
        row.orderno = stored->orderno; // the number stays as it was entered
        row.opername = stored->opername;
    } else {
        row.opername = AuditLog::actor(db);
    }
    if (const QString refusal = check(db, mode, row); !refusal.isEmpty())
        throw AppError(refusal);

    // Sorted by bundle number so bundles are written and logged in number order and the returned
    // row has the same order readBundles gives, which a later stale comparison relies on.
    std::sort(row.bundles.begin(), row.bundles.end(),
              [](const BundleRow &a, const BundleRow &b) { return a.bundleno < b.bundleno; });
    QMap<int, BundleRow> old;
    if (stored) {
        for (const BundleRow &b : stored->bundles)
            old.insert(b.bundleno, b);
        // Claims matter only when modifying: they block a change of product spec.
        const QMap<int, int> claims = liveClaims(db, row.orderno);
        if (!claims.isEmpty() && !SameCode(row.gzcode, stored->gzcode))
            throw AppError(QStringLiteral("生产单%1已领取%2张工序票（%3），不能更改产品规格")
                               .arg(row.orderno)
                               .arg(claimCount(claims))
                               .arg(claimsText(claims)));
        // Pointers into row.bundles; they stay valid because that list is not resized in this
        // block.
        QMap<int, const BundleRow *> now;
        for (const BundleRow &b : row.bundles)
            now.insert(b.bundleno, &b);
        // Every bundle with live claims must be kept and may not shrink. E.g. bundle 3 held 10
        // with 2 stubs claimed: 8 is refused with "（原为10件）", 12 is allowed.
        for (auto it = claims.cbegin(); it != claims.cend(); ++it) {
            const BundleRow *b = now.value(it.key());
            if (!b)
                throw AppError(QStringLiteral("第%1扎已领取%2张工序票，不能删除").arg(it.key()).arg(it.value()));
            if (b->sl < old.value(it.key()).sl)
                throw AppError(QStringLiteral("第%1扎已领取%2张工序票，数量不能减少（原为%3件）")
                                   .arg(it.key())
                                   .arg(it.value())
                                   .arg(countText(old.value(it.key()).sl)));
        }
    }

    // One statement text chosen by mode; both bind the same five names.
    SqlQuery head(db, mode == EditMode::Add
                          ? QStringLiteral("insert into jjorder(orderno, gzcode, dt, note, opername)"
                                           " values(:o, :g, :d, :n, :op)")
                          : QStringLiteral("update jjorder set gzcode = :g, dt = :d, note = :n, opername = :op"
                                           " where orderno = :o"));
    head.bind(QStringLiteral(":o"), row.orderno)
        .bind(QStringLiteral(":g"), row.gzcode)
        .bind(QStringLiteral(":d"), DbDateText(row.dt))
        .bind(QStringLiteral(":n"), textValue(row.note))
        .bind(QStringLiteral(":op"), textValue(row.opername));
    try {
        head.exec();
    } catch (const DbError &e) {
        // Two PCs adding one number at once: the unique index lets one through.
        if (mode == EditMode::Add && uniqueClash(e, "ux_jjorder", "jjorder.orderno"))
            throw AppError(QStringLiteral("生产单号已存在"));
        throw;
    }

    QSet<int> kept;
    SqlQuery update(db, QStringLiteral("update jjbundle set sl = :sl, color = :c, size = :s where id = :id"));
    SqlQuery insert(db, QStringLiteral("insert into jjbundle(id, orderno, bundleno, sl, color, size)"
                                       " values(:id, :o, :no, :sl, :c, :s)"));
    // 0 means "not read yet": max(id) + 1 is read once per attempt, at the first new bundle, then
    // counted up. With max id 57, two new bundles get 58 and 59.
    qint64 nextId = 0;
    for (BundleRow &b : row.bundles) {
        // A bundle whose number existed keeps its id and is written only when sl, color or size
        // changed.
        if (const auto it = old.constFind(b.bundleno); it != old.cend()) {
            b.id = it->id;
            kept.insert(b.bundleno);
            if (it->sl != b.sl || it->color != b.color || it->size != b.size)
                update.bind(QStringLiteral(":sl"), b.sl)
                    .bind(QStringLiteral(":c"), textValue(b.color))
                    .bind(QStringLiteral(":s"), textValue(b.size))
                    .bind(QStringLiteral(":id"), b.id)
                    .exec();
            continue;
        }
        if (nextId == 0)
            nextId = SqlQuery(db, QStringLiteral("select coalesce(max(id), 0) + 1 from jjbundle")).scalar().toLongLong();
        b.id = nextId++;
        try {
            insert.bind(QStringLiteral(":id"), b.id)
                .bind(QStringLiteral(":o"), row.orderno)
                .bind(QStringLiteral(":no"), b.bundleno)
                .bind(QStringLiteral(":sl"), b.sl)
                .bind(QStringLiteral(":c"), textValue(b.color))
                .bind(QStringLiteral(":s"), textValue(b.size))
                .exec();
        } catch (const DbError &e) {
            // Only an id clash is turned into BundleIdClash for save to retry; any other error
            // propagates.
            if (uniqueClash(e, "ux_jjbundle_id", "jjbundle.id"))
                throw BundleIdClash{e.message()};
            throw;
        }
    }
    // Old bundles whose number is not in the new list are deleted, their claims first.
    for (const BundleRow &b : std::as_const(old)) {
        if (kept.contains(b.bundleno))
            continue;
        // Its claims, if any, lost their records: they go with it.
        SqlQuery(db, QStringLiteral("delete from jjclaim where bundleid = :id")).bind(QStringLiteral(":id"), b.id).exec();
        SqlQuery(db, QStringLiteral("delete from jjbundle where id = :id")).bind(QStringLiteral(":id"), b.id).exec();
    }

    // Add logs the fields and every bundle as added. Modify logs only the differences, so a save
    // that changed nothing writes no audit entry.
    const QString object = QStringLiteral("生产单") + row.orderno;
    if (mode == EditMode::Add) {
        AuditLog::append(db, {AuditKind::OrderAdded, object,
                              AuditLog::fields(logFields(db, row)) + QStringLiteral("；") +
                                  bundleChanges({}, row.bundles)});
    } else {
        QStringList detail;
        if (const QString c = AuditLog::changes(logFields(db, *stored), logFields(db, row)); !c.isEmpty())
            detail << c;
        if (const QString c = bundleChanges(stored->bundles, row.bundles); !c.isEmpty())
            detail << c;
        if (!detail.isEmpty())
            AuditLog::append(db, {AuditKind::OrderModified, object, detail.join(QStringLiteral("；"))});
    }
    // Nothing is written for good before this line.
    t.commit();
    return row;
}

} // namespace

QList<std::pair<QString, QString>> specs(const QSqlDatabase &db)
{
    // Every spec code with its name, in code order.
    QList<std::pair<QString, QString>> specs;
    RowReader r(db, QStringLiteral("select gzcode, gzname from jjgz order by gzcode"));
    while (r.next())
        specs.append({r.value(0).toString(), r.value(1).toString()});
    return specs;
}

QList<OrderLine> list(const QSqlDatabase &db, const Period &period)
{
    // One line per order whose dt lies in the period, with the bundle count and quantity summed by
    // subqueries; the left join keeps orders whose gzcode has no jjgz row.
    QVariantMap binds;
    period.bindInto(&binds);
    RowReader r(db,
                QStringLiteral("select o.orderno, o.gzcode, g.gzname, o.dt, o.note, o.opername,"
                               " (select count(*) from jjbundle b where b.orderno = o.orderno),"
                               " (select coalesce(sum(b.sl), 0) from jjbundle b where b.orderno = o.orderno)"
                               " from jjorder o left join jjgz g on g.gzcode = o.gzcode where ") +
                    Period::condition(QStringLiteral("o.dt")) + QStringLiteral(" order by o.dt, o.orderno"),
                binds);
    QList<OrderLine> lines;
    while (r.next())
        lines.append({r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), DateFromDb(r.value(3)),
                      r.value(4).toString(), r.value(5).toString(), r.value(6).toInt(), r.value(7).toDouble()});
    return lines;
}

std::optional<OrderRow> find(const QSqlDatabase &db, const QString &orderno)
{
    // The reader is scoped so it is gone before readBundles runs its own query; nullopt when no
    // order has this number.
    OrderRow o;
    {
        RowReader r(db, QStringLiteral("select orderno, gzcode, dt, note, opername from jjorder where orderno = :o"),
                    {{QStringLiteral(":o"), orderno}});
        if (!r.next())
            return std::nullopt;
        o.orderno = r.value(0).toString();
        o.gzcode = r.value(1).toString();
        o.dt = DateFromDb(r.value(2));
        o.note = r.value(3).toString();
        o.opername = r.value(4).toString();
    }
    o.bundles = readBundles(db, o.orderno);
    return o;
}

QList<BundleRow> generate(int total, int per, int firstNo, const QString &color, const QString &size,
                          QString *refusal)
{
    // Example: total 25, per 10, firstNo 1 gives bundles 1:10, 2:10, 3:5. The size test uses the
    // last number, bundles needed (25 + 9) / 10 = 3 plus the first number minus 1, against
    // MaxBundles. A first number below 1 starts at 1; ids are 0, as for new bundles.
    refusal->clear();
    if (total <= 0)
        *refusal = QStringLiteral("总数量必须大于0");
    else if (per <= 0)
        *refusal = QStringLiteral("每扎数量必须大于0");
    else if ((total + per - 1) / per + qMax(firstNo, 1) - 1 > MaxBundles)
        *refusal = QStringLiteral("一张生产单最多%1扎").arg(MaxBundles);
    if (!refusal->isEmpty())
        return {};
    QList<BundleRow> bundles;
    int no = qMax(firstNo, 1);
    for (int left = total; left > 0; left -= per)
        bundles.append({0, no++, double(qMin(left, per)), color, size});
    return bundles;
}

QList<BundleRow> parseBundles(const QString &text, QString *refusal)
{
    // "1:10，2：12.5" gives two bundles; either colon and either comma are taken. Empty text splits
    // into one empty part, which fails the pattern, so it is refused. Decimals and duplicate
    // numbers pass here; check refuses them.
    refusal->clear();
    QList<BundleRow> bundles;
    static const QRegularExpression pair(QStringLiteral(R"(^\s*(\d{1,6})\s*[:：]\s*(\d+(?:\.\d+)?)\s*$)"));
    for (const QString &part : text.split(QRegularExpression(QStringLiteral("[,，]")))) {
        const QRegularExpressionMatch m = pair.match(part);
        if (!m.hasMatch()) {
            *refusal = QStringLiteral("扎的写法应为“扎号:数量”，用逗号分开：%1").arg(part.trimmed());
            return {};
        }
        bundles.append({0, m.captured(1).toInt(), m.captured(2).toDouble(), QString(), QString()});
    }
    return bundles;
}

QString check(const QSqlDatabase &db, EditMode mode, const OrderRow &row)
{
    // The refusals come in a fixed order and only the first is returned; empty when the row
    // passes. Lengths are measured on the trimmed number.
    const QString orderno = row.orderno.trimmed();
    if (orderno.isEmpty())
        return QStringLiteral("请填写生产单号");
    if (const QString m = FieldLimits::CheckLength(orderno, FieldLimits::OrderNo, QStringLiteral("生产单号"));
        !m.isEmpty())
        return m;
    if (row.gzcode.isEmpty())
        return QStringLiteral("请选择产品规格");
    if (!SpecExists(db, row.gzcode))
        return QStringLiteral("产品规格%1不存在").arg(row.gzcode);
    if (!row.dt.isValid())
        return QStringLiteral("请填写日期");
    if (const QString m = FieldLimits::CheckLength(row.note, FieldLimits::Remark, QStringLiteral("备注")); !m.isEmpty())
        return m;
    if (row.bundles.isEmpty())
        return QStringLiteral("请填写生产单的扎");
    if (row.bundles.size() > MaxBundles)
        return QStringLiteral("一张生产单最多%1扎").arg(MaxBundles);
    QSet<int> numbers;
    for (const BundleRow &b : row.bundles) {
        if (b.bundleno <= 0)
            return QStringLiteral("扎号必须大于0");
        if (numbers.contains(b.bundleno))
            return QStringLiteral("扎号%1重复").arg(b.bundleno);
        numbers.insert(b.bundleno);
        // !(b.sl > 0) also refuses NaN; the floor test refuses 12.5.
        if (!(b.sl > 0) || b.sl > MaxCount || b.sl != std::floor(b.sl))
            return QStringLiteral("第%1扎的数量必须是1至%2的整数").arg(b.bundleno).arg(MaxCount);
        for (const auto &[text, label] : {std::pair{&b.color, "颜色"}, std::pair{&b.size, "尺码"}})
            if (const QString m = FieldLimits::CheckLength(*text, ColorSize,
                                                           QStringLiteral("第%1扎的").arg(b.bundleno) +
                                                               QString::fromUtf8(label));
                !m.isEmpty())
                return m;
    }
    // Checked on the trimmed number; two PCs adding the same number at once are still caught by
    // the unique index in saveOnce.
    if (mode == EditMode::Add && find(db, orderno))
        return QStringLiteral("生产单号已存在");
    return QString();
}

// At most two attempts, each in a fresh transaction inside saveOnce: a first id clash retries with
// max(id) read again, a second one becomes an AppError that carries the database message.
OrderRow save(const QSqlDatabase &db, EditMode mode, const OrderRow &row, const OrderRow &read)
{
    // On a server two PCs may take the same new bundle id at once; the unique index refuses
    // the second, which tries again with the ids as they are then.
    for (int attempt = 0;; ++attempt) {
        try {
            return saveOnce(db, mode, row, read);
        } catch (const BundleIdClash &clash) {
            if (attempt == 1)
                throw AppError(QStringLiteral("扎的编号与同时保存的另一张生产单冲突，请再保存一次（%1）").arg(clash.text));
        }
    }
}

void remove(const QSqlDatabase &db, const OrderRow &read)
{
    // The same stale check as saveOnce; an order with any live claim is refused. Otherwise claims
    // whose records are gone, the bundles and the head row are deleted in that order, logged, then
    // committed.
    Transaction t(db);
    const std::optional<OrderRow> stored = find(db, read.orderno);
    if (read.orderno.isEmpty() || !stored || *stored != read)
        throw StaleDataError::record();
    if (const QMap<int, int> claims = liveClaims(db, read.orderno); !claims.isEmpty())
        throw AppError(QStringLiteral("生产单%1已领取%2张工序票（%3），不能删除")
                           .arg(read.orderno)
                           .arg(claimCount(claims))
                           .arg(claimsText(claims)));
    SqlQuery(db, QStringLiteral("delete from jjclaim where bundleid in (select id from jjbundle where orderno = :o)"))
        .bind(QStringLiteral(":o"), read.orderno)
        .exec();
    SqlQuery(db, QStringLiteral("delete from jjbundle where orderno = :o")).bind(QStringLiteral(":o"), read.orderno).exec();
    SqlQuery(db, QStringLiteral("delete from jjorder where orderno = :o")).bind(QStringLiteral(":o"), read.orderno).exec();
    AuditLog::append(db, {AuditKind::OrderDeleted, QStringLiteral("生产单") + read.orderno,
                          AuditLog::fields(logFields(db, read))});
    t.commit();
}

std::optional<BundleOfOrder> bundle(const QSqlDatabase &db, qint64 id)
{
    // A bundle by id with its order's number and gzcode; nullopt when no bundle has this id or its
    // order row is missing.
    RowReader r(db,
                QStringLiteral("select b.id, b.bundleno, b.sl, b.color, b.size, o.orderno, o.gzcode from jjbundle b"
                               " join jjorder o on o.orderno = b.orderno where b.id = :id"),
                {{QStringLiteral(":id"), id}});
    if (!r.next())
        return std::nullopt;
    return BundleOfOrder{{r.value(0).toLongLong(), r.value(1).toInt(), r.value(2).toDouble(), r.value(3).toString(),
                          r.value(4).toString()},
                         r.value(5).toString(),
                         r.value(6).toString()};
}

std::optional<OrderProgress> progress(const QSqlDatabase &db, const QString &orderno)
{
    // Builds a process × bundle grid for the order: rows are the processes of its gzcode in code
    // order, columns its bundles in number order.
    std::optional<OrderRow> order = find(db, orderno);
    if (!order)
        return std::nullopt;
    OrderProgress p;
    p.order = *order;
    const QVariantMap binds{{QStringLiteral(":o"), p.order.orderno}, {QStringLiteral(":g"), p.order.gzcode}};
    p.gzname = SqlQuery(db, QStringLiteral("select gzname from jjgz where gzcode = :g"))
                   .bind(QStringLiteral(":g"), p.order.gzcode)
                   .scalar()
                   .toString();
    QHash<QString, int> processAt;
    {
        RowReader r(db, QStringLiteral("select gxcode, gxname, unit from jjgx where gzcode = :g order by gxcode"),
                    {{QStringLiteral(":g"), p.order.gzcode}});
        while (r.next()) {
            ProcessProgress pp;
            pp.gxcode = r.value(0).toString();
            pp.gxname = r.value(1).toString();
            pp.unit = r.value(2).toString();
            // Keys go through CodeKey so gxcode values read from claims and records match the
            // catalogue's codes in the same form.
            processAt.insert(CodeKey(pp.gxcode), p.processes.size());
            p.processes.append(pp);
        }
    }
    QHash<qint64, int> bundleAt;
    for (int i = 0; i < p.order.bundles.size(); ++i)
        bundleAt.insert(p.order.bundles[i].id, i);
    // Every cell starts as not done; a cell is filled only by a claim with a record.
    p.cells = QList<QList<ProgressCell>>(p.processes.size(), QList<ProgressCell>(p.order.bundles.size()));

    // The stubs claimed whose records are still there, with the pieces the records hold now.
    {
        RowReader r(db,
                    QStringLiteral("select c.bundleid, c.gxcode, c.wkcode, w.wkname, c.dt, d.sl from jjclaim c"
                                   " join jjbundle b on b.id = c.bundleid join jjdata d on d.pid = c.pid"
                                   " left join worker w on w.wkcode = c.wkcode where b.orderno = :o"),
                    {{QStringLiteral(":o"), p.order.orderno}});
        // The inner join on jjdata counts a claim only while its record exists; the pieces added
        // are the record's sl, not the bundle's.
        while (r.next()) {
            const int pi = processAt.value(CodeKey(r.value(1).toString()), -1);
            const int bi = bundleAt.value(r.value(0).toLongLong(), -1);
            if (pi < 0 || bi < 0)
                continue; // a process the catalogue no longer has
            ProgressCell &cell = p.cells[pi][bi];
            cell.done = true;
            cell.wkcode = r.value(2).toString();
            cell.wkname = r.value(3).toString();
            cell.dt = DateTimeFromDb(r.value(4));
            ProcessProgress &pp = p.processes[pi];
            pp.done += r.value(5).toDouble();
            ++pp.bundlesDone;
        }
    }
    // Records typed with the order number, not made by a stub: they count, on no bundle.
    {
        // These add to typed and to done but mark no cell; records of another gzcode are left out.
        RowReader r(db,
                    QStringLiteral("select gxcode, coalesce(sum(sl), 0) from jjdata d where orderno = :o"
                                   " and gzcode = :g and not exists (select 1 from jjclaim c where c.pid = d.pid)"
                                   " group by gxcode"),
                    binds);
        while (r.next()) {
            const int pi = processAt.value(CodeKey(r.value(0).toString()), -1);
            if (pi < 0)
                continue;
            p.processes[pi].typed += r.value(1).toDouble();
            p.processes[pi].done += r.value(1).toDouble();
        }
    }
    const double quantity = p.order.quantity();
    for (ProcessProgress &pp : p.processes) {
        // Rounded to 4 places; left is quantity minus done and is not clamped, so it is negative
        // when more pieces were recorded than the order holds.
        pp.done = RoundFixed(4, pp.done);
        pp.typed = RoundFixed(4, pp.typed);
        pp.left = RoundFixed(4, quantity - pp.done);
    }
    // Each bundle with at least one process not done is listed once, in bundle order; with no
    // processes no bundle is listed.
    for (int bi = 0; bi < p.order.bundles.size(); ++bi)
        for (int pi = 0; pi < p.processes.size(); ++pi)
            if (!p.cells[pi][bi].done) {
                p.unfinished.append(bi);
                break;
            }
    return p;
}

} // namespace Orders
