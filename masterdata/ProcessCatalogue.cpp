/*
 * Reads and edits the processes (jjgx) of a spec and ties each change to the price book. A new
 * process gets its first dated price, and editing keeps the stored price. Deleting a process
 * deletes its prices, and copying a spec copies them too. Each write runs in one transaction,
 * checks that the row the caller read is unchanged, and logs through AuditLog. listSql() supplies
 * the list query, with the price valid on a bound day.
 */
#include "masterdata/ProcessCatalogue.h"

#include "masterdata/PriceBook.h"
#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/DBFun.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QLocale>
#include <cmath>

namespace {

// How the operation log names a process and says what it holds; the price exactly as stored.
QString logObject(const ProcessRow &r)
{
    return QStringLiteral("规格%1 工序%2").arg(r.gzcode, BracketText(r.gxcode, r.gxname));
}

// A process without a rework price of its own is logged as before rework prices existed; a change
// of it names both sides.
AuditLog::FieldValues logFields(const ProcessRow &r, bool withRework = false)
{
    // Without the rework flag, a process with no rework price leaves that field out of the log.
    // save() passes true on both sides, so clearing or setting a rework price shows "同计件单价"
    // against the number.
    if (!r.rwprice && !withRework)
        return {{QStringLiteral("工序名称"), r.gxname},
                {QStringLiteral("计价单位"), r.unit},
                {QStringLiteral("计件单价"), QLocale::c().toString(r.price, 'f', QLocale::FloatingPointShortest)}};
    return {{QStringLiteral("工序名称"), r.gxname},
            {QStringLiteral("计价单位"), r.unit},
            {QStringLiteral("计件单价"), QLocale::c().toString(r.price, 'f', QLocale::FloatingPointShortest)},
            {QStringLiteral("返工单价"), r.rwprice ? QLocale::c().toString(*r.rwprice, 'f', QLocale::FloatingPointShortest)
                                                  : QStringLiteral("同计件单价")}};
}

void logAdded(const QSqlDatabase &db, const ProcessRow &r, const QString &source = QString())
{
    AuditLog::FieldValues fields = logFields(r);
    if (!source.isEmpty())
        fields.append({QStringLiteral("来源"), source});
    AuditLog::append(db, {AuditKind::ProcessAdded, logObject(r), AuditLog::fields(fields)});
}

std::optional<double> optionalPrice(const QVariant &v)
{
    // A null rwprice means "no rework price of its own" and becomes nullopt; any other value is
    // read as a number.
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

QVariant priceValue(const std::optional<double> &p)
{
    // nullopt is written as a typed null double, so the column gets SQL NULL, not 0.
    return p ? QVariant(*p) : QVariant(QMetaType(QMetaType::Double));
}

} // namespace

namespace ProcessCatalogue {

QList<ProcessRow> processesOf(const QSqlDatabase &db, const QString &specCode)
{
    QList<ProcessRow> rows;
    SqlQuery q(db, QStringLiteral("select gzcode, gxcode, gxname, unit, price, rwprice from jjgx where gzcode=:gzcode"
                                  " order by gxcode"));
    q.bind(QStringLiteral(":gzcode"), specCode).exec();
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                     q.value(4).toDouble(), optionalPrice(q.value(5))});
    return rows;
}

// A missing process gives a default row with an empty gxcode, which save() and remove() treat as
// stale.
ProcessRow find(const QSqlDatabase &db, const QString &specCode, const QString &processCode)
{
    SqlQuery q(db, QStringLiteral("select gzcode, gxcode, gxname, unit, price, rwprice from jjgx"
                                  " where gzcode=:gzcode and gxcode=:gxcode"));
    q.bind(QStringLiteral(":gzcode"), specCode).bind(QStringLiteral(":gxcode"), processCode).exec();
    if (!q.next())
        return {};
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
            q.value(4).toDouble(), optionalPrice(q.value(5))};
}

QString check(const QSqlDatabase &db, EditMode mode, const ProcessRow &row)
{
    if (row.gxcode.isEmpty() || row.gxname.isEmpty())
        return QStringLiteral("请填写工序代码和名称");
    // The code edit takes digits only; a code that came in otherwise is refused for new rows.
    if (mode == EditMode::Add)
        for (const QChar c : row.gxcode)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return QStringLiteral("工序代码只能由数字组成");
    for (const QString &m : {FieldLimits::CheckLength(row.gxcode, FieldLimits::Code, QStringLiteral("工序代码")),
                             FieldLimits::CheckLength(row.gxname, FieldLimits::ProcessName, QStringLiteral("工序名称")),
                             FieldLimits::CheckLength(row.unit, FieldLimits::Unit, QStringLiteral("计价单位"))})
        if (!m.isEmpty())
            return m;
    // The price edit takes digits only; a price that is no number (from elsewhere) would be stored
    // empty or infinite and price every record entered with it.
    if (!std::isfinite(row.price))
        return QStringLiteral("计件单价不正确");
    // A rework price must be finite, not negative, and already exact at 5 decimals. For example,
    // 0.123456 rounds to 0.12346 and is refused.
    if (row.rwprice && (!std::isfinite(*row.rwprice) || *row.rwprice < 0 ||
                        RoundFixed(5, *row.rwprice) != *row.rwprice))
        return QStringLiteral("返工单价不正确");
    // Duplicate codes are refused only when adding; in Modify the code is the key and is not
    // changed.
    if (mode == EditMode::Add && ProcessExists(db, row.gzcode, row.gxcode))
        return QStringLiteral("工序代码已存在");
    return QString();
}

void save(const QSqlDatabase &db, EditMode mode, const ProcessRow &row, const ProcessRow &read,
          const FirstPrice &first)
{
    Transaction t(db);
    if (mode == EditMode::Modify) {
        // The row read must still equal what is stored, field for field, including price and
        // rwprice; otherwise StaleDataError is raised before any write.
        if (read.gxcode.isEmpty() || find(db, read.gzcode, read.gxcode) != read)
            throw StaleDataError::record();
        SqlQuery(db, QStringLiteral("update jjgx set gxname=:gxname,unit=:unit,rwprice=:rw"
                                    " where gzcode=:gzcode and gxcode=:gxcode"))
            .bind(QStringLiteral(":rw"), priceValue(row.rwprice))
            .bind(QStringLiteral(":gzcode"), row.gzcode)
            .bind(QStringLiteral(":gxcode"), row.gxcode)
            .bind(QStringLiteral(":gxname"), row.gxname)
            .bind(QStringLiteral(":unit"), row.unit)
            .exec();
        // The price stays as it is: a new one is added to the price book with its day.
        ProcessRow stored = row;
        // The logged "after" side keeps the stored price, so the log never shows a price change
        // from this edit.
        stored.price = read.price;
        if (const QString changed = AuditLog::changes(logFields(read, true), logFields(stored, true)); !changed.isEmpty())
            AuditLog::append(db, {AuditKind::ProcessModified, logObject(row), changed});
        t.commit();
        return;
    }
    SqlQuery(db, QStringLiteral("insert into jjgx(gzcode,gxcode,gxname,unit,price,rwprice)"
                                " values(:gzcode,:gxcode,:gxname,:unit,:price,:rw)"))
        .bind(QStringLiteral(":rw"), priceValue(row.rwprice))
        .bind(QStringLiteral(":gzcode"), row.gzcode)
        .bind(QStringLiteral(":gxcode"), row.gxcode)
        .bind(QStringLiteral(":gxname"), row.gxname)
        .bind(QStringLiteral(":unit"), row.unit)
        .bind(QStringLiteral(":price"), row.price)
        .exec();
    // The jjgx row is inserted first so that PriceBook::check() finds the process. A refusal then
    // throws before commit and leaves the insert uncommitted.
    logAdded(db, row);
    // With no start day chosen, the first price holds from the earliest day, so every past record
    // is priced.
    const PriceEntry price{row.gzcode, row.gxcode, first.from.isValid() ? first.from : DatedValues::earliest(),
                           row.price, first.provisional};
    if (const QString refusal = PriceBook::check(db, price); !refusal.isEmpty())
        throw AppError(refusal);
    PriceBook::insertInTransaction(db, price);
    t.commit();
}

DeleteBlock deleteBlock(const QSqlDatabase &db, const QString &specCode, const QString &processCode)
{
    // Use is checked before sub-codes, so a process that is both used and has children reports
    // InUse.
    if (ProcessInUse(db, specCode, processCode))
        return DeleteBlock::InUse;
    if (ProcessHasChildren(db, specCode, processCode))
        return DeleteBlock::HasChildren;
    return DeleteBlock::None;
}

QString listSql()
{
    // Takes the book price valid on :day, joined on DatedLookup's condition. If the process has no
    // jjprice row at all, it falls back to the catalogue price. If rows exist but none is valid on
    // :day, price, provisional and pricedt come back null.
    return QStringLiteral("select x.gxcode, x.gxname, x.unit,"
                          " case when p.dt is null and not exists (select 1 from jjprice b where b.gzcode = x.gzcode"
                          " and b.gxcode = x.gxcode) then x.price else p.price end as price,"
                          " p.provisional, p.dt as pricedt, x.rwprice from jjgx x"
                          " left join jjprice p on p.gzcode = x.gzcode and p.gxcode = x.gxcode and ") +
           DatedLookup::validCondition(PriceBook::table(), QStringLiteral("p"), QStringLiteral(":day")) +
           QStringLiteral(" where x.gzcode=:gzcode order by x.gxcode");
}

QString deleteBlockText(DeleteBlock block)
{
    switch (block) {
    case DeleteBlock::InUse:
        return QStringLiteral("正在使用，无法删除！");
    case DeleteBlock::HasChildren:
        return QStringLiteral("包含下级编码，不允许删除");
    case DeleteBlock::None:
        break;
    }
    return QString();
}

void remove(const QSqlDatabase &db, const ProcessRow &read)
{
    Transaction t(db);
    // Asked again where nothing can come in between: a record entered or a sub-process added
    // meanwhile keeps its process.
    if (const DeleteBlock block = deleteBlock(db, read.gzcode, read.gxcode); block != DeleteBlock::None)
        throw AppError(deleteBlockText(block));
    // The block is checked before staleness, so a process in use reports that even if it also
    // changed meanwhile.
    if (read.gxcode.isEmpty() || find(db, read.gzcode, read.gxcode) != read)
        throw StaleDataError::record();
    SqlQuery(db, QStringLiteral("delete from jjgx where gzcode=:gzcode and gxcode=:gxcode"))
        .bind(QStringLiteral(":gzcode"), read.gzcode)
        .bind(QStringLiteral(":gxcode"), read.gxcode)
        .exec();
    AuditLog::append(db, {AuditKind::ProcessDeleted, logObject(read), AuditLog::fields(logFields(read))});
    PriceBook::removeProcessInTransaction(db, read.gzcode, read.gxcode);
    t.commit();
}

QStringList addCommonProcesses(const QSqlDatabase &db, const QString &specCode, const QList<CommonProcess> &chosen)
{
    QStringList codes;
    if (chosen.isEmpty())
        return codes;
    Transaction t(db);
    // Text order with limit 1 gives the greatest code; new codes continue from it via
    // IncrementCode().
    const QString last = SqlQuery(db, QStringLiteral("select gxcode from jjgx where gzcode=:gzcode"
                                                     " order by gxcode desc limit 1"))
                             .bind(QStringLiteral(":gzcode"), specCode)
                             .scalar()
                             .toString();
    QString code = IncrementCode(db, last);
    // Common processes get catalogue price 0 and no book row, so they are priced at 0 from the
    // earliest day until a price is added.
    SqlQuery insert(db, QStringLiteral("insert into jjgx(gzcode,gxcode,gxname,unit,price)"
                                       " values(:gzcode,:gxcode,:gxname,:unit,0)"));
    for (const CommonProcess &p : chosen) {
        // An empty code means the previous one could not be incremented. The refusal names the
        // last stored code, and nothing in the batch is committed.
        if (code.isEmpty())
            throw AppError(QStringLiteral("工序代码“%1”不是数字，无法生成新的工序代码").arg(last));
        insert.bind(QStringLiteral(":gzcode"), specCode)
            .bind(QStringLiteral(":gxcode"), code)
            .bind(QStringLiteral(":gxname"), p.name)
            .bind(QStringLiteral(":unit"), p.unit)
            .exec();
        logAdded(db, {specCode, code, p.name, p.unit, 0, std::nullopt}, QStringLiteral("常用工序"));
        codes << code;
        code = IncrementCode(db, code);
    }
    t.commit();
    return codes;
}

void copyProcesses(const QSqlDatabase &db, const QString &sourceSpec, const QString &targetSpec)
{
    // Copying a spec onto itself does nothing, not even the non-empty check.
    if (sourceSpec == targetSpec)
        return;
    Transaction t(db);
    if (SpecHasProcesses(db, targetSpec))
        throw AppError(QStringLiteral("已存在工序，不能复制，请先删除！"));
    // Read before the insert-select, so the log lists exactly the source rows that were copied.
    const QList<ProcessRow> copied = processesOf(db, sourceSpec);
    SqlQuery(db, QStringLiteral("insert into jjgx(gzcode,gxcode,gxname,unit,price,rwprice)"
                                " select :gzcode2,gxcode,gxname,unit,price,rwprice from jjgx where gzcode=:gzcode"))
        .bind(QStringLiteral(":gzcode2"), targetSpec)
        .bind(QStringLiteral(":gzcode"), sourceSpec)
        .exec();
    for (ProcessRow r : copied) {
        r.gzcode = targetSpec;
        logAdded(db, r, QStringLiteral("复制规格%1").arg(sourceSpec));
    }
    PriceBook::copyInTransaction(db, sourceSpec, targetSpec);
    t.commit();
}

} // namespace ProcessCatalogue
