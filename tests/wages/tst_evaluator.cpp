/*
 * Checks the wage expression language directly: values and kinds of results, operator precedence
 * and grouping, the built-in functions, failures with their character positions, and how variables
 * are asked for. row() builds data rows with text, variables and expected value; values() fetches
 * and evaluates them, and precedence() and functions() reuse it because their tables have the same
 * columns. Later tests compare the compiled fast evaluation with evaluateByGeneralRules and with
 * BoundExpression, which reads values at given places of a longer line of numbers; results and
 * failure positions must match. describe and toString let QTest print a Value when a comparison
 * fails.
 */
#include "wages/Expression.h"

#include <QTest>
#include <cmath>
#include <limits>
#include <stdexcept>

// Lets Value serve as a column type in QTest data rows and in QFETCH.
Q_DECLARE_METATYPE(Value)

QByteArray describe(const Value &v)
{
    // The list is indexed by the number of the Kind enumerator, so it must follow the order of
    // Value::Kind.
    static const char *const kinds[] = {"Null", "Integer", "Float", "Boolean", "String", "Date"};
    return QByteArray(kinds[int(v.kind())]) + '(' + v.displayText().toUtf8() + ')';
}

char *toString(const Value &v)
{
    // QTest frees the text returned by toString with delete[], hence the copy made by qstrdup.
    return qstrdup(describe(v).constData());
}

namespace {

// Numbers become floating-point values as the wage sheet supplies them.
VariableLookup lookupOf(const QVariantMap &vars)
{
    // A name missing from the map gives nullopt, which evaluation reports as an unknown name.
    // Strings and dates keep their kind, but every other entry, integers included, becomes a
    // Float. So 150 arrives as 150.0, and an Integer result has to come from the expression
    // itself.
    return [vars](const QString &name) -> std::optional<Value> {
        const auto it = vars.find(name);
        if (it == vars.end())
            return std::nullopt;
        if (it->typeId() == QMetaType::QString)
            return Value(it->toString());
        if (it->typeId() == QMetaType::QDate)
            return Value(it->toDate());
        return Value(it->toDouble());
    };
}

// The tag names the row in test output; the text is what gets evaluated.
void row(const char *tag, const QString &text, const Value &expected, const QVariantMap &vars = {})
{
    QTest::newRow(tag) << text << vars << expected;
}

// Uses the expression itself as the row's tag.
void row(const char *text, const Value &expected, const QVariantMap &vars = {})
{
    row(text, QString::fromUtf8(text), expected, vars);
}

void compareValue(const Value &actual, const Value &expected)
{
    // Two Floats are compared through QCOMPARE on doubles, which allows a relative tolerance; any
    // other pair must compare equal as Values.
    if (expected.kind() == Value::Kind::Float && actual.kind() == Value::Kind::Float)
        QCOMPARE(actual.floating(), expected.floating());
    else
        QCOMPARE(actual, expected);
}

} // namespace

class EvaluatorTest : public QObject {
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void precedence_data();
    void precedence();
    void functions_data();
    void functions();
    void failures_data();
    void failures();
    void onlyTheChosenBranchRuns();
    void namesOfFunctions();
    void taxByTheTablesGiven();
    void lookupAskedOncePerNamePerEvaluation();
    void failingLookupFailsEvaluation();
    void compiledFormWithValuesByIndex();
    void shortcutAgreesWithGeneralRules_data();
    void shortcutAgreesWithGeneralRules();
    void parametersBoundAsNumbers_data();
    void parametersBoundAsNumbers();
    void conditionHoldsOnlyForOne_data();
    void conditionHoldsOnlyForOne();
    void displayText_data();
    void displayText();
};

void EvaluatorTest::values_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("vars");
    QTest::addColumn<Value>("expected");

    // What the wage calculation relies on.
    row("quantity 150 reaches 100", "JSl>=100", Value(1), {{"JSl", 150}});
    row("quantity 99.5 does not", "JSl>=100", Value(0), {{"JSl", 99.5}});
    row("f3*0.05+JJe", Value(1334.5), {{"f3", 2000}, {"JJe", 1234.5}});
    row("10 DIV 3", Value(3));
    row("10 MOD 3", Value(1));
    row("7/2", Value(3.5));
    row("2^3", Value(8.0));
    row("two true comparisons add up to 2", "(f1>0)+(f2>0)", Value(2), {{"f1", 1}, {"f2", 3}});
    row("NOT (f1>0) with f1 = 0", "NOT (f1>0)", Value(1), {{"f1", 0}});
    row("NOT (f1>0) with f1 < 0", "NOT (f1>0)", Value(1), {{"f1", -2}});
    row("NOT (f1>0) with f1 > 0", "NOT (f1>0)", Value(0), {{"f1", 0.5}});
    row("f1>100 AND f2<5", Value(1), {{"f1", 150}, {"f2", 3}});
    row("f1>100 OR f2<5", Value(0), {{"f1", 50}, {"f2", 7}});

    // DIV and MOD truncate toward zero; the remainder takes the dividend's sign.
    row("-7 DIV 2", Value(-3));
    row("-7 MOD 2", Value(-1));
    row("7 MOD -2", Value(1));
    // Both operands are truncated first, so 7.9 DIV 2.9 becomes 7 DIV 2 = 3, where 7.9 / 2.9
    // truncated would be 2.
    row("7.9 DIV 2.9", Value(3));
    row("6 AND 3", Value(2));
    row("6 OR 3", Value(7));
    row("6 XOR 3", Value(5));
    row("1 SHL 4", Value(16));
    // SHR shifts in zeros, so -1 moved 63 places leaves 1; a shift by 64 gives 0.
    row("-1 SHR 63", Value(1));
    row("1 SHL 64", Value(0));
    row("~5", Value(-6));

    // Lexical forms.
    row("$FF + $a", Value(265));
    // $ marks hexadecimal; eight hex digits still make an Integer, while nine are refused among
    // the failures.
    row("$FFFFFFFF", Value(qint64(4294967295LL)));
    row("1.25", Value(1.25));
    row("PI", Value(M_PI));
    row("-pi", Value(-M_PI));
    row("true", Value(true));
    row("FaLsE", Value(false));
    row("NULL", Value());
    row("Unassigned", Value());
    row("\"a\"\"b\"", Value(QStringLiteral("a\"b")));
    row("'it''s'", Value(QStringLiteral("it's")));
    // Quoted text that is a valid date becomes a Date, with either separator; an impossible day
    // such as February 30 stays a String.
    row("'2015/1/3'", Value(QDate(2015, 1, 3)));
    row("'2015-12-31'", Value(QDate(2015, 12, 31)));
    row("not a date", "'2015/2/30'", Value(QStringLiteral("2015/2/30")));
    // Both {...} and // to the end of the line are comments.
    row("comments", "1 {note} + // rest of line\n2", Value(3));
    row("operator words in any case", "f1 and f2 Or 0", Value(1), {{"f1", 1}, {"f2", 1}});
    row("Chinese name", "工龄*2", Value(6.0), {{"工龄", 3}});
    row("full-width space", "1\u3000+\u30001", Value(2));
    // Names are case-sensitive: JJe is 3 and jje 2, so the result is 1.0.
    row("names keep their case", "JJe-jje", Value(1.0), {{"JJe", 3}, {"jje", 2}});
    // An integer literal beyond the 64-bit range becomes a Float.
    row("99999999999999999999", Value(1e20));
    // Spaces inside brackets are dropped, so [ 养老个人比例 ] is looked up as [养老个人比例]: MIN(MAX(3000,
    // 4000), 20000) × 0.08 = 320.
    row("parameters", "MIN(MAX(f3, [社保基数下限]), [社保基数上限]) * [ 养老个人比例 ]", Value(320.0),
        {{"f3", 3000}, {"[社保基数下限]", 4000}, {"[社保基数上限]", 20000}, {"[养老个人比例]", 0.08}});
    // [f1] and f1 are separate names: 3 − 2 = 1.
    row("a parameter named like an item", "[f1]-f1", Value(1.0), {{"f1", 2}, {"[f1]", 3}});

    // Other kinds in operators.
    row("TRUE+1", Value(2));
    // NULL counts as 0 in arithmetic and in NOT.
    row("NULL+1", Value(1));
    row("NOT NULL", Value(1));
    // Integer overflow turns the result into a Float instead of wrapping.
    row("9223372036854775807+1", Value(9223372036854775808.0));
    row("\"甲\"+\"乙\"", Value(QStringLiteral("甲乙")));
    row("\"a\"<\"b\"", Value(1));
    row("\"a\"=\"A\"", Value(0));
    row("'2015/1/31'+1", Value(QDate(2015, 2, 1)));
    // Date minus date is an Integer count of days, and a date plus or minus a whole number is a
    // Date; February 2015 has 28 days.
    row("'2015/3/1'-'2015/2/1'", Value(28));
    row("'2015/3/1'-1.0", Value(QDate(2015, 2, 28)));
    row("'2015/1/3'<'2015/1/4'", Value(1));
    row("string variable", "s+\"!\"", Value(QStringLiteral("hi!")), {{"s", QStringLiteral("hi")}});
    row("date variable", "d+2", Value(QDate(2015, 1, 5)), {{"d", QDate(2015, 1, 3)}});
}

void EvaluatorTest::values()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, vars);
    QFETCH(Value, expected);
    compareValue(Evaluate(text, lookupOf(vars)), expected);
}

// Each row can only come out right when the operators bind at the levels of the table:
// the wrong grouping gives a different value.
void EvaluatorTest::precedence_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("vars");
    QTest::addColumn<Value>("expected");

    // If OR bound tighter, (1 OR 1) XOR 1 would give 0 instead of 1 OR (1 XOR 1) = 1.
    row("1 OR 1 XOR 1", Value(1));  // OR < XOR
    row("1 XOR 1 AND 0", Value(1)); // XOR < AND
    row("1 AND 2 = 2", Value(1));   // AND < =
    row("1 = 2 <> 2", Value(0));    // = < <>
    row("1 <> 2 < 3", Value(0));    // <> < <
    row("2 < 3 <= 3", Value(0));    // < < <=
    row("0 <= 0 > 1", Value(1));    // <= < >
    row("1 > 2 >= 3", Value(1));    // > < >=
    row("4 >= 1 SHL 2", Value(1));  // >= < SHL
    row("1 SHL 1 + 1", Value(4));   // SHL < +
    row("1 + 2 * 3", Value(7));     // + < *
    row("3*5 DIV 2", Value(6));     // * < DIV
    row("2 * 5 MOD 3", Value(4));   // * < MOD
    row("NOT 0 DIV 2", Value(0));   // DIV < NOT
    row("~2 DIV 2", Value(-1));     // DIV < ~
    // Prefix minus applies after ^: -(2^2) = -4, not (-2)^2 = 4.
    row("-2^2", Value(-4.0));       // prefix - < ^
    row("NOT 1^0", Value(0));       // NOT < ^
    // ~ applies to 2^2 = 4, giving -5.
    row("~2^2", Value(-5));         // ~ < ^
    row("2^-1", Value(0.5));        // a prefix operator may follow ^
    row("(1 + 2) * 3", Value(9));

    // Left grouping within a level.
    row("10-4-3", Value(3));
    row("10-4+3", Value(9));
    row("64/4/2", Value(8.0));
    row("10 DIV 3 / 2", Value(1.5));
    row("20 MOD 7 DIV 2", Value(3));
    // 3 > 2 gives 1, then 1 > 1 gives 0.
    row("3 > 2 > 1", Value(0));
    row("1 SHL 2 SHL 3", Value(32));
    // ^ groups from the left too: (2^3)^2 = 64, where right grouping would give 512.
    row("2^3^2", Value(64.0));

    // The same levels with variables, so that the compiled code runs and not constant folding.
    const QVariantMap v{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 5}, {"z", 0}};
    row("vars: + < *", "a + b * c", Value(7.0), v);
    row("vars: * < DIV", "c*d DIV b", Value(6.0), v);
    row("vars: * < MOD", "b * d MOD c", Value(4.0), v);
    row("vars: - prefix < ^", "-b^b", Value(-4.0), v);
    row("vars: NOT < ^", "NOT a^z", Value(0), v);
    row("vars: OR < XOR", "a OR a XOR a", Value(1), v);
    row("vars: AND < =", "a AND b = b", Value(1), v);
    row("vars: >= < SHL", "d >= a SHL b", Value(1), v);
    row("vars: left grouping", "d-b-a", Value(2.0), v);
    row("vars: / left grouping", "d/b/b", Value(1.25), v);
    row("vars: ^ left grouping", "b^c^b", Value(64.0), v);
    row("vars: comparison chain", "c > b > a", Value(0), v);
}

void EvaluatorTest::precedence()
{
    values();
}

void EvaluatorTest::functions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("vars");
    QTest::addColumn<Value>("expected");

    // MIN, MAX: integers stay integers; a floating-point argument makes the result one.
    row("MIN(3, 1, 2)", Value(1));
    row("max(f1, 2.5)", Value(3.0), {{"f1", 3}});
    row("MIN(2, 2.5)", Value(2.0));
    row("MAX(7)", Value(7));
    row("MIN(TRUE)", Value(1));
    // MAX(0, 80 − 100) is 0.0 rather than 0 because f1 arrives as a Float.
    row("MAX(0, f1-100) as in a top-up", "MAX(0, f1-100)", Value(0.0), {{"f1", 80}});
    row("ABS(-5)", Value(5));
    row("ABS(f1)", Value(2.5), {{"f1", -2.5}});

    // ROUND is the money rounding: 15 significant digits, then half away from zero.
    row("ROUND(2.675, 2)", Value(2.68));
    row("ROUND(f1*0.1, 2)", Value(29.17), {{"f1", 291.65}});
    row("ROUND(-2.5, 0)", Value(-3.0));
    // Negative places round left of the point: 125 to the nearest ten is 130, the half going away
    // from zero.
    row("ROUND(125, -1)", Value(130.0));
    row("ROUND(1234567.891, -6)", Value(1000000.0));

    // IIF: the condition holds only when it is 1.
    row("IIF(f2=0, 0, f1/f2) with f2 = 0", "IIF(f2=0, 0, f1/f2)", Value(0), {{"f1", 10}, {"f2", 0}});
    row("IIF(f2=0, 0, f1/f2) with f2 = 4", "IIF(f2=0, 0, f1/f2)", Value(2.5), {{"f1", 10}, {"f2", 4}});
    // 2 is not 1, so the condition fails and the else branch is taken.
    row("IIF(2, 1, 0)", Value(0));
    row("IIF(TRUE, 1, 0)", Value(1));
    row("nested IIF", "IIF(f1>100, IIF(f1>200, 3, 2), 1)", Value(2), {{"f1", 150}});
    row("IIF inside arithmetic", "10 + IIF(f1>0, f1, -f1) * 2", Value(16.0), {{"f1", -3}});
    row("a string branch", "iif(1, \"甲\", 2)", Value(QStringLiteral("甲")));

    // TAX by the cumulative table, bounds inclusive; TAXB banded by a twelfth.
    row("TAX(36000)", Value(1080.0));
    row("TAX(36000.01)", Value(1080.0));
    row("TAX(144000)", Value(11880.0));
    row("TAX(1000000)", Value(268080.0));
    row("TAX(0)", Value(0.0));
    row("TAX(-500)", Value(0.0));
    // The result is given to the cent: 3 % of 12345.68 is 370.3704, which becomes 370.37.
    row("TAX(f1) of 12345.678 taxed as 12345.68", "TAX(f1)", Value(370.37), {{"f1", 12345.678}});
    row("TAXB(36000)", Value(1080.0));
    // TAXB picks the band by a twelfth of the amount. 36000 / 12 = 3000 stays in the 3 % band.
    // 36000.01 moves the whole amount to 10 % less 210, giving 3390.
    row("TAXB(36000.01)", Value(3390.0));
    row("TAXB(120000)", Value(11790.0));
    row("TAXB(-1)", Value(0.0));

    // YTD and YTDN are variables the caller supplies.
    row("YTD(f6)+f6", Value(105.0), {{"YTD(f6)", 100}, {"f6", 5}});
    row("ytdn*5000", Value(15000.0), {{"YTDN", 3}});
    row("ytd ( f6 )", Value(7.0), {{"YTD(f6)", 7}});
}

void EvaluatorTest::functions()
{
    values();
}

void EvaluatorTest::failures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("vars");
    QTest::addColumn<int>("position");

    // position is the 1-based character where the failure is reported; one past the end, such as 6
    // for the five-character (f1+2, means the text stopped too early.
    const QVariantMap f1f2{{"f1", 5}, {"f2", 0}};
    QTest::newRow("missing )") << "(f1+2" << f1f2 << 6;
    QTest::newRow("extra )") << "f1+2)" << f1f2 << 5;
    QTest::newRow("no right operand") << "f1+" << f1f2 << 4;
    QTest::newRow("no left operand") << "*2" << f1f2 << 1;
    // There is no unary plus.
    QTest::newRow("unary plus") << "+5" << f1f2 << 1;
    QTest::newRow("no operator") << "f1 f2" << f1f2 << 4;
    QTest::newRow("empty") << "" << f1f2 << 1;
    QTest::newRow("only a comment") << " // nothing" << f1f2 << 1;
    QTest::newRow("f1/f2 with f2 = 0") << "f1/f2" << f1f2 << 3;
    QTest::newRow("constant 1/0") << "1/0" << f1f2 << 2;
    QTest::newRow("DIV 0") << "5 DIV f2" << f1f2 << 3;
    // 0.5 truncates to 0, so MOD by it is a division by zero.
    QTest::newRow("MOD truncated to 0") << "5 MOD 0.5" << f1f2 << 3;
    // The least 64-bit integer divided by -1 has no Integer result, and DIV fails here rather than
    // giving a Float.
    QTest::newRow("DIV overflow") << "(-9223372036854775807-1) DIV -1" << f1f2 << 26;
    QTest::newRow("integer range") << "99999999999999999999 DIV 1" << f1f2 << 22;
    QTest::newRow("no such function") << "f1+abz(f2)" << f1f2 << 4;
    QTest::newRow("function without (") << "f1+TAX" << f1f2 << 4;
    QTest::newRow("MIN()") << "MIN()" << f1f2 << 1;
    QTest::newRow("ABS of two") << "2*ABS(1, 2)" << f1f2 << 3;
    QTest::newRow("ROUND of one") << "ROUND(f1)" << f1f2 << 1;
    QTest::newRow("ROUND of three") << "ROUND(f1, 2, 3)" << f1f2 << 1;
    QTest::newRow("IIF of two") << "IIF(f1>0, 1)" << f1f2 << 1;
    QTest::newRow("IIF of four") << "IIF(f1>0, 1, 2, 3)" << f1f2 << 1;
    QTest::newRow("YTD of a sum") << "YTD(f1+1)" << f1f2 << 7;
    QTest::newRow("YTD of a number") << "YTD(3)" << f1f2 << 5;
    QTest::newRow("YTD of two") << "YTD(f1, f2)" << f1f2 << 1;
    QTest::newRow("YTDN()") << "YTDN()" << f1f2 << 1;
    QTest::newRow("missing ) after arguments") << "MAX(1, 2" << f1f2 << 9;
    QTest::newRow("empty argument") << "MAX(1, )" << f1f2 << 8;
    QTest::newRow("comma outside a function") << "1, 2" << f1f2 << 2;
    QTest::newRow("comma in brackets") << "(1, 2)" << f1f2 << 3;
    QTest::newRow("ROUND to half a decimal") << "ROUND(f1, 0.5)" << f1f2 << 1;
    QTest::newRow("ROUND to 7 decimals") << "ROUND(f1, 7)" << f1f2 << 1;
    QTest::newRow("TAX of a string") << "1+TAX(\"a\")" << f1f2 << 3;
    QTest::newRow("MIN of a string") << "MIN(f1, \"a\")" << f1f2 << 1;
    // 13 is the / in the branch that is taken.
    QTest::newRow("the taken branch fails") << "IIF(f2=0, f1/f2, 0)" << f1f2 << 13;
    // F1 differs from f1 only in case, and that makes it unknown.
    QTest::newRow("unknown name") << "F1+1" << f1f2 << 1;
    QTest::newRow("assignment") << "f1 := 2" << f1f2 << 4;
    QTest::newRow("statements") << "1; 2" << f1f2 << 2;
    QTest::newRow("unterminated string") << "1+\"abc" << f1f2 << 3;
    QTest::newRow("unterminated comment") << "1 { note" << f1f2 << 3;
    QTest::newRow("bare $") << "$+1" << f1f2 << 1;
    QTest::newRow("9 hex digits") << "$123456789" << f1f2 << 1;
    QTest::newRow("string * number") << "\"a\"*2" << f1f2 << 4;
    QTest::newRow("string + number") << "\"a\"+1" << f1f2 << 4;
    QTest::newRow("string = number") << "\"1\"=1" << f1f2 << 4;
    QTest::newRow("negated string") << "-\"a\"" << f1f2 << 1;
    QTest::newRow("date * 2") << "'2015/1/1'*2" << f1f2 << 11;
    QTest::newRow("date + half day") << "'2015/1/1' + 0.5" << f1f2 << 12;
    QTest::newRow("date out of range") << "'9999/12/31'+1" << f1f2 << 13;
    QTest::newRow("overflowing power") << "9^999" << f1f2 << 2;
    QTest::newRow("0^-1") << "0^-1" << f1f2 << 2;
    // A negative base with a fractional exponent has no real result.
    QTest::newRow("no real root") << "(0-8)^(1/3)" << f1f2 << 6;
    QTest::newRow("parameter without ]") << "f1*[养老个人比例" << f1f2 << 4;
    QTest::newRow("empty parameter name") << "f1+[ ]" << f1f2 << 4;
    QTest::newRow("[ inside a parameter") << "[a[b]" << f1f2 << 3;
    // A parameter missing from the lookup fails at its own position, 6.
    QTest::newRow("parameter without a value") << "f1*2+[最低工资标准]" << f1f2 << 6;
    QTest::newRow("YTD of a parameter") << "YTD([a])" << f1f2 << 5;
    // With 200 nested brackets the 101st fails, so at most 100 levels are accepted.
    QTest::newRow("nested too deep") << QString(200, u'(') + u'1' + QString(200, u')') << f1f2 << 101;
}

void EvaluatorTest::failures()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, vars);
    QFETCH(int, position);
    try {
        const Value v = Evaluate(text, lookupOf(vars));
        QFAIL(qPrintable(QStringLiteral("evaluated to %1").arg(v.displayText())));
    } catch (const EvalError &e) {
        QCOMPARE(e.position(), position);
        // The message begins with the position in the same form the command line prints.
        QVERIFY(e.message().startsWith(QStringLiteral("第%1个字符：").arg(position)));
    }
}

void EvaluatorTest::onlyTheChosenBranchRuns()
{
    // Compiled code, fast and general alike: the branch not taken divides by zero.
    const Expression e(QStringLiteral("IIF(f2=0, 0, f1/f2)"));
    // variables() lists names in order of first appearance, and a span of doubles is matched to it
    // by index: f2 = 0, f1 = 10.
    QCOMPARE(e.variables(), (QStringList{"f2", "f1"}));
    const std::vector<double> zero{0, 10};
    QCOMPARE(e.evaluate(std::span<const double>(zero)), Value(0));
    QCOMPARE(e.evaluateByGeneralRules(std::span<const double>(zero)), Value(0));

    // A name nobody gives a value for fails only where the code reads it.
    const VariableLookup onlyF2 = lookupOf({{"f2", 0}});
    // f1 is never asked for, because its branch is not taken.
    QCOMPARE(e.evaluate(onlyF2), Value(0));
    try {
        Evaluate(QStringLiteral("IIF(f2=0, f1, 0)"), onlyF2);
        QFAIL("f1 has no value");
    } catch (const EvalError &err) {
        // 11 is where f1 stands in the text.
        QCOMPARE(err.position(), 11);
        QVERIFY(err.reason().contains("f1"));
    }

    // A failure counts as certain when the branch that has it is always taken, or both have one.
    const struct {
        const char *text;
        bool certain;
    } cases[] = {{"IIF(f1>0, 1/0, 2)", false},
                 {"IIF(f1>0, 1/0, 2*\"a\")", true},
                 {"IIF(1, f1/0, 2)", true},
                 {"IIF(0, f1/0, 2)", false},
                 {"IIF(f1>0, 1, 2)/0", true},
                 {"IIF(\"a\"*2, 1, 2)", true}};
    // certainFailure decides without any values whether evaluation must fail. 1/0 in a branch that
    // may not run is not certain. A constant true condition, failures in both branches, or a
    // failing outer step or condition are certain.
    for (const auto &c : cases)
        QVERIFY2(Expression(QString::fromUtf8(c.text)).certainFailure().has_value() == c.certain, c.text);
}

void EvaluatorTest::namesOfFunctions()
{
    // YTD of an item is one variable named by the normalised call. YTD(f6) is listed once although
    // it occurs twice, and lower-case ytd(f9) is listed as YTD(f9).
    const Expression e(QStringLiteral("MAX(0, TAX(YTD(f6)+f6 - 5000*YTDN) - ytd(f9)) + YTD(f6)"));
    QVERIFY(e.isValid());
    QCOMPARE(e.variables(), (QStringList{"YTD(f6)", "f6", "YTDN", "YTD(f9)"}));
    QCOMPARE(e.variableKinds(), (std::vector<VariableKind>{VariableKind::YearToDate, VariableKind::Name,
                                                           VariableKind::YearCount, VariableKind::YearToDate}));
    // variableItems gives the item behind each variable, which is empty for YTDN; reads also sees
    // an item read through YTD.
    QCOMPARE(e.variableItems(), (QStringList{"f6", "f6", "", "f9"}));
    QVERIFY(e.reads("f9"));
    QVERIFY(!e.reads("f7"));

    // A parameter is a name of its own: neither the item nor the name without brackets.
    const Expression p(QStringLiteral("[f7]*f6 + [ 比例 ] - [比例]"));
    QCOMPARE(p.variables(), (QStringList{"[f7]", "f6", "[比例]"}));
    QCOMPARE(p.variableKinds(), (std::vector<VariableKind>{VariableKind::Parameter, VariableKind::Name,
                                                           VariableKind::Parameter}));
    // Positions are where each variable first appears, counted from 1.
    QCOMPARE(p.variablePositions(), (std::vector<int>{1, 6, 11}));
    // parameters() gives bracket names without brackets or inner spaces, and reads() does not
    // count an item name inside brackets.
    QCOMPARE(p.parameters(), (QStringList{"f7", "比例"}));
    QVERIFY(!p.reads("f7"));
    QVERIFY(p.reads("f6"));

    // An IIF whose condition is no comparison: it holds only for the value 1.
    const QString text = "IIF(f3, 1, 0) + IIF(f3>0, 1, 0) + IIF(NOT f3, 1, 0) + IIF(f1>0 AND f2>0, 1, 0)"
                         " + IIF((f1>0)+(f2>0), 1, 0) + IIF(IIF(f1>0, f2>0, TRUE), 1, 0)";
    // 5 and 86 are where f3 and (f1>0)+(f2>0) begin. These are the only plain conditions here: NOT
    // f3, an AND of comparisons and an IIF yielding comparisons do not count.
    QCOMPARE(Expression(text).plainConditions(), (std::vector<int>{5, 86}));
}

void EvaluatorTest::taxByTheTablesGiven()
{
    // A table of the user's own: 10 % up to 1000, then 20 % less 100.
    TaxTables own;
    // Each band holds an upper bound (none for the last), a percent and a deduction. TAX(2000) is
    // 20 % less 100 = 300. TAXB(12000) has a twelfth of 1000, inside the first band with its
    // bound, so it is 10 % = 1200.
    own.cumulative.bands = {{1000.0, 10, 0}, {std::nullopt, 20, 100}};
    own.bonus.bands = {{1000.0, 10, 0}, {std::nullopt, 20, 100}};
    const Expression e(QStringLiteral("TAX(f1) + TAXB(f2)"));
    const std::vector<double> values{2000, 12000};
    QCOMPARE(e.evaluate(std::span<const double>(values), own), Value(300.0 + 1200.0));
    QCOMPARE(e.evaluateByGeneralRules(std::span<const double>(values), own), Value(1500.0));
    // With the delivered tables, 2000 and a twelfth of 1000 both fall in the 3 % band, giving 60
    // and 360.
    QCOMPARE(e.evaluate(std::span<const double>(values)), Value(60.0 + 360.0)); // as delivered
}

void EvaluatorTest::lookupAskedOncePerNamePerEvaluation()
{
    QStringList asked;
    const VariableLookup lookup = [&asked](const QString &name) -> std::optional<Value> {
        asked << name;
        return Value(2.0);
    };
    // With every name 2 the result is 2 + 4 + 2 − 2 + 2 = 8. f1 and f2 appear twice but are asked
    // for once, and JJe and jje are asked separately.
    const Expression e(QStringLiteral("f1+f2*f1+JJe-jje+(f2)"));
    QCOMPARE(e.evaluate(lookup), Value(8.0));
    QCOMPARE(asked, (QStringList{"f1", "f2", "JJe", "jje"}));
    QCOMPARE(e.evaluate(lookup), Value(8.0));
    QCOMPARE(asked.size(), 8); // nothing is remembered between evaluations

    asked.clear();
    QVERIFY_THROWS_EXCEPTION(EvalError, Evaluate(QStringLiteral("f1+(f2"), lookup));
    QVERIFY(asked.isEmpty()); // a text that does not parse asks for nothing
}

void EvaluatorTest::failingLookupFailsEvaluation()
{
    const VariableLookup lookup = [](const QString &name) -> std::optional<Value> {
        if (name == QLatin1String("f9"))
            throw AppError(QStringLiteral("没有f9这一列"));
        if (name == QLatin1String("f8"))
            throw std::runtime_error("query failed");
        return Value(1.0);
    };
    // Whatever the lookup throws, an AppError or a std::runtime_error, comes back as an EvalError
    // at the name's position that carries the inner message.
    for (const auto &[text, position, inner] :
         {std::tuple{"f1+f9", 4, "没有f9这一列"}, {"f8*2", 1, "query failed"}}) {
        try {
            Evaluate(QString::fromUtf8(text), lookup);
            QFAIL(text);
        } catch (const EvalError &e) {
            QCOMPARE(e.position(), position);
            QVERIFY2(e.message().contains(QString::fromUtf8(inner)), qPrintable(e.message()));
        }
    }
}

void EvaluatorTest::compiledFormWithValuesByIndex()
{
    const Expression e(QStringLiteral("f1*2+JJe"));
    QVERIFY(e.isValid());
    QCOMPARE(e.variables(), (QStringList{"f1", "JJe"}));
    // Values are given by index in the order of variables(), f1 then JJe; too few values make
    // evaluation fail.
    QCOMPARE(e.evaluate(std::vector<Value>{1.0, 2.0}), Value(4.0));
    QCOMPARE(e.evaluate(std::vector<Value>{3.0, 0.5}), Value(6.5));
    QVERIFY_THROWS_EXCEPTION(EvalError, e.evaluate(std::vector<Value>{1.0}));

    // The editor learns where a bad text goes wrong without evaluating it.
    const Expression bad(QStringLiteral("f1*(2+JJe"));
    QVERIFY(!bad.isValid());
    // The syntax error is found when the Expression is built; 10 is one past the nine characters
    // of the text.
    QCOMPARE(bad.syntaxError()->position(), 10);
    QVERIFY(bad.variables().isEmpty());
}

// Floating-point variables take a shortcut; it must give exactly what the general rules give,
// failures and the kind of the result included. So must the text bound to places of a longer
// line of numbers, as the wage calculation runs it.
void EvaluatorTest::shortcutAgreesWithGeneralRules_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : {"f1*f2+f3",
                             "f1/f2-f3",
                             "f1^f2",
                             "-f1^2",
                             "NOT f1",
                             "f1>f2 AND f3<>0",
                             "(f1>0)+(f2>0)",
                             "(f1>0)*2.5",
                             "f1 OR f2",
                             "f1 XOR 3",
                             "f1 AND $FF",
                             "f1 = TRUE",
                             "f1+NULL",
                             "(f1<f2) = (f2<f3)",
                             "f1 DIV f2",
                             "f1 MOD 3 + f2 SHL 1",
                             "~f1",
                             "f1*1E0",
                             "2*3+f1",
                             "f1",
                             "f2 >= 9223372036854775807",
                             "MIN(f1, f2)",
                             "MAX(f1, f2, f3)",
                             "MAX(f1)",
                             "MIN(f1>0)",
                             "MAX(f1, 2)",
                             "MAX(f1>0, 2)",
                             "ABS(f1)",
                             "ROUND(f1, 2)",
                             "ROUND(f1, f2)",
                             "TAX(f1)",
                             "TAXB(f1*12)",
                             "IIF(f1>f2, f1, f2)",
                             "IIF(f1, f2, f3)",
                             "IIF(f2=0, 0, f1/f2)",
                             "IIF(f2=0, 0.0, f1/f2)",
                             "IIF(f1>0, f2>0, f3>0) + 1",
                             "IIF(f1>0, 9223372036854775807, 0) = 9223372036854775806",
                             "MAX(0, TAX(f1 - 5000*f2) - f3)",
                             // An overflow carried on to the result, and one that a later step
                             // would hide (inf - inf, x / inf, a comparison, MIN, ROUND).
                             "f1*f2 - f1*f2",
                             "f1*f2/f1 + 1",
                             "-(f1*f2) + ABS(f1*f2)",
                             "f1*f2*0",
                             "1/(f1*f2) + f3",
                             "(f1*f2 > 0) + f3",
                             "MIN(f1*f2, 1)",
                             "ROUND(f1*f2, 2) - f3",
                             "f1*f2 = f2"})
        QTest::newRow(text) << QString::fromLatin1(text);
    // Deeper than the quick code's stack.
    QString deep = QStringLiteral("f1");
    // Each round wraps the text so far, alternating f1*(...)+f3 and f2*(...)+f3.
    for (int k = 0; k < 40; ++k)
        deep = QStringLiteral("f%1*(%2)+f3").arg(k % 2 + 1).arg(deep);
    QTest::newRow("40 levels deep") << deep;
}

void EvaluatorTest::shortcutAgreesWithGeneralRules()
{
    QFETCH(QString, text);
    const double inf = std::numeric_limits<double>::infinity();
    // The sets cover zero, negative zero, products that overflow to infinity, a zero divisor,
    // large integral values, infinity and NaN. Only as many leading values as the expression has
    // variables are used.
    const std::vector<std::vector<double>> valueSets = {{0, 0, 0},
                                                        {1.5, -2, 3},
                                                        {-0.0, 2, 7},
                                                        {1e300, 1e300, 0},
                                                        {3, 0, -1},
                                                        {4503599627370497.0, 3, 1},
                                                        {9007199254740993.0, 9.3e18, 1},
                                                        {inf, 1, 2},
                                                        {std::nan(""), 1, 2}};
    const Expression e(text);
    for (const std::vector<double> &all : valueSets) {
        const std::span<const double> values(all.data(), size_t(e.variables().size()));
        std::optional<Value> fast, general;
        // 0 stands for no failure, so failures are compared by their positions.
        int fastError = 0, generalError = 0;
        try {
            fast = e.evaluate(values);
        } catch (const EvalError &err) {
            fastError = err.position();
        }
        try {
            general = e.evaluateByGeneralRules(values);
        } catch (const EvalError &err) {
            generalError = err.position();
        }
        // The values backwards over a line with other numbers between them.
        std::vector<double> line{-7, 11, -13, 17, -19, 23, -29};
        std::vector<int> places;
        for (size_t k = 0; k < values.size(); ++k) {
            // For three variables the places are 6, 4 and 2. The values go backwards into every
            // other slot, and the filler numbers around them must not leak into the result.
            places.push_back(int(line.size() - 1 - 2 * k));
            line[size_t(places.back())] = values[k];
        }
        const BoundExpression bound(e, places);
        std::optional<Value> atPlaces;
        int boundError = 0;
        try {
            atPlaces = bound.evaluate(line.data());
        } catch (const EvalError &err) {
            boundError = err.position();
        }
        double number = 0;
        // evaluateNumber reports whether a plain number came out on its quick path; when it did,
        // the number must equal the fast result.
        const bool quick = bound.evaluateNumber(line.data(), &number);

        const QByteArray where = text.toUtf8() + " with f1 = " + QByteArray::number(all[0]);
        QVERIFY2(fastError == generalError, where.constData());
        QVERIFY2(boundError == fastError, where.constData());
        // NaN never equals itself, so two Float NaNs count as agreeing.
        const auto agree = [](const Value &a, const Value &b) {
            return a == b || (a.kind() == Value::Kind::Float && b.kind() == Value::Kind::Float &&
                              std::isnan(a.floating()) && std::isnan(b.floating()));
        };
        if (fast && general)
            QVERIFY2(agree(*fast, *general),
                     (where + ": " + describe(*fast) + " vs " + describe(*general)).constData());
        if (fast && atPlaces)
            QVERIFY2(agree(*fast, *atPlaces),
                     (where + ": bound " + describe(*atPlaces) + " vs " + describe(*fast)).constData());
        if (quick)
            QVERIFY2(fast && (fast->number() == number || (std::isnan(number) && std::isnan(fast->number()))),
                     where.constData());
    }
}

// A parameter bound into the code as a number gives what the text gives with the parameter's value
// as a variable, in every place an operand can stand (the stack, either side of an operator, a
// function's argument, a branch of IIF), in the fast code and in the general one.
void EvaluatorTest::parametersBoundAsNumbers_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : {"[a]",
                             "f1*[a]",
                             "[a]*f1",
                             "[a]-[b]",
                             "MIN(MAX(f1, [a]), [b]) * [c]",
                             "ROUND(MIN(MAX(f1, [a]), [b]) * [c], 0)",
                             "(f1+f2)*[a] - [b]/[c]",
                             "IIF(f1>[a], [b], f2*[c])",
                             "IIF([a]=0, 0, f1/[a])",
                             "MAX(0, [a] - f1)",
                             "-[a]^2 + [b] DIV 2",
                             "[a] AND f2",
                             "TAX(f1*[a]) + [b]",
                             "\"x\" + [a]"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

void EvaluatorTest::parametersBoundAsNumbers()
{
    QFETCH(QString, text);
    const Expression e(text);
    QVERIFY(e.isValid());
    const std::vector<std::vector<double>> valueSets = {
        {1000, 2, 4000, 20000, 0.08}, {30000, -1, 4000, 20000, 0.005}, {5, 7, 0, 1, 3},
        {1e300, 1e300, 1e300, 2, 0.5}, {2.5, 0, 2.5, 0, 0}};
    for (const std::vector<double> &set : valueSets) {
        const QVariantMap named{{"f1", set[0]}, {"f2", set[1]}, {"[a]", set[2]}, {"[b]", set[3]}, {"[c]", set[4]}};
        std::optional<Value> expected;
        int expectedError = 0;
        try {
            expected = e.evaluate(lookupOf(named));
        } catch (const EvalError &err) {
            expectedError = err.position();
        }
        // Items at places of a line; parameters as numbers.
        std::vector<double> line{-1, set[1], -1, set[0]};
        std::vector<int> places;
        std::vector<double> constants;
        for (const QString &name : e.variables()) {
            const bool parameter = name.startsWith('[');
            // Parameters are marked Constant and take their number from constants in variables()
            // order. Items get a place and a 0 in constants, which keeps the two lists aligned.
            places.push_back(parameter ? BoundExpression::Constant : name == "f1" ? 3 : 1);
            constants.push_back(parameter ? named.value(name).toDouble() : 0);
        }
        const BoundExpression bound(e, places, constants);
        std::optional<Value> got;
        int error = 0;
        try {
            got = bound.evaluate(line.data());
        } catch (const EvalError &err) {
            error = err.position();
        }
        const QByteArray where = text.toUtf8() + " with a = " + QByteArray::number(set[2]);
        QVERIFY2(error == expectedError, where.constData());
        if (expected && got)
            QVERIFY2(*expected == *got, (where + ": " + describe(*got) + " vs " + describe(*expected)).constData());
        double number = 0;
        if (bound.evaluateNumber(line.data(), &number))
            QVERIFY2(expected && expected->number() == number, where.constData());
    }
    // Constants must come with a number for every variable.
    const std::vector<int> places{BoundExpression::Constant};
    // A Constant place with no constants to go with it is refused when the expression is bound.
    QVERIFY_THROWS_EXCEPTION(EvalError, BoundExpression(Expression("[a]"), places));
}

void EvaluatorTest::conditionHoldsOnlyForOne_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<bool>("holds");
    QTest::newRow("1") << Value(1) << true;
    QTest::newRow("1.0") << Value(1.0) << true;
    QTest::newRow("TRUE") << Value(true) << true;
    QTest::newRow("2") << Value(2) << false;
    QTest::newRow("0.9999") << Value(0.9999) << false;
    QTest::newRow("null") << Value() << false;
    QTest::newRow("text 1") << Value(QStringLiteral("1")) << false;
}

void EvaluatorTest::conditionHoldsOnlyForOne()
{
    QFETCH(Value, value);
    QFETCH(bool, holds);
    // Of these rows, isOne holds for Integer 1, Float 1.0 and TRUE, but not for 2, 0.9999, null or
    // the text "1".
    QCOMPARE(value.isOne(), holds);
}

void EvaluatorTest::displayText_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("text");
    // Display shows at most 15 significant digits, so 0.1+0.2 shows as 0.3, and longer integers
    // switch to exponent form. -0 shows as 0, and dates show without leading zeros.
    QTest::newRow("-0") << Value(-0.0) << "0";
    QTest::newRow("0.1+0.2") << Value(0.1 + 0.2) << "0.3";
    QTest::newRow("1/3") << Value(1.0 / 3) << "0.333333333333333";
    QTest::newRow("1e20") << Value(1e20) << "1e+20";
    QTest::newRow("big integer") << Value(qint64(123456789012345678LL)) << "1.23456789012346e+17";
    QTest::newRow("TRUE") << Value(true) << "TRUE";
    QTest::newRow("FALSE") << Value(false) << "FALSE";
    QTest::newRow("null") << Value() << "";
    QTest::newRow("string") << Value(QStringLiteral("计件")) << "计件";
    QTest::newRow("date") << Value(QDate(2015, 1, 3)) << "2015/1/3";
}

void EvaluatorTest::displayText()
{
    QFETCH(Value, value);
    QFETCH(QString, text);
    QCOMPARE(value.displayText(), text);
}

QTEST_GUILESS_MAIN(EvaluatorTest)
#include "tst_evaluator.moc"
