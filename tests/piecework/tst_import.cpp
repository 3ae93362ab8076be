// Piece-work import: reading the three kinds of file, finding the columns, the checks of every
// row with their row numbers, all-or-nothing writing, files imported before, and jjgz-cli import.

#include "masterdata/Teams.h"
#include "piecework/PieceworkImport.h"
#include "readers/CsvReader.h"
#include "readers/SpreadsheetReader.h"
#include "shell/ExcelExport.h"
#include "store/AppError.h"
#include "store/MyFun.h"
#include "store/Operators.h"
#include "store/Sql.h"
#include "tests/piecework/PieceworkFixture.h"
#include "tests/support/CliRun.h"

#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString writeCsv(const QTemporaryDir &dir, const QString &text, const char *name = "rows.csv")
{
    return writeFile(dir, QString::fromLatin1(name), text.toUtf8());
}

QStringList lines(const ImportReport &r)
{
    QStringList out;
    for (const ImportRow &row : r.rows)
        out << r.lineText(row);
    return out;
}

struct Stored {
    QString dt, gz, gx, wk;
    double price, sl, je;
    QString opername;
    bool operator==(const Stored &) const = default;
};

QList<Stored> stored(TestDb &t, const QString &where = QString())
{
    SqlQuery q(t.db(),
               "select dt, gzcode, gxcode, wkcode, price, sl, je, opername from jjdata " + where + " order by pid");
    q.exec();
    QList<Stored> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                    q.value(4).toDouble(), q.value(5).toDouble(), q.value(6).toDouble(), q.value(7).toString()});
    return out;
}

char *toString(const Stored &s)
{
    return QTest::toString(QStringLiteral("%1 %2/%3 %4 %5x%6=%7 %8")
                               .arg(s.dt, s.gz, s.gx, s.wk)
                               .arg(s.price)
                               .arg(s.sl)
                               .arg(s.je)
                               .arg(s.opername));
}

const QString kHeader = "日期,员工代码,产品规格,工序名称,数量,单价\n";

} // namespace

class TestImport : public QObject {
    Q_OBJECT
private slots:
    void csvFields();
    void encodings_data();
    void encodings();
    void columnsInAnyOrderAndTitleRowBelowATitle();
    void namesAndCodes_data();
    void namesAndCodes();
    void codesMatchAsTheDatabaseMatches_data();
    void codesMatchAsTheDatabaseMatches();
    void everyRefusalWithItsRow();
    void fileRefusals_data();
    void fileRefusals();
    void xlsxFromAnotherProgram();
    void hostileWorkbooks_data();
    void hostileWorkbooks();
    void xlsThatUpsetsFreeXL();
    void xlsWithSeveralSheets();
    void readingBegunEarlyReadsTheSame_data();
    void readingBegunEarlyReadsTheSame();
    void allOrNothing();
    void masterDataChangedBeforeWriting_data();
    void masterDataChangedBeforeWriting();
    void reimportRecognised();
    void teamRows();
    void commandLine();
    void commandLineRoundsAndSigns();
};

void TestImport::csvFields()
{
    // Quotes around separators, quotes and line breaks; the row numbers are the file's lines.
    const auto rows = SpreadsheetReader::parseCsv("a,\"b,c\",\"say \"\"hi\"\"\"\r\n\r\n\"two\nlines\",x\nlast,,");
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[0].line, 1);
    QCOMPARE(rows[0].cells[1].text, QString("b,c"));
    QCOMPARE(rows[0].cells[2].text, QString("say \"hi\""));
    QCOMPARE(rows[1].line, 3);
    QCOMPARE(rows[1].cells[0].text, QString("two\nlines"));
    QCOMPARE(rows[2].line, 5);
    QCOMPARE(rows[2].cells.size(), size_t(3));
    QVERIFY(rows[2].cells[1].isEmpty());
    // Tab-separated text when the first line has tabs and no commas.
    const auto tabbed = SpreadsheetReader::parseCsv("日期\t数量\n2015-01-03\t1,000");
    QCOMPARE(tabbed[1].cells[1].text, QString("1,000"));
    QCOMPARE(SpreadsheetReader::dayNumberText(42007, false), QString("2015-01-03"));
    QCOMPARE(SpreadsheetReader::dayNumberText(42007.5, false), QString("2015-01-03 12:00:00"));
    QCOMPARE(SpreadsheetReader::dayNumberText(40544, true), QString("2015-01-02"));
}

void TestImport::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = kHeader + "2015-01-03,0001,衬衫,裁剪,10,\n2015-01-04,0002,长裤,缝制,4,\n";
    QTest::newRow("UTF-8") << text.toUtf8();
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("GB18030") << QByteArray(QStringEncoder("GB18030")(text));
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QTest::newRow("UTF-16 with BOM, tabs") << QByteArray(utf16(QString(text).replace(',', '\t')));
}

void TestImport::encodings()
{
    QFETCH(QByteArray, bytes);
    TestDb t;
    SeedMasterData(t);
    QTemporaryDir dir;
    const ImportReport r = PieceworkImport::dryRun(t.db(), writeFile(dir, "rows.csv", bytes));
    QCOMPARE(lines(r), (QStringList{"第2行：可导入", "第3行：可导入"}));
    QCOMPARE(r.rows[1].gzname, QString("长裤"));
    QCOMPARE(r.rows[1].gxname, QString("缝制"));
    QCOMPARE(r.goodAmount, 25.0); // 10 x 1.5 + 4 x 2.5
}

void TestImport::columnsInAnyOrderAndTitleRowBelowATitle()
{
    TestDb t;
    SeedMasterData(t);
    QTemporaryDir dir;
    // A heading line above the titles, blanks inside titles, columns of our own in between,
    // and the amount column ignored: amounts are worked out.
    const QString path = writeCsv(dir, "一月计件（第一车间）\n"
                                       "数 量,工序代码,备注,员工姓名,日  期,产品规格,金额,单价\n"
                                       "3,02,,李四,2015/1/5,02,999,\n"
                                       "2.5,01,加班,张三,2015年1月6日,衬衫,,1.23456\n");
    ImportReport r = PieceworkImport::dryRun(t.db(), path);
    QCOMPARE(lines(r), (QStringList{"第3行：可导入", "第4行：可导入"}));
    QCOMPARE(PieceworkImport::write(t.db(), r, "王会计", false), 2);
    QCOMPARE(stored(t), (QList<Stored>{
                            {"2015-01-05 00:00:00", "02", "02", "0002", 2.5, 3, 7.5, "王会计"},
                            {"2015-01-06 00:00:00", "01", "01", "0001", 1.23456, 2.5, 3.09, "王会计"},
                        }));
    QCOMPARE(t.scalar("select min(pid) from jjdata").toInt(), 1);
}

void TestImport::namesAndCodes_data()
{
    QTest::addColumn<QString>("worker"); // 员工姓名 column
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("process"); // 工序名称 column
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("wkcode");

    // clang-format off
    QTest::newRow("names") << "王五" << "长裤" << "缝制" << "可导入" << "0003";
    QTest::newRow("codes in the name columns") << "0003" << "02" << "02" << "可导入" << "0003";
    QTest::newRow("bracketed") << "[0003]随便" << "[02]" << "[02]缝制" << "可导入" << "0003";
    QTest::newRow("code that lost its zeros") << "3" << "2" << "2" << "可导入" << "0003";
    QTest::newRow("letter case of codes") << "a01" << "02" << "02" << "可导入" << "A01";
    QTest::newRow("name of two workers") << "张三" << "衬衫" << "裁剪" << "员工姓名不唯一" << "";
    QTest::newRow("name of one, code of another") << "0002" << "衬衫" << "裁剪" << "员工姓名不唯一" << "";
    QTest::newRow("spec name of two specs") << "王五" << "外套" << "裁剪" << "产品规格不唯一" << "";
    QTest::newRow("process name twice in one product spec") << "王五" << "衬衫" << "熨烫" << "工序名称不唯一" << "";
    QTest::newRow("process of another spec") << "王五" << "长裤" << "熨烫" << "工序不存在" << "";
    // clang-format on
}

void TestImport::namesAndCodes()
{
    QFETCH(QString, worker);
    QFETCH(QString, spec);
    QFETCH(QString, process);
    QFETCH(QString, outcome);
    QFETCH(QString, wkcode);
    TestDb t;
    SeedMasterData(t);
    // A second 张三, a worker whose name is another's code, a code with letters, two specs
    // named 外套, and a process name used twice in spec 01.
    t.insert("worker", {{"wkcode", "0004"}, {"wkname", "张三"}});
    t.insert("worker", {{"wkcode", "0005"}, {"wkname", "0002"}});
    t.insert("worker", {{"wkcode", "A01"}, {"wkname", "赵六"}});
    t.insert("jjgz", {{"gzcode", "03"}, {"gzname", "外套"}});
    t.insert("jjgz", {{"gzcode", "04"}, {"gzname", "外套"}});
    t.insert("jjgx", {{"gzcode", "01"}, {"gxcode", "0301"}, {"gxname", "熨烫"}, {"unit", "件"}, {"price", 0.6}});
    QTemporaryDir dir;
    const ImportReport r =
        PieceworkImport::dryRun(t.db(), writeCsv(dir, "日期,员工姓名,产品规格,工序名称,数量\n2015-01-03," + worker +
                                                          "," + spec + "," + process + ",2\n"));
    QCOMPARE(r.lineText(r.rows[0]), "第2行：" + outcome);
    QCOMPARE(r.rows[0].record.wkcode, wkcode);
}

void TestImport::codesMatchAsTheDatabaseMatches_data()
{
    QTest::addColumn<QString>("typed");  // 员工代码 column
    QTest::addColumn<QString>("wkcode"); // the worker found, empty when none is

    // clang-format off
    QTest::newRow("ASCII letters in another case") << "ab1" << "AB1";
    QTest::newRow("full-width letters are not ASCII ones") << "ＡＢ1" << "";
    QTest::newRow("full-width letters as stored") << "ＡＢ2" << "ＡＢ2";
    QTest::newRow("full-width letters in another case") << "ａｂ2" << "";
    QTest::newRow("Kelvin sign is not K") << "\u212A1" << "";
    QTest::newRow("bracketed, in another case") << "[ab1]" << "AB1";
    QTest::newRow("bracketed full-width, in another case") << "[ａｂ2]" << "";
    // clang-format on
}

// A code typed into a file finds the worker the database would find for it: ASCII letters
// without regard to case, every other letter as typed.
void TestImport::codesMatchAsTheDatabaseMatches()
{
    QFETCH(QString, typed);
    QFETCH(QString, wkcode);
    TestDb t;
    SeedMasterData(t);
    t.insert("worker", {{"wkcode", "AB1"}, {"wkname", "赵六"}});
    t.insert("worker", {{"wkcode", "ＡＢ2"}, {"wkname", "钱七"}});
    t.insert("worker", {{"wkcode", "K1"}, {"wkname", "孙八"}});
    QTemporaryDir dir;
    const ImportReport r = PieceworkImport::dryRun(
        t.db(), writeCsv(dir, "日期,员工代码,产品规格,工序名称,数量\n2015-01-03," + typed + ",02,02,2\n"));
    QCOMPARE(r.rows.size(), 1);
    QCOMPARE(r.rows[0].ok(), !wkcode.isEmpty());
    QCOMPARE(r.rows[0].record.wkcode, wkcode);
    // A server's citext folds letters by the server's locale, beyond ASCII; SQLite's nocase is
    // the rule the program keeps.
    if (!TestDb::onServer()) {
        const QString code = HasBracketCode(typed) ? BracketCode(typed) : typed;
        QCOMPARE(SqlQuery(t.db(), "select wkcode from worker where wkcode = :c").bind(":c", code).scalar().toString(),
                 wkcode);
    }
}

void TestImport::everyRefusalWithItsRow()
{
    TestDb t;
    SeedMasterData(t);
    t.insert("worker", {{"wkcode", "0004"}, {"wkname", "张三"}});
    QTemporaryDir dir;
    const struct {
        const char *row;
        const char *outcome;
    } cases[] = {
        {"2015-01-03,0001,,衬衫,裁剪,10,", "可导入"},
        {",0001,,衬衫,裁剪,10,", "日期不能为空"},
        {"2015-02-30,0001,,衬衫,裁剪,10,", "日期不正确"},
        {"三月五日,0001,,衬衫,裁剪,10,", "日期不正确"},
        {"2015-01-03,,,衬衫,裁剪,10,", "员工不能为空"},
        {"2015-01-03,0001,,,裁剪,10,", "产品规格不能为空"},
        {"2015-01-03,0001,,衬衫,,10,", "工序不能为空"},
        {"2015-01-03,0099,,衬衫,裁剪,10,", "员工不存在"},
        {"2015-01-03,,李雷,衬衫,裁剪,10,", "员工不存在"},
        {"2015-01-03,0001,,西装,裁剪,10,", "产品规格不存在"},
        {"2015-01-03,0001,,衬衫,钉扣,10,", "工序不存在"},
        {"2015-01-03,,张三,衬衫,裁剪,10,", "员工姓名不唯一"},
        {"2015-01-03,0001,李四,衬衫,裁剪,10,", "员工代码与姓名不符"},
        {"2015-01-03,0001,张三,衬衫,裁剪,10,", "可导入"},
        {"2015-01-03,0001,,衬衫,裁剪,,", "数量不能为空"},
        {"2015-01-03,0001,,衬衫,裁剪,十,", "数量不是数字"},
        {"2015-01-03,0001,,衬衫,裁剪,1e12,", "数量超出范围"},
        // The entry dialog's rule: a quantity other than 0 with at most 4 decimals, a price as
        // the catalogue keeps it, with at most 5.
        {"2015-01-03,0001,,衬衫,裁剪,0,", "数量不能为0"},
        {"2015-01-03,0001,,衬衫,裁剪,1.23456,", "数量最多4位小数"},
        {"2015-01-03,0001,,衬衫,裁剪,10,1.234567", "单价最多5位小数"},
        {"2015-01-03,0001,,衬衫,裁剪,10,一元", "单价不是数字"},
        {"2015-01-03,0001,,衬衫,裁剪,1000000000,1000.01", "金额超出范围"},
        // The entry dialog's order: the worker before the spec, the spec before the process.
        {"2015-01-03,0099,,西装,钉扣,十,", "员工不存在"},
        {"2015-01-03,0001,,西装,钉扣,十,", "产品规格不存在"},
    };
    QString text = "日期,员工代码,员工姓名,产品规格,工序名称,数量,单价\n";
    QStringList expected;
    int line = 2;
    for (const auto &c : cases) {
        text += QString::fromUtf8(c.row) + "\n";
        expected << QStringLiteral("第%1行：%2").arg(line++).arg(QString::fromUtf8(c.outcome));
    }
    const ImportReport r = PieceworkImport::dryRun(t.db(), writeCsv(dir, text));
    QCOMPARE(lines(r), expected);
    QCOMPARE(r.good, 2);
    QCOMPARE(r.refused, int(std::size(cases)) - 2);
    QCOMPARE(r.summaryText(), QStringLiteral("共%1行：可导入2行，不能导入%2行；可导入的数量合计 20，金额合计 30.00")
                                  .arg(std::size(cases))
                                  .arg(std::size(cases) - 2));

    // A large file is checked in parts side by side: every row still gets its own outcome.
    QString large = "日期,员工代码,员工姓名,产品规格,工序名称,数量,单价\n";
    QStringList expectedLarge;
    line = 2;
    for (int round = 0; round < 400; ++round)
        for (const auto &c : cases) {
            large += QString::fromUtf8(c.row) + "\n";
            expectedLarge << QStringLiteral("第%1行：%2").arg(line++).arg(QString::fromUtf8(c.outcome));
        }
    const ImportReport big = PieceworkImport::dryRun(t.db(), writeCsv(dir, large, "large.csv"));
    QCOMPARE(lines(big), expectedLarge);
    QCOMPARE(big.good, 800);
}

void TestImport::fileRefusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("a column missing") << QByteArray("日期,员工姓名,产品规格,工序名称\n2015-01-03,张三,衬衫,裁剪\n")
                                      << "文件缺少以下各列：数量";
    QTest::newRow("no titles at all") << QByteArray("a,b,c\n1,2,3\n")
                                      << "文件中找不到计件数据的标题行：须有“日期”、“员工代码”或“员工姓名”、"
                                         "“产品规格”、“工序名称”或“工序代码”、“数量”各列";
    QTest::newRow("a title twice") << QByteArray("日期,员工姓名,姓名,产品规格,工序名称,数量\n")
                                   << "工作表“rows.csv”第1行的标题“员工姓名”和“姓名”重复，无法确定用哪一列";
    QTest::newRow("titles only") << QByteArray("日期,员工姓名,产品规格,工序名称,数量\n,,,,\n")
                                 << "文件中没有计件数据：";
    QTest::newRow("empty file") << QByteArray() << "文件中没有数据：";
    QTest::newRow("a damaged workbook") << QByteArray("PK\x03\x04garbage", 11) << "文件不是有效的Excel文件：";
    QTest::newRow("a damaged .xls") << QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, 'x')
                                    << "文件不是有效的Excel文件：";
}

void TestImport::fileRefusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TestDb t;
    SeedMasterData(t);
    QTemporaryDir dir;
    try {
        PieceworkImport::dryRun(t.db(), writeFile(dir, "rows.csv", bytes));
        QFAIL("no refusal");
    } catch (const AppError &e) {
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
    QCOMPARE(t.count("jjdata"), 0);
}

void TestImport::xlsxFromAnotherProgram()
{
    // A workbook as a spreadsheet program saves it: shared strings, a real date cell, a
    // date typed as text, a number of the date column without date format, numbers for codes.
    QTemporaryDir dir;
    const QString path = dir.filePath("team.xlsx");
    QProcess py;
    // Debian's own python3 has python3-openpyxl; one earlier on the PATH may not.
    py.start(QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {"-c", R"(
import sys, datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '一组'
ws.append(['一月份计件'])
ws.append(['工序代码', '数量', '员工代码', '日期', '产品规格'])
ws.append(['01', 12, '0001', datetime.date(2015, 1, 7), '衬衫'])
ws.append([2, 3.5, 2, '2015-01-08', '长裤'])
ws.append(['01', 1, '0003', 42012, '衬衫'])
wb.create_sheet('备注').append(['随便写的'])
wb.save(sys.argv[1])
)",
                                                                                      path});
    QVERIFY(py.waitForFinished(60000));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    TestDb t;
    SeedMasterData(t);
    const ImportReport r = PieceworkImport::dryRun(t.db(), path);
    QCOMPARE(lines(r), (QStringList{"第3行：可导入", "第4行：可导入", "第5行：可导入"}));
    QCOMPARE(r.notes, QStringList{"工作表“备注”中找不到标题行，未读取"});
    QCOMPARE(r.rows[0].record.dt, QDate(2015, 1, 7));
    QCOMPARE(r.rows[1].record.wkcode, QString("0002"));
    QCOMPARE(r.rows[1].record.gxcode, QString("02"));
    QCOMPARE(r.rows[1].record.je, 8.75);
    QCOMPARE(r.rows[2].record.dt, QDate(2015, 1, 8));
}

namespace {

// A workbook whose one sheet's <sheetData> is what the Python expression gives; a str is
// written as it is, a (text, count) pair as count copies of text (streamed, for sizes a
// string would not hold); ('damaged', str) changes a byte of the sheet's compressed data.
QString writeWorkbook(const QTemporaryDir &dir, const QString &sheetData)
{
    const QString path = dir.filePath("hostile.xlsx");
    QProcess py;
    py.start(QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {"-c", R"(
import sys, zipfile
data = eval(sys.argv[2])
damaged = isinstance(data, tuple) and data[0] == 'damaged'
if damaged:
    data = data[1]
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('xl/workbook.xml', '<workbook xmlns:r="urn:r"><sheets><sheet name="s" r:id="rId1"/></sheets></workbook>')
    z.writestr('xl/_rels/workbook.xml.rels',
               '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>')
    with z.open('xl/worksheets/sheet1.xml', 'w') as f:
        f.write(b'<worksheet><sheetData>')
        if isinstance(data, str):
            f.write(data.encode())
        else:
            for _ in range(data[1]):
                f.write(data[0].encode())
        f.write(b'</sheetData></worksheet>')
if damaged:  # a byte of the sheet's compressed data changed
    raw = bytearray(open(sys.argv[1], 'rb').read())
    name = b'xl/worksheets/sheet1.xml'
    raw[raw.index(name) + len(name) + 40] ^= 0xFF
    open(sys.argv[1], 'wb').write(bytes(raw))
)",
                                                                                      path, sheetData});
    if (!py.waitForFinished(120000) || py.exitCode() != 0)
        qFatal("cannot write the workbook: %s", py.readAllStandardError().constData());
    return path;
}

} // namespace

void TestImport::hostileWorkbooks_data()
{
    // Files made to crash the reader or to fill memory (each a few hundred kilobytes).
    QTest::addColumn<QString>("sheetData");
    QTest::addColumn<QString>("message");
    QTest::newRow("a row number past the last row")
        << R"('<row r="2147483647"><c t="inlineStr"><is><t>x</t></is></c></row><row/>')"
        << "文件不是有效的Excel文件：";
    QTest::newRow("a cell far to the right on many rows")
        << R"(''.join('<row><c r="IV%d"><v>1</v></c></row>' % i for i in range(1, 16001)))"
        << "文件中的数据太多（超过400万个单元格），无法读取：";
    QTest::newRow("a sheet whose compressed data is damaged") << R"(('damaged', ''.join('<row><c><v>%d</v></c></row>' % i for i in range(500))))"
                                                     << "文件不是有效的Excel文件：";
    QTest::newRow("a sheet of 300 MB") << R"(('<row/>' * 1000, 50000))" << "文件太大，无法读取：";
}

void TestImport::hostileWorkbooks()
{
    QFETCH(QString, sheetData);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = writeWorkbook(dir, sheetData);
    try {
        SpreadsheetReader::read(path);
        QFAIL("no refusal");
    } catch (const AppError &e) {
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
}

void TestImport::xlsThatUpsetsFreeXL()
{
    // Our own register.xls with one cell format record cut short, so that the records after it
    // are read out of step: FreeXL then reads 64000 bytes past a buffer of its own. The file is
    // refused; the program goes on.
    QFile fixture(QDir(qEnvironmentVariable("JJGZ_SOURCE_DIR")).filePath("tests/piecework/files/damaged-records.xls"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    const QString path = writeFile(dir, "damaged.xls", fixture.readAll());
    TestDb t;
    SeedMasterData(t);
    try {
        PieceworkImport::dryRun(t.db(), path);
        QFAIL("no refusal");
    } catch (const AppError &e) {
        QVERIFY(!e.message().isEmpty());
    }
    // A sound .xls still reads after it.
    ExportTable table;
    for (const char *title : {"日期", "员工姓名", "产品规格", "工序名称", "数量"})
        table.columns << ExportColumn{QString::fromUtf8(title), 80, QString()};
    table.rows << QVariantList{"2015/1/3", "张三", "衬衫", "裁剪", 1.0};
    WriteExcelFile(dir.filePath("sound.xls"), table, ExcelFormat::Xls);
    QCOMPARE(lines(PieceworkImport::dryRun(t.db(), dir.filePath("sound.xls"))), QStringList{"第2行：可导入"});
}

void TestImport::xlsWithSeveralSheets()
{
    // Our own .xls writer continues a long sheet on further sheets with the titles again.
    ExportTable table;
    for (const char *title : {"日期", "员工姓名", "产品规格", "工序名称", "数量"})
        table.columns << ExportColumn{QString::fromUtf8(title), 80, QString()};
    for (int i = 0; i < 70000; ++i)
        table.rows << QVariantList{"2015/1/3", i == 69999 ? "李雷" : "张三", "衬衫", "裁剪", 1.0};
    QTemporaryDir dir;
    const QString path = dir.filePath("long.xls");
    WriteExcelFile(path, table, ExcelFormat::Xls);
    TestDb t;
    SeedMasterData(t);
    const ImportReport r = PieceworkImport::dryRun(t.db(), path);
    QCOMPARE(r.sheets.size(), 2);
    QCOMPARE(r.total(), 70000);
    QCOMPARE(r.good, 69999);
    QCOMPARE(r.lineText(r.rows.back()),
             QStringLiteral("工作表“%1”第%2行：员工不存在").arg(r.sheets[1]).arg(70000 - 65535 + 1));
}

namespace {

// What a reader gave: its sheets cell by cell, or its refusal.
QStringList readOutcome(const std::function<std::vector<Sheet>()> &read)
{
    QStringList out;
    try {
        for (const Sheet &sheet : read()) {
            out << sheet.name;
            for (const SheetRow &row : sheet.rows) {
                QStringList cells;
                for (const SheetCell &c : row.cells)
                    cells << QString::number(int(c.kind)) + ':' + QString::number(c.number) + ':' + c.text;
                out << QString::number(row.line) + '|' + cells.join('|');
            }
        }
    } catch (const AppError &e) {
        out << "refused: " + e.message();
    }
    return out;
}

} // namespace

void TestImport::readingBegunEarlyReadsTheSame_data()
{
    // Workbooks a few bytes long and workbooks many times the size of the pipe to the .xls
    // reader's process, sound and not, and the refusals before any reading.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: the register exported with rows rows
    QTest::addColumn<int>("rows");
    QTest::newRow("a small .xls") << "small.xls" << QByteArray() << 3;
    QTest::newRow("a long .xls on two sheets") << "long.xls" << QByteArray() << 70000;
    QTest::newRow("a damaged .xls") << "damaged.xls" << QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, 'x') << 0;
    QTest::newRow("CSV") << "rows.csv" << QByteArray("日期,员工姓名\n2015-01-03,张三\n") << 0;
    QTest::newRow("no such file") << "missing.xls" << QByteArray() << 0;
}

void TestImport::readingBegunEarlyReadsTheSame()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (!bytes.isEmpty()) {
        writeFile(dir, name, bytes);
    } else if (rows > 0) {
        ExportTable table;
        for (const char *title : {"日期", "员工姓名", "数量", "金额"})
            table.columns << ExportColumn{QString::fromUtf8(title), 80, QString()};
        for (int i = 0; i < rows; ++i)
            table.rows << QVariantList{"2015/1/3", QStringLiteral("员工%1").arg(i % 500), double(i), i * 0.25};
        WriteExcelFile(path, table, ExcelFormat::Xls);
    }
    const QStringList read = readOutcome([&] { return SpreadsheetReader::read(path); });
    const QStringList begun = readOutcome([&] { return SpreadsheetReader::startReading(path).get(); });
    QVERIFY(!read.isEmpty());
    QCOMPARE(begun, read);
    if (rows > 0) {
        // Every row as written, whatever the chunks the answer came in: the exporter continues
        // after 65535 rows on a sheet of its own, under the titles again.
        QStringList expected;
        for (int i = 0; i < rows; ++i)
            expected << QStringLiteral("%1|1:0:2015/1/3|1:0:员工%2|2:%3:|2:%4:")
                            .arg(i % 65535 + 2)
                            .arg(i % 500)
                            .arg(QString::number(double(i)), QString::number(i * 0.25));
        const QStringList data = read.filter(QRegularExpression("^\\d+\\|1:0:2015/1/3\\|"));
        QCOMPARE(data, expected);
    }
}

void TestImport::allOrNothing()
{
    TestDb t;
    SeedMasterData(t);
    AddRecord(t, 41, "2014-12-31", "01", "01", "0001", 1.5, 1, 1.5);
    QTemporaryDir dir;
    const QString path = writeCsv(dir, kHeader + "2015-01-03,0001,衬衫,裁剪,10,\n"
                                                 "2015-01-03,0009,衬衫,裁剪,10,\n"
                                                 "2015-01-04,0002,长裤,缝制,99,\n");
    ImportReport r = PieceworkImport::dryRun(t.db(), path);
    try {
        PieceworkImport::write(t.db(), r, "admin", false);
        QFAIL("written with a refused row");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("有1行不能导入，没有导入任何数据"));
    }
    QCOMPARE(t.count("jjdata"), 1);

    // A failure while writing (here a trigger refuses quantity 99) leaves nothing behind.
    t.exec("create trigger no99 before insert on jjdata when new.sl = 99 begin select raise(abort, 'no 99'); end");
    QVERIFY_THROWS_EXCEPTION(DbError, PieceworkImport::write(t.db(), r, "admin", true));
    QCOMPARE(t.count("jjdata"), 1);
    t.exec("drop trigger no99");

    QCOMPARE(PieceworkImport::write(t.db(), r, "admin", true), 2);
    QCOMPARE(stored(t, "where pid > 41"), (QList<Stored>{
                                              {"2015-01-03 00:00:00", "01", "01", "0001", 1.5, 10, 15, "admin"},
                                              {"2015-01-04 00:00:00", "02", "02", "0002", 2.5, 99, 247.5, "admin"},
                                          }));
    // The server's sequence does not take back the numbers a failed import drew: only the order holds.
    if (!TestDb::onServer())
        QCOMPARE(t.scalar("select group_concat(pid) from jjdata where pid > 41").toString(), QString("42,43"));
    QCOMPARE(r.lineText(r.rows[0]), QString("第2行：已导入"));
    QCOMPARE(r.lineText(r.rows[1]), QString("第3行：员工不存在"));
    // Written rows are not written twice.
    QVERIFY_THROWS_EXCEPTION(AppError, PieceworkImport::write(t.db(), r, "admin", true));
    QCOMPARE(t.count("jjdata"), 3);
}

void TestImport::masterDataChangedBeforeWriting_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("refusal"); // empty: both rows are written
    const QString changed = "检查之后员工、产品规格或工序资料有了变动（%1），请重新打开文件检查";
    QTest::newRow("price of a row's process") << "update jjgx set price = 2.2 where gzcode = '01' and gxcode = '02'"
                                              << changed.arg("第3行");
    QTest::newRow("worker of a row deleted") << "delete from worker where wkcode = '0002'" << changed.arg("第3行");
    QTest::newRow("spec named by a row renamed") << "update jjgz set gzname = '衬衣' where gzcode = '01'"
                                                 << changed.arg("第2行");
    QTest::newRow("a second spec of the same name")
        << "insert into jjgz(gzcode, gzname) values('03', '衬衫')" << changed.arg("第2行");
    QTest::newRow("worker given by code renamed") << "update worker set wkname = '张珊' where wkcode = '0001'" << "";
    QTest::newRow("price of another process") << "update jjgx set price = 9 where gzcode = '02' and gxcode = '01'"
                                              << "";
    QTest::newRow("worker added") << "insert into worker(wkcode, wkname, bmcode) values('0004', '赵六', '01')" << "";
}

void TestImport::masterDataChangedBeforeWriting()
{
    QFETCH(QString, change);
    QFETCH(QString, refusal);
    TestDb t;
    SeedMasterData(t);
    QTemporaryDir dir;
    ImportReport r = PieceworkImport::dryRun(t.db(), writeCsv(dir, kHeader + "2015-01-03,0001,衬衫,裁剪,10,\n"
                                                                             "2015-01-03,0002,衬衫,缝制,10,\n"));
    // Between the check and "导入" someone changes the master data.
    t.exec(change);
    if (refusal.isEmpty()) {
        QCOMPARE(PieceworkImport::write(t.db(), r, "admin", false), 2);
        QCOMPARE(stored(t), (QList<Stored>{{"2015-01-03 00:00:00", "01", "01", "0001", 1.5, 10, 15, "admin"},
                                           {"2015-01-03 00:00:00", "01", "02", "0002", 2, 10, 20, "admin"}}));
        return;
    }
    try {
        PieceworkImport::write(t.db(), r, "admin", false);
        QFAIL("written although the master data changed");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), refusal);
    }
    QCOMPARE(t.count("jjdata"), 0);
}

void TestImport::reimportRecognised()
{
    TestDb t;
    SeedMasterData(t);
    QTemporaryDir dir;
    const QString rows =
        "2015-01-03,0001,衬衫,裁剪,10,\n2015-01-03,0001,衬衫,裁剪,10,\n2015-01-04,0002,长裤,缝制,4,2.6\n";
    ImportReport first = PieceworkImport::dryRun(t.db(), writeCsv(dir, kHeader + rows));
    QCOMPARE(first.duplicates, 0);
    QVERIFY(first.duplicateQuestion(false).isEmpty());
    PieceworkImport::write(t.db(), first, "admin", false);

    // The same file again: every row equals a record, also the two equal rows.
    const ImportReport again = PieceworkImport::dryRun(t.db(), writeCsv(dir, kHeader + rows));
    QCOMPARE(again.duplicates, 3);
    QCOMPARE(again.duplicateQuestion(false), QString("这些计件数据已经导入过（3行都与已有记录相同），要再次导入吗？"));
    QCOMPARE(lines(again).first(), QString("第2行：可导入（已有相同记录）"));
    QVERIFY(again.summaryText().endsWith("；其中3行与已有记录相同"));

    // A resent file with one more row and one row counted twice: two equal rows in the file
    // against one record count once.
    const ImportReport more = PieceworkImport::dryRun(
        t.db(), writeCsv(dir, kHeader + rows + "2015-01-04,0002,长裤,缝制,4,2.6\n2015-01-05,0003,衬衫,熨烫,8,\n"));
    QCOMPARE(more.duplicates, 3);
    QCOMPARE(more.duplicateQuestion(false), QString("有3行与已有的计件记录相同，可能已经导入过，仍要导入吗？"));
}

// A team's code where a worker's stands: each good row one team record, split among the team's
// members by 分配 (or the team's usual split), the parts adding up to the team's amount.
void TestImport::teamRows()
{
    TestDb t;
    SeedMasterData(t);
    Teams::save(t.db(), EditMode::Add, TeamRow{"T1", "裁剪组", {{"0001", 1}, {"0002", 1}, {"0003", 1}}});
    Teams::save(t.db(), EditMode::Add, TeamRow{"T2", "缝纫组", {{"0001", 2}, {"0002", 1}}});
    Teams::save(t.db(), EditMode::Add, TeamRow{"0003", "同号组", {{"0001", 1}}}); // a worker's code too
    QTemporaryDir dir;
    const QString file = writeCsv(dir, "日期,员工代码,产品规格,工序名称,数量,单价,分配\n"
                                        "2015-01-03,T1,衬衫,裁剪,10,10,\n"
                                        "2015-01-03,t2,衬衫,裁剪,3,,\n"
                                        "2015-01-03,T2,衬衫,裁剪,3,,平均\n"
                                        "2015-01-03,T1,衬衫,裁剪,3,,工时\n"
                                        "2015-01-03,T1,衬衫,裁剪,3,,按人头\n"
                                        "2015-01-03,T9,衬衫,裁剪,3,,\n"
                                        "2015-01-03,T1,衬衫,裁剪,0.0002,,\n"
                                        "2015-01-03,0003,衬衫,裁剪,2,,系数\n");
    ImportReport report = PieceworkImport::dryRun(t.db(), file);
    QStringList lines;
    for (const ImportRow &row : report.rows)
        lines << report.lineText(row);
    QCOMPARE(lines, (QStringList{"第2行：可导入（班组[T1]裁剪组，3人，平均分配）",
                                 "第3行：可导入（班组[T2]缝纫组，2人，按分配系数）", // the team's usual
                                 "第4行：可导入（班组[T2]缝纫组，2人，平均分配）",
                                 "第5行：导入不能按工时分配，请在班组计件中录入各成员的工时",
                                 "第6行：分配不正确（可填“平均”或“系数”）",
                                 "第7行：员工不存在",
                                 "第8行：数量太少，不够分给每位成员",
                                 "第9行：可导入"})); // the worker 王五, not the team of the same code
    QCOMPARE(report.rows[7].record.wkcode, "0003");
    QCOMPARE(report.goodAmount, 100 + 4.5 + 4.5 + 3);

    QCOMPARE(PieceworkImport::write(t.db(), report, "admin", true), 4);
    QCOMPARE(t.count("teamrec"), 3);
    const auto parts = [&](const QString &tmcode, const QString &split) {
        SqlQuery q(t.db(), "select d.wkcode, d.sl, d.je from jjdata d join teamrec r on r.tid = d.teamid"
                           " where r.tmcode = :tm and r.split = :split order by d.pid");
        q.bind(":tm", tmcode).bind(":split", split).exec();
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + " " + q.value(1).toString() + " " + q.value(2).toString();
        return out;
    };
    QCOMPARE(parts("T1", "0"), (QStringList{"0001 3.3334 33.34", "0002 3.3333 33.33", "0003 3.3333 33.33"}));
    QCOMPARE(parts("T2", "1"), (QStringList{"0001 2 3", "0002 1 1.5"}));
    QCOMPARE(parts("T2", "0"), (QStringList{"0001 1.5 2.25", "0002 1.5 2.25"}));
    QCOMPARE(t.scalar("select sum(je) from jjdata").toDouble(), 112.0);
    QCOMPARE(t.scalar("select count(*) from jjdata where teamid is null or teamid = 0").toInt(), 1);

    // Imported once, the team rows are recognised as such too.
    QCOMPARE(PieceworkImport::dryRun(t.db(), file).duplicates, 4);
}

void TestImport::commandLine()
{
    TestDb t;
    SeedMasterData(t);
    QTemporaryDir dir;
    const QString bad =
        writeCsv(dir, kHeader + "2015-01-03,0001,衬衫,裁剪,10,\n2015-01-03,0009,衬衫,裁剪,10,\n", "bad.csv");
    const QString good = writeCsv(dir, kHeader + "2015-01-05,0003,衬衫,熨烫,8,\n", "good.csv");
    const QStringList where{"--dir", t.dir()};

    Cli::Result run = Cli::run(QStringList{"import", bad, "--dry-run"} + where);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.split('\n', Qt::SkipEmptyParts), (QStringList{"第2行：可导入", "第3行：员工不存在",
                                   "共2行：可导入1行，不能导入1行；可导入的数量合计 10，金额合计 15.00"}));
    run = Cli::run(QStringList{"import", bad} + where);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("ERROR: 有1行不能导入，没有导入任何数据（只导入可导入的行：--only-valid）"),
             qPrintable(run.err));
    QCOMPARE(t.count("jjdata"), 0);

    // The operator who signs in is who entered the records: one granted piece-work entry.
    Operators::create(t.db(), "002", "王会计", "");
    run = Cli::run(QStringList{"import", bad, "--only-valid", "--operator", "王会计"} + where);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QString("ERROR: 操作员“王会计”没有“计件数据录入”的权限\n"));
    QCOMPARE(t.count("jjdata"), 0);
    t.insert("rolelist", {{"opername", "王会计"}, {"roleid", 1001}});
    run = Cli::run(QStringList{"import", bad, "--only-valid", "--operator", "王会计"} + where);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.split('\n', Qt::SkipEmptyParts).last(), QString("已导入1行计件数据"));
    QCOMPARE(t.scalar("select opername from jjdata").toString(), QString("王会计"));

    run = Cli::run(QStringList{"import", good, "--dry-run"} + where);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(t.count("jjdata"), 1);
    QCOMPARE(Cli::run(QStringList{"import", good} + where).exitCode, 0);
    QCOMPARE(t.count("jjdata"), 2);

    // Imported before: refused unless asked for again.
    run = Cli::run(QStringList{"import", good} + where);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("有1行与已有的计件记录相同，可能已经导入过，没有导入任何数据（仍要导入：--again）"),
             qPrintable(run.err));
    QCOMPARE(Cli::run(QStringList{"import", good, "--again"} + where).exitCode, 0);
    QCOMPARE(t.count("jjdata"), 3);

    QCOMPARE(Cli::run(QStringList{"import", dir.filePath("missing.csv")} + where).exitCode, 1);
    QCOMPARE(Cli::run(QStringList{"import"} + where).exitCode, 2);
    QCOMPARE(Cli::run(QStringList{"import", good, "--nonsense"} + where).exitCode, 2);
}

// The amounts of an import are rounded as money is: at 15 significant digits, then half away
// from zero to cents. The records say who signed in, whatever account ran the command (a job
// started by cron has no USER).
void TestImport::commandLineRoundsAndSigns()
{
    TestDb t;
    SeedMasterData(t);
    QTemporaryDir dir;
    const struct {
        const char *price, *sl;
        double je;
    } cases[] = {
        {"0.005", "3", 0.02},       {"291.65", "0.1", 29.17}, {"0.815", "-5", -4.08},
        {"1.005", "1", 1.01},       {"2.675", "1", 2.68},     {"12345678.905", "1", 12345678.91},
        {"1234.567", "1", 1234.57}, {"99.994", "1", 99.99},   {"-0.125", "1", -0.13},
    };
    QString text = kHeader;
    for (const auto &c : cases)
        text += QStringLiteral("2015-01-03,0001,衬衫,裁剪,%1,%2\n").arg(c.sl, c.price);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("USER");
    const Cli::Result run = Cli::run({"import", writeCsv(dir, text), "--dir", t.dir()}, env);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("金额合计 12347042.14"), qPrintable(run.out));
    const QList<Stored> rows = stored(t);
    QCOMPARE(rows.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        QCOMPARE(rows[qsizetype(i)].je, cases[i].je);
        QCOMPARE(rows[qsizetype(i)].opername, QString("admin"));
    }
}

QTEST_MAIN(TestImport)
#include "tst_import.moc"
