#include "shell/DataGrid.h"
#include "shell/GridPrint.h"
#include "shell/GridPrintRenderer.h"
#include "shell/Modal.h"
#include "store/RecordSet.h"
#include "tests/support/PdfText.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QScreen>
#include <QToolBar>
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

    static PrintColumn column(const QString &title, const QString &field, int width,
                              Qt::Alignment alignment = Qt::AlignLeft, const QString &footer = QString())
    {
        PrintColumn c;
        c.title = title;
        c.field = field;
        c.width = width;
        c.alignment = alignment;
        c.footer = footer;
        c.footerAlignment = alignment;
        return c;
    }

    // A table of its own: the first three columns say whose row it is, then items of
    // amounts; cell (r, c) of an item is unique.
    static PrintTable wideTable(int items, int rows)
    {
        PrintTable t;
        t.title = QStringLiteral("工资发放表");
        t.substitutions.insert("%[v1]", "工资月份：2015年3月    单位：甲乙厂");
        t.columns << column("部门名称", "bmname", 70) << column("员工代码", "wkcode", 70)
                  << column("员工姓名", "wkname", 70);
        for (int i = 0; i < items; ++i)
            t.columns << column(QString("项目%1").arg(i + 1, 2, 10, QChar('0')), QString("f%1").arg(i + 1), 60,
                                Qt::AlignRight, QString("%1.00").arg(9000 + i));
        t.columns[0].footer = "合计";
        t.hasFooter = true;
        t.rowCount = rows;
        t.cell = [](int r, int c) {
            if (c < 3)
                return c == 0 ? QString("后整理车间") : c == 1 ? QString("%1").arg(r + 1, 4, 10, QChar('0'))
                                                               : QString("员工%1").arg(r + 1);
            return QString("%1.%2").arg(10000 + r * 100 + c).arg(r % 90 + 10);
        };
        t.repeatFields = QStringList{"bmname", "wkcode", "wkname"};
        return t;
    }

    // JJGZ_KEEP_OUTPUT=folder keeps a copy of the PDF to look at.
    static void keep(const QString &pdf)
    {
        if (const QString dir = qEnvironmentVariable("JJGZ_KEEP_OUTPUT"); !dir.isEmpty()) {
            const QString copy = QDir(dir).filePath(QString::fromUtf8(QTest::currentTestFunction()) + "-" +
                                                    QString::fromUtf8(QTest::currentDataTag()) + ".pdf");
            QFile::remove(copy);
            QFile::copy(pdf, copy);
        }
    }

    static QString pdfPageSize(const QString &pdf)
    {
        QProcess info;
        info.start("pdfinfo", {pdf});
        info.waitForFinished(60000);
        const QRegularExpressionMatch m =
            QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(QString::fromUtf8(info.readAllStandardOutput()));
        return m.hasMatch() ? QString("%1x%2").arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble()))
                            : QString();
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
            QVERIFY(page.contains(QString("第%1页 共%2页").arg(i + 1).arg(pages.size())));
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

    // The preview takes most of the screen and shows every tool button, 保存为PDF included,
    // without the overflow arrow.
    void previewOpensLargeWithEveryTool()
    {
        RecordSet rs;
        DataGrid grid;
        fillGrid(rs, grid, 3);
        ModalScript m;
        m.on("QPrintPreviewDialog", [&](QDialog *d) {
            d->show();
            const QRect area = d->screen()->availableGeometry();
            [&] {
                QVERIFY2(d->width() >= area.width() * 0.9 && d->height() >= area.height() * 0.9,
                         qPrintable(QString("%1x%2 on %3x%4").arg(d->width()).arg(d->height()).arg(area.width()).arg(area.height())));
                auto *bar = d->findChild<QToolBar *>();
                QVERIFY(bar);
                int shown = 0;
                for (QAction *a : bar->actions()) {
                    if (a->isSeparator() || !a->isVisible())
                        continue;
                    QWidget *button = bar->widgetForAction(a);
                    QVERIFY2(button && button->isVisible(), qPrintable(a->text()));
                    ++shown;
                }
                QVERIFY(shown > 10);
                QVERIFY(bar->actions().last()->objectName() == "actSavePdf");
            }();
            return int(QDialog::Rejected);
        });
        PrintGridPreview(&grid, "计件数据一览表", "x");
        QCOMPARE(m.shown, QStringList{"QPrintPreviewDialog"});
    }

    // The preview from the keyboard: PgDn/PgUp, Home/End, + and −, Esc. A landscape page (a
    // wide table, the pay sheet) opens as wide as the window, not shrunk to fit whole.
    void previewKeysAndLandscapeZoom()
    {
        ModalScript m;
        m.on("QPrintPreviewDialog", [&](QDialog *d) {
            [&] {
                d->show();
                d->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(d));
                auto *pages = d->findChild<QPrintPreviewWidget *>();
                QVERIFY(pages);
                QTRY_VERIFY(pages->pageCount() > 2);
                QCOMPARE(pages->zoomMode(), QPrintPreviewWidget::FitToWidth);
                // The pages have the focus, not the page number field (which would keep the keys).
                QWidget *view = QApplication::focusWidget();
                QCOMPARE(view, static_cast<QWidget *>(d->findChild<QGraphicsView *>()));
                QTest::keyClick(view, Qt::Key_PageDown);
                QCOMPARE(pages->currentPage(), 2);
                QTest::keyClick(view, Qt::Key_End);
                QCOMPARE(pages->currentPage(), pages->pageCount());
                QTest::keyClick(view, Qt::Key_PageUp);
                QCOMPARE(pages->currentPage(), pages->pageCount() - 1);
                QTest::keyClick(view, Qt::Key_Home);
                QCOMPARE(pages->currentPage(), 1);
                const qreal zoom = pages->zoomFactor();
                QTest::keyClick(view, Qt::Key_Plus);
                QVERIFY(pages->zoomFactor() > zoom);
                QTest::keyClick(view, Qt::Key_Minus);
                QTest::keyClick(view, Qt::Key_Minus);
                QVERIFY(pages->zoomFactor() < zoom);
                QTest::keyClick(view, Qt::Key_Escape);
                QVERIFY(!d->isVisible());
            }();
            return d->result();
        });
        PrintTablesPreview(nullptr, {wideTable(15, 200)}, "wide");
        QCOMPARE(m.shown, QStringList{"QPrintPreviewDialog"});
    }

    // Amounts, names and titles print whole: a column widens to its widest value, a long title
    // takes up to three lines, a long text wraps in its cell, the header line wraps.
    void nothingIsCut()
    {
        // Thirty-four different characters, none of them used elsewhere on the page.
        const QString title = "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥东西";
        QCOMPARE(title.size(), 34);
        const QString process = "高速平缝机缝合前后片及袖口包边并熨烫定型和检验的全部工序说明文字";
        PrintTable t;
        t.title = "计件数据导入检查表";
        t.substitutions.insert("%[v1]", "文件：/home/会计/2015年3月份/计件数据/各车间汇总/导入前核对/计件记录表最终版.xls"
                                        "    共123条，可导入120条，拒绝3条；数量合计45678，金额合计987654.32");
        t.columns << column("员工姓名", "wkname", 40) << column("部门", "bmname", 40) << column("工序", "gxname", 60)
                  << column(title, "f1", 40, Qt::AlignRight) << column("金额", "je", 40, Qt::AlignRight, "-98129.30");
        t.hasFooter = true;
        t.rowCount = 2;
        t.cell = [&](int r, int c) {
            const QStringList rows[] = {{"欧阳娜娜", "后整理及包装车间", process, "120000.00", "-98129.30"},
                                        {"司马相如", "裁剪", "裁片", "16180339.87", "0.00"}};
            return rows[r].value(c);
        };
        QTemporaryDir dir;
        const QString pdf = dir.filePath("cut.pdf");
        GridPrintRenderer::writePdf(pdf, t);
        keep(pdf);
        const QString text = PdfText::read(pdf);
        if (QTest::currentTestFailed())
            return;
        for (const char *whole : {"欧阳娜娜", "后整理及包装车间", "120000.00", "-98129.30", "16180339.87",
                                     "司马相如", "金额合计987654.32"})
            QVERIFY2(text.contains(whole), qPrintable(QString(whole) + " in\n" + text));
        QCOMPARE(PdfText::count(text, "-98129.30"), 2); // the cell and the footer
        QVERIFY(!text.contains("…"));
        for (const QChar c : title)
            QVERIFY2(text.count(c) == 1, qPrintable(QString(c) + " in\n" + text));
        // The process name wraps inside its cell: every character is there.
        for (const QChar c : process)
            QVERIFY2(text.count(c) >= process.count(c), qPrintable(QString(c)));
        QCOMPARE(pdfPageSize(pdf), QString("595x842")); // fits across A4 portrait
    }

    // Too many columns for a portrait page at a readable size: landscape, and beyond that further
    // pages of columns, each repeating the department, code and name columns; over, then down.
    void wideTablesTurnAndContinue_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("pageSize");
        QTest::addColumn<int>("parts");
        // Items of 60 pixels beside three columns of 70: eleven fit across a portrait page at
        // 7 pt, eighteen across a landscape one.
        QTest::newRow("eleven items, portrait") << 11 << "595x842" << 1;
        QTest::newRow("twelve items, landscape") << 12 << "842x595" << 1;
        QTest::newRow("eighteen items, landscape") << 18 << "842x595" << 1;
        QTest::newRow("thirty-three items, two pages across") << 33 << "842x595" << 2;
        QTest::newRow("eighty items, five pages across") << 80 << "842x595" << 5;
    }
    void wideTablesTurnAndContinue()
    {
        QFETCH(int, items);
        QFETCH(QString, pageSize);
        QFETCH(int, parts);
        const int rows = 60;
        const PrintTable t = wideTable(items, rows);
        const QPageLayout page = GridPrintRenderer::pageLayout({t});
        QCOMPARE(GridPrintRenderer(t).partCount(page), parts);
        QVERIFY2(GridPrintRenderer(t).cellPoints(page) >= GridPrintRenderer::MinimumPoints - 1e-9,
                 qPrintable(QString::number(GridPrintRenderer(t).cellPoints(page))));

        QTemporaryDir dir;
        const QString pdf = dir.filePath("wide.pdf");
        GridPrintRenderer::writePdf(pdf, t);
        keep(pdf);
        QCOMPARE(pdfPageSize(pdf), pageSize);
        const QString text = PdfText::read(pdf);
        if (QTest::currentTestFailed())
            return;
        const QStringList pages = PdfText::pages(text);
        QCOMPARE(pages.size() % parts, 0);
        // Every value once; every page names its workers; the pages of a row follow one another.
        for (int c = 3; c < t.columns.size(); ++c) {
            QCOMPARE(PdfText::count(text, t.columns[c].title), pages.size() / parts);
            QCOMPARE(PdfText::count(text, t.columns[c].footer), 1);
            for (int r = 0; r < rows; r += 7)
                QCOMPARE(PdfText::count(text, t.cell(r, c)), 1);
        }
        const QRegularExpression code("(?<![0-9.])0[0-9]{3}(?![0-9.])");
        auto codes = [&](const QString &page) {
            QStringList list;
            for (const QRegularExpressionMatch &m : code.globalMatch(page))
                list << m.captured(0);
            return list;
        };
        for (int p = 0; p < pages.size(); ++p) {
            for (const char *key : {"部门名称", "员工代码", "员工姓名"})
                QVERIFY2(pages[p].contains(key), qPrintable(QString("page %1: %2").arg(p + 1).arg(key)));
            const QStringList first = codes(pages[p - p % parts]);
            QVERIFY(!first.isEmpty());
            QCOMPARE(codes(pages[p]), first);
            for (const QString &c : first)
                QVERIFY(pages[p].contains(QString("员工%1").arg(c.toInt())));
            QVERIFY2(QRegularExpression(QString("第%1页 共%2页").arg(p + 1).arg(pages.size())).match(pages[p]).hasMatch(),
                     qPrintable(pages[p].right(200)));
        }
        QCOMPARE(codes(pages.first()).first(), QString("0001"));
        for (int p = pages.size() - parts; p < pages.size(); ++p)
            QVERIFY2(pages[p].contains("合计"), qPrintable(QString("the totals under part %1").arg(p + 1)));
        // The cells are printed no smaller than 7 pt: a word's box is at least its font size high.
        for (const PdfText::Word &w : PdfText::words(pdf))
            if (w.text == t.cell(0, 3))
                QVERIFY2(w.box.height() >= GridPrintRenderer::MinimumPoints, qPrintable(QString::number(w.box.height())));
    }
};

QTEST_MAIN(TestGridPrint)
#include "tst_gridprint.moc"
