/*
 * Keeps the operation log in the oplog table as a hash chain and checks it. On SQLite, append()
 * takes the last entry's number and hash, signs the new entry with the newest LogKeys key of the
 * database's place, and inserts it; on a server, the jjgz_log() function does all of this.
 * verify() reads every entry in order, gets the hash each one should have from expectedHashes(),
 * and names the first break in the chain. It then compares the log with the anchors that anchor()
 * wrote for the same place. Two mutex-guarded maps, keyed by connection name, hold the acting
 * operator and any place set by setPlace().
 */
#include "store/AuditLog.h"

#include "store/AppError.h"
#include "store/DbDate.h"
#include "store/Dialect.h"
#include "store/LogKeys.h"
#include "store/ServerHandle.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <libpq-fe.h>
#include <optional>
#include <sodium.h>

namespace {

// Ties one enum value to the key stored in oplog.kind and the text shown for it; the key is part
// of every hashed entry, so a stored key cannot be renamed without breaking old chains.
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
    {AuditKind::PriceAdded, "price-add", "增加工价"},
    {AuditKind::PriceSettled, "price-settle", "确定暂定工价"},
    {AuditKind::PriceDeleted, "price-delete", "删除工价"},
    {AuditKind::Repriced, "reprice", "工价调整"},
    {AuditKind::OrderAdded, "order-add", "增加生产单"},
    {AuditKind::OrderModified, "order-modify", "修改生产单"},
    {AuditKind::OrderDeleted, "order-delete", "删除生产单"},
    {AuditKind::TeamAdded, "team-add", "增加班组"},
    {AuditKind::TeamModified, "team-modify", "修改班组"},
    {AuditKind::TeamDeleted, "team-delete", "删除班组"},
    {AuditKind::TeamPieceAdded, "team-piece-add", "增加班组计件"},
    {AuditKind::TeamPieceModified, "team-piece-modify", "修改班组计件"},
    {AuditKind::TeamPieceDeleted, "team-piece-delete", "删除班组计件"},
    {AuditKind::DefectReasonAdded, "defect-reason-add", "增加次品原因"},
    {AuditKind::DefectReasonModified, "defect-reason-modify", "修改次品原因"},
    {AuditKind::DefectReasonDeleted, "defect-reason-delete", "删除次品原因"},
};

// Linear search of kKinds; a kind that has no row in the table gets the first row, so it is stored
// and shown as a sign-in.
const KindName &nameOf(AuditKind kind)
{
    for (const KindName &k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds[0];
}

// One mutex guards both maps below; each map is a function-local static, built on its first use.
QMutex g_actorsLock;
QHash<QString, QString> &actors()
{
    static QHash<QString, QString> map;
    return map;
}
QHash<QString, QString> &places()
{
    static QHash<QString, QString> map;
    return map;
}

// The column order is what recordAt() reads by index (0 to 8) and what append()'s insert binds in
// turn.
const QString kColumns = QStringLiteral("seq, dt, opername, kind, obj, detail, prevhash, hash, keyid");

// Expects a row selected with kColumns, in that order.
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
    r.keyid = q.value(8).toString();
    return r;
}

// The fields of an entry in one text, each with its length in front, so that no two different
// entries give one text. The server's own function builds the same bytes.
QByteArray canonical(const AuditRecord &r)
{
    // Each field is written as its UTF-8 byte length, a colon, the bytes and a newline: seq 12
    // gives "2:12\n", and one Chinese character gives "3:" and its three bytes. hash and keyid are
    // not part of the text, so the key id itself is not covered by the hash.
    QByteArray text;
    const auto add = [&](const QString &field) {
        const QByteArray bytes = field.toUtf8();
        text += QByteArray::number(bytes.size()) + ':' + bytes + '\n';
    };
    add(QString::number(r.seq));
    add(r.dt);
    add(r.opername);
    add(r.kind);
    add(r.object);
    add(r.detail);
    add(r.prevhash);
    return text;
}

// QByteArray::toHex gives lower-case hex, two characters per byte, so a 32-byte digest gives 64
// characters.
QString hex(const unsigned char *digest, size_t size)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), qsizetype(size)).toHex());
}

// What an entry's hash must be, as far as this PC can tell: nullopt when its key is not here.
// On a server the server says it (the key never leaves it); here it is computed.
QList<std::optional<QString>> expectedHashes(const QSqlDatabase &db, const QList<AuditRecord> &rows)
{
    // The result has one slot per row, in the same order, because verify() reads it by index
    // alongside rows.
    QList<std::optional<QString>> expected;
    expected.reserve(rows.size());
    // Rows the server reports with a null expected hash are not put into bySeq, so those entries
    // become nullopt (unknown).
    if (Dialect::isServer(db)) {
        QHash<qint64, QString> bySeq;
        SqlQuery q(db, QStringLiteral("select seq, expected from jjgz_oplog_expected()"));
        q.exec();
        while (q.next())
            if (!q.value(1).isNull())
                bySeq.insert(q.value(0).toLongLong(), q.value(1).toString());
        for (const AuditRecord &r : rows)
            expected << (bySeq.contains(r.seq) ? std::optional<QString>(bySeq.value(r.seq)) : std::nullopt);
        return expected;
    }
    // An entry without a keyid is checked as a plain SHA-256; one whose key is held here is
    // checked as an HMAC; one whose key is not here stays unknown.
    QHash<QString, QByteArray> secrets;
    for (const LogKeys::Key &k : LogKeys::keys())
        secrets.insert(k.id, k.secret);
    for (const AuditRecord &r : rows) {
        if (r.keyid.isEmpty())
            expected << AuditLog::hashOf(r);
        else if (secrets.contains(r.keyid))
            expected << AuditLog::macOf(r, secrets.value(r.keyid));
        else
            expected << std::nullopt;
    }
    return expected;
}

// The first entry that must carry a keyed hash: the start of the first key made for this
// database (on a server, of the server's first key); 0 when there is none.
qint64 keyedStart(const QSqlDatabase &db)
{
    // coalesce turns "no server key" into 0, the same value the local branch returns.
    if (Dialect::isServer(db))
        return SqlQuery(db, QStringLiteral("select coalesce(min(startseq), 0) from jjgz_oplog_keys()")).scalar().toLongLong();
    const QString place = AuditLog::placeOf(db);
    // Only keys made for this database's place count; of those, the smallest starting entry wins.
    qint64 start = 0;
    for (const LogKeys::Key &k : LogKeys::keys())
        if (k.place == place && (start == 0 || k.from < start))
            start = k.from;
    return start;
}

QString momentText(const QDateTime &at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// For example, (5, 5) gives the single-entry form and (5, 7) gives the range form.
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

// Case-sensitive exact match against the keys; unlike keyOf(), it does not trim the input or
// compare it with the texts.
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

// The input is trimmed first and then matched against each key without regard to case, or against
// each text exactly: " SignIn " gives "signin".
QString keyOf(const QString &keyOrText)
{
    const QString wanted = keyOrText.trimmed();
    for (const KindName &k : kKinds)
        if (wanted.compare(QLatin1String(k.key), Qt::CaseInsensitive) == 0 || wanted == QString::fromUtf8(k.text))
            return QString::fromLatin1(k.key);
    return QString();
}

// A later call for the same connection name replaces the operator stored before.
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

// The SHA-256 of canonical(); used for entries that carry no keyid.
QString hashOf(const AuditRecord &r)
{
    const QByteArray text = canonical(r);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(text.constData()),
                       static_cast<unsigned long long>(text.size()));
    return hex(digest, sizeof digest);
}

// The same canonical bytes as hashOf(), run through HMAC-SHA-256 with the key's raw bytes; only
// the key makes the two results differ.
QString macOf(const AuditRecord &r, const QByteArray &key)
{
    const QByteArray text = canonical(r);
    unsigned char digest[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char *>(text.constData()),
                                  static_cast<unsigned long long>(text.size()));
    crypto_auth_hmacsha256_final(&state, digest);
    return hex(digest, sizeof digest);
}

// On a server the place is built from host, port, database and current schema, with any null libpq
// string turned into empty text. On SQLite a place set by setPlace() comes first; otherwise the
// file path is used, canonical when the file exists, so that different spellings of one file find
// the same keys.
QString placeOf(const QSqlDatabase &db)
{
    if (Dialect::isServer(db)) {
        PGconn *conn = ServerHandle(db);
        const QString schema = SqlQuery(db, QStringLiteral("select current_schema()")).scalar().toString();
        const auto text = [](const char *s) { return QString::fromUtf8(s ? s : ""); };
        return QStringLiteral("PostgreSQL %1:%2/%3 %4")
            .arg(conn ? text(PQhost(conn)) : QString(), conn ? text(PQport(conn)) : QString(),
                 conn ? text(PQdb(conn)) : QString(), schema);
    }
    {
        QMutexLocker lock(&g_actorsLock);
        const QString set = places().value(db.connectionName());
        if (!set.isEmpty())
            return set;
    }
    const QFileInfo file(db.databaseName());
    return file.exists() ? file.canonicalFilePath() : file.absoluteFilePath();
}

// Empty text clears the place, so placeOf() goes back to the connection's own file; the path is
// normalised the same way placeOf() does it.
void setPlace(const QSqlDatabase &db, const QString &databaseFile)
{
    QMutexLocker lock(&g_actorsLock);
    if (databaseFile.isEmpty()) {
        places().remove(db.connectionName());
        return;
    }
    const QFileInfo file(databaseFile);
    places().insert(db.connectionName(), file.exists() ? file.canonicalFilePath() : file.absoluteFilePath());
}

// An empty opername in the entry falls back to the operator set with setActor() for this
// connection.
void append(const QSqlDatabase &db, const AuditEntry &entry)
{
    const QString opername = entry.opername.isEmpty() ? actor(db) : entry.opername;
    if (Dialect::isServer(db)) {
        // The server numbers, chains and signs the entry itself, with the key only its owner
        // reads; an operator's own login role is named by the server, whatever is passed.
        SqlQuery(db, QStringLiteral("select jjgz_log(:kind, :obj, :detail, :op)"))
            .bind(QStringLiteral(":kind"), key(entry.kind))
            .bind(QStringLiteral(":obj"), entry.object)
            .bind(QStringLiteral(":detail"), entry.detail)
            .bind(QStringLiteral(":op"), opername)
            .scalar();
        return;
    }
    AuditRecord r;
    // Another clerk's entry between reading the last one and writing ours would fork the chain.
    Dialect::oneAtATime(db, Dialect::Lane::OperationLog);
    {
        // The last entry gives the next number and the prevhash; on an empty log the first entry
        // is number 1 with an empty prevhash, which is what verify() expects at the start.
        SqlQuery last(db, QStringLiteral("select seq, hash from oplog order by seq desc limit 1"));
        last.exec();
        if (last.next()) {
            r.seq = last.value(0).toLongLong() + 1;
            r.prevhash = last.value(1).toString();
        } else {
            r.seq = 1;
        }
    }
    // Stored in the same text form that recordAt() produces, so that verify() hashes the very
    // bytes hashed here.
    r.dt = DbDateTimeText(QDateTime::currentDateTime());
    r.opername = opername;
    r.kind = key(entry.kind);
    r.object = entry.object;
    r.detail = entry.detail;
    // The key of this database's place; made at its first entry when there is none yet (a file
    // upgraded from before keys, or moved here from another PC).
    const QString place = placeOf(db);
    // An empty id means this place has no key yet; the new key starts at this entry, and
    // keyedStart() later reads that start to demand signatures from here on.
    LogKeys::Key k = LogKeys::newestFor(place);
    if (k.id.isEmpty())
        k = LogKeys::make(place, r.seq);
    r.keyid = k.id;
    // keyid is set before the hash is made, but it is not part of canonical(), so only the fields
    // and prevhash are signed.
    r.hash = macOf(r, k.secret);
    SqlQuery(db, QStringLiteral("insert into oplog(%1) values(:seq, :dt, :op, :kind, :obj, :detail, :prev, :hash, :keyid)")
                     .arg(kColumns))
        .bind(QStringLiteral(":seq"), r.seq)
        .bind(QStringLiteral(":dt"), r.dt)
        .bind(QStringLiteral(":op"), r.opername)
        .bind(QStringLiteral(":kind"), r.kind)
        .bind(QStringLiteral(":obj"), r.object)
        .bind(QStringLiteral(":detail"), r.detail)
        .bind(QStringLiteral(":prev"), r.prevhash)
        .bind(QStringLiteral(":hash"), r.hash)
        .bind(QStringLiteral(":keyid"), r.keyid)
        .exec();
}

// commit() runs only when append() returns; if append() throws, the transaction is left
// uncommitted.
void record(const QSqlDatabase &db, const AuditEntry &entry)
{
    Transaction t(db);
    append(db, entry);
    t.commit();
}

QList<AuditRecord> list(const QSqlDatabase &db, const AuditFilter &f)
{
    // "where 1=1" lets each optional condition below start with "and".
    QString sql = QStringLiteral("select %1 from oplog where 1=1").arg(kColumns);
    if (f.from.isValid())
        sql += QStringLiteral(" and dt >= :from");
    if (f.to.isValid())
        sql += QStringLiteral(" and dt < :to");
    if (!f.opername.isEmpty())
        sql += QStringLiteral(" and opername = :op");
    // A kind given as text is turned into its stored key before the query is bound.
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
    // The same search text is bound under two names, one for the object and one for the detail.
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
        // Every entry, in number order; the chain walk below depends on that order.
        SqlQuery q(db, QStringLiteral("select %1 from oplog order by seq").arg(kColumns));
        q.exec();
        while (q.next())
            rows.append(recordAt(q));
    }
    const QList<std::optional<QString>> expected = expectedHashes(db, rows);
    const qint64 keyStart = keyedStart(db);
    // An entry is sound when its key is known and the stored hash equals the one it should have.
    const auto sound = [&](qsizetype i) { return expected[i] && *expected[i] == rows[i].hash; };

    // A restore puts a database's own history in place: what it brings may predate the key of
    // this place, and the anchors written before it speak of the log it replaced. The restore's
    // entry itself is keyed, so it cannot be made up without the key.
    qsizetype restored = -1;
    // Searches backwards for the latest keyed, sound restore entry. Entries up to it are exempt
    // from the unsigned rule, and anchors not later than its time are skipped.
    for (qsizetype i = rows.size() - 1; i >= 0 && restored < 0; --i)
        if (rows[i].kind == key(AuditKind::Restore) && !rows[i].keyid.isEmpty() && sound(i))
            restored = i;

    AuditCheck check;
    check.entries = rows.size();
    QString prevHash;   // of the last sound entry
    QString beforePrev; // of the one before it
    // expect is the next number of an unbroken chain; prevHash starts empty, which matches the
    // first entry's empty prevhash.
    qint64 expect = 1;
    qint64 unknownFrom = 0, unknownTo = 0; // the first run of entries whose key is not here
    // Only the first run of consecutive unknown entries is reported: with unknown 3 and 4, known 5
    // and unknown 6, the run stays 3 to 4.
    bool unknownRun = true;
    // Fills in the break and returns a copy of check, so each call site returns from verify() at
    // the first break.
    const auto broken = [&](qint64 seq, const QString &problem) {
        check.ok = false;
        check.seq = seq;
        check.problem = problem;
        return check;
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const AuditRecord &r = rows[i];
        if (!r.keyid.isEmpty() && check.keyedFrom == 0)
            check.keyedFrom = r.seq;
        // Once there is a key, every entry the program writes is signed with it: a plain hash
        // after that is an entry some other program made up.
        const bool unsigned_ = r.keyid.isEmpty() && keyStart > 0 && r.seq >= keyStart && i > restored;
        const bool known = expected[i].has_value();
        if (!known && unknownFrom == 0)
            unknownFrom = unknownTo = r.seq;
        else if (!known && unknownTo + 1 == r.seq && unknownRun)
            unknownTo = r.seq;
        else if (known && unknownFrom > 0)
            unknownRun = false;
        // An entry whose key is not here cannot be checked by itself, so it passes that test, but
        // it must still chain on by number and prevhash.
        const bool selfSound = !known || (r.hash == *expected[i] && !unsigned_);
        const bool follows = r.prevhash == prevHash && r.seq == expect;
        // The chain moves one step: beforePrev keeps the hash before the last sound entry, so the
        // next step can spot an entry slipped in between.
        if (selfSound && follows) {
            beforePrev = prevHash;
            prevHash = r.hash;
            expect = r.seq + 1;
            continue;
        }
        // The hash is right and the entry follows its predecessor; the only fault is a missing key
        // signature after keys began, so it is reported as not written by the program.
        if (known && unsigned_ && r.hash == *expected[i] && follows)
            return broken(r.seq, QStringLiteral("第%1条记录没有密钥签名，不是本程序写入的").arg(r.seq));
        if (selfSound) {
            // A sound entry that does not follow the last one: what came between is gone, or
            // the last one is not what its successor was written after.
            if (i > 0 && r.prevhash == beforePrev)
                return broken(rows[i - 1].seq, QStringLiteral("第%1条记录是插入的").arg(rows[i - 1].seq));
            // A gap in the numbers: with expect 5 and this entry numbered 8, entries 5 to 7 are
            // reported deleted.
            if (r.seq > expect)
                return broken(expect, numberText(expect, r.seq - 1) + QStringLiteral("记录被删除"));
            // The number follows but the prevhash differs, so the previous entry is not the one
            // this entry was written after.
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

    // The chain holds. Its end, and every entry the anchors name, must still be what this PC saw.
    const QDateTime restoredAt = restored >= 0 ? DateTimeFromDb(rows[restored].dt) : QDateTime();
    const qint64 last = rows.isEmpty() ? 0 : rows.last().seq;
    QHash<qint64, QString> hashes;
    for (const AuditRecord &r : rows)
        hashes.insert(r.seq, r.hash);
    // Only the anchor with the highest entry number past the end is kept; it says how far the log
    // once reached.
    std::optional<LogKeys::Anchor> beyond; // the furthest anchor past the end
    for (const LogKeys::Anchor &a : LogKeys::anchors(placeOf(db))) {
        // (The entry's time has whole seconds: an anchor of the same second came before it.)
        if (restoredAt.isValid() && a.at <= restoredAt)
            continue;
        const QString seen = QStringLiteral("本机%1（%2）时记下的").arg(momentText(a.at), a.what);
        if (a.seq > last) {
            if (!beyond || a.seq > beyond->seq)
                beyond = a;
            continue;
        }
        // An anchored entry must still carry the hash seen when the anchor was written.
        if (hashes.value(a.seq) != a.hash)
            return broken(a.seq, QStringLiteral("第%1条记录与%2不同").arg(a.seq).arg(seen));
        // Holds the last matching anchor in the order that LogKeys::anchors() returns them.
        check.anchor = QStringLiteral("第%1条，%2%3").arg(a.seq).arg(momentText(a.at), a.what);
    }
    if (beyond) {
        const QString seen = QStringLiteral("本机%1（%2）时记下的最后一条是第%3条")
                                 .arg(momentText(beyond->at), beyond->what)
                                 .arg(beyond->seq);
        // The break is set at the first missing number; an empty log (last 0) is reported as
        // wholly deleted.
        return broken(last + 1, last == 0 ? QStringLiteral("全部记录被删除：") + seen
                                           : QStringLiteral("第%1条以后的记录被删除：").arg(last) + seen);
    }
    // Reached only when the chain and the anchors hold; unknown entries still make ok false,
    // marked as unverifiable.
    if (unknownFrom > 0) {
        check.ok = false;
        check.unverifiable = true;
        check.seq = unknownFrom;
        check.problem = numberText(unknownFrom, unknownTo) + QStringLiteral("记录的密钥不在本机，无法校验");
    }
    return check;
}

QString verdict(const AuditCheck &check)
{
    // Checked before ok, because an unverifiable check also has ok set to false.
    if (check.unverifiable)
        return QStringLiteral("无法校验操作日志：") + check.problem;
    if (!check.ok)
        return QStringLiteral("操作日志已被其他程序改动：") + check.problem;
    QString text = QStringLiteral("操作日志完好，共%1条记录").arg(check.entries);
    // No keyed entry at all gives the chain-only note; keyedFrom 1 means every entry is keyed, so
    // nothing is added.
    if (check.entries > 0 && check.keyedFrom == 0)
        text += QStringLiteral("；没有密钥签名，只有校验链");
    else if (check.keyedFrom > 1)
        text += QStringLiteral("；第%1条起有密钥签名，此前的记录只有校验链").arg(check.keyedFrom);
    if (!check.anchor.isEmpty())
        text += QStringLiteral("；与本机记下的终点相符（%1）").arg(check.anchor);
    return text;
}

qint64 anchor(const QSqlDatabase &db, const QString &what)
{
    // On a server the last entry comes from jjgz_oplog_last(); on SQLite it is read straight from
    // oplog.
    SqlQuery q(db, Dialect::isServer(db) ? QStringLiteral("select seq, hash from jjgz_oplog_last()")
                                         : QStringLiteral("select seq, hash from oplog order by seq desc limit 1"));
    q.exec();
    // An empty log writes no anchor and returns 0.
    if (!q.next())
        return 0;
    LogKeys::Anchor a;
    a.at = QDateTime::currentDateTime();
    a.seq = q.value(0).toLongLong();
    a.hash = q.value(1).toString();
    a.what = what;
    // The result set is released before placeOf(), which on a server runs its own query on the
    // same connection.
    q.raw().finish();
    LogKeys::addAnchor(placeOf(db), a);
    return a.seq;
}

// Only AppError is turned into a warning; any other exception still reaches the caller.
void anchorQuietly(const QSqlDatabase &db, const QString &what)
{
    try {
        anchor(db, what);
    } catch (const AppError &e) {
        qWarning("operation log's end not recorded (%s): %s", qUtf8Printable(what), qUtf8Printable(e.message()));
    }
}

QString valueText(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("空") : value;
}

QString change(const QString &name, const QString &before, const QString &after)
{
    // The values are compared as text, so a value unchanged in text gives no change.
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

// Fields are paired by position, and names are taken from after. A field missing from before
// counts as empty: before [名称 A] and after [名称 B, 编码 1] give "名称：A → B；编码：空 → 1". Fields only in
// before are not mentioned.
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
