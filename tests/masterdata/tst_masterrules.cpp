/*
 * Checks the master-data rules for code tables, processes and workers: field checks, proposed next
 * codes, delete blocks, picker searches, refusal of stale writes, and audit logging. Each test
 * builds a fresh TestDb, seeds rows with insert, and calls a rule with t.db(). It then checks
 * either the returned message, where empty means accepted, or the exception type, and reads the
 * stored result back through count, scalar or the rule's own find. Data-driven tests pair a _data
 * slot that declares columns and rows with a slot of the same name that fetches them. The
 * stale-write test opens a second connection through TdmMain, so one clerk's write can land
 * between another clerk's read and save.
 */
#include "app/MainDM.h"
#include "masterdata/CodeTable.h"
#include "masterdata/PickerSearch.h"
#include "masterdata/ProcessCatalogue.h"
#include "masterdata/WorkerRoster.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/AuditLog.h"
#include "store/DBFun.h"
#include "store/RecordSet.h"
#include "store/Sql.h"
#include "store/SystemParams.h"
#include "tests/support/TestDb.h"

#include <QtTest>

using Values = QMap<QString, QString>;

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot named without that suffix.
class TestMasterRules : public QObject {
    Q_OBJECT
private slots:
    void codeRowChecks_data();
    void codeRowChecks();
    void proposedCodesShareTheSpecWidth();
    void specInUseIsNotDeleted();
    void departmentInUseIsRefusedByTheDatabase();
    void processChecks_data();
    void processChecks();
    void processSaveAndDelete();
    void addCommonProcesses_data();
    void addCommonProcesses();
    void addCommonProcessesIsAllOrNothing();
    void copyProcesses();
    void workerChecksAndSave();
    void workerLeaveDateAndDocumentKind();
    void workerDelete();
    void pickerSearches();
    void changedSinceReadIsNotWritten_data();
    void changedSinceReadIsNotWritten();
    void masterDataChangesAreLogged();
    void aLogThatCannotBeWrittenTakesTheChangeBack();
};

void TestMasterRules::codeRowChecks_data()
{
    QTest::addColumn<bool>("inserting");
    QTest::addColumn<QString>("oldCode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // Code and name are both empty, and the code message is expected, so the code check runs
    // before the name check.
    QTest::newRow("empty code first") << true << ""
                                      << ""
                                      << ""
                                      << "编码不能为空";
    QTest::newRow("empty name") << true << ""
                                << "003"
                                << ""
                                << "名称不能为空";
    // A code of one space is expected to pass, so only a truly empty code gives the empty-code
    // message.
    QTest::newRow("blank code passes") << true << ""
                                       << " "
                                       << "x"
                                       << "";
    // Code 001 is seeded by codeRowChecks, so inserting it again meets the duplicate message.
    QTest::newRow("duplicate insert") << true << ""
                                      << "001"
                                      << "x"
                                      << "编码已存在";
    QTest::newRow("new code") << true << ""
                              << "003"
                              << "x"
                              << "";
    // When editing, a code equal to oldCode is not counted as a duplicate of the row itself.
    QTest::newRow("edit keeps code") << false << "001"
                                     << "001"
                                     << "改名"
                                     << "";
    // Editing row 001 to take the seeded 002 is a duplicate, while 009 is free.
    QTest::newRow("edit to another's code") << false << "001"
                                            << "002"
                                            << "x"
                                            << "编码已存在";
    QTest::newRow("edit to a free code") << false << "001"
                                         << "009"
                                         << "x"
                                         << "";
    // Each length row is one past its limit: 21 code characters against 20, and 51 copies of one
    // character against a 50-character name.
    QTest::newRow("code too long") << true << "" << QString(21, '1') << "x"
                                   << "部门编码不能超过20个字符";
    QTest::newRow("name too long") << true << ""
                                   << "004" << QString(51, QChar(0x90e8)) << "部门名称不能超过50个字符";
}

void TestMasterRules::codeRowChecks()
{
    QFETCH(bool, inserting);
    QFETCH(QString, oldCode);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, message);
    // Every data row gets a new database holding codes 001 and 002, and the duplicate rows rely on
    // both.
    TestDb t;
    t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
    t.insert("depart", {{"bmcode", "002"}, {"bmname", "缝纫车间"}});
    const auto &spec = CodeTableSpec::departments();
    // Values maps field names to text, and CheckCodeRow returns the first failing message or an
    // empty string.
    QCOMPARE(CheckCodeRow(t.db(), spec, inserting, oldCode, Values{{"bmcode", code}, {"bmname", name}}), message);
}

void TestMasterRules::proposedCodesShareTheSpecWidth()
{
    TestDb t;
    // With no rows, the first spec code comes out padded to four digits.
    QCOMPARE(ProposedCode(t.db(), CodeTableSpec::specs()), QString("0001"));
    for (const char *c : {"0001", "0009"})
        t.insert("jjgz", {{"gzcode", c}, {"gzname", "x"}});
    // The highest code, 0009, plus one gives 10, which is padded to 0010, so the gap from 0002 to
    // 0008 is not reused.
    QCOMPARE(ProposedCode(t.db(), CodeTableSpec::specs()), QString("0010"));
    // After the width parameter is set to 3, both the common-process and department tables propose
    // three-digit codes, so they read the same width.
    WriteParam(t.db(), ParamId::SpecCodeWidth, "3");
    QCOMPARE(ProposedCode(t.db(), CodeTableSpec::commonProcesses()), QString("001"));
    QCOMPARE(ProposedCode(t.db(), CodeTableSpec::departments()), QString("001")); // pid 5
}

void TestMasterRules::specInUseIsNotDeleted()
{
    TestDb t;
    // A process row under spec 0001 makes that spec in use, while an unused spec and a department
    // both pass with an empty message.
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "01"}});
    QCOMPARE(CheckCodeRowDelete(t.db(), CodeTableSpec::specs(), "0001"), QString("正在使用，不能删除！"));
    QCOMPARE(CheckCodeRowDelete(t.db(), CodeTableSpec::specs(), "0002"), QString());
    QCOMPARE(CheckCodeRowDelete(t.db(), CodeTableSpec::departments(), "001"), QString());
}

// Workers are listed by department; deleting a department that still has workers would hide
// them, so the database refuses it (and the editor says "删除失败，正在使用！").
void TestMasterRules::departmentInUseIsRefusedByTheDatabase()
{
    TestDb t;
    t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
    t.insert("depart", {{"bmcode", "002"}, {"bmname", "空车间"}});
    t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三"}, {"bmcode", "001"}});
    // The refusal is a DbError raised by the database itself, not a message from a rule function,
    // whereas department 002 has no workers and deletes.
    QVERIFY_THROWS_EXCEPTION(DbError, t.exec("delete from depart where bmcode='001'"));
    t.exec("delete from depart where bmcode='002'");
    QCOMPARE(t.count("depart"), 1);
}

void TestMasterRules::processChecks_data()
{
    // mode is turned into EditMode by value, and the rows named for modifying use 2.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty code") << 1 << ""
                                << "裁剪"
                                << "0001" << 0.0
                                << "请填写工序代码和名称";
    QTest::newRow("empty name") << 1 << "03"
                                << ""
                                << "0001" << 0.0
                                << "请填写工序代码和名称";
    // Code 01 is seeded under spec 0001, so adding it there is a duplicate, but the next row adds
    // it under 0002 without complaint: codes are unique per spec.
    QTest::newRow("exists in spec") << 1 << "01"
                                    << "裁剪"
                                    << "0001" << 0.0
                                    << "工序代码已存在";
    QTest::newRow("same code other spec") << 1 << "01"
                                          << "裁剪"
                                          << "0002" << 0.0
                                          << "";
    // A code with a letter is refused even though its length is fine.
    QTest::newRow("not digits") << 1 << "0A"
                                << "裁剪"
                                << "0001" << 0.0
                                << "工序代码只能由数字组成";
    QTest::newRow("modify own code") << 2 << "01"
                                     << "改名"
                                     << "0001" << 0.0
                                     << "";
    QTest::newRow("too long") << 1 << QString(21, '1') << "x"
                              << "0001" << 0.0
                              << "工序代码不能超过20个字符";
    // The price edit takes ten digits at most; other callers could bring what is not a number.
    for (const double price : {qQNaN(), qInf(), -qInf()})
        QTest::addRow("price %g", price) << 1 << "03"
                                         << "裁剪"
                                         << "0001" << price << "计件单价不正确";
    QTest::newRow("a price of a million") << 1 << "03"
                                          << "裁剪"
                                          << "0001" << 1e6 << "";
}

void TestMasterRules::processChecks()
{
    QFETCH(int, mode);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, spec);
    QFETCH(double, price);
    QFETCH(QString, message);
    TestDb t;
    t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", "01"}, {"gxname", "裁剪"}});
    // The row is built in the order spec, code, name, unit, price, the same order the save calls
    // below use.
    QCOMPARE(ProcessCatalogue::check(t.db(), EditMode(mode), {spec, code, name, "件", price}), message);
}

void TestMasterRules::processSaveAndDelete()
{
    TestDb t;
    ProcessCatalogue::save(t.db(), EditMode::Add, {"0001", "01", "裁剪", "件", 0.125});
    ProcessCatalogue::save(t.db(), EditMode::Add, {"0001", "0101", "裁剪领", "件", 0.5});
    // Modify takes the row as read by find as its prior state, and the name with single quotes
    // must come back unchanged.
    ProcessCatalogue::save(t.db(), EditMode::Modify, {"0001", "01", "裁剪 '大'", "打", 1.25},
                           ProcessCatalogue::find(t.db(), "0001", "01"));
    // rows[0] is code 01, so 01 is listed ahead of 0101.
    const auto rows = ProcessCatalogue::processesOf(t.db(), "0001");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].gxname, QString("裁剪 '大'"));
    QCOMPARE(rows[0].unit, QString("打"));
    QCOMPARE(rows[0].price, 1.25);
    // Adding code 01 a second time surfaces as a DbError from the database.
    QVERIFY_THROWS_EXCEPTION(DbError, ProcessCatalogue::save(t.db(), EditMode::Add, {"0001", "01", "x", "", 0}));

    using B = ProcessCatalogue::DeleteBlock;
    // 0101 starts with 01, and 01 is reported as having children, while 0101 itself has none.
    QCOMPARE(ProcessCatalogue::deleteBlock(t.db(), "0001", "01"), B::HasChildren);
    QCOMPARE(ProcessCatalogue::deleteBlockText(B::HasChildren), QString("包含下级编码，不允许删除"));
    QCOMPARE(ProcessCatalogue::deleteBlock(t.db(), "0001", "0101"), B::None);
    // A jjdata row for spec 0001 and process 01 makes that process in use.
    t.insert("jjdata", {{"pid", 1}, {"gzcode", "0001"}, {"gxcode", "01"}});
    QCOMPARE(ProcessCatalogue::deleteBlock(t.db(), "0001", "01"), B::InUse); // in use comes first
    QCOMPARE(ProcessCatalogue::deleteBlockText(B::InUse), QString("正在使用，无法删除！"));
    // Asked again when deleting: a record entered meanwhile keeps its process.
    QVERIFY_THROWS_EXCEPTION(AppError, ProcessCatalogue::remove(t.db(), ProcessCatalogue::find(t.db(), "0001", "01")));
    // 0101 has neither children nor records, so it goes, leaving the single row 01.
    ProcessCatalogue::remove(t.db(), ProcessCatalogue::find(t.db(), "0001", "0101"));
    QCOMPARE(t.count("jjgx"), 1);
}

void TestMasterRules::addCommonProcesses_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QStringList>("expected");
    // With width 2, codes follow the highest existing code, 0102, rather than starting a new
    // two-digit run; an empty spec starts from 001 at width 3.
    QTest::newRow("after 0102") << QStringList{"01", "0101", "0102"} << "2" << QStringList{"0103", "0104"};
    QTest::newRow("empty spec") << QStringList{} << "3" << QStringList{"001", "002"};
}

void TestMasterRules::addCommonProcesses()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, width);
    QFETCH(QStringList, expected);
    TestDb t;
    // ProcessCodeWidth fixes how wide the first code is in a spec that has no processes yet.
    WriteParam(t.db(), ParamId::ProcessCodeWidth, width);
    for (const QString &c : existing)
        t.insert("jjgx", {{"gzcode", "0001"}, {"gxcode", c}, {"gxname", "x"}});
    // Names and units travel as lists, so a comma inside them shifts nothing.
    const QList<CommonProcess> chosen = {{"001", "锁边,包缝", "件"}, {"002", "熨烫", "件,套"}};
    // The returned list holds the new process codes in the order the entries were given.
    QCOMPARE(ProcessCatalogue::addCommonProcesses(t.db(), "0001", chosen), expected);
    const auto rows = ProcessCatalogue::processesOf(t.db(), "0001");
    // The two chosen entries are the last two rows, and a process added this way starts with a
    // price of 0.
    QCOMPARE(rows[rows.size() - 2].gxname, QString("锁边,包缝"));
    QCOMPARE(rows.last().unit, QString("件,套"));
    QCOMPARE(rows.last().price, 0.0);
}

void TestMasterRules::addCommonProcessesIsAllOrNothing()
{
    TestDb t;
    // 300 entries: more than any fixed-size list would hold; all arrive.
    QList<CommonProcess> many;
    for (int i = 0; i < 300; ++i)
        many.append({QString::number(i), QStringLiteral("工序%1").arg(i), "件"});
    // All 300 entries are added and all 300 new codes are returned.
    QCOMPARE(ProcessCatalogue::addCommonProcesses(t.db(), "0001", many).size(), 300);
    QCOMPARE(t.count("jjgx"), 300);
    // The new codes come from numbering, not from the entries' own codes: entry 299 gets process
    // code 300.
    QCOMPARE(t.scalar("select gxname from jjgx where gxcode='300'").toString(), QString("工序299"));

    // Codes of unequal width: after "8" come "9" and then "10", which exists. The second
    // insert fails and the first is taken back with it.
    t.insert("jjgx", {{"gzcode", "0002"}, {"gxcode", "8"}});
    t.insert("jjgx", {{"gzcode", "0002"}, {"gxcode", "10"}});
    QVERIFY_THROWS_EXCEPTION(DbError, ProcessCatalogue::addCommonProcesses(t.db(), "0002", many.mid(0, 2)));
    // Only the two seeded rows remain after the failure.
    QCOMPARE(t.scalar("select count(*) from jjgx where gzcode='0002'").toInt(), 2);

    // A highest code that is not a number gives no next code: refused, nothing added.
    t.insert("jjgx", {{"gzcode", "0003"}, {"gxcode", "A"}});
    // This failure is an AppError, raised before any insert, rather than a DbError from the
    // database.
    QVERIFY_THROWS_EXCEPTION(AppError, ProcessCatalogue::addCommonProcesses(t.db(), "0003", many.mid(0, 1)));
    QCOMPARE(t.scalar("select count(*) from jjgx where gzcode='0003'").toInt(), 1);
}

void TestMasterRules::copyProcesses()
{
    TestDb t;
    ProcessCatalogue::save(t.db(), EditMode::Add, {"0001", "01", "裁剪", "件", 0.12345});
    ProcessCatalogue::save(t.db(), EditMode::Add, {"0001", "02", "缝纫", "件", 2});
    // Every process of spec 0001 is copied under 0002, and the price keeps all five decimals.
    ProcessCatalogue::copyProcesses(t.db(), "0001", "0002");
    const auto copied = ProcessCatalogue::processesOf(t.db(), "0002");
    QCOMPARE(copied.size(), 2);
    QCOMPARE(copied[0].price, 0.12345);
    QCOMPARE(copied[1].gxname, QString("缝纫"));
    ProcessCatalogue::copyProcesses(t.db(), "0003", "0003"); // itself: nothing
    // The four rows are the two originals and their two copies.
    QCOMPARE(t.count("jjgx"), 4);
}

void TestMasterRules::workerChecksAndSave()
{
    TestDb t;
    WorkerRow w;
    w.bmcode = "001";
    // An empty code and an empty name give one shared message.
    QCOMPARE(WorkerRoster::check(t.db(), EditMode::Add, w), QString("请填写员工代码和姓名"));
    w.wkcode = "0013";
    w.wkname = "张三";
    w.sex = "女";
    w.indate = QDate(2014, 5, 6);
    w.gztp = 1;
    w.state = 1;
    // The notes value contains an apostrophe and must be stored and read back as typed.
    w.mm = "O'Neil";
    QCOMPARE(WorkerRoster::check(t.db(), EditMode::Add, w), QString());
    WorkerRoster::save(t.db(), EditMode::Add, w);
    QCOMPARE(WorkerRoster::check(t.db(), EditMode::Add, w), QString("员工代码已存在"));
    w.bmcode = "002"; // any department
    QCOMPARE(WorkerRoster::check(t.db(), EditMode::Add, w), QString("员工代码已存在"));
    // Modify with the worker's own code is not a duplicate of itself.
    QCOMPARE(WorkerRoster::check(t.db(), EditMode::Modify, w), QString());
    // Thirty-one characters are one past the 30-character phone limit.
    w.phone = QString(31, '1');
    QCOMPARE(WorkerRoster::check(t.db(), EditMode::Modify, w), QString("电话不能超过30个字符"));

    // find returns one row, which is wrapped in a list only so it can be indexed.
    const QList<WorkerRow> rows{WorkerRoster::find(t.db(), w.wkcode)};
    QCOMPARE(rows[0].gztp, 1);
    QCOMPARE(rows[0].state, 1);
    QCOMPARE(rows[0].indate, QDate(2014, 5, 6));
    QCOMPARE(rows[0].mm, QString("O'Neil"));
    // The text helpers map gztp and state values to labels, and state 7 has no label, so it gives
    // an empty string.
    QCOMPARE(WorkerRoster::wageTypeText(rows[0].gztp), QString("按月"));
    QCOMPARE(WorkerRoster::stateText(rows[0].state), QString("离职"));
    QCOMPARE(WorkerRoster::stateText(7), QString());
    // The hire date is stored as date-and-time text at midnight.
    QCOMPARE(t.scalar("select indate from worker").toString(), QString("2014-05-06 00:00:00"));
}

// The leave date belongs to a worker marked as left: the day of marking unless another is given,
// kept while the worker stays left, gone when employed again. Only the client's document kinds.
void TestMasterRules::workerLeaveDateAndDocumentKind()
{
    TestDb t;
    WorkerRow w;
    w.wkcode = "0001";
    w.wkname = "张三";
    w.bmcode = "001";
    w.indate = QDate(2014, 5, 6);
    w.zjlx = "护照";
    // Only document kinds on the accepted list pass: the first kind is refused, and the second
    // passes the kind check.
    QCOMPARE(WorkerRoster::check(t.db(), EditMode::Add, w), QString("证件类型“护照”不是扣缴端认可的类型"));
    w.zjlx = "外国护照";
    w.state = 1;
    w.lzdate = QDate(2014, 5, 5);
    // A leave date one day before the hire date is refused when the worker is marked as left.
    QCOMPARE(WorkerRoster::check(t.db(), EditMode::Add, w), QString("离职日期不能早于入职日期"));
    w.state = 0; // an employed worker's date is not kept
    WorkerRoster::save(t.db(), EditMode::Add, w);
    WorkerRow read = WorkerRoster::find(t.db(), "0001");
    QCOMPARE(read.zjlx, QString("外国护照"));
    QVERIFY(!read.lzdate.isValid());

    WorkerRow left = read;
    left.state = 1; // marked as left without a date: today
    // Modify passes the new row together with the row as it was read, which is the prior state the
    // save compares against.
    WorkerRoster::save(t.db(), EditMode::Modify, left, read);
    read = WorkerRoster::find(t.db(), "0001");
    QCOMPARE(read.lzdate, QDate::currentDate());
    left = read;
    left.lzdate = QDate(2020, 6, 30);
    WorkerRoster::save(t.db(), EditMode::Modify, left, read);
    read = WorkerRoster::find(t.db(), "0001");
    QCOMPARE(read.lzdate, QDate(2020, 6, 30));
    WorkerRow back = read;
    back.state = 0;
    WorkerRoster::save(t.db(), EditMode::Modify, back, read);
    // Going back to employed clears the stored leave date to NULL.
    QVERIFY(t.scalar("select lzdate from worker").isNull());
}

void TestMasterRules::workerDelete()
{
    TestDb t;
    for (const char *c : {"0001", "0002", "0003"})
        t.insert("worker", {{"wkcode", c}, {"wkname", "x"}, {"bmcode", "001"}});
    // A jjdata row refers to worker 0001 and a gzdata row to 0002, which makes both undeletable,
    // while 0003 is free.
    t.insert("jjdata", {{"pid", 1}, {"wkcode", "0001"}});
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0002"}});
    for (const char *c : {"0001", "0002"})
        QCOMPARE(WorkerRoster::checkDelete(t.db(), c), QString("该员工存在相关信息，不能删除"));
    QCOMPARE(WorkerRoster::checkDelete(t.db(), "0003"), QString());
    // Asked again when deleting, where nothing can come in between.
    QVERIFY_THROWS_EXCEPTION(AppError, WorkerRoster::remove(t.db(), WorkerRoster::find(t.db(), "0001")));
    WorkerRoster::remove(t.db(), WorkerRoster::find(t.db(), "0003"));
    // Only 0003 is removed, so two workers remain.
    QCOMPARE(t.count("worker"), 2);
}

void TestMasterRules::pickerSearches()
{
    TestDb t;
    t.insert("worker", {{"wkcode", "0101"}, {"wkname", "张三"}, {"state", 1}});
    t.insert("worker", {{"wkcode", "0002"}, {"wkname", "李01"}});
    t.insert("worker", {{"wkcode", "0003"}, {"wkname", "O'Hara"}});
    // An empty string and a null QString both list every worker.
    QCOMPARE(PickerSearch::workers(t.db(), "").size(), 3);
    QCOMPARE(PickerSearch::workers(t.db(), QString()).size(), 3); // no text at all: everyone
    // "01" matches worker 0101 by code, although that worker has left, and another worker by name,
    // and the test expects 0002 first.
    const auto hits = PickerSearch::workers(t.db(), "01");
    QCOMPARE(hits.size(), 2); // code or name; workers who left too
    QCOMPARE(hits[0].wkcode, QString("0002"));
    // A lone quote is searched for as plain text and matches only the name that contains it.
    const auto quoted = PickerSearch::workers(t.db(), "'");
    QCOMPARE(quoted.size(), 1);
    QCOMPARE(quoted[0].wkname, QString("O'Hara"));

    t.insert("jjgz", {{"gzcode", "0001"}, {"gzname", "衬衫"}});
    t.insert("jjgz", {{"gzcode", "0002"}, {"gzname", "长裤"}});
    // Specs match on name text, and an empty search returns both.
    QCOMPARE(PickerSearch::specs(t.db(), "衬").size(), 1);
    QCOMPARE(PickerSearch::specs(t.db(), "").size(), 2);
    t.insert("jjgxdef", {{"gxcode", "001"}, {"gxname", "锁边"}, {"unit", "件"}});
    // For a common process, the unit comes back in extra, and value(0) yields a default entry if
    // the list is empty.
    QCOMPARE(PickerSearch::commonProcesses(t.db()).value(0).extra, QString("件"));
}

// Clerk A read a worker, a process or the company name; clerk B, on another connection to the
// same file, changed or deleted it. A's save or delete would undo B's work: it is refused and
// writes nothing.
void TestMasterRules::changedSinceReadIsNotWritten_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("otherDeletes");
    QTest::addColumn<bool>("iDelete");
    // Each of worker and process gets three rows: changed then modified, changed then deleted, and
    // deleted then modified. The company name only has the changed case.
    for (const char *what : {"worker", "process"}) {
        QTest::addRow("%s changed, then modified", what) << what << false << false;
        QTest::addRow("%s changed, then deleted", what) << what << false << true;
        QTest::addRow("%s deleted, then modified", what) << what << true << false;
    }
    QTest::newRow("company name changed, then saved") << "company" << false << false;
}

void TestMasterRules::changedSinceReadIsNotWritten()
{
    QFETCH(QString, what);
    QFETCH(bool, otherDeletes);
    QFETCH(bool, iDelete);
    TestDb t;
    // These reads through t are clerk A's copies, taken before clerk B acts.
    t.insert("depart", {{"bmcode", "001"}, {"bmname", "一车间"}});
    t.insert("worker", {{"wkcode", "0001"}, {"wkname", "张三"}, {"bmcode", "001"}, {"gztp", 0}, {"state", 0}});
    t.insert("jjgz", {{"gzcode", "0001"}, {"gzname", "衬衫"}});
    ProcessCatalogue::save(t.db(), EditMode::Add, {"0001", "01", "裁剪", "件", 1.5});
    SystemParams::setCompanyName(t.db(), "甲厂");
    const WorkerRow worker = WorkerRoster::find(t.db(), "0001");
    const ProcessRow process = ProcessCatalogue::find(t.db(), "0001", "01");
    const QString company = SystemParams::companyName(t.db());

    TdmMain b;
    // ConnectDatabase must succeed, and conZt then gives B's separate connection.
    QVERIFY(b.ConnectDatabase());
    const QSqlDatabase other = b.conZt();
    if (what == "worker") {
        const WorkerRow read = WorkerRoster::find(other, "0001");
        WorkerRow changed = read;
        changed.phone = "13800000000";
        // B uses its own fresh read as the prior state, so its modify or delete goes through.
        otherDeletes ? WorkerRoster::remove(other, read) : WorkerRoster::save(other, EditMode::Modify, changed, read);
    } else if (what == "process") {
        const ProcessRow read = ProcessCatalogue::find(other, "0001", "01");
        ProcessRow changed = read;
        changed.price = 1.6;
        otherDeletes ? ProcessCatalogue::remove(other, read)
                     : ProcessCatalogue::save(other, EditMode::Modify, changed, read);
    } else {
        // The third argument is the company name B expects to find, which matches what is stored.
        SystemParams::setCompanyName(other, "乙厂", company);
    }
    // Every worker, every process and one params value are joined into a single string, so any
    // write A makes would show as a difference.
    const auto stored = [&] {
        return t.scalar("select (select group_concat(wkcode||wkname||coalesce(phone,''), ' ') from worker)||'|'||"
                        "(select group_concat(gxcode||gxname||price, ' ') from jjgx)||'|'||"
                        "(select pvalue from params where pid=8)")
            .toString();
    };
    // The snapshot is taken after B's change, so the final comparison shows whether A wrote
    // anything.
    const QString before = stored();

    // Each branch passes the row A read before B's change as the prior state, so the stored row no
    // longer matches it.
    try {
        if (what == "worker") {
            WorkerRow mine = worker;
            mine.wkname = "张三丰";
            iDelete ? WorkerRoster::remove(t.db(), worker) : WorkerRoster::save(t.db(), EditMode::Modify, mine, worker);
        } else if (what == "process") {
            ProcessRow mine = process;
            mine.gxname = "裁片";
            iDelete ? ProcessCatalogue::remove(t.db(), process)
                    : ProcessCatalogue::save(t.db(), EditMode::Modify, mine, process);
        } else {
            SystemParams::setCompanyName(t.db(), "丙厂", company);
        }
        // This is reached only if no StaleDataError was thrown.
        QFAIL("what was changed since it was read was written over");
    } catch (const StaleDataError &e) {
        QCOMPARE(e.message(), QString("记录已被其他操作员修改，请刷新"));
    }
    QCOMPARE(stored(), before);
}

namespace {
// The entries written since the first n: kind, object and detail, one text each.
QStringList entriesAfter(const QSqlDatabase &db, qsizetype n)
{
    QStringList lines;
    // An empty filter lists every entry, and indexing from n relies on entries coming back in the
    // order they were written.
    const QList<AuditRecord> log = AuditLog::list(db, {});
    for (qsizetype i = n; i < log.size(); ++i)
        lines << log[i].kind + " " + log[i].object + " " + log[i].detail;
    return lines;
}
} // namespace

// Every change to master data is logged: all fields of a row added or deleted, the fields a
// modify changed before and after (the bank account among them), nothing for a modify that
// changed nothing.
void TestMasterRules::masterDataChangesAreLogged()
{
    TestDb t;
    const QSqlDatabase db = t.db();
    t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
    t.insert("jjgz", {{"gzcode", "01"}, {"gzname", "衬衫"}});
    t.insert("jjgz", {{"gzcode", "02"}, {"gzname", "裤子"}});
    // Entries already present from seeding are counted and skipped, so only the changes below are
    // compared.
    const qsizetype start = AuditLog::list(db, {}).size();

    WorkerRow w;
    w.wkcode = "0001";
    w.wkname = "张三";
    w.bmcode = "001";
    w.sex = "男";
    w.indate = QDate(2015, 1, 3);
    w.bankacc = "6222020000000000011";
    WorkerRoster::save(db, EditMode::Add, w);
    WorkerRow changed = w;
    changed.bankacc = "6222020000000000029";
    changed.state = 1;
    WorkerRoster::save(db, EditMode::Modify, changed, w);
    // The before and after rows are identical, so this modify must leave no entry.
    WorkerRoster::save(db, EditMode::Modify, changed, changed);
    WorkerRoster::remove(db, changed);

    const ProcessRow p{"01", "01", "裁剪", "件", 0.8};
    ProcessCatalogue::save(db, EditMode::Add, p);
    ProcessRow dearer = p;
    dearer.price = 0.85;
    ProcessCatalogue::save(db, EditMode::Modify, dearer, p);
    // The common process becomes code 02 with a price of 0, and its entry names its source.
    ProcessCatalogue::addCommonProcesses(db, "01", {{"0001", "缝合", "件"}});
    // Each copied row is logged as its own add, noting the spec it was copied from.
    ProcessCatalogue::copyProcesses(db, "01", "02");
    // Process 02 under spec 02 is the copy of the common process added above.
    ProcessCatalogue::remove(db, ProcessCatalogue::find(db, "02", "02"));

    // The in-grid editors write through their record set, which hands each write to the log.
    RecordSet departs;
    // The callback gets the before and after of each written row, and LogCodeRowWrite makes an
    // add, modify or delete entry from them.
    departs.onRowWritten = [&](RecordSet &, const RecordSet::RowWrite &row) {
        LogCodeRowWrite(db, CodeTableSpec::departments(), row.before, row.after);
    };
    departs.openTable(db, "depart", "order by bmcode");
    QVERIFY(departs.append());
    departs.setValue("bmcode", "002");
    departs.setValue("bmname", "缝纫车间");
    QVERIFY(departs.post());
    QVERIFY(departs.edit());
    departs.setValue("bmname", "缝纫一车间");
    QVERIFY(departs.post());
    // The current row is still 002, so that is the row deleted and logged.
    departs.deleteRow();

    // A modify lists only the changed fields, each with old and new values, and the unchanged
    // modify of the worker leaves no line between its modify and delete.
    QCOMPARE(
        entriesAfter(db, start),
        (QStringList{
            "worker-add [0001]张三 员工姓名：张三；部门：[001]裁剪车间；性别：男；身份证号：空；学历：空；地址：空；"
            "电话：空；入职日期：2015-01-03；银行帐号：6222020000000000011；工资类型：计件；状态：在职；备注：空",
            "worker-modify [0001]张三 银行帐号：6222020000000000011 → 6222020000000000029；状态：在职 → 离职",
            "worker-delete [0001]张三 员工姓名：张三；部门：[001]裁剪车间；性别：男；身份证号：空；学历：空；地址：空；"
            "电话：空；入职日期：2015-01-03；银行帐号：6222020000000000029；工资类型：计件；状态：离职；备注：空",
            "process-add 规格01 工序[01]裁剪 工序名称：裁剪；计价单位：件；计件单价：0.8",
            "process-modify 规格01 工序[01]裁剪 计件单价：0.8 → 0.85",
            "process-add 规格01 工序[02]缝合 工序名称：缝合；计价单位：件；计件单价：0；来源：常用工序",
            "process-add 规格02 工序[01]裁剪 工序名称：裁剪；计价单位：件；计件单价：0.85；来源：复制规格01",
            "process-add 规格02 工序[02]缝合 工序名称：缝合；计价单位：件；计件单价：0；来源：复制规格01",
            "process-delete 规格02 工序[02]缝合 工序名称：缝合；计价单位：件；计件单价：0",
            "depart-add [002]缝纫车间 部门编码：002；部门名称：缝纫车间",
            "depart-modify [002]缝纫一车间 部门名称：缝纫车间 → 缝纫一车间",
            "depart-delete [002]缝纫一车间 部门编码：002；部门名称：缝纫一车间",
        }));
}

// The entry is written in the change's transaction: when it cannot be written, the change is
// not made either.
void TestMasterRules::aLogThatCannotBeWrittenTakesTheChangeBack()
{
    TestDb t;
    t.insert("jjgz", {{"gzcode", "01"}, {"gzname", "衬衫"}});
    // With oplog gone, every attempt to write a log entry fails.
    t.exec("drop table oplog");
    WorkerRow w;
    w.wkcode = "0001";
    w.wkname = "张三";
    // The worker add fails with a DbError because its log entry cannot be written.
    QVERIFY_THROWS_EXCEPTION(DbError, WorkerRoster::save(t.db(), EditMode::Add, w));
    QVERIFY_THROWS_EXCEPTION(DbError, ProcessCatalogue::save(t.db(), EditMode::Add, {"01", "01", "裁剪", "件", 1}));
    RecordSet specs;
    specs.onRowWritten = [&](RecordSet &, const RecordSet::RowWrite &row) {
        LogCodeRowWrite(t.db(), CodeTableSpec::specs(), row.before, row.after);
    };
    specs.openTable(t.db(), "jjgz", "order by gzcode");
    QVERIFY(specs.append());
    specs.setValue("gzcode", "02");
    specs.setValue("gzname", "裤子");
    // post fails because the onRowWritten callback's log write throws.
    QVERIFY_THROWS_EXCEPTION(DbError, specs.post());
    // No worker or process was kept, and jjgz holds only its seeded row, so each failed log write
    // also took back its row.
    QCOMPARE(t.count("worker") + t.count("jjgx"), 0);
    QCOMPARE(t.count("jjgz"), 1);
}

// QTEST_GUILESS_MAIN supplies a main that runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestMasterRules)
#include "tst_masterrules.moc"
