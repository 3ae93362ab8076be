/*
 * Tests the column settings of a DataGrid, the per-operator layout of the worker roster, the
 * field-based reordering in GridLayout and the one-line input dialog. ApplyColumnVisibility reads
 * col<index> values from a config section, and TfrmSetup writes them as ticks change. The roster's
 * widths, order and hidden columns are kept per operator, and 恢复默认 clears them. ModalScript
 * catches a dialog by its class name and runs a lambda whose return value stands as the dialog's
 * result. The drag helpers drive the header with real mouse events, so resizing and moving go
 * through QHeaderView itself.
 */
#include "app/Forms.h"
#include "masterdata/Worker.h"
#include "shell/DataGrid.h"
#include "shell/MainFrm.h"
#include "shell/Input.h"
#include "shell/Modal.h"
#include "shell/Setup.h"
#include "store/MyFun.h"
#include "store/RecordSet.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowDriver.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {
// The grid's columns as shown, left to right, by field.
QStringList shownOrder(DataGrid *grid)
{
    QStringList fields;
    for (int c : grid->columnsInShownOrder())
        if (grid->isColumnVisible(c))
            fields << grid->column(c).field;
    return fields;
}

// Drags the right edge of a column's title by dx, as the mouse does.
void dragColumnEdge(DataGrid *grid, int column, int dx)
{
    QHeaderView *header = grid->horizontalHeader();
    const int y = header->height() / 2;
    const QPoint edge(header->sectionViewportPosition(column) + header->sectionSize(column) - 1, y);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(header->viewport(), edge + QPoint(dx / 2, 0));
    QTest::mouseMove(header->viewport(), edge + QPoint(dx, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(dx, 0));
}

// Drags a column's title onto another column's place.
void dragColumnTitle(DataGrid *grid, int column, int onto)
{
    QHeaderView *header = grid->horizontalHeader();
    const int y = header->height() / 2;
    const QPoint from(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, y);
    const QPoint to(header->sectionViewportPosition(onto) + 4, y);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(header->viewport(), from + QPoint(-QApplication::startDragDistance() - 2, 0));
    QTest::mouseMove(header->viewport(), to);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, to);
}
} // namespace

// Column settings (config.ini and the operator's layout) and the one-line input dialog.
class TestSetup : public QObject {
    Q_OBJECT

private:
    // Columns: 0 and 2 the user's, 1 fixed (Tag 1) and hidden by the window, 3 with Tag 2.
    static void buildGrid(DataGrid &grid, RecordSet &rs)
    {
        // The fields are declared and the record set opened before the grid is bound and its
        // columns added.
        rs.addField("a", FieldType::Text);
        rs.addField("b", FieldType::Text);
        rs.addField("c", FieldType::Text);
        rs.addField("d", FieldType::Text);
        rs.open();
        grid.setRecordSet(&rs);
        grid.addColumn("a", "员工代码", 70);
        grid.addColumn("b", "部门编码", 70);
        grid.addColumn("c", "员工姓名", 70);
        grid.addColumn("d", "备注", 70);
        // Column b gets Tag 1 and is hidden here, and column d gets Tag 2. The loader and the
        // dialog treat these two columns differently from the Tag 0 columns a and c.
        grid.setColumnTag(1, 1);
        grid.setColumnVisible(1, false);
        grid.setColumnTag(3, 2);
    }
    // Gives visibility by column index, not by the order shown on screen.
    static QList<bool> shown(DataGrid &grid)
    {
        QList<bool> v;
        for (int c = 0; c < grid.gridColumnCount(); ++c)
            v << grid.isColumnVisible(c);
        return v;
    }

private slots:
    void columnSettings()
    {
        TestDb t;
        {
            RecordSet rs;
            DataGrid grid;
            buildGrid(grid, rs);
            WriteConfig("Worker", "col3", "0"); // not Tag 0: the loader leaves it alone
            // Reads the Worker section's col<index> values onto the grid. With only col3 written,
            // nothing changes.
            ApplyColumnVisibility("Worker", &grid);
            QCOMPARE(shown(grid), QList<bool>({true, false, true, true}));

            TfrmSetup dialog;
            dialog.Section = "Worker";
            dialog.Grid = &grid;
            dialog.show();
            QCOMPARE(dialog.windowTitle(), QString("项目显示设置"));
            auto *list = dialog.findChild<QListWidget *>("list");
            QVERIFY(list);
            // One entry per grid column, in column index order, with each column's title as its
            // text.
            QCOMPARE(list->count(), 4);
            QCOMPARE(list->item(2)->text(), QString("员工姓名"));
            QCOMPARE(list->item(1)->checkState(), Qt::Checked); // fixed columns are listed too
            // Column 3 is visible on the grid but starts unticked in the list.
            QCOMPARE(list->item(3)->checkState(), Qt::Unchecked);

            // One change applies the whole list to the grid. Column 3, still unticked, is hidden
            // too, while fixed column 1 stays hidden even though it is ticked. Tag 0 columns are
            // all written, so col0 is written even though it was not touched.
            list->item(2)->setCheckState(Qt::Unchecked);
            QCOMPARE(shown(grid), QList<bool>({true, false, false, false}));
            QCOMPARE(ReadConfig("Worker", "col2", "?"), QString("0"));
            QCOMPARE(ReadConfig("Worker", "col0", "?"), QString("1"));
            QCOMPARE(ReadConfig("Worker", "col1", "?"), QString("?")); // fixed: never written

            list->item(1)->setCheckState(Qt::Unchecked); // a fixed column ignores its tick
            // Ticking the Tag 2 column shows it and writes col3, even though the loader passes
            // over that value.
            list->item(3)->setCheckState(Qt::Checked);
            QCOMPARE(shown(grid), QList<bool>({true, false, false, true}));
            QCOMPARE(ReadConfig("Worker", "col3", "?"), QString("1"));
        }
        // The next time the window opens, the column stays hidden; other sections are apart.
        RecordSet rs;
        DataGrid grid;
        buildGrid(grid, rs);
        // The new grid starts from buildGrid's defaults; only col2=0 from the saved section takes
        // effect.
        ApplyColumnVisibility("Worker", &grid);
        QCOMPARE(shown(grid), QList<bool>({true, false, false, true}));
        DataGrid other;
        RecordSet rs2;
        buildGrid(other, rs2);
        // A section with no saved values leaves the defaults in place.
        ApplyColumnVisibility("JjData0", &other);
        QCOMPARE(shown(other), QList<bool>({true, false, true, true}));

        // The lambda calls FormShow itself before reading the list, and the dialog is rejected.
        // The check is that ShowColumnSetup hands the dialog the section and grid, so all four
        // columns are listed.
        ModalScript m;
        int items = -1;
        m.on("TfrmSetup", [&](QDialog *d) {
            auto *setup = static_cast<TfrmSetup *>(d);
            setup->FormShow();
            items = setup->findChild<QListWidget *>("list")->count();
            return QDialog::Rejected;
        });
        ShowColumnSetup("Worker", &grid);
        QCOMPARE(m.shown, QStringList{"TfrmSetup"});
        QCOMPARE(items, 4);
    }

    // A clerk widens a column, moves one and hides one in the roster; the next time the window
    // opens it is as they left it, another operator sees the window's own columns, and 恢复默认
    // gives the first clerk those back.
    void layoutIsKeptPerOperator()
    {
        TestDb t;
        // One department and one worker, so the roster has a row to show.
        t.insert("depart", {{"bmcode", "001"}, {"bmname", "裁剪车间"}});
        t.insert("worker", {{"wkcode", "0012"}, {"wkname", "老王"}, {"bmcode", "001"}, {"gztp", 1}, {"state", 0}});
        QStringList defaultOrder;
        int defaultWidth = 0;
        {
            TfrmMain main(t.session(), AppForms(t.session())); // signed in as admin
            auto *w = openByCommand<TfrmWorker>(main, "mnuUser");
            QVERIFY(w);
            DataGrid *grid = w->workerGrid();
            defaultOrder = shownOrder(grid);
            QCOMPARE(defaultOrder.mid(0, 4), (QStringList{"wkcode", "wkname", "sex", "sfid"}));
            const int name = grid->columnIndex("wkname");
            // The default width is kept so that both the resized width and the restored width can
            // be checked against it.
            defaultWidth = grid->columnWidth(name);
            dragColumnEdge(grid, name, 60);
            QCOMPARE(grid->columnWidth(name), defaultWidth + 60);
            // Dropping sex near the left edge of wkcode's place moves it in front of wkcode.
            dragColumnTitle(grid, grid->columnIndex("sex"), grid->columnIndex("wkcode"));
            QCOMPARE(shownOrder(grid).mid(0, 4), (QStringList{"sex", "wkcode", "wkname", "sfid"}));

            // 设置 (F8): the address column unticked from the keyboard.
            ModalScript m;
            m.on("TfrmSetup", [&](QDialog *d) {
                static_cast<TfrmSetup *>(d)->FormShow();
                auto *list = d->findChild<QListWidget *>("list");
                list->setCurrentRow(grid->columnIndex("addr"));
                QTest::keyClick(list, Qt::Key_Space);
                return int(QDialog::Rejected);
            });
            tool(w, "btnSetup");
            QCOMPARE(m.shown, QStringList{"TfrmSetup"});
            QVERIFY(!grid->isColumnVisible(grid->columnIndex("addr")));
            QCOMPARE(ReadConfig("Worker", "col5", "?"), QString("?")); // the operator's, not everyone's

            // Closing and reopening through the menu shows the kept width, order and hidden
            // column. phone confirms that only addr was hidden.
            main.closeActiveChild();
            w = openByCommand<TfrmWorker>(main, "mnuUser");
            QVERIFY(w);
            grid = w->workerGrid();
            QCOMPARE(grid->columnWidth(grid->columnIndex("wkname")), defaultWidth + 60);
            QCOMPARE(shownOrder(grid).mid(0, 4), (QStringList{"sex", "wkcode", "wkname", "sfid"}));
            QVERIFY(!grid->isColumnVisible(grid->columnIndex("addr")));
            QVERIFY(grid->isColumnVisible(grid->columnIndex("phone")));
        }
        {
            // Another clerk on the same computer and database.
            t.session().signIn(QStringLiteral("李会计"), QDate(2015, 1, 3));
            TfrmMain main(t.session(), AppForms(t.session()));
            TfrmWorker w(t.session());
            w.show();
            QCOMPARE(shownOrder(w.workerGrid()), defaultOrder);
            QCOMPARE(w.workerGrid()->columnWidth(w.workerGrid()->columnIndex("wkname")), defaultWidth);
        }
        // The first clerk again: 恢复默认 (Alt+R) in the column settings.
        t.session().signIn(QStringLiteral("admin"), QDate(2015, 1, 3));
        TfrmMain main(t.session(), AppForms(t.session()));
        // Round 0 checks the kept layout and presses 恢复默认. Round 1 reopens the window to check
        // that the reset was kept.
        for (int round = 0; round < 2; ++round) {
            auto *w = openByCommand<TfrmWorker>(main, "mnuUser");
            QVERIFY(w);
            DataGrid *grid = w->workerGrid();
            if (round == 0) {
                QCOMPARE(shownOrder(grid).mid(0, 4), (QStringList{"sex", "wkcode", "wkname", "sfid"}));
                ModalScript m;
                m.on("TfrmSetup", [&](QDialog *d) {
                    // The dialog is shown and activated for real, because tab order and Alt
                    // shortcuts need an active window.
                    d->show();
                    d->activateWindow();
                    // QVERIFY and QCOMPARE expand to a bare return on failure, which cannot appear
                    // in this int-returning lambda. An immediately invoked void lambda gives them
                    // a place to return from, and a failure is still recorded.
                    [&] { QVERIFY(QTest::qWaitForWindowActive(d)); }();
                    auto *button = d->findChild<QPushButton *>("btnDefault");
                    [&] { QCOMPARE(button->text(), QStringLiteral("恢复默认(&R)")); }();
                    // After the list in the tab order, and Alt+R from anywhere in the dialog.
                    auto *list = d->findChild<QListWidget *>("list");
                    QTest::keyClick(list, Qt::Key_Tab);
                    [&] { QCOMPARE(QApplication::focusWidget(), button); }();
                    QTest::keyClick(button, Qt::Key_Tab, Qt::ShiftModifier);
                    [&] { QCOMPARE(QApplication::focusWidget(), list); }();
                    // Alt+R is sent to the list, not the button, to show that the shortcut works
                    // away from the button.
                    QTest::keyClick(list, Qt::Key_R, Qt::AltModifier);
                    // QTRY_COMPARE retries until its timeout, so a tick that arrives through later
                    // events still passes.
                    [&] { QTRY_COMPARE(list->item(grid->columnIndex("addr"))->checkState(), Qt::Checked); }();
                    d->hide();
                    return int(QDialog::Rejected);
                });
                tool(w, "btnSetup");
            }
            // At once, and again the next time the window opens.
            QCOMPARE(shownOrder(grid), defaultOrder);
            QCOMPARE(grid->columnWidth(grid->columnIndex("wkname")), defaultWidth);
            main.closeActiveChild();
        }
    }

    // Layouts name their columns by field: columns that are gone are passed over, new ones keep
    // their default places.
    void layoutFitsChangedColumns()
    {
        GridLayout layout;
        layout.order = {"c", "gone", "a"};
        // The result puts c first, b second, a third and new last. The stored fields c and a fill,
        // in stored order, the places that a and c hold by default. b and new keep their own
        // places, and "gone" is passed over.
        QCOMPARE(layout.arrange({"a", "b", "c", "new"}), (QList<int>{2, 1, 0, 3}));
        // None of the stored fields exist here, so the default order stays.
        QCOMPARE(layout.arrange({"x", "y"}), (QList<int>{0, 1}));
        layout.order = {"b", "a"};
        QCOMPARE(layout.arrange({"a", "new", "b"}), (QList<int>{2, 1, 0}));
    }

    // A cancelled dialog and an accepted empty entry both return "", so the result alone does not
    // tell them apart.
    void inputText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("result");
        QTest::newRow("typed") << "张三" << true << "张三";
        QTest::newRow("cancelled") << "张三" << false << "";
        QTest::newRow("empty") << "" << true << "";
    }
    void inputText()
    {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QString, result);
        ModalScript m;
        m.on("TfrmInput", [&](QDialog *d) {
            auto *input = static_cast<TfrmInput *>(d);
            // A wrong title or label rejects the dialog, so the "typed" row then fails on the
            // empty result.
            if (input->windowTitle() != "员工输入" || input->Label1->text() != "请输入员工姓名")
                return int(QDialog::Rejected);
            input->Edit1->setText(typed);
            return int(ok ? QDialog::Accepted : QDialog::Rejected);
        });
        QCOMPARE(InputText("员工输入", "请输入员工姓名"), result);
    }

    // Enter confirms (确定 is the default button), Esc cancels.
    void inputKeys()
    {
        // Each key gets a fresh dialog, so the result from one key cannot carry over to the other.
        for (const auto &[key, expected] : {std::pair{Qt::Key_Return, int(QDialog::Accepted)},
                                            std::pair{Qt::Key_Escape, int(QDialog::Rejected)}}) {
            TfrmInput dialog;
            QCOMPARE(dialog.btnOk->text(), QString("确定"));
            QCOMPARE(dialog.btnCancel->text(), QString("取消"));
            dialog.show();
            dialog.Edit1->setFocus();
            // The key goes to the line edit: Return reaches the default button 确定, and Esc
            // cancels.
            QTest::keyClick(dialog.Edit1, key);
            // The dialog is shown without exec, so its result and its hidden state are read
            // directly after the key.
            QCOMPARE(dialog.result(), expected);
            QVERIFY(!dialog.isVisible());
        }
    }
};

QTEST_MAIN(TestSetup)
#include "tst_setup.moc"
