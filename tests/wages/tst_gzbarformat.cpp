// 工资条格式: the pay slip template window, driven by keys and clicks; its preview printed to a
// PDF file and read back, and the template files it writes.

#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppPaths.h"
#include "store/IniFile.h"
#include "store/SystemParams.h"
#include "tests/support/CliRun.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"
#include "tests/support/PdfText.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowDriver.h"
#include "tests/wages/WageFixture.h"
#include "wages/GzBarFormat.h"
#include "wages/GzData.h"
#include "wages/PaySlipTemplates.h"
#include "wages/WageSheet.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QToolBar>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

namespace {

const QStringList kItems{"基本工资", "奖金", "扣款", "实发工资"};
const QStringList kNames{"张三", "李四", "王五", "赵六"};

QString value(int worker, int item)
{
    return QStringLiteral("%1.50").arg((worker + 1) * 1000 + (item + 1) * 10);
}

// March 2015 of 甲乙厂: four workers, four items, and the delivered template in the folder.
void seed(TestDb &t)
{
    SystemParams::setCompanyName(t.db(), "甲乙厂");
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    for (int w = 0; w < kNames.size(); ++w)
        addWorker(t, QStringLiteral("000%1").arg(w + 1), kNames[w], "01");
    addItems(t, kItems);
    WageSheet::PrepareWageMonth(t.db(), {2015, 3});
    for (int w = 0; w < kNames.size(); ++w)
        for (int i = 0; i < kItems.size(); ++i)
            t.exec(QStringLiteral("update gzdata set f%1=%2 where wkcode='000%3'").arg(i + 1).arg(value(w, i)).arg(w + 1));
    // Calculated as it stands (no formula changes a value): a month ready to be paid.
    WageSheet sheet(t.db());
    sheet.load({2015, 3});
    sheet.calculate();
    sheet.save();
    QDir(t.dir()).mkpath("rep");
    QFile::copy(QDir(qEnvironmentVariable("JJGZ_SOURCE_DIR")).filePath("rep/gzbar.frf"),
                QDir(t.dir()).filePath("rep/gzbar.frf"));
    t.session().signIn("admin", QDate(2015, 3, 10));
}

QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the window's preview shows, as a PDF file of it.
QList<PdfText::Word> previewWords(TfrmGzBarFormat &w, const QString &pdf)
{
    QFile::remove(pdf);
    w.previewPrinter()->setOutputFileName(pdf);
    w.previewWidget()->print();
    w.previewPrinter()->setOutputFileName(QString());
    return PdfText::words(pdf);
}

// The first word with this text on the first page.
QRectF wordBox(const QList<PdfText::Word> &words, const QString &text)
{
    for (const PdfText::Word &w : words)
        if (w.page == 0 && w.text == text)
            return w.box;
    return {};
}

int rowOf(QTableWidget *list, const QString &title)
{
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 0)->text() == title)
            return r;
    return -1;
}

QStringList titles(QTableWidget *list)
{
    QStringList t;
    for (int r = 0; r < list->rowCount(); ++r)
        t << list->item(r, 0)->text();
    return t;
}

// Types a number into a spin box the way a clerk does: all of it replaced, then Enter.
void typeNumber(QAbstractSpinBox *box, const QString &number)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, number);
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

class GzBarFormatTest : public QObject {
    Q_OBJECT

private slots:
    void moveAFieldAndChangeAWidth();
    void titleLineShowsTheWorker();
    void refusesATemplateThatWouldCut();
    void severalTemplatesChosenInTheSlipWindow();
    void escapeAsksOnlyAboutChanges();
    void filesFromTheSlipPreview();
};

// 实发工资 moved before 扣款 with Ctrl+↑, 员工姓名 made 40 mm wide: the preview shows both at
// once, and 保存 writes them into rep/gzbar.frf (the old file kept in rep/backup/), which is
// what the slips print from.
void GzBarFormatTest::moveAFieldAndChangeAWidth()
{
    TestDb t;
    seed(t);
    const QString frf = QDir(t.dir()).filePath("rep/gzbar.frf");
    const QByteArray delivered = fileText(frf);
    TfrmGzBarFormat w(t.session());
    QVERIFY(showActive(&w));
    auto *list = child<QTableWidget>(&w, "lstFields");
    QVERIFY(child<QCheckBox>(&w, "chkSheetColumns")->isChecked());
    QCOMPARE(titles(list), QStringList({"部门名称", "员工代码", "员工姓名", "性别"}) + kItems);
    QCOMPARE(child<QLabel>(&w, "lblPreview")->text(), QStringLiteral("预览：2015年3月的前4名员工（共4名）"));

    const QString pdf = QDir(t.dir()).filePath("preview.pdf");
    QList<PdfText::Word> words = previewWords(w, pdf);
    const double nameToSex = wordBox(words, "性别").center().x() - wordBox(words, "员工姓名").center().x();
    QVERIFY2(wordBox(words, "扣款").x() < wordBox(words, "实发工资").x(), "扣款 first as the sheet has it");
    QVERIFY(nameToSex > 0);

    // Moved with the keyboard.
    const int previews = w.previewCount();
    list->setFocus();
    list->setCurrentCell(rowOf(list, "实发工资"), 0);
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(titles(list), QStringList({"部门名称", "员工代码", "员工姓名", "性别", "基本工资", "奖金", "实发工资", "扣款"}));
    QCOMPARE(list->currentRow(), 6);
    QVERIFY(!child<QCheckBox>(&w, "chkSheetColumns")->isChecked());
    QVERIFY(w.previewCount() > previews);
    words = previewWords(w, pdf);
    QVERIFY2(wordBox(words, "实发工资").x() < wordBox(words, "扣款").x(), "the preview shows the new order");

    // A width typed into its cell.
    list->setCurrentCell(rowOf(list, "员工姓名"), 1);
    QTest::keyClick(list, Qt::Key_4); // starts the cell's editor
    QTest::keyClicks(QApplication::focusWidget(), "0");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(list->item(rowOf(list, "员工姓名"), 1)->text(), QStringLiteral("40"));
    words = previewWords(w, pdf);
    const double widened = wordBox(words, "性别").center().x() - wordBox(words, "员工姓名").center().x();
    // 40 mm instead of 70 pixels at 1.15: the centres are some 9 mm (27 points) further apart.
    QVERIFY2(widened - nameToSex > 20, qPrintable(QStringLiteral("%1 -> %2").arg(nameToSex).arg(widened)));

    Msg::Script msg;
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(msg.messages.size(), 1);
    QCOMPARE(msg.messages[0].icon, Msg::Icon::Information);
    const QStringList backups = QDir(QDir(t.dir()).filePath("rep/backup")).entryList(QDir::Files);
    QCOMPARE(backups.size(), 1);
    QVERIFY2(QRegularExpression("^gzbar_[0-9]{8}_[0-9]{9}\\.frf$").match(backups[0]).hasMatch(), qPrintable(backups[0]));
    QCOMPARE(msg.last(), QStringLiteral("工资条格式“标准”已保存，原来的文件备份为：\n%1")
                             .arg(QDir(t.dir()).filePath("rep/backup/" + backups[0])));
    QCOMPARE(fileText(QDir(t.dir()).filePath("rep/backup/" + backups[0])), delivered);
    QVERIFY(!w.modified());

    const QJsonObject saved = QJsonDocument::fromJson(fileText(frf)).object();
    QCOMPARE(saved.value("column").toObject().value("fields").toArray(),
             QJsonArray({QJsonObject{{"field", "bmname"}}, QJsonObject{{"field", "wkcode"}},
                         QJsonObject{{"field", "wkname"}, {"width", 40}}, QJsonObject{{"field", "sex"}},
                         QJsonObject{{"field", "f1"}}, QJsonObject{{"field", "f2"}}, QJsonObject{{"field", "f4"}},
                         QJsonObject{{"field", "f3"}}}));
    // Whatever the window does not show stays as it was: the title line, frames, fills.
    QJsonObject before = QJsonDocument::fromJson(delivered).object();
    QJsonObject column = before.value("column").toObject();
    column.insert("fields", saved.value("column").toObject().value("fields"));
    before.insert("column", column);
    QCOMPARE(saved, before);
    QCOMPARE(t.scalar("select obj from oplog where kind='payslip-layout'").toString(), QStringLiteral("标准"));

    // The slips print from the saved file.
    const QString slips = QDir(t.dir()).filePath("slips.pdf");
    const Cli::Result r = Cli::run({"payslips", "2015-03", "--pdf", slips, "--dir", t.dir()});
    QCOMPARE(r.exitCode, 0);
    words = PdfText::words(slips);
    QVERIFY(wordBox(words, "实发工资").x() < wordBox(words, "扣款").x());
    QVERIFY(wordBox(words, "性别").center().x() - wordBox(words, "员工姓名").center().x() > nameToSex + 20);
}

// A box of the title line with the worker's name: each slip shows its own.
void GzBarFormatTest::titleLineShowsTheWorker()
{
    TestDb t;
    seed(t);
    TfrmGzBarFormat w(t.session());
    QVERIFY(showActive(&w));
    child<QTabWidget>(&w, "tabs")->setCurrentIndex(1);
    auto *boxes = child<QListWidget>(&w, "titleBoxes");
    QCOMPARE(boxes->count(), 3); // 单位, 工 资 条, 工资月份
    boxes->setFocus();
    QTest::keyClick(boxes, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(boxes->count(), 4);
    auto *text = child<QLineEdit>(&w, "titleText");
    QCOMPARE(QApplication::focusWidget(), text);
    typeText(text, "姓名：");
    child<QAction>(&w, "titleInsert_wkname")->trigger(); // 插入字段 → 员工姓名
    QCOMPARE(text->text(), QStringLiteral("姓名：[wkname]"));
    const QString text0 = PdfText::read([&] {
        const QString pdf = QDir(t.dir()).filePath("preview.pdf");
        previewWords(w, pdf);
        return pdf;
    }());
    for (const QString &name : kNames)
        QCOMPARE(PdfText::count(text0, QStringLiteral("姓名：") + name), 1);
}

// A value font of 40 points in a 7 mm row would print the amounts cut: 保存 refuses and writes
// nothing; the preview still shows the slips, shrunk as far as they go.
void GzBarFormatTest::refusesATemplateThatWouldCut()
{
    TestDb t;
    seed(t);
    const QString frf = QDir(t.dir()).filePath("rep/gzbar.frf");
    const QByteArray delivered = fileText(frf);
    TfrmGzBarFormat w(t.session());
    QVERIFY(showActive(&w));
    typeNumber(child<QDoubleSpinBox>(&w, "spnCellSize"), "40");
    QCOMPARE(w.layout().font(PaySlipLayout::Cell::Value).size, 40.0);
    QVERIFY(w.modified());
    Msg::Script msg;
    click(&w, "btnSave");
    QCOMPARE(msg.messages.size(), 1);
    QCOMPARE(msg.messages[0].caption, QStringLiteral("提示"));
    QVERIFY2(msg.last().startsWith("工资条上有内容放不下，会被截断：\n") && msg.last().contains("\n实发工资：1040.50\n") &&
                 msg.last().endsWith("这个格式没有保存。"),
             qPrintable(msg.last()));
    QCOMPARE(fileText(frf), delivered);
    QVERIFY(!QDir(QDir(t.dir()).filePath("rep/backup")).exists());

    // A row high enough for the size: saved.
    typeNumber(child<QDoubleSpinBox>(&w, "spnCellHeight"), "16");
    msg.clear();
    click(&w, "btnSave");
    QCOMPARE(msg.messages.size(), 1);
    QVERIFY2(msg.messages[0].icon == Msg::Icon::Information, qPrintable(msg.last()));
}

// 另存为 keeps a template of two slips a page under its own name; the slip preview of the wage
// window chooses it by name, and the choice holds for jjgz-cli; 删除格式 puts it aside.
void GzBarFormatTest::severalTemplatesChosenInTheSlipWindow()
{
    TestDb t;
    seed(t);
    const QString standard = QDir(t.dir()).filePath("rep/gzbar.frf");
    const QByteArray delivered = fileText(standard);
    {
        TfrmGzBarFormat w(t.session());
        QVERIFY(showActive(&w));
        typeNumber(child<QSpinBox>(&w, "spnPerPage"), "2");
        ModalScript modal;
        modal.on("TfrmInput", [](QDialog *d) {
            d->findChild<QLineEdit *>("Edit1")->setText("两张一页");
            return int(QDialog::Accepted);
        });
        Msg::Script msg;
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(msg.texts(), QStringList{"工资条格式“两张一页”已保存"});
        auto *names = child<QComboBox>(&w, "cboName");
        QCOMPARE(names->currentText(), QStringLiteral("两张一页"));
        QCOMPARE(names->count(), 2);
        QCOMPARE(names->itemText(0), QStringLiteral("标准"));
    }
    QCOMPARE(fileText(standard), delivered);
    QCOMPARE(QJsonDocument::fromJson(fileText(QDir(t.dir()).filePath("rep/两张一页.frf")))
                 .object()
                 .value("page")
                 .toObject()
                 .value("slipsPerPage"),
             QJsonValue(2));

    // The wage window's 工资条: six slips fit a page of the standard; two with the other.
    TfrmGzData sheet(t.session());
    QVERIFY(showActive(&sheet));
    tool(sheet, "btnLoad");
    ModalScript modal;
    QList<int> pages;
    modal.on("QPrintPreviewDialog", [&](QDialog *d) {
        auto *view = d->findChild<QPrintPreviewWidget *>();
        view->updatePreview();
        pages << view->pageCount();
        auto *chosen = d->findChild<QComboBox *>("cboTemplate");
        chosen->setCurrentText("两张一页");
        pages << view->pageCount();
        return int(QDialog::Rejected);
    });
    Msg::Script msg;
    tool(sheet, "btnPaySlip");
    QCOMPARE(msg.texts(), QStringList());
    QCOMPARE(pages, QList<int>({1, 2}));
    QCOMPARE(IniFile(QDir(t.dir()).filePath("config.ini")).read("PaySlip", "Template", ""), QStringLiteral("两张一页"));
    const QString slips = QDir(t.dir()).filePath("slips.pdf");
    QCOMPARE(Cli::run({"payslips", "2015-03", "--pdf", slips, "--dir", t.dir()}).exitCode, 0);
    QCOMPARE(PdfText::pages(PdfText::read(slips)).size(), 2);

    // Put aside: the file goes to the backup folder, and the slips are the standard's again.
    TfrmGzBarFormat w(t.session());
    QVERIFY(showActive(&w));
    QCOMPARE(child<QComboBox>(&w, "cboName")->currentText(), QStringLiteral("两张一页"));
    msg.answer(true);
    click(&w, "btnDelete");
    QCOMPARE(msg.texts(), QStringList{"确认要删除工资条格式“两张一页”吗？（文件移到备份文件夹）"});
    QVERIFY(!QFile::exists(QDir(t.dir()).filePath("rep/两张一页.frf")));
    QCOMPARE(QDir(QDir(t.dir()).filePath("rep/backup")).entryList({"两张一页_*.frf"}, QDir::Files).size(), 1);
    QCOMPARE(child<QComboBox>(&w, "cboName")->currentText(), QStringLiteral("标准"));
    QCOMPARE(PaySlipTemplates::chosen(t.dir()), QStringLiteral("标准"));
}

// Esc closes a window without changes at once; with changes it asks, and 取消 keeps it open.
void GzBarFormatTest::escapeAsksOnlyAboutChanges()
{
    TestDb t;
    seed(t);
    {
        TfrmGzBarFormat w(t.session());
        QVERIFY(showActive(&w));
        Msg::Script msg;
        QTest::keyClick(child<QTableWidget>(&w, "lstFields"), Qt::Key_Escape);
        QCOMPARE(msg.texts(), QStringList());
        QVERIFY(!w.isVisible());
    }
    const QByteArray delivered = fileText(QDir(t.dir()).filePath("rep/gzbar.frf"));
    TfrmGzBarFormat w(t.session());
    QVERIFY(showActive(&w));
    typeNumber(child<QSpinBox>(&w, "spnPerPage"), "3");
    Msg::Script msg;
    msg.cancel();
    QTest::keyClick(child<QSpinBox>(&w, "spnPerPage"), Qt::Key_Escape);
    QCOMPARE(msg.texts(), QStringList{Msg::SaveChangesQuestion});
    QVERIFY(w.isVisible());
    msg.answer(false);
    QTest::keyClick(child<QSpinBox>(&w, "spnPerPage"), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QCOMPARE(fileText(QDir(t.dir()).filePath("rep/gzbar.frf")), delivered);
}

// 分发文件 in the wage window's slip preview: the folder, a question that names the month, the
// count and the rule, then what became of every worker. No message holds a password.
void GzBarFormatTest::filesFromTheSlipPreview()
{
    TestDb t;
    seed(t);
    const QStringList ids{"110101199003071234", "110101199104081235", "11010119920509123X", ""};
    for (int w = 0; w < ids.size(); ++w)
        t.exec(QStringLiteral("update worker set sfid='%1', phone='1380000000%2' where wkcode='000%2'").arg(ids[w]).arg(w + 1));
    TfrmGzData sheet(t.session());
    QVERIFY(showActive(&sheet));
    tool(sheet, "btnLoad");
    QTemporaryDir out;
    Msg::Script msg;
    msg.file(out.path()).answer(true);
    ModalScript modal;
    QKeySequence key;
    modal.on("QPrintPreviewDialog", [&](QDialog *d) {
        d->show();
        auto *bar = d->findChild<QToolBar *>();
        auto *split = d->findChild<QAction *>("actSplit");
        key = split->shortcut();
        QTest::mouseClick(bar->widgetForAction(split), Qt::LeftButton);
        return int(QDialog::Rejected);
    });
    tool(sheet, "btnPaySlip");
    const QString folder = QDir(out.path()).filePath("2015-03");
    QCOMPARE(key, QKeySequence(Qt::CTRL | Qt::Key_D));
    QCOMPARE(msg.fileRequests, 1);
    QCOMPARE(msg.texts(),
             QStringList({QStringLiteral("为2015年3月的4名员工各生成一个工资条文件，放在：\n%1\n文件密码：身份证号后六位\n要生成吗？")
                              .arg(folder),
                          QStringLiteral("已生成3份工资条文件：%1\n发送清单：%2\n文件密码：身份证号后六位\n"
                                         "以下1名员工没有生成文件：\n[0004]赵六：没有身份证号")
                              .arg(folder, QDir(out.path()).filePath("2015-03_发送清单.xlsx"))}));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"0001_张三.pdf", "0002_李四.pdf", "0003_王五.pdf"}));
    QProcess qpdf;
    qpdf.start("qpdf", {"--check", "--password=09123X", QDir(folder).filePath("0003_王五.pdf")});
    QVERIFY(qpdf.waitForFinished(60000));
    QCOMPARE(qpdf.exitCode(), 0);
    for (const QString &id : ids)
        if (!id.isEmpty())
            QVERIFY(!msg.texts().join('\n').contains(id.right(6)));
    QCOMPARE(IniFile(QDir(t.dir()).filePath("config.ini")).read("PaySlip", "SplitDir", ""), out.path());
}

QTEST_MAIN(GzBarFormatTest)
#include "tst_gzbarformat.moc"
