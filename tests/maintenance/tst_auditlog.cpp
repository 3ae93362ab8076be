// The operation log: what each kind of change leaves in it, that an entry and its change stand or
// fall together, that another program's edits break the chain where --verify says, the command
// line's filters, restore, and the window.

#include "maintenance/BackupArchive.h"
#include "maintenance/DataInitialiser.h"
#include "maintenance/OpLog.h"
#include "maintenance/RestoreArchive.h"
#include "piecework/PieceworkImport.h"
#include "piecework/PieceworkRecords.h"
#include "shell/DataGrid.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/AuditLog.h"
#include "store/Operators.h"
#include "store/SystemParams.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/piecework/PieceworkFixture.h"
#include "tests/support/CliRun.h"
#include "tests/support/FormDriver.h"
#include "tests/support/WindowDriver.h"
#include "tests/wages/WageFixture.h"
#include "wages/MonthCarry.h"
#include "wages/WageSheet.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// kind text | object | detail, one line per entry.
QStringList entries(const QSqlDatabase &db, const AuditFilter &filter = {})
{
    // Builds one line per entry in the order AuditLog::list returns them, so a single QCOMPARE
    // checks the log's content and order together. The kind goes through textOfKey, so lines show
    // the kind's text and not the stored key that SQL queries below match, such as 'restore'.
    QStringList lines;
    for (const AuditRecord &r : AuditLog::list(db, filter))
        lines << AuditLog::textOfKey(r.kind) + " | " + r.object + " | " + r.detail;
    return lines;
}

QString sqlite3()
{
    // An empty path means no sqlite3 program was found; verifyFindsAnotherProgramsEdits then fails
    // instead of skipping.
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

} // namespace

class TestAuditLog : public QObject {
    Q_OBJECT
private slots:
    void changesAreLogged();
    void wageSaveNamesTypedValues();
    void entryAndChangeStandOrFallTogether();
    void verifyFindsAnotherProgramsEdits_data();
    void verifyFindsAnotherProgramsEdits();
    void commandLineFilters();
    void restoredDatabaseBringsItsOwnLog();
    void window();
};

// Makes one change of each kind through the public operations, then compares the whole log at
// once, so a missing, extra or reordered entry fails the test.
void TestAuditLog::changesAreLogged()
{
    TestDb t;
    SeedMasterData(t);
    const QSqlDatabase db = t.db();

    WageItem item = WageItems::add(db, WageItem{0, QString(), "基本工资", 0, "0"});
    // The rename is logged under the old name, and the later removal under the new one, 底薪, as the
    // expected list shows.
    WageItems::modify(db, WageItem{item.xh, item.fname, "底薪", 0, "0"}, item);
    const int gs = Formulas::add(db, FormulaRow{0, "f1", {}, "100", {}, {}, {}});
    const FormulaRow formula = Formulas::find(db, gs);
    Formulas::modify(db, FormulaRow{0, "f1", {}, "120", {}, "JSl>0", {}}, formula);
    // The formula is found again so its removal entry records the modified text 120 and its
    // condition.
    Formulas::remove(db, Formulas::find(db, gs));
    WageItems::remove(db, WageItems::find(db, item.xh));

    Operators::create(db, "002", "张三", "secret-1");
    QVERIFY(Operators::changePassword(db, "张三", "secret-1", "secret-2"));
    Roles::saveGrants(db, "张三", {1001, 1301}, {});
    Roles::saveGrants(db, "张三", {}, {1301});
    Operators::remove(db, "002");
    // Both the failed and the successful sign-in of operator 001 are expected under admin; the
    // wrong password must leave no trace in the log, which the secret check below also covers for
    // the passwords used here.
    QVERIFY(!Operators::signIn(db, "001", "wrong"));
    QVERIFY(Operators::signIn(db, "001", QString()));
    // The entry's old value comes from the second argument, here the current name read back.
    SystemParams::setCompanyName(db, "示范厂", SystemParams::companyName(db));

    PieceworkRow row{0, QDate(2015, 1, 3), "01", "01", "0001", 1.5, 10, 0, {}};
    // save returns the row with its assigned pid, which names the object 计件记录<pid> in the three
    // entries below.
    row = PieceworkRecords::save(db, EditMode::Add, row, "admin");
    PieceworkRow changed = row;
    changed.sl = 12;
    // Passing the previous row lets the entry list only what changed: quantity 10 → 12, and with
    // price 1.5 the amount 15 → 18.
    changed =
        PieceworkRecords::save(db, EditMode::Modify, changed, "admin", PieceworkRecords::StoredAmount::Computed, row);
    PieceworkRecords::remove(db, changed);

    // The earlier record is already removed, so the initialisation entry reports exactly one
    // jjdata row, this one.
    AddRecord(t, 99, "2015-01-04", "01", "01", "0002", 2, 1, 2);
    DataInitialiser::Choice clear;
    clear.wages = false; // piece-work only
    DataInitialiser::run(db, clear);

    const QString pid = QString::number(row.pid);
    QCOMPARE(
        entries(db),
        QStringList({"增加工资项目 | [f1]基本工资 | 数值型", "修改工资项目 | [f1]基本工资 | 项目名称：基本工资 → 底薪",
                     "增加公式 | 公式1（f1） | f1 = 100", "修改公式 | 公式1（f1） | 公式：100 → 120；条件：空 → JSl>0",
                     "删除公式 | 公式1（f1） | f1 = 120；条件：JSl>0",
                     "删除工资项目 | [f1]底薪 | 数值型；该列及其公式一并删除", "创建操作员 | 张三 | 编号：002",
                     "修改密码 | 张三 | ", "设定权限 | 张三 | 授予：计件数据录入、计件数据查询",
                     "设定权限 | 张三 | 收回：计件数据查询", "删除操作员 | 张三 | 编号：002", "登录失败 | admin | ",
                     "登录 | admin | ", "参数设置 | 参数 | 使用单位：空 → 示范厂",
                     "增加计件数据 | 计件记录" + pid +
                         " | 日期：2015-01-03；员工：0001；产品规格：01；工序：01；单价：1.5；数量：10；金额：15",
                     "修改计件数据 | 计件记录" + pid + " | 数量：10 → 12；金额：15 → 18",
                     "删除计件数据 | 计件记录" + pid +
                         " | 日期：2015-01-03；员工：0001；产品规格：01；工序：01；单价：1.5；数量：12；金额：18",
                     "数据初始化 | 数据初始化 | 计件数据（jjdata 1行，repriceline 0行，reprice 0行，jjclaim 0行，jjbundle 0行，jjorder 0行，teamrec 0行）"}));
    // Who acted: the signed-in operator; no password in any form.
    QCOMPARE(t.scalar("select count(*) from oplog where opername <> 'admin'").toInt(), 0);
    // Neither password used above may appear in any entry's detail or object.
    QCOMPARE(t.scalar("select count(*) from oplog where detail like '%secret%' or obj like '%secret%'").toInt(), 0);
    // The chain of hashes still holds after every kind of write.
    QVERIFY(AuditLog::verify(db).ok);
}

// One entry per save however many values: the calculation by its count, the typed values with
// what they were; regeneration and carrying say what they did.
void TestAuditLog::wageSaveNamesTypedValues()
{
    TestDb t;
    addWorker(t, "0001", "张三", "01");
    addWorker(t, "0002", "李四", "01");
    addItems(t, {"基本工资", "应发"});
    addFormula(t, "f2", "f1*2");
    // Emptied so the expected list holds only what the sheet and the carry write.
    t.exec("delete from oplog");

    WageSheet sheet(t.db());
    sheet.load({2015, 1});
    sheet.setValue(1, 0, 800);
    // The entry records the change from the loaded 0, not from the intermediate 800.
    sheet.setValue(1, 0, 900); // typed twice: from what it was to what is saved
    // Only one value changes here: 李四's f2 goes from 0 to 1800, while 张三's stays 0 * 2 = 0, hence
    // the count of 1.
    sheet.calculate();
    sheet.save();
    sheet.setValue(0, 0, 500);
    // Row 0 ends where it started, so the second save writes no entry; the expected list has a
    // single 工资保存.
    sheet.setValue(0, 0, 0); // back to what it was: not a change
    sheet.save();
    sheet.regenerate({2015, 1}, sheet.version());
    QCOMPARE(MonthCarry::carry(t.db(), {2015, 1}, {2015, 2}, false, 0), 2);

    QCOMPARE(
        entries(t.db()),
        QStringList({"工资计算 | 2015-01 | 2名员工；计算改变1个数值；[0002]李四 基本工资：0 → 900",
                     "工资保存 | 2015-01 | 2名员工", "重新生成工资数据 | 2015-01 | 删除2条工资记录后按员工名册重新生成",
                     "工资结转 | 2015-01 → 2015-02 | 复制2条工资记录"}));
}

void TestAuditLog::entryAndChangeStandOrFallTogether()
{
    TestDb t;
    SeedMasterData(t);
    const PieceworkRow row{0, QDate(2015, 1, 3), "01", "01", "0001", 1.5, 10, 0, {}};

    // The entry cannot be written: the change goes too.
    t.exec("create trigger tr_no_log before insert on oplog begin select raise(abort, 'log refused'); end");
    QVERIFY_THROWS_EXCEPTION(DbError, PieceworkRecords::save(t.db(), EditMode::Add, row, "admin"));
    QCOMPARE(t.count("jjdata"), 0);
    // Dropped so the next part tests only a failing change, not a refused entry.
    t.exec("drop trigger tr_no_log");

    // The change fails before its entry is written (the import writes it last): no entry either.
    t.exec("create trigger tr_no_0003 before insert on jjdata when new.wkcode = '0003'"
           " begin select raise(abort, 'refused'); end");
    // Only the 0003 row is refused, and only at write time; the 0001 row must not survive, and no
    // import entry is written.
    QTemporaryDir dir;
    const QString file = dir.filePath("rows.csv");
    Fixture::writeFile(file, "日期,员工代码,产品规格,工序名称,数量,单价\n2015-01-03,0001,衬衫,裁剪,10,\n"
                             "2015-01-03,0003,衬衫,裁剪,8,\n");
    ImportReport report = PieceworkImport::dryRun(t.db(), file);
    // The dry run accepts both rows, so the refusal comes from the database during the write.
    QCOMPARE(report.refused, 0);
    QVERIFY_THROWS_EXCEPTION(DbError, PieceworkImport::write(t.db(), report, "admin", false));
    QCOMPARE(t.count("jjdata"), 0);
    QCOMPARE(t.count("oplog"), 0);

    t.exec("drop trigger tr_no_0003");
    report = PieceworkImport::dryRun(t.db(), file);
    // With the trigger gone, the same file writes both rows and one entry naming the file path.
    QCOMPARE(PieceworkImport::write(t.db(), report, "admin", false), 2);
    QCOMPARE(entries(t.db()), QStringList{"导入计件数据 | " + file + " | 导入2行"});
}

void TestAuditLog::verifyFindsAnotherProgramsEdits_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    // Five entries, one per operator created in the test; an untouched log exits 0 with the count
    // on standard output.
    QTest::newRow("untouched") << "select 1" << 0 << "操作日志完好，共5条记录";
    QTest::newRow("changed") << "update oplog set detail = '编号：009' where seq = 2" << 1 << "第2条记录被改动";
    QTest::newRow("time changed") << "update oplog set dt = '2001-01-01 00:00:00' where seq = 4" << 1
                                  << "第4条记录被改动";
    QTest::newRow("deleted") << "delete from oplog where seq = 3" << 1 << "第3条记录被删除";
    QTest::newRow("two deleted") << "delete from oplog where seq in (2, 3)" << 1 << "第2至3条记录被删除";
    // The copied prevhash and hash belong to entry 5, so a sixth row built from them cannot extend
    // the chain.
    QTest::newRow("inserted at the end")
        << "insert into oplog select 6, dt, opername, kind, obj, '伪造', prevhash, hash, keyid from oplog where seq = 5" << 1
        << "第6条记录是插入的";
    // The gap left by entry 3 is filled with a copy of entry 2; verify reports an insertion rather
    // than a deletion.
    QTest::newRow("inserted in a gap")
        << "delete from oplog where seq = 3;"
           " insert into oplog select 3, dt, opername, kind, obj, '伪造', prevhash, hash, keyid from oplog where seq = 2"
        << 1 << "第3条记录是插入的";
}

void TestAuditLog::verifyFindsAnotherProgramsEdits()
{
    QFETCH(QString, sql);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    if (sqlite3().isEmpty())
        QFAIL("the sqlite3 program is needed (package sqlite3)");
    TestDb t;
    // A fresh TestDb gets exactly these five entries, seq 1 to 5, as the count checks.
    for (const char *no : {"002", "003", "004", "005", "006"})
        Operators::create(t.db(), no, QStringLiteral("操作员") + no, "x");
    QCOMPARE(t.count("oplog"), 5);

    // The edit goes through a separate sqlite3 process, outside the program's own code; its exit
    // code is checked so a bad statement is not taken for a detected edit.
    const Cli::Result edit = Cli::runProgram(sqlite3(), {AppPaths::databaseFileIn(t.dir()), sql});
    QVERIFY2(edit.exitCode == 0, qPrintable(edit.err));
    const Cli::Result r = Cli::run({"audit", "--verify", "--dir", t.dir()});
    QCOMPARE(r.exitCode, exitCode);
    // A sound log is reported on standard output, a broken one on standard error.
    QVERIFY2((exitCode == 0 ? r.out : r.err).contains(said), qPrintable(r.out + r.err));
    QCOMPARE(AuditLog::verify(t.db()).ok, exitCode == 0);
}

void TestAuditLog::commandLineFilters()
{
    TestDb t;
    SeedMasterData(t);
    PieceworkRecords::save(t.db(), EditMode::Add, {0, QDate(2015, 1, 3), "01", "01", "0001", 1.5, 10, 0, {}}, "admin");
    // The listing below has two entries, so this sign-in writes none; the creation after it is
    // logged under 张三.
    t.session().signIn("张三", QDate(2015, 1, 3));
    Operators::create(t.db(), "002", "李四", "x");
    // Entry 1 is moved to 09:00 on the 3rd: the listing still exits 0, and the date cases depend
    // on it, since --to 2015-01-03 takes in 09:00 of that day while --to 2015-01-02 finds nothing.
    t.exec("update oplog set dt = '2015-01-03 09:00:00' where seq = 1"); // the chain breaks; filters still work

    const Cli::Result all = Cli::run({"audit", "--dir", t.dir()});
    QCOMPARE(all.exitCode, 0);
    QStringList lines = all.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QString("序号,时间,操作员,类别,对象,内容"));
    QVERIFY(lines[2].endsWith(",张三,创建操作员,李四,编号：002"));

    const struct {
        QStringList args;
        int seq; // the one entry found, 0 for none
    } cases[] = {
        {{"--kind", "piece-add"}, 1}, {{"--kind", "创建操作员"}, 2},
        {{"--by", "张三"}, 2},        {{"--from", "2015-01-01", "--to", "2015-01-03"}, 1},
        {{"--to", "2015-01-02"}, 0},  {{"--text", "0001"}, 1},
    };
    // Each case expects the header plus at most one row, identified by the seq at its start.
    for (const auto &c : cases) {
        const Cli::Result r = Cli::run(QStringList{"audit", "--dir", t.dir()} + c.args);
        QCOMPARE(r.exitCode, 0);
        lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), c.seq ? 2 : 1);
        if (c.seq)
            QVERIFY2(lines[1].startsWith(QString::number(c.seq) + ","), qPrintable(c.args.join(' ')));
    }
    // An unknown kind exits with 2, apart from the 1 used for failures.
    const Cli::Result bad = Cli::run({"audit", "--kind", "nonsense", "--dir", t.dir()});
    QCOMPARE(bad.exitCode, 2);
    QVERIFY(bad.err.contains("--kind 不是有效的类别：nonsense"));
}

// A restored database brings its own log; the restore is its last entry, written into it before
// it took the database's place. What happened since the backup stays in the kept copy's log.
void TestAuditLog::restoredDatabaseBringsItsOwnLog()
{
    TestDb t;
    Operators::create(t.db(), "002", "张三", "x");
    QTemporaryDir folder;
    // The archive holds the log with only 张三's creation.
    const QString archive = BackupArchive::create(t.db(), folder.path(), QDateTime(QDate(2015, 1, 3), QTime(8, 0)));
    Operators::create(t.db(), "003", "李四", "x");
    QVERIFY(RestoreArchive::run(t.session(), AppPaths::databaseFileIn(t.dir()), archive));

    const QStringList kept = RestoreArchive::keptCopies(AppPaths::databaseFileIn(t.dir()));
    QCOMPARE(kept.size(), 1);
    // 李四's creation is missing, as the restored log ends with the restore entry naming the archive
    // and the kept copy.
    QCOMPARE(entries(t.db()),
             QStringList({"创建操作员 | 张三 | 编号：002",
                          "数据恢复 | " + archive + " | 原数据库保存为 " + QFileInfo(kept.first()).fileName()}));
    QCOMPARE(t.scalar("select opername from oplog where kind = 'restore'").toString(), QString("admin"));
    // The restore entry links onto the restored log's last entry, so the chain verifies.
    QVERIFY(AuditLog::verify(t.db()).ok);
    // The kept copy still holds 李四.
    QVERIFY(Fixture::fileContent(kept.first()).contains("李四"));
}

void TestAuditLog::window()
{
    TestDb t;
    Operators::create(t.db(), "002", "张三", "x");
    Operators::create(t.db(), "003", "李四", "x");
    t.session().signIn("张三", QDate(2015, 1, 3));
    Operators::remove(t.db(), "003");
    t.exec("update oplog set dt = '2015-01-02 10:00:00' where seq = 1");
    // Entry 1 falls on the 2nd, the creation of 003 and its removal by 张三 on the 3rd.
    t.exec("update oplog set dt = '2015-01-03 10:00:00' where seq > 1");

    TfrmOpLog w(t.session());
    w.show();
    auto *from = child<QDateEdit>(&w, "edtSDT");
    // Starting at 2015-01-01, the range takes in all three entries.
    QCOMPARE(from->date(), QDate(2015, 1, 1));
    tool(w, "btnQuery");
    DataGrid *grid = w.logGrid();
    QCOMPARE(grid->model()->rowCount(), 3);
    QCOMPARE(grid->cellText(2, grid->columnIndex("kind")), QString("删除操作员"));
    QCOMPARE(grid->cellText(2, grid->columnIndex("opername")), QString("张三"));

    // Only what a filter lets through, typed and chosen by keyboard.
    QTest::keyClicks(child<QLineEdit>(&w, "edtText"), "002");
    tool(w, "btnQuery");
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->cellText(0, grid->columnIndex("obj")), QString("张三"));
    child<QLineEdit>(&w, "edtText")->clear();
    auto *kind = child<QComboBox>(&w, "cboKind");
    kind->setFocus();
    // Chosen by keyboard only: Down is pressed until the kind shows.
    while (kind->currentText() != "删除操作员")
        QTest::keyClick(kind, Qt::Key_Down);
    tool(w, "btnQuery");
    QCOMPARE(grid->model()->rowCount(), 1);
    // Home brings the first item back; the query below then finds both entries of the 3rd, so that
    // item does not filter by kind.
    QTest::keyClick(kind, Qt::Key_Home);
    from->setFocus();
    // End selects the last section, and the two Up presses move the start from the 1st to the 3rd.
    QTest::keyClick(from, Qt::Key_End);
    QTest::keyClick(from, Qt::Key_Up);
    QTest::keyClick(from, Qt::Key_Up); // from 2015-01-03: the first entry is left out
    tool(w, "btnQuery");
    QCOMPARE(grid->model()->rowCount(), 2);

    Msg::Script s;
    tool(w, "btnVerify");
    // The date written into entry 1 above breaks its hash, so verify names entry 1.
    QCOMPARE(s.last(), QString("操作日志已被其他程序改动：第1条记录被改动"));
}

QTEST_MAIN(TestAuditLog)
#include "tst_auditlog.moc"
