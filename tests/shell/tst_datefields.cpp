// The keyboard walk through every dialog with a date field: Enter goes from control to control
// and a date field is one stop (Enter, Tab and Shift+Tab leave it at once).

#include "masterdata/WorkerMdy.h"
#include "shell/Login.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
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
         {"edtCode", "edtName", "cboSex", "edtSfid", "edtXl", "edtAddr", "edtPhone", "edtIndate", "edtBankacc",
          "cboGztp", "cboState", "edtMm", "btnSave"}},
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

QTEST_MAIN(TestDateFields)
#include "tst_datefields.moc"
