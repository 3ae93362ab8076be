// The bank transfer file: the checks of its lines, the file read back by real readers (xlrd,
// openpyxl, a CSV decoded as GB18030), and jjgz-cli bankfile; the identity number and bank
// account checks behind it and behind jjgz-cli workers --check.

#include "masterdata/IdentityChecks.h"
#include "shell/ExcelExport.h"
#include "store/AppError.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"
#include "tests/wages/WageFixture.h"
#include "wages/BankFile.h"
#include "wages/MonthClosing.h"
#include "wages/WageSheet.h"

#include <QtTest>
#include <sys/stat.h>

namespace {

// Every row of the file, cells joined by "|": numbers as Python writes them, text as it is;
// then "format:" and the number format of the first amount cell for Excel files.
QString readBack(const QString &file, const QString &amountColumn = "-1")
{
    // The script takes the path, a zero-based amount column (or -1 for none) and an encoding, and
    // picks its reader by the file's extension alone. Floats print by repr, so the test sees the
    // amount exactly as stored: a file holding 2737.275 would read back as 2737.275, not 2737.28.
    // For xlsx the format line gives the number formats of that column in the first two rows; for
    // xls it gives only the second row.
    static const char *reader = R"(
import sys
path, col = sys.argv[1], int(sys.argv[2])
def cell(v):
    return '' if v is None else (repr(v) if isinstance(v, float) else str(v))
fmt = ''
if path.endswith('.xlsx'):
    import openpyxl
    ws = openpyxl.load_workbook(path).worksheets[0]
    rows = [[cell(v) for v in r] for r in ws.iter_rows(values_only=True)]
    if col >= 0: fmt = ws.cell(row=1, column=col + 1).number_format + ',' + ws.cell(row=2, column=col + 1).number_format
elif path.endswith('.xls'):
    import xlrd
    wb = xlrd.open_workbook(path, formatting_info=True)
    sh = wb.sheet_by_index(0)
    rows = [[cell(sh.cell_value(r, c)) if sh.cell_type(r, c) != 0 else '' for c in range(sh.ncols)] for r in range(sh.nrows)]
    if col >= 0: fmt = wb.format_map[wb.xf_list[sh.cell_xf_index(1, col)].format_key].format_str
else:
    import csv, io
    rows = list(csv.reader(io.StringIO(open(path, 'rb').read().decode(sys.argv[3]), newline='')))
for r in rows: print('|'.join(r))
if fmt: print('format:' + fmt)
)";
    QProcess p;
    // The encoding is used only by the CSV branch of the script; the Excel readers ignore it.
    const QString enc = file.endsWith(".gb.csv") ? "gb18030" : "utf-8";
    p.start("/usr/bin/python3", {"-c", reader, file, amountColumn, enc});
    // If the reader cannot start, runs longer than 120 seconds or exits with an error, the result
    // is a READ FAILED text carrying its standard error, so the comparison fails and shows the
    // cause.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return "READ FAILED: " + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// 实发 (f1) for January. 0001 and 0002 sound (0002's card fails the Luhn check: a warning),
// 0003 without account, 0004 with letters, 0005 and 0006 share one, 0007 paid nothing, 0008
// a negative amount, 0009 empty.
void seed(TestDb &t)
{
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    // 实发 and 备用 become numeric items and 备注 a text item; the tests below call them f1 and f3, and
    // f3 is refused as an amount.
    addItems(t, {"实发", "备用"});
    addTextItem(t, "备注", 6);
    const struct {
        const char *code, *name, *account, *sfid;
    } workers[] = {
        {"0001", "张三", "6222 0212 3456 7894", "440301199003071230"},
        {"0002", "李四", "6222021234567890", "11010519491231002X"},
        {"0003", "王五", "", ""},
        {"0004", "赵六", "62220A1234567894", ""},
        {"0005", "孙七", "123456789012", ""},
        {"0006", "周八", "123456789012", ""},
        {"0007", "吴九", "6222021234567894", ""},
        {"0008", "郑十", "6222021234567894", ""},
        {"0009", "钱一", "6222021234567894", ""},
    };
    // Account text is stored as typed, spaces included, so the file must show 0001's account with
    // the spaces taken out.
    for (const auto &w : workers)
        t.insert("worker", {{"wkcode", w.code}, {"wkname", QString::fromUtf8(w.name)}, {"bmcode", "01"},
                            {"bankacc", QString::fromUtf8(w.account)}, {"sfid", w.sfid}, {"state", 0}});
    WageSheet sheet(t.db());
    sheet.load({2015, 1});
    // pay[r] goes to sheet row r, so the sheet must list these workers in code order and have at
    // most nine rows; column 0 is 实发, and std::nullopt leaves 0009's amount empty.
    const std::optional<double> pay[] = {3356.68, 2737.275, 100, 200, 300, 400, 0, -5, std::nullopt};
    for (int r = 0; r < sheet.rowCount(); ++r)
        sheet.setValue(r, 0, pay[r]);
    // The month is calculated and saved so that BankFile::prepare, which works from the database,
    // finds records for 2015-01.
    sheet.calculate();
    sheet.save();
}

// Columns in order are account, name, amount and the fixed text 工资, which is why readBack is told
// the amount is column 2.
BankFile::Layout layout(BankFile::FileType type, bool titles, bool totals)
{
    using F = BankFile::Field;
    return {"测试", {{F::Account, {}}, {F::Name, {}}, {F::Amount, {}}, {F::Text, "工资"}}, titles, totals, type};
}

} // namespace

class BankFileTest : public QObject {
    Q_OBJECT

private slots:
    void identityNumbers_data();
    void identityNumbers();
    void accounts_data();
    void accounts();
    void linesAreCheckedBeforeAnythingIsWritten();
    void fileReadBack_data();
    void fileReadBack();
    void layoutsAreStored();
    void commandLine();
};

// problem is the first message expected, or empty; a sex is compared only when the number passes,
// and an empty sex is not compared at all.
void BankFileTest::identityNumbers_data()
{
    QTest::addColumn<QString>("sfid");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("problem");
    QTest::newRow("sound, X") << "11010519491231002X" << "女" << "";
    QTest::newRow("sound, small x") << "11010519491231002x" << "" << "";
    QTest::newRow("sound, man") << "440301199003071230" << "男" << "";
    QTest::newRow("empty is not checked") << "" << "男" << "";
    QTest::newRow("check digit") << "440301199003071231" << "男" << "身份证号校验位不正确";
    QTest::newRow("17 characters") << "44030119900307123" << "" << "身份证号应为18位";
    QTest::newRow("15 digits of old") << "440301900307123" << "" << "身份证号应为18位";
    QTest::newRow("letter inside") << "4403011990030712A0" << "" << "身份证号前17位应为数字";
    QTest::newRow("no such day") << "440301199002301230" << "" << "身份证号中的出生日期不正确";
    QTest::newRow("born after today") << "440301203001011230" << "" << "身份证号中的出生日期不正确";
    QTest::newRow("sex disagrees") << "440301199003071230" << "女" << "性别为女，与身份证号（男）不符";
}

void BankFileTest::identityNumbers()
{
    QFETCH(QString, sfid);
    QFETCH(QString, sex);
    QFETCH(QString, problem);
    // A fixed today keeps the born-after-today row failing and the other dates valid whenever the
    // test runs.
    const QDate today(2026, 1, 1);
    QString found = IdentityChecks::idNumberProblem(sfid, today);
    if (found.isEmpty())
        found = IdentityChecks::sexProblem(sex, sfid, today);
    QCOMPARE(found, problem);
}

void BankFileTest::accounts_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("warning");
    // An error refuses the line, while a warning only notes it. Spaces between digit groups are
    // dropped before the length check, but letters and full-width digits do not count as digits.
    // The 12-digit row is not held to the Luhn check.
    QTest::newRow("card") << "6222021234567894" << "" << "";
    QTest::newRow("card typed in groups") << "6222 0212 3456 7894" << "" << "";
    QTest::newRow("card failing Luhn") << "6222021234567890" << "" << "银行卡号校验位不正确";
    QTest::newRow("12-digit account, no Luhn") << "123456789013" << "" << "";
    QTest::newRow("none") << "  " << "没有银行帐号" << "";
    QTest::newRow("11 digits") << "12345678901" << "银行帐号应为12至19位数字" << "";
    QTest::newRow("20 digits") << "12345678901234567890" << "银行帐号应为12至19位数字" << "";
    QTest::newRow("letters") << "62220A1234567894" << "银行帐号应为12至19位数字" << "";
    QTest::newRow("full-width digits") << "６２２２０２１２３４５６７８９４" << "银行帐号应为12至19位数字" << "";
}

void BankFileTest::accounts()
{
    QFETCH(QString, account);
    QFETCH(QString, error);
    QFETCH(QString, warning);
    const IdentityChecks::AccountCheck c = IdentityChecks::checkAccount(account);
    QCOMPARE(c.error, error);
    QCOMPARE(c.warning, warning);
}

void BankFileTest::linesAreCheckedBeforeAnythingIsWritten()
{
    TestDb t;
    seed(t);
    // prepare only gathers the lines and their problems; nothing is written yet.
    const BankFile::Preview p = BankFile::prepare(t.db(), {2015, 1}, "f1");
    QCOMPARE(p.item.xmname, QString("实发"));
    QVERIFY(!p.closed);
    // 0003, 0004, 0005 and 0006 are refused, which makes 4. Only 0002 has a warning. 0007, 0008
    // and 0009 are left out because their amount is zero, negative or empty, which makes 3.
    QCOMPARE(p.refused(), 4);
    QCOMPARE(p.warnings(), 1);
    QCOMPARE(p.leftOutCount(), 3);
    // Reasons come in worker-code order. The warning is marked as a note only, and both holders of
    // the shared account are named.
    QCOMPARE(p.reasons(), QStringList({"[0002]李四：银行卡号校验位不正确（仅提示）", "[0003]王五：没有银行帐号",
                                       "[0004]赵六：银行帐号应为12至19位数字", "[0005]孙七：银行帐号123456789012重复",
                                       "[0006]周八：银行帐号123456789012重复", "[0007]吴九：金额为0.00，不发放",
                                       "[0008]郑十：金额为-5.00，不发放", "[0009]钱一：金额为空，不发放"}));
    // A refusal writes nothing; skipping the bad lines pays the rest.
    QTemporaryDir dir;
    const QString file = dir.filePath("pay.xlsx");
    const BankFile::Layout l = layout(BankFile::FileType::Xlsx, true, true);
    try {
        // With skipping off, any refused line makes write throw before a file exists or the last
        // used item is stored.
        BankFile::write(t.db(), p, l, file, false);
        QFAIL("written");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("有4行有问题，没有生成文件"));
    }
    QVERIFY(!QFile::exists(file));
    QCOMPARE(BankFile::lastItem(t.db()), QString());
    // Skipping pays the two sound lines, including 0002, whose Luhn failure is only a warning. It
    // also records f1 as the last used item.
    const QList<BankFile::Line> paid = BankFile::write(t.db(), p, l, file, true);
    QCOMPARE(paid.size(), 2);
    QCOMPARE(BankFile::Preview::total(paid), 6093.96); // 3356.68 + 2737.28
    QCOMPARE(BankFile::lastItem(t.db()), QString("f1"));

    // Only numeric items of the month pay; a month without records is said.
    const auto refusal = [&](const WageMonth &m, const QString &fname) {
        try {
            BankFile::prepare(t.db(), m, fname);
        } catch (const AppError &e) {
            return e.message();
        }
        return QString();
    };
    // f3 is the text item 备注 and cannot be an amount; 2015-02 was never saved.
    QCOMPARE(refusal({2015, 1}, "f3"), QString("请选择2015-01月份的一个数值型工资项目作为金额"));
    QCOMPARE(refusal({2015, 2}, "f1"), QString("2015-02月份没有工资数据"));
    // Closing the month is what sets the Preview's closed flag.
    MonthClosing::close(t.db(), {2015, 1}, "admin", QDateTime::currentDateTime());
    QVERIFY(BankFile::prepare(t.db(), {2015, 1}, "f1").closed);
}

void BankFileTest::fileReadBack_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("titles");
    QTest::addColumn<bool>("totals");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    using T = BankFile::FileType;
    // The total row holds the count in the first cell and the sum in the amount column. The xlsx
    // format line is the header cell's format, then the first amount's.
    QTest::newRow("xlsx") << int(T::Xlsx) << true << true << "pay.xlsx"
                          << "银行帐号|姓名|金额|摘要\n6222021234567894|张三|3356.68|工资\n"
                             "6222021234567890|李四|2737.28|工资\n合计2人||6093.96|\nformat:General,0.00\n";
    // With no titles, row 1 of the xls file is the second data line, so its amount format is the
    // one read back.
    QTest::newRow("xls without titles") << int(T::Xls) << false << false << "pay.xls"
                                        << "6222021234567894|张三|3356.68|工资\n6222021234567890|李四|2737.28|工资\n"
                                           "format:0.00\n";
    // CSV files get no format line, since readBack reads formats only from Excel files.
    QTest::newRow("csv in GB18030") << int(T::CsvGb18030) << true << true << "pay.gb.csv"
                                    << "银行帐号|姓名|金额|摘要\n6222021234567894|张三|3356.68|工资\n"
                                       "6222021234567890|李四|2737.28|工资\n合计2人||6093.96|\n";
    QTest::newRow("csv in UTF-8") << int(T::CsvUtf8) << false << true << "pay.csv"
                                  << "6222021234567894|张三|3356.68|工资\n6222021234567890|李四|2737.28|工资\n"
                                     "合计2人||6093.96|\n";
}

void BankFileTest::fileReadBack()
{
    QFETCH(int, type);
    QFETCH(bool, titles);
    QFETCH(bool, totals);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    TestDb t;
    seed(t);
    QTemporaryDir dir;
    const QString file = dir.filePath(name);
    BankFile::write(t.db(), BankFile::prepare(t.db(), {2015, 1}, "f1"), layout(BankFile::FileType(type), titles, totals),
                    file, true);
    // Excel files have amount column 2 checked for its number format; CSV files pass -1.
    QCOMPARE(readBack(file, name.endsWith(".csv") ? "-1" : "2"), expected);
    // Accounts and wages: for the owner alone, as the database's files are.
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
    // Only the owner's read and write bits may be set; group and others get nothing.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    if (type == int(BankFile::FileType::CsvGb18030)) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("\xd5\xc5\xc8\xfd")); // 张三 in GB18030
    }
}

void BankFileTest::layoutsAreStored()
{
    TestDb t;
    // A fresh database holds one layout, 通用, with four columns, of which the third is the amount.
    QCOMPARE(BankFile::layouts(t.db()).size(), 1);
    const BankFile::Layout delivered = BankFile::layout(t.db(), "通用");
    QCOMPARE(delivered.columns.size(), 4);
    QCOMPARE(delivered.columns[2].field, BankFile::Field::Amount);
    BankFile::Layout l = layout(BankFile::FileType::CsvGb18030, false, true);
    // A comma and double quotes in a fixed text check that the stored form keeps the text whole.
    l.columns[3].text = "工资,\"一月\"";
    BankFile::saveLayout(t.db(), l);
    const BankFile::Layout back = BankFile::layout(t.db(), "测试");
    QCOMPARE(back.columns.size(), 4);
    QCOMPARE(back.columns[3].text, l.columns[3].text);
    QCOMPARE(back.fileType, BankFile::FileType::CsvGb18030);
    QVERIFY(!back.titleRow);
    QVERIFY(back.totals);
    l.columns.clear();
    // A layout with no columns is refused when saved.
    QVERIFY_THROWS_EXCEPTION(AppError, BankFile::saveLayout(t.db(), l));
    BankFile::removeLayout(t.db(), "测试");
    // Removing 测试 leaves only the delivered layout.
    QCOMPARE(BankFile::layouts(t.db()).size(), 1);
}

void BankFileTest::commandLine()
{
    TestDb t;
    seed(t);
    // 0001 is made female so that workers --check finds the sex at odds with the identity number.
    t.exec("update worker set sex='女' where wkcode='0001'");
    QTemporaryDir dir;
    const QString out = dir.filePath("pay.xlsx");
    const QStringList where{"--dir", t.dir()};
    // The item is given by name here and by its code f1 below; the command accepts both.
    Cli::Result r = Cli::run(QStringList{"bankfile", "2015-01", "--item", "实发", "--out", out} + where);
    // Refusal gives exit code 1, the reasons on standard error ending with a hint about
    // --skip-bad, and no file.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("[0003]王五：没有银行帐号\n") &&
                 r.err.endsWith("ERROR: 有4行有问题，没有生成文件（可用 --skip-bad 跳过这些行）\n"),
             qPrintable(r.err));
    QVERIFY(!QFile::exists(out));
    r = Cli::run(QStringList{"bankfile", "2015-01", "--item", "f1", "--out", out, "--skip-bad"} + where);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString("已生成银行代发文件：2人，合计6093.96元\n"));
    // The not-closed note comes first on standard error, while the summary goes to standard
    // output.
    QVERIFY(r.err.startsWith("注意：2015-01还没有结账\n"));
    // Without --layout the delivered layout is used, and its fourth column is the identity number.
    QVERIFY(readBack(out).startsWith("银行帐号|姓名|金额|身份证号\n6222021234567894|张三|3356.68|440301199003071230\n"));
    r = Cli::run(QStringList{"bankfile", "2015-01", "--item", "备注", "--out", out} + where);
    QCOMPARE(r.err, QString("ERROR: 2015-01月份没有名为“备注”的数值型工资项目\n"));
    r = Cli::run(QStringList{"bankfile", "2015-01", "--item", "f1", "--out", out, "--layout", "无"} + where);
    QCOMPARE(r.err, QString("ERROR: 没有名为“无”的代发文件格式\n"));

    // The check exits 1 when it finds problems and prints them as CSV. The Luhn warning counts as
    // a problem here, but the empty account of 0003 and the account shared by 0005 and 0006 are
    // not listed.
    r = Cli::run(QStringList{"workers", "--check"} + where);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QString("员工代码,姓名,问题\n"
                            "0001,张三,性别为女，与身份证号（男）不符\n"
                            "0002,李四,银行卡号校验位不正确\n"
                            "0004,赵六,银行帐号应为12至19位数字\n"));
}

QTEST_GUILESS_MAIN(BankFileTest)
#include "tst_bankfile.moc"
