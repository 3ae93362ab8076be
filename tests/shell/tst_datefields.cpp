// The keyboard walk through every dialog with a date field: Enter goes from control to control
// and a date field is one stop (Enter, Tab and Shift+Tab leave it at once); a date field entered
// by any key or click has the whole date selected, and a date typed then replaces it.

#include "masterdata/WorkerMdy.h"
#include "shell/Login.h"
#include "tests/support/TestDb.h"
#include "wages/JzNext.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLineEdit>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

using DialogFactory = std::function<std::unique_ptr<QDialog>(TestDb &)>;

struct Walk {
    const char *name;
    DialogFactory make;
    QStringList chain; // object names that Enter visits, from the first control to a button
};

// One row per dialog with a date field; a new dialog with dates gets a row here.
QList<Walk> walks()
{
    return {
        {"sign-in", [](TestDb &t) { return std::make_unique<TfrmLogin>(t.db()); },
         {"edtPwd", "edtDt", "btnYes"}},
        {"worker", [](TestDb &t) { return std::make_unique<TfrmWorkerMdy>(t.db(), EditMode::Add, "001"); },
         {"edtCode", "edtName", "cboSex", "cboZjlx", "edtSfid", "edtXl", "edtAddr", "edtPhone", "edtIndate",
          "edtBankacc", "cboGztp", "cboState", "edtMm", "btnSave"}},
        {"carry-forward", [](TestDb &t) { return std::make_unique<TfrmJzNext>(t.session()); },
         {"edtMonth", "edtMonth2", "btnOk"}},
    };
}

QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *w = QApplication::focusWidget();
    QVERIFY(w);
    QTest::keyClick(w, Qt::Key(key), modifiers);
}

} // namespace

class TestDateFields : public QObject {
    Q_OBJECT
private slots:
    void enterWalk_data();
    void enterWalk();
    void typedOverWholeDate_data() { enterWalk_data(); }
    void typedOverWholeDate();
    void typedAsShown_data();
    void typedAsShown();
};

void TestDateFields::enterWalk_data()
{
    QTest::addColumn<int>("row");
    const QList<Walk> all = walks();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(all[i].name) << i;
}

void TestDateFields::enterWalk()
{
    QFETCH(int, row);
    const Walk walk = walks().at(row);
    TestDb t;
    std::unique_ptr<QDialog> dialog = walk.make(t);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    dialog->findChild<QWidget *>(walk.chain.first())->setFocus();

    QStringList visited{focusName()};
    for (int i = 1; i < walk.chain.size(); ++i) {
        press(Qt::Key_Return);
        visited << focusName();
    }
    QCOMPARE(visited, walk.chain);
    QVERIFY(dialog->isVisible()); // Enter pressed nothing

    // Tab and Shift+Tab leave a date field at once, from whichever part the cursor is in.
    for (int i = 0; i < walk.chain.size(); ++i) {
        auto *date = dialog->findChild<QDateTimeEdit *>(walk.chain[i]);
        if (!date || i == 0 || i + 1 == walk.chain.size())
            continue;
        for (const auto section : {QDateTimeEdit::YearSection, QDateTimeEdit::MonthSection}) {
            date->setFocus();
            date->setCurrentSection(section);
            press(Qt::Key_Tab);
            QCOMPARE(focusName(), walk.chain[i + 1]);
            date->setFocus();
            date->setCurrentSection(section);
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(focusName(), walk.chain[i - 1]);
        }
    }
}

// Coming back into a date with Shift+Tab used to leave the caret on the day, so 20261202 went in
// as 2026-12-20. Entered by Shift+Tab, Tab or a click, the whole date is selected and a full
// date typed replaces it; the arrow keys still step the last part.
void TestDateFields::typedOverWholeDate()
{
    QFETCH(int, row);
    const Walk walk = walks().at(row);
    TestDb t;
    std::unique_ptr<QDialog> dialog = walk.make(t);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    for (int i = 1; i + 1 < walk.chain.size(); ++i) {
        auto *date = dialog->findChild<QDateTimeEdit *>(walk.chain[i]);
        if (!date)
            continue;
        auto *text = date->findChild<QLineEdit *>();
        // What the clerk types for a day: the digits of the date as the field shows it.
        const auto digits = [&](const QDate &d) {
            return d.toString(date->displayFormat()).remove(QRegularExpression("[^0-9]"));
        };
        const auto wholeSelected = [&] { return text->hasSelectedText() && text->selectedText() == text->text(); };

        // Backwards from the next control.
        dialog->findChild<QWidget *>(walk.chain[i + 1])->setFocus();
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusName(), walk.chain[i]);
        QVERIFY(wholeSelected());
        const QDate first(2026, 12, date->displayFormat().contains('d') ? 2 : 1);
        QTest::keyClicks(date, digits(first));
        QCOMPARE(date->date(), first);
        press(Qt::Key_Return);
        QCOMPARE(focusName(), walk.chain[i + 1]);

        // Forwards, then a click on the last part of an entered field: the whole date again.
        dialog->findChild<QWidget *>(walk.chain[i - 1])->setFocus();
        press(Qt::Key_Tab);
        QVERIFY(wholeSelected());
        dialog->findChild<QWidget *>(walk.chain[i - 1])->setFocus();
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->width() - 4, text->height() / 2));
        QCOMPARE(focusName(), walk.chain[i]);
        QVERIFY(wholeSelected());
        const QDate second(2015, 3, date->displayFormat().contains('d') ? 4 : 1);
        QTest::keyClicks(date, digits(second));
        QCOMPARE(date->date(), second);

        // The arrow keys step the last part of a freshly entered field: the day, or the month.
        press(Qt::Key_Tab);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        press(Qt::Key_Up);
        QCOMPARE(date->date(), date->displayFormat().contains('d') ? second.addDays(1) : second.addMonths(1));
    }
}

void TestDateFields::typedAsShown_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    const QList<Walk> all = walks();
    for (int i = 0; i < all.size(); ++i)
        for (const char *typed : {"2026-11-30", "20261130", "2026/11/30", "2026-1-5"})
            QTest::addRow("%s %s", all[i].name, typed) << i << QString::fromLatin1(typed);
}

// A date typed as the field shows it, as digits alone, or with slashes, is that date in every
// date field: the year moves on to the month by itself, and the "-" typed after it does not move
// on once more (2026-11-30 used to be 2026-12-11, the month skipped). Month fields take the year
// and month of the same typing.
void TestDateFields::typedAsShown()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    const Walk walk = walks().at(row);
    TestDb t;
    std::unique_ptr<QDialog> dialog = walk.make(t);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    const QDate wanted = typed.endsWith("-1-5") ? QDate(2026, 1, 5) : QDate(2026, 11, 30);
    for (int i = 1; i + 1 < walk.chain.size(); ++i) {
        auto *date = dialog->findChild<QDateTimeEdit *>(walk.chain[i]);
        if (!date)
            continue;
        const bool days = date->displayFormat().contains('d');
        // A month field is typed as far as its month: "2026-11-30" is "2026-11" there.
        const qsizetype cut = typed.lastIndexOf(QRegularExpression("[-/]"));
        const QString keys = days ? typed : cut > 4 ? typed.left(cut) : typed.left(6);
        dialog->findChild<QWidget *>(walk.chain[i - 1])->setFocus();
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), walk.chain[i]);
        QTest::keyClicks(QApplication::focusWidget(), keys);
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), walk.chain[i + 1]);
        QCOMPARE(date->date(), days ? wanted : QDate(wanted.year(), wanted.month(), 1));
    }
}

QTEST_MAIN(TestDateFields)
#include "tst_datefields.moc"
