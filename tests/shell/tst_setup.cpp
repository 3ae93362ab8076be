#include "shell/DataGrid.h"
#include "shell/Input.h"
#include "shell/Modal.h"
#include "shell/Setup.h"
#include "store/MyFun.h"
#include "store/RecordSet.h"
#include "tests/support/TestDb.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

// Column settings in config.ini and the one-line input dialog.
class TestSetup : public QObject {
    Q_OBJECT

private:
    // Columns: 0 and 2 the user's, 1 fixed (Tag 1) and hidden by the window, 3 with Tag 2.
    static void buildGrid(DataGrid &grid, RecordSet &rs)
    {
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
        grid.setColumnTag(1, 1);
        grid.setColumnVisible(1, false);
        grid.setColumnTag(3, 2);
    }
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
            ApplyColumnVisibility("Worker", &grid);
            QCOMPARE(shown(grid), QList<bool>({true, false, true, true}));

            TfrmSetup dialog;
            dialog.Section = "Worker";
            dialog.Grid = &grid;
            dialog.show();
            QCOMPARE(dialog.windowTitle(), QString("项目显示设置"));
            auto *list = dialog.findChild<QListWidget *>("list");
            QVERIFY(list);
            QCOMPARE(list->count(), 4);
            QCOMPARE(list->item(2)->text(), QString("员工姓名"));
            QCOMPARE(list->item(1)->checkState(), Qt::Checked); // fixed columns are listed too
            QCOMPARE(list->item(3)->checkState(), Qt::Unchecked);

            list->item(2)->setCheckState(Qt::Unchecked);
            QCOMPARE(shown(grid), QList<bool>({true, false, false, false}));
            QCOMPARE(ReadConfig("Worker", "col2", "?"), QString("0"));
            QCOMPARE(ReadConfig("Worker", "col0", "?"), QString("1"));
            QCOMPARE(ReadConfig("Worker", "col1", "?"), QString("?")); // fixed: never written

            list->item(1)->setCheckState(Qt::Unchecked); // a fixed column ignores its tick
            list->item(3)->setCheckState(Qt::Checked);
            QCOMPARE(shown(grid), QList<bool>({true, false, false, true}));
            QCOMPARE(ReadConfig("Worker", "col3", "?"), QString("1"));
        }
        // The next time the window opens, the column stays hidden; other sections are apart.
        RecordSet rs;
        DataGrid grid;
        buildGrid(grid, rs);
        ApplyColumnVisibility("Worker", &grid);
        QCOMPARE(shown(grid), QList<bool>({true, false, false, true}));
        DataGrid other;
        RecordSet rs2;
        buildGrid(other, rs2);
        ApplyColumnVisibility("JjData0", &other);
        QCOMPARE(shown(other), QList<bool>({true, false, true, true}));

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
        for (const auto &[key, expected] : {std::pair{Qt::Key_Return, int(QDialog::Accepted)},
                                            std::pair{Qt::Key_Escape, int(QDialog::Rejected)}}) {
            TfrmInput dialog;
            QCOMPARE(dialog.btnOk->text(), QString("确定"));
            QCOMPARE(dialog.btnCancel->text(), QString("取消"));
            dialog.show();
            dialog.Edit1->setFocus();
            QTest::keyClick(dialog.Edit1, key);
            QCOMPARE(dialog.result(), expected);
            QVERIFY(!dialog.isVisible());
        }
    }
};

QTEST_MAIN(TestSetup)
#include "tst_setup.moc"
