#include "shell/DataGrid.h"
#include "shell/GridPrint.h"
#include "shell/GridPrintRenderer.h"
#include "shell/Modal.h"
#include "store/RecordSet.h"
#include "tests/support/PdfText.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QtTest>

// The printed grid, read back from the PDF the renderer writes.
class TestGridPrint : public QObject {
    Q_OBJECT

private:
    // A register-like grid: 200 rows, a hidden column, a text footer and two sums.
    static void fillGrid(RecordSet &rs, DataGrid &grid, int rows)
    {
        rs.addField("wkname", FieldType::Text, 20);
        rs.addField("secret", FieldType::Text, 20);
        rs.addField("gxname", FieldType::Text, 200);
        rs.addField("sl", FieldType::Float);
        rs.addField("je", FieldType::Float);
        rs.open();
        for (int i = 0; i < rows; ++i) {
            QVERIFY(rs.append());
            rs.setValue("wkname", QString("员工%1").arg(i + 1, 3, 10, QChar('0')));
            rs.setValue("secret", "不打印");
            rs.setValue("gxname", "车缝");
            rs.setValue("sl", 2);
            rs.setValue("je", 1.256);
            QVERIFY(rs.post());
        }
        grid.setRecordSet(&rs);
        grid.addColumn("wkname", "员工姓名", 80);
        grid.setColumnVisible(grid.addColumn("secret", "隐藏列", 80), false);
        const int name = grid.addColumn("gxname", "工序名称", 211);
        grid.setFooterText(name, "合计：", Qt::AlignRight);
        grid.setFooterSum(grid.addColumn("sl", "数量", 60));
        grid.setFooterSum(grid.addColumn("je", "金额", 120, "0.00"), "0.00");
    }

private slots:
    void pdfOfManyRows()
    {
        RecordSet rs;
        DataGrid grid;
        fillGrid(rs, grid, 200);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("grid.pdf");
        GridPrintRenderer::writePdf(pdf, grid.printTable("计件数据一览表", "日期：2015/1/1至2015/1/31    单位：甲乙厂"));
        const QString text = PdfText::read(pdf);
        if (QTest::currentTestFailed())
            return;

        QStringList pages = text.split('\f', Qt::SkipEmptyParts);
        while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        for (int i = 0; i < pages.size(); ++i) {
            const QString &page = pages[i];
            QVERIFY2(page.contains("计件数据一览表"), qPrintable(page.left(300)));
            QVERIFY(page.contains("员工姓名") && page.contains("工序名称") && page.contains("金额"));
            QVERIFY(!page.contains("隐藏列") && !page.contains("不打印"));
            // "页" comes back as a radical look-alike; any one character stands for it.
            QVERIFY(QRegularExpression(QString("第%1. 共%2.").arg(i + 1).arg(pages.size())).match(page).hasMatch());
            QCOMPARE(page.contains("%[v1]"), false);
        }
        QVERIFY(QRegularExpression("日期：2015/1/1至2015/1/31\\s+单位：甲乙厂").match(pages.first()).hasMatch());
        QVERIFY(!pages.last().contains("日期："));
        // Every row once, in order, and the footer after the last one.
        int at = 0;
        for (int i = 1; i <= 200; ++i) {
            at = text.indexOf(QString("员工%1").arg(i, 3, 10, QChar('0')), at);
            QVERIFY2(at >= 0, qPrintable(QString::number(i)));
        }
        QRegularExpression footer("合计：\\s+400\\s+251\\.20");
        QVERIFY2(footer.match(pages.last()).hasMatch(), qPrintable(pages.last().right(400)));
        QVERIFY(text.contains("1.26")); // the display format of the column
    }

    // An empty grid still prints its titles and zero sums; the preview is offered.
    void emptyGridAndPreview()
    {
        RecordSet rs;
        DataGrid grid;
        fillGrid(rs, grid, 0);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("empty.pdf");
        GridPrintRenderer::writePdf(pdf, grid.printTable("计件数据汇总表", "日期：2015/1/1至2015/1/31"));
        const QString text = PdfText::read(pdf);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(text.count('\f'), 1);
        QVERIFY(text.contains("员工姓名"));
        QVERIFY(QRegularExpression("合计：\\s+0\\s+0\\.00").match(text).hasMatch());

        ModalScript m;
        int pages = 0;
        m.on("QPrintPreviewDialog", [&](QDialog *) {
            pages = 1;
            return QDialog::Rejected;
        });
        PrintGridPreview(&grid, "计件数据汇总表", "x");
        QCOMPARE(m.shown, QStringList{"QPrintPreviewDialog"});
        QCOMPARE(pages, 1);
    }
};

QTEST_MAIN(TestGridPrint)
#include "tst_gridprint.moc"
