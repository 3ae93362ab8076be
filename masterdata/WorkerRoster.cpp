/*
 * Reads, checks, writes and deletes rows of the worker table, and gives the display texts of its
 * two coded columns. A WorkerRow comes either from a query in selectColumns order (readWorkers,
 * used by find) or from a grid row by field name (rowAt). Both turn a null gztp or state into
 * NoValue, so the two can be compared with the defaulted equality. save and remove work inside one
 * Transaction: they compare the stored worker with the row as read and throw StaleDataError when
 * the two differ, then write, append an AuditLog entry, and commit last. Texts are bound as ''
 * rather than NULL; NoValue and null dates are bound as NULL.
 */
#include "masterdata/WorkerRoster.h"

#include "masterdata/IdentityChecks.h"

#include "store/AppError.h"
#include "store/AuditLog.h"
#include "store/DBFun.h"
#include "store/DbDate.h"
#include "store/FieldLimits.h"
#include "store/MyFun.h"
#include "store/RecordSet.h"
#include "store/Sql.h"
#include "store/Transaction.h"

namespace WorkerRoster {

// Only 0 and 1 have texts; any other value, NoValue included, gives empty text, which codedText
// replaces with the number in the log.
QString wageTypeText(int gztp)
{
    switch (gztp) {
    case 0:
        return QStringLiteral("计件");
    case 1:
        return QStringLiteral("按月");
    }
    return QString();
}

QString stateText(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("在职");
    case 1:
        return QStringLiteral("离职");
    }
    return QString();
}

// The order here must match the indices 0–14 that readWorkers reads.
QString selectColumns()
{
    return QStringLiteral(
        "wkcode, wkname, bmcode, sex, sfid, xl, addr, phone, indate, bankacc, gztp, state, mm, zjlx, lzdate");
}

// Runs the query and returns one row per result; a query with no result gives an empty list.
QList<WorkerRow> readWorkers(SqlQuery &q)
{
    QList<WorkerRow> rows;
    q.exec();
    while (q.next()) {
        WorkerRow w;
        w.wkcode = q.value(0).toString();
        w.wkname = q.value(1).toString();
        w.bmcode = q.value(2).toString();
        w.sex = q.value(3).toString();
        w.sfid = q.value(4).toString();
        w.xl = q.value(5).toString();
        w.addr = q.value(6).toString();
        w.phone = q.value(7).toString();
        w.indate = DateFromDb(q.value(8));
        w.bankacc = q.value(9).toString();
        // A null becomes NoValue, as in rowAt, so the same stored worker reads equal from both
        // paths and a NULL is written back as NULL.
        w.gztp = q.value(10).isNull() ? WorkerRow::NoValue : q.value(10).toInt();
        w.state = q.value(11).isNull() ? WorkerRow::NoValue : q.value(11).toInt();
        w.mm = q.value(12).toString();
        w.zjlx = q.value(13).toString();
        w.lzdate = DateFromDb(q.value(14));
        rows.append(w);
    }
    return rows;
}

WorkerRow find(const QSqlDatabase &db, const QString &workerCode)
{
    SqlQuery q(db, QStringLiteral("select %1 from worker where wkcode=:wkcode").arg(selectColumns()));
    q.bind(QStringLiteral(":wkcode"), workerCode);
    // value(0) of an empty list is a default WorkerRow with an empty code and state 0; callers
    // take the empty code to mean there is no such worker.
    return readWorkers(q).value(0);
}

// Mirrors readWorkers column by column, by field name, so a row taken from the grid compares with
// find's row in the stale checks.
WorkerRow rowAt(const RecordSet &list, int row)
{
    const auto text = [&](const char *field) { return list.value(row, QString::fromLatin1(field)).toString(); };
    const auto number = [&](const char *field) {
        const QVariant v = list.value(row, QString::fromLatin1(field));
        return v.isNull() ? WorkerRow::NoValue : v.toInt();
    };
    WorkerRow w;
    w.wkcode = text("wkcode");
    w.wkname = text("wkname");
    w.bmcode = text("bmcode");
    w.sex = text("sex");
    w.sfid = text("sfid");
    w.xl = text("xl");
    w.addr = text("addr");
    w.phone = text("phone");
    w.indate = DateFromDb(list.value(row, QStringLiteral("indate")));
    w.bankacc = text("bankacc");
    w.gztp = number("gztp");
    w.state = number("state");
    w.mm = text("mm");
    w.zjlx = text("zjlx");
    w.lzdate = DateFromDb(list.value(row, QStringLiteral("lzdate")));
    return w;
}

// The first failing rule is returned, in this order: missing code or name, lengths, document kind,
// leave date before join date, then an existing code.
QString check(const QSqlDatabase &db, EditMode mode, const WorkerRow &row)
{
    if (row.wkcode.isEmpty() || row.wkname.isEmpty())
        return QStringLiteral("请填写员工代码和姓名");
    // Only the typed texts are length-checked; sex and the document kind come from lists.
    const std::pair<const QString *, std::pair<int, const char *>> limits[] = {
        {&row.wkcode, {FieldLimits::Code, "员工代码"}},
        {&row.wkname, {FieldLimits::WorkerName, "员工姓名"}},
        {&row.sfid, {FieldLimits::IdCard, "身份证号"}},
        {&row.xl, {FieldLimits::Education, "学历"}},
        {&row.addr, {FieldLimits::Address, "地址"}},
        {&row.phone, {FieldLimits::Phone, "电话"}},
        {&row.bankacc, {FieldLimits::BankAccount, "银行帐号"}},
        {&row.mm, {FieldLimits::Remark, "备注"}},
    };
    for (const auto &[text, limit] : limits) {
        const QString m = FieldLimits::CheckLength(*text, limit.first, QString::fromUtf8(limit.second));
        if (!m.isEmpty())
            return m;
    }
    // An empty kind is accepted; it stands for an identity card.
    if (!row.zjlx.isEmpty() && !IdentityChecks::idTypes().contains(row.zjlx))
        return QStringLiteral("证件类型“%1”不是扣缴端认可的类型").arg(row.zjlx);
    // This applies only to a worker marked as left, and only when both dates are present.
    if (row.state == 1 && row.lzdate.isValid() && row.indate.isValid() && row.lzdate < row.indate)
        return QStringLiteral("离职日期不能早于入职日期");
    // Only an add can collide, because a modify keeps its code.
    if (mode == EditMode::Add && WorkerExists(db, row.wkcode))
        return QStringLiteral("员工代码已存在");
    return QString();
}

namespace {
// An empty text is stored as '' (an empty edit or list entry gives a null QString, which the
// driver would bind as NULL).
QVariant textValue(const QString &text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QVariant numberValue(int n)
{
    // The null is typed as int, so a column read as NULL goes back as NULL rather than as a
    // number.
    return n == WorkerRow::NoValue ? QVariant(QMetaType::fromType<int>()) : QVariant(n);
}

// A coded value as the log says it: its text, or the stored number when it has none.
QString codedText(int value, const QString &text)
{
    // For example, state 3 is logged as "3", and NoValue as empty text.
    if (value == WorkerRow::NoValue)
        return QString();
    return text.isEmpty() ? QString::number(value) : text;
}

// The worker's fields as the operation log says them; the department with its name.
AuditLog::FieldValues logFields(const QSqlDatabase &db, const WorkerRow &w)
{
    // One lookup per call; an unknown department gives an empty name, and an empty bmcode logs no
    // department at all.
    const QString bmname = SqlQuery(db, QStringLiteral("select bmname from depart where bmcode=:bmcode"))
                               .bind(QStringLiteral(":bmcode"), w.bmcode)
                               .scalar()
                               .toString();
    return {
        {QStringLiteral("员工姓名"), w.wkname},
        {QStringLiteral("部门"), w.bmcode.isEmpty() ? QString() : BracketText(w.bmcode, bmname)},
        {QStringLiteral("性别"), w.sex},
        {QStringLiteral("身份证号"), w.sfid},
        {QStringLiteral("学历"), w.xl},
        {QStringLiteral("地址"), w.addr},
        {QStringLiteral("电话"), w.phone},
        {QStringLiteral("入职日期"), w.indate.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("银行帐号"), w.bankacc},
        {QStringLiteral("工资类型"), codedText(w.gztp, wageTypeText(w.gztp))},
        {QStringLiteral("状态"), codedText(w.state, stateText(w.state))},
        {QStringLiteral("备注"), w.mm},
    };
}
} // namespace

void save(const QSqlDatabase &db, EditMode mode, const WorkerRow &row, const WorkerRow &read)
{
    Transaction t(db);
    // The stored worker must equal the row as read in every field; a change by someone else, or a
    // deletion (find returns an empty code), throws before anything is written.
    if (mode == EditMode::Modify && (read.wkcode.isEmpty() || find(db, read.wkcode) != read))
        throw StaleDataError::record();
    // The leave date belongs to a worker who has left: set on the day of marking when none is
    // given, gone when the worker is employed again.
    QDate left = row.state == 1 ? row.lzdate : QDate();
    // Examples: an add with state 1 and no date gets today; a modify from 0 to 1 with no date gets
    // today; a worker read as 1 with no date keeps none; state 0 always stores no leave date.
    if (row.state == 1 && !left.isValid() && (mode == EditMode::Add || read.state != 1))
        left = QDate::currentDate();
    // The update is keyed by wkcode, which the dialog locks in modify mode.
    SqlQuery q(db, mode == EditMode::Add
                       ? QStringLiteral("insert into worker(wkcode,wkname,bmcode,sex,sfid,xl,addr,phone,indate,"
                                        "bankacc,gztp,state,mm,zjlx,lzdate) values(:wkcode,:wkname,:bmcode,:sex,"
                                        ":sfid,:xl,:addr,:phone,:indate,:bankacc,:gztp,:state,:mm,:zjlx,:lzdate)")
                       : QStringLiteral("update worker set wkname=:wkname,bmcode=:bmcode,sex=:sex,sfid=:sfid,"
                                        "xl=:xl,addr=:addr,phone=:phone,indate=:indate,bankacc=:bankacc,"
                                        "gztp=:gztp,state=:state,mm=:mm,zjlx=:zjlx,lzdate=:lzdate"
                                        " where wkcode=:wkcode"));
    q.bind(QStringLiteral(":wkcode"), textValue(row.wkcode))
        .bind(QStringLiteral(":wkname"), textValue(row.wkname))
        .bind(QStringLiteral(":bmcode"), textValue(row.bmcode))
        .bind(QStringLiteral(":sex"), textValue(row.sex))
        .bind(QStringLiteral(":sfid"), textValue(row.sfid))
        .bind(QStringLiteral(":xl"), textValue(row.xl))
        .bind(QStringLiteral(":addr"), textValue(row.addr))
        .bind(QStringLiteral(":phone"), textValue(row.phone))
        .bind(QStringLiteral(":indate"), row.indate.isValid() ? QVariant(DbDateText(row.indate)) : QVariant())
        .bind(QStringLiteral(":bankacc"), textValue(row.bankacc))
        .bind(QStringLiteral(":gztp"), numberValue(row.gztp))
        .bind(QStringLiteral(":state"), numberValue(row.state))
        .bind(QStringLiteral(":mm"), textValue(row.mm))
        .bind(QStringLiteral(":zjlx"), textValue(row.zjlx))
        .bind(QStringLiteral(":lzdate"), left.isValid() ? QVariant(DbDateText(left)) : QVariant())
        .exec();
    // An add logs every field; a modify logs only the fields whose log text differs. logFields has
    // no document kind or leave date, so a change to only those appends no entry.
    if (mode == EditMode::Add) {
        AuditLog::append(
            db, {AuditKind::WorkerAdded, BracketText(row.wkcode, row.wkname), AuditLog::fields(logFields(db, row))});
    } else if (const QString changed = AuditLog::changes(logFields(db, read), logFields(db, row)); !changed.isEmpty()) {
        AuditLog::append(db, {AuditKind::WorkerModified, BracketText(row.wkcode, row.wkname), changed});
    }
    // Nothing is committed unless the write and the log entry both succeed; a throw before this
    // point skips the commit.
    t.commit();
}

QString checkDelete(const QSqlDatabase &db, const QString &workerCode)
{
    return WorkerInUse(db, workerCode) ? QStringLiteral("该员工存在相关信息，不能删除") : QString();
}

void remove(const QSqlDatabase &db, const WorkerRow &read)
{
    // The refusal check, the stale check, the delete and the log entry all happen inside this one
    // transaction, in that order.
    Transaction t(db);
    // Asked again where it cannot change before the delete: records entered meanwhile keep
    // their worker.
    if (const QString refusal = checkDelete(db, read.wkcode); !refusal.isEmpty())
        throw AppError(refusal);
    if (read.wkcode.isEmpty() || find(db, read.wkcode) != read)
        throw StaleDataError::record();
    // The delete runs only after both checks pass.
    SqlQuery(db, QStringLiteral("delete from worker where wkcode=:wkcode"))
        .bind(QStringLiteral(":wkcode"), read.wkcode)
        .exec();
    AuditLog::append(
        db, {AuditKind::WorkerDeleted, BracketText(read.wkcode, read.wkname), AuditLog::fields(logFields(db, read))});
    t.commit();
}

} // namespace WorkerRoster
