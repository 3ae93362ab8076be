// The parameters dialog: the organisation name (parameter 8) and the pay slip password rule.

#include "shell/Msg.h"
#include "shell/Params.h"
#include "store/DBFun.h"
#include "store/SystemParams.h"
#include "tests/support/TestDb.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestParams : public QObject {
    Q_OBJECT
private slots:
    void save_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("new name") << ""
                                  << "红星服装厂";
        QTest::newRow("emptied") << "红星服装厂"
                                 << "";
        QTest::newRow("unchanged is still written") << "红星服装厂"
                                                    << "红星服装厂";
        QTest::newRow("quotes are plain text") << ""
                                               << "O'Brien \"&\" 厂";
    }
    void save()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        TestDb t;
        WriteParam(t.db(), ParamId::CompanyName, stored);

        TfrmParams dialog(t.session());
        dialog.show();
        auto *edit = dialog.findChild<QLineEdit *>("edtDw");
        QCOMPARE(edit->text(), stored);
        edit->setText(typed);
        const qint64 before = t.scalar("select total_changes()").toLongLong();
        Msg::Script msg;
        QTest::mouseClick(dialog.findChild<QPushButton *>("btnSave"), Qt::LeftButton);

        QCOMPARE(msg.texts(), QStringList{"保存成功"});
        QCOMPARE(msg.messages[0].caption, QStringLiteral("提示"));
        QCOMPARE(msg.messages[0].icon, Msg::Icon::Information);
        QCOMPARE(ReadParam(t.db(), ParamId::CompanyName), typed);
        // The parameter and, when it changed, its entry in the operation log; nothing else.
        QCOMPARE(t.scalar("select total_changes()").toLongLong(), before + (typed == stored ? 1 : 2));
        QVERIFY(dialog.isVisible());

        QTest::mouseClick(dialog.findChild<QPushButton *>("btnClose"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    }

    // What opens a worker's pay slip file: the identity number's tail on a new database; a
    // change is stored and logged, and refused when another clerk changed it meanwhile.
    void paySlipPassword()
    {
        TestDb t;
        QCOMPARE(ReadParam(t.db(), ParamId::PaySlipPassword), QStringLiteral("sfid"));
        TfrmParams dialog(t.session());
        dialog.show();
        auto *rule = dialog.findChild<QComboBox *>("cboPaySlipPassword");
        QCOMPARE(rule->currentText(), QStringLiteral("身份证号后六位"));
        rule->setFocus();
        QTest::keyClick(rule, Qt::Key_Down);
        QCOMPARE(rule->currentText(), QStringLiteral("员工代码"));
        Msg::Script msg;
        QTest::mouseClick(dialog.findChild<QPushButton *>("btnSave"), Qt::LeftButton);
        QCOMPARE(msg.texts(), QStringList{"保存成功"});
        QCOMPARE(SystemParams::paySlipPassword(t.db()), PaySlipPassword::WorkerCode);
        QCOMPARE(t.scalar("select detail from oplog where kind='params' order by seq desc limit 1").toString(),
                 QStringLiteral("工资条文件密码：身份证号后六位 → 员工代码"));

        // Someone else sets no password; this dialog still shows 员工代码 and is refused.
        WriteParam(t.db(), ParamId::PaySlipPassword, "none");
        QTest::keyClick(rule, Qt::Key_Up);
        msg.clear();
        QTest::mouseClick(dialog.findChild<QPushButton *>("btnSave"), Qt::LeftButton);
        QCOMPARE(msg.texts(), QStringList{"记录已被其他操作员修改，请刷新"});
        QCOMPARE(ReadParam(t.db(), ParamId::PaySlipPassword), QStringLiteral("none"));
    }
};

QTEST_MAIN(TestParams)
#include "tst_params.moc"
