// The manual inside the program: 帮助主题, F1 in every window, the help window itself, 关于...

#include "app/Forms.h"
#include "masterdata/SelGz.h"
#include "shell/About.h"
#include "shell/HelpBrowser.h"
#include "shell/HelpTopics.h"
#include "shell/MainFrm.h"
#include "shell/MdiChild.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/AppPaths.h"
#include "store/BuildInfo.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "tests/support/GridDriver.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QPrinter>
#include <QScrollBar>
#include <QTreeWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

QString sourceManual()
{
    // The manual is looked for under the folder named by JJGZ_SOURCE_DIR; when that variable is
    // unset, the path is taken relative to the current directory.
    return QDir(qEnvironmentVariable("JJGZ_SOURCE_DIR")).filePath(QStringLiteral("docs/manual/index.md"));
}

void trigger(TfrmMain &main, const QString &name)
{
    // The action is found by its object name among the main window's children, so the names in the
    // data rows below must match the menu's object names.
    auto *action = main.findChild<QAction *>(name);
    // A failing QVERIFY2 returns only from this helper: the failure is recorded, but the calling
    // test goes on to its next line.
    QVERIFY2(action, qPrintable(name));
    action->trigger();
}

// The page and heading the help window shows, "chapter.md#anchor".
QString shownTopic()
{
    // A null window is turned into a marker string, so a QCOMPARE against a topic fails with
    // readable text instead of crashing.
    TfrmHelp *help = TfrmHelp::current();
    if (!help)
        return QStringLiteral("(no help window)");
    // Without an anchor only the page is returned, such as "index.md"; with one, both are joined,
    // such as "05-month.md#结转下月", the same form HelpTopics uses.
    return help->currentAnchor().isEmpty() ? help->currentPage()
                                           : help->currentPage() + QLatin1Char('#') + help->currentAnchor();
}

void closeHelp()
{
    // Deleting the window leaves no help window behind; cleanup() calls this after every test, and
    // tests call it between steps so that the next F1 is judged on its own.
    if (TfrmHelp *help = TfrmHelp::current())
        delete help;
}

} // namespace

// Each test fires a menu command or a key and compares the page and heading shown by the help
// window with the expected topic string.
class TestHelp : public QObject {
    Q_OBJECT
private slots:
    // Before each test function, help is pointed at the manual in the source tree; cleanup()
    // empties the list again, so a test that sets other places does not affect later tests.
    void init() { HelpTopics::setManualPlaces({sourceManual()}); }
    void cleanup()
    {
        closeHelp();
        HelpTopics::setManualPlaces({});
    }
    void initTestCase()
    {
        // Set to zero once for the whole run, before any main window is built.
        TfrmMain::ReSignInPauseMs = 0;
        // Installed once on the application object, so F1 sent to any widget of any window below
        // is expected to reach the help lookup.
        HelpTopics::installF1(qApp);
    }

    // Every window's topic is a heading of its chapter: a renamed heading breaks F1 here.
    void everyTopicLandsOnAHeading()
    {
        // One help window on the stack opens every topic in turn; each check reads the page it is
        // showing at that moment.
        TfrmHelp help(sourceManual());
        for (const auto &[windowClass, topic] : HelpTopics::allTopics()) {
            help.openTopic(topic);
            // A topic such as "03-piecework.md#计件数据导入" splits into the page "03-piecework.md" and
            // the anchor "计件数据导入"; section(…, 1) keeps everything after the first '#'.
            const QString page = topic.section(QLatin1Char('#'), 0, 0);
            const QString anchor = topic.section(QLatin1Char('#'), 1);
            QCOMPARE(help.currentPage(), page);
            // The anchor must be one of the headings the view knows for that page; a heading
            // renamed in the manual but not in HelpTopics fails here.
            QVERIFY2(help.view()->anchors().contains(anchor),
                     qPrintable(QStringLiteral("%1: %2 has no heading #%3").arg(windowClass, page, anchor)));
        }
    }

    // Every link between chapters lands on a page and, when it names one, on a heading of it.
    void everyLinkOfTheManualLands()
    {
        const QDir dir = QFileInfo(sourceManual()).dir();
        TfrmHelp help(sourceManual());
        // Group 1 is a target ending in ".md" that contains no ')', '#' or ':'; group 2 is an
        // optional "#heading". Targets containing ':' and targets that are not .md files do not
        // match at all.
        static const QRegularExpression link(QStringLiteral("\\]\\(([^)#:]*\\.md)?(#[^)]*)?\\)"));
        int links = 0;
        for (const QString &file : dir.entryList({QStringLiteral("*.md")}, QDir::Files)) {
            QFile f(dir.filePath(file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            for (auto it = link.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                // A link to a heading of the same chapter, such as "](#工资参数)" inside
                // 04-formulas.md, has no page, so the file being scanned is used: page
                // 04-formulas.md, anchor 工资参数.
                const QString page = m.captured(1).isEmpty() ? file : m.captured(1);
                // mid(1) drops the '#'; an absent group 2 captures an empty string, so the anchor
                // is empty.
                const QString anchor = m.captured(2).mid(1);
                if (m.captured(1).isEmpty() && anchor.isEmpty())
                    continue; // an image or an outside address
                ++links;
                // The linked page is resolved against the manual's own folder, not the current
                // directory.
                QVERIFY2(QFileInfo::exists(dir.filePath(page)), qPrintable(file + QStringLiteral(": ") + m.captured(0)));
                help.openTopic(anchor.isEmpty() ? page : page + QLatin1Char('#') + anchor);
                QVERIFY2(anchor.isEmpty() || help.view()->anchors().contains(anchor),
                         qPrintable(file + QStringLiteral(": ") + m.captured(0)));
            }
        }
        // The count guards against the pattern matching nothing, which would otherwise let the
        // loop pass vacuously.
        QVERIFY(links > 20);
    }

    // F1 in each window the menu opens: the section that tells about that window.
    void f1InEveryWindow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("dialog"); // empty: an MDI child
        QTest::addColumn<QString>("topic");
        // Each row gives the menu action's object name, the class name of the modal dialog it
        // opens (empty when it opens an MDI child instead), and the expected "page#heading".
        const struct {
            const char *command, *dialog, *topic;
        } rows[] = {
            {"mnuJjData", "", "03-piecework.md#计件数据录入和查询"},
            {"N3", "", "03-piecework.md#计件数据录入和查询"},
            {"mnuJjImport", "TfrmJjImport", "03-piecework.md#计件数据导入"},
            {"N4", "", "03-piecework.md#计件数据汇总"},
            {"mnuGzData", "", "05-month.md#工资数据录入和查询"},
            {"mnuGzBar", "", "05-month.md#工资数据录入和查询"},
            {"mnuGzSum", "", "05-month.md#工资数据汇总"},
            {"mnuNextMonth", "TfrmJzNext", "05-month.md#结转下月"},
            {"mnuGzyf", "TfrmGzyf", "05-month.md#工资月份结账"},
            {"mnuYhdf", "TfrmYhdf", "05-month.md#银行代发文件"},
            {"mnuGzBarFormat", "TfrmGzBarFormat", "09-template.md#工资条格式"},
            {"mnuZdgz", "", "05-month.md#最低工资检查"},
            {"mnuGssb", "TfrmGssb", "11-tax.md#个税申报文件"},
            {"mnuNdns", "", "11-tax.md#年度收入纳税明细"},
            {"mnuSckb", "", "12-dashboard.md#生产看板"},
            {"mnuScd", "", "13-orders.md#生产单"},
            {"mnuGz", "", "02-masterdata.md#产品规格设置"},
            {"mnuGx", "", "02-masterdata.md#计件工序设置"},
            {"mnuDefectReason", "", "02-masterdata.md#次品原因"},
            {"N18", "", "02-masterdata.md#部门设置"},
            {"mnuUser", "", "02-masterdata.md#员工名册"},
            {"N1", "TfrmGzxm", "04-formulas.md#工资项目定义"},
            {"N5", "", "04-formulas.md#计算公式定义"},
            {"mnuTaxRate", "TfrmTaxRate", "04-formulas.md#个人所得税税率表"},
            {"mnuGzcs", "TfrmGzcs", "04-formulas.md#工资参数"},
            {"N15", "TfrmOperator", "06-operators.md#操作员管理"},
            {"N16", "TfrmOperatorRole", "06-operators.md#设定权限"},
            {"N17", "TfrmOperatorPwd", "06-operators.md#修改密码"},
            {"N19", "TfrmInit", "07-maintenance.md#数据初始化"},
            {"N20", "TfrmBackup", "07-maintenance.md#数据备份"},
            {"N21", "TfrmRestore", "07-maintenance.md#数据恢复"},
            {"mnuOpLog", "", "07-maintenance.md#操作日志"},
            {"N7", "TfrmParams", "01-start.md#参数设置"},
            {"N10", "TfrmAbout", "01-start.md#帮助和关于"},
        };
        for (const auto &r : rows)
            QTest::newRow(r.command) << r.command << r.dialog << QString::fromUtf8(r.topic);
    }
    void f1InEveryWindow()
    {
        QFETCH(QString, command);
        QFETCH(QString, dialog);
        QFETCH(QString, topic);
        TestDb t;
        TfrmMain main(t.session(), AppForms(t.session()));
        main.show();
        ModalScript modal;
        QString seen;
        // For a dialog row, F1 goes to the dialog's focused widget (or to the dialog itself) while
        // it is still open, because returning Rejected closes it; the topic is read at once.
        modal.on(dialog, [&](QDialog *d) {
            d->show();
            QWidget *target = d->focusWidget() ? d->focusWidget() : d;
            QTest::keyClick(target, Qt::Key_F1);
            seen = shownTopic();
            return int(QDialog::Rejected);
        });
        // Messages are captured instead of shown; the check at the end requires that opening the
        // window and pressing F1 produced none.
        Msg::Script msg;
        trigger(main, command);
        if (dialog.isEmpty()) {
            // An MDI command leaves its new child as the active subwindow; F1 then goes to
            // whatever widget inside it has focus.
            QMdiSubWindow *frame = main.mdiArea()->activeSubWindow();
            QVERIFY(frame);
            QWidget *child = frame->widget();
            QWidget *target = child->focusWidget() ? child->focusWidget() : child;
            QTest::keyClick(target, Qt::Key_F1);
            seen = shownTopic();
        }
        QCOMPARE(seen, topic);
        QVERIFY2(msg.messages.isEmpty(), qPrintable(msg.last()));
    }

    // The innermost window counts: the entry dialog over the register, the main window's own
    // tool bar meaning the active child, the main window alone, a preview meaning its opener.
    void f1FollowsTheInnermostWindow()
    {
        TestDb t;
        TfrmMain main(t.session(), AppForms(t.session()));
        main.show();
        QTest::keyClick(&main, Qt::Key_F1);
        // With no child open, F1 on the main window gives the main window's own section.
        QCOMPARE(shownTopic(), QStringLiteral("01-start.md#主窗口"));
        closeHelp();

        trigger(main, "mnuJjData");
        auto *reg = qobject_cast<MdiChild *>(main.mdiArea()->activeSubWindow()->widget());
        // F1 on the main window's tool bar is expected to give the topic of the active register,
        // not the main window's topic.
        QTest::keyClick(main.toolBar1(), Qt::Key_F1);
        QCOMPARE(shownTopic(), QStringLiteral("03-piecework.md#计件数据录入和查询"));
        closeHelp();

        ModalScript modal;
        QString inDialog;
        modal.on("TfrmJjDataMdy", [&](QDialog *d) {
            d->show();
            // F1 from the date field of the entry dialog must give the entry section, although the
            // register is open behind the dialog.
            QTest::keyClick(d->findChild<QWidget *>("edtDt"), Qt::Key_F1);
            inDialog = shownTopic();
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(reg->toolBar()->findChild<QToolButton *>("btnAdd"), Qt::LeftButton);
        QCOMPARE(inDialog, QStringLiteral("03-piecework.md#录入一条计件数据"));
        closeHelp();

        // The layouts dialog over the bank file dialog has a section of its own.
        modal.on("TfrmYhdf", [&](QDialog *d) {
            // This handler only opens the nested layouts dialog; F1 is pressed in the second
            // handler, while both dialogs are open.
            d->show();
            QTest::mouseClick(d->findChild<QPushButton *>("btnLayout"), Qt::LeftButton);
            return int(QDialog::Rejected);
        });
        modal.on("TfrmYhdfLayout", [&](QDialog *d) {
            d->show();
            QTest::keyClick(d->findChild<QWidget *>("lstColumns"), Qt::Key_F1);
            inDialog = shownTopic();
            return int(QDialog::Rejected);
        });
        trigger(main, "mnuYhdf");
        // modal.shown also holds TfrmJjDataMdy from the earlier step, so mid(1) drops it and
        // leaves ["TfrmYhdf", "TfrmYhdfLayout"].
        QCOMPARE(modal.shown.mid(1), (QStringList{"TfrmYhdf", "TfrmYhdfLayout"}));
        QCOMPARE(inDialog, QStringLiteral("05-month.md#代发文件格式"));
        closeHelp();

        // A preview whose parent is the register is expected to give the register's topic.
        QPrintPreviewDialog preview(reg);
        preview.show();
        QTest::keyClick(&preview, Qt::Key_F1);
        QCOMPARE(shownTopic(), QStringLiteral("03-piecework.md#计件数据录入和查询"));
    }

    // The search pickers keep F1 for their search box, as their hint says; Shift+F1 opens the
    // manual there.
    void searchPickerKeepsF1()
    {
        TestDb t;
        TfrmSelGz picker(t.db());
        picker.show();
        QWidget *grid = picker.findChild<QWidget *>("grid");
        QVERIFY(grid);
        grid->setFocus();
        // F1 on the picker's grid belongs to its search, so no help window may appear.
        QTest::keyClick(grid, Qt::Key_F1);
        QVERIFY(!TfrmHelp::current());
        // Shift+F1 is sent to the picker itself and opens the section on picker windows.
        QTest::keyClick(&picker, Qt::Key_F1, Qt::ShiftModifier);
        QCOMPARE(shownTopic(), QStringLiteral("02-masterdata.md#选择窗口"));
    }

    void helpTopicsWithoutTheManualSaysWhereItLooked()
    {
        TestDb t;
        // Both places are missing, so N8 (帮助主题) must open no window and instead report every place
        // it looked.
        HelpTopics::setManualPlaces({"/nowhere/one/manual/index.md", "/nowhere/two/manual/index.md"});
        TfrmMain main(t.session(), AppForms(t.session()));
        Msg::Script msg;
        trigger(main, "N8");
        QVERIFY(!TfrmHelp::current());
        QCOMPARE(msg.messages.size(), 1);
        QCOMPARE(msg.messages[0].caption, QStringLiteral("提示"));
        // The message lists the searched places one per line, in the order they were set, after
        // the heading line.
        QCOMPARE(msg.last(), QStringLiteral("找不到说明书。已查找以下位置：\n/nowhere/one/manual/index.md\n"
                                            "/nowhere/two/manual/index.md"));
        // F1 says the same instead of failing silently.
        msg.clear();
        // The message list was cleared just before, so exactly one message here comes from F1
        // alone.
        QTest::keyClick(&main, Qt::Key_F1);
        QCOMPARE(msg.messages.size(), 1);
    }

    // 帮助主题 opens the start page; contents, search, back and forward, print.
    void helpWindow()
    {
        TestDb t;
        TfrmMain main(t.session(), AppForms(t.session()));
        trigger(main, "N8");
        TfrmHelp *help = TfrmHelp::current();
        QVERIFY(help);
        // 帮助主题 starts at the manual's start page, index.md.
        QCOMPARE(help->currentPage(), QStringLiteral("index.md"));
        QVERIFY(help->view()->toPlainText().contains(QStringLiteral("工资管理系统说明书")));

        auto *contents = help->findChild<QTreeWidget *>("tvContents");
        QVERIFY(contents->topLevelItemCount() >= 10); // the start page and every chapter
        // Item 0 is the start page, so item 3 is expected to be the chapter whose first section
        // lives in 03-piecework.md.
        QTreeWidgetItem *chapter = contents->topLevelItem(3);
        QVERIFY(chapter->childCount() > 0);
        contents->setCurrentItem(chapter->child(0));
        // itemActivated is emitted directly, as a double click or Enter would emit it.
        emit contents->itemActivated(chapter->child(0), 0);
        QCOMPARE(help->currentPage(), QStringLiteral("03-piecework.md"));

        auto *search = help->findChild<QLineEdit *>("edtSearch");
        search->setFocus();
        typeText(search, QStringLiteral("速算扣除数"));
        QTest::keyClick(search, Qt::Key_Return);
        QListWidget *hits = help->hitList();
        // Every hit names its chapter and section; the tax section has one.
        const auto found = hits->findItems(QStringLiteral("工资项目和计算公式 › 个人所得税"), Qt::MatchStartsWith);
        // Hits read "chapter › section"; MatchStartsWith lets the rest of the item text vary.
        QVERIFY(!found.isEmpty());
        hits->setCurrentItem(found.first());
        emit hits->itemActivated(found.first());
        QCOMPARE(help->currentPage(), QStringLiteral("04-formulas.md"));
        // Opening a hit selects the searched words in the page.
        QCOMPARE(help->view()->textCursor().selectedText(), QStringLiteral("速算扣除数"));

        // Back and forward move through the pages visited: the chapter from the contents, then the
        // search hit.
        QTest::mouseClick(help->findChild<QToolButton *>("btnBack"), Qt::LeftButton);
        QCOMPARE(help->currentPage(), QStringLiteral("03-piecework.md"));
        QTest::mouseClick(help->findChild<QToolButton *>("btnForward"), Qt::LeftButton);
        QCOMPARE(help->currentPage(), QStringLiteral("04-formulas.md"));

        // A link between chapters lands on its heading.
        help->view()->setSource(QUrl(QStringLiteral("05-month.md#结转下月")));
        // Opening the chapter at a heading lands on that heading.
        QCOMPARE(shownTopic(), QStringLiteral("05-month.md#结转下月"));
        // The position is checked through the scroll bar: a value above zero shows the view moved
        // down to the heading.
        QVERIFY(help->view()->verticalScrollBar()->value() > 0);

        ModalScript modal;
        int pages = 0;
        modal.on("QPrintPreviewDialog", [&](QDialog *d) {
            auto *preview = static_cast<QPrintPreviewDialog *>(d);
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QDir(t.dir()).filePath("help.pdf"));
            // The handler emits paintRequested itself, as the preview would, so the help text is
            // printed into the PDF without any user interaction.
            emit preview->paintRequested(&printer);
            pages = 1;
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(help->findChild<QToolButton *>("btnPrint"), Qt::LeftButton);
        QCOMPARE(modal.shown, QStringList{"QPrintPreviewDialog"});
        // More than 1000 bytes is taken to show the printed page has content, not just an empty
        // document.
        QVERIFY(QFileInfo(QDir(t.dir()).filePath("help.pdf")).size() > 1000);
        QCOMPARE(pages, 1);

        // Ctrl+F from the page goes to the search field, Esc closes the window.
        help->activateWindow();
        // The window must be active for the keys below to reach the focused widget.
        QVERIFY(QTest::qWaitForWindowActive(help));
        help->view()->setFocus();
        QTest::keyClick(help->view(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(search));
        // The field keeps the earlier search term selected, so typing replaces it.
        QCOMPARE(search->selectedText(), QStringLiteral("速算扣除数"));
        QPointer<TfrmHelp> guard = help;
        // QPointer becomes null once the window is deleted; QTRY_VERIFY keeps polling in case the
        // deletion happens later from the event loop.
        QTest::keyClick(search, Qt::Key_Escape);
        QTRY_VERIFY(!guard);
    }

    // A line break of the Markdown source between Chinese text is no space on the page; breaks
    // next to Latin text, in code, after headings and table rows stay.
    void chineseLinesJoin_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("shown");
        // Lines made only of Chinese text join with no space; the final newline of the paragraph
        // stays.
        QTest::newRow("paragraph") << "计件数据按日\n录入，每月汇总。\n" << "计件数据按日录入，每月汇总。\n";
        QTest::newRow("three lines") << "一\n二\n三" << "一二三";
        QTest::newRow("punctuation") << "见下表：\n（单位：元）" << "见下表：（单位：元）";
        // A continuation line indented under a list item joins that item; the next item keeps its
        // own line.
        QTest::newRow("list continuation") << "- 第一项\n  续写\n- 第二项" << "- 第一项续写\n- 第二项";
        // A break next to Latin text stays as it is.
        QTest::newRow("latin side") << "使用 jjgz-cli\n命令\n" << "使用 jjgz-cli\n命令\n";
        QTest::newRow("paragraphs") << "第一段\n\n第二段" << "第一段\n\n第二段";
        QTest::newRow("heading") << "# 标题\n正文" << "# 标题\n正文";
        QTest::newRow("table") << "| 列 |\n表后" << "| 列 |\n表后";
        QTest::newRow("code") << "```\n代码\n一行\n```\n" << "```\n代码\n一行\n```\n";
        QTest::newRow("indented code") << "说明\n    代码" << "说明\n    代码";
    }
    void chineseLinesJoin()
    {
        QFETCH(QString, source);
        QFETCH(QString, shown);
        // JoinCjkLines works on the Markdown source text itself, before any rendering.
        QCOMPARE(JoinCjkLines(source), shown);
    }

    void about()
    {
        TestDb t;
        TfrmAbout about(t.session());
        // Each fact is one whole line such as "版本：…", so contains() needs exact matches, label and
        // value alike.
        const QStringList facts = about.facts();
        const QString file = QDir::toNativeSeparators(AppPaths::databaseFile());
        QVERIFY(facts.contains(QStringLiteral("版本：") + BuildInfo::version()));
        QVERIFY(facts.contains(QStringLiteral("Qt 版本：") + QString::fromLatin1(qVersion())));
        QVERIFY(facts.contains(QStringLiteral("数据库文件：") + file));
        QVERIFY(facts.contains(QStringLiteral("数据库结构版本：") + QString::number(Schema::CurrentVersion)));
        QVERIFY(facts.contains(QStringLiteral("应用目录：") + QDir::toNativeSeparators(AppPaths::exeDir())));
        QVERIFY(facts.filter(QRegularExpression(QStringLiteral("^SQLite 版本：3\\.\\d+"))).size() == 1);
        // The size is written with one decimal and a unit, for example "文件大小：12.5 KB".
        QVERIFY(facts.filter(QRegularExpression(QStringLiteral("^文件大小：\\d+\\.\\d (KB|MB)$"))).size() == 1);
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
