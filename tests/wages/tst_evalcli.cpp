/*
 * Runs the command line's eval command as a separate process and checks what it prints: one
 * expression from the arguments, failures with their exit codes, and one result per line read from
 * standard input. runCli puts eval in front of the given arguments, passes the system environment
 * and feeds any input bytes to standard input. Each test compares standard output, standard error
 * and the exit code.
 */
#include "tests/support/CliRun.h"

#include <QTest>

namespace {

Cli::Result runCli(const QStringList &args, const QByteArray &input = QByteArray())
{
    return Cli::run(QStringList{QStringLiteral("eval")} + args, QProcessEnvironment::systemEnvironment(), input);
}

} // namespace

class EvalCliTest : public QObject {
    Q_OBJECT

private slots:
    void singleExpression_data();
    void singleExpression();
    void failures_data();
    void failures();
    void linesFromStandardInput();
};

void EvalCliTest::singleExpression_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    QTest::newRow("number") << QStringList{"7/2"} << "3.5\n";
    // --var takes NAME=number either as the next argument or joined to the option by =.
    QTest::newRow("variables") << QStringList{"--var", "f3=2000", "--var=JJe=1234.5", "f3*0.05+JJe"}
                               << "1334.5\n";
    QTest::newRow("variables are floats") << QStringList{"--var", "x=7", "x/2"} << "3.5\n";
    QTest::newRow("-0 prints 0") << QStringList{"-0.0"} << "0\n";
    // Results show at most 15 significant digits, so 2/3 ends in ...667.
    QTest::newRow("15 digits") << QStringList{"2/3"} << "0.666666666666667\n";
    QTest::newRow("boolean") << QStringList{"false"} << "FALSE\n";
    QTest::newRow("string") << QStringList{"\"甲\"+\"乙\""} << "甲乙\n";
    QTest::newRow("null") << QStringList{"NULL"} << "\n";
    // -- ends the options, so --2 is read as an expression: minus minus two.
    QTest::newRow("after --") << QStringList{"--", "--2"} << "2\n";
    // f1 is never given, yet the row passes because IIF evaluates only the branch taken: 0 + 2 +
    // 2.68 = 4.68.
    QTest::newRow("functions") << QStringList{"--var", "f2=0", "IIF(f2=0, 0, f1/f2) + MAX(1, 2) + ROUND(2.675, 2)"}
                               << "4.68\n";
    // --ytd f6=24000 supplies YTD(f6) and --ytdn 3 supplies YTDN. TAX(24000 + 12000 − 15000) is
    // TAX(21000) = 630, and less YTD(f9) = 420 it gives 210.
    QTest::newRow("year to date")
        << QStringList{"--ytd", "f6=24000", "--var", "f6=12000", "--ytdn", "3", "--ytd", "f9=420",
                       "MAX(0, TAX(YTD(f6)+f6 - 5000*YTDN) - YTD(f9))"}
        << "210\n";
    // 5790 is 10 % of 60000 less 210.
    QTest::newRow("bonus tax, delivered table") << QStringList{"TAXB(60000)"} << "5790\n";
}

void EvalCliTest::singleExpression()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    const Cli::Result r = runCli(args);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, out);
    QCOMPARE(r.exitCode, 0);
}

void EvalCliTest::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    // Failures in evaluating exit with 1 and name the 1-based character position; malformed
    // options and arguments exit with 2.
    QTest::newRow("division by zero")
        << QStringList{"--var", "f1=1", "--var", "f2=0", "f1/f2"} << 1 << "ERROR: 第3个字符：除数为零\n";
    QTest::newRow("variable not given") << QStringList{"f1+1"} << 1 << "ERROR: 第1个字符：未知的名称“f1”\n";
    QTest::newRow("no expression") << QStringList{} << 2 << "ERROR: 缺少表达式\n";
    QTest::newRow("variable not a number")
        << QStringList{"--var", "f1=abc", "f1"} << 2 << "ERROR: 变量应写成 NAME=数字：f1=abc\n";
    QTest::newRow("unknown option") << QStringList{"--x", "1"} << 2 << "ERROR: 未知选项 --x\n";
    QTest::newRow("YTD not given") << QStringList{"YTD(f6)+1"} << 1 << "ERROR: 第1个字符：未知的名称“YTD(f6)”\n";
    QTest::newRow("--ytd not a number")
        << QStringList{"--ytd", "f6=x", "YTD(f6)"} << 2 << "ERROR: --ytd 应写成 fN=数字：f6=x\n";
    QTest::newRow("--ytdn 0") << QStringList{"--ytdn", "0", "YTDN"} << 2 << "ERROR: --ytdn 应为不小于1的整数：0\n";
    // Only the ERROR: prefix is checked for this row.
    QTest::newRow("no database in --dir") << QStringList{"--dir", "/nonexistent", "TAX(1)"} << 1 << "ERROR: ";
}

void EvalCliTest::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    const Cli::Result r = runCli(args);
    QCOMPARE(r.out, QString());
    // err is matched as a prefix, which lets the --dir row check only the start; standard output
    // must stay empty on failure.
    QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
    QCOMPARE(r.exitCode, exitCode);
}

void EvalCliTest::linesFromStandardInput()
{
    // - reads expressions from standard input, one per line; a CRLF ending is accepted and the
    // last line needs no newline. A failing line, the blank one included, prints its error on
    // standard output in its place and later lines still run, so the exit code stays 0.
    const Cli::Result r = runCli({"--var", "JSl=150", "-"}, "1+1\n(1\nJSl>=100\r\n\n2*3");
    QCOMPARE(r.out, QStringLiteral("2\n"
                                   "ERROR: 第3个字符：缺少“)”\n"
                                   "1\n"
                                   "ERROR: 第1个字符：表达式为空\n"
                                   "6\n"));
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
}

QTEST_GUILESS_MAIN(EvalCliTest)
#include "tst_evalcli.moc"
