// Pay slips as one password-protected PDF per worker (jjgz-cli payslips --split), opened with
// qpdf and pdftotext as a worker's reader would, with the password and without.

#include "store/DBFun.h"
#include "store/SystemParams.h"
#include "tests/support/CliRun.h"
#include "tests/support/PdfText.h"
#include "tests/support/TestDb.h"
#include "tests/wages/WageFixture.h"
#include "wages/PaySlipFiles.h"
#include "wages/WageSheet.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <sys/stat.h>

namespace {

struct Worker {
    QString code, name, dept, sfid, phone, password;
};

// Four workers of March 2015: an identity number with a final x (its password ends in X), one
// without an identity number, and a name with a character no file name may hold.
const QList<Worker> kWorkers{
    {"0001", "张三", "01", "110101199003071234", "13800000001", "071234"},
    {"0002", "李四", "01", "11010119900307123x", "13800000002", "07123X"},
    {"0003", "王五", "02", "", "13800000003", ""},
    {"0004", "赵/六", "02", "440301198512120045", "13800000004", "120045"},
};
const QStringList kItems{"基本工资", "奖金", "实发工资"};

// Item i of worker w: (w + 1) * 1000 + (i + 1) * 10 + 0.5, so that every value is one worker's.
QString value(int worker, int item)
{
    return QStringLiteral("%1.50").arg((worker + 1) * 1000 + (item + 1) * 10);
}

void seed(TestDb &t)
{
    SystemParams::setCompanyName(t.db(), "甲乙厂");
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    t.insert("depart", {{"bmcode", "02"}, {"bmname", "二车间"}});
    for (const Worker &w : kWorkers)
        t.insert("worker", {{"wkcode", w.code},
                            {"wkname", w.name},
                            {"bmcode", w.dept},
                            {"sfid", w.sfid},
                            {"phone", w.phone},
                            {"state", 0}});
    addItems(t, kItems);
    WageSheet::PrepareWageMonth(t.db(), {2015, 3});
    for (int w = 0; w < kWorkers.size(); ++w)
        for (int i = 0; i < kItems.size(); ++i)
            t.exec(QStringLiteral("update gzdata set f%1=%2 where wkcode='%3'").arg(i + 1).arg(value(w, i), kWorkers[w].code));
    // Calculated as it stands (no formula changes a value): a month ready to be paid.
    WageSheet sheet(t.db());
    sheet.load({2015, 3});
    sheet.calculate();
    sheet.save();
}

struct Run {
    int exitCode = -1;
    QString out;
};

Run run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// qpdf's check of the file's structure, which also needs the password of an encrypted file.
Run qpdfCheck(const QString &pdf, const QString &password = QString())
{
    QStringList args{"--check"};
    if (!password.isNull())
        args << "--password=" + password;
    return run("qpdf", args << pdf);
}

Run pdfText(const QString &pdf, const QString &password)
{
    return run("pdftotext", {"-upw", password, "-layout", pdf, "-"});
}

int mode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The list file's cells, a row a line, cells joined by "|", read by openpyxl.
QStringList listRows(const QString &xlsx)
{
    // Debian's own python3 has python3-openpyxl; one earlier on the PATH may not.
    const Run r = run(QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {"-c",
                                  "import sys, openpyxl\n"
                                  "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                  "for row in ws.iter_rows(values_only=True):\n"
                                  "    print('|'.join('' if v is None else str(v) for v in row))\n",
                                  xlsx});
    if (r.exitCode != 0)
        return {QStringLiteral("openpyxl failed: ") + r.out};
    return r.out.split('\n', Qt::SkipEmptyParts);
}

// Every byte of every file under the folder, and the text of the list file: where a password
// must never be.
QByteArray everythingWritten(const QString &dir, const QString &listFile)
{
    QByteArray all;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all + listRows(listFile).join('\n').toUtf8();
}

} // namespace

class PaySlipFilesTest : public QObject {
    Q_OBJECT

private slots:
    void passwords_data();
    void passwords();
    void eachWorkerGetsOnlyTheirOwnSlip();
    void otherRules();
    void nothingWrittenWhenATextWouldBeCut();
    void commandLineMistakes_data();
    void commandLineMistakes();
};

void PaySlipFilesTest::passwords_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("wkcode");
    QTest::addColumn<QString>("sfid");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    const int id = int(PaySlipPassword::IdTail), code = int(PaySlipPassword::WorkerCode),
              none = int(PaySlipPassword::None);
    QTest::newRow("18 digits") << id << "0001" << "110101199003071234" << "071234" << "";
    QTest::newRow("check character x") << id << "0001" << "11010119900307123x" << "07123X" << "";
    QTest::newRow("blanks typed in") << id << "0001" << " 110101 19900307 1234 " << "071234" << "";
    QTest::newRow("old 15 digits") << id << "0001" << "110101900307123" << "307123" << "";
    QTest::newRow("no identity number") << id << "0001" << "" << "" << "没有身份证号";
    QTest::newRow("too short") << id << "0001" << "12345" << "" << "身份证号不足6位";
    QTest::newRow("worker code") << code << " 0001 " << "" << "0001" << "";
    QTest::newRow("none") << none << "0001" << "" << "" << "";
}

void PaySlipFilesTest::passwords()
{
    QFETCH(int, rule);
    QFETCH(QString, wkcode);
    QFETCH(QString, sfid);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    QString why = "before";
    QCOMPARE(PaySlipFiles::password(PaySlipPassword(rule), wkcode, sfid, &why), password);
    QCOMPARE(why, reason);
}

// The default rule: the last six characters of the identity number. Each file opens with its
// worker's password only, holds that worker's values and nobody else's, and is encrypted with
// AES-256; the worker without an identity number gets no file and is listed; the list names
// files and phones; no password is written anywhere; every file is the owner's alone.
void PaySlipFilesTest::eachWorkerGetsOnlyTheirOwnSlip()
{
    TestDb t;
    seed(t);
    QTemporaryDir out;
    const Cli::Result r = Cli::run({"payslips", "2015-03", "--split", out.path(), "--dir", t.dir()});
    const QString folder = QDir(out.path()).filePath("2015-03");
    const QString list = QDir(out.path()).filePath("2015-03_发送清单.xlsx");
    QCOMPARE(r.err, QStringLiteral("未生成：[0003]王五：没有身份证号\n"));
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(r.out, QStringLiteral("已写入工资条文件：%1（3名员工，密码：身份证号后六位）\n发送清单：%2\n").arg(folder, list));

    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({"0001_张三.pdf", "0002_李四.pdf", "0004_赵_六.pdf"}));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"2015-03_发送清单.xlsx"});
    QCOMPARE(mode(folder), 0700);
    QCOMPARE(mode(list), 0600);

    const QStringList files{"0001_张三.pdf", "0002_李四.pdf", "", "0004_赵_六.pdf"};
    for (int w = 0; w < kWorkers.size(); ++w) {
        if (files[w].isEmpty())
            continue;
        const QString pdf = QDir(folder).filePath(files[w]);
        const Worker &me = kWorkers[w];
        QCOMPARE(mode(pdf), 0600);
        // Without the password, or with another's, neither reader opens it.
        QVERIFY2(qpdfCheck(pdf).exitCode != 0, qPrintable(pdf));
        QVERIFY(qpdfCheck(pdf, "123456").exitCode != 0);
        QVERIFY(pdfText(pdf, "123456").exitCode != 0);
        QVERIFY(pdfText(pdf, me.password.toLower()).exitCode != 0 || me.password == me.password.toLower());
        const Run checked = qpdfCheck(pdf, me.password);
        QVERIFY2(checked.exitCode == 0, qPrintable(checked.out));
        const Run encryption = run("qpdf", {"--show-encryption", "--password=" + me.password, pdf});
        QVERIFY2(encryption.out.contains("R = 6") && encryption.out.contains("AESv3"), qPrintable(encryption.out));

        const Run opened = pdfText(pdf, me.password);
        QCOMPARE(opened.exitCode, 0);
        QVERIFY2(opened.out.contains("工资月份：2015年3月") && opened.out.contains(me.code) &&
                     opened.out.contains(me.name),
                 qPrintable(opened.out));
        for (int other = 0; other < kWorkers.size(); ++other)
            for (int i = 0; i < kItems.size(); ++i)
                QCOMPARE(PdfText::count(opened.out, value(other, i)), other == w ? 1 : 0);
        for (const Worker &other : kWorkers)
            if (other.code != me.code)
                QVERIFY2(!opened.out.contains(other.name), qPrintable(other.name));
    }

    QCOMPARE(listRows(list), QStringList({"员工代码|员工姓名|部门|电话|文件|说明",
                                          "0001|张三|一车间|13800000001|0001_张三.pdf|密码：身份证号后六位",
                                          "0002|李四|一车间|13800000002|0002_李四.pdf|密码：身份证号后六位",
                                          "0003|王五|二车间|13800000003||未生成：没有身份证号",
                                          "0004|赵/六|二车间|13800000004|0004_赵_六.pdf|密码：身份证号后六位"}));

    // Nowhere: not in a file, the list, the program's output or the operation log.
    const QByteArray written = everythingWritten(out.path(), list);
    QString log;
    SqlQuery q(t.db(), "select obj || ' ' || detail from oplog");
    q.exec();
    while (q.next())
        log += q.value(0).toString() + '\n';
    QCOMPARE(t.scalar("select detail from oplog where kind='payslip-files'").toString(),
             QStringLiteral("2015年3月：3份，未生成1份，密码：身份证号后六位"));
    for (const Worker &w : kWorkers) {
        if (w.password.isEmpty())
            continue;
        QVERIFY2(!written.contains(w.password.toUtf8()), qPrintable(w.password));
        QVERIFY(!written.contains(w.password.toLower().toUtf8()));
        QVERIFY(!r.out.contains(w.password) && !r.err.contains(w.password));
        QVERIFY(!log.contains(w.password));
    }
}

// The worker code as the password (--password-rule), no password, and a second run: files
// are replaced, and the file of a worker who gets none now is taken away.
void PaySlipFilesTest::otherRules()
{
    TestDb t;
    seed(t);
    QTemporaryDir out;
    const QString folder = QDir(out.path()).filePath("2015-03");
    Cli::Result r = Cli::run({"payslips", "2015-03", "--split", out.path(), "--password-rule", "wkcode", "--dir", t.dir()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    const QString wang = QDir(folder).filePath("0003_王五.pdf");
    QVERIFY(qpdfCheck(wang).exitCode != 0);
    QCOMPARE(qpdfCheck(wang, "0003").exitCode, 0);
    QVERIFY(pdfText(wang, "0003").out.contains(value(2, 2)));

    // The rule of the parameters, now "none": anyone opens the files.
    WriteParam(t.db(), ParamId::PaySlipPassword, "none");
    r = Cli::run({"payslips", "2015-03", "--split", out.path(), "--dir", t.dir()});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("密码：不加密码"), qPrintable(r.out));
    const Run plain = qpdfCheck(wang);
    QCOMPARE(plain.exitCode, 0);
    QVERIFY2(plain.out.contains("File is not encrypted"), qPrintable(plain.out));

    // Back to the identity number: 王五 has none, so his unprotected file of a moment ago goes.
    WriteParam(t.db(), ParamId::PaySlipPassword, "sfid");
    r = Cli::run({"payslips", "2015-03", "--split", out.path(), "--dir", t.dir()});
    QCOMPARE(r.exitCode, 3);
    QVERIFY(!QFile::exists(wang));
    QVERIFY(qpdfCheck(QDir(folder).filePath("0001_张三.pdf")).exitCode != 0);
}

// A template whose values would be cut (a 40 point amount in a 7 mm box) writes no file.
void PaySlipFilesTest::nothingWrittenWhenATextWouldBeCut()
{
    TestDb t;
    seed(t);
    QFile delivered(QDir(qEnvironmentVariable("JJGZ_SOURCE_DIR")).filePath("rep/gzbar.frf"));
    QVERIFY(delivered.open(QIODevice::ReadOnly));
    QByteArray text = delivered.readAll();
    const QByteArray cell = "\"format\": \"0.00\",\n              \"font\": { \"family\": \"宋体\", \"size\": 10 }";
    QVERIFY(text.contains(cell));
    text.replace(cell, "\"format\": \"0.00\",\n              \"font\": { \"family\": \"宋体\", \"size\": 40 }");
    const QString frf = QDir(t.dir()).filePath("big.frf");
    QFile big(frf);
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(text);
    big.close();
    QTemporaryDir out;
    const Cli::Result r =
        Cli::run({"payslips", "2015-03", "--split", out.path(), "--template", frf, "--dir", t.dir()});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("ERROR: 工资条上有内容放不下，会被截断：\n") && r.err.contains("\n基本工资：1010.50\n"),
             qPrintable(r.err));
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void PaySlipFilesTest::commandLineMistakes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown rule") << QStringList{"--split", "OUT", "--password-rule", "birthday"}
                                  << "ERROR: --password-rule 应为 sfid、wkcode 或 none";
    QTest::newRow("rule without split") << QStringList{"--pdf", "OUT/x.pdf", "--password-rule", "none"}
                                        << "ERROR: --password-rule 只用于 --split";
    QTest::newRow("both outputs") << QStringList{"--pdf", "OUT/x.pdf", "--split", "OUT"}
                                  << "ERROR: --pdf 与 --split 只能用一个";
}

void PaySlipFilesTest::commandLineMistakes()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    TestDb t;
    seed(t);
    QTemporaryDir out;
    for (QString &a : args)
        a.replace("OUT", out.path());
    const Cli::Result r = Cli::run(QStringList{"payslips", "2015-03"} + args + QStringList{"--dir", t.dir()});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err.section('\n', 0, 0), error);
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_MAIN(PaySlipFilesTest)
#include "tst_payslipfiles.moc"
