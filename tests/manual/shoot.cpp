// jjgz-shots DIR OUT: photographs every window of the program for the manual. DIR is an
// application folder with the demo database (jjgz-cli demo --dir DIR 2025-02); one PNG per
// window goes to OUT. docs/manual/make-screenshots.sh runs it; it needs no display
// (QT_QPA_PLATFORM=offscreen). The windows are the real ones, opened the way a clerk opens them,
// so the pictures follow every change of a window.

#include "app/Forms.h"
#include "app/MainDM.h"
#include "masterdata/SelWorker.h"
#include "piecework/Orders.h"
#include "piecework/Reprice.h"
#include "piecework/Scd.h"
#include "masterdata/Teams.h"
#include "store/AppError.h"
#include "piecework/ScanCodes.h"
#include "piecework/TeamJjMdy.h"
#include "shell/AppLanguage.h"
#include "shell/AppStyle.h"
#include "shell/HelpBrowser.h"
#include "shell/HelpTopics.h"
#include "shell/Login.h"
#include "shell/MainFrm.h"
#include "shell/MdiChild.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "shell/NewDb.h"
#include "store/AppPaths.h"
#include "store/DBFun.h"
#include "store/MyFun.h"
#include "store/Sql.h"
#include "store/Session.h"
#include "store/Sql.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

namespace {

// Folder each PNG is written into; main sets it from the second argument before the first picture
// is saved.
QString g_out;
// Names of pictures that were not written, each with its fault in brackets when the picture was
// judged faulty; main prints them and returns 1 when any are listed.
QStringList g_failed;
// Count of PNG files actually written, printed at the end whether or not any failed.
int g_taken = 0;

// Runs the event loop a fixed five rounds so pending layouts, repaints and queued slots reach the
// widgets before a grab; it waits on no condition, so work that needs more rounds than that is not
// waited for.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// How many colours a part of the picture holds (up to three: enough to tell text from a blank).
int colours(const QImage &image, const QRect &part, int step)
{
    // Distinct pixel values met so far; the scan stops as soon as three are seen, so the result is
    // 0, 1, 2 or 3.
    QSet<QRgb> seen;
    // Samples a grid every step pixels, bounds included because QRect's bottom() and right() are
    // the last pixel: a part from 0 to 9 with step 4 reads columns 0, 4 and 8.
    for (int y = part.top(); y <= part.bottom(); y += step)
        for (int x = part.left(); x <= part.right(); x += step) {
            seen.insert(image.pixel(x, y));
            // Early exit caps the answer at 3; callers only need to know "fewer than three" or "at
            // least two", never the true count.
            if (seen.size() >= 3)
                return 3;
        }
    return int(seen.size());
}

// Why a picture does not show its window, or empty text: it must be large enough to read, not a
// blank, and show the window's texts where its labels and buttons stand (a label's rectangle
// holding only its background means the text was never drawn).
QString pictureFault(const QPixmap &picture, const QWidget *w)
{
    // The checks run from cheapest to dearest: no image, too small, nearly blank, then the texts
    // of the shown widget.
    if (picture.isNull())
        return QStringLiteral("没有图像");
    // Sizes are the pixmap's own pixels, so a 150×300 grab fails on its width alone.
    if (picture.width() < 160 || picture.height() < 80)
        return QStringLiteral("只有 %1×%2").arg(picture.width()).arg(picture.height());
    const QImage image = picture.toImage();
    // A whole picture sampled every fourth pixel must show three colours; a window of background
    // and one border colour reports blank.
    if (colours(image, image.rect(), 4) < 3)
        return QStringLiteral("一片空白");
    // Without a widget only the whole-picture checks apply, as for the main window with a menu
    // painted over it.
    if (!w)
        return QString();
    // Child positions are in logical pixels while the image is in device pixels; with a ratio of
    // 2, a label at (10, 20) sized 50×16 is looked for at (20, 40) sized 100×32.
    const qreal ratio = picture.devicePixelRatio();
    int texts = 0, drawn = 0;
    // findChildren is recursive, so labels and buttons nested in any layout or frame of the window
    // are counted.
    for (const QWidget *child : w->findChildren<QWidget *>()) {
        QString text;
        // Only labels and buttons (push, tool, check and radio buttons alike) carry text for this
        // check; line edits and grids are not looked at.
        if (const auto *label = qobject_cast<const QLabel *>(child))
            text = label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(child))
            text = button->text();
        // Blank texts and children hidden with respect to the window are skipped, so a hidden page
        // of a tab widget does not count as undrawn.
        if (text.trimmed().isEmpty() || !child->isVisibleTo(w))
            continue;
        const QRect at(child->mapTo(w, QPoint(0, 0)) * ratio, child->size() * ratio);
        // Clipped to the image so a child sticking out of the grab is only read where it is drawn.
        const QRect inside = at & image.rect();
        // Slivers under 4 pixels a side are too thin to judge and count neither as texts nor as
        // drawn.
        if (inside.width() < 4 || inside.height() < 4)
            continue;
        ++texts;
        // Every pixel of the text's rectangle is read; two colours is enough to show text on its
        // background.
        if (colours(image, inside, 1) >= 2)
            ++drawn;
    }
    // Fails only when fewer than half the texts are drawn: 9 texts with 4 drawn gives 8 < 9 and
    // fails, with 5 drawn gives 10 ≥ 9 and passes; a window with no texts passes.
    if (texts > 0 && drawn * 2 < texts)
        return QStringLiteral("%1 处文字只画出 %2 处").arg(texts).arg(drawn);
    return QString();
}

// With no widget given, only the size and blank checks apply to the picture.
void savePicture(const QPixmap &picture, const QString &name, const QWidget *shown = nullptr)
{
    // A faulty picture is not written at all, so OUT never holds a blank or unreadable PNG under a
    // good name.
    if (const QString fault = pictureFault(picture, shown); !fault.isEmpty()) {
        g_failed << QStringLiteral("%1（%2）").arg(name, fault);
        return;
    }
    // The format follows the .png suffix; a failed write is listed by name alone, without a
    // reason.
    if (!picture.save(QDir(g_out).filePath(name + QStringLiteral(".png")))) {
        g_failed << name;
        return;
    }
    ++g_taken;
}

// Settles first so the grab shows the widget after its last change, then checks the texts of that
// same widget.
void save(QWidget *w, const QString &name)
{
    settle();
    savePicture(w->grab(), name, w);
}

// The main window with one of its menus dropped down. The menu is a window of its own, so it
// is drawn into the picture where it opens, under its title.
void saveWithMenu(TfrmMain &main, const QString &menuName, const QString &name)
{
    // The menu is found by object name anywhere under the main window; a missing menu is listed as
    // a failure and nothing is grabbed.
    QMenu *menu = main.findChild<QMenu *>(menuName);
    if (!menu) {
        g_failed << name;
        return;
    }
    QMenuBar *bar = main.menuBar();
    // Bottom-left corner of the menu's title in the bar, turned into main-window coordinates so it
    // marks the same spot in main.grab().
    const QPoint at = bar->mapTo(&main, bar->actionGeometry(menu->menuAction()).bottomLeft());
    // Highlights the title as a click on it would, so the bar in the picture shows which menu is
    // open.
    bar->setActiveAction(menu->menuAction());
    // popup takes screen coordinates, hence the mapToGlobal of the same point.
    menu->popup(main.mapToGlobal(at));
    settle();
    // The open menu is a separate top-level window, so main.grab() lacks it and its own grab is
    // painted over the picture at the title's corner.
    QPixmap picture = main.grab();
    {
        // The painter is scoped so it ends before the picture is checked and saved.
        QPainter painter(&picture);
        painter.drawPixmap(at, menu->grab());
    }
    // The menu is closed and the highlight cleared so later grabs of the main window show a plain
    // menu bar.
    menu->hide();
    bar->setActiveAction(nullptr);
    settle();
    // No widget is passed: the main window's children would not line up with the painted-over
    // picture.
    savePicture(picture, name);
}

// A modal dialog the main window opens: shown, photographed, closed.
void dialog(TfrmMain &main, const QString &className, const QString &name,
            const std::function<void(QDialog *)> &prepare = {})
{
    // Handler for the dialog class: it shows the dialog, lets prepare fill it in, photographs it
    // and ends it with Rejected instead of waiting for a click.
    ModalScript script;
    // Captures by reference; the script lives until this function returns, so name and prepare
    // outlive every call of the handler.
    script.on(className, [&](QDialog *d) {
        // Shown before prepare runs so the dialog is laid out and its children are visible when
        // prepare types into them.
        d->show();
        if (prepare)
            prepare(d);
        save(d, name);
        return int(QDialog::Rejected);
    });
    main.ShowModalForm(className);
    // Exactly one dialog, of the asked class, must have passed through the script; none, or
    // another or a second dialog, marks the picture as failed.
    if (script.shown != QStringList{className})
        g_failed << name;
}

// A dialog a child window opens from one of its tool buttons.
void childDialog(MdiChild *child, const char *button, const QString &className, const QString &name,
                 const std::function<void(QDialog *)> &prepare = {})
{
    // Same handling as for the main window's dialogs, but the dialog is opened by clicking a tool
    // button of a child window.
    ModalScript script;
    script.on(className, [&](QDialog *d) {
        d->show();
        if (prepare)
            prepare(d);
        save(d, name);
        return int(QDialog::Rejected);
    });
    // A missing button leaves the click undone, which shows up below as no dialog shown.
    if (auto *b = child->toolBar()->findChild<QToolButton *>(QString::fromLatin1(button)))
        b->click();
    // Only checks that some dialog was shown, not which class or how many.
    if (script.shown.isEmpty())
        g_failed << name;
}

void closeChildren(TfrmMain &main)
{
    // subWindowList returns a copy of the list, so deleting each sub-window while looping over it
    // is allowed; deleting them removes them from the area at once.
    for (QMdiSubWindow *w : main.mdiArea()->subWindowList())
        delete w;
    settle();
}

MdiChild *active(TfrmMain &main)
{
    // Null when no sub-window is active or its widget is not an MdiChild; most callers pass the
    // result on unchecked.
    QMdiSubWindow *w = main.mdiArea()->activeSubWindow();
    return w ? qobject_cast<MdiChild *>(w->widget()) : nullptr;
}

void trigger(MdiChild *child, const char *button)
{
    // Buttons are looked up by object name in the child's tool bar; a missing one is listed under
    // the button's name, not a picture's.
    if (auto *b = child->toolBar()->findChild<QToolButton *>(QString::fromLatin1(button)))
        b->click();
    else
        g_failed << QString::fromLatin1(button);
    settle();
}

void setDates(QWidget *window, const QDate &from, const QDate &to)
{
    // Windows without edtSDT or edtEDT are left as they are, so this can be called on any window.
    if (auto *s = window->findChild<QDateEdit *>(QStringLiteral("edtSDT")))
        s->setDate(from);
    if (auto *e = window->findChild<QDateEdit *>(QStringLiteral("edtEDT")))
        e->setDate(to);
}

void typeInto(QWidget *w, const QString &text)
{
    // Focus goes to the field first, as a clerk's typing would, and Return ends the entry so the
    // field's handling of it runs.
    w->setFocus();
    QTest::keyClicks(w, text);
    QTest::keyClick(w, Qt::Key_Return);
    settle();
}

void selectTreeRow(QWidget *window, int row)
{
    // Only the first tree widget found is used; a row beyond its top-level items leaves the
    // current item unchanged.
    if (auto *tree = window->findChild<QTreeWidget *>())
        if (row < tree->topLevelItemCount())
            tree->setCurrentItem(tree->topLevelItem(row));
    settle();
}

void selectGridRow(QWidget *window, int row)
{
    // Only a table view named "grid" is used; selecting a row makes it current for the buttons
    // clicked next.
    if (auto *grid = window->findChild<QTableView *>(QStringLiteral("grid")))
        grid->selectRow(row);
    settle();
}

} // namespace

int main(int argc, char *argv[])
{
    // QApplication is built before the argument count is checked because it removes Qt's own
    // options from argc and argv.
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "用法：jjgz-shots DIR OUT\n");
        // Exit code 2 is a wrong call, 1 a failed connection or at least one picture not taken, 0
        // every picture written.
        return 2;
    }
    // Language and style are set before any window exists so every picture shows them.
    ApplyChineseLanguage(app);
    ApplyAppStyle(app);
    // DIR becomes the program folder before the database is opened from it, and the import CSV
    // below is written there too.
    AppPaths::setExeDir(QString::fromLocal8Bit(argv[1]));
    g_out = QString::fromLocal8Bit(argv[2]);
    // mkpath also creates missing parent folders; if it fails, each save fails and is listed.
    QDir().mkpath(g_out);
    // Lives for the whole run, so message boxes on the way need no click.
    Msg::Script quiet; // nothing waits for a click
    // When JJGZ_MANUAL is set, the help window reads the manual from index.md in that folder.
    if (const QString manual = qEnvironmentVariable("JJGZ_MANUAL"); !manual.isEmpty())
        HelpTopics::setManualPlaces({QDir(manual).filePath(QStringLiteral("index.md"))});

    {
        // The path is only text shown in the dialog; the window is destroyed at the end of the
        // block, right after its picture.
        TfrmNewDb create(QStringLiteral("/home/wang/.local/share/jjgz/data/zt000.mdb"));
        create.show();
        save(&create, QStringLiteral("newdb"));
    }

    TdmMain dm;
    // Only the database's connection failure message is printed; no picture after this point can
    // be taken without it.
    if (!dm.ConnectDatabase()) {
        std::fprintf(stderr, "%s\n", qPrintable(dm.connectFailureMessage()));
        return 1;
    }
    {
        TfrmLogin login(dm.conZt());
        login.show();
        // The date edit is dereferenced unchecked; the login window must have one named edtDt.
        login.findChild<QDateEdit *>(QStringLiteral("edtDt"))->setDate(QDate(2025, 2, 15));
        save(&login, QStringLiteral("login"));
    }
    Session &session = dm.session();
    // Signs in directly rather than through the login dialog, which was only photographed.
    session.signIn(QStringLiteral("admin"), QDate(2025, 2, 15));

    TfrmMain main(session, AppForms(session));
    // A fixed size makes the pictures the same size on every run; the dashboard later enlarges it
    // and puts it back.
    main.resize(1024, 700);
    main.show();
    // The first picture of the main window shows its menu "m1" opened.
    saveWithMenu(main, QStringLiteral("m1"), QStringLiteral("main"));

    // Master data.
    main.ShowChildForm(QStringLiteral("TfrmDepart"), 1);
    save(&main, QStringLiteral("depart"));
    closeChildren(main);
    main.ShowChildForm(QStringLiteral("TfrmJjgx"), 2);
    save(&main, QStringLiteral("jjgx"));
    // Add opens the edit dialog empty; it is photographed and cancelled.
    childDialog(active(main), "btnAdd", QStringLiteral("TfrmJjgxMdy"), QStringLiteral("jjgxmdy"));
    // The first row is selected so the price history opens for that row.
    selectGridRow(active(main), 0);
    childDialog(active(main), "btnPrices", QStringLiteral("TfrmPriceHistory"), QStringLiteral("pricehistory"),
                [](QDialog *d) {
                    typeInto(d->findChild<QLineEdit *>(QStringLiteral("edtPrice")), QStringLiteral("0.85"));
                    settle();
                });
    closeChildren(main);
    main.ShowChildForm(QStringLiteral("TfrmWorker"), 2);
    // The second department in the tree is chosen before the worker list is photographed.
    selectTreeRow(active(main), 1);
    save(&main, QStringLiteral("worker"));
    selectGridRow(active(main), 0);
    childDialog(active(main), "btnModify", QStringLiteral("TfrmWorkerMdy"), QStringLiteral("workermdy"));
    closeChildren(main);
    {
        // As admin sees it, with the roster's personal columns.
        TfrmSelWorker picker(dm.conZt(), TfrmSelWorker::personalDataFor(dm.session()), &main);
        // Search text is set without Return, so the field shows it as typed.
        picker.show();
        picker.findChild<QLineEdit *>(QStringLiteral("edtSearch"))->setText(QStringLiteral("王"));
        save(&picker, QStringLiteral("selworker"));
    }

    // 班组设置: two teams of the demo's workers, one with share coefficients.
    try {
        // Teams::save throws AppError on a refused save; the failure is listed and the run goes on
        // to photograph the team dialog anyway.
        Teams::save(dm.conZt(), EditMode::Add,
                    TeamRow{QStringLiteral("T01"), QStringLiteral("裁剪一组"),
                            {{QStringLiteral("0001"), 1.2}, {QStringLiteral("0002"), 1}, {QStringLiteral("0003"), 1}}});
        Teams::save(dm.conZt(), EditMode::Add,
                    TeamRow{QStringLiteral("T02"), QStringLiteral("缝纫二组"),
                            {{QStringLiteral("0004"), 1}, {QStringLiteral("0005"), 1}}});
    } catch (const AppError &e) {
        g_failed << QStringLiteral("team（%1）").arg(e.message());
    }
    // Enlarged so both teams and their members are in view.
    dialog(main, QStringLiteral("TfrmTeam"), QStringLiteral("team"), [](QDialog *d) { d->resize(760, 420); });

    // Piece-work.
    MdiChild *reg = main.NewChildForm(QStringLiteral("TfrmJjData"), [](MdiChild *c) {
        // Query mode 0 and the title give the entry window as opened for data entry.
        c->setQueryMode(0);
        c->setWindowTitle(QStringLiteral("计件数据录入"));
    });
    // The date range is set before Refresh so the grid loads only those days.
    setDates(reg, QDate(2025, 2, 1), QDate(2025, 2, 15));
    trigger(reg, "btnRefresh");
    save(&main, QStringLiteral("jjdata"));
    // Worker, product and process are each entered with Return; the quantity is typed without one
    // so the dialog stays open with the entry unfinished.
    childDialog(reg, "btnAdd", QStringLiteral("TfrmJjDataMdy"), QStringLiteral("jjdatamdy"), [](QDialog *d) {
        typeInto(d->findChild<QLineEdit *>(QStringLiteral("edtWorker")), QStringLiteral("0008"));
        typeInto(d->findChild<QLineEdit *>(QStringLiteral("edtGz")), QStringLiteral("0002"));
        typeInto(d->findChild<QLineEdit *>(QStringLiteral("edtGx")), QStringLiteral("05"));
        if (auto *sl = d->findChild<QWidget *>(QStringLiteral("edtSl"))) {
            sl->setFocus();
            QTest::keyClicks(sl, QStringLiteral("230"));
        }
        settle();
    });
    childDialog(reg, "btnTeam", QStringLiteral("TfrmTeamJjMdy"), QStringLiteral("teamjjmdy"), [](QDialog *d) {
        // The cast relies on the script having matched this dialog by its class name.
        auto *dlg = static_cast<TfrmTeamJjMdy *>(d);
        dlg->cboSplit->setCurrentIndex(1); // 按分配系数
        QWidget *sl = dlg->findChild<QWidget *>(QStringLiteral("edtSl"));
        sl->setFocus();
        // Ctrl+A selects the quantity already there so the typed 300 replaces it.
        QTest::keyClick(sl, Qt::Key_A, Qt::ControlModifier);
        typeInto(sl, QStringLiteral("300"));
        settle();
    });
    closeChildren(main);
    MdiChild *sum = main.NewChildForm(QStringLiteral("TfrmJjDataSum"));
    setDates(sum, QDate(2025, 1, 1), QDate(2025, 1, 31));
    // The second entry of cboType is chosen before the query runs.
    sum->findChild<QComboBox *>(QStringLiteral("cboType"))->setCurrentIndex(1);
    trigger(sum, "btnQuery");
    save(&main, QStringLiteral("jjdatasum"));
    closeChildren(main);
    dialog(main, QStringLiteral("TfrmJjImport"), QStringLiteral("jjimport"), [&](QDialog *d) {
        d->resize(900, 560);
        // The CSV is written into DIR on each run, overwriting an earlier one, and its last rows
        // include a quantity that is not a number.
        const QString file = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("车间记账.csv"));
        QFile csv(file);
        if (csv.open(QIODevice::WriteOnly)) {
            csv.write("日期,员工代码,产品规格,工序名称,数量\n"
                      "2025-02-17,0001,男式衬衫,裁剪,150\n"
                      "2025-02-17,0003,男式衬衫,缝合,58\n"
                      "2025-02-17,0003,男式衬衫,上领,60\n"
                      "2025-02-17,0004,女式连衣裙,缝合,49\n"
                      "2025-02-17,0099,女式连衣裙,缝合,40\n"
                      "2025-02-17,0005,工装裤,锁边,abc\n"
                      "2025-02-17,0008,工装裤,熨烫,210\n");
            csv.close();
        }
        auto *edit = d->findChild<QLineEdit *>(QStringLiteral("edtFile"));
        edit->setText(file);
        edit->setFocus();
        // Return in the file field loads the file into the dialog's preview before the grab.
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
    });

    // 生产看板: every chart over the demo's first month, the order's progress with an order
    // chosen, and the numbers behind one chart. A larger window, as a manager looks at it.
    main.resize(1200, 860);
    // ShowChildForm may return null; then no dashboard picture is taken and none is listed as
    // failed.
    if (auto *board = main.ShowChildForm(QStringLiteral("TfrmSckb"), 2)) {
        setDates(board, QDate(2025, 1, 1), QDate(2025, 1, 31));
        trigger(board, "btnRefresh");
        auto *tabs = board->findChild<QTabWidget *>(QStringLiteral("tabCharts"));
        // Switches to a chart tab when tabCharts exists, settles, then photographs the whole main
        // window.
        const auto shoot = [&](int tab, const char *name) {
            if (tabs)
                tabs->setCurrentIndex(tab);
            settle();
            save(&main, QString::fromLatin1(name));
        };
        shoot(0, "sckb");
        shoot(1, "sckb-workers");
        shoot(2, "sckb-processes");
        // btnNumbers is clicked twice: once for the numbers picture, once to return to the charts
        // before the next tabs.
        trigger(board, "btnNumbers");
        save(&main, QStringLiteral("sckb-numbers"));
        trigger(board, "btnNumbers");
        // Tab 4 is taken before tab 3 because the order chart needs an order chosen and a refresh
        // first.
        shoot(4, "sckb-departments");
        if (auto *order = board->findChild<QComboBox *>(QStringLiteral("cboOrder")))
            order->setEditText(QStringLiteral("SC2501-1"));
        trigger(board, "btnRefresh");
        shoot(3, "sckb-order");
    }
    closeChildren(main);
    main.resize(1024, 700);

    // 生产单: the demo's orders, and a small one of six bundles whose cutting stubs were all
    // scanned and three of its sewing stubs, for where an order stands.
    {
        const QSqlDatabase db = session.database();
        QString refusal;
        OrderRow sample{QStringLiteral("CJ2502-7"), QStringLiteral("0001"), QDate(2025, 2, 14),
                        QStringLiteral("样衣，加急"), QString(),
                        Orders::generate(110, 20, 1, QStringLiteral("白"), QStringLiteral("L"), &refusal)};
        // The saved order comes back with its bundles' ids filled in, and those ids are what the
        // claims below refer to.
        sample = Orders::save(db, EditMode::Add, sample);
        const struct {
            int bundle;
            const char *gx, *wk, *at;
        } claims[] = {{0, "01", "0001", "2025-02-14 08:20:00"}, {1, "01", "0001", "2025-02-14 08:41:00"},
                      {2, "01", "0001", "2025-02-14 09:05:00"}, {3, "01", "0002", "2025-02-14 09:12:00"},
                      {4, "01", "0002", "2025-02-14 09:30:00"}, {5, "01", "0002", "2025-02-14 09:47:00"},
                      {0, "02", "0003", "2025-02-14 10:15:00"}, {1, "02", "0003", "2025-02-14 11:02:00"},
                      {3, "02", "0004", "2025-02-14 13:40:00"}};
        // Each claim gets a new piece-work id, a piece-work record priced from jjgx, then a claim
        // row tying that bundle and process to the same id; the claim must use the id just
        // written.
        for (const auto &c : claims) {
            const int pid = NextPieceworkId(db);
            const BundleRow &b = sample.bundles[c.bundle];
            // The price of process gx for product 0001; a missing price reads as 0, giving a zero
            // amount.
            const double price = SqlQuery(db, QStringLiteral("select price from jjgx where gzcode='0001' and gxcode=:g"))
                                     .bind(QStringLiteral(":g"), QString::fromLatin1(c.gx))
                                     .scalar()
                                     .toDouble();
            SqlQuery(db, QStringLiteral("insert into jjdata(pid, dt, gzcode, gxcode, wkcode, price, sl, je, opername, orderno)"
                                        " values(:p, '2025-02-14 00:00:00', '0001', :g, :w, :price, :sl, :je, 'admin', :o)"))
                .bind(QStringLiteral(":p"), pid)
                .bind(QStringLiteral(":g"), QString::fromLatin1(c.gx))
                .bind(QStringLiteral(":w"), QString::fromLatin1(c.wk))
                .bind(QStringLiteral(":price"), price)
                .bind(QStringLiteral(":sl"), b.sl)
                .bind(QStringLiteral(":je"), RoundMoney(price * b.sl))
                .bind(QStringLiteral(":o"), sample.orderno)
                .exec();
            SqlQuery(db, QStringLiteral("insert into jjclaim(bundleid, gxcode, pid, wkcode, dt, opername)"
                                        " values(:b, :g, :p, :w, :dt, 'admin')"))
                .bind(QStringLiteral(":b"), b.id)
                .bind(QStringLiteral(":g"), QString::fromLatin1(c.gx))
                .bind(QStringLiteral(":p"), pid)
                .bind(QStringLiteral(":w"), QString::fromLatin1(c.wk))
                .bind(QStringLiteral(":dt"), QString::fromLatin1(c.at))
                .exec();
        }
    }
    // qobject_cast gives null if the window is not a TfrmScd, skipping all three pictures.
    if (auto *orders = qobject_cast<TfrmScd *>(main.ShowChildForm(QStringLiteral("TfrmScd"), 2))) {
        orders->fromEdit()->setDate(QDate(2025, 1, 1));
        orders->toEdit()->setDate(QDate(2025, 2, 28));
        // Opens the list on the sample order so it is the current row for Modify and Progress.
        orders->OpenList(QStringLiteral("CJ2502-7"));
        save(&main, QStringLiteral("scd"));
        childDialog(orders, "btnModify", QStringLiteral("TfrmScdMdy"), QStringLiteral("scd-mdy"));
        childDialog(orders, "btnProgress", QStringLiteral("TfrmScjd"), QStringLiteral("scjd"));
    }
    closeChildren(main);
    dialog(main, QStringLiteral("TfrmReprice"), QStringLiteral("reprice"), [&](QDialog *d) {
        auto *r = static_cast<TfrmReprice *>(d);
        r->setSpec(QStringLiteral("0001"), QStringLiteral("男式衬衫"));
        r->setProcesses({QStringLiteral("01")}, QStringLiteral("裁剪"));
        r->edtSDT->setDate(QDate(2025, 1, 1));
        r->edtEDT->setDate(QDate(2025, 2, 28));
        typeInto(r->edtPrice, QStringLiteral("0.85"));
        // The preview is run so the dialog shows the records the new price would change.
        r->btnPreviewClick();
        settle();
    });

    // Wage items and formulas.
    dialog(main, QStringLiteral("TfrmGzxm"), QStringLiteral("gzxm"));
    main.ShowChildForm(QStringLiteral("TfrmGzgs"), 2);
    save(&main, QStringLiteral("gzgs"));
    // The sixth formula is selected before Modify opens it.
    selectGridRow(active(main), 5);
    childDialog(active(main), "btnModify", QStringLiteral("TfrmGzgsMdy"), QStringLiteral("gzgsmdy"));
    closeChildren(main);
    dialog(main, QStringLiteral("TfrmTaxRate"), QStringLiteral("taxrate"));
    dialog(main, QStringLiteral("TfrmGzcs"), QStringLiteral("gzcs"));

    // The month.
    MdiChild *sheet = main.NewChildForm(QStringLiteral("TfrmGzData"), [](MdiChild *c) {
        c->setQueryMode(0);
        c->setWindowTitle(QStringLiteral("工资数据录入"));
    });
    // Unchecked lookups: the sheet must have edtDt and the month is set before Load.
    sheet->findChild<QDateEdit *>(QStringLiteral("edtDt"))->setDate(QDate(2025, 1, 1));
    trigger(sheet, "btnLoad");
    save(&main, QStringLiteral("gzdata"));
    closeChildren(main);
    MdiChild *wageSum = main.ShowChildForm(QStringLiteral("TfrmGzSum"), 2);
    wageSum->findChild<QDateEdit *>(QStringLiteral("edtDt"))->setDate(QDate(2025, 1, 1));
    trigger(wageSum, "btnQuery");
    save(&main, QStringLiteral("gzsum"));
    closeChildren(main);
    dialog(main, QStringLiteral("TfrmJzNext"), QStringLiteral("jznext"));
    // Pay day: January is closed through the window itself, reopened with a reason and closed
    // again (the operation log shows all three), then paid through the bank.
    dialog(main, QStringLiteral("TfrmGzyf"), QStringLiteral("months"), [](QDialog *d) {
        // Two yes answers are queued for the confirmations; the reason dialog is accepted with
        // text filled in. Both scripts live until the lambda returns, covering all three clicks.
        Msg::Script yes;
        yes.answer(true).answer(true);
        ModalScript reason;
        reason.on(QStringLiteral("TfrmInput"), [](QDialog *input) {
            input->show();
            if (auto *edit = input->findChild<QLineEdit *>(QStringLiteral("Edit1")))
                edit->setText(QStringLiteral("补录1月20日漏记的计件数据"));
            settle();
            return int(QDialog::Accepted);
        });
        auto *grid = d->findChild<QTableWidget *>(QStringLiteral("grid"));
        // Close, reopen and close again, in that order; row 0 is selected before each click so
        // each acts on the first month.
        for (const char *button : {"btnClose", "btnReopen", "btnClose"}) {
            if (grid && grid->rowCount() > 0)
                grid->selectRow(0);
            if (auto *b = d->findChild<QPushButton *>(QString::fromLatin1(button)))
                b->click();
            settle();
        }
    });
    dialog(main, QStringLiteral("TfrmYhdf"), QStringLiteral("bankfile"), [](QDialog *d) {
        // Enlarged so every line is in view.
        d->resize(760, 590); // every line of the demo month in view
        if (auto *month = d->findChild<QDateEdit *>(QStringLiteral("edtMonth")))
            month->setDate(QDate(2025, 1, 1));
        if (auto *item = d->findChild<QComboBox *>(QStringLiteral("cboItem")))
            item->setCurrentIndex(item->findText(QStringLiteral("实发工资")));
        settle();
    });

    dialog(main, QStringLiteral("TfrmGzBarFormat"), QStringLiteral("gzbarformat"), [](QDialog *d) {
        d->resize(1180, 720); // the slips of the preview read at their size
        settle();
    });
    // Used unchecked: the window must open and have edtDt.
    MdiChild *minWage = main.ShowChildForm(QStringLiteral("TfrmZdgz"), 2);
    minWage->findChild<QDateEdit *>(QStringLiteral("edtDt"))->setDate(QDate(2025, 1, 1));
    // findText gives -1 for a missing item, which leaves the combo box with no current item.
    if (auto *item = minWage->findChild<QComboBox *>(QStringLiteral("cboItem")))
        item->setCurrentIndex(item->findText(QStringLiteral("应发工资")));
    trigger(minWage, "btnQuery");
    save(&main, QStringLiteral("zdgz"));
    // Income tax: the wage items the declaration's columns take, set up once; January's
    // declaration file and person file; the year.
    dialog(main, QStringLiteral("TfrmGssb"), QStringLiteral("taxfile"), [](QDialog *d) {
        d->resize(980, 600);
        if (auto *month = d->findChild<QDateEdit *>(QStringLiteral("edtMonth")))
            month->setDate(QDate(2025, 1, 1));
        settle();
        // The mapping dialog is handled inside the tax dialog's handler, so it is met while
        // btnMapping's click runs below.
        ModalScript mapping;
        mapping.on(QStringLiteral("TfrmGssbMap"), [](QDialog *m) {
            m->show();
            auto *grid = m->findChild<QTableWidget *>(QStringLiteral("grid"));
            auto *items = m->findChild<QListWidget *>(QStringLiteral("lstItems"));
            // Makes current the grid row whose first column is the declaration column, then ticks
            // each list item ending with the wage item's name; if several rows match, the last
            // stays current.
            const auto tick = [&](const QString &column, const QString &item) {
                for (int r = 0; r < grid->rowCount(); ++r)
                    if (grid->item(r, 0)->text() == column)
                        grid->setCurrentCell(r, 1);
                for (int i = 0; i < items->count(); ++i)
                    if (items->item(i)->text().endsWith(item))
                        items->item(i)->setCheckState(Qt::Checked);
            };
            tick(QStringLiteral("基本养老保险费"), QStringLiteral("社保个人"));
            tick(QStringLiteral("累计子女教育"), QStringLiteral("专项附加扣除"));
            // Saved first, then row 2 is made current so the picture shows that row's items.
            if (auto *b = m->findChild<QPushButton *>(QStringLiteral("btnSave")))
                b->click();
            grid->setCurrentCell(2, 1);
            save(m, QStringLiteral("taxmap"));
            return int(QDialog::Accepted);
        });
        if (auto *b = d->findChild<QPushButton *>(QStringLiteral("btnMapping")))
            b->click();
        settle();
    });
    // Same dialog class a second time, this time on its second tab.
    dialog(main, QStringLiteral("TfrmGssb"), QStringLiteral("taxpersons"), [](QDialog *d) {
        d->resize(980, 600);
        if (auto *month = d->findChild<QDateEdit *>(QStringLiteral("edtMonth")))
            month->setDate(QDate(2025, 1, 1));
        if (auto *tabs = d->findChild<QTabWidget *>(QStringLiteral("tabs")))
            tabs->setCurrentIndex(1);
        settle();
    });
    // Used unchecked; the year field is set only if edtYear exists.
    MdiChild *year = main.ShowChildForm(QStringLiteral("TfrmNdns"), 2);
    if (auto *y = year->findChild<QSpinBox *>(QStringLiteral("edtYear")))
        y->setValue(2025);
    trigger(year, "btnQuery");
    save(&main, QStringLiteral("taxyear"));
    closeChildren(main);

    // Operators and maintenance.
    dialog(main, QStringLiteral("TfrmOperator"), QStringLiteral("operator"));
    dialog(main, QStringLiteral("TfrmOperatorRole"), QStringLiteral("operatorrole"));
    dialog(main, QStringLiteral("TfrmBackup"), QStringLiteral("backup"));
    dialog(main, QStringLiteral("TfrmRestore"), QStringLiteral("restore"));
    dialog(main, QStringLiteral("TfrmInit"), QStringLiteral("init"));
    dialog(main, QStringLiteral("TfrmAbout"), QStringLiteral("about"));
    // The log holds what the demo and this run did, stamped with today's clock.
    MdiChild *log = main.ShowChildForm(QStringLiteral("TfrmOpLog"), 2);
    // Yesterday through today, because the log is stamped with the clock of the day it runs.
    setDates(log, QDate::currentDate().addDays(-1), QDate::currentDate());
    // What was done in the windows, by admin: the demo's own entries carry the system user.
    if (auto *oper = log->findChild<QComboBox *>(QStringLiteral("cboOper")))
        oper->setCurrentIndex(oper->findText(QStringLiteral("admin")));
    trigger(log, "btnQuery");
    save(&main, QStringLiteral("audit"));
    closeChildren(main);

    // 扫码录入: an order of six bundles (kept for the tickets the script prints next), a worker's
    // card, three stubs and one scanned twice, refused in red.
    SqlQuery::run(dm.conZt(), QStringLiteral("insert into jjorder(orderno, gzcode, dt, note)"
                                             " select 'SC2502-9', '0001', '2025-02-15 00:00:00', '扫码示例'"
                                             " where not exists (select 1 from jjorder where orderno = 'SC2502-9')"));
    // Bundles 90001 to 90006 of 20 pieces; odd numbers take the first colour, and b % 3 picks the
    // size: 1→M, 2→L, 3→S.
    for (int b = 1; b <= 6; ++b)
        SqlQuery(dm.conZt(), QStringLiteral("insert into jjbundle(id, orderno, bundleno, sl, color, size)"
                                            " select :id, 'SC2502-9', :no, 20, :color, :size"
                                            " where not exists (select 1 from jjbundle where id = :id2)"))
            .bind(QStringLiteral(":id"), 90000 + b)
            .bind(QStringLiteral(":no"), b)
            .bind(QStringLiteral(":color"), b % 2 ? QStringLiteral("白色") : QStringLiteral("浅蓝"))
            .bind(QStringLiteral(":size"), QStringList{"S", "M", "L"}[b % 3])
            .bind(QStringLiteral(":id2"), 90000 + b)
            .exec();
    if (MdiChild *scan = main.ShowChildForm(QStringLiteral("TfrmScan"), 2)) {
        auto *line = scan->findChild<QLineEdit *>(QStringLiteral("edtCode"));
        // The line must have focus-free key events delivered directly; each code is ended with
        // Return, as a scanner sends it, and the loop stops if the field is missing.
        for (const QString &code : {ScanCodes::card(QStringLiteral("0001")), ScanCodes::stub(90001, QStringLiteral("01")),
                                    ScanCodes::stub(90002, QStringLiteral("01")), ScanCodes::stub(90003, QStringLiteral("01")),
                                    ScanCodes::stub(90001, QStringLiteral("01"))}) {
            if (!line)
                break;
            QTest::keyClicks(line, code);
            QTest::keyClick(line, Qt::Key_Return);
        }
        save(&main, QStringLiteral("scan"));
        // The cutting team at the station: its card, then two stubs, each a team record.
        for (const QString &code : {ScanCodes::teamCard(QStringLiteral("T01")), ScanCodes::stub(90004, QStringLiteral("01")),
                                    ScanCodes::stub(90005, QStringLiteral("01"))}) {
            if (!line)
                break;
            QTest::keyClicks(line, code);
            QTest::keyClick(line, Qt::Key_Return);
        }
        save(&main, QStringLiteral("scan-team"));
    }
    closeChildren(main);

    // The manual itself.
    if (TfrmHelp *help = TfrmHelp::ShowManual(&main, QStringLiteral("03-piecework.md#录入一条计件数据"))) {
        help->resize(1000, 680);
        settle();
        // The topic is opened again once the window has its final size.
        help->openTopic(QStringLiteral("03-piecework.md#录入一条计件数据"));
        settle();
        save(help, QStringLiteral("help"));
        help->close();
    }

    // Printed even when some pictures failed; the failures follow on stderr.
    std::printf("%d张截图已保存到 %s\n", g_taken, qPrintable(QDir::toNativeSeparators(g_out)));
    if (!g_failed.isEmpty()) {
        std::fprintf(stderr, "没有拍成：%s\n", qPrintable(g_failed.join(QStringLiteral("、"))));
        return 1;
    }
    return 0;
}
