#include "store/AuditLog.h"

#include "store/DbDate.h"
#include "store/Dialect.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <sodium.h>

namespace {

struct KindName {
    AuditKind kind;
    const char *key;
    const char *text;
};

// Every kind, in the order of the enum: the key is what is stored, the text what is shown.
const KindName kKinds[] = {
    {AuditKind::SignIn, "signin", "登录"},
    {AuditKind::SignInFailed, "signin-failed", "登录失败"},
    {AuditKind::WageCalculated, "wage-calc", "工资计算"},
    {AuditKind::WageSaved, "wage-save", "工资保存"},
    {AuditKind::WageRegenerated, "wage-regen", "重新生成工资数据"},
    {AuditKind::WageCarried, "wage-carry", "工资结转"},
    {AuditKind::MonthClosed, "month-close", "结账"},
    {AuditKind::MonthReopened, "month-reopen", "反结账"},
    {AuditKind::ItemAdded, "item-add", "增加工资项目"},
    {AuditKind::ItemModified, "item-modify", "修改工资项目"},
    {AuditKind::ItemDeleted, "item-delete", "删除工资项目"},
    {AuditKind::FormulaAdded, "formula-add", "增加公式"},
    {AuditKind::FormulaModified, "formula-modify", "修改公式"},
    {AuditKind::FormulaDeleted, "formula-delete", "删除公式"},
    {AuditKind::OperatorAdded, "operator-add", "创建操作员"},
    {AuditKind::OperatorDeleted, "operator-delete", "删除操作员"},
    {AuditKind::PasswordChanged, "password", "修改密码"},
    {AuditKind::GrantsChanged, "grants", "设定权限"},
    {AuditKind::ParamsChanged, "params", "参数设置"},
    {AuditKind::WageParamAdded, "wageparam-add", "增加工资参数"},
    {AuditKind::WageParamModified, "wageparam-modify", "修改工资参数"},
    {AuditKind::WageParamDeleted, "wageparam-delete", "删除工资参数"},
    {AuditKind::PieceAdded, "piece-add", "增加计件数据"},
    {AuditKind::PieceModified, "piece-modify", "修改计件数据"},
    {AuditKind::PieceDeleted, "piece-delete", "删除计件数据"},
    {AuditKind::PieceImported, "piece-import", "导入计件数据"},
    {AuditKind::Backup, "backup", "数据备份"},
    {AuditKind::Restore, "restore", "数据恢复"},
    {AuditKind::DataInit, "init", "数据初始化"},
    {AuditKind::PaySlipLayoutSaved, "payslip-layout", "保存工资条格式"},
    {AuditKind::PaySlipLayoutRemoved, "payslip-layout-delete", "删除工资条格式"},
    {AuditKind::PaySlipFilesWritten, "payslip-files", "工资条分发文件"},
    {AuditKind::TaxFileWritten, "taxfile", "个税申报文件"},
    {AuditKind::TaxPersonsWritten, "taxpersons", "人员信息采集文件"},
    {AuditKind::TaxMappingSaved, "taxmap", "个税项目对应"},
    {AuditKind::DepartAdded, "depart-add", "增加部门"},
    {AuditKind::DepartModified, "depart-modify", "修改部门"},
    {AuditKind::DepartDeleted, "depart-delete", "删除部门"},
    {AuditKind::SpecAdded, "spec-add", "增加产品规格"},
    {AuditKind::SpecModified, "spec-modify", "修改产品规格"},
    {AuditKind::SpecDeleted, "spec-delete", "删除产品规格"},
    {AuditKind::ProcessAdded, "process-add", "增加工序"},
    {AuditKind::ProcessModified, "process-modify", "修改工序"},
    {AuditKind::ProcessDeleted, "process-delete", "删除工序"},
    {AuditKind::CommonProcessAdded, "common-process-add", "增加常用工序"},
    {AuditKind::CommonProcessModified, "common-process-modify", "修改常用工序"},
    {AuditKind::CommonProcessDeleted, "common-process-delete", "删除常用工序"},
    {AuditKind::WorkerAdded, "worker-add", "增加员工"},
    {AuditKind::WorkerModified, "worker-modify", "修改员工信息"},
    {AuditKind::WorkerDeleted, "worker-delete", "删除员工"},
    {AuditKind::TaxRatesChanged, "taxrate", "修改个人所得税税率表"},
};

const KindName &nameOf(AuditKind kind)
{
    for (const KindName &k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds[0];
}

QMutex g_actorsLock;
QHash<QString, QString> &actors()
{
    static QHash<QString, QString> map;
    return map;
}

const QString kColumns = QStringLiteral("seq, dt, opername, kind, obj, detail, prevhash, hash");

AuditRecord recordAt(SqlQuery &q)
{
    AuditRecord r;
    r.seq = q.value(0).toLongLong();
    // Hashed in the one text form, whatever type the back end hands the time back as.
    r.dt = DbDateTimeText(DateTimeFromDb(q.value(1)));
    r.opername = q.value(2).toString();
    r.kind = q.value(3).toString();
    r.object = q.value(4).toString();
    r.detail = q.value(5).toString();
    r.prevhash = q.value(6).toString();
    r.hash = q.value(7).toString();
    return r;
}

QString numberText(qint64 first, qint64 last)
{
    return first == last ? QStringLiteral("第%1条").arg(first) : QStringLiteral("第%1至%2条").arg(first).arg(last);
}

} // namespace

namespace AuditLog {

QString key(AuditKind kind)
{
    return QString::fromLatin1(nameOf(kind).key);
}

QString text(AuditKind kind)
{
    return QString::fromUtf8(nameOf(kind).text);
}

QString textOfKey(const QString &stored)
{
    for (const KindName &k : kKinds)
        if (stored == QLatin1String(k.key))
            return QString::fromUtf8(k.text);
    return stored;
}

QStringList kindTexts()
{
    QStringList texts;
    for (const KindName &k : kKinds)
        texts << QString::fromUtf8(k.text);
    return texts;
}

QString keyOf(const QString &keyOrText)
{
    const QString wanted = keyOrText.trimmed();
    for (const KindName &k : kKinds)
        if (wanted.compare(QLatin1String(k.key), Qt::CaseInsensitive) == 0 || wanted == QString::fromUtf8(k.text))
            return QString::fromLatin1(k.key);
    return QString();
}

void setActor(const QSqlDatabase &db, const QString &opername)
{
    QMutexLocker lock(&g_actorsLock);
    actors().insert(db.connectionName(), opername);
}

QString actor(const QSqlDatabase &db)
{
    QMutexLocker lock(&g_actorsLock);
    return actors().value(db.connectionName());
}

QString hashOf(const AuditRecord &r)
{
    // Each field with its length in front, so that no two different entries give one text.
    QByteArray canonical;
    const auto add = [&](const QString &field) {
        const QByteArray bytes = field.toUtf8();
        canonical += QByteArray::number(bytes.size()) + ':' + bytes + '\n';
    };
    add(QString::number(r.seq));
    add(r.dt);
    add(r.opername);
    add(r.kind);
    add(r.object);
    add(r.detail);
    add(r.prevhash);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(canonical.constData()),
                       static_cast<unsigned long long>(canonical.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex());
}

void append(const QSqlDatabase &db, const AuditEntry &entry)
{
    AuditRecord r;
    // Another clerk's entry between reading the last one and writing ours would fork the chain.
    Dialect::oneAtATime(db, Dialect::Lane::OperationLog);
    {
        SqlQuery last(db, QStringLiteral("select seq, hash from oplog order by seq desc limit 1"));
        last.exec();
        if (last.next()) {
            r.seq = last.value(0).toLongLong() + 1;
            r.prevhash = last.value(1).toString();
        } else {
            r.seq = 1;
        }
    }
    r.dt = DbDateTimeText(QDateTime::currentDateTime());
    r.opername = entry.opername.isEmpty() ? actor(db) : entry.opername;
    r.kind = key(entry.kind);
    r.object = entry.object;
    r.detail = entry.detail;
    r.hash = hashOf(r);
    SqlQuery(db, QStringLiteral("insert into oplog(%1) values(:seq, :dt, :op, :kind, :obj, :detail, :prev, :hash)")
                     .arg(kColumns))
        .bind(QStringLiteral(":seq"), r.seq)
        .bind(QStringLiteral(":dt"), r.dt)
        .bind(QStringLiteral(":op"), r.opername)
        .bind(QStringLiteral(":kind"), r.kind)
        .bind(QStringLiteral(":obj"), r.object)
        .bind(QStringLiteral(":detail"), r.detail)
        .bind(QStringLiteral(":prev"), r.prevhash)
        .bind(QStringLiteral(":hash"), r.hash)
        .exec();
}

void record(const QSqlDatabase &db, const AuditEntry &entry)
{
    Transaction t(db);
    append(db, entry);
    t.commit();
}

QList<AuditRecord> list(const QSqlDatabase &db, const AuditFilter &f)
{
    QString sql = QStringLiteral("select %1 from oplog where 1=1").arg(kColumns);
    if (f.from.isValid())
        sql += QStringLiteral(" and dt >= :from");
    if (f.to.isValid())
        sql += QStringLiteral(" and dt < :to");
    if (!f.opername.isEmpty())
        sql += QStringLiteral(" and opername = :op");
    const QString kind = f.kind.isEmpty() ? QString() : keyOf(f.kind);
    if (!f.kind.isEmpty())
        sql += QStringLiteral(" and kind = :kind");
    if (!f.text.isEmpty())
        sql += QStringLiteral(" and (obj like '%' || :t1 || '%' or detail like '%' || :t2 || '%')");
    sql += QStringLiteral(" order by seq");
    SqlQuery q(db, sql);
    if (f.from.isValid())
        q.bind(QStringLiteral(":from"), DbDateText(f.from));
    if (f.to.isValid())
        q.bind(QStringLiteral(":to"), DbDateText(f.to.addDays(1)));
    if (!f.opername.isEmpty())
        q.bind(QStringLiteral(":op"), f.opername);
    if (!f.kind.isEmpty())
        q.bind(QStringLiteral(":kind"), kind.isEmpty() ? f.kind : kind); // none of ours: nothing found
    if (!f.text.isEmpty())
        q.bind(QStringLiteral(":t1"), f.text).bind(QStringLiteral(":t2"), f.text);
    q.exec();
    QList<AuditRecord> rows;
    while (q.next())
        rows.append(recordAt(q));
    return rows;
}

AuditCheck verify(const QSqlDatabase &db)
{
    QList<AuditRecord> rows;
    {
        SqlQuery q(db, QStringLiteral("select %1 from oplog order by seq").arg(kColumns));
        q.exec();
        while (q.next())
            rows.append(recordAt(q));
    }
    AuditCheck check;
    check.entries = rows.size();
    QString prevHash;   // of the last sound entry
    QString beforePrev; // of the one before it
    qint64 expect = 1;
    const auto broken = [&](qint64 seq, const QString &problem) {
        check.ok = false;
        check.seq = seq;
        check.problem = problem;
        return check;
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const AuditRecord &r = rows[i];
        const bool selfSound = r.hash == hashOf(r);
        const bool follows = r.prevhash == prevHash && r.seq == expect;
        if (selfSound && follows) {
            beforePrev = prevHash;
            prevHash = r.hash;
            expect = r.seq + 1;
            continue;
        }
        if (selfSound) {
            // A sound entry that does not follow the last one: what came between is gone, or
            // the last one is not what its successor was written after.
            if (i > 0 && r.prevhash == beforePrev)
                return broken(rows[i - 1].seq, QStringLiteral("第%1条记录是插入的").arg(rows[i - 1].seq));
            if (r.seq > expect)
                return broken(expect, numberText(expect, r.seq - 1) + QStringLiteral("记录被删除"));
            if (i > 0)
                return broken(rows[i - 1].seq, QStringLiteral("第%1条记录被改动").arg(rows[i - 1].seq));
            return broken(r.seq, QStringLiteral("第%1条记录被改动").arg(r.seq));
        }
        // The entry does not hash to what it carries. Written after the last sound one and in
        // its place: changed. Otherwise it was put in, and the next one (if any) passes over it.
        if (r.prevhash == prevHash && r.seq == expect) {
            const bool skipped = i + 1 < rows.size() && rows[i + 1].prevhash == prevHash;
            if (!skipped)
                return broken(r.seq, QStringLiteral("第%1条记录被改动").arg(r.seq));
        }
        return broken(r.seq, QStringLiteral("第%1条记录是插入的").arg(r.seq));
    }
    return check;
}

QString valueText(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("空") : value;
}

QString change(const QString &name, const QString &before, const QString &after)
{
    if (before == after)
        return QString();
    return QStringLiteral("%1：%2 → %3").arg(name, valueText(before), valueText(after));
}

QString fields(const FieldValues &row)
{
    QStringList parts;
    for (const auto &[name, value] : row)
        parts << name + QStringLiteral("：") + valueText(value);
    return parts.join(QStringLiteral("；"));
}

QString changes(const FieldValues &before, const FieldValues &after)
{
    QStringList parts;
    for (qsizetype i = 0; i < after.size(); ++i)
        if (const QString c = change(after[i].first, i < before.size() ? before[i].second : QString(), after[i].second);
            !c.isEmpty())
            parts << c;
    return parts.join(QStringLiteral("；"));
}

} // namespace AuditLog
