// Pay slips through the slip template, read back from the PDF files they are written to.

#include "wages/PaySlipTemplates.h"
#include "wages/PaySlips.h"
#include "tests/support/TestDb.h"
#include "store/AppError.h"
#include "tests/support/PdfText.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString defaultTemplate()
{
    return QDir(qEnvironmentVariable("JJGZ_SOURCE_DIR")).filePath(QStringLiteral("rep/gzbar.frf"));
}

// A month like the wage sheet's: department, code, name and sex, then the items. Item i of
// row r holds (r + 1) * 1000 + i + 0.25, so that every value is found again by itself.
struct Month {
    QList<QList<QVariant>> rows;
    PaySlipTable table;

    Month(int rowCount, int items)
    {
        table.year = 2015;
        table.month = 3;
        table.company = QStringLiteral("甲乙厂");
        table.columns = {{QStringLiteral("部门名称"), 70, QStringLiteral("bmname")},
                         {QStringLiteral("员工代码"), 70, QStringLiteral("wkcode")},
                         {QStringLiteral("员工姓名"), 70, QStringLiteral("wkname")},
                         {QStringLiteral("性别"), 40, QStringLiteral("sex")}};
        for (int i = 0; i < items; ++i)
            table.columns << PaySlipColumn{title(i), 60, QStringLiteral("f%1").arg(i + 1)};
        for (int r = 0; r < rowCount; ++r) {
            QList<QVariant> row{QStringLiteral("车间一"), code(r), QStringLiteral("员工%1").arg(r + 1),
                                r % 2 ? QStringLiteral("女") : QStringLiteral("男")};
            for (int i = 0; i < items; ++i)
                row << QVariant((r + 1) * 1000 + i + 0.25);
            rows << row;
        }
        table.rowCount = rowCount;
        table.value = [this](int row, int column) { return rows.at(row).at(column); };
    }
    Month(const Month &) = delete;

    static QString title(int item) { return QStringLiteral("项目%1").arg(item + 1, 3, 10, QLatin1Char('0')); }
    static QString code(int row) { return QStringLiteral("%1").arg(row + 1, 4, 10, QLatin1Char('0')); }
    static QString value(int row, int item) { return QStringLiteral("%1.25").arg((row + 1) * 1000 + item); }
};

QString writeSlips(const QTemporaryDir &dir, const PaySlipTable &table, const QString &templateFile)
{
    const QString pdf = dir.filePath(QStringLiteral("slips.pdf"));
    PaySlips::writePdf(pdf, table, templateFile);
    // JJGZ_KEEP_OUTPUT=folder keeps a copy to look at.
    if (const QString keep = qEnvironmentVariable("JJGZ_KEEP_OUTPUT"); !keep.isEmpty()) {
        const QString copy = QDir(keep).filePath(QString::fromUtf8(QTest::currentTestFunction()) + "-" +
                                                 QString::fromUtf8(QTest::currentDataTag()) + ".pdf");
        QFile::remove(copy);
        QFile::copy(pdf, copy);
    }
    return pdf;
}

QJsonObject templateJson()
{
    QFile f(defaultTemplate());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Sets the value at a path such as "column.objects.1.text" (array indexes from 0); an
// undefined value removes the key.
void setAt(QJsonObject &o, const QStringList &path, const QJsonValue &v)
{
    if (path.size() == 1) {
        if (v.isUndefined())
            o.remove(path.first());
        else
            o.insert(path.first(), v);
        return;
    }
    QJsonValue child = o.value(path.first());
    if (child.isArray()) {
        QJsonArray a = child.toArray();
        const int i = path.at(1).toInt();
        QJsonObject item = a.at(i).toObject();
        if (path.size() == 2)
            a.replace(i, v);
        else {
            setAt(item, path.mid(2), v);
            a.replace(i, item);
        }
        o.insert(path.first(), a);
    } else {
        QJsonObject sub = child.toObject();
        setAt(sub, path.mid(1), v);
        o.insert(path.first(), sub);
    }
}

} // namespace

class PaySlipsTest : public QObject {
    Q_OBJECT

private slots:
    void everyRowAndColumn_data();
    void everyRowAndColumn();
    void valuesAsTheTemplateFormatsThem();
    void amountsKeepTheirSize();
    void headTextsNeverOverlap();
    void aTemplateOfOnesOwn();
    void damagedTemplate_data();
    void damagedTemplate();
    void missingTemplate();
    void columnsOfTheTemplate();
    void slipsPerPage();
    void textsThatWouldBeCut_data();
    void textsThatWouldBeCut();
    void templatesByName();
    void paySheetLine();
};

void PaySlipsTest::everyRowAndColumn_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("linesOfColumns"); // lines the column band takes on each slip; -1: not counted
    QTest::addColumn<bool>("slipsOnOnePage");

    QTest::newRow("ten items, one line") << 15 << 10 << 1 << true;
    QTest::newRow("fourteen items narrowed onto one line") << 7 << 14 << 1 << true;
    QTest::newRow("forty items continue on further lines") << 13 << 40 << 3 << true;
    QTest::newRow("a slip taller than a page") << 2 << 400 << -1 << false;
}

// Every worker gets a slip with every column's title above its value; columns that do not fit
// across continue on further lines of the same slip; a page never ends inside a slip.
void PaySlipsTest::everyRowAndColumn()
{
    QFETCH(int, rows);
    QFETCH(int, items);
    QFETCH(int, linesOfColumns);
    QFETCH(bool, slipsOnOnePage);
    Month m(rows, items);
    QTemporaryDir dir;
    const QString text = PdfText::read(writeSlips(dir, m.table, defaultTemplate()));
    if (QTest::currentTestFailed())
        return;
    const QStringList pages = PdfText::pages(text);
    QVERIFY(pages.size() > 1);

    for (const char *fixed : {"部门名称", "员工代码", "员工姓名", "性别"})
        QCOMPARE(PdfText::count(text, QString::fromUtf8(fixed)), rows);
    for (int i = 0; i < items; ++i)
        QCOMPARE(PdfText::count(text, Month::title(i)), rows);
    QCOMPARE(PdfText::count(text, "工资月份：2015年3月"), rows);
    QCOMPARE(PdfText::count(text, "单位：甲乙厂"), rows);

    for (int r = 0; r < rows; ++r) {
        QCOMPARE(PdfText::count(text, Month::code(r)), 1);
        const qsizetype page = std::find_if(pages.cbegin(), pages.cend(),
                                            [&](const QString &p) { return PdfText::count(p, Month::code(r)) > 0; }) -
                               pages.cbegin();
        for (int i = 0; i < items; ++i) {
            QCOMPARE(PdfText::count(text, Month::value(r, i)), 1);
            if (slipsOnOnePage)
                QVERIFY2(
                    PdfText::count(pages.at(page), Month::value(r, i)) == 1,
                    qPrintable(QStringLiteral("%1 not on the page of %2").arg(Month::value(r, i), Month::code(r))));
        }
        QVERIFY(pages.at(page).contains(QStringLiteral("员工%1").arg(r + 1)));
    }

    // The lines of column titles: on the first page, those of the first slip until the next
    // slip's title line.
    const QStringList lines = pages.first().split(QLatin1Char('\n'));
    int titleLines = 0;
    for (const QString &line : lines) {
        if (line.contains(QStringLiteral("工资月份")) && titleLines > 0)
            break;
        if (line.contains(QStringLiteral("项目")) || line.contains(QStringLiteral("部门名称")))
            ++titleLines;
    }
    if (linesOfColumns > 0)
        QCOMPARE(titleLines, linesOfColumns);
}

// "cell" is the raw value: numbers take the template's two decimals, text stays as it is,
// an empty value prints nothing.
void PaySlipsTest::valuesAsTheTemplateFormatsThem()
{
    Month m(1, 4);
    m.rows[0][4] = 1234.567;
    m.rows[0][5] = QVariant(5);
    m.rows[0][6] = QVariant(QMetaType::fromType<double>());
    m.rows[0][7] = -0.004;
    m.rows[0][2] = QStringLiteral("欧阳 1.5");
    QTemporaryDir dir;
    const QString text = PdfText::read(writeSlips(dir, m.table, defaultTemplate()));
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(QRegularExpression("1234\\.57\\s+5\\.00\\s+0\\.00").match(text).hasMatch(), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("欧阳 1.5")));
    QCOMPARE(PdfText::count(text, "0.00"), 1); // the null item printed nothing, -0.004 shows as 0.00
}

// Amounts wider than their grid column widen it on the slip: they print whole at the size of
// the other values, not shrunk to fit.
void PaySlipsTest::amountsKeepTheirSize()
{
    Month m(1, 4);
    m.rows[0][4] = 12345.67;
    m.rows[0][5] = -98129.3;
    m.rows[0][6] = 123456789.12;
    QTemporaryDir dir;
    const QList<PdfText::Word> words = PdfText::words(writeSlips(dir, m.table, defaultTemplate()));
    auto height = [&](const QString &text) {
        for (const PdfText::Word &w : words)
            if (w.text == text)
                return w.box.height();
        return 0.0;
    };
    const double full = height(Month::value(0, 3)); // 1003.25 fits its column as it is
    QVERIFY(full > 0);
    for (const char *amount : {"12345.67", "-98129.30", "123456789.12"})
        QVERIFY2(height(amount) >= full * 0.97,
                 qPrintable(QStringLiteral("%1: %2 against %3").arg(amount).arg(height(amount)).arg(full)));
}

// The title line of a narrow slip with a long company name: company, title and month side by
// side, none over another, each at its full size.
void PaySlipsTest::headTextsNeverOverlap()
{
    Month m(2, 1);
    m.table.company = QStringLiteral("江苏省苏州市吴江区盛泽镇恒远纺织服装有限责任公司");
    QTemporaryDir dir;
    const QList<PdfText::Word> words = PdfText::words(writeSlips(dir, m.table, defaultTemplate()));
    auto first = [&](const QString &text) {
        for (const PdfText::Word &w : words)
            if (w.text == text)
                return w.box;
        return QRectF();
    };
    const QRectF company = first("单位：" + m.table.company);
    const QRectF gong = first("工"), tiao = first("条");
    const QRectF month = first("工资月份：2015年3月");
    for (const QRectF &r : {company, gong, tiao, month})
        QVERIFY2(!r.isNull(), "a head text is missing or broken up");
    QVERIFY2(company.right() <= gong.left(), qPrintable(QString("%1 > %2").arg(company.right()).arg(gong.left())));
    QVERIFY2(tiao.right() <= month.left(), qPrintable(QString("%1 > %2").arg(tiao.right()).arg(month.left())));
    QVERIFY2(company.height() >= month.height() * 0.97, "the company name shrunk");
}

// Paper, a footer band under each slip and fields in any text, from a template of one's own.
void PaySlipsTest::aTemplateOfOnesOwn()
{
    QTemporaryDir dir;
    const QString frf = dir.filePath("own.frf");
    {
        QFile f(frf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({
  "version": 1,
  "page": { "width": 150, "height": 100, "margins": { "left": 5, "top": 5, "right": 5, "bottom": 5 } },
  "master": { "height": 6, "objects": [ { "text": "[company][month]工资条 [注]", "height": 6 } ] },
  "column": { "height": 10, "objects": [
      { "text": "[head]", "height": 5, "frame": ["left", "top", "right"] },
      { "text": "¥[cell]", "y": 5, "height": 5, "frame": "all", "format": "#,##0.0" } ] },
  "masterFooter": { "height": 8, "objects": [ { "text": "领款人签字：", "y": 2, "height": 6, "align": "right" } ] }
})");
    }
    Month m(5, 3);
    m.rows[4][6] = 12345.67;
    const QString text = PdfText::read(writeSlips(dir, m.table, frf));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(PdfText::count(text, "甲乙厂2015年3月工资条 [注]"), 5);
    QCOMPARE(PdfText::count(text, "领款人签字："), 5);
    QVERIFY2(text.contains("¥12,345.7"), qPrintable(text));
    QVERIFY(text.contains("¥1,000.3")); // 1000.25, one decimal
    // Without a cut gap the slips follow one another: a 150 x 100 mm page holds three.
    QCOMPARE(PdfText::pages(text).size(), 2);
    QProcess info;
    info.start("pdfinfo", {dir.filePath("slips.pdf")});
    QVERIFY(info.waitForFinished(60000));
    QVERIFY2(
        QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Page size:\\s+425 x 283 pts")),
        "150 x 100 mm");
}

void PaySlipsTest::damagedTemplate_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("raw"); // the whole file instead, when not empty
    QTest::addColumn<QString>("fault");

    const QJsonValue none(QJsonValue::Undefined);
    QTest::newRow("missing comma") << "" << none << "{\n  \"version\": 1,\n  \"page\": {}\n  \"column\": {}\n}"
                                   << "第4行第4列：对象没有以“}”结束，或缺少逗号";
    QTest::newRow("empty file") << "" << none << " "
                                << "第1行";
    QTest::newRow("not an object") << "" << none << "[1, 2]"
                                   << "文件应以“{”开始";
    QTest::newRow("newer version") << "version" << QJsonValue(2) << ""
                                   << "version：本程序只能读取第1版的模板";
    QTest::newRow("no column band") << "column" << none << ""
                                    << "缺少“column”";
    QTest::newRow("misspelt key") << "column.objects.1.heigth" << QJsonValue(7) << ""
                                  << "column.objects[2]：不认识的项“heigth”";
    QTest::newRow("height as text") << "column.height" << QJsonValue("14") << ""
                                    << "column.height：应为数字";
    QTest::newRow("object below its band") << "column.objects.1.y" << QJsonValue(10) << ""
                                           << "column.objects[2]：对象超出了带的高度";
    QTest::newRow("object past the right edge") << "master.objects.0.width" << QJsonValue(300) << ""
                                                << "master.objects[1]：对象超出了页面的可打印宽度（277毫米）";
    QTest::newRow("share past the slip") << "master.objects.2.width" << QJsonValue("60%") << ""
                                         << "master.objects[3]：对象超出了工资条的宽度（x + width = 120%）";
    QTest::newRow("neither length nor share") << "master.objects.2.x" << QJsonValue("half") << ""
                                              << "master.objects[3].x：应为毫米数";
    QTest::newRow("column object with its own width") << "column.objects.0.width" << QJsonValue(20) << ""
                                                      << "不能有“x”或“width”";
    QTest::newRow("unknown paper") << "page.size" << QJsonValue("A9") << ""
                                   << "page.size：纸张应为";
    QTest::newRow("margins leave nothing") << "page.margins.left" << QJsonValue(290) << ""
                                           << "page.margins：页边距太大";
    QTest::newRow("bands taller than the page") << "master.height" << QJsonValue(185) << ""
                                                << "高度合计超过了页面的可打印高度";
    QTest::newRow("bad frame") << "column.objects.0.frame" << QJsonValue("thick") << ""
                               << "frame：边框应为";
    QTest::newRow("bad colour") << "column.objects.0.fill" << QJsonValue("grey") << ""
                                << "fill：底色应写作#RRGGBB";
    QTest::newRow("format of text") << "column.objects.1.format" << QJsonValue("abc") << ""
                                    << "column.objects[2].format：数字格式应为0、0.00、#,##0、#,##0.00这样的写法";
    QTest::newRow("decimal comma") << "column.objects.1.format" << QJsonValue("0,00") << ""
                                   << "column.objects[2].format：数字格式应为";
    QTest::newRow("misspelt name") << "master.objects.0.text" << QJsonValue("单位：[compnay]") << ""
                                   << "不认识的名称[compnay]";
    QTest::newRow("column value outside the column band") << "master.objects.0.text" << QJsonValue("[cell]") << ""
                                                          << "[cell]只能用在列带（column）中";
    QTest::newRow("no values on the slips") << "column.objects.1.text" << QJsonValue("金额") << ""
                                            << "列带（column）中没有显示[cell]的对象";
    QTest::newRow("a column the sheet has not") << "column.fields" << QJsonValue(QJsonArray{QJsonObject{{"field", "sfid"}}})
                                                << "" << "column.fields：工资表中没有“sfid”这一列";
    QTest::newRow("a column twice")
        << "column.fields" << QJsonValue(QJsonArray{QJsonObject{{"field", "f1"}}, QJsonObject{{"field", "f1"}}}) << ""
        << "column.fields[2].field：列“f1”重复";
    QTest::newRow("a column wider than the page")
        << "column.fields" << QJsonValue(QJsonArray{QJsonObject{{"field", "f1"}, {"width", 300}}}) << ""
        << "column.fields[1].width：应在0到277之间";
    QTest::newRow("half a slip a page") << "page.slipsPerPage" << QJsonValue(2.5) << ""
                                        << "page.slipsPerPage：应为整数";
}

// A damaged template is refused with a message naming the file and the fault; nothing is
// written, and a PDF of the same name from before stays as it was.
void PaySlipsTest::damagedTemplate()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, raw);
    QFETCH(QString, fault);

    QTemporaryDir dir;
    const QString frf = dir.filePath(QStringLiteral("gzbar.frf"));
    {
        QFile f(frf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (raw.isEmpty()) {
            QJsonObject o = templateJson();
            QVERIFY(!o.isEmpty());
            setAt(o, path.split(QLatin1Char('.')), value);
            f.write(QJsonDocument(o).toJson());
        } else {
            f.write(raw.toUtf8());
        }
    }
    const QString pdf = dir.filePath(QStringLiteral("slips.pdf"));
    {
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    Month m(3, 5);
    QString message;
    try {
        PaySlips::writePdf(pdf, m.table, frf);
    } catch (const AppError &e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith(QStringLiteral("工资条模板文件有误：") + QDir::toNativeSeparators(frf) + "\n"),
             qPrintable(message));
    QVERIFY2(message.contains(fault), qPrintable(message));
    QFile old(pdf);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"gzbar.frf", "slips.pdf"}));
}

void PaySlipsTest::missingTemplate()
{
    QTemporaryDir dir;
    Month m(1, 1);
    const QString frf = PaySlips::templateFile(dir.path());
    QString message;
    try {
        PaySlips::writePdf(dir.filePath("slips.pdf"), m.table, frf);
    } catch (const AppError &e) {
        message = e.message();
    }
    QCOMPARE(message,
             QStringLiteral("找不到工资条模板文件：") + QDir::toNativeSeparators(dir.path() + "/rep/gzbar.frf"));
    QVERIFY(!QFile::exists(dir.filePath("slips.pdf")));
}

namespace {

// The delivered template with the changes (a path such as "page.slipsPerPage"; null removes),
// written into the folder.
QString changedTemplate(const QTemporaryDir &dir, const QJsonObject &changes)
{
    QJsonObject o = templateJson();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        setAt(o, it.key().split(QLatin1Char('.')), it.value().isNull() ? QJsonValue(QJsonValue::Undefined) : it.value());
    const QString frf = dir.filePath(QStringLiteral("changed.frf"));
    QFile f(frf);
    if (f.open(QIODevice::WriteOnly))
        f.write(QJsonDocument(o).toJson());
    return frf;
}

QRectF firstBox(const QList<PdfText::Word> &words, const QString &text)
{
    for (const PdfText::Word &w : words)
        if (w.page == 0 && w.text == text)
            return w.box;
    return {};
}

} // namespace

// A template that names its columns prints those, in its order and at its widths, whether or
// not the sheet shows them, and leaves out an item the month does not have; the title line
// names each slip's worker.
void PaySlipsTest::columnsOfTheTemplate()
{
    QTemporaryDir dir;
    Month m(3, 4);
    m.table.columns[4].shown = false; // 项目001 switched off in the sheet
    const QJsonArray fields{QJsonObject{{"field", "wkname"}}, QJsonObject{{"field", "f3"}, {"width", 50}},
                            QJsonObject{{"field", "f1"}}, QJsonObject{{"field", "f9"}}};
    const QString frf = changedTemplate(dir, {{"column.fields", fields}, {"master.objects.1.text", "工资条 [wkname]"}});
    const QString pdf = writeSlips(dir, m.table, frf);
    const QString text = PdfText::read(pdf);
    if (QTest::currentTestFailed())
        return;
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(PdfText::count(text, QStringLiteral("工资条 员工%1").arg(r + 1)), 1);
        QCOMPARE(PdfText::count(text, Month::value(r, 2)), 1);
        QCOMPARE(PdfText::count(text, Month::value(r, 0)), 1);
        QCOMPARE(PdfText::count(text, Month::value(r, 1)), 0);
    }
    for (const char *absent : {"部门名称", "员工代码", "性别", "项目002", "项目004"})
        QVERIFY2(!text.contains(QString::fromUtf8(absent)), absent);
    const QList<PdfText::Word> words = PdfText::words(pdf);
    const QRectF name = firstBox(words, "员工姓名"), third = firstBox(words, Month::title(2)),
                 first = firstBox(words, Month::title(0));
    QVERIFY(name.right() < third.left() && third.right() < first.left());
    // 50 mm for 项目003 against 60 pixels at 1.15 (18 mm) for 项目001: their titles' centres lie
    // (50 + 18) / 2 mm = 97 points apart.
    QVERIFY2(std::abs(first.center().x() - third.center().x() - 97) < 6,
             qPrintable(QString::number(first.center().x() - third.center().x())));
}

void PaySlipsTest::slipsPerPage()
{
    QTemporaryDir dir;
    Month m(5, 3);
    const QString text = PdfText::read(writeSlips(dir, m.table, changedTemplate(dir, {{"page.slipsPerPage", 2}})));
    const QStringList pages = PdfText::pages(text);
    QCOMPARE(pages.size(), 3);
    QCOMPARE(PdfText::count(pages[0], "工资月份：2015年3月"), 2);
    QCOMPARE(PdfText::count(pages[2], "工资月份：2015年3月"), 1);
}

void PaySlipsTest::textsThatWouldBeCut_data()
{
    QTest::addColumn<QJsonObject>("changes");
    QTest::addColumn<QStringList>("cut");        // on these slips; the first lines
    QTest::addColumn<QStringList>("cutAnyMonth"); // with the widest amount besides
    QTest::newRow("the delivered template") << QJsonObject() << QStringList() << QStringList();
    // 40 points are 14 mm; shrunk as far as text goes (six tenths) still higher than 7 mm.
    QTest::newRow("values higher than their row")
        << QJsonObject{{"column.objects.1.font.size", 40}}
        << QStringList{"部门名称：车间一", "员工代码：0001", "员工姓名：员工1", "性别：男", "项目001：1000.25"}
        << QStringList{"部门名称：车间一"};
    QTest::newRow("a name in a box too small")
        << QJsonObject{{"master.objects.0.width", 5}, {"master.objects.0.x", 0}} << QStringList{"标题行：单位：甲乙厂"}
        << QStringList{"标题行：单位：甲乙厂"};
    // A page 20 mm wide holds this month's four-digit amounts, not the widest a wage item holds.
    QTest::newRow("room for this month only")
        << QJsonObject{{"page", QJsonObject{{"width", 60},
                                            {"height", 100},
                                            {"margins", QJsonObject{{"left", 20}, {"right", 20}, {"top", 5}, {"bottom", 5}}}}},
                       {"master", QJsonValue::Null}}
        << QStringList() << QStringList{"项目001：-999999999999.99"};
}

// The renderer tells which texts would not print whole, and printing refuses such a template.
void PaySlipsTest::textsThatWouldBeCut()
{
    QFETCH(QJsonObject, changes);
    QFETCH(QStringList, cut);
    QFETCH(QStringList, cutAnyMonth);
    QTemporaryDir dir;
    Month m(2, 2);
    const BandReport report = PaySlips::loadTemplate(changedTemplate(dir, changes));
    QCOMPARE(PaySlips::cutTexts(report, m.table).mid(0, cut.size()), cut);
    QCOMPARE(PaySlips::cutTextsAnyMonth(report, m.table).mid(0, cutAnyMonth.size()), cutAnyMonth);
    QCOMPARE(PaySlips::cutTextsAnyMonth(report, m.table).isEmpty(), cutAnyMonth.isEmpty());
    QString refused;
    try {
        PaySlips::writePdf(dir.filePath("slips.pdf"), m.table, report);
    } catch (const AppError &e) {
        refused = e.message();
    }
    QCOMPARE(refused.isEmpty(), cut.isEmpty());
    if (!cut.isEmpty())
        QVERIFY2(refused.startsWith(QStringLiteral("工资条上有内容放不下，会被截断：\n") + cut[0]), qPrintable(refused));
    QCOMPARE(QFile::exists(dir.filePath("slips.pdf")), cut.isEmpty());
}

// Templates by name: the standard is rep/gzbar.frf, the others rep/<name>.frf. A save keeps
// the file it replaces and refuses a text that is no template or a file changed since it was
// read; removing moves the file aside; a choice that is gone falls back to the standard.
void PaySlipsTest::templatesByName()
{
    TestDb t;
    const QString rep = QDir(t.dir()).filePath("rep");
    QDir().mkpath(rep);
    const QByteArray delivered = QJsonDocument(templateJson()).toJson();
    QVERIFY(!delivered.isEmpty());
    QCOMPARE(PaySlipTemplates::names(t.dir()), QStringList{"标准"});

    for (const auto &[name, problem] : {std::pair{"", "请输入格式名称"},
                                        std::pair{" 两张", "格式名称的前后不能有空格"},
                                        std::pair{"a/b", "格式名称中不能有 /\\:*?\"<>| 这样的字符"},
                                        std::pair{"GZBAR", "“GZBAR”是程序自带格式的名称"},
                                        std::pair{"标准", "“标准”是程序自带格式的名称"},
                                        std::pair{".隐藏", "格式名称不能以“.”开始"},
                                        std::pair{"两张一页", ""}})
        QCOMPARE(PaySlipTemplates::nameProblem(QString::fromUtf8(name)), QString::fromUtf8(problem));

    // A new one; then a second save of it keeps the first in the backup folder.
    QCOMPARE(PaySlipTemplates::save(t.db(), t.dir(), "两张一页", delivered, QByteArray()), QString());
    QCOMPARE(PaySlipTemplates::names(t.dir()), QStringList({"标准", "两张一页"}));
    QByteArray second = delivered;
    second.replace("\"version\": 1", "\"version\": 1.0");
    QVERIFY(second != delivered);
    const QString backup = PaySlipTemplates::save(t.db(), t.dir(), "两张一页", second, delivered);
    QVERIFY(backup.startsWith(QDir(rep).filePath("backup/两张一页_")));
    QFile kept(backup);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), delivered);
    QCOMPARE(PaySlipTemplates::read(t.dir(), "两张一页"), second);

    // Refused, nothing written: a file changed since it was read, a text that is no template.
    const auto refusal = [&](const QByteArray &text, const QByteArray &wasRead) {
        try {
            PaySlipTemplates::save(t.db(), t.dir(), "两张一页", text, wasRead);
        } catch (const AppError &e) {
            return e.message();
        }
        return QString();
    };
    QCOMPARE(refusal(delivered, delivered), QStringLiteral("工资条格式“两张一页”已被其他操作员修改，请重新打开"));
    QVERIFY(refusal("{ \"version\": 1 }", second).startsWith("工资条模板文件有误："));
    QCOMPARE(PaySlipTemplates::read(t.dir(), "两张一页"), second);
    QCOMPARE(t.scalar("select count(*) from oplog where kind='payslip-layout'").toInt(), 2);

    // The choice, by name or file, and what is left when the chosen one goes.
    PaySlipTemplates::choose(t.dir(), "两张一页");
    QCOMPARE(PaySlipTemplates::chosen(t.dir()), QStringLiteral("两张一页"));
    QCOMPARE(PaySlipTemplates::resolve(t.dir(), "两张一页"), QDir(rep).filePath("两张一页.frf"));
    QCOMPARE(PaySlipTemplates::resolve(t.dir(), QDir(rep).filePath("两张一页.frf")), QDir(rep).filePath("两张一页.frf"));
    QCOMPARE(PaySlipTemplates::resolve(t.dir(), "三张"), QString());
    const QString aside = PaySlipTemplates::remove(t.db(), t.dir(), "两张一页");
    QVERIFY(QFile::exists(aside) && !QFile::exists(QDir(rep).filePath("两张一页.frf")));
    QCOMPARE(PaySlipTemplates::chosen(t.dir()), QStringLiteral("标准"));
    QCOMPARE(PaySlipTemplates::names(t.dir()), QStringList{"标准"});
    QVERIFY_THROWS_EXCEPTION(AppError, PaySlipTemplates::remove(t.db(), t.dir(), "标准"));
}

void PaySlipsTest::paySheetLine()
{
    QCOMPARE(PaySheet::title(), QStringLiteral("工资发放表"));
    QCOMPARE(PaySheet::subtitle({2015, 3}, "甲乙厂"), QStringLiteral("工资月份：2015年3月    单位：甲乙厂"));
    QCOMPARE(PaySheet::subtitle({2015, 12}, ""), QStringLiteral("工资月份：2015年12月    单位："));
}

QTEST_MAIN(PaySlipsTest)
#include "tst_payslips.moc"
