// 班组设置 and the team record's dialog, driven through their controls.

#include "masterdata/SelWorker.h"
#include "masterdata/Team.h"
#include "masterdata/Teams.h"
#include "piecework/NumberEdit.h"
#include "piecework/TeamJjMdy.h"
#include "shell/DataGrid.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/RecordSet.h"
#include "tests/piecework/PieceworkFixture.h"
#include "tests/support/FormDriver.h"
#include "tests/support/GridDriver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

namespace {

// Focus comes first so the keys land in the field. Ctrl+A and Backspace empty it, so the typed
// text replaces a filled-in value such as the price instead of being appended.
void retype(QWidget *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    typeText(field, text);
}

// The worker picker answers with the worker given.
ModalScript::Handler picks(const QString &code, const QString &name)
{
    // Runs when the form opens the picker: it sets the chosen worker and returns Accepted without
    // showing the picker. Code and name are captured by value because the call comes later.
    return [code, name](QDialog *d) {
        auto *picker = static_cast<TfrmSelWorker *>(d);
        picker->WkCode = code;
        picker->WkName = name;
        return int(QDialog::Accepted);
    };
}

} // namespace

class TestTeamForms : public QObject {
    Q_OBJECT
private slots:
    void teamWindowAddsAndRefuses();
    void teamRecordDialogShowsTheSplit();
};

void TestTeamForms::teamWindowAddsAndRefuses()
{
    TestDb t;
    SeedMasterData(t);
    TfrmTeam window(t.session());
    QVERIFY(showActive(&window));
    TfrmTeamMdy *added = nullptr;
    QStringList messages;
    ModalScript modal;
    int members = 0;
    // Captures by reference so what it records can be checked after Ctrl+N returns.
    modal.on("TfrmTeamMdy", [&](QDialog *d) -> int {
        auto *dlg = static_cast<TfrmTeamMdy *>(d);
        added = dlg;
        showActive(dlg);
        retype(dlg->edtCode, "T1");
        QTest::keyClick(dlg->edtCode, Qt::Key_Return); // Enter moves on
        typeText(dlg->edtName, "裁剪一组");
        // Nobody in it yet.
        Msg::Script s;
        // Ctrl+S with an empty grid gives the first message; each Insert then opens the picker.
        QTest::keyClick(dlg, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(dlg, Qt::Key_Insert);
        QTest::keyClick(dlg, Qt::Key_Insert);
        // The same worker twice is refused at once.
        QTest::keyClick(dlg, Qt::Key_Insert);
        messages = s.texts();
        members = dlg->grdMembers->rowCount();
        // The leader's coefficient typed into its cell.
        dlg->grdMembers->setFocus();
        // Row 0 holds 0002, picked first, so 1.2 becomes that member's coefficient.
        dlg->grdMembers->setCurrentCell(0, 2);
        QTest::keyClick(dlg->grdMembers, Qt::Key_F2);
        // F2 opens the cell's editor and gives it focus.
        QWidget *editor = QApplication::focusWidget();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        typeText(editor, "1.2");
        QTest::keyClick(dlg, Qt::Key_S, Qt::ControlModifier);
        return dlg->result();
    });
    int picked = 0;
    modal.on("TfrmSelWorker", [&](QDialog *d) {
        ++picked;
        // The first pick is 0002 and every later one is 0001, so the third Insert repeats 0001 and
        // gets the second message.
        return picked == 1 ? picks("0002", "李四")(d) : picks("0001", "张三")(d);
    });
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    QVERIFY(added);
    QCOMPARE(members, 2);
    QCOMPARE(messages, (QStringList{"班组至少要有一名成员", "员工[0001]张三已是班组成员"}));
    // Inserted after the current member: 李四 first, then 张三 behind him.
    QCOMPARE(Teams::find(t.db(), "T1"), (TeamRow{"T1", "裁剪一组", {{"0002", 1.2}, {"0001", 1}}}));
    // The grid shows the new team at once, with member count 2 and each member's coefficient.
    QCOMPARE(window.teams()->rowCount(), 1);
    QCOMPARE(visibleRowTexts(window.teamGrid(), 0),
             (QStringList{"T1", "裁剪一组", "2", "李四（1.2）、张三（1）"}));

    // 班组卡 (Ctrl+Shift+K): the current team's cards, or every team's.
    QList<QStringList> requested;
    connect(&window, &TfrmTeam::cardsRequested, &window, [&](const QStringList &codes) { requested << codes; });
    {
        Msg::Script cards;
        // Yes gives only {"T1"}; No gives an empty list, meaning all teams.
        cards.answer(true);
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        cards.answer(false);
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(cards.texts().value(0), QString("只打印当前班组“[T1]裁剪一组”的班组卡吗？\n（选“否”打印全部班组的班组卡）"));
    }
    QCOMPARE(requested, (QList<QStringList>{{"T1"}, {}}));

    // Deleted after the question (default 否).
    Msg::Script s;
    // Answering yes lets the delete go ahead.
    s.answer(true);
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(s.texts(), QStringList{"确定要删除班组“[T1]裁剪一组”吗？"});
    QCOMPARE(t.count("team"), 0);
}

// 100.00 among three, the parts shown before saving and saved as shown; a rest day doubles the price.
void TestTeamForms::teamRecordDialogShowsTheSplit()
{
    TestDb t;
    SeedMasterData(t);
    // T1 is the only team, so the new record's team box selects it.
    Teams::save(t.db(), EditMode::Add, TeamRow{"T1", "一组", {{"0001", 1}, {"0002", 1}, {"0003", 1}}});
    TfrmTeamJjMdy dlg(t.session(), EditMode::Add);
    QVERIFY(showActive(&dlg));
    QCOMPARE(dlg.cboTeam->currentText(), QStringLiteral("[T1]一组"));
    QCOMPARE(dlg.edtPrice->value(), 1.5); // spec 01, process 01 on the business date
    dlg.cboJb->setFocus();
    // Two steps down reach the rest-day kind, and the book price 1.5 doubles to 3.0.
    QTest::keyClick(dlg.cboJb, Qt::Key_Down);
    QTest::keyClick(dlg.cboJb, Qt::Key_Down);
    QCOMPARE(dlg.cboJb->currentText(), QStringLiteral("休息日加班"));
    QCOMPARE(dlg.edtPrice->value(), 3.0);
    retype(dlg.edtPrice, "1");
    retype(dlg.edtSl, "100");
    QTest::keyClick(dlg.edtSl, Qt::Key_Tab);
    QStringList shown;
    // Column 4 holds each member's amount. 100.00 / 3 rounds to 33.33, three of those make 99.99,
    // and the missing cent goes to the first member.
    for (int r = 0; r < dlg.grdParts->rowCount(); ++r)
        shown << dlg.grdParts->item(r, 4)->text();
    QCOMPARE(shown, (QStringList{"33.34", "33.33", "33.33"}));
    Msg::Script s;
    click(&dlg, "btnYes");
    QCOMPARE(s.texts(), QStringList());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The member rows keep, in pid order, the amounts the grid showed.
    QCOMPARE(t.scalar("select group_concat(je, ' ') from (select je from jjdata order by pid) x").toString(),
             QStringLiteral("33.34 33.33 33.33"));
    // Each of the three rows keeps the rest-day kind, 2, so they sum to 6.
    QCOMPARE(t.scalar("select sum(jbkind) from jjdata").toInt(), 6);
}

QTEST_MAIN(TestTeamForms)
#include "tst_teamforms.moc"
