/*
 * Exports a bound data grid, and plain export tables, to .xls and .xlsx files, then reads each
 * file back with Python's xlrd or openpyxl in a child process to check what a spreadsheet would
 * see. initTestCase picks the interpreter, readBack runs the embedded reader script on a file and
 * returns its JSON, and fillGrid builds the shared three-row worker list and its columns. The
 * tests cover file naming from the typed name and chosen filter, cell values and number formats,
 * the status bar message, refused or failed writes, replacing a file, named and frozen sheets, and
 * the .xls row and column limits.
 */
#include "shell/DataGrid.h"
#include "shell/ExcelExport.h"
#include "shell/Msg.h"
#include "shell/Setup.h"
#include "store/AppPaths.h"
#include "store/AppError.h"
#include "store/RecordSet.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QStatusBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Excel files read back by real readers: xlrd for .xls, openpyxl for .xlsx.
class TestExport : public QObject {
    Q_OBJECT

private:
    // Set by initTestCase to the first interpreter that can import both readers; every readBack
    // call starts this program, so initTestCase must have found one.
    QString m_python;

    // Every sheet as rows of cells (numbers as numbers, text as strings, empty as null) and the
    // number format of each cell of the first data row.
    static constexpr const char *kReader = R"(
import sys, json
path = sys.argv[1]
sheets, formats, names, frozen = [], [], [], ''
if path.lower().endswith('.xlsx'):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    names = wb.sheetnames
    frozen = wb.worksheets[0].freeze_panes or ''
    for ws in wb.worksheets:
        sheets.append([[v.isoformat() if hasattr(v, 'isoformat') else v for v in r]
                       for r in ws.iter_rows(values_only=True)])
    ws = wb.worksheets[0]
    if ws.max_row > 1:
        formats = [c.number_format for c in ws[2]]
else:
    import xlrd
    wb = xlrd.open_workbook(path, formatting_info=True)
    def value(sh, r, c):
        t = sh.cell_type(r, c)
        if t == xlrd.XL_CELL_DATE:
            return xlrd.xldate_as_datetime(sh.cell_value(r, c), wb.datemode).isoformat()
        return sh.cell_value(r, c) if t != xlrd.XL_CELL_EMPTY else None
    for sh in wb.sheets():
        sheets.append([[value(sh, r, c) for c in range(sh.ncols)] for r in range(sh.nrows)])
        names.append(sh.name)
    sh = wb.sheet_by_index(0)
    if sh.panes_are_frozen:
        frozen = 'A%d' % (sh.horz_split_pos + 1)
    if sh.nrows > 1:
        formats = [wb.format_map[wb.xf_list[sh.cell_xf_index(1, c)].format_key].format_str
                   for c in range(sh.ncols)]
print(json.dumps({'sheets': sheets, 'formats': formats, 'names': names, 'frozen': frozen}, ensure_ascii=False))
)";

    // Passes the file as argv[1] to the script and waits up to 120 s. On a timeout or a non-zero
    // exit it logs the script's stderr and returns an empty object, so the caller's size checks
    // fail instead of reading stale data.
    QJsonObject readBack(const QString &file)
    {
        QProcess p;
        p.start(m_python, {"-c", kReader, file});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            qWarning().noquote() << p.readAllStandardError();
            return QJsonObject();
        }
        // The script prints one JSON object with the keys sheets, formats, names and frozen;
        // output that does not parse also gives an empty object.
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

    // A worker list: code shown as its name, a hidden column, text, numbers, dates and empty
    // cells.
    static void fillGrid(RecordSet &rs, DataGrid &grid)
    {
        // Field order matters: the rows below set values by field index, 0 for wkcode through 5
        // for dt.
        rs.addField("wkcode", FieldType::Text, 20);
        rs.addField("sfid", FieldType::Text, 30);
        rs.addField("addr", FieldType::Text, 100);
        rs.addField("price", FieldType::Float);
        rs.addField("je", FieldType::Float);
        rs.addField("dt", FieldType::Date);
        rs.open();
        // Row two leaves addr, je and dt null to test empty cells; rows one and three carry curly
        // quotes, an apostrophe, an ampersand and angle brackets, which must come back unchanged.
        const QList<QVariantList> rows = {{"0001", "110101", "北京市“东城区”", 1.23456, 12.5, QDate(2015, 12, 10)},
                                          {"0002", "110102", QVariant(), 0.5, QVariant(), QVariant()},
                                          {"0003", "110103", "O'Brien & <Co>", 2, -3.456, QDate(2015, 12, 2)}};
        for (const QVariantList &r : rows) {
            QVERIFY(rs.append());
            for (int f = 0; f < r.size(); ++f)
                rs.setValue(f, r[f]);
            QVERIFY(rs.post());
        }
        // The export must use the shown text, so code 0001 is expected back as 工人0001.
        rs.setFieldText("wkcode", [](int, const QVariant &v) { return "工人" + v.toString(); });
        grid.setRecordSet(&rs);
        grid.addColumn("wkcode", "员工姓名", 80);
        // The hidden sfid column must not be exported, so the title row below has five titles.
        grid.setColumnVisible(grid.addColumn("sfid", "身份证号", 100), false);
        grid.addColumn("addr", "地址", 127);
        grid.addColumn("price", "单价", 60, "0.00000");
        grid.addColumn("je", "金额", 120, "0.00");
        grid.addColumn("dt", "日期", 90);
    }

private slots:
    void initTestCase()
    {
        // Tries the absolute path first, then a PATH lookup.
        for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess p;
            p.start(candidate, {"-c", "import xlrd, openpyxl"});
            // A normal exit with code 0 means both reader modules imported.
            if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
                m_python = candidate;
                return;
            }
        }
        // The readers are installed with the tests; without them nothing here could be checked.
        QFAIL("python3 with xlrd and openpyxl is needed to read the files back (python3-xlrd, python3-openpyxl)");
    }

    void exportGrid_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("xlsxFilter");
        QTest::addColumn<QString>("written");
        QTest::newRow("xls as typed") << "report.xls" << false << "report.xls";
        // The extension is matched case-sensitively, so report.XLS is not taken as .xls and gets
        // .xls appended.
        QTest::newRow("letter case counts") << "report.XLS" << false << "report.XLS.xls";
        QTest::newRow("no extension") << "report" << false << "report.xls";
        QTest::newRow("xlsx") << "report.xlsx" << true << "report.xlsx";
        QTest::newRow("xlsx appended") << "报表" << true << "报表.xlsx";
    }
    void exportGrid()
    {
        QFETCH(QString, typed);
        QFETCH(bool, xlsxFilter);
        QFETCH(QString, written);
        QTemporaryDir dir;
        AppPaths::setExeDir(dir.path());
        RecordSet rs;
        DataGrid grid;
        fillGrid(rs, grid);

        Msg::Script s;
        // Scripts the answer of the save dialog: the path typed and the filter chosen, which
        // decides the format and the appended extension.
        s.file(dir.filePath(typed), xlsxFilter ? "Excel 2007+ (*.xlsx)" : "Excel Files(*.xls)");
        ExportGridToExcel(&grid);
        QCOMPARE(s.fileRequests, 1);
        QCOMPARE(s.texts(), QStringList());
        // Hidden files are listed too, so any temporary file left beside the export would fail
        // this check.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{written});

        const QJsonObject back = readBack(dir.filePath(written));
        const QJsonArray sheets = back["sheets"].toArray();
        QCOMPARE(sheets.size(), 1);
        const QJsonArray rows = sheets[0].toArray();
        // One title row plus the three data rows.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].toArray().toVariantList(), QVariantList({"员工姓名", "地址", "单价", "金额", "日期"}));
        const QJsonArray r1 = rows[1].toArray(), r2 = rows[2].toArray(), r3 = rows[3].toArray();
        QCOMPARE(r1[0].toString(), QString("工人0001"));
        QCOMPARE(r1[1].toString(), QString("北京市“东城区”"));
        QVERIFY(r1[2].isDouble());
        QCOMPARE(r1[2].toDouble(), 1.23456); // the value itself, shown through the number format
        QCOMPARE(r1[3].toDouble(), 12.5);
        // The null address may be written as a blank cell, which the reader gives as an empty
        // string, or left out, which gives null; either is accepted.
        QVERIFY(r2[1].isNull() || r2[1].toString().isEmpty());
        // The row may end before its empty trailing cells, so its length is checked before
        // indexing.
        QVERIFY(r2.size() < 4 || r2[3].isNull());
        QCOMPARE(r3[1].toString(), QString("O'Brien & <Co>"));
        QCOMPARE(r3[2].toDouble(), 2.0);
        QCOMPARE(r3[3].toDouble(), -3.456);
        // Dates are real spreadsheet dates shown as the program shows them, so that they sort
        // as dates (12-10 after 12-02), not as text.
        QCOMPARE(r1[4].toString(), QString("2015-12-10T00:00:00"));
        QVERIFY(r2.size() < 5 || r2[4].isNull());
        QCOMPARE(r3[4].toString(), QString("2015-12-02T00:00:00"));
        // Formats come from the first data row; indexes 2, 3 and 4 are 单价, 金额 and 日期, since the
        // hidden column is dropped.
        const QJsonArray formats = back["formats"].toArray();
        QCOMPARE(formats[2].toString(), QString("0.00000"));
        QCOMPARE(formats[3].toString(), QString("0.00"));
        QCOMPARE(formats[4].toString(), QString("yyyy-mm-dd"));
    }

    // The status line of the window says where the file went.
    void saysWhereItWrote()
    {
        QTemporaryDir dir;
        AppPaths::setExeDir(dir.path());
        RecordSet rs;
        QMainWindow window;
        auto *grid = new DataGrid;
        window.setCentralWidget(grid);
        fillGrid(rs, *grid);
        window.show();
        Msg::Script s;
        s.file(dir.filePath("导出"), "Excel Files(*.xls)");
        ExportGridToExcel(grid);
        QCOMPARE(s.texts(), QStringList());
        // The typed name had no extension, so the message shows 导出.xls, in the platform's path
        // separators.
        QCOMPARE(window.statusBar()->currentMessage(), "已导出到" + QDir::toNativeSeparators(dir.filePath("导出.xls")));
    }

    // No data loaded: no dialog, no file. A failure to write is reported, not passed over.
    void nothingLoadedAndFailure()
    {
        QTemporaryDir dir;
        AppPaths::setExeDir(dir.path());
        RecordSet rs;
        DataGrid grid;
        grid.setRecordSet(&rs);
        Msg::Script s;
        s.file(dir.filePath("x.xls"));
        // Neither a record set with no fields nor a grid without a record set may open the save
        // dialog.
        ExportGridToExcel(&grid);
        DataGrid unbound;
        ExportGridToExcel(&unbound);
        QCOMPARE(s.fileRequests, 0);

        fillGrid(rs, grid);
        Msg::Script s2;
        // The folder does not exist, so the write fails and must be reported as one message
        // captioned 错误.
        s2.file(dir.filePath("missing/folder/x.xls"));
        ExportGridToExcel(&grid);
        QCOMPARE(s2.messages.size(), 1);
        QCOMPARE(s2.messages[0].caption, QString("错误"));
        QVERIFY(s2.last().startsWith("保存失败("));
    }

    // An existing file is replaced by a complete new one; nothing is left beside it.
    void replacesExistingFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("old.xls");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The old content is far larger than the new file, so reading the result back intact
            // shows the file was replaced whole, with no old tail left after the new data.
            f.write(QByteArray(100000, 'x'));
        }
        ExportTable t;
        t.columns = {ExportColumn{"甲", 60, ""}};
        t.rows = {{"乙"}};
        WriteExcelFile(file, t, ExcelFormat::Xls);
        // Only old.xls remains, so the write leaves nothing beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.xls"});
        const QJsonArray rows = readBack(file)["sheets"].toArray()[0].toArray();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].toArray()[0].toString(), QString("乙"));
    }

    // A workbook of named sheets for another program to read in: the first keeps its title row
    // in view, a text column holds its numbers as text (codes keep their leading zeros).
    void namedSheets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("xls") << "book.xls";
        QTest::newRow("xlsx") << "book.xlsx";
    }
    void namedSheets()
    {
        QFETCH(QString, name);
        ExportTable data;
        data.sheetName = "正常工资薪金收入";
        data.freezeTitleRow = true;
        data.columns = {ExportColumn{"*证件号码", 170, ExcelTextFormat}, ExportColumn{"本期收入", 90, "0.00"}};
        // The integer 12 in the text column must come back as the string "12", and the 18-digit
        // code as text, not a rounded number.
        data.rows = {{"440301199003071230", 30000.0}, {12, 8000.5}};
        ExportTable notes;
        notes.sheetName = "填表说明";
        notes.columns = {ExportColumn{"列名", 100, ""}};
        notes.rows = {{"标有*的列必须填写"}};
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        WriteExcelFile(file, QList<ExportTable>{data, notes}, ExcelFormatOf(file));
        const QJsonObject back = readBack(file);
        QCOMPARE(back["names"].toArray(), (QJsonArray{"正常工资薪金收入", "填表说明"}));
        // The reader reports the .xls split as A plus the split row plus one, so a frozen title
        // row reads as A2 in both formats.
        QCOMPARE(back["frozen"].toString(), QString("A2"));
        const QJsonArray rows = back["sheets"].toArray()[0].toArray();
        QCOMPARE(rows[1].toArray(), (QJsonArray{"440301199003071230", 30000.0}));
        QCOMPARE(rows[2].toArray(), (QJsonArray{"12", 8000.5}));
        QCOMPARE(back["formats"].toArray(), (QJsonArray{"@", "0.00"}));
        QCOMPARE(back["sheets"].toArray()[1].toArray()[1].toArray()[0].toString(), QString("标有*的列必须填写"));

        data.sheetName = "一月/二月";
        // A slash is not allowed in a sheet name; the writer throws AppError and must leave no
        // file behind.
        QVERIFY_THROWS_EXCEPTION(AppError, WriteExcelFile(dir.filePath("bad" + name), data, ExcelFormatOf(file)));
        QVERIFY(!QFile::exists(dir.filePath("bad" + name)));
    }

    // Past the .xls limits: rows go on in a second sheet under the titles again; a large
    // string table runs over several records with strings split across them.
    void largeWorkbook()
    {
        ExportTable t;
        t.columns = {ExportColumn{"序号", 60, "0"}, ExportColumn{"名称", 200, ""}};
        // 70000 rows exceed the 65536 rows an .xls sheet holds, including its title row.
        const int n = 70000;
        // i % 3000 gives 3000 distinct long strings, repeated, which fill a large shared string
        // table.
        auto name = [](int i) { return QString("第%1号工序名称很长很长很长很长很长很长很长很长").arg(i % 3000); };
        for (int i = 0; i < n; ++i)
            t.rows.append(QVariantList{i, name(i)});
        QTemporaryDir dir;
        const QString file = dir.filePath("big.xls");
        WriteExcelFile(file, t, ExcelFormat::Xls);
        const QJsonArray sheets = readBack(file)["sheets"].toArray();
        QCOMPARE(sheets.size(), 2);
        const QJsonArray a = sheets[0].toArray(), b = sheets[1].toArray();
        // Title plus 65535 data rows is 65536; the second sheet gets a title plus 70000 − 65535 =
        // 4465 rows, 4466 in all.
        QCOMPARE(a.size(), 65536);
        QCOMPARE(b.size(), n - 65535 + 1);
        QCOMPARE(b[0].toArray()[1].toString(), QString("名称"));
        // Samples the first rows, the point where names start repeating at 3000, and 65534, the
        // last data row on the first sheet.
        for (int i : {0, 1, 2999, 3000, 4711, 65534}) {
            QCOMPARE(a[i + 1].toArray()[0].toDouble(), double(i));
            QCOMPARE(a[i + 1].toArray()[1].toString(), name(i));
        }
        // Row 65535 is the first data row of the second sheet, right under its repeated titles.
        QCOMPARE(b[1].toArray()[0].toDouble(), 65535.0);
        QCOMPARE(b.last().toArray()[1].toString(), name(n - 1));

        ExportTable wide;
        // 257 columns is one more than an .xls sheet holds, so the write must throw and create no
        // file.
        for (int c = 0; c < 257; ++c)
            wide.columns << ExportColumn{QString::number(c), 60, ""};
        QVERIFY_THROWS_EXCEPTION(AppError, WriteExcelFile(dir.filePath("wide.xls"), wide, ExcelFormat::Xls));
        QVERIFY(!QFile::exists(dir.filePath("wide.xls")));
    }
};

// QTEST_MAIN creates the application object that the grid, window and clipboard tests need before
// any test runs.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
