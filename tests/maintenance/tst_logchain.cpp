// A log that cannot be cut short: the operation log's entries are signed with a key kept outside
// the database, and its end is recorded outside it at each backup, month close and seal. Each way
// of tampering with it behind the program's back is found by "audit --verify", on SQLite and on a
// server; what cannot be checked here (a key of another PC) is said so, and a file from before
// keys still checks its old entries.

#include "maintenance/BackupArchive.h"
#include "maintenance/RestoreArchive.h"
#include "store/AppPaths.h"
#include "store/AuditLog.h"
#include "store/LogKeys.h"
#include "store/Operators.h"
#include "store/Sql.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/wages/WageFixture.h"
#include "wages/MonthClosing.h"
#include "wages/WageSheet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Five entries: five operators made, numbered from first on.
void fiveEntries(TestDb &t, int first = 2)
{
    for (int no = first; no < first + 5; ++no)
        Operators::create(t.db(), QStringLiteral("%1").arg(no, 3, 10, QLatin1Char('0')), QStringLiteral("操作员%1").arg(no), "x");
}

AuditRecord entry(TestDb &t, qint64 seq)
{
    for (const AuditRecord &r : AuditLog::list(t.db(), {}))
        if (r.seq == seq)
            return r;
    return {};
}

// Writes an entry as another program would: its fields as given, no key.
void put(TestDb &t, const AuditRecord &r, bool insert)
{
    SqlQuery q(t.db(), insert ? QStringLiteral("insert into oplog(seq, dt, opername, kind, obj, detail, prevhash, hash, keyid)"
                                               " values(:seq, :dt, :op, :kind, :obj, :detail, :prev, :hash, :keyid)")
                              : QStringLiteral("update oplog set dt = :dt, opername = :op, kind = :kind, obj = :obj,"
                                               " detail = :detail, prevhash = :prev, hash = :hash, keyid = :keyid"
                                               " where seq = :seq"));
    q.bind(":seq", r.seq)
        .bind(":dt", r.dt)
        .bind(":op", r.opername)
        .bind(":kind", r.kind)
        .bind(":obj", r.object)
        .bind(":detail", r.detail)
        .bind(":prev", r.prevhash)
        .bind(":hash", r.hash)
        .bind(":keyid", r.keyid.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(r.keyid))
        .exec();
}

// The entries from seq on chained again with plain hashes (what a tool without the key can make),
// the first one's detail changed; keyless: the key id dropped too.
void rechainFrom(TestDb &t, qint64 seq, bool keyless)
{
    const QList<AuditRecord> rows = AuditLog::list(t.db(), {});
    QString prev = entry(t, seq - 1).hash;
    for (AuditRecord r : rows) {
        if (r.seq < seq)
            continue;
        if (r.seq == seq)
            r.detail = QStringLiteral("编号：999");
        if (keyless)
            r.keyid.clear();
        r.prevhash = prev;
        r.hash = AuditLog::hashOf(r);
        prev = r.hash;
        put(t, r, false);
    }
}

// A forged entry after the last one, chained to it, with a hash computed the plain way.
void appendForged(TestDb &t, bool copyKeyId)
{
    const QList<AuditRecord> rows = AuditLog::list(t.db(), {});
    AuditRecord r = rows.last();
    r.seq += 1;
    r.prevhash = rows.last().hash;
    r.detail = QStringLiteral("伪造");
    if (!copyKeyId)
        r.keyid.clear();
    r.hash = AuditLog::hashOf(r);
    put(t, r, true);
}

Cli::Result verify(TestDb &t)
{
    return Cli::run({"audit", "--verify", "--dir", t.dir()});
}

} // namespace

class TestLogChain : public QObject {
    Q_OBJECT
private slots:
    void tamperingIsFound_data();
    void tamperingIsFound();
    void backupAndMonthCloseRecordTheEnd();
    void aRestoreStartsAgainFromItsOwnLog();
    void entriesFromBeforeKeysStillCheck();
    void withoutTheKeyNothingIsVouchedFor();
};

void TestLogChain::tamperingIsFound_data()
{
    QTest::addColumn<int>("tampering");
    QTest::addColumn<QString>("said");
    QTest::newRow("last rows deleted") << 0 << "第3条以后的记录被删除：本机";
    QTest::newRow("every row deleted") << 1 << "全部记录被删除：本机";
    QTest::newRow("forged row appended") << 2 << "第6条记录没有密钥签名，不是本程序写入的";
    QTest::newRow("forged row appended with a key id") << 3 << "第6条记录被改动";
    QTest::newRow("row changed, the rest chained again") << 4 << "第2条记录被改动";
    QTest::newRow("row changed, the rest chained again without keys") << 5 << "第2条记录没有密钥签名";
    QTest::newRow("deleted and written anew up to the seal") << 6 << "第5条记录与本机";
}

// Each tampering the issue lists, done with the database's own tools after the log was sealed:
// audit --verify says where. (On a server only the owner may touch the log at all.)
void TestLogChain::tamperingIsFound()
{
    QFETCH(int, tampering);
    QFETCH(QString, said);
    TestDb t;
    fiveEntries(t);
    const Cli::Result sealed = Cli::run({"audit", "--seal", "--dir", t.dir()});
    QCOMPARE(sealed.exitCode, 0);
    QVERIFY2(sealed.out.contains("已在本机记下操作日志的终点：第5条"), qPrintable(sealed.out + sealed.err));
    const Cli::Result before = verify(t);
    QCOMPARE(before.exitCode, 0);
    QVERIFY2(before.out.contains("操作日志完好，共5条记录；与本机记下的终点相符（第5条，"), qPrintable(before.out));

    switch (tampering) {
    case 0:
        t.exec("delete from oplog where seq > 3");
        break;
    case 1:
        t.exec("delete from oplog");
        break;
    case 2:
        appendForged(t, false);
        break;
    case 3:
        appendForged(t, true);
        break;
    case 4:
        rechainFrom(t, 2, false);
        break;
    case 5:
        rechainFrom(t, 2, true);
        break;
    case 6: {
        // Everything deleted and five entries written again by the program itself (a key of its
        // own is no help): the fifth is not the one sealed.
        t.exec("delete from oplog");
        fiveEntries(t, 12);
        break;
    }
    }
    const Cli::Result r = verify(t);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("操作日志已被其他程序改动：" + said), qPrintable(r.err));
    QCOMPARE(AuditLog::verify(t.db()).ok, false);
}

// A backup and a month close each record where the log ended; the entries they name check.
void TestLogChain::backupAndMonthCloseRecordTheEnd()
{
    TestDb t;
    addWorker(t, "0001", "张三", "01");
    addItems(t, {"基本工资"});
    WageSheet sheet(t.db());
    sheet.load({2015, 1});
    sheet.calculate(); // only a calculated month closes
    sheet.save();
    QTemporaryDir folder;
    BackupArchive::create(t.db(), folder.path(), QDateTime(QDate(2015, 1, 3), QTime(8, 0)));
    MonthClosing::close(t.db(), {2015, 1}, "admin", QDateTime(QDate(2015, 1, 31), QTime(18, 0)));

    const QList<LogKeys::Anchor> anchors = LogKeys::anchors(AuditLog::placeOf(t.db()));
    QCOMPARE(anchors.size(), 2);
    QCOMPARE(anchors[0].what, QString("数据备份"));
    QCOMPARE(anchors[0].hash, entry(t, anchors[0].seq).hash);
    QCOMPARE(entry(t, anchors[0].seq).kind, QString("backup"));
    QCOMPARE(anchors[1].what, QString("结账"));
    QCOMPARE(entry(t, anchors[1].seq).kind, QString("month-close"));
    const AuditCheck check = AuditLog::verify(t.db());
    QVERIFY2(check.ok, qPrintable(check.problem));
    QVERIFY(check.anchor.startsWith(QStringLiteral("第%1条，").arg(anchors[1].seq)));
}

// A restore brings the database's own (shorter) log back: the anchors written before it speak of
// the log it replaced and no longer count; the restore's entry is signed with this place's key.
void TestLogChain::aRestoreStartsAgainFromItsOwnLog()
{
    if (TestDb::onServer())
        QSKIP("a restore onto the server is the owner's, tested with the server's backups");
    TestDb t;
    Operators::create(t.db(), "002", "张三", "x");
    QTemporaryDir folder;
    const QString archive = BackupArchive::create(t.db(), folder.path(), QDateTime(QDate(2015, 1, 3), QTime(8, 0)));
    fiveEntries(t, 12);
    AuditLog::anchor(t.db(), "封记");
    QTest::qWait(1100); // the restore's entry has whole seconds
    QVERIFY(RestoreArchive::run(t.session(), AppPaths::databaseFileIn(t.dir()), archive));
    const AuditCheck check = AuditLog::verify(t.db());
    QVERIFY2(check.ok, qPrintable(check.problem));
    QCOMPARE(check.entries, 2);
    QVERIFY(!entry(t, 2).keyid.isEmpty());
}

// A file from before keys: its entries carry plain hashes and still check; the chain is keyed
// from the first entry written after the upgrade, and the message says from which. A plain entry
// after that one is made up.
void TestLogChain::entriesFromBeforeKeysStillCheck()
{
    if (TestDb::onServer())
        QSKIP("the keys of an SQLite file");
    TestDb t;
    Operators::create(t.db(), "002", "张三", "x");
    Operators::create(t.db(), "003", "李四", "x");
    // As the two entries were before this version: no key, plain hashes, and no key kept for them.
    QString prev;
    for (AuditRecord r : AuditLog::list(t.db(), {})) {
        r.keyid.clear();
        r.prevhash = prev;
        r.hash = AuditLog::hashOf(r);
        prev = r.hash;
        put(t, r, false);
    }
    QVERIFY(QFile::remove(QDir(LogKeys::folder()).filePath("keys")));
    Operators::create(t.db(), "004", "王五", "x");

    const Cli::Result r = verify(t);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("操作日志完好，共3条记录；第3条起有密钥签名，此前的记录只有校验链"), qPrintable(r.out));
    appendForged(t, false);
    QCOMPARE(AuditLog::verify(t.db()).problem, QString("第4条记录没有密钥签名，不是本程序写入的"));
}

// On a PC without the key (a database brought from another user or PC) the signed entries cannot
// be vouched for: said as such, never as sound.
void TestLogChain::withoutTheKeyNothingIsVouchedFor()
{
    if (TestDb::onServer())
        QSKIP("the server keeps its key itself");
    TestDb t;
    fiveEntries(t);
    QVERIFY(QFile::remove(QDir(LogKeys::folder()).filePath("keys")));
    const Cli::Result r = verify(t);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("无法校验操作日志：第1至5条记录的密钥不在本机，无法校验"), qPrintable(r.err));
    // What is written from now on gets a key of its own and checks; the earlier ones still cannot.
    Operators::create(t.db(), "007", "赵六", "x");
    const AuditCheck check = AuditLog::verify(t.db());
    QVERIFY(check.unverifiable);
    QCOMPARE(check.problem, QString("第1至5条记录的密钥不在本机，无法校验"));
}

QTEST_GUILESS_MAIN(TestLogChain)
#include "tst_logchain.moc"
