#include "shell/DataGrid.h"
#include "shell/Msg.h"
#include "store/RecordSet.h"
#include "store/Sql.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

class TestDataGrid : public QObject {
    Q_OBJECT

private:
    static void fillMemory(RecordSet &rs, int rows)
    {
        rs.addField("wkname", FieldType::Text, 20);
        rs.addField("sl", FieldType::Float);
        rs.addField("je", FieldType::Float);
        rs.open();
        for (int i = 0; i < rows; ++i) {
            QVERIFY(rs.append());
            rs.setValue("wkname", i == 3 ? QString("李四") : QString("员工%1").arg(i));
            rs.setValue("sl", i + 1);
            rs.setValue("je", 0.125 * (i + 1));
            QVERIFY(rs.post());
        }
        QVERIFY(rs.first());
    }

    static void setUpListGrid(DataGrid &grid, RecordSet &rs)
    {
        grid.setRecordSet(&rs);
        const int name = grid.addColumn("wkname", "员工姓名", 80);
        grid.setFooterText(name, "合计：", Qt::AlignRight);
        grid.setFooterSum(grid.addColumn("sl", "数量", 60));
        grid.setFooterSum(grid.addColumn("je", "金额", 120, "0.00"), "0.00");
    }

    static QLineEdit *editor(DataGrid &grid)
    {
        // Closed editors linger until deleted later; the open one is the visible one.
        for (QLineEdit *e : grid.viewport()->findChildren<QLineEdit *>("gridEditor"))
            if (e->isVisible())
                return e;
        return nullptr;
    }

    static QString editorText(DataGrid &grid)
    {
        QLineEdit *e = editor(grid);
        return e ? e->text() : QStringLiteral("<no cell editor>");
    }

    static void showActive(QWidget &w)
    {
        w.resize(500, 300);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }

private slots:
    // Formats, footer texts and sums, and the footer row's place under the last row.
    void footerAndFormats()
    {
        RecordSet rs;
        fillMemory(rs, 40);
        DataGrid grid;
        setUpListGrid(grid, rs);
        showActive(grid);

        QCOMPARE(grid.cellText(0, 2), QString("0.13"));
        QCOMPARE(grid.footerText(0), QString("合计："));
        QCOMPARE(grid.footerText(1), QString("820"));
        QCOMPARE(grid.footerText(2), QString("102.50"));
        QCOMPARE(grid.model()->headerData(2, Qt::Horizontal).toString(), QString("金额"));

        // Sums follow a change at once.
        QVERIFY(rs.edit());
        rs.setValue("sl", 101);
        QCOMPARE(grid.footerText(1), QString("920"));
        rs.cancel();
        QCOMPARE(grid.footerText(1), QString("820"));

        auto *footer = grid.findChild<QWidget *>("gridFooter");
        QVERIFY(footer && footer->isVisible());
        QCOMPARE(footer->geometry().top(), grid.viewport()->geometry().bottom() + 1);
        grid.scrollToBottom();
        QVERIFY(grid.visualRect(grid.model()->index(39, 0)).bottom() < grid.viewport()->height());

        QCOMPARE(grid.fullyShownColumns(), QList<int>({0, 1, 2}));
        grid.resize(200, 300);
        QCOMPARE(grid.fullyShownColumns(), QList<int>({0, 1}));
        grid.resize(500, 300);

        // A hidden column keeps its width for when it shows again.
        grid.setColumnVisible(1, false);
        QVERIFY(!grid.isColumnVisible(1));
        QCOMPARE(grid.column(1).width, 60);
        grid.setColumnVisible(1, true);
        QCOMPARE(grid.columnWidth(1), 60);
    }

    // A click on a title sorts by it, again the other way; the totals stay. Shift+arrows mark a
    // range, Ctrl+C copies it as tab-separated lines a spreadsheet takes as cells and numbers.
    void sortRangeAndCopy()
    {
        RecordSet rs;
        fillMemory(rs, 4);
        rs.first();
        QVERIFY(rs.edit());
        rs.setValue("je", 1234.5); // shown with a thousands separator below
        QVERIFY(rs.post());
        DataGrid grid;
        setUpListGrid(grid, rs);
        grid.setColumnFormat(2, "#,##0.00");
        showActive(grid);
        grid.setFocus();
        const QString total = grid.footerText(2);

        const auto click = [&](int column) {
            QHeaderView *h = grid.horizontalHeader();
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 5, 5));
        };
        const auto names = [&] {
            QStringList n;
            for (int r = 0; r < rs.rowCount(); ++r)
                n << grid.cellText(r, 0);
            return n;
        };
        click(1);
        QCOMPARE(names(), (QStringList{"员工0", "员工1", "员工2", "李四"}));
        click(1);
        QCOMPARE(names(), (QStringList{"李四", "员工2", "员工1", "员工0"}));
        QCOMPARE(grid.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(grid.footerText(2), total);
        // The key sorts by the current cell's column.
        grid.setCurrentIndex(grid.model()->index(0, 0));
        QTest::keyClick(&grid, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(grid.sortedColumn(), 0);
        QCOMPARE(names(), (QStringList{"员工0", "员工1", "员工2", "李四"}));

        // From 员工1's name two down and one right.
        grid.setCurrentIndex(grid.model()->index(1, 0));
        QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(grid.rangeStart(), grid.model()->index(1, 0));
        QCOMPARE(grid.rangeEnd(), grid.model()->index(3, 1));
        QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("员工1\t2\n员工2\t3\n李四\t4\n"));
        // Shift+click from there; a number keeps no separator.
        QTest::keyClick(&grid, Qt::Key_Up);
        QCOMPARE(grid.rangeStart(), grid.model()->index(2, 0)); // a plain move marks its row again
        QCOMPARE(grid.rangeEnd(), grid.model()->index(2, 2));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          grid.visualRect(grid.model()->index(0, 2)).center());
        QCOMPARE(grid.selectionText(), QString("1\t1234.50\n2\t0.25\n3\t0.38\n"));

        // 金额 dragged in front of the names: ranges and copies go by the columns as shown.
        grid.horizontalHeader()->moveSection(2, 0);
        grid.setCurrentIndex(grid.model()->index(0, 2));
        QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(grid.selectionText(), QString("1234.50\t员工0\n0.25\t员工1\n"));
    }

    // The grid's current row is the record set's, both ways; the row is selected whole.
    void currentRowBothWays()
    {
        RecordSet rs;
        fillMemory(rs, 10);
        DataGrid grid;
        setUpListGrid(grid, rs);
        showActive(grid);

        const QRect cell = grid.visualRect(grid.model()->index(2, 1));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(rs.currentRow(), 2);
        QVERIFY(grid.selectionModel()->isRowSelected(2, {}));
        QCOMPARE(grid.selectionModel()->selectedRows().size(), 1);

        QVERIFY(rs.locate("wkname", "员工7"));
        QCOMPARE(grid.currentIndex().row(), 7);
        QVERIFY(grid.selectionModel()->isRowSelected(7, {}));

        QVERIFY(grid.find("李"));
        QCOMPARE(rs.currentRow(), 3);
        QVERIFY(grid.find("员工")); // from the row after the current one
        QCOMPARE(rs.currentRow(), 4);
        QVERIFY(!grid.find("没有"));
        QCOMPARE(rs.currentRow(), 4);

        rs.close();
        QCOMPARE(grid.model()->rowCount(), 0);
        QCOMPARE(grid.footerText(1), QString("0"));
    }

    // In-grid editing of a code table: editor always shown, Enter moves on, moving to another
    // row posts (or is refused), a new row from the last row, untouched new rows vanish.
    void editingInGrid()
    {
        TestDb t;
        t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
        t.insert("depart", {{"bmcode", "02"}, {"bmname", "二车间"}});
        RecordSet rs;
        rs.onNewRecord = [](RecordSet &r) { r.setValue("bmcode", "03"); };
        rs.beforePost = [](RecordSet &r) {
            if (r.value("bmname").toString().isEmpty()) {
                Msg::refuse("名称不能为空");
                return false;
            }
            return true;
        };
        rs.openTable(t.db(), "depart", "order by bmcode");
        DataGrid grid;
        grid.setRecordSet(&rs);
        grid.addColumn("bmcode", "部门编码", 142);
        grid.addColumn("bmname", "部门名称", 200);
        grid.setEditable(true);
        grid.setAllowAppend(true);
        showActive(grid);
        grid.setFocus();
        Msg::Script s;

        QVERIFY(editor(grid));
        QCOMPARE(grid.currentIndex(), grid.model()->index(0, 0));
        QTest::keyClick(editor(grid), Qt::Key_Return);
        QCOMPARE(grid.currentIndex(), grid.model()->index(0, 1));
        QLineEdit *e = editor(grid);
        QVERIFY(e);
        QCOMPARE(e->text(), QString("一车间"));
        e->selectAll();
        e->insert("总装车间"); // as an input method types it
        QTest::keyClick(e, Qt::Key_Return); // past the last column: next row, row 0 posted
        QCOMPARE(grid.currentIndex(), grid.model()->index(1, 0));
        QCOMPARE(rs.state(), RecordSet::State::Browse);
        QCOMPARE(SqlQuery(t.db(), "select bmname from depart where bmcode='01'").scalar().toString(),
                 QString("总装车间"));

        // Down from the last row starts a new row with the proposed code; up again drops it.
        QTest::keyClick(editor(grid), Qt::Key_Down);
        QCOMPARE(rs.state(), RecordSet::State::Insert);
        QCOMPARE(rs.rowCount(), 3);
        QCOMPARE(grid.currentIndex().row(), 2);
        QCOMPARE(editor(grid)->text(), QString("03"));
        QTest::keyClick(editor(grid), Qt::Key_Up);
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(grid.currentIndex().row(), 1);
        QCOMPARE(s.texts(), QStringList());

        // A changed new row without a name cannot be left.
        QTest::keyClick(editor(grid), Qt::Key_Down);
        e = editor(grid);
        e->selectAll();
        QTest::keyClicks(e, "09");
        QTest::keyClick(e, Qt::Key_Up);
        QCOMPARE(s.texts(), QStringList{"名称不能为空"});
        QCOMPARE(rs.currentRow(), 2);
        QCOMPARE(grid.currentIndex().row(), 2);
        QCOMPARE(rs.state(), RecordSet::State::Insert);
        QCOMPARE(rs.value("bmcode").toString(), QString("09"));
        QCOMPARE(t.count("depart"), 2);

        // One Esc drops it, typed text and all.
        QTRY_VERIFY(editor(grid));
        QTest::keyClick(editor(grid), Qt::Key_Escape);
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(rs.state(), RecordSet::State::Browse);

        // Text still in the editor reaches the record set through commitEditor().
        QTRY_VERIFY(editor(grid));
        QCOMPARE(grid.currentIndex(), grid.model()->index(1, 0));
        QTest::keyClick(editor(grid), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor(grid), "11");
        QCOMPARE(rs.value("bmcode").toString(), QString("02"));
        QVERIFY(grid.commitEditor());
        QCOMPARE(rs.value("bmcode").toString(), QString("11"));
        QVERIFY(rs.post());
        QCOMPARE(t.scalar("select count(*) from depart where bmcode='11'").toInt(), 1);

        // The name dragged in front of the code: Enter goes along the columns as shown.
        grid.horizontalHeader()->moveSection(1, 0);
        grid.setCurrentIndex(grid.model()->index(0, 1));
        QTRY_VERIFY(editor(grid));
        QTest::keyClick(editor(grid), Qt::Key_Return);
        QCOMPARE(grid.currentIndex(), grid.model()->index(0, 0));
        QTest::keyClick(editor(grid), Qt::Key_Return);
        QCOMPARE(grid.currentIndex(), grid.model()->index(1, 1));
    }

    // ←/→ go from cell to cell while nothing is typed into the open cell, as in a spreadsheet;
    // once something is, they move in the text.
    void arrowsMoveBetweenUntouchedCells()
    {
        TestDb t;
        t.insert("depart", {{"bmcode", "01"}, {"bmname", "一车间"}});
        RecordSet rs;
        rs.openTable(t.db(), "depart", "order by bmcode");
        DataGrid grid;
        grid.setRecordSet(&rs);
        grid.addColumn("bmcode", "部门编码", 142);
        grid.addColumn("bmname", "部门名称", 200);
        grid.setEditable(true);
        showActive(grid);
        grid.setFocus();
        Msg::Script s;
        QVERIFY(editor(grid));
        QTest::keyClick(editor(grid), Qt::Key_Right);
        QCOMPARE(grid.currentIndex(), grid.model()->index(0, 1));
        QTRY_VERIFY(editor(grid));
        QCOMPARE(editor(grid)->text(), QString("一车间"));
        QTest::keyClick(editor(grid), Qt::Key_Right); // the last column: stays
        QCOMPARE(grid.currentIndex(), grid.model()->index(0, 1));
        QTest::keyClick(editor(grid), Qt::Key_Left);
        QCOMPARE(grid.currentIndex(), grid.model()->index(0, 0));
        QTRY_VERIFY(editor(grid));
        QLineEdit *e = editor(grid);
        e->end(false);
        QTest::keyClicks(e, "9");
        const int caret = e->cursorPosition();
        QTest::keyClick(e, Qt::Key_Left);
        QCOMPARE(grid.currentIndex(), grid.model()->index(0, 0));
        QCOMPARE(e->cursorPosition(), caret - 1);
        QCOMPARE(s.texts(), QStringList());
    }

    // Whatever a window asks of the record set, text still being typed in the cell goes with
    // the row first: a new row does not take over the row being typed in, a post that cannot
    // convert the text is refused, a cancel drops the text.
    void typedTextGoesWithTheRecordSet()
    {
        RecordSet rs;
        rs.addField("name", FieldType::Text, 20);
        rs.addField("dt", FieldType::Date);
        rs.open();
        for (const char *name : {"a", "b"}) {
            QVERIFY(rs.append());
            rs.setValue("name", name);
            rs.setValue("dt", QDate(2015, 1, 3));
            QVERIFY(rs.post());
        }
        QVERIFY(rs.first());
        rs.onNewRecord = [](RecordSet &r) { r.setValue("name", "new"); };
        DataGrid grid;
        grid.setRecordSet(&rs);
        grid.addColumn("name", "名称", 100);
        grid.addColumn("dt", "日期", 100);
        grid.setEditable(true);
        showActive(grid);
        grid.setFocus();
        Msg::Script s;

        QLineEdit *e = editor(grid);
        QVERIFY(e);
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, "typed");
        QCOMPARE(rs.state(), RecordSet::State::Edit);
        QVERIFY(rs.append()); // as a window's own command would
        QCOMPARE(rs.value(0, "name").toString(), QString("typed"));
        QCOMPARE(rs.value(2, "name").toString(), QString("new"));
        QCOMPARE(rs.rowCount(), 3);
        rs.cancel();

        QVERIFY(rs.first());
        QTest::keyClick(editor(grid), Qt::Key_Return);
        e = editor(grid);
        QCOMPARE(e->text(), QString("2015-01-03"));
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, "2015-13-45");
        QVERIFY(!rs.post());
        QCOMPARE(s.texts(), QStringList{"“2015-13-45”不是有效的日期。"});
        QCOMPARE(s.messages[0].caption, QString("提示")); // an input refused, like the others
        QCOMPARE(rs.state(), RecordSet::State::Edit);
        QCOMPARE(editorText(grid), QString("2015-13-45"));
        rs.cancel();
        QCOMPARE(rs.state(), RecordSet::State::Browse);
        QCOMPARE(editorText(grid), QString("2015-01-03"));
        QCOMPARE(rs.value(0, "dt").toDateTime().date(), QDate(2015, 1, 3));
    }

    // Nothing a cell, a total or a title shows is cut: columns widen to their widest value when the
    // rows are read and as values are typed; a title wraps between words only ("个人所得税" is
    // one, "专项附加扣除累计" two of four), never inside one.
    void columnsFitWhatTheyShow()
    {
        RecordSet rs;
        rs.addField("wkname", FieldType::Text, 40);
        rs.addField("sfid", FieldType::Text, 18);
        rs.addField("price", FieldType::Float);
        rs.addField("sl", FieldType::Float);
        rs.addField("tax", FieldType::Float);
        rs.addField("deduct", FieldType::Float);
        rs.open();
        const struct {
            const char *name, *sfid;
            double price, sl;
        } rows[] = {{"欧阳建国", "440301199003071234", 291.6, 9999.1234}, {"张三", "", 1.5, 3}};
        for (const auto &r : rows) {
            QVERIFY(rs.append());
            rs.setValue("wkname", QString::fromUtf8(r.name));
            rs.setValue("sfid", QString::fromLatin1(r.sfid));
            rs.setValue("price", r.price);
            rs.setValue("sl", r.sl);
            rs.setValue("tax", 12.5);
            QVERIFY(rs.post());
        }
        QVERIFY(rs.first());
        DataGrid grid;
        grid.setRecordSet(&rs);
        grid.setEditable(true);
        grid.addColumn("wkname", "员工姓名", 40);
        grid.addColumn("sfid", "身份证号", 60);
        grid.addColumn("price", "单价", 40, "0.00000");
        grid.setFooterSum(grid.addColumn("sl", "数量", 40, "0.####"), "0.####");
        grid.addColumn("tax", "个人所得税", 40, "0.00");
        grid.addColumn("deduct", "专项附加扣除累计", 40, "0.00");
        showActive(grid);
        const QFontMetrics cells(grid.font());
        const auto fits = [&](int row, int column) {
            return cells.horizontalAdvance(grid.cellText(row, column)) + 4 <= grid.columnWidth(column);
        };
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 2; ++r)
                QVERIFY2(fits(r, c), qPrintable(grid.cellText(r, c)));
        QFont bold = grid.font();
        bold.setBold(true);
        QVERIFY(QFontMetrics(bold).horizontalAdvance(grid.footerText(3)) + 8 <= grid.columnWidth(3));
        QCOMPARE(grid.titleLines(4, grid.columnWidth(4)), 1);
        QCOMPARE(grid.gridColumnCount(), 6);
        QVERIFY(grid.titleLines(5, grid.columnWidth(5)) > 1);
        QVERIFY(grid.horizontalHeader()->height() >= 2 * QFontMetrics(grid.horizontalHeader()->font()).lineSpacing());

        // A wider value typed widens its column at once.
        grid.setCurrentIndex(grid.model()->index(1, 2));
        grid.setFocus();
        QLineEdit *e = editor(grid);
        QVERIFY(e);
        QTest::keyClicks(e, "123456.78901");
        QTest::keyClick(e, Qt::Key_Return);
        QCOMPARE(grid.cellText(1, 2), QString("123456.78901"));
        QVERIFY(fits(1, 2));
    }

    // A large result is fitted to a sample of its rows when it is read; a wider value further down
    // widens its column as it comes into view, before it is drawn cut.
    void largeResultFitsRowsComingIntoView()
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "large");
            db.setDatabaseName(":memory:");
            QVERIFY(db.open());
            const int wide = 1501;
            RecordSet rs;
            DataGrid grid;
            grid.setRecordSet(&rs);
            grid.addColumn("name", "名称", 40);
            grid.addColumn("je", "金额", 40, "0.00");
            rs.openQuery(db, QString("with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000)"
                                     " select case when i = %1 then '欧阳建国欧阳建国欧阳建国' else '张三' end as name,"
                                     " case when i = %1 then 12345678.5 else 1.5 end as je from n")
                                 .arg(wide));
            QCOMPARE(rs.rowCount(), 5000);
            grid.resize(400, 600);
            showActive(grid);
            grid.resize(400, 600);
            const QFontMetrics cells(grid.font());
            const auto fits = [&](int row, int column) {
                return cells.horizontalAdvance(grid.cellText(row, column)) + 4 <= grid.columnWidth(column);
            };
            // The row is neither on screen nor among the rows measured at the read.
            QVERIFY(!fits(wide - 1, 0) && !fits(wide - 1, 1));
            grid.setFocus();
            for (int i = 0; i < 400 && grid.rowAt(grid.viewport()->height() - 1) < wide - 1; ++i)
                QTest::keyClick(&grid, Qt::Key_PageDown);
            QVERIFY(grid.rowAt(grid.viewport()->height() - 1) >= wide - 1);
            QVERIFY2(fits(wide - 1, 0), qPrintable(grid.cellText(wide - 1, 0)));
            QVERIFY2(fits(wide - 1, 1), qPrintable(grid.cellText(wide - 1, 1)));
        }
        QSqlDatabase::removeDatabase("large");
    }
};

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
