// The wage item list and dialog, the formula list and editor, driven through their controls.

#include "shell/DataGrid.h"
#include "shell/Modal.h"
#include "shell/Msg.h"
#include "store/RecordSet.h"
#include "store/Sql.h"
#include "tests/support/FormDriver.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowDriver.h"
#include "tests/wages/WageFixture.h"
#include "wages/Gzgs.h"
#include "wages/GzgsMdy.h"
#include "wages/Gzxm.h"
#include "wages/GzxmMdy.h"
#include "wages/WageItems.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QSqlRecord>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// Types text as a person would: ASCII from the keyboard, Chinese committed by the input method.
void type(QWidget *w, const QString &text)
{
    // Sends one character at a time, so each reaches the widget as its own event, in order.
    for (const QChar c : text) {
        // keyClick takes a char, so only characters below 0x80 go as key presses; anything else is
        // committed through a QInputMethodEvent, as an input method would do.
        if (c.unicode() < 0x80) {
            QTest::keyClick(w, char(c.unicode()));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(w, &commit);
        }
    }
}

void showActive(QWidget *w)
{
    w->show();
    QApplication::setActiveWindow(w);
    // Waits until the window is really active, since the focus checks and key clicks that follow
    // assume it. A failure here returns only from this helper.
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Clicks row of the grid, or double clicks it.
void clickRow(DataGrid *grid, int row, bool twice = false)
{
    // Aims at the centre of column 1 of the row; with twice it clicks first, then double clicks
    // the same point.
    const QPoint at = grid->visualRect(grid->model()->index(row, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

QStringList column(RecordSet *rs, const char *field)
{
    // Collects one field of every row as strings, in row order, for whole-column comparisons.
    QStringList values;
    for (int r = 0; r < rs->rowCount(); ++r)
        values << rs->value(r, rs->fieldIndex(field)).toString();
    return values;
}

void chooseSource(QWidget *editor, const QString &entry)
{
    auto *list = child<QListWidget>(editor, "lstSrc");
    const QList<QListWidgetItem *> found = list->findItems(entry, Qt::MatchExactly);
    // The entry must match exactly once, and the click must make it current, since btnAdd uses the
    // current entry.
    QCOMPARE(found.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
    QCOMPARE(list->currentItem(), found.front());
}

// A function from the editor's list, chosen with the mouse and put in by "插入函数".
void insertFunction(QWidget *editor, const QString &name)
{
    auto *list = child<QListWidget>(editor, "lstFunc");
    QListWidgetItem *found = nullptr;
    // There is no break, so when several entries start with the name, the last of them is chosen.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(name))
            found = list->item(i);
    QVERIFY2(found, qPrintable(name));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found).center());
    QTest::mouseClick(child<QPushButton>(editor, "btnFunc"), Qt::LeftButton);
}

void seedItems(TestDb &t, const QStringList &names, int textItem = 0)
{
    // Item i gets number i+1. Only the item whose number equals textItem is text with width "10";
    // the rest are numeric with width "0". So textItem 0 makes all of them numeric, and
    // {"基本工资","备注"} with 2 makes 备注 text.
    for (int i = 0; i < names.size(); ++i)
        WageItems::add(t.db(),
                       WageItem{0, QString(), names[i], i + 1 == textItem ? 1 : 0, i + 1 == textItem ? "10" : "0"});
}

QString itemRows(TestDb &t)
{
    // One entry per item as xh fname xmname ftype/fsize, joined by spaces, e.g. "1f1基本工资0/0". It
    // is empty when gzxm has no rows.
    return t.scalar("select group_concat(xh||fname||xmname||ftype||'/'||fsize, ' ') from gzxm").toString();
}

QString columnType(TestDb &t, const char *column)
{
    // Reads the declared type of a gzdata column, to check the column an item add or modify
    // created.
    return t.scalar(QStringLiteral("select type from pragma_table_info('gzdata') where name='%1'").arg(column))
        .toString();
}

} // namespace

class WageFormsTest : public QObject {
    Q_OBJECT

private slots:
    void itemAddCycle();
    void itemModifyKeepsType();
    void failingColumnLeavesNoItem();
    void itemDelete();
    void itemTypeTexts();

    void editorButtonsBuildFormulaAndCondition();
    void editorAsksAboutFindings();
    void editorRefusals();
    void formulaListChecksAndCommands();
    void formulaListFollowsItemChanges();
};

void WageFormsTest::itemAddCycle()
{
    TestDb t;
    TfrmGzxm w(t.session());
    showActive(&w);
    ModalScript m;
    Msg::Script s;
    // Runs when a dialog of that class opens modally; its return value becomes the dialog's
    // result.
    m.on("TfrmGzxmMdy", [&](QDialog *d) {
        showActive(d);
        auto *name = child<QLineEdit>(d, "edtName");
        auto *kind = child<QComboBox>(d, "cboTp");
        auto *size = child<QLineEdit>(d, "edtSize");
        // QCOMPARE and QVERIFY return from the function they are in. The inner lambda keeps a
        // failure from skipping the return of d->result() below.
        [&] {
            QCOMPARE(d->windowTitle(), QString("增加项目"));
            QVERIFY(name->hasFocus());
            QCOMPARE(kind->currentText(), QString("数值型"));
            QCOMPARE(size->text(), QString("0"));

            // A numeric item: name, Enter to the type, Enter passes the width by.
            type(name, "基本工资");
            // Enter moves focus forward instead of pressing the default button.
            QTest::keyClick(name, Qt::Key_Return);
            QVERIFY(kind->hasFocus());
            // For a numeric item the width field is passed by, so focus lands on btnYes.
            QTest::keyClick(kind, Qt::Key_Return);
            QVERIFY(child<QPushButton>(d, "btnYes")->hasFocus());
            QCOMPARE(itemRows(t), QString()); // Enter never saves
            click(d, "btnYes");
            QCOMPARE(s.texts(), QStringList{"保存成功"});
            QCOMPARE(s.messages[0].icon, Msg::Icon::Information);
            // After a save the dialog stays open, empties the name and focuses it for the next
            // item.
            QVERIFY(d->isVisible());
            QCOMPARE(name->text(), QString());
            QVERIFY(name->hasFocus());

            // A text item of width 12: only digits reach the width.
            type(name, "备注");
            QTest::keyClick(name, Qt::Key_Return);
            QTest::keyClick(kind, Qt::Key_Down);
            QCOMPARE(kind->currentText(), QString("文本型"));
            QTest::keyClick(kind, Qt::Key_Return);
            QVERIFY(size->hasFocus());
            // Non-digits are refused: "1a-2" leaves "12".
            type(size, "1a-2");
            QCOMPARE(size->text(), QString("12"));
            click(d, "btnYes");
            // The text item's column is created as varchar of the typed width.
            QCOMPARE(columnType(t, "f2"), QString("varchar(12)"));
            // Type and width stay for the next item.
            QCOMPARE(kind->currentText(), QString("文本型"));
            QCOMPARE(size->text(), QString("12"));

            // A width typed, then 数值型 chosen: the width becomes 0.
            type(name, "奖金");
            size->setFocus();
            type(size, "7");
            kind->setFocus();
            QTest::keyClick(kind, Qt::Key_Up);
            QCOMPARE(size->text(), QString("0"));
            QVERIFY(!size->isEnabled());
            click(d, "btnYes");
            QCOMPARE(s.texts(), (QStringList{"保存成功", "保存成功", "保存成功"}));
            // Escape closes the dialog; the three items are already saved.
            QTest::keyClick(name, Qt::Key_Escape);
        }();
        return d->result();
    });
    tool(w.toolBar(), "btnAdd");
    QCOMPARE(m.shown, QStringList{"TfrmGzxmMdy"});
    // Numbers and column names follow the order of adding: f1, f2, f3.
    QCOMPARE(itemRows(t), QString("1f1基本工资0/0 2f2备注1/12 3f3奖金0/0"));
    QCOMPARE(columnType(t, "f1"), QString("float"));
    QCOMPARE(column(w.items(), "fname"), (QStringList{"f1", "f2", "f3"}));
    // After the dialog closes, the last added item, row 2, is current.
    QCOMPARE(w.items()->currentRow(), 2);
}

void WageFormsTest::itemModifyKeepsType()
{
    TestDb t;
    seedItems(t, {"基本工资", "备注"}, 2);
    TfrmGzxm w(t.session());
    showActive(&w);
    ModalScript m;
    Msg::Script s;
    m.on("TfrmGzxmMdy", [&](QDialog *d) {
        showActive(d);
        auto *name = child<QLineEdit>(d, "edtName");
        auto *size = child<QLineEdit>(d, "edtSize");
        [&] {
            QCOMPARE(d->windowTitle(), QString("修改项目"));
            QCOMPARE(name->text(), QString("备注"));
            // The type of an existing item is locked, while its width stays editable.
            QVERIFY(!child<QComboBox>(d, "cboTp")->isEnabled());
            QCOMPARE(child<QComboBox>(d, "cboTp")->currentText(), QString("文本型"));
            QCOMPARE(size->text(), QString("10"));
            // End first, so the typed text is appended to the old name.
            QTest::keyClick(name, Qt::Key_End);
            type(name, "说明");
            QTest::keyClick(name, Qt::Key_Return); // past the locked type
            QVERIFY(size->hasFocus());
            type(size, "30");
            click(d, "btnYes");
        }();
        return d->result();
    });
    // Double-clicking row 1 opens the modify dialog for 备注.
    clickRow(w.itemGrid(), 1, true);
    QCOMPARE(s.texts(), QStringList{"保存成功"});
    QCOMPARE(itemRows(t), QString("1f1基本工资0/0 2f2备注说明1/30"));
    QCOMPARE(columnType(t, "f2"), QString("varchar(10)")); // the column keeps its width
    QCOMPARE(w.items()->currentRow(), 1);
    QCOMPARE(w.items()->value("xmname").toString(), QString("备注说明"));
}

void WageFormsTest::failingColumnLeavesNoItem()
{
    TestDb t;
    // The next number names a column that exists already, so adding it fails.
    t.exec("drop table gzdata");
    // Both f2 and f1 already exist in gzdata here.
    t.exec("create table gzdata (xyear integer, xmonth integer, wkcode varchar(20), f2 float, f1 float)");
    TfrmGzxmMdy d(t.db());
    d.setWindowTitle("增加项目");
    showActive(&d);
    Msg::Script s;
    type(child<QLineEdit>(&d, "edtName"), "津贴");
    click(&d, "btnYes");
    // The database's error text is shown inside the failure message, under the caption 错误.
    QCOMPARE(s.texts(), QStringList{"保存失败(duplicate column name: f2)"});
    QCOMPARE(s.messages[0].caption, QString("错误"));
    // No gzxm row survives the failed column add. The dialog stays open with the name kept for
    // another try.
    QCOMPARE(t.count("gzxm"), 0);
    QCOMPARE(child<QLineEdit>(&d, "edtName")->text(), QString("津贴"));
    QVERIFY(d.isVisible());
}

void WageFormsTest::itemDelete()
{
    TestDb t;
    seedItems(t, {"基本工资", "计件工资", "奖金"});
    // A stored wage row; while one exists, a deleted item's column is kept.
    t.insert("gzdata", {{"xyear", 2015}, {"xmonth", 1}, {"wkcode", "0001"}});
    // Not an item column: refused before any statement, the row stays.
    t.insert("gzxm", {{"xh", 9}, {"fname", "wkcode"}, {"xmname", "坏"}, {"ftype", 0}, {"fsize", "0"}});
    // Formulas that read 奖金 are named in the question; the others are not.
    addFormula(t, "f1", "f3*0.1");
    addFormula(t, "f2", "JJe", "f3>0");
    // This formula reads f31, not f3. The match is on whole names, so it is left out of the
    // question below.
    addFormula(t, "f1", "f2+f31");
    // Names each formula whose formula or condition reads f3, with its xh, target and texts.
    const QString readers = "以下公式用到了项目[f3]奖金：\n"
                            "  序号1：[f1]基本工资 = f3*0.1\n"
                            "  序号2：[f2]计件工资 = JJe，条件：f3>0\n"
                            "删除后，以后的月份计算时这些公式会失败，它们计算的项目会被清空。\n"
                            "确定要删除吗？";
    TfrmGzxm w(t.session());
    showActive(&w);
    Msg::Script s;
    // Queued answers to the three questions: No, Yes, Yes.
    s.answer(false).answer(true).answer(true);
    // Row 2 is 奖金, f3.
    clickRow(w.itemGrid(), 2);
    tool(w.toolBar(), "btnDelete"); // No
    QCOMPARE(t.count("gzxm"), 4);
    tool(w.toolBar(), "btnDelete"); // Yes: wage rows exist, so the column stays
    // The reread list keeps the bad row, which moves into row 2 and becomes current.
    QCOMPARE(column(w.items(), "fname"), (QStringList{"f1", "f2", "wkcode"}));
    QVERIFY(t.db().record("gzdata").contains("f3"));
    QCOMPARE(w.items()->currentRow(), 2);
    tool(w.toolBar(), "btnDelete"); // Yes, on the damaged row
    // The bad row's question lists no formulas; after Yes the refusal is shown as an error.
    QCOMPARE(s.texts(), (QStringList{readers, readers, "确定要删除吗？", "删除失败，正在使用！"}));
    QCOMPARE(s.messages[0].caption, QString("询问"));
    QCOMPARE(s.messages[3].icon, Msg::Icon::Error);
    // Only 奖金 was removed: three of the four rows remain.
    QCOMPARE(t.count("gzxm"), 3);
}

void WageFormsTest::itemTypeTexts()
{
    TestDb t;
    // Inserts ftype 0, 1 and 2 directly, 2 being a value the dialog never writes.
    for (int ftype : {0, 1, 2})
        t.insert("gzxm", {{"xh", ftype + 1},
                          {"fname", QString("f%1").arg(ftype + 1)},
                          {"xmname", "项"},
                          {"ftype", ftype},
                          {"fsize", "0"}});
    TfrmGzxm w(t.session());
    const int c = w.itemGrid()->columnIndex("ftype");
    // 0 shows as 数值型, 1 as 文本型 and 2 as empty text.
    QCOMPARE(QStringList({w.itemGrid()->cellText(0, c), w.itemGrid()->cellText(1, c), w.itemGrid()->cellText(2, c)}),
             (QStringList{"数值型", "文本型", ""}));
    // Modify on an empty list does nothing.
    t.exec("delete from gzxm");
    // Rereads the now empty list, so the buttons act with no current row.
    w.OpenList();
    ModalScript m;
    tool(w.toolBar(), "btnModify");
    tool(w.toolBar(), "btnDelete");
    // Neither command opens a modal dialog when there is no row.
    QVERIFY(m.shown.isEmpty());
}

void WageFormsTest::editorButtonsBuildFormulaAndCondition()
{
    TestDb t;
    seedItems(t, {"基本工资", "计件工资", "奖金"});
    TfrmGzgsMdy d(t.db());
    showActive(&d);
    auto *dest = child<QComboBox>(&d, "cboDest");
    auto *gs = child<QLineEdit>(&d, "edtGs");
    auto *con = child<QLineEdit>(&d, "edtCon");
    // The target starts on the first item.
    QCOMPARE(dest->currentText(), QString("[f1]基本工资"));
    // The three items come first, then JJe, JSl and JJeJB with their labels.
    const QStringList sources = {"[f1]基本工资", "[f2]计件工资", "[f3]奖金", "[JJe]计件金额", "[JSl]计件数量",
                                 "[JJeJB]计件加班金额"};
    auto *src = child<QListWidget>(&d, "lstSrc");
    QStringList listed;
    for (int i = 0; i < src->count(); ++i)
        listed << src->item(i)->text();
    QCOMPARE(listed, sources);
    QVERIFY(gs->isEnabled());
    // Formula mode is on at the start; the condition stays disabled until rbCon is chosen.
    QVERIFY(!con->isEnabled());

    QVERIFY(dest->hasFocus());
    QTest::keyClick(dest, Qt::Key_Down);
    QTest::keyClick(dest, Qt::Key_Down);
    QCOMPARE(dest->currentText(), QString("[f3]奖金"));
    QTest::keyClick(dest, Qt::Key_Return);
    QVERIFY(gs->hasFocus());

    // ( [f2] * 1.5 ): operators and the item code appended, the number typed.
    click(&d, "btn5");
    chooseSource(&d, "[f2]计件工资");
    click(&d, "btnAdd");
    click(&d, "btn3");
    QVERIFY(gs->hasFocus());
    type(gs, "1.5");
    click(&d, "btn6");
    QCOMPARE(gs->text(), QString("(f2*1.5)"));
    // The caret sits at 8, the end of "(f2*1.5)", which is 8 characters long.
    QCOMPARE(gs->cursorPosition(), 8);
    // A function goes in with its parentheses, the caret between them: the item chosen next
    // is its argument.
    click(&d, "btn1");
    insertFunction(&d, "MAX(");
    QCOMPARE(gs->text(), QString("(f2*1.5)+MAX()"));
    QVERIFY(gs->hasFocus());
    // "(f2*1.5)+MAX()" has 14 characters, and position 13 is between the parentheses.
    QCOMPARE(gs->cursorPosition(), 13);
    chooseSource(&d, "[JJe]计件金额");
    click(&d, "btnAdd");
    type(gs, ", 0");
    QCOMPARE(gs->text(), QString("(f2*1.5)+MAX(JJe, 0)"));
    // Whatever goes in goes where the caret stands.
    QTest::keyClick(gs, Qt::Key_Home);
    insertFunction(&d, "ABS(");
    QCOMPARE(gs->text(), QString("ABS()(f2*1.5)+MAX(JJe, 0)"));
    // One Ctrl+Z removes the whole ABS() insertion, so it went in as a single edit.
    QTest::keyClick(gs, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(gs->text(), QString("(f2*1.5)+MAX(JJe, 0)"));
    QTest::keyClick(gs, Qt::Key_End);
    QStringList functions;
    auto *functionList = child<QListWidget>(&d, "lstFunc");
    for (int i = 0; i < functionList->count(); ++i)
        functions << functionList->item(i)->text().section(' ', 0, 0);
    // Only the text before the first space of each entry is compared.
    QCOMPARE(functions.join(' '), QString("MIN(a, MAX(a, ABS(x) ROUND(x, IIF(条件, YTD(项目) YTDN TAX(x) TAXB(x)"));

    // 条件: the buttons now write into the condition.
    QTest::mouseClick(child<QRadioButton>(&d, "rbCon"), Qt::LeftButton);
    QVERIFY(!gs->isEnabled());
    QVERIFY(con->isEnabled());
    // btn11 writes ">" into the condition, then btnClear empties the condition alone.
    click(&d, "btn11");
    click(&d, "btnClear");
    QCOMPARE(con->text(), QString());
    chooseSource(&d, "[JSl]计件数量");
    click(&d, "btnAdd");
    click(&d, "btn14");
    type(con, "100");
    QCOMPARE(con->text(), QString("JSl>=100"));
    // The formula is untouched while the condition is the target.
    QCOMPARE(gs->text(), QString("(f2*1.5)+MAX(JJe, 0)"));
    QStringList captions;
    for (const char *b :
         {"btn1", "btn2", "btn3", "btn4", "btn5", "btn6", "btn11", "btn12", "btn13", "btn14", "btn15", "btn16"})
        captions << child<QPushButton>(&d, b)->text();
    QCOMPARE(captions.join(' '), QString("+ - * / ( ) > < = >= <= <>"));

    // A correct formula with a condition: saved after a word on what the condition does.
    Msg::Script s;
    s.answer(true);
    click(&d, "btnYes");
    // A formula with a condition gets one question before saving, then the save is confirmed.
    QCOMPARE(s.texts(), (QStringList{"请注意：\n1. 条件不成立时，[f3]奖金保留原有的值（输入的值、上次计算的值或从上月结转来的值），"
                                     "不会清零；要在条件不成立时得0，可去掉条件，把公式写成IIF(条件, 公式, 0)\n\n要保存吗？",
                                     "保存成功"}));
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // gsdesc and condesc replace each code with its label: f2 with 计件工资, JJe with 计件金额 and JSl
    // with 计件数量.
    QCOMPARE(t.scalar("select xh||'|'||fname||'|'||gs||'|'||gsdesc||'|'||con||'|'||condesc from gzgs").toString(),
             QString("1|f3|(f2*1.5)+MAX(JJe, 0)|(计件工资*1.5)+MAX(计件金额, 0)|JSl>=100|计件数量>=100"));
}

void WageFormsTest::editorAsksAboutFindings()
{
    TestDb t;
    seedItems(t, {"基本工资", "计件工资", "奖金"});
    TfrmGzgsMdy d(t.db());
    showActive(&d);
    auto *gs = child<QLineEdit>(&d, "edtGs");
    gs->setFocus();
    // f9 names no item; it starts at the 4th character.
    type(gs, "f3+f9");
    QTest::mouseClick(child<QRadioButton>(&d, "rbCon"), Qt::LeftButton);
    type(child<QLineEdit>(&d, "edtCon"), "2");
    Msg::Script s;
    // The first question is answered No, the second Yes.
    s.answer(false).answer(true);
    click(&d, "btnYes");
    QCOMPARE(s.messages.size(), 1);
    QCOMPARE(s.messages[0].caption, QString("询问"));
    QCOMPARE(s.messages[0].icon, Msg::Icon::Question);
    // Findings are numbered in order: the unknown name, the constant condition, then the note on
    // conditions, which names [f1], the default target.
    QCOMPARE(s.last(), QString("发现以下问题：\n"
                               "1. 公式中的“f9”（第4个字符）既不是工资项目，也不是JJe、JSl或JJeJB，计算时该项目会被清空\n"
                               "2. 条件“2”不含任何项目，值总是2，只有值为1时条件才成立，这个公式永远不会被采用\n"
                               "3. 条件不成立时，[f1]基本工资保留原有的值（输入的值、上次计算的值或从上月结转来的值），"
                               "不会清零；要在条件不成立时得0，可去掉条件，把公式写成IIF(条件, 公式, 0)\n\n"
                               "仍要保存吗？"));
    // No: back in the editor, at the first finding.
    QVERIFY(d.isVisible());
    QCOMPARE(t.count("gzgs"), 0);
    QVERIFY(child<QRadioButton>(&d, "rbGs")->isChecked());
    QVERIFY(gs->hasFocus());
    // Caret 3 is the zero-based offset of f9 in "f3+f9", the 4th character the finding names.
    QCOMPARE(gs->cursorPosition(), 3);
    // Asked again; Yes: saved as written.
    click(&d, "btnYes");
    // The second question repeats the first word for word, then the save succeeds.
    QCOMPARE(s.texts().mid(1), (QStringList{s.texts().front(), "保存成功"}));
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // The constant condition keeps "2" as its description, as it has no code to replace.
    QCOMPARE(t.scalar("select gs||'|'||con||'|'||condesc from gzgs").toString(), QString("f3+f9|2|2"));
}

void WageFormsTest::editorRefusals()
{
    TestDb t;
    {
        // No items at all: nothing to compute.
        TfrmGzgsMdy d(t.db());
        showActive(&d);
        Msg::Script s;
        // The empty formula is refused first, before the missing target is looked at.
        click(&d, "btnYes");
        type(child<QLineEdit>(&d, "edtGs"), "JJe");
        click(&d, "btnYes");
        // With no items the target list is empty, so even a valid formula is refused.
        QCOMPARE(s.texts(), (QStringList{"公式不能为空", "请选择工资项目"}));
        QCOMPARE(s.messages[0].caption, QString("提示"));
        QCOMPARE(s.messages[0].icon, Msg::Icon::Error);
        // Escape rejects the dialog, and nothing is stored.
        QTest::keyClick(&d, Qt::Key_Escape);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(t.count("gzgs"), 0);
    }
}

void WageFormsTest::formulaListChecksAndCommands()
{
    TestDb t;
    seedItems(t, {"基本工资", "计件工资", "备注"}, 3);
    addFormula(t, "f2", "JJe");
    addFormula(t, "f1", "f2*0.1", "JSl>=100");
    addFormula(t, "f2", "(JJe*2"); // a second formula of f2
    addFormula(t, "f3", "1");
    TfrmGzgs w(t.session());
    showActive(&w);
    RecordSet *rs = w.formulas();
    QCOMPARE(column(rs, "xh"), (QStringList{"1", "2", "3", "4"}));
    // One check per formula in xh order; formula 4 targets 备注, a text item.
    QCOMPARE(column(rs, "jc"), (QStringList{"正确", "需要计算两次", "语法错误", "目标为文本型"}));
    QCOMPARE(column(rs, "xmname"), (QStringList{"计件工资", "基本工资", "计件工资", "备注"}));
    QCOMPARE(w.formulaGrid()->cellText(1, w.formulaGrid()->columnIndex("gsdesc")), QString("计件工资*0.1"));
    QCOMPARE(w.formulaGrid()->cellText(1, w.formulaGrid()->columnIndex("condesc")), QString("计件数量>=100"));
    // "(JJe*2" has six characters, so the error is placed at character 7, just past its end.
    QCOMPARE(w.findingsOf(3).front().text, QString("公式第7个字符有错：缺少“)”"));

    // Modify (double click): the target is chosen, the texts filled; the number stays.
    ModalScript m;
    Msg::Script s;
    m.on("TfrmGzgsMdy", [&](QDialog *d) {
        showActive(d);
        auto *gs = child<QLineEdit>(d, "edtGs");
        [&] {
            QCOMPARE(d->windowTitle(), QString("修改公式"));
            QCOMPARE(child<QComboBox>(d, "cboDest")->currentText(), QString("[f2]计件工资"));
            QCOMPARE(gs->text(), QString("(JJe*2"));
            gs->setFocus();
            QTest::keyClick(gs, Qt::Key_End);
            // Backspace removes the trailing 2, and "3)" closes the parenthesis.
            QTest::keyClick(gs, Qt::Key_Backspace);
            type(gs, "3)");
            click(d, "btnYes");
        }();
        return d->result();
    });
    s.answer(true);
    clickRow(w.formulaGrid(), 2, true);
    // The fixed formula still gets one question, because f2 already has formula 1.
    QCOMPARE(s.texts(), (QStringList{"发现以下问题：\n1. 项目[f2]计件工资已有序号更小的公式（序号1），计算时只用序号最小的"
                                     "那个公式，这个公式永远不会被采用\n\n仍要保存吗？",
                                     "保存成功"}));
    QCOMPARE(rs->currentRow(), 2);
    QCOMPARE(rs->value("xh").toInt(), 3);
    QCOMPARE(rs->value("gs").toString(), QString("(JJe*3)"));
    // The row keeps xh 3 and the new text, and its check now says it will not be used.
    QCOMPARE(rs->value("jc").toString(), QString("不会被采用"));

    // 增加公式 from the context menu of the grid.
    m.on("TfrmGzgsMdy", [&](QDialog *d) {
        showActive(d);
        [&] {
            QCOMPARE(d->windowTitle(), QString("增加公式"));
            type(child<QLineEdit>(d, "edtGs"), "JSl");
            click(d, "btnYes");
        }();
        return d->result();
    });
    // Clears the recorded messages, so the checks below see only those from the add.
    s.clear();
    s.answer(true); // [f1] has a formula already: this one is never used
    const QPoint at = w.formulaGrid()->visualRect(w.formulaGrid()->model()->index(0, 1)).center();
    // Sends the context menu event straight to the viewport, at row 0's cell.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, w.formulaGrid()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(w.formulaGrid()->viewport(), &menuEvent);
    QMenu *menu = w.popupMenu();
    QTRY_VERIFY(menu->isVisible());
    QStringList entries;
    for (QAction *a : menu->actions())
        entries << a->text();
    QCOMPARE(entries, (QStringList{"增加公式", "修改公式", "删除公式"}));
    // Down highlights the first entry, 增加公式, and Return runs it.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    // QTRY retries until the list shows the new xh 5, as the action runs from the menu.
    QTRY_COMPARE(column(rs, "xh"), (QStringList{"1", "2", "3", "4", "5"}));
    QCOMPARE(rs->currentRow(), 4);
    QCOMPARE(rs->value("fname").toString(), QString("f1"));
    QCOMPARE(rs->value("jc").toString(), QString("不会被采用"));

    // Delete: asked first; No keeps it.
    s.clear();
    // No to the first delete and Yes to the second, both on xh 2 in row 1.
    s.answer(false).answer(true);
    clickRow(w.formulaGrid(), 1);
    tool(w.toolBar(), "btnDelete");
    tool(w.toolBar(), "btnDelete");
    QCOMPARE(s.texts(), (QStringList{"确定要删除吗？", "确定要删除吗？"}));
    QCOMPARE(column(rs, "xh"), (QStringList{"1", "3", "4", "5"}));
    // Row 1 now holds xh 3 and stays current.
    QCOMPARE(rs->currentRow(), 1);
}

// The check column is worked out when the list is read; F5 and coming back to the window read
// it again, staying on the formula that was current.
void WageFormsTest::formulaListFollowsItemChanges()
{
    TestDb t;
    seedItems(t, {"基本工资", "计件工资", "奖金"});
    addFormula(t, "f2", "JJe");
    addFormula(t, "f1", "f3*0.1"); // f3 has no formula: its typed value is read
    QMdiArea area;
    area.resize(800, 500);
    auto *w = new TfrmGzgs(t.session());
    QMdiSubWindow *frame = area.addSubWindow(w);
    QMdiSubWindow *other = area.addSubWindow(new QLabel("另一个窗口"));
    showActive(&area);
    area.setActiveSubWindow(frame);
    RecordSet *rs = w->formulas();
    QCOMPARE(column(rs, "jc"), (QStringList{"正确", "正确"}));
    clickRow(w->formulaGrid(), 1);

    // Written to the database after the list was read.
    addFormula(t, "f3", "f2*0.5");
    QCOMPARE(column(rs, "jc"), (QStringList{"正确", "正确"})); // as read
    QTest::keyClick(w->formulaGrid(), Qt::Key_F5);
    // F5 rereads. Formula 2 reads f3, which now has formula 3 after it, and is flagged 需要计算两次.
    QCOMPARE(column(rs, "jc"), (QStringList{"正确", "需要计算两次", "正确"}));
    // The current row stays on xh 2 across the reread.
    QCOMPARE(rs->value("xh").toInt(), 2);

    // An item deleted in another window (工资项目定义): back in the list, the formula that
    // reads it says so.
    area.setActiveSubWindow(other);
    // Item 3 is removed while the other subwindow is active, so the list is reread only on coming
    // back.
    WageItems::remove(t.db(), WageItems::find(t.db(), 3));
    area.setActiveSubWindow(frame);
    // Formula 3, whose target was f3, no longer appears, and formula 2 now reads an unknown name.
    QCOMPARE(column(rs, "jc"), (QStringList{"正确", "未知名称"}));
    QCOMPARE(rs->value("xh").toInt(), 2);

    // Or while the main window was behind a dialog or another program.
    QWidget dialog;
    // Activating a separate top-level window takes activation from the whole area.
    showActive(&dialog);
    t.exec("update gzgs set gs='JSl' where xh=2");
    showActive(&area);
    // Activating the area again rereads, so formula 2, now JSl, checks correct.
    QCOMPARE(column(rs, "jc"), (QStringList{"正确", "正确"}));
}

QTEST_MAIN(WageFormsTest)
#include "tst_wageforms.moc"
