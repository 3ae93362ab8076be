// Pay slips and the pay sheet of a wage month, from the wage window and from jjgz-cli, read
// back from the PDF files they make.

#include "shell/DataGrid.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/MyFun.h"
#include "store/SystemParams.h"
#include "tests/support/CliRun.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/PdfText.h"
#include "tests/support/PreviewToPdf.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowDriver.h"
#include "tests/wages/WageFixture.h"
#include "wages/GzData.h"
#include "wages/WageSheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

const QStringList kItems{"基本工资", "计件工资",   "加班费",   "岗位津贴",   "全勤奖",   "养老保险",
                         "医疗保险", "住房公积金", "应发合计", "个人所得税", "扣款合计", "实发工资"};
constexpr int kWorkers = 6;
const QStringList kNames{"张三", "李四", "王五", "赵六", "钱七", "孙八"};

QString code(int worker)
{
    return QStringLiteral("%1").arg(worker + 1, 4, 10, QLatin1Char('0'));
}
// Item i of worker w holds (w + 1) * 1000 + (i + 1) * 10 + 0.5.
QString value(int worker, int item)
{
    return QStringLiteral("%1.50").arg((worker + 1) * 1000 + (item + 1) * 10);
}

// The month as a calculation saves it (no formula changes a value): printed without a question.
void calculateMarch(TestDb &t)
{
    WageSheet sheet(t.db());
    sheet.load({2015, 3});
    sheet.calculate();
    sheet.save();
}

// March 2015 of 甲乙厂: six workers in two departments, one who has left, twelve items with
// a value each. The column settings of the entry window hide 性别 (col4) and 加班费 (col7).
void seed(TestDb &t)
{
    SystemParams::setCompanyName(t.db(), "甲乙厂");
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    t.insert("depart", {{"bmcode", "02"}, {"bmname", "二车间"}});
    for (int w = 0; w < kWorkers; ++w)
        t.insert("worker", {{"wkcode", code(w)},
                            {"wkname", kNames[w]},
                            {"bmcode", w < 3 ? "01" : "02"},
                            {"sex", w % 2 ? "女" : "男"},
                            {"state", 0}});
    t.insert("worker", {{"wkcode", "0099"}, {"wkname", "离职者"}, {"bmcode", "01"}, {"sex", "男"}, {"state", 1}});
    addItems(t, kItems);
    WageSheet::PrepareWageMonth(t.db(), {2015, 3});
    for (int w = 0; w < kWorkers; ++w)
        for (int i = 0; i < kItems.size(); ++i)
            t.exec(QStringLiteral("update gzdata set f%1=%2 where wkcode='%3'").arg(i + 1).arg(value(w, i), code(w)));
    calculateMarch(t);
    WriteConfig("GzData0", "col4", "0");
    WriteConfig("GzData0", "col7", "0");
}

// Every worker has one slip on one page, with the title and value of every column switched
// on, and nothing of the columns switched off.
void checkSlips(const QString &text)
{
    const QStringList pages = PdfText::pages(text);
    QVERIFY(!pages.isEmpty());
    QCOMPARE(PdfText::count(text, "工资月份：2015年3月"), kWorkers);
    QCOMPARE(PdfText::count(text, "单位：甲乙厂"), kWorkers);
    for (const QString &title : QStringList{"部门名称", "员工代码", "员工姓名"} + kItems)
        QCOMPARE(PdfText::count(text, title), title == "加班费" ? 0 : kWorkers);
    QCOMPARE(PdfText::count(text, "性别"), 0);
    QVERIFY(!text.contains("离职者"));
    for (int w = 0; w < kWorkers; ++w) {
        const auto page = std::find_if(pages.cbegin(), pages.cend(),
                                       [&](const QString &p) { return PdfText::count(p, code(w)) == 1; });
        QVERIFY2(page != pages.cend(), qPrintable(code(w)));
        QVERIFY(page->contains(kNames[w]));
        QVERIFY(page->contains(w < 3 ? "一车间" : "二车间"));
        for (int i = 0; i < kItems.size(); ++i)
            QCOMPARE(PdfText::count(*page, value(w, i)), i == 2 ? 0 : 1);
    }
}

void checkPaySheet(const QString &text)
{
    QVERIFY2(text.contains("工资发放表"), qPrintable(text.left(400)));
    // pdftotext sets the blanks between the two as it measures them.
    QVERIFY2(QRegularExpression("工资月份：2015年3月 +单位：甲乙厂").match(text).hasMatch(),
             qPrintable(text.left(400)));
    QVERIFY(text.contains("实发工资") && !text.contains("加班费") && !text.contains("性别"));
    QVERIFY2(!text.contains("…"), "a column title cut short"); // 住房公积金 is wider than its column
    for (int w = 0; w < kWorkers; ++w)
        QCOMPARE(PdfText::count(text, value(w, 11)), 1);
    // The 合计 row: 21000 + 6 x 10.50 under 基本工资, 21000 + 6 x 120.50 under 实发工资.
    QVERIFY2(QRegularExpression("(^|\\s)合计\\s[^\\n]*21063\\.00").match(text).hasMatch(), qPrintable(text.right(400)));
    QCOMPARE(PdfText::count(text, "21723.00"), 1);
}

void installTemplate(const TestDb &t)
{
    QDir(t.dir()).mkpath("rep");
    QFile::copy(QDir(qEnvironmentVariable("JJGZ_SOURCE_DIR")).filePath("rep/gzbar.frf"),
                QDir(t.dir()).filePath("rep/gzbar.frf"));
}

} // namespace

class PayPrintTest : public QObject {
    Q_OBJECT

private slots:
    void permissions_data();
    void permissions();
    void nothingWithoutALoadedSheet();
    void windowPrintsEverySwitchedOnColumn();
    void commandLine();
    void templateBesideTheProgram();
    void wideSheetFromTheCommandLine();
    void commandLineFailures_data();
    void commandLineFailures();
};

void PayPrintTest::permissions_data()
{
    QTest::addColumn<QList<int>>("grants");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("refused");
    QTest::newRow("pay slips without 1301") << QList<int>{1303} << "btnPaySlip" << true;
    QTest::newRow("pay sheet without 1303") << QList<int>{1301} << "btnPaySheet" << true;
    QTest::newRow("pay slips with 1301") << QList<int>{1301} << "btnPaySlip" << false;
    QTest::newRow("pay sheet with 1303") << QList<int>{1303} << "btnPaySheet" << false;
}

// Without the permission: "本功能无操作权限" and nothing printed; with it, the preview.
void PayPrintTest::permissions()
{
    QFETCH(QList<int>, grants);
    QFETCH(QString, button);
    QFETCH(bool, refused);
    TestDb t;
    seed(t);
    installTemplate(t);
    for (int id : grants)
        t.insert("rolelist", {{"opername", "张会计"}, {"roleid", id}});
    t.session().signIn("张会计", QDate(2015, 3, 10));
    TfrmGzData w(t.session());
    QVERIFY(showActive(&w));
    tool(w, "btnLoad");
    Msg::Script msg;
    ModalScript modal;
    tool(w, qPrintable(button));
    if (refused) {
        QCOMPARE(msg.texts(), QStringList{"本功能无操作权限"});
        QCOMPARE(msg.messages[0].caption, QString("提示"));
        QCOMPARE(msg.messages[0].icon, Msg::Icon::Error);
        QCOMPARE(modal.shown, QStringList());
    } else {
        QCOMPARE(msg.texts(), QStringList());
        QCOMPARE(modal.shown, QStringList{"QPrintPreviewDialog"});
    }
}

void PayPrintTest::nothingWithoutALoadedSheet()
{
    TestDb t;
    seed(t);
    installTemplate(t);
    t.session().signIn("admin", QDate(2015, 3, 10));
    TfrmGzData w(t.session());
    QVERIFY(showActive(&w));
    Msg::Script msg;
    ModalScript modal;
    tool(w, "btnPaySlip");
    tool(w, "btnPaySheet");
    QCOMPARE(msg.texts(), QStringList());
    QCOMPARE(modal.shown, QStringList());
}

// A window too narrow for the sheet still puts every switched-on column on the slips; the pay
// sheet carries the month and company line.
void PayPrintTest::windowPrintsEverySwitchedOnColumn()
{
    TestDb t;
    seed(t);
    installTemplate(t);
    t.session().signIn("admin", QDate(2015, 3, 10));
    TfrmGzData w(t.session());
    w.resize(520, 400);
    QVERIFY(showActive(&w));
    tool(w, "btnLoad");
    DataGrid *grid = child<DataGrid>(&w, "grid");
    QVERIFY2(grid->fullyShownColumns().size() < 3 + kItems.size() - 1,
             qPrintable(QString::number(grid->fullyShownColumns().size())));

    ModalScript modal;
    const QString slips = QDir(t.dir()).filePath("slips.pdf");
    previewToPdf(modal, slips);
    tool(w, "btnPaySlip");
    QCOMPARE(modal.shown, QStringList{"QPrintPreviewDialog"});
    checkSlips(PdfText::read(slips));
    if (QTest::currentTestFailed())
        return;

    const QString sheet = QDir(t.dir()).filePath("sheet.pdf");
    previewToPdf(modal, sheet);
    tool(w, "btnPaySheet");
    checkPaySheet(PdfText::read(sheet));
}

void PayPrintTest::commandLine()
{
    TestDb t;
    seed(t);
    installTemplate(t);
    const QString slips = QDir(t.dir()).filePath("工资条.pdf");
    Cli::Result r = Cli::run({"payslips", "2015-03", "--pdf", slips, "--dir", t.dir()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("已写入工资条：%1（6名员工）\n").arg(slips));
    checkSlips(PdfText::read(slips));
    if (QTest::currentTestFailed())
        return;

    const QString sheet = QDir(t.dir()).filePath("sheet.pdf");
    r = Cli::run({"paysheet", "2015-03", "--pdf", sheet, "--dir", t.dir()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    checkPaySheet(PdfText::read(sheet));
    if (const QString keep = qEnvironmentVariable("JJGZ_KEEP_OUTPUT"); !keep.isEmpty())
        for (const QString &f : {slips, sheet})
            QFile::copy(f, QDir(keep).filePath(QFileInfo(f).fileName()));
}

// A data folder of its own (as init-db makes it: no rep/ of its own) prints its slips with the
// template installed beside the program.
void PayPrintTest::templateBesideTheProgram()
{
    TestDb t;
    seed(t);
    QVERIFY(!QFile::exists(QDir(t.dir()).filePath("rep/gzbar.frf")));
    const QString slips = QDir(t.dir()).filePath("slips.pdf");
    const Cli::Result r = Cli::run({"payslips", "2015-03", "--pdf", slips, "--dir", t.dir()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    checkSlips(PdfText::read(slips));
}

// Thirty-six columns (department, code, name, sex and 32 items) with long names and an amount
// of nine digits: the pay sheet turns landscape and continues on further pages, each with the
// department, code and name columns, at a readable size; nothing is cut, on the sheet or on the
// slips.
void PayPrintTest::wideSheetFromTheCommandLine()
{
    TestDb t;
    SystemParams::setCompanyName(t.db(), "甲乙厂");
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "后整理及包装车间"}});
    const QStringList names{"欧阳娜娜", "司马相如", "诸葛孔明", "上官婉儿", "张三"};
    for (int w = 0; w < names.size(); ++w)
        t.insert("worker", {{"wkcode", code(w)}, {"wkname", names[w]}, {"bmcode", "01"}, {"sex", "女"}, {"state", 0}});
    QStringList items;
    for (int i = 0; i < 32; ++i)
        items << QStringLiteral("项目%1").arg(i + 1);
    addItems(t, items);
    WageSheet::PrepareWageMonth(t.db(), {2015, 3});
    for (int w = 0; w < names.size(); ++w)
        for (int i = 0; i < items.size(); ++i)
            t.exec(QStringLiteral("update gzdata set f%1=%2 where wkcode='%3'").arg(i + 1).arg(value(w, i), code(w)));
    t.exec("update gzdata set f32=123456789.12 where wkcode='0003'");
    calculateMarch(t);

    const QString sheet = QDir(t.dir()).filePath("sheet.pdf");
    Cli::Result r = Cli::run({"paysheet", "2015-03", "--pdf", sheet, "--dir", t.dir()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    const QString text = PdfText::read(sheet);
    if (QTest::currentTestFailed())
        return;
    const QStringList pages = PdfText::pages(text);
    QCOMPARE(pages.size(), 2);
    for (const QString &page : pages) {
        for (const QString &key : QStringList{"部门名称", "员工代码", "员工姓名"} + names)
            QVERIFY2(page.contains(key), qPrintable(key + " in\n" + page));
        QCOMPARE(PdfText::count(page, "后整理及包装车间"), names.size());
    }
    QCOMPARE(PdfText::count(text, "123456789.12"), 1);
    for (int w = 0; w < names.size(); ++w)
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(PdfText::count(text, value(w, i)), w == 2 && i == 31 ? 0 : 1);
    QVERIFY(!text.contains("…"));
    QProcess info;
    info.start("pdfinfo", {sheet});
    QVERIFY(info.waitForFinished(60000));
    QVERIFY2(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Page size:\\s+842 x 595")),
             "landscape A4");
    // Readable: the values' boxes are at least 7 points high.
    for (const PdfText::Word &word : PdfText::words(sheet))
        if (word.text == value(0, 0) || word.text == "123456789.12")
            QVERIFY2(word.box.height() >= 7, qPrintable(QString::number(word.box.height())));

    // The window's "工资表" prints the same pages.
    {
        t.session().signIn("admin", QDate(2015, 3, 10));
        TfrmGzData w(t.session());
        QVERIFY(showActive(&w));
        tool(w, "btnLoad");
        ModalScript modal;
        const QString fromWindow = QDir(t.dir()).filePath("window.pdf");
        previewToPdf(modal, fromWindow);
        tool(w, "btnPaySheet");
        const QStringList windowPages = PdfText::pages(PdfText::read(fromWindow));
        QCOMPARE(windowPages.size(), pages.size());
        for (int p = 0; p < pages.size(); ++p)
            QCOMPARE(windowPages[p].simplified(), pages[p].simplified());
    }

    installTemplate(t);
    const QString slips = QDir(t.dir()).filePath("slips.pdf");
    r = Cli::run({"payslips", "2015-03", "--pdf", slips, "--dir", t.dir()});
    QCOMPARE(r.exitCode, 0);
    if (const QString keep = qEnvironmentVariable("JJGZ_KEEP_OUTPUT"); !keep.isEmpty())
        for (const QString &f : {sheet, slips})
            QFile::copy(f, QDir(keep).filePath("wide-" + QFileInfo(f).fileName()));
    const QString slipText = PdfText::read(slips);
    QCOMPARE(PdfText::count(slipText, "123456789.12"), 1);
    for (const QString &name : names)
        QCOMPARE(PdfText::count(slipText, name), 1);
    QCOMPARE(PdfText::count(slipText, "后整理及包装车间"), names.size());
}

void PayPrintTest::commandLineFailures_data()
{
    QTest::addColumn<QStringList>("args"); // DIR stands for the application folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // the first line of standard error

    QTest::newRow("no month") << QStringList{"payslips", "--pdf", "DIR/x.pdf"} << 2 << "ERROR: 缺少工资月份";
    QTest::newRow("month as 2015-3") << QStringList{"paysheet", "2015-3", "--pdf", "DIR/x.pdf"} << 2
                                     << "ERROR: 工资月份应写成 YYYY-MM：2015-3";
    QTest::newRow("month 13") << QStringList{"payslips", "2015-13", "--pdf", "DIR/x.pdf"} << 2
                              << "ERROR: 工资月份应写成 YYYY-MM：2015-13";
    QTest::newRow("no pdf") << QStringList{"paysheet", "2015-03"} << 2 << "ERROR: 缺少 --pdf FILE";
    QTest::newRow("month without wages") << QStringList{"payslips", "2015-04", "--pdf", "DIR/x.pdf"} << 1
                                         << "ERROR: 2015年4月没有工资数据";
    QTest::newRow("damaged template") << QStringList{"payslips",  "2015-03",    "--pdf",
                                                     "DIR/x.pdf", "--template", "DIR/bad.frf"}
                                      << 1 << "ERROR: 工资条模板文件有误：DIR/bad.frf";
    QTest::newRow("missing template") << QStringList{"payslips",  "2015-03",    "--pdf",
                                                     "DIR/x.pdf", "--template", "DIR/none.frf"}
                                      << 1 << "ERROR: 找不到工资条模板文件：DIR/none.frf";
    QTest::newRow("folder that does not exist")
        << QStringList{"paysheet", "2015-03", "--pdf", "DIR/no/x.pdf"} << 1 << "ERROR: 文件写入失败：DIR/no/x.pdf";
}

// Refused with the reason; a PDF of the same name from before stays as it was and nothing
// else is left in the folder.
void PayPrintTest::commandLineFailures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    TestDb t;
    seed(t);
    installTemplate(t);
    {
        QFile bad(QDir(t.dir()).filePath("bad.frf"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("{ \"version\": 1 ");
        QFile old(QDir(t.dir()).filePath("x.pdf"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    const QStringList before = QDir(t.dir()).entryList(QDir::Files);
    const qint64 changes = t.scalar("select count(*) from gzdata").toLongLong();
    for (QString &a : args)
        a.replace("DIR", t.dir());
    const Cli::Result r = Cli::run(args + QStringList{"--dir", t.dir()});
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.err.section('\n', 0, 0).section("（", 0, 0), QString(error).replace("DIR", t.dir()));
    QCOMPARE(r.out, QString());
    QCOMPARE(QDir(t.dir()).entryList(QDir::Files), before);
    QFile old(QDir(t.dir()).filePath("x.pdf"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    QCOMPARE(t.scalar("select count(*) from gzdata").toLongLong(), changes);
}

QTEST_MAIN(PayPrintTest)
#include "tst_payprint.moc"
