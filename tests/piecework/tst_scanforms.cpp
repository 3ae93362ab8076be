#include "app/Forms.h"
#include "masterdata/Teams.h"
#include "piecework/Scan.h"
#include "piecework/ScanCodes.h"
#include "shell/MainFrm.h"
#include "shell/Msg.h"
#include "tests/piecework/ScanFixture.h"
#include "tests/support/GridDriver.h"
#include "tests/support/WindowDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

namespace {

// What a scanner does: the code's keys, then Enter.
void scan(QLineEdit *line, const QString &code)
{
    QTest::keyClicks(line, code);
    QTest::keyClick(line, Qt::Key_Return);
}

QString label(TfrmScan *w, const char *name)
{
    return w->findChild<QLabel *>(name)->text();
}

} // namespace

class TestScanForms : public QObject {
    Q_OBJECT
private slots:
    void scansAtTheStation();
};

// The window opened by its command; scans typed into the real input line: the worker shown
// large, records saved and listed, each refusal in red with nothing saved, the line empty and
// focused after every scan; Ctrl+Z asked (default 否) and logged.
void TestScanForms::scansAtTheStation()
{
    TestDb t;
    SeedOrder(t);
    t.insert("worker", {{"wkcode", "0009"}, {"wkname", "赵六"}, {"bmcode", "01"}, {"state", 1}});
    AddRecord(t, 1, "2015-01-03", "02", "01", "0001", 1.2, 10, 12); // typed earlier that day
    TfrmMain main(t.session(), AppForms(t.session()));
    QVERIFY(showActive(&main));
    auto *w = openByCommand<TfrmScan>(main, "mnuScan");
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("扫码录入"));
    QLineEdit *line = w->codeEdit();
    QTRY_COMPARE(QApplication::focusWidget(), line);
    QCOMPARE(label(w, "lblWorker"), QString("未选员工"));
    Msg::Script msg;

    const auto refused = [&](const QString &code, const QString &why) {
        const int records = t.count("jjdata");
        scan(line, code);
        QCOMPARE(w->messageText(), why);
        QVERIFY(w->messageIsRefusal());
        QCOMPARE(t.count("jjdata"), records);
        QCOMPARE(line->text(), QString());
        QCOMPARE(QApplication::focusWidget(), line);
    };

    refused(ScanCodes::stub(101, "01"), "请先扫描员工卡，再扫描菲票");
    refused(ScanCodes::card("0009"), "员工[0009]赵六已离职，不能扫码录入");

    scan(line, ScanCodes::card("0001"));
    QVERIFY(!w->messageIsRefusal());
    QCOMPARE(label(w, "lblWorker"), QString("[0001] 张三"));
    QCOMPARE(label(w, "lblDept"), QString("裁剪车间"));
    QCOMPARE(label(w, "lblToday"), QString("今日 1 条\n金额 12.00"));
    QCOMPARE(QApplication::focusWidget(), line);

    scan(line, ScanCodes::stub(101, "01"));
    QCOMPARE(w->messageText(), QString("已保存：[0001]张三 生产单A001 第1扎 [01]裁剪 数量20 金额30.00"));
    QVERIFY(!w->messageIsRefusal());
    QCOMPARE(label(w, "lblToday"), QString("今日 2 条\n金额 42.00"));
    scan(line, ScanCodes::stub(103, "02"));
    QCOMPARE(label(w, "lblToday"), QString("今日 3 条\n金额 56.00"));
    QTableWidget *list = w->recordList();
    QCOMPARE(list->rowCount(), 2);
    QStringList newest;
    for (int c = 1; c < list->columnCount(); ++c)
        newest << list->item(0, c)->text();
    QCOMPARE(newest, QStringList({"[0001]张三", "A001", "3", "[01]衬衫", "[02]缝制", "7", "2.00", "14.00"}));
    QCOMPARE(t.scalar("select count(*) from jjdata where orderno = 'A001' and wkcode = '0001'").toInt(), 2);

    const QString misread = ScanCodes::stub(102, "01").chopped(1) + (ScanCodes::stub(102, "01").endsWith('1') ? "2" : "1");
    refused(misread, "条码校验不符：" + misread + "，请重新扫描");
    refused("hello", "不是菲票或员工卡的条码：hello");
    refused(ScanCodes::stub(404, "01"), "菲票上的扎（编号404）不存在");
    refused(ScanCodes::stub(101, "07"), "产品规格[01]衬衫的工序目录中已没有工序07");
    scan(line, ScanCodes::stub(101, "01"));
    QVERIFY(w->messageIsRefusal());
    QVERIFY2(w->messageText().startsWith("该工序已由 张三 于 2") && w->messageText().endsWith(" 领取"),
             qPrintable(w->messageText()));
    QCOMPARE(list->rowCount(), 2);
    QVERIFY(msg.messages.isEmpty()); // said on the window, no box to click away

    // Ctrl+Z in the input line: asked, 否 by default; 否 keeps the record.
    QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(msg.messages.size(), 1);
    QCOMPARE(msg.messages[0].text, QString("撤销本窗口的最后一条扫码记录吗？\n[0001]张三 生产单A001 第3扎 [02]缝制 数量7 金额14.00"));
    QCOMPARE(msg.messages[0].defaultButton, Msg::Default::No);
    QCOMPARE(t.count("jjdata"), 3);
    msg.answer(true);
    QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.count("jjdata"), 2);
    QCOMPARE(t.scalar("select count(*) from jjclaim where bundleid = 103").toInt(), 0);
    QCOMPARE(t.scalar("select count(*) from oplog where kind = 'piece-delete' and detail like '%撤销扫码%'").toInt(), 1);
    QCOMPARE(list->rowCount(), 1);
    QCOMPARE(label(w, "lblToday"), QString("今日 2 条\n金额 42.00"));
    QCOMPARE(QApplication::focusWidget(), line);

    // A team's card: the team and its members shown; a stub saves a team record, Ctrl+Z takes
    // it back whole.
    Teams::save(t.db(), EditMode::Add, TeamRow{"T1", "裁剪组", {{"0001", 1}, {"0002", 1}}});
    scan(line, ScanCodes::teamCard("T1"));
    QCOMPARE(w->messageText(), QString("当前班组：[T1]裁剪组（2人）"));
    QCOMPARE(label(w, "lblWorker"), QString("班组 [T1] 裁剪组"));
    QCOMPARE(label(w, "lblDept"), QString("班组成员：[0001]张三、[0002]李四"));
    QCOMPARE(label(w, "lblToday"), QString("今日 0 条\n金额 0.00"));
    scan(line, ScanCodes::stub(102, "01"));
    QCOMPARE(w->messageText(), QString("已保存：[T1]裁剪组 生产单A001 第2扎 [01]裁剪 数量20 金额30.00（平均分配，2人）"));
    QCOMPARE(list->item(0, 1)->text(), QString("[T1]裁剪组"));
    QCOMPARE(t.scalar("select count(*) from jjdata where teamid > 0 and je = 15").toInt(), 2);
    msg.answer(true);
    QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(msg.last(), QString("撤销本窗口的最后一条扫码记录吗？\n[T1]裁剪组 生产单A001 第2扎 [01]裁剪 数量20 金额30.00"));
    QCOMPARE(t.count("teamrec"), 0);
    QCOMPARE(t.count("jjdata"), 2);
    QCOMPARE(label(w, "lblToday"), QString("今日 0 条\n金额 0.00"));

    // A closed month refuses the next stub.
    t.insert("gzyf", {{"xyear", 2015}, {"xmonth", 1}, {"ver", 0}, {"state", 1}});
    refused(ScanCodes::stub(102, "01"), "2015-01已结账，不能扫码录入");

    // Nothing is left unsaved: Esc closes the window.
    QTest::keyClick(line, Qt::Key_Escape);
    QTRY_VERIFY(main.mdiArea()->subWindowList().isEmpty());
}

QTEST_MAIN(TestScanForms)
#include "tst_scanforms.moc"
