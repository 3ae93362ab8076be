// Texts that Qt draws itself read Chinese: message box buttons, file dialogs, calendars.

#include "shell/AppLanguage.h"
#include "shell/Msg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

namespace {
// Runs show() (which opens a real message box), reads the box's buttons and presses the first.
QStringList buttonsOfBoxShownBy(const std::function<void()> &show)
{
    // show() blocks in the box's own event loop until a button is pressed, so the buttons are read
    // by a timer that fires inside that loop every 10 ms.
    QStringList texts;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Until the box is up, activeModalWidget() is null or another widget, and the tick just
        // waits for the next one.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        for (QAbstractButton *b : box->buttons())
            texts << b->text();
        // Clicking closes the box and lets show() return. The texts were taken before the click,
        // and the timer was already stopped so no later tick looks again.
        box->buttons().first()->click();
    });
    poll.start(10);
    show();
    return texts;
}
} // namespace

class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    // First, before Qt's translation is loaded: our boxes name their buttons themselves.
    void messageBoxButtons();
    // Loads Qt's Chinese translation for the rest of the run, so it must follow messageBoxButtons
    // in the declaration order QtTest runs slots in.
    void qtTextsFollowChinese();
    void fileDialogListsInChinese();
};

void TestLanguage::messageBoxButtons()
{
    QCOMPARE(buttonsOfBoxShownBy([] { Msg::inform("已保存"); }), QStringList{"确定"});
    QCOMPARE(buttonsOfBoxShownBy([] { Msg::appError("database is locked"); }), QStringList{"确定"});
    QStringList ask = buttonsOfBoxShownBy([] { Msg::ask("确认要退出吗？"); });
    // Sorted so the check does not depend on the order the buttons are listed in.
    ask.sort();
    QCOMPARE(ask, (QStringList{"否(&N)", "是(&Y)"}));
}

void TestLanguage::qtTextsFollowChinese()
{
    QVERIFY(ApplyChineseLanguage(*qApp));
    QCOMPARE(QLocale().name(), QString("zh_CN"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString("工资管理系统"));

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QString("取消"));

    QFileDialog files;
    // Makes the dialog build Qt's own widgets, which is where lookInLabel is looked up.
    files.setOption(QFileDialog::DontUseNativeDialog);
    const QString lookIn = files.findChild<QLabel *>("lookInLabel")->text();
    QVERIFY2(lookIn != "Look in:" && lookIn.contains(QChar(0x67E5)), qPrintable(lookIn)); // 查看

    QCalendarWidget calendar;
    calendar.setCurrentPage(2015, 1);
    QCOMPARE(calendar.findChild<QToolButton *>("qt_calendar_monthbutton")->text(), QString("一月"));
    QCOMPARE(calendar.locale().name(), QString("zh_CN"));
}

// The save dialog once listed a folder as "Folder", modified "13 Dec 2026".
void TestLanguage::fileDialogListsInChinese()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("子文件夹"));
    QString type, date;
    QTimer poll;
    // saveFileName below blocks in the dialog's event loop, so the listing is read from this
    // timer.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>()) {
            QAbstractItemModel *model = view->model();
            const QModelIndexList hits =
                model ? model->match(view->rootIndex().isValid() ? model->index(0, 0, view->rootIndex())
                                                                : model->index(0, 0),
                                     Qt::DisplayRole, "子文件夹", 1, Qt::MatchExactly)
                      : QModelIndexList();
            // Views without the row, or with fewer than four columns, are skipped, because columns
            // 2 and 3 are read next.
            if (hits.isEmpty() || model->columnCount(hits[0].parent()) < 4)
                continue;
            type = hits[0].siblingAtColumn(2).data().toString();
            date = hits[0].siblingAtColumn(3).data().toString();
        }
        // type stays empty until a view lists the folder, so polling goes on until then. Rejecting
        // makes saveFileName return an empty name.
        if (!type.isEmpty()) {
            poll.stop();
            dialog->reject();
        }
    });
    poll.start(20);
    // After ten seconds the dialog is rejected anyway, so a listing that never shows fails the
    // comparisons below instead of hanging. With poll as its context, this timer is dropped when
    // poll goes.
    QTimer::singleShot(10000, &poll, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    QCOMPARE(Msg::saveFileName("导出", dir.filePath("a.xls"), {"Excel Files(*.xls)"}), QString());
    QCOMPARE(type, QString("文件夹"));
    QVERIFY2(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$").match(date).hasMatch(), qPrintable(date));
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
