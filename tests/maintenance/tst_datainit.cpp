// 数据初始化: which tables each tick empties, what always stays, the refusals, the question, the
// one transaction, the windows closed first, a database open in another program, and jjgz-cli init.

#include "app/Forms.h"
#include "maintenance/DataInitialiser.h"
#include "maintenance/Init.h"
#include "shell/MainFrm.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/Schema.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "wages/WageSheet.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

namespace {

const char *const kBoxes[] = {"chkOper", "chkGzgx", "chkGzxm", "chkBm", "chkUser", "chkJj", "chkGz"};

QMap<QString, int> counts(TestDb &t)
{
    QMap<QString, int> n;
    for (const QString &table : Schema::tableNames())
        n[table] = t.count(table);
    return n;
}

// Sets the boxes to the ticks given, by clicking those that differ.
void tick(QDialog &dialog, const QStringList &ticked)
{
    for (const char *name : kBoxes) {
        auto *box = child<QCheckBox>(&dialog, name);
        if (box->isChecked() != ticked.contains(QString::fromLatin1(name)))
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); // on the box itself
        QCOMPARE(box->isChecked(), ticked.contains(QString::fromLatin1(name)));
    }
}

} // namespace

class TestDataInit : public QObject {
    Q_OBJECT
private slots:
    void startState();
    void clear_data();
    void clear();
    void refusals_data();
    void refusals();
    void failureDeletesNothing();
    void sheetLoadedBeforeCannotSaveBack();
    void keys();
    void windowsClosedAndOpenElsewhereRefused();
    void commandLine();
};

void TestDataInit::startState()
{
    TestDb t;
    TfrmInit dialog(t.session());
    QVERIFY(showActive(&dialog));
    QCOMPARE(dialog.windowTitle(), QString("数据初始化"));
    // In tab order.
    QStringList captions, ticked;
    child<QCheckBox>(&dialog, "chkOper")->setFocus();
    for (int i = 0; i < 7; ++i) {
        auto *box = qobject_cast<QCheckBox *>(QApplication::focusWidget());
        QVERIFY(box);
        captions << box->objectName() + ":" + box->text();
        if (box->isChecked())
            ticked << box->objectName();
        QTest::keyClick(box, Qt::Key_Tab);
    }
    QCOMPARE(captions, (QStringList{"chkOper:操作员、权限", "chkGzgx:产品规格、工序", "chkGzxm:工资项目及公式",
                                    "chkBm:部门设置", "chkUser:员工档案", "chkJj:计件数据", "chkGz:工资数据"}));
    QCOMPARE(ticked, (QStringList{"chkJj", "chkGz"}));
    QCOMPARE(child<QPushButton>(&dialog, "btnYes")->text(), QString("清空"));
    QCOMPARE(child<QPushButton>(&dialog, "btnCancel")->text(), QString("取消"));
}

// A wage sheet open since before the clearing must not write its rows back into the emptied month.
void TestDataInit::sheetLoadedBeforeCannotSaveBack()
{
    for (const bool items : {false, true}) {
        TestDb t;
        Fixture::seed(t);
        WageSheet sheet(t.db());
        sheet.load({2015, 1});
        QVERIFY(sheet.rowCount() > 0);
        DataInitialiser::Choice choice;
        choice.wageItems = items;
        choice.wages = !items;
        choice.piecework = false;
        DataInitialiser::run(t.db(), choice);
        QVERIFY_THROWS_EXCEPTION(StaleDataError, sheet.save());
        QCOMPARE(t.scalar("select count(*) from gzxm_m").toInt(), 0);
    }
}

void TestDataInit::clear_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QStringList>("emptied");
    QTest::newRow("start ticks") << QStringList{"chkJj", "chkGz"} << QStringList{"jjdata", "gzxm_m", "gzdata"};
    QTest::newRow("operators") << QStringList{"chkOper"} << QStringList{"rolelist"};
    QTest::newRow("specs and processes") << QStringList{"chkGzgx"} << QStringList{"jjgz", "jjgx", "jjgxdef"};
    QTest::newRow("wage items") << QStringList{"chkGzxm"} << QStringList{"gzxm_m", "gzxm"};
    // Who was registered with the tax client goes with the workers.
    QTest::newRow("departments with workers") << QStringList{"chkBm", "chkUser"}
                                              << QStringList{"depart", "worker", "taxperson"};
    QTest::newRow("everything") << QStringList{"chkOper", "chkGzgx", "chkGzxm", "chkBm", "chkUser", "chkJj", "chkGz"}
                                << QStringList{"rolelist", "jjgz",   "jjgx",   "jjgxdef", "gzxm_m",
                                               "gzxm",     "depart", "worker", "jjdata",  "gzdata", "taxperson"};
}

void TestDataInit::clear()
{
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, emptied);
    TestDb t;
    Fixture::seed(t);
    // The administrator in other capitals is the administrator all the same.
    t.exec("update operator set opername = 'ADMIN' where opername = 'admin'");
    const QMap<QString, int> before = counts(t);

    TfrmInit dialog(t.session());
    dialog.show();
    tick(dialog, ticked);
    for (int round = 1; round <= 2; ++round) { // a second press deletes nothing and succeeds
        Msg::Script s;
        s.answer(true);
        click(&dialog, "btnYes");
        QCOMPARE(s.texts(), (QStringList{"确定要清空所选数据吗？", "数据初始化成功"}));
        QCOMPARE(s.messages[0].caption, QString("询问"));
        QCOMPARE(s.messages[1].caption, QString("提示"));
        QCOMPARE(s.messages[1].icon, Msg::Icon::Information);
        QVERIFY(dialog.isVisible());

        QMap<QString, int> expected = before;
        for (const QString &table : emptied)
            expected[table] = 0;
        if (ticked.contains("chkOper"))
            expected["operator"] = 1;
        // The fixture's one wage month keeps its version row, moved on past any sheet loaded before.
        if (ticked.contains("chkGz") || ticked.contains("chkGzxm"))
            expected["gzyf"] = 1;
        QCOMPARE(counts(t), expected);
    }
    if (ticked.contains("chkOper"))
        QCOMPARE(t.scalar("select opername from operator").toString(), QString("ADMIN"));
    // Wage item columns stay, so do formulas and parameters.
    QCOMPARE(t.scalar("select count(*) from pragma_table_info('gzdata') where name = 'f1'").toInt(), 1);
}

void TestDataInit::refusals_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("nothing ticked") << QStringList{} << true << QStringList{"请选择数据项目"};
    QTest::newRow("departments with workers")
        << QStringList{"chkBm"} << true
        << QStringList{"部门下还有员工，不能只清空部门设置；请同时选择“员工档案”，或先把员工调到其他部门。"};
    QTest::newRow("No to the question") << QStringList{"chkJj", "chkGz"} << false
                                        << QStringList{"确定要清空所选数据吗？"};
}

void TestDataInit::refusals()
{
    QFETCH(QStringList, ticked);
    QFETCH(bool, yes);
    QFETCH(QStringList, messages);
    TestDb t;
    Fixture::seed(t);
    const QMap<QString, int> before = counts(t);
    TfrmInit dialog(t.session());
    dialog.show();
    tick(dialog, ticked);
    Msg::Script s;
    s.answer(yes);
    click(&dialog, "btnYes");
    QCOMPARE(s.texts(), messages);
    if (messages.first() != "确定要清空所选数据吗？") {
        QCOMPARE(s.messages[0].caption, QString("提示"));
        QCOMPARE(s.messages[0].icon, Msg::Icon::Error);
    }
    QCOMPARE(counts(t), before);
}

void TestDataInit::failureDeletesNothing()
{
    TestDb t;
    Fixture::seed(t);
    // The last kind to go fails: everything deleted before it comes back.
    t.exec("create trigger tr_keep before delete on rolelist begin select raise(abort, '不能删除'); end");
    const QMap<QString, int> before = counts(t);
    TfrmInit dialog(t.session());
    dialog.show();
    tick(dialog, {"chkOper", "chkGzgx", "chkJj", "chkGz"});
    Msg::Script s;
    s.answer(true);
    click(&dialog, "btnYes");
    QCOMPARE(s.messages.size(), 2);
    QCOMPARE(s.messages[1].caption, QString("工资管理系统"));
    QVERIFY2(s.messages[1].text.contains("不能删除"), qPrintable(s.messages[1].text));
    QCOMPARE(counts(t), before);
}

void TestDataInit::keys()
{
    TestDb t;
    Fixture::seed(t);
    const QMap<QString, int> before = counts(t);
    TfrmInit dialog(t.session());
    QVERIFY(showActive(&dialog));
    // Space ticks, Enter moves on through the ticks; on 清空 it presses it, which asks first
    // (No here) and clears nothing without a Yes.
    auto *first = child<QCheckBox>(&dialog, "chkOper");
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Space);
    QVERIFY(first->isChecked());
    Msg::Script s;
    auto *clear = child<QPushButton>(&dialog, "btnYes");
    for (int i = 0; i < 12 && QApplication::focusWidget() != clear; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), clear);
    QVERIFY(s.messages.isEmpty());
    QTest::keyClick(clear, Qt::Key_Return);
    QCOMPARE(s.texts(), QStringList{"确定要清空所选数据吗？"});
    QCOMPARE(counts(t), before);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

// No window goes on with the data cleared under it, and no other program either: refused while
// one has the database open.
void TestDataInit::windowsClosedAndOpenElsewhereRefused()
{
    TestDb t;
    Fixture::seed(t);
    const QMap<QString, int> before = counts(t);
    TfrmMain main(t.session(), AppForms(t.session()));
    main.show();
    main.findChild<QAction *>("N18")->trigger();
    const QPointer<QMdiSubWindow> departs = main.mdiArea()->subWindowList().first();
    QStringList texts;
    ModalScript modal;
    modal.on("TfrmInit", [&](QDialog *d) {
        d->show();
        Msg::Script s;
        s.answer(true);
        click(d, "btnYes");
        texts = s.texts();
        return int(QDialog::Rejected);
    });

    auto other = std::make_unique<TdmMain>();
    QVERIFY(other->ConnectDatabase());
    main.findChild<QAction *>("N19")->trigger();
    QCOMPARE(texts, (QStringList{"确定要清空所选数据吗？", "数据库正在另一个程序中打开，请先关闭该程序，当前数据未做任何改动。"}));
    QCOMPARE(counts(t), before);
    QVERIFY(departs);

    other.reset();
    main.findChild<QAction *>("N19")->trigger();
    QCOMPARE(texts, (QStringList{"确定要清空所选数据吗？", "数据初始化成功"}));
    QCOMPARE(t.count("jjdata"), 0);
    QTRY_VERIFY(departs.isNull());
    QVERIFY(main.mdiArea()->subWindowList().isEmpty());
}

void TestDataInit::commandLine()
{
    TestDb t;
    Fixture::seed(t);
    const QMap<QString, int> before = counts(t);
    const QByteArray bytes = Fixture::readFile(AppPaths::databaseFile());
    // This program has the database open: another process is refused.
    Fixture::Run r = Fixture::cli({"init", "piecework", "wages", "--dir", t.dir()});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QString("ERROR: 数据库正在另一个程序中打开，请先关闭该程序，当前数据未做任何改动。\n"));
    QCOMPARE(Fixture::readFile(AppPaths::databaseFile()), bytes);

    t.dm().CloseDatabase();
    r = Fixture::cli({"init", "piecework", "wages", "--dir", t.dir()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, QString("数据初始化成功\n"));
    QCOMPARE(r.exitCode, 0);
    QVERIFY(t.dm().ConnectDatabase());
    QMap<QString, int> expected = before;
    for (const char *table : {"jjdata", "gzxm_m", "gzdata"})
        expected[table] = 0;
    expected["gzyf"] = 1; // the cleared month's version row stays, moved on
    QCOMPARE(counts(t), expected);
    t.dm().CloseDatabase();

    // Only what is named is cleared; the dialog's refusals hold here too.
    QCOMPARE(Fixture::cli({"init", "--dir", t.dir()}).exitCode, 2);
    QCOMPARE(Fixture::cli({"init", "everything", "--dir", t.dir()}).exitCode, 2);
    r = Fixture::cli({"init", "departments", "--dir", t.dir()});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("ERROR: 部门下还有员工"), qPrintable(r.err));
}

QTEST_MAIN(TestDataInit)
#include "tst_datainit.moc"
