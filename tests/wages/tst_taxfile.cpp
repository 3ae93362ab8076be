// The tax declaration file, the person file and the year's statement: a first quarter worked out
// by hand (cumulative withholding crossing the 36000 band in March), the files read back by an
// independent reader (xlrd), the checks that refuse lines, and the three jjgz-cli commands.

#include "shell/ExcelExport.h"
#include "store/AppError.h"
#include "store/Sql.h"
#include "store/SystemParams.h"
#include "store/TaxLayout.h"
#include "tests/support/CliRun.h"
#include "tests/support/PdfText.h"
#include "tests/support/TestDb.h"
#include "tests/wages/TaxFixture.h"
#include "tests/wages/WageFixture.h"
#include "wages/MonthClosing.h"
#include "wages/TaxFile.h"
#include "wages/TaxPersons.h"
#include "wages/TaxYear.h"
#include "wages/WageSheet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Every sheet of an .xls file as xlrd reads it: name, frozen rows, and each row's cells joined
// by "|" (numbers with two decimals, text as it is, "" for none); text cells of identity numbers
// and codes are marked apart in `texts` with their number format.
struct Sheet {
    QString name;
    bool frozen = false;
    // xlrd's horz_split_pos, the count of rows above the horizontal pane split; the tax sheets
    // expect 1, the title row alone.
    int split = 0;
    // One string per sheet row: cells joined by '|' with trailing empty cells dropped, so an
    // expected row lists cells only up to its last filled one.
    QStringList rows;
    QJsonArray cells; // [row][column] = [type, value, format]
};

// Runs python3 with xlrd on the file and turns its JSON printout into Sheets, so the checks do not
// rest on the program's own writer; python3 must be at /usr/bin with xlrd installed. On a timeout
// or a non-zero exit the test is marked failed and an empty list comes back, so callers that use
// value(0) get an empty Sheet.
QList<Sheet> readXls(const QString &file)
{
    // formatting_info=True is what fills xlrd's xf_list and format_map, which give each cell its
    // number format string; ensure_ascii=False keeps the Chinese text as characters rather than
    // escapes.
    static const char *reader = R"(
import sys, json, xlrd
wb = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = []
for sh in wb.sheets():
    rows = []
    for r in range(sh.nrows):
        row = []
        for c in range(sh.ncols):
            xf = wb.xf_list[sh.cell_xf_index(r, c)]
            row.append([sh.cell_type(r, c), sh.cell_value(r, c), wb.format_map[xf.format_key].format_str])
        rows.append(row)
    out.append({'name': sh.name, 'frozen': bool(sh.panes_are_frozen), 'split': sh.horz_split_pos, 'rows': rows})
print(json.dumps(out, ensure_ascii=False))
)";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", reader, file});
    // Two minutes (120000 ms) for the interpreter; a timeout and a failed import or read are
    // handled alike.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        QTest::qFail(qPrintable("xlrd could not read " + file + ": " + QString::fromUtf8(p.readAllStandardError())),
                     __FILE__, __LINE__);
        return {};
    }
    QList<Sheet> sheets;
    // Output that is not a JSON array parses to an empty array, leaving the list empty without a
    // separate failure.
    for (const QJsonValue &v : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        const QJsonObject o = v.toObject();
        Sheet s;
        s.name = o["name"].toString();
        s.frozen = o["frozen"].toBool();
        s.split = o["split"].toInt();
        // The raw triples are kept for cell(), which checks the types and formats that the joined
        // rows hide.
        s.cells = o["rows"].toArray();
        for (const QJsonValue &row : s.cells) {
            QStringList cells;
            for (const QJsonValue &cell : row.toArray()) {
                const QJsonArray c = cell.toArray();
                // xlrd type 2 is a number and is shown with two decimals, e.g. 30000 becomes
                // "30000.00"; anything else goes through QJsonValue::toString, which gives the
                // text of a string and "" for an empty cell or any non-string value.
                cells << (c[0].toInt() == 2 ? QString::number(c[1].toDouble(), 'f', 2) : c[1].toString());
            }
            // Dropping trailing empties makes a row end at its last filled column: in the tax
            // sheets the unmapped columns after 累计赡养老人 vanish, while empty ones inside a row
            // remain as "||".
            while (!cells.isEmpty() && cells.last().isEmpty())
                cells.removeLast();
            s.rows << cells.join('|');
        }
        sheets << s;
    }
    return sheets;
}

// The cell's [type, value, format]: type 1 text, 2 number.
QJsonArray cell(const Sheet &s, int row, int column)
{
    // Indexes straight into the raw rows with no range check, so row and column must lie inside
    // the sheet; row 0 is the title row.
    return s.cells[row].toArray()[column].toArray();
}

// Builds, without writing anything, the March 2025 preview for the given mapping; the layout is
// looked up by name on each call, defaulting to TaxLayouts::WagesNew.
TaxFile::Preview march(TestDb &t, const TaxFile::Mapping &mapping, const QString &layout = TaxLayouts::WagesNew)
{
    return TaxFile::prepare(t.db(), {2025, 3}, TaxLayouts::find(t.db(), layout), mapping);
}

// The mapping proposed from March 2025's item names alone, which is what the file starts from
// while no mapping is stored.
TaxFile::Mapping proposal(TestDb &t)
{
    return TaxFile::proposedMapping(TaxFile::monthItems(t.db(), {2025, 3}));
}

} // namespace

// Each private slot is one test that builds its own TestDb and seeds it itself.
class TaxFileTest : public QObject {
    Q_OBJECT

private slots:
    void templatesAreTheClientsColumns();
    void monthReadBackByAnIndependentReader();
    void linesAreCheckedBeforeAnythingIsWritten();
    void mappingsAndLayoutsAreStoredRows();
    void personFile();
    void yearStatement();
    void commandLine();
};

// Compares the stored layouts' column titles, in order, with the text given here; a fresh TestDb
// already holds them without any seeding.
void TaxFileTest::templatesAreTheClientsColumns()
{
    TestDb t;
    const auto titles = [&](const QString &name) {
        QStringList out;
        for (const TaxColumn &c : TaxLayouts::find(t.db(), name).columns)
            out << c.title;
        return out.join(',');
    };
    const QString older =
        "工号,*姓名,*证件类型,*证件号码,本期收入,本期免税收入,基本养老保险费,基本医疗保险费,失业保险费,"
        "住房公积金,累计子女教育,累计继续教育,累计住房贷款利息,累计住房租金,累计赡养老人,"
        "累计3岁以下婴幼儿照护,累计个人养老金,企业(职业)年金,商业健康保险,税延养老保险,其他,"
        "准予扣除的捐赠额,减免税额,备注";
    QCOMPARE(titles("2023版"), older);
    // The newer layout is the older one with five columns after 税延养老保险 and 协定减免 after 减免税额: 24
    // titles become 30.
    QCOMPARE(titles("新版"),
             QString(older)
                 .replace("税延养老保险,", "税延养老保险,公务交通费用,通讯费用,律师办案费用,住房公积金调整,"
                                           "西藏附加减除费用,")
                 .replace("减免税额,", "减免税额,协定减免,"));
    // Only the person layout's leading titles are fixed here.
    QVERIFY(titles("人员信息采集")
                .startsWith("工号,*姓名,*证件类型,*证件号码,*国籍(地区),*性别,*出生日期,"
                            "*任职受雇从业类型,手机号码,任职受雇从业日期,离职日期,"));
    // The newer layout is the one used until another is.
    QCOMPARE(TaxFile::lastLayout(t.db()), QString("新版"));
}

void TaxFileTest::monthReadBackByAnIndependentReader()
{
    TestDb t;
    seedQuarter(t);
    // Proposed from the names: 赡养老人 holds 养老 but is a deduction of its own; the text item
    // and net pay fill nothing.
    const TaxFile::Mapping m = proposal(t);
    // Eight of the layout's columns get one item each; 本期免税收入 and the remaining columns are left
    // unmapped.
    QCOMPARE(m.items, (QMap<QString, QStringList>{{"本期收入", {"f1"}},
                                                  {"基本养老保险费", {"f2"}},
                                                  {"基本医疗保险费", {"f3"}},
                                                  {"失业保险费", {"f4"}},
                                                  {"住房公积金", {"f5"}},
                                                  {"累计子女教育", {"f6"}},
                                                  {"累计赡养老人", {"f7"}},
                                                  {"已扣税额", {"f8"}}}));
    const TaxFile::Preview p = march(t, m);
    QVERIFY(p.problems.isEmpty());
    // One worker of the quarter is left out: the command-line test shows it is 0003, with no
    // income this month; leaving out counts as neither a refusal nor a warning.
    QCOMPARE(p.leftOutCount(), 1);
    QCOMPARE(p.refused(), 0);
    QCOMPARE(p.warnings(), 0);
    // The tax of every worker declared equals the tax the wage sheet saved, to the fen.
    QStringList taxes;
    // written(false) gives the lines that go into the file without skipping refused ones; each
    // must carry both the tax worked out from the declared figures and the tax the sheet saved.
    for (const TaxFile::Line &l : p.written(false)) {
        QVERIFY(l.savedTax && l.declaredTax);
        QCOMPARE(*l.declaredTax, *l.savedTax);
        taxes << l.wkcode + "=" + QString::number(*l.savedTax, 'f', 2);
    }
    QCOMPARE(taxes, QStringList({"0001=948.00", "0002=64.80", "0004=0.00"}));
    // 30000 + 8000 + 5000 = 43000 of income and 948.00 + 64.80 + 0.00 = 1012.80 of tax, the same
    // totals the command line reports.
    QCOMPARE(TaxFile::Preview::incomeTotal(p.written(false)), 43000.0);
    QCOMPARE(TaxFile::Preview::taxTotal(p.written(false)), 1012.8);

    QTemporaryDir dir;
    const QString file = dir.filePath("正常工资薪金所得.xls");
    // write returns the lines it put in the file, here the same three.
    QCOMPARE(TaxFile::write(t.db(), p, file, false).size(), 3);
    const QList<Sheet> sheets = readXls(file);
    QCOMPARE(sheets.size(), 2);
    const Sheet &data = sheets[0];
    QCOMPARE(data.name, QString("正常工资薪金收入"));
    QVERIFY(data.frozen);
    // Frozen panes with split 1 keep the title row in view.
    QCOMPARE(data.split, 1);
    QStringList titles;
    for (const TaxColumn &c : TaxLayouts::find(t.db(), "新版").columns)
        titles << c.title;
    // The title row is the layout's titles in the layout's order; below, 0001's 累计子女教育 of 6000.00
    // equals the year total the statement shows, since only January to March hold records.
    QCOMPARE(data.rows.value(0), titles.join('|'));
    // Month figures for the month, 累计 columns for January to March; unmapped columns empty.
    QCOMPARE(data.rows.mid(1),
             QStringList({
                 "0001|张三|居民身份证|440301199003071230|30000.00||2400.00|600.00|150.00|2400.00|"
                 "6000.00||||9000.00",
                 "0002|李四|居民身份证|11010519491231002X|8000.00||640.00|160.00|40.00|0.00|0.00||||0.00",
                 "0004|赵六|外国护照|E12345678|5000.00||0.00|0.00|0.00|0.00|0.00||||0.00",
             }));
    // Identity numbers and codes are text in a text column; amounts are numbers with two decimals.
    QCOMPARE(cell(data, 1, 3), (QJsonArray{1, "440301199003071230", "@"}));
    // The code is text too, so its leading zeros survive: "@" is the text format, while amounts
    // use "0.00".
    QCOMPARE(cell(data, 1, 0), (QJsonArray{1, "0001", "@"}));
    QCOMPARE(cell(data, 1, 4), (QJsonArray{2, 30000.0, "0.00"}));
    // The second sheet explains the columns; its rows are looked up by content, except that the
    // note on mandatory columns must come last.
    const Sheet &notes = sheets[1];
    QCOMPARE(notes.name, QString("填表说明"));
    QVERIFY(notes.rows.contains("*证件类型|只能填写下面列出的证件类型之一"));
    QVERIFY(notes.rows.contains("累计子女教育|本年1月至本月的累计金额（元），保留两位小数"));
    QVERIFY(notes.rows.contains("证件类型可填|居民身份证"));
    QVERIFY(notes.rows.contains("|外国人工作许可证（C类）"));
    QCOMPARE(notes.rows.last(), QString("必填列|标有*的列必须填写"));

    // Written: the proposal is stored and both it and the layout are what the next file starts from.
    QCOMPARE(TaxFile::mappingNames(t.db()), QStringList{"默认"});
    // Called with an empty name, startingMapping gives back the items just used, and the parameter
    // names 默认 as the mapping in use.
    QCOMPARE(TaxFile::startingMapping(t.db(), {}).items, m.items);
    QCOMPARE(ReadParam(t.db(), ParamId::TaxFileMapping), QString("默认"));
    // Writing logs one taxfile entry for the month.
    QCOMPARE(t.scalar("select count(*) from oplog where kind='taxfile' and obj='2025-03'").toInt(), 1);

    // The older layout, the same month.
    const QString older = dir.filePath("2023.xls");
    // Both layouts agree up to 累计赡养老人 and what the newer one adds lies beyond it, so the trimmed
    // row reads the same.
    TaxFile::write(t.db(), march(t, m, "2023版"), older, false);
    QCOMPARE(
        readXls(older).value(0).rows.value(1),
        QString("0001|张三|居民身份证|440301199003071230|30000.00||2400.00|600.00|150.00|2400.00|6000.00||||9000.00"));
    // The last layout follows the latest file written, not the newest layout.
    QCOMPARE(TaxFile::lastLayout(t.db()), QString("2023版"));
}

void TaxFileTest::linesAreCheckedBeforeAnythingIsWritten()
{
    TestDb t;
    seedQuarter(t);
    // 王五 gets pay but has no number; 赵六 is taken for an identity card; 李四 pays a negative
    // contribution; a record whose worker left the roster; two workers with one number.
    t.exec("update gzdata set f1 = 100 where xyear = 2025 and xmonth = 3 and wkcode = '0003'");
    t.exec("update worker set zjlx = '' where wkcode = '0004'");
    t.exec("update gzdata set f2 = -5 where xyear = 2025 and xmonth = 3 and wkcode = '0002'");
    // 0005 gets 0001's identity number, and 0009 has wage data but no worker row.
    t.insert("worker", {{"wkcode", "0005"}, {"wkname", "孙七"}, {"bmcode", "01"}, {"sfid", "440301199003071230"}});
    t.insert("gzdata", {{"xyear", 2025}, {"xmonth", 3}, {"wkcode", "0005"}, {"f1", 10}});
    t.insert("gzdata", {{"xyear", 2025}, {"xmonth", 3}, {"wkcode", "0009"}, {"f1", 10}});
    const TaxFile::Preview p = march(t, proposal(t));
    // Reasons come ordered by code; a shared number is reported on both workers, and 0009 shows no
    // name since there is no worker row for it.
    QCOMPARE(p.reasons(),
             QStringList({"[0001]张三：证件号码440301199003071230重复", "[0002]李四：基本养老保险费为负数（-5.00）",
                          "[0003]王五：没有证件号码", "[0004]赵六：身份证号应为18位",
                          "[0005]孙七：证件号码440301199003071230重复", "[0009]：员工名册中没有该员工"}));
    QVERIFY(!p.closed);
    QTemporaryDir dir;
    const QString file = dir.filePath("a.xls");
    try {
        TaxFile::write(t.db(), p, file, false);
        QFAIL("written");
    } catch (const AppError &e) {
        // The count covers all six refused lines.
        QCOMPARE(e.message(), QString("有6行有问题，没有生成文件"));
    }
    QVERIFY(!QFile::exists(file));
    // A refused write stores no mapping either, so the proposal is not saved as 默认.
    QCOMPARE(TaxFile::mappingNames(t.db()), QStringList());
    // Ticked: the refused lines stay out and nothing is declared for them.
    t.exec("update gzdata set f2 = 640 where xyear = 2025 and xmonth = 3 and wkcode = '0002'");
    // With 李四 put right, 0001 and 0005 still share a number and 0003, 0004 and 0009 stay refused,
    // so only 0002 is written.
    QCOMPARE(TaxFile::write(t.db(), march(t, proposal(t)), file, true).size(), 1);
    // Title row plus the one written line.
    QCOMPARE(readXls(file).value(0).rows.size(), 2);

    // A mapping that does not fit: a text item for income, an item that is none. Nothing can be
    // written, ticked or not.
    TaxFile::Mapping bad = proposal(t);
    // f10 is a text item and f44 is no item at all.
    bad.items["本期收入"] = QStringList{"f10"};
    bad.items["住房公积金"] = QStringList{"f44"};
    const TaxFile::Preview wrong = march(t, bad);
    QCOMPARE(wrong.problems,
             QStringList({"“本期收入”对应的项目[f10]备注是文本型项目", "“住房公积金”对应的项目f44不是工资项目"}));
    // Mapping problems belong to no line, so skipping bad lines does not get past them.
    QVERIFY_THROWS_EXCEPTION(AppError, TaxFile::write(t.db(), wrong, file, true));
    bad.items.remove("本期收入");
    QVERIFY(march(t, bad).problems.contains("“本期收入”没有对应的工资项目"));

    // Figures that do not give the tax the sheet saved are said, not refused.
    t.exec("update worker set sfid = '' where wkcode = '0005'");
    TaxFile::Mapping short_ = proposal(t);
    short_.items.remove("累计赡养老人");
    // Without the 9000.00 of 累计赡养老人 the tax from the declared figures rises from 948.00 to
    // 1848.00; 0002 and 0004 have 0.00 there, so only one line is warned.
    const TaxFile::Preview warned = march(t, short_);
    QCOMPARE(warned.lines[0].warning, QString("按申报数据计算的个税为1848.00元，与工资表中的948.00元不符"));
    QCOMPARE(warned.warnings(), 1);

    // A closed month shows on every later preview as closed.
    MonthClosing::close(t.db(), {2025, 3}, "admin", QDateTime::currentDateTime());
    QVERIFY(march(t, proposal(t)).closed);
    try {
        // prepare refuses a layout that is not one for wage declarations.
        march(t, proposal(t), "人员信息采集");
        QFAIL("person layout taken");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("“人员信息采集”不是工资薪金所得申报文件的格式"));
    }
    try {
        // A month with no wage records is refused before any line is built.
        TaxFile::prepare(t.db(), {2025, 4}, TaxLayouts::find(t.db(), "新版"), proposal(t));
        QFAIL("empty month taken");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("2025-04月份没有工资数据"));
    }
}

void TaxFileTest::mappingsAndLayoutsAreStoredRows()
{
    TestDb t;
    seedQuarter(t);
    // A later template is a row: a column more, written without a new program.
    TaxLayout later = TaxLayouts::find(t.db(), "2023版");
    later.name = "2026版";
    later.columns.insert(5, TaxColumn{"*新增扣除", TaxField::MonthAmount, TaxRole::Deduction, {}});
    TaxLayouts::save(t.db(), later);
    QCOMPARE(TaxLayouts::find(t.db(), "2026版"), later);
    TaxFile::Mapping m = proposal(t);
    m.name = "含新增";
    m.items["新增扣除"] = QStringList{"f6", "f7"}; // the sum of two items
    TaxFile::saveMapping(t.db(), m);
    QCOMPARE(TaxFile::mapping(t.db(), "含新增"), m);
    // Saved over what was read only while it is still what is stored.
    const TaxFile::Mapping read = m;
    TaxFile::Mapping other = m;
    other.items.remove("本期免税收入");
    other.items["其他"] = QStringList{"f9"};
    TaxFile::saveMapping(t.db(), other, read); // another clerk
    // After the other clerk's save, m over the same reading is refused and the stored mapping
    // stays the other clerk's.
    QVERIFY_THROWS_EXCEPTION(StaleDataError, TaxFile::saveMapping(t.db(), m, read));
    QCOMPARE(TaxFile::mapping(t.db(), "含新增"), other);
    TaxFile::saveMapping(t.db(), m); // replaced knowingly
    const TaxFile::Preview p = march(t, m, "2026版");
    QTemporaryDir dir;
    TaxFile::write(t.db(), p, dir.filePath("b.xls"), false);
    const Sheet data = readXls(dir.filePath("b.xls")).value(0);
    QVERIFY(data.rows.value(0).startsWith("工号|*姓名|*证件类型|*证件号码|本期收入|*新增扣除|本期免税收入|"));
    // *新增扣除 is a month amount holding f6 + f7: 2000.00 + 3000.00 = 5000.00 for 0001, matching the
    // year statement's March line.
    QVERIFY(data.rows.value(1).startsWith("0001|张三|居民身份证|440301199003071230|30000.00|5000.00||"));

    // check gives, as text, the reason a layout is refused.
    const auto refusal = [](TaxLayout l) { return TaxLayouts::check(l); };
    TaxLayout l = later;
    l.name.clear();
    QCOMPARE(refusal(l), QString("请输入格式名称"));
    l = later;
    l.sheet = "工资[3月]";
    QCOMPARE(refusal(l), QString("工作表名称中不能有 [ ] : * ? / \\"));
    l = later;
    // The existing title is *新增扣除; the check ignores the asterisk and takes this one as the same
    // title.
    l.columns << TaxColumn{"新增扣除", TaxField::MonthAmount, TaxRole::Deduction, {}};
    QCOMPARE(refusal(l), QString("标题“新增扣除”出现了两次"));
    // save runs the same checks and throws instead of storing.
    QVERIFY_THROWS_EXCEPTION(AppError, TaxLayouts::save(t.db(), l));
    QVERIFY_THROWS_EXCEPTION(AppError, TaxFile::mapping(t.db(), "无此名称"));
    TaxFile::removeMapping(t.db(), "含新增");
    QVERIFY(!TaxFile::mappingExists(t.db(), "含新增"));
    QCOMPARE(t.scalar("select count(*) from oplog where kind='taxmap'").toInt(), 4);
}

// Which workers the person file proposes for a month, which it refuses, and how writing registers
// them.
void TaxFileTest::personFile()
{
    TestDb t;
    t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
    // writtenBefore adds a taxperson row, the record of an earlier person file.
    const struct {
        const char *code, *name, *zjlx, *sfid, *indate, *lzdate;
        int state;
        bool writtenBefore;
    } workers[] = {
        {"0001", "张三", "", "440301199003071230", "2025-03-05", "", 0, false},           // hired in March
        {"0002", "李四", "", "11010519491231002X", "2020-01-01", "", 0, true},            // registered before
        {"0003", "王五", "", "", "2020-01-01", "", 0, false},                             // never: no number
        {"0004", "赵六", "外国护照", "E12345678", "2020-01-01", "", 0, false},            // never: passport
        {"0005", "钱七", "", "110105194912310038", "2019-06-01", "2025-03-20", 1, true},  // left in March
        {"0006", "孙八", "", "110105194912310046", "2019-06-01", "2024-12-01", 1, false}, // left before
    };
    for (const auto &w : workers) {
        // An empty zjlx comes out as 居民身份证; the phone number ends with the code's last digit.
        QVariantMap row{{"wkcode", w.code},
                        {"wkname", QString::fromUtf8(w.name)},
                        {"bmcode", "01"},
                        {"zjlx", QString::fromUtf8(w.zjlx)},
                        {"sfid", w.sfid},
                        {"state", w.state},
                        {"indate", QString(w.indate) + " 00:00:00"},
                        {"phone", "1380000000" + QString(w.code).right(1)}};
        // lzdate is set only for workers who left.
        if (*w.lzdate)
            row["lzdate"] = QString(w.lzdate) + " 00:00:00";
        t.insert("worker", row);
        if (w.writtenBefore)
            t.insert("taxperson", {{"wkcode", w.code}, {"dt", "2024-01-10 09:00:00"}, {"opername", "admin"}});
    }
    // A fixed today keeps the proposal from depending on the clock.
    const QDate today(2025, 4, 2);
    const QList<TaxPersons::Person> all = TaxPersons::list(t.db(), {2025, 3}, today);
    QList<TaxPersons::Person> proposed;
    for (const TaxPersons::Person &p : all)
        if (p.proposed)
            proposed << p;
    QCOMPARE(TaxPersons::reasons(proposed),
             QStringList({"[0003]王五：没有证件号码",
                          "[0004]赵六：证件类型为外国护照，性别和出生日期不能从证件号码得出，请在扣缴端中采集"}));
    // Four are proposed: 0001 hired in March, 0005 who left in March though registered before, and
    // 0003 and 0004 who never were; 0002 and 0006 are not.
    QCOMPARE(proposed.size(), 4);
    QTemporaryDir dir;
    const QString file = dir.filePath("人员信息采集.xls");
    // Two proposed workers are refused, so without skipping nothing is written and no file
    // appears.
    QVERIFY_THROWS_EXCEPTION(AppError, TaxPersons::write(t.db(), TaxLayouts::find(t.db(), "人员信息采集"), proposed,
                                                         file, false, "admin", QDateTime::currentDateTime()));
    QVERIFY(!QFile::exists(file));
    const QList<TaxPersons::Person> written =
        TaxPersons::write(t.db(), TaxLayouts::find(t.db(), "人员信息采集"), proposed, file, true, "admin",
                          QDateTime(QDate(2025, 4, 2), QTime(10, 0)));
    // Only 0001 and 0005 pass the checks.
    QCOMPARE(written.size(), 2);
    const QList<Sheet> sheets = readXls(file);
    QCOMPARE(sheets.value(0).name, QString("人员信息采集"));
    QCOMPARE(sheets.value(1).name, QString("填表说明"));
    // Gender and birth date come from the identity number: 19900307 stands at digits 7 to 14 and
    // the odd 17th digit gives 男; nationality and employment type are filled in as 中国 and 雇员.
    QCOMPARE(
        sheets.value(0).rows.mid(1),
        QStringList(
            {"0001|张三|居民身份证|440301199003071230|中国|男|1990-03-07|雇员|13800000001|2025-03-05",
             "0005|钱七|居民身份证|110105194912310038|中国|男|1949-12-31|雇员|13800000005|2019-06-01|2025-03-20"}));
    // The birth date is a text cell, not an Excel date.
    QCOMPARE(cell(sheets.value(0), 1, 6), (QJsonArray{1, "1990-03-07", "@"}));
    QStringList registered;
    SqlQuery q(t.db(), "select wkcode, dt from taxperson order by wkcode");
    q.exec();
    while (q.next())
        registered << q.value(0).toString() + " " + q.value(1).toString();
    // Writing stamps each written worker with the time given; 0005's earlier row is replaced
    // rather than added to, while 0002 keeps its entry from 2024.
    QCOMPARE(registered,
             QStringList({"0001 2025-04-02 10:00:00", "0002 2024-01-10 09:00:00", "0005 2025-04-02 10:00:00"}));
    // Registered: April proposes only those still never written.
    QStringList april;
    for (const TaxPersons::Person &p : TaxPersons::list(t.db(), {2025, 4}, today))
        if (p.proposed)
            april << p.wkcode;
    // 0001 and 0005 now have registrations from this file, so April proposes only 0003 and 0004.
    QCOMPARE(april, QStringList({"0003", "0004"}));
}

// The year's statement: per worker one line for each month plus a total, and a check of the year's
// tax against what was withheld.
void TaxFileTest::yearStatement()
{
    TestDb t;
    seedQuarter(t);
    const TaxYear y = TaxYear::run(t.db(), 2025, TaxLayouts::find(t.db(), "新版"), proposal(t));
    // Only mapped columns appear, with 累计 dropped from their titles, followed by the check column.
    QCOMPARE(y.titles().join(','),
             QString("员工代码,姓名,证件类型,证件号码,月份,本期收入,基本养老保险费,基本医疗保险费,"
                     "失业保险费,住房公积金,子女教育,赡养老人,已扣税额,核对"));
    QCOMPARE(y.workers.size(), 4);
    const TaxYear::Worker &zhang = y.workers[0];
    QCOMPARE(zhang.totals, (QList<double>{90000, 7200, 1800, 450, 7200, 6000, 9000}));
    QCOMPARE(zhang.taxTotal, 1815.0); // 433.50 + 433.50 + 948.00
    QCOMPARE(zhang.checkText(true), QString("全年应纳税所得额43350.00元，应纳税额1815.00元，已扣1815.00元，相符"));
    const QList<QStringList> lines = y.lines();
    // Thirteen lines per worker: January to December, then the total.
    QCOMPARE(lines.size(), 4 * 13);
    // Index 2 is March; the check cell is empty on month lines.
    QCOMPARE(lines[2].join(','), QString("0001,张三,居民身份证,440301199003071230,3月,30000.00,2400.00,600.00,150.00,"
                                         "2400.00,2000.00,3000.00,948.00,"));
    // Index 3 is April, which has no record: the month label and an empty income.
    QCOMPARE(lines[3].mid(4, 2).join(','), QString("4月,")); // no wage record: empty
    // A month whose tax was changed by hand no longer adds up.
    t.exec("update gzdata set f8 = 900 where xyear = 2025 and xmonth = 3 and wkcode = '0001'");
    const TaxYear changed = TaxYear::run(t.db(), 2025, TaxLayouts::find(t.db(), "新版"), proposal(t));
    QCOMPARE(changed.workers[0].checkText(true),
             QString("全年应纳税所得额43350.00元，应纳税额1815.00元，已扣1767.00元，少扣48.00元"));
    // The other workers' check is unchanged.
    QVERIFY(changed.workers[1].checkText(true).endsWith("相符"));
}

// The three jjgz-cli commands: results on stdout, notes and refusals on stderr, exit code 0 when
// done, 1 for refused lines and 2 for missing or conflicting arguments.
void TaxFileTest::commandLine()
{
    TestDb t;
    seedQuarter(t);
    QTemporaryDir dir;
    const QString out = dir.filePath("march"); // .xls is added
    const QStringList where{"--dir", t.dir()};
    Cli::Result r = Cli::run(QStringList{"taxfile", "2025-03", "--out", out} + where);
    QCOMPARE(r.exitCode, 0);
    // stdout gives the number of people and the two totals, then the path in native separators.
    QCOMPARE(r.out, QString("已生成个税申报文件：3人，本期收入合计43000.00元，已扣税额合计1012.80元\n已写入：%1.xls\n")
                        .arg(QDir::toNativeSeparators(out)));
    // With no stored mapping the item names are used and later stored as 默认; an open month only
    // gets a note; 0003, left out for having no income, is named but does not stop the file.
    QCOMPARE(r.err, QString("注意：还没有保存的项目对应关系，按工资项目的名称推定（生成后保存为“默认”）\n"
                            "注意：2025-03还没有结账\n"
                            "[0003]王五：本月没有收入，不申报\n"));
    // Title plus three people.
    QCOMPARE(readXls(out + ".xls").value(0).rows.size(), 4);

    t.exec("update worker set sfid = '' where wkcode = '0001'");
    const QString second = dir.filePath("second.xls");
    // 默认 now exists, stored by the first run; with 0001's number gone one line is refused, so the
    // exit code is 1.
    r = Cli::run(QStringList{"taxfile", "2025-03", "--out", second, "--mapping", "默认", "--layout", "2023版"} + where);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QString("[0001]张三：没有证件号码\n[0003]王五：本月没有收入，不申报\n"
                            "ERROR: 有1行有问题，没有生成文件（可用 --skip-bad 跳过这些行）\n"));
    QVERIFY(!QFile::exists(second));
    // Skipping leaves 0002 and 0004: 8000 + 5000 = 13000 of income and 64.80 + 0.00 of tax.
    r = Cli::run(QStringList{"taxfile", "2025-03", "--out", second, "--skip-bad"} + where);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.startsWith("已生成个税申报文件：2人，本期收入合计13000.00元，已扣税额合计64.80元\n"));
    r = Cli::run(QStringList{"taxfile", "2025-03", "--out", second, "--mapping", "无"} + where);
    QCOMPARE(r.err, QString("ERROR: 没有名为“无”的项目对应关系\n"));
    // Without --out the command does not run: exit code 2.
    QCOMPARE(Cli::run(QStringList{"taxfile", "2025-03"} + where).exitCode, 2);

    // --all and --month together are refused as arguments.
    r = Cli::run(QStringList{"taxpersons", "--out", dir.filePath("p.xls"), "--month", "2025-03", "--all"} + where);
    QCOMPARE(r.exitCode, 2);
    // Lines of the March proposal are refused and named on stderr; 0001 lost its number earlier.
    r = Cli::run(QStringList{"taxpersons", "--out", dir.filePath("p.xls"), "--month", "2025-03"} + where);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("[0001]张三：没有证件号码\n") && r.err.contains("[0004]赵六：证件类型为外国护照"),
             qPrintable(r.err));
    r = Cli::run(QStringList{"taxpersons", "--out", dir.filePath("p.xls"), "--all", "--skip-bad"} + where);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.startsWith("已生成人员信息采集文件：1人\n"));
    // The 17th digit of 0002's number is 2, even, hence 女.
    QCOMPARE(readXls(dir.filePath("p.xls")).value(0).rows.value(1).section('|', 0, 6),
             QString("0002|李四|居民身份证|11010519491231002X|中国|女|1949-12-31"));

    // Without --pdf the statement goes to stdout as CSV.
    r = Cli::run(QStringList{"taxyear", "2025"} + where);
    QCOMPARE(r.exitCode, 0);
    const QStringList csv = r.out.split('\n');
    QCOMPARE(csv.value(0),
             QString("员工代码,姓名,证件类型,证件号码,月份,本期收入,基本养老保险费,基本医疗保险费,失业保险费,"
                     "住房公积金,子女教育,赡养老人,已扣税额,核对"));
    QCOMPARE(csv.value(13),
             QString("0001,张三,居民身份证,,合计,90000.00,7200.00,1800.00,450.00,7200.00,6000.00,9000.00,"
                     "1815.00,全年应纳税所得额43350.00元，应纳税额1815.00元，已扣1815.00元，相符"));
    const QString pdf = dir.filePath("year.pdf");
    // With --pdf the statement is written as a PDF whose text is read back.
    r = Cli::run(QStringList{"taxyear", "2025", "--pdf", pdf} + where);
    QCOMPARE(r.exitCode, 0);
    const QString text = PdfText::read(pdf);
    QVERIFY(text.contains("年度收入纳税明细"));
    QVERIFY(text.contains("已扣1815.00元，相符"));
    // A year with no records is an error on stderr.
    QCOMPARE(Cli::run(QStringList{"taxyear", "2024"} + where).err, QString("ERROR: 2024年没有工资数据\n"));
    // A two-digit year is not taken: exit code 2.
    QCOMPARE(Cli::run(QStringList{"taxyear", "25"} + where).exitCode, 2);
}

// Runs the slots under a core application without a GUI; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TaxFileTest)
#include "tst_taxfile.moc"
