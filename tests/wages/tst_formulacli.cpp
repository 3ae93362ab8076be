// jjgz-cli formulas over a database made for the test.

#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"
#include "tests/wages/WageFixture.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Puts the formulas subcommand in front of the given options, runs the command line, and returns
// its output, error text and exit code.
Cli::Result formulas(const QStringList &args)
{
    return Cli::run(QStringList{QStringLiteral("formulas")} + args);
}

// Sets up two formulas over three items: f2 has no condition, and f1 reads f3 under the condition
// JSl>=100, while no f3 formula exists yet.
void seed(TestDb &t)
{
    addItems(t, {"基本工资", "计件工资", "奖金"});
    addFormula(t, "f2", "JJe");
    addFormula(t, "f1", "f3*0.1", "JSl>=100");
}

} // namespace

class FormulaCliTest : public QObject {
    Q_OBJECT

private slots:
    void warningsOnly();
    void errorsExitWithOne();
    void failures();
};

// The run prints this note under f1 because f1 has a condition, so the tests append it after f1's
// own lines.
const QString kKeepsF1 = QStringLiteral(
    "\t条件不成立时保留原值：条件不成立时，[f1]基本工资保留原有的值（输入的值、上次计算的值或从上月结转来的值），"
    "不会清零；要在条件不成立时得0，可去掉条件，把公式写成IIF(条件, 公式, 0)\n");

void FormulaCliTest::warningsOnly()
{
    TestDb t;
    seed(t);
    // A note alone is no problem.
    const Cli::Result note = formulas({"--dir", t.dir()});
    // A note alone does not count as a problem, so the summary reads 0 of 2 and the exit code is
    // 0.
    QCOMPARE(note.out, "1\tf2\tJJe\t\n\t正确\n2\tf1\tf3*0.1\tJSl>=100\n" + kKeepsF1 + "共2个公式，0个有问题\n");
    QCOMPARE(note.exitCode, 0);

    addFormula(t, "f3", "f2*0.5"); // f1 reads f3, now calculated after it
    const Cli::Result r = formulas({"--dir", t.dir()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out,
             QStringLiteral(
                 "1\tf2\tJJe\t\n"
                 "\t正确\n"
                 "2\tf1\tf3*0.1\tJSl>=100\n"
                 "\t需要计算两次：公式读取的[f3]奖金排在[f1]基本工资之后，计算时只能取到它上次的值，需要计算两次\n") +
                 kKeepsF1 + QStringLiteral("3\tf3\tf2*0.5\t\n\t正确\n共3个公式，1个有问题\n"));
    // The calculate-twice warning counts f1 as a problem in the summary, yet the exit code stays
    // 0.
    QCOMPARE(r.exitCode, 0);
}

void FormulaCliTest::errorsExitWithOne()
{
    TestDb t;
    seed(t);
    addFormula(t, "f3", "(f1+f7", "0");
    const Cli::Result r = formulas({"--dir", t.dir()});
    // section('\n', 5) skips five lines: f2's two lines and f1's three, which are its header, the
    // calculate-twice warning and the note. What remains is f3's block and the summary.
    QCOMPARE(r.out.section('\n', 5),
             QStringLiteral("3\tf3\t(f1+f7\t0\n"
                            "\t语法错误：公式第7个字符有错：缺少“)”\n"
                            "\t条件永不成立：条件“0”不含任何项目，值总是0，只有值为1时条件才成立，这个公式永远不会被采用\n"
                            "\t条件不成立时保留原值：条件不成立时，[f3]奖金保留原有的值（输入的值、上次计算的值或从上月"
                            "结转来的值），不会清零；要在条件不成立时得0，可去掉条件，把公式写成IIF(条件, 公式, 0)\n"
                            "共3个公式，2个有问题\n"));
    // A syntax error or a condition that is never true makes the run exit with 1, unlike warnings.
    QCOMPARE(r.exitCode, 1);

    // So is a formula that fails for every worker.
    t.exec("update gzgs set gs='f1/0', con='' where xh=3");
    const Cli::Result byZero = formulas({"--dir", t.dir()});
    QVERIFY2(byZero.out.contains("\t除数为0：公式第3个字符处的除数总是0，计算总是失败，计算时该项目会被清空\n"),
             qPrintable(byZero.out));
    QCOMPARE(byZero.exitCode, 1);

    // An unknown name alone is enough.
    t.exec("update gzgs set gs='f1+F7', con='' where xh=3");
    // Positions count from 1, so F7 in f1+F7 is reported at the fourth character.
    const Cli::Result unknown = formulas({"--dir", t.dir()});
    QVERIFY2(unknown.out.contains("\t未知名称：公式中的“F7”（第4个字符）"), qPrintable(unknown.out));
    QCOMPARE(unknown.exitCode, 1);
}

void FormulaCliTest::failures()
{
    QTemporaryDir empty;
    // An empty temporary folder holds no database: the error goes to stderr, nothing goes to
    // stdout, and the exit code is 1.
    const Cli::Result noDb = formulas({"--dir", empty.path()});
    QVERIFY2(noDb.err.startsWith("ERROR: "), qPrintable(noDb.err));
    QCOMPARE(noDb.out, QString());
    QCOMPARE(noDb.exitCode, 1);
    const Cli::Result wrong = formulas({"--bogus"});
    QVERIFY2(wrong.err.startsWith("ERROR: 未知选项 --bogus"), qPrintable(wrong.err));
    // An unknown option exits with 2, which keeps it apart from the exit code 1 used for database
    // or formula failures.
    QCOMPARE(wrong.exitCode, 2);
    const Cli::Result help = formulas({"--help"});
    QVERIFY2(help.out.contains("jjgz-cli formulas [--dir DIR]"), qPrintable(help.out));
    QCOMPARE(help.exitCode, 0);
}

QTEST_GUILESS_MAIN(FormulaCliTest)
#include "tst_formulacli.moc"
