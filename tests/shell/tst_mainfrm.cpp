// The main window: layout, command dispatch, child windows and their tool bars, re-sign-in
// (which closes the child windows first), a database file replaced under it, help, background
// and the exit question.

#include "app/Forms.h"
#include "shell/Login.h"
#include "shell/MainFrm.h"
#include "shell/MdiChild.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/DBFun.h"
#include "store/Operators.h"
#include "store/SystemParams.h"
#include "store/AppPaths.h"
#include "store/Sql.h"
#include "tests/support/GridDriver.h"
#include "tests/support/TestDb.h"
#include "tests/wages/WageFixture.h"
#include "wages/GzData.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <cstdio>

namespace {

// A child window that records what the main window does to it and whether it was closed.
class ProbeChild : public MdiChild {
public:
    // Reads the query mode while the object is still being built, so a test can see what mode a
    // child has before the main window sets one.
    explicit ProbeChild(const QString &standsFor) : m_standsFor(standsFor) { modeInConstructor = queryMode(); }
    // Answers with the class name it was given, which is how the main window recognises it as that
    // form.
    QString formClassName() const override { return m_standsFor; }
    void setQueryMode(int mode) override
    {
        // The base class keeps the mode, and the log then records each value set, in order.
        MdiChild::setQueryMode(mode);
        log << QStringLiteral("mode %1").arg(mode);
    }
    // Logs the title at load time, so the log shows whether the mode and the caption were set
    // before the query ran.
    void RunQuery() override { log << QStringLiteral("load ") + windowTitle(); }

    int modeInConstructor = -1;
    QStringList log;
    // Shared by all instances and kept across test rows, so exit() resets it before each row.
    static inline int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Counted before the base handler runs, so every close event that reaches the child is
        // seen, whether or not it is accepted.
        ++closeEvents;
        MdiChild::closeEvent(event);
    }

private:
    QString m_standsFor;
};

// Names starting with btn are main tool bar buttons and get a real mouse click. Any other name is
// a QAction that is triggered directly. A failed QVERIFY2 returns from this helper only, and the
// calling test carries on.
void trigger(TfrmMain &main, const QString &name)
{
    if (name.startsWith(QStringLiteral("btn"))) {
        auto *button = main.findChild<QToolButton *>(name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    auto *action = main.findChild<QAction *>(name);
    QVERIFY2(action, qPrintable(name));
    action->trigger();
}

MdiChild *childOf(QMdiSubWindow *frame)
{
    // Null for a null frame, or for a frame whose widget is not an MdiChild.
    return frame ? qobject_cast<MdiChild *>(frame->widget()) : nullptr;
}

QStringList openClasses(TfrmMain &main)
{
    QStringList names;
    // CreationOrder gives the order in which the windows were opened, not the order in which they
    // were last activated.
    for (QMdiSubWindow *frame : main.mdiArea()->subWindowList(QMdiArea::CreationOrder))
        names << childOf(frame)->formClassName();
    return names;
}

// Re-sign-in through the sign-in dialog as the operator of the selector entry given.
void signInAgain(TfrmMain &main, const QString &entry, const QString &password, const QDate &date)
{
    // ModalScript answers the sign-in dialog when btnLogin shows it. The lambda fills it in as a
    // user would and hands back whatever result btnYesClick left on it.
    ModalScript modal;
    modal.on(QStringLiteral("TfrmLogin"), [&](QDialog *d) {
        auto *login = static_cast<TfrmLogin *>(d);
        login->FormShow();
        auto *names = login->findChild<QComboBox *>("cboName");
        // findText returns -1 for an entry that is not listed, which leaves no operator selected.
        names->setCurrentIndex(names->findText(entry));
        login->findChild<QLineEdit *>("edtPwd")->setText(password);
        login->findChild<QDateEdit *>("edtDt")->setDate(date);
        login->btnYesClick();
        return login->result();
    });
    trigger(main, "btnLogin");
}

} // namespace

class TestMainFrm : public QObject {
    Q_OBJECT
private slots:
    // Static and set once for every test, so re-sign-in does not pause during the run.
    void initTestCase() { TfrmMain::ReSignInPauseMs = 0; }

    void layout()
    {
        TestDb t;
        // Written before the window is built, so the third status panel can show it.
        WriteParam(t.db(), ParamId::CompanyName, QStringLiteral("红星服装厂"));
        TfrmMain main(t.session(), AppForms(t.session()));
        QCOMPARE(main.windowTitle(), QStringLiteral("Travik计件工资管理系统【V9.3.8】(build20150103)"));
        QCOMPARE(main.menuBar()->objectName(), QStringLiteral("MainMenu1"));

        QStringList menu;
        // Each entry is written as its object name, its text (or - for a separator) and its Tag
        // property. The list is compared whole and in order, so any item that is added, moved or
        // renamed means updating the list below.
        for (QAction *a : main.menuItems())
            menu << QStringLiteral("%1 %2 %3")
                        .arg(a->objectName(), a->isSeparator() ? "-" : a->text(), a->property("Tag").toString());
        QCOMPARE(menu, (QStringList{"m1 【日常处理】 0",
                                    "mnuJjData 计件数据录入 1001",
                                    "mnuJjImport 计件数据导入 1001",
                                    "mnuReprice 工价调整 1013",
                                    "mnuScd 生产单 1009",
                                    "mnuScan 扫码录入 1011",
                                    "mnuGzData 工资数据录入 1003",
                                    "mnuNextMonth 结转下月 1005",
                                    "mnuGzyf 工资月份结账 1007",
                                    "m2 【工资报表】 0",
                                    "N3 计件数据查询 1301",
                                    "N4 计件数据汇总 1303",
                                    "mnuGzBar 工资数据查询 1305",
                                    "mnuGzSum 工资数据汇总 1307",
                                    "mnuYhdf 银行代发文件 1309",
                                    "mnuGzBarFormat 工资条格式 1319",
                                    "mnuZdgz 最低工资检查 1315",
                                    "mnuGssb 个税申报文件 1311",
                                    "mnuNdns 年度收入纳税明细 1313",
                                    "mnuSckb 生产看板 1317",
                                    "m3 【初始设置】 1",
                                    "mnuGz 产品规格设置 1503",
                                    "mnuGx 计件工序设置 1505",
                                    "mnuDefectReason 次品原因 1505",
                                    "N13 - 0",
                                    "N1 工资项目定义 1509",
                                    "N5 计算公式定义 1511",
                                    "mnuTaxRate 个人所得税税率表 1513",
                                    "mnuGzcs 工资参数 1517",
                                    "N14 - 0",
                                    "N18 部门设置 1512",
                                    "mnuUser 员工名册 1515",
                                    "mnuTeam 班组设置 1519",
                                    "m4 【操作员】 0",
                                    "N15 操作员管理 1701",
                                    "N16 设定权限 1703",
                                    "N17 修改密码 1705",
                                    "m5 【系统维护】 0",
                                    "N19 数据初始化 1901",
                                    "N20 数据备份 1903",
                                    "N21 数据恢复 1905",
                                    "mnuOpLog 操作日志 1909",
                                    "N6 - 0",
                                    "N7 参数设置 1907",
                                    "m6 【系统帮助】 0",
                                    "N8 帮助主题 2101",
                                    "N10 关于... 2105"}));

        QStringList buttons;
        for (QAction *a : main.toolBar1()->actions()) {
            if (a->isSeparator()) {
                buttons << QStringLiteral("-");
                continue;
            }
            // Each tool bar entry is read through its widget, which must be a QToolButton carrying
            // the name, text and Tag. Each button must also be 60 by 45, with its text under the
            // icon and a 12 pixel font.
            auto *b = qobject_cast<QToolButton *>(main.toolBar1()->widgetForAction(a));
            buttons << QStringLiteral("%1 %2 %3").arg(b->objectName(), b->text(), b->property("Tag").toString());
            QCOMPARE(b->size(), QSize(60, 45));
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            QCOMPARE(b->font().pixelSize(), 12);
        }
        QCOMPARE(buttons, (QStringList{"btnJjData 计件录入 1001", "btnGzData 工资录入 1003", "-",
                                       "btnGzBar 工资条 1301", "btnGzRep 发放表 1303", "btnGzSum 汇总表 1305", "-",
                                       "btnGz 规格设置 1503", "btnGx 工序设置 1505", "btnUser 职工名册 1515", "-",
                                       "btnLogin 重新登陆 0", "btnClose 退出系统 0"}));

        // Three status panels: the operator, the business date, and the company name from the
        // parameter written above.
        QCOMPARE(main.statusText(0), QStringLiteral("操作员：admin"));
        QCOMPARE(main.statusText(1), QStringLiteral("业务日期：2015-01-03"));
        QCOMPARE(main.statusText(2), QStringLiteral("使用单位：红星服装厂"));
    }

    void dispatch_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("kind"); // maximised / normal child, modal, or nothing
        QTest::addColumn<int>("queryMode");

        // Each row gives the command to trigger, the form class it should open, that form's
        // caption, how it opens, and the query mode a child window must have. One class can open
        // under several commands, each with its own caption and mode: N3 opens TfrmJjData as
        // 计件数据查询 with mode 1, and mnuJjData opens it as 计件数据录入 with mode 0. A caption need not
        // match the menu text (mnuUser opens 员工名册管理), and btnGzRep opens nothing.
        const struct {
            const char *command, *className, *caption, *kind;
            int mode;
        } rows[] = {
            {"mnuJjData", "TfrmJjData", "计件数据录入", "maximised", 0},
            {"btnJjData", "TfrmJjData", "计件数据录入", "maximised", 0},
            {"mnuJjImport", "TfrmJjImport", "计件数据导入", "modal", 0},
            {"mnuGzData", "TfrmGzData", "工资数据录入", "maximised", 0},
            {"btnGzData", "TfrmGzData", "工资数据录入", "maximised", 0},
            {"mnuNextMonth", "TfrmJzNext", "结转下月", "modal", 0},
            {"N3", "TfrmJjData", "计件数据查询", "maximised", 1},
            {"N4", "TfrmJjDataSum", "计件数据汇总", "maximised", 0},
            {"mnuGzBar", "TfrmGzData", "工资数据查询", "maximised", 1},
            {"btnGzBar", "TfrmGzData", "工资数据查询", "maximised", 1},
            {"mnuGzSum", "TfrmGzSum", "工资数据汇总", "maximised", 0},
            {"btnGzSum", "TfrmGzSum", "工资数据汇总", "maximised", 0},
            {"mnuGz", "TfrmJjgz", "产品规格设置", "normal", 0},
            {"btnGz", "TfrmJjgz", "产品规格设置", "normal", 0},
            {"mnuGx", "TfrmJjgx", "计件工序设置", "maximised", 0},
            {"btnGx", "TfrmJjgx", "计件工序设置", "maximised", 0},
            {"mnuDefectReason", "TfrmDefectReason", "次品原因", "normal", 0},
            {"N1", "TfrmGzxm", "工资项目定义", "modal", 0},
            {"N5", "TfrmGzgs", "计算公式定义", "maximised", 0},
            {"mnuTaxRate", "TfrmTaxRate", "个人所得税税率表", "modal", 0},
            {"mnuGzcs", "TfrmGzcs", "工资参数", "modal", 0},
            {"mnuZdgz", "TfrmZdgz", "最低工资检查", "maximised", 0},
            {"N18", "TfrmDepart", "部门设置", "normal", 0},
            {"mnuUser", "TfrmWorker", "员工名册管理", "maximised", 0},
            {"mnuTeam", "TfrmTeam", "班组设置", "modal", 0},
            {"btnUser", "TfrmWorker", "员工名册管理", "maximised", 0},
            {"N15", "TfrmOperator", "操作员管理", "modal", 0},
            {"N16", "TfrmOperatorRole", "权限设定", "modal", 0},
            {"N17", "TfrmOperatorPwd", "修改密码", "modal", 0},
            {"N19", "TfrmInit", "数据初始化", "modal", 0},
            {"N20", "TfrmBackup", "数据备份", "modal", 0},
            {"N21", "TfrmRestore", "数据恢复", "modal", 0},
            {"mnuOpLog", "TfrmOpLog", "操作日志", "maximised", 0},
            {"N7", "TfrmParams", "参数设置", "modal", 0},
            {"btnGzRep", "", "", "nothing", 0},
            {"N10", "TfrmAbout", "关于", "modal", 0},
        };
        for (const auto &r : rows)
            QTest::newRow(r.command) << r.command << r.className << QString::fromUtf8(r.caption) << r.kind << r.mode;
    }
    void dispatch()
    {
        QFETCH(QString, command);
        QFETCH(QString, className);
        QFETCH(QString, caption);
        QFETCH(QString, kind);
        QFETCH(int, queryMode);

        // A fresh database and main window for each row, so no window from an earlier row is open.
        TestDb t;
        TfrmMain main(t.session(), AppForms(t.session()));
        main.show();
        QString dialogCaption;
        ModalScript modal;
        // The expected class's modal dialog is refused at once, and its caption is kept for the
        // check below.
        modal.on(className, [&](QDialog *d) {
            dialogCaption = d->windowTitle();
            return int(QDialog::Rejected);
        });
        // Collects any message the command raises. None is expected, as checked at the end.
        Msg::Script msg;
        trigger(main, command);

        const QList<QMdiSubWindow *> open = main.mdiArea()->subWindowList();
        // A modal form leaves the MDI area empty. A child window must be the only one open and the
        // active one, with the expected class, caption and query mode, maximised or not as the row
        // says.
        if (kind == QStringLiteral("modal")) {
            QCOMPARE(modal.shown, QStringList{className});
            QCOMPARE(dialogCaption, caption);
            QVERIFY(open.isEmpty());
        } else if (kind == QStringLiteral("nothing")) {
            QVERIFY(modal.shown.isEmpty());
            QVERIFY(open.isEmpty());
        } else {
            QVERIFY(modal.shown.isEmpty());
            QCOMPARE(open.size(), 1);
            MdiChild *child = childOf(open.first());
            QCOMPARE(child->formClassName(), className);
            QCOMPARE(child->windowTitle(), caption);
            QCOMPARE(child->queryMode(), queryMode);
            QCOMPARE(open.first()->isMaximized(), kind == QStringLiteral("maximised"));
            QCOMPARE(main.mdiArea()->activeSubWindow(), open.first());
        }
        QVERIFY(msg.messages.isEmpty());
    }

    void singleAndMultipleInstances()
    {
        TestDb t;
        TfrmMain main(t.session(), AppForms(t.session()));
        main.show();
        // Two requests for TfrmJjData open two windows.
        trigger(main, "mnuJjData");
        trigger(main, "mnuJjData");
        QCOMPARE(openClasses(main), (QStringList{"TfrmJjData", "TfrmJjData"}));

        trigger(main, "N18");
        QMdiSubWindow *department = main.mdiArea()->activeSubWindow();
        // Maximised and then moved behind the first window, so the second N18 must find it, bring
        // it forward and restore its normal size rather than open another window.
        department->showMaximized();
        main.mdiArea()->setActiveSubWindow(main.mdiArea()->subWindowList().first());
        trigger(main, "N18");
        QCOMPARE(openClasses(main), (QStringList{"TfrmJjData", "TfrmJjData", "TfrmDepart"}));
        QCOMPARE(main.mdiArea()->activeSubWindow(), department);
        QVERIFY(!department->isMaximized());

        // The class name is compared without regard to letter case.
        QCOMPARE(main.ShowChildForm(QStringLiteral("tfrmDEPART"), 2), childOf(department));
        // Called with 2, the existing child is returned rather than a fourth window, and its frame
        // is now maximised.
        QVERIFY(department->isMaximized());
        QCOMPARE(main.mdiArea()->subWindowList().size(), 3);
    }

    void queryModeIsSetAfterCreation()
    {
        TestDb t;
        TfrmMain main(t.session(), AppForms(t.session()));
        ProbeChild *probe = nullptr;
        // Registers a factory under TfrmJjData, so N3 builds a ProbeChild in place of the real
        // form, and probe keeps the pointer.
        main.forms().addChild(QStringLiteral("TfrmJjData"), [&] { return probe = new ProbeChild("TfrmJjData"); });
        trigger(main, "N3");
        QVERIFY(probe);
        // The mode is 0 during construction. N3's mode 1 is set only after creation, and then one
        // load follows under the caption 计件数据查询.
        QCOMPARE(probe->modeInConstructor, 0);
        QCOMPARE(probe->log, (QStringList{"mode 1", "load 计件数据查询"}));
    }

    void childToolBarsDock()
    {
        TestDb t;
        TfrmMain main(t.session(), AppForms(t.session()));
        main.show();
        trigger(main, "mnuGx");
        MdiChild *processes = childOf(main.mdiArea()->activeSubWindow());
        // The QPointer turns null once the bar is deleted, which the end of the test relies on.
        QPointer<QToolBar> processBar = processes->toolBar();
        // The child's tool bar is reparented to the main window and docked in its top area.
        QCOMPARE(processBar->parentWidget(), &main);
        QCOMPARE(main.toolBarArea(processBar), Qt::TopToolBarArea);
        QVERIFY(processBar->isVisible());

        trigger(main, "mnuUser");
        MdiChild *workers = childOf(main.mdiArea()->activeSubWindow());
        // Only the active child's bar is visible. Activating another child hides the first child's
        // bar, and activating the first child again shows it.
        QVERIFY(workers->toolBar()->isVisible());
        QVERIFY(!processBar->isVisible());

        main.mdiArea()->setActiveSubWindow(processes->subWindow());
        QVERIFY(processBar->isVisible());
        QVERIFY(!workers->toolBar()->isVisible());
        // When it is active again, the process window is still maximised.
        QVERIFY(processes->subWindow()->isMaximized());

        // A normal-size child has no tool bar and restores itself.
        trigger(main, "N18");
        QVERIFY(!processBar->isVisible());
        QVERIFY(!main.mdiArea()->activeSubWindow()->isMaximized());

        // Closing through the child's own 退出 frees the frame and the tool bar.
        QPointer<QMdiSubWindow> frame = processes->subWindow();
        main.mdiArea()->setActiveSubWindow(frame);
        QTest::mouseClick(processBar->findChild<QToolButton *>("btnExit"), Qt::LeftButton);
        // The frame and the bar go through deferred deletion, so the posted deletes are sent
        // before the QPointers are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frame.isNull());
        QVERIFY(processBar.isNull());
        // The remaining windows keep their creation order.
        QCOMPARE(openClasses(main), (QStringList{"TfrmWorker", "TfrmDepart"}));

        // Closing the inner window takes its frame along.
        workers->close();
        // Again the deferred deletes are sent, so the frame is gone before the list is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(openClasses(main), QStringList{"TfrmDepart"});
    }

    // At 1024 pixels every button of the main tool bar and of the active child's bar is on
    // show: the child's bar has a row of its own, and only the active child's row takes room.
    void childToolBarRowAt1024()
    {
        TestDb t;
        TfrmMain main(t.session(), AppForms(t.session()));
        main.resize(1024, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Returns the text of the first action with no visible widget. Otherwise it returns
        // overflow when the extension button (Qt's qt_toolbar_ext_button) shows, or else an empty
        // string, meaning every button is on show.
        const auto firstHidden = [](QToolBar *bar) {
            for (QAction *a : bar->actions()) {
                QWidget *w = bar->widgetForAction(a);
                if (!a->isSeparator() && (!w || !w->isVisible()))
                    return a->text();
            }
            auto *more = bar->findChild<QToolButton *>("qt_toolbar_ext_button");
            return more && more->isVisible() ? QStringLiteral("overflow") : QString();
        };

        trigger(main, "mnuGx");
        MdiChild *processes = childOf(main.mdiArea()->activeSubWindow());
        trigger(main, "mnuUser");
        QToolBar *workerBar = childOf(main.mdiArea()->activeSubWindow())->toolBar();
        QCOMPARE(main.width(), 1024);
        QVERIFY(workerBar->actions().size() > 3);
        // QTRY is used because the tool bar layout settles only after events are processed.
        QTRY_COMPARE(firstHidden(workerBar), QString());
        QCOMPARE(firstHidden(main.toolBar1()), QString());
        // A larger y means the child's bar sits on a row below the main tool bar.
        QVERIFY(workerBar->y() > main.toolBar1()->y());
        // Kept so the test can check that the next active child's bar takes this same row instead
        // of a new one.
        const int row = workerBar->y();

        main.mdiArea()->setActiveSubWindow(processes->subWindow());
        QTRY_VERIFY(processes->toolBar()->isVisible());
        QTRY_COMPARE(firstHidden(processes->toolBar()), QString());
        QCOMPARE(firstHidden(main.toolBar1()), QString());
        QTRY_COMPARE(processes->toolBar()->y(), row);
    }

    void windowList()
    {
        TestDb t;
        TfrmMain main(t.session(), AppForms(t.session()));
        main.show();
        trigger(main, "mnuJjData");
        trigger(main, "N18");
        QMenu *help = main.findChild<QMenu *>("m6");
        for (int round = 0; round < 2; ++round) { // rebuilt, not appended, each time
            // aboutToShow is emitted by hand. After 帮助主题 and 关于... come a separator and one &n
            // entry for each open window, in opening order.
            emit help->aboutToShow();
            QStringList texts;
            for (QAction *a : help->actions())
                texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
            QCOMPARE(texts, (QStringList{"帮助主题", "关于...", "-", "&1 计件数据录入", "&2 部门设置"}));
        }
        // The last entry, 部门设置, was opened last and is the active window, so it is checked.
        QVERIFY(help->actions().last()->isChecked());
        // Triggering an entry activates its window.
        help->actions().at(3)->trigger();
        QCOMPARE(childOf(main.mdiArea()->activeSubWindow())->windowTitle(), QStringLiteral("计件数据录入"));
    }

    void backgroundPicture()
    {
        TestDb t;
        TfrmMain main(t.session(), AppForms(t.session()));
        main.resize(800, 600);
        main.show();
        // With no bk.jpg in t.dir(), the background is null.
        QVERIFY(main.backgroundImage().isNull());

        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(QDir(t.dir()).filePath(QStringLiteral("bk.jpg"))));
        // The window is resized after the file is saved. QTRY waits until the background has the
        // viewport's size, over 800 pixels wide although the file is 40 by 30, so the picture is
        // scaled to fill the area.
        main.resize(900, 650);
        QTRY_COMPARE(main.backgroundImage().size(), main.mdiArea()->viewport()->size());
        QVERIFY(main.backgroundImage().size().width() > 800);
    }

    void reSignIn()
    {
        TestDb t;
        Operators::create(t.db(), QStringLiteral("002"), QStringLiteral("张三"), QStringLiteral("pw"));
        // One rolelist row gives 张三 the number 1001, which is mnuJjData's Tag. After sign-in,
        // mnuJjData stays enabled, mnuGzData (1003) and m3 do not, and btnLogin (Tag 0) stays
        // usable.
        t.insert(QStringLiteral("rolelist"), {{"opername", "张三"}, {"roleid", 1001}});
        WriteParam(t.db(), ParamId::CompanyName, QStringLiteral("红星服装厂"));
        TfrmMain main(t.session(), AppForms(t.session()));
        main.show();
        trigger(main, "N18");
        trigger(main, "mnuGzData");
        // Enabled for admin before the change.
        QVERIFY(main.findChild<QAction *>("mnuGzData")->isEnabled());

        // Cancelled: nothing changes.
        {
            ModalScript modal;
            // The dialog is refused, so the operator, the status panels and the open windows must
            // stay as they were.
            modal.on(QStringLiteral("TfrmLogin"), [](QDialog *) { return int(QDialog::Rejected); });
            trigger(main, "btnLogin");
            QCOMPARE(modal.shown, QStringList{"TfrmLogin"});
        }
        QCOMPARE(t.session().CurrentOperatorName(), QStringLiteral("admin"));
        QCOMPARE(main.statusText(0), QStringLiteral("操作员：admin"));

        // Cleared now, so an empty company panel after sign-in shows that the panel was read
        // again.
        WriteParam(t.db(), ParamId::CompanyName, QString());
        QCOMPARE(openClasses(main), (QStringList{"TfrmDepart", "TfrmGzData"}));
        // Watched through a QPointer. The frame goes by deferred deletion, hence the QTRY below.
        const QPointer<QMdiSubWindow> wageFrame = main.mdiArea()->subWindowList(QMdiArea::CreationOrder).last();
        signInAgain(main, QStringLiteral("[002]张三"), QStringLiteral("pw"), QDate(2015, 2, 1));
        QCOMPARE(t.session().CurrentOperatorName(), QStringLiteral("张三"));
        QCOMPARE(t.session().BusinessDate(), QDate(2015, 2, 1));
        QCOMPARE(main.statusText(0), QStringLiteral("操作员：张三"));
        QCOMPARE(main.statusText(1), QStringLiteral("业务日期：2015-02-01"));
        QCOMPARE(main.statusText(2), QStringLiteral("使用单位："));
        QVERIFY(main.findChild<QAction *>("mnuJjData")->isEnabled());
        QVERIFY(!main.findChild<QAction *>("mnuGzData")->isEnabled());
        QVERIFY(!main.findChild<QAction *>("m3")->isEnabled());
        QVERIFY(main.findChild<QToolButton *>("btnLogin")->isEnabled());
        // The windows opened by the administrator are gone: none goes on with his rights (the
        // wage window would show 张三 every salary).
        QTRY_VERIFY(wageFrame.isNull());
        QVERIFY(main.mdiArea()->subWindowList().isEmpty());
        // New windows open normally under the new operator.
        trigger(main, "mnuJjData");
        QCOMPARE(openClasses(main), QStringList{"TfrmJjData"});
    }

    // Values typed into a wage sheet and not yet calculated: the re-sign-in asks; No keeps the
    // old operator, the windows and what was typed.
    void reSignInAsksWhereTypedValuesWouldBeLost()
    {
        TestDb t;
        Operators::create(t.db(), QStringLiteral("002"), QStringLiteral("张三"), QStringLiteral("pw"));
        // One worker and one wage item, so the sheet loaded below has a row 0 and a column f1 to
        // type into.
        addWorker(t, QStringLiteral("0001"), QStringLiteral("王五"), QStringLiteral("001"));
        addItems(t, {QStringLiteral("奖金")});
        TfrmMain main(t.session(), AppForms(t.session()));
        QVERIFY(showActive(&main));
        trigger(main, "N18");
        trigger(main, "mnuGzData");
        auto *wages = qobject_cast<TfrmGzData *>(childOf(main.mdiArea()->activeSubWindow()));
        QVERIFY(wages);
        {
            Msg::Script msg;
            msg.answer(true); // 新建
            QTest::mouseClick(wages->toolBar()->findChild<QToolButton *>("btnLoad"), Qt::LeftButton);
        }
        // Typed but not calculated, which is what makes the re-sign-in ask.
        QVERIFY(typeInCell(wages->sheetGrid(), 0, "f1", "500"));

        // The question names the month that was loaded.
        const QString question = QStringLiteral("2015-01月份输入的数据还没有计算保存，要放弃这些数据吗？");
        {
            Msg::Script msg; // No
            signInAgain(main, QStringLiteral("[002]张三"), QStringLiteral("pw"), QDate(2015, 2, 1));
            QCOMPARE(msg.texts(), QStringList{question});
        }
        // No keeps everything: the operator, the date, the windows, and the typed 500, now shown
        // as 500.00.
        QCOMPARE(t.session().CurrentOperatorName(), QStringLiteral("admin"));
        QCOMPARE(t.session().BusinessDate(), QDate(2015, 1, 3));
        QCOMPARE(main.statusText(0), QStringLiteral("操作员：admin"));
        QCOMPARE(openClasses(main), (QStringList{"TfrmDepart", "TfrmGzData"}));
        QCOMPARE(wages->sheetGrid()->cellText(0, wages->sheetGrid()->columnIndex("f1")), QStringLiteral("500.00"));
        QVERIFY(wages->hasUnsavedValues());

        const QPointer<TfrmGzData> alive(wages);
        {
            Msg::Script msg;
            msg.answer(true);
            // Yes lets the sign-in go through, and the sheet window is closed.
            signInAgain(main, QStringLiteral("[002]张三"), QStringLiteral("pw"), QDate(2015, 2, 1));
            QCOMPARE(msg.texts(), QStringList{question});
        }
        QCOMPARE(t.session().CurrentOperatorName(), QStringLiteral("张三"));
        QTRY_VERIFY(alive.isNull());
        QVERIFY(main.mdiArea()->subWindowList().isEmpty());
        QVERIFY(!main.findChild<QAction *>("mnuGzData")->isEnabled());
        // No gzdata row has a non-zero f1, so the typed value was dropped, not saved.
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from gzdata where f1 <> 0")).toInt(), 0);
    }

    // Another program put another file in place of the database (an older release's restore, a
    // copy): before the next action the windows go, the program reconnects and says so, and the
    // action is not carried out.
    void databaseFileReplacedUnderTheWindow()
    {
        TestDb t;
        // path is the file the session has open, and other will hold a copy of it made with vacuum
        // into.
        const QString path = AppPaths::databaseFile();
        const QString other = t.dir() + QStringLiteral("/other.mdb");
        SqlQuery(t.db(), QStringLiteral("vacuum into :p")).bind(QStringLiteral(":p"), other).exec();
        {
            // A separate data module writes the company name into the copy only, and its scope
            // ends before the rename.
            TdmMain dm;
            QVERIFY(dm.ConnectDatabaseFile(other));
            WriteParam(dm.conZt(), ParamId::CompanyName, QStringLiteral("红星服装厂"));
        }
        TfrmMain main(t.session(), AppForms(t.session()));
        QVERIFY(showActive(&main));
        trigger(main, "N18");
        trigger(main, "mnuJjData");
        const QPointer<QMdiSubWindow> first = main.mdiArea()->subWindowList().first();
        // Before the swap the company name is empty, so the name shown afterwards can only come
        // from the copy.
        QCOMPARE(main.statusText(2), QStringLiteral("使用单位："));

        // Moves the copy over the open database file. rename returns 0 on success.
        QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        Msg::Script msg;
        // The next action finds the file replaced. It raises one 提示 message, closes all windows,
        // reconnects the session, and does not open 工资数据汇总.
        trigger(main, "mnuGzSum");
        QCOMPARE(msg.texts(), QStringList{"数据库文件已被其他程序替换。打开的窗口已关闭，程序已重新连接到现在的数据库文件，"
                                          "请重新操作。"});
        QCOMPARE(msg.messages[0].caption, QStringLiteral("提示"));
        QTRY_VERIFY(first.isNull());
        QVERIFY(main.mdiArea()->subWindowList().isEmpty()); // 工资数据汇总 was not opened either
        QCOMPARE(main.statusText(2), QStringLiteral("使用单位：红星服装厂"));
        // The replaced flag is cleared after reconnecting, so the next action is not refused
        // again.
        QVERIFY(!t.session().databaseReplaced());

        // The next action goes ahead, on the file now in place.
        msg.clear();
        trigger(main, "mnuGzSum");
        QCOMPARE(msg.texts(), QStringList());
        QCOMPARE(openClasses(main), QStringList{"TfrmGzSum"});
        // The open connection now reads the copy's company name.
        QCOMPARE(SystemParams::companyName(t.db()), QStringLiteral("红星服装厂"));
    }

    void exit_data()
    {
        // Closing either through the window's close box or through the 退出系统 button, answering No
        // or Yes.
        QTest::addColumn<bool>("viaButton");
        QTest::addColumn<bool>("yes");
        QTest::newRow("close box, No") << false << false;
        QTest::newRow("退出系统, No") << true << false;
        QTest::newRow("close box, Yes") << false << true;
        QTest::newRow("退出系统, Yes") << true << true;
    }
    void exit()
    {
        QFETCH(bool, viaButton);
        QFETCH(bool, yes);
        TestDb t;
        // Static and shared by every row, so it is reset here.
        ProbeChild::closeEvents = 0;
        {
            TfrmMain main(t.session(), AppForms(t.session()));
            main.forms().addChild(QStringLiteral("TfrmProbe"), [] { return new ProbeChild("TfrmProbe"); });
            main.show();
            // One child window is open, so the test can check what exiting does to it.
            main.ShowChildForm(QStringLiteral("TfrmProbe"), 1);
            Msg::Script msg;
            // The answer given to the exit question.
            msg.answer(yes);
            if (viaButton)
                trigger(main, "btnClose");
            else
                main.close();
            QCOMPARE(msg.texts(), QStringList{"确认要退出吗？"});
            QCOMPARE(msg.messages[0].caption, QStringLiteral("询问"));
            QCOMPARE(msg.messages[0].icon, Msg::Icon::Question);
            // No keeps the window shown and Yes hides it. In both cases the child is still listed,
            // and it is visible only when the answer was No.
            QCOMPARE(main.isVisible(), !yes);
            QCOMPARE(openClasses(main), QStringList{"TfrmProbe"});
            QVERIFY(main.mdiArea()->subWindowList().first()->isVisible() != yes);
        }
        // Children are destroyed with the window, without their own close handling.
        QCOMPARE(ProbeChild::closeEvents, 0);
    }
};

QTEST_MAIN(TestMainFrm)
#include "tst_mainfrm.moc"
