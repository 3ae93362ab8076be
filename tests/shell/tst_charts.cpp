// The drawing of a chart table: what a page and a picture say (heading, labels, values in their
// format, the reason of an empty chart), and axis labels never shortened, also in a small picture.

#include "shell/ChartDrawing.h"
#include "shell/ChartTable.h"
#include "tests/support/PdfText.h"

#include <QGraphicsScene>
#include <QImage>
#include <QTemporaryDir>
#include <QtCharts/QAbstractAxis>
#include <QtTest>

namespace {

// Bars with long names, amounts with cents, two of them in the accent colour.
ChartTable ranking()
{
    ChartTable t;
    t.kind = ChartTable::Kind::Bars;
    t.title = "员工排行";
    t.subtitle = "日期：2015-01-01至2015-01-31    单位：甲乙服装厂";
    t.notes = {"金额最高的2名员工；出勤超过工作日半数（20天中多于10天）的员工中金额最低的2名"};
    t.categories = {"欧阳娜娜娜娜", "司马相如如如", "诸葛孔明(0003)", "上官婉儿(0004)"};
    t.valueTitles[0] = "金额（元）";
    t.series = {ChartSeries{"金额", {12345.5, 9000, 1200.25, 0.1}, 0, "0.00"}};
    t.accented = {2, 3};
    t.accentName = "出勤过半、金额最低";
    return t;
}

} // namespace

class TestCharts : public QObject {
    Q_OBJECT
private slots:
    void pageSaysEverything();
    void emptyChartSaysWhy();
    void labelsWholeInASmallPicture();
};

void TestCharts::pageSaysEverything()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("chart.pdf");
    ChartDrawing::writePdf(ranking(), pdf);
    const QString text = PdfText::read(pdf);
    for (const char *expected : {"员工排行", "日期：2015-01-01至2015-01-31", "单位：甲乙服装厂", "多于10天",
                                 "欧阳娜娜娜娜", "诸葛孔明(0003)", "12345.50", "9000.00", "0.10", "金额（元）",
                                 "出勤过半、金额最低"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + "\n" + text));

    const QString png = dir.filePath("chart.png");
    ChartDrawing::writePng(ranking(), png, QSize(640, 480));
    QCOMPARE(QImage(png).size(), QSize(640, 480));
}

void TestCharts::emptyChartSaysWhy()
{
    ChartTable t = ranking();
    t.categories.clear();
    t.series.clear();
    t.emptyText = "所选期间没有计件数据";
    QTemporaryDir dir;
    ChartDrawing::writePdf(t, dir.filePath("empty.pdf"));
    const QString text = PdfText::read(dir.filePath("empty.pdf"));
    QVERIFY2(text.contains("所选期间没有计件数据") && text.contains("员工排行"), qPrintable(text));
    QVERIFY2(!text.contains("金额（元）"), qPrintable(text));
}

// The smallest picture jjgz-cli draws: every axis label whole, for bars and for a month of days.
void TestCharts::labelsWholeInASmallPicture()
{
    ChartTable days;
    days.kind = ChartTable::Kind::Columns;
    for (int d = 1; d <= 31; ++d) {
        days.categories << QStringLiteral("01-%1").arg(d, 2, 10, QLatin1Char('0'));
        days.series.resize(2);
        days.series[0].values << 1234.56 * d;
        days.series[1].values << 100 * d;
    }
    days.series[1].axis = 1;
    for (const ChartTable &t : {ranking(), days}) {
        QGraphicsScene scene;
        QChart *chart = ChartDrawing::build(t);
        scene.addItem(chart);
        chart->setGeometry(QRectF(0, 0, 400, 300));
        const QList<QAbstractAxis *> axes = chart->axes();
        QVERIFY(axes.size() >= 2);
        for (QAbstractAxis *a : axes)
            QVERIFY2(!a->labelsTruncated(), qPrintable(t.title + " " + a->metaObject()->className()));
    }
}

QTEST_MAIN(TestCharts)
#include "tst_charts.moc"
