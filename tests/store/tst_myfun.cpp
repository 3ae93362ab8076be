/*
 * Tests the store's text, number, date and config helpers. Most checks are data-driven: a _data
 * slot fills a QTest table, and its twin fetches each row and compares a single call. The other
 * checks are property runs over generated inputs with fixed seeds, so any failure repeats. The
 * rounding runs hold RoundFixed to a digit-by-digit reference and to integer arithmetic. The
 * code-folding rows are also put to an in-memory SQLite database. The config tests point AppPaths
 * at a fresh temporary directory before they read or write, so each one starts with no file.
 */
#include "store/AppError.h"
#include "store/AppPaths.h"
#include "store/CodeKey.h"
#include "store/DbDate.h"
#include "store/MyFun.h"
#include "store/RoundByDigits.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <random>

class TestMyFun : public QObject {
    Q_OBJECT
private slots:
    void padWithZeros_data();
    void padWithZeros();
    void strToIntOrZero_data();
    void strToIntOrZero();
    void roundFixed_data();
    void roundFixed();
    void everyHalfFenGoesUp();
    void roundFixedShortWayAgreesWithDigits();
    void significantDigits_data();
    void significantDigits();
    void variantToFloat();
    void replaceAllText_data();
    void replaceAllText();
    void replaceAllTextAgreesWithRepeatedSearch();
    void replaceAllTextEndsInTime();
    void splitText_data();
    void splitText();
    void bracketTexts_data();
    void bracketTexts();
    void codesFoldAsSqliteDoes_data();
    void codesFoldAsSqliteDoes();
    void storedDates_data();
    void storedDates();
    void storedDateTexts();
    void config();
    void configSavedAsAnsi();
};

void TestMyFun::padWithZeros_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded") << qint64(7) << 3 << "007";
    // A width smaller than the number of digits leaves the number whole; only missing digits are
    // filled with zeros.
    QTest::newRow("longer than width is not cut") << qint64(1234) << 3 << "1234";
    QTest::newRow("width 0") << qint64(5) << 0 << "5";
    QTest::newRow("negative width") << qint64(5) << -2 << "5";
    QTest::newRow("exact") << qint64(100) << 3 << "100";
}

void TestMyFun::padWithZeros()
{
    QFETCH(qint64, number);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(PadWithZeros(number, width), expected);
}

void TestMyFun::strToIntOrZero_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("expected");
    // Empty or blank text counts as zero and is not an error.
    QTest::newRow("empty") << "" << true << qint64(0);
    QTest::newRow("blanks") << "   " << true << qint64(0);
    QTest::newRow("trimmed") << " 0012 " << true << qint64(12);
    QTest::newRow("signed") << "-7" << true << qint64(-7);
    QTest::newRow("plus") << "+7" << true << qint64(7);
    QTest::newRow("letters") << "12a" << false << qint64(0);
    QTest::newRow("decimal") << "1.5" << false << qint64(0);
    // Twenty nines are beyond the largest qint64 (about 9.22e18), so the text is refused rather
    // than wrapped.
    QTest::newRow("too big") << "99999999999999999999" << false << qint64(0);
}

void TestMyFun::strToIntOrZero()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, expected);
    // For rows marked invalid, a ConversionError is expected and the expected column is not used.
    if (valid)
        QCOMPARE(StrToIntOrZero(text), expected);
    else
        QVERIFY_THROWS_EXCEPTION(ConversionError, StrToIntOrZero(text));
}

void TestMyFun::roundFixed_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("3.70368") << 2 << 3.70368 << 3.7;
    QTest::newRow("1234.567") << 2 << 1234.567 << 1234.57;
    QTest::newRow("99.994") << 2 << 99.994 << 99.99;
    QTest::newRow("half up") << 2 << 0.125 << 0.13;
    QTest::newRow("half away from zero") << 2 << -0.125 << -0.13;
    // Exact half-fen results that lie just below the half in binary go up, as on paper.
    QTest::newRow("0.005 x 3") << 2 << 0.005 * 3 << 0.02;
    QTest::newRow("291.65 x 0.1") << 2 << 291.65 * 0.1 << 29.17;
    QTest::newRow("0.815 x -5") << 2 << 0.815 * -5 << -4.08;
    // 1.005 and 2.675 are stored in binary a little below the half, yet the decimal as typed
    // rounds up.
    QTest::newRow("typed 1.005") << 2 << 1.005 << 1.01;
    QTest::newRow("2.675") << 2 << 2.675 << 2.68;
    QTest::newRow("12345678.905") << 2 << 12345678.905 << 12345678.91;
    // Rounding 9.999 to two decimals carries into a new whole digit, giving 10.00.
    QTest::newRow("carry") << 2 << 9.999 << 10.0;
    QTest::newRow("zero decimals") << 0 << 2.5 << 3.0;
    // Negative decimals round to tens and above: 125 is the half between 120 and 130 and goes up
    // to 130, and -1500 to thousands goes away from zero to -2000.
    QTest::newRow("tens") << -1 << 125.0 << 130.0;
    QTest::newRow("thousands, negative") << -3 << -1500.0 << -2000.0;
    QTest::newRow("six decimals") << 6 << 0.0000005 << 0.000001;
    QTest::newRow("small to zero") << 2 << 0.004 << 0.0;
    QTest::newRow("first digit rounds") << 2 << 0.005 << 0.01;
    // The expected result is a plain 0.0; the sign check below rejects a negative zero.
    QTest::newRow("negative small to zero") << 2 << -0.001 << 0.0;
    QTest::newRow("large") << 2 << 123456789012.345 << 123456789012.35;
    // 1e20 has more than 15 whole digits and is returned as it is.
    QTest::newRow("beyond 15 digits") << 2 << 1e20 << 1e20;
    // Rounding at the second decimal gives .46, which leaves 15 significant digits.
    QTest::newRow("16th digit goes") << 2 << 1234567890123.4567 << 1234567890123.46;
}

void TestMyFun::roundFixed()
{
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(double, expected);
    const double r = RoundFixed(decimals, value);
    QCOMPARE(r, expected);
    // An equality test does not tell -0.0 from 0.0, so the sign bit is checked on its own.
    QVERIFY(!std::signbit(r) || expected < 0); // never "-0"
}

// The short way for values far from a half gives, bit for bit, what the digits give: values of
// every size, halves and the doubles either side of them, products of prices and quantities.
void TestMyFun::roundFixedShortWayAgreesWithDigits()
{
    // The fixed seed gives the same inputs on every run, so a difference can be reproduced.
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<qint64> whole(-99999999999LL, 99999999999LL);
    std::vector<double> values;
    for (int i = 0; i < 200000; ++i) {
        // The exponent is uniform over 16 decades, so small and large magnitudes appear equally
        // often, and every other value is negated.
        const double size = std::pow(10.0, -6 + 16 * unit(random)); // 1e-6 .. 1e10
        values.push_back(i % 2 ? size : -size);
    }
    for (int i = 0; i < 50000; ++i) {
        // k + 1/2 units of 10^-d for d = 0..4, and their neighbours a few ulps away
        const double half = (double(whole(random) % 100000000) + 0.5) / std::pow(10.0, i % 5);
        double up = half, down = half;
        // The first step pushes the half itself twice, and the next three steps push the doubles
        // one, two and three ulps above and below it.
        for (int step = 0; step < 4; ++step) {
            values.push_back(up);
            values.push_back(down);
            up = std::nextafter(up, HUGE_VAL);
            down = std::nextafter(down, -HUGE_VAL);
        }
    }
    // Prices in steps of seven thousandths times quantities from 1 to 400 give products that often
    // land on or near a half.
    for (int mills = 1; mills <= 3000; mills += 7)
        for (int quantity = 1; quantity <= 400; ++quantity)
            values.push_back(mills / 1000.0 * quantity);
    // Signed zeros, a value near underflow, a large half and a value just below -0.005 are added
    // by hand.
    values.insert(values.end(), {0.0, -0.0, 1e9, -1e9, 999999999.995, 0.5, 1.5, 2.5e-5, 1e-300, -4.9999999999999996e-3});
    int differ = 0;
    for (const double v : values)
        for (int decimals = -1; decimals <= 6; ++decimals) {
            const double a = RoundFixed(decimals, v), b = RoundFixedByDigits(decimals, v);
            // memcmp compares bit patterns, so -0.0 against 0.0 counts as a difference. Every
            // difference is counted, but only the first five are printed.
            if (std::memcmp(&a, &b, sizeof a) != 0 && ++differ <= 5)
                qWarning("RoundFixed(%d, %.17g) = %.17g, by digits %.17g", decimals, v, a, b);
        }
    QCOMPARE(differ, 0);
}

// Prices 0.001-3.000 times quantities 1-100, worked out in whole thousandths: each product
// rounds to the fen an accountant writes down, the exact half fen up.
void TestMyFun::everyHalfFenGoesUp()
{
    int wrong = 0;
    for (int mills = 1; mills <= 3000; ++mills)
        for (int qty = 1; qty <= 100; ++qty) {
            const qint64 exact = qint64(mills) * qty; // thousandths of a yuan
            // Adding 5 thousandths before dividing by 10 rounds half up in exact integers. For
            // example, 5 mills × 3 = 15 gives (15+5)/10 = 2 fen, that is 0.02.
            const qint64 fen = (exact + 5) / 10;
            for (const int sign : {1, -1}) {
                // The negated product must give -fen, so negative halves round away from zero.
                const double got = RoundMoney(sign * (mills / 1000.0) * qty);
                // The result is scaled back to whole fen for the comparison. Every mismatch is
                // counted, but only the first four are printed.
                if (qRound64(got * 100) != sign * fen && ++wrong < 5)
                    qWarning("%d/1000 x %d gives %.17g", sign * mills, qty, got);
            }
        }
    QCOMPARE(wrong, 0);
}

void TestMyFun::significantDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // All 19 digits count, more than a double holds exactly.
    QTest::newRow("card number") << "6222020200112233445" << 19;
    // Leading zeros and trailing zeros after the point are not counted: 0012.500 leaves 1, 2 and
    // 5, which makes 3.
    QTest::newRow("leading and trailing zeros") << " 0012.500 " << 3;
    QTest::newRow("fifteen") << "-1234567890.12345" << 15;
    // A value with no non-zero digit has no significant digits.
    QTest::newRow("zero") << "0.00" << 0;
    QTest::newRow("zeros inside count") << "100.01" << 5;
    // Text that is not a plain signed decimal gives -1 instead of a count.
    QTest::newRow("exponent is no plain number") << "1e5" << -1;
    QTest::newRow("two points") << "1.2.3" << -1;
    QTest::newRow("sign only") << "-" << -1;
    QTest::newRow("text") << "病假" << -1;
}

void TestMyFun::significantDigits()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(SignificantDigits(text), expected);
}

void TestMyFun::variantToFloat()
{
    QCOMPARE(VariantToFloat(QVariant()), 0.0);
    QCOMPARE(VariantToFloat(QVariant(QString())), 0.0);
    // Null, empty and blank values read as 0.0 rather than as an error.
    QCOMPARE(VariantToFloat(QString(" ")), 0.0);
    QCOMPARE(VariantToFloat(12.5), 12.5);
    QCOMPARE(VariantToFloat(qint64(3)), 3.0);
    QCOMPARE(VariantToFloat(QString("1234.5")), 1234.5);
    try {
        VariantToFloat(QString("-")); // a sign typed alone
        QFAIL("no number");
    } catch (const ConversionError &e) {
        // The error message is compared word for word, since it is shown to the user.
        QCOMPARE(e.message(), QString("“-”不是有效的数值。"));
    }
}

void TestMyFun::replaceAllText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    // Only the text that matches the search in full is replaced; the f1 standing on its own is
    // left alone.
    QTest::newRow("longer code untouched") << "f1+f12" << "f12" << "计件" << "f1+计件";
    QTest::newRow("every occurrence") << "f1+f1" << "f1" << "A" << "A+A";
    // Removing f1 from ff11 leaves f1, which is matched again from the start and removed, leaving
    // nothing.
    QTest::newRow("looks again from the start") << "ff11" << "f1" << "" << "";
    QTest::newRow("nothing to replace") << "f2*3" << "f1" << "A" << "f2*3";
    // A name that contains its own code: replaced once, and the routine ends.
    QTest::newRow("replacement contains search") << "f3+f3" << "f3" << "f3补贴" << "f3补贴+f3补贴";
    // An empty search returns the text unchanged and does not loop.
    QTest::newRow("empty search") << "abc" << "" << "x" << "abc";
    // aaaa becomes aaa, then aa, then a, each time matched again from the start.
    QTest::newRow("shorter replacement repeats") << "aaaa" << "aa" << "a" << "a";
    // Replacements that would keep making the search text again: one pass.
    QTest::newRow("recreated on the left") << "aab" << "ab" << "bbaa" << "abbaa";
    QTest::newRow("recreated on the right") << "ff1" << "f1" << "11ff" << "f11ff";
}

void TestMyFun::replaceAllText()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceAllText(text, search, replacement), expected);
}

// A shorter replacement keeps the meaning "replace the first occurrence, look again from the
// start": every small text over a two-letter alphabet gives what that literal loop gives.
void TestMyFun::replaceAllTextAgreesWithRepeatedSearch()
{
    // Each replacement is shorter than its search, so the literal loop below shortens the text on
    // every step and always ends.
    const QList<QPair<QString, QString>> rules = {
        {"ab", ""}, {"aa", "a"}, {"aba", "b"}, {"abb", "ba"}, {"bab", "a"}, {"aab", "ab"}};
    for (const auto &[search, replacement] : rules) {
        for (int length = 0; length <= 10; ++length) {
            // Bit i of bits picks the letter at position i, so every text of each length from 0 to
            // 10 is tried: 2047 texts for each rule.
            for (int bits = 0; bits < (1 << length); ++bits) {
                QString text;
                for (int i = 0; i < length; ++i)
                    text += (bits >> i & 1) ? 'b' : 'a';
                QString expected = text;
                for (qsizetype at; (at = expected.indexOf(search)) >= 0;)
                    expected.replace(at, search.size(), replacement);
                QCOMPARE(ReplaceAllText(text, search, replacement), expected);
            }
        }
    }
}

void TestMyFun::replaceAllTextEndsInTime()
{
    const int n = 100000;
    // Each case gives the size of the result. For example, 100000 x's with xx → xxx make 50000
    // pairs of three, which is 150000 characters.
    const struct {
        QString text, search, replacement;
        qsizetype resultSize;
    } cases[] = {
        {QString(n, 'a') + "b", "ab", "bbaa", n - 1 + 4},
        {QString(n, 'f') + "1", "f1", "11ff", n - 1 + 4},
        {QString(n, 'a') + QString(n, 'b'), "ab", "", 0}, // each deletion joins the next pair
        {QString(2 * n, 'a'), "aa", "a", 1},
        {QString(n, 'x'), "xx", "xxx", n / 2 * 3},
    };
    for (const auto &c : cases) {
        QElapsedTimer clock;
        clock.start();
        const QString result = ReplaceAllText(c.text, c.search, c.replacement);
        // A case fails if it takes 2000 ms or more, and the message gives the time taken and the
        // search text.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString("%1 ms for %2").arg(clock.elapsed()).arg(c.search)));
        QCOMPARE(result.size(), c.resultSize);
    }
}

void TestMyFun::splitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty piece between") << "a,,b" << QStringList{"a", "", "b"};
    // A delimiter at the end adds no empty last piece, while a delimiter between two others does.
    QTest::newRow("no empty last piece") << "a,b," << QStringList{"a", "b"};
    QTest::newRow("empty text") << "" << QStringList{};
    QTest::newRow("one") << "a" << QStringList{"a"};
    // A lone delimiter gives one empty piece, but empty text gives no pieces at all.
    QTest::newRow("only delimiter") << "," << QStringList{""};
}

void TestMyFun::splitText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(SplitText(text, QLatin1Char(',')), expected);
}

void TestMyFun::bracketTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hasCode");
    QTest::newRow("worker") << "[0012]李四" << "0012" << "李四" << true;
    // An empty code still yields the name, yet HasBracketCode is false.
    QTest::newRow("empty code") << "[]李四" << "" << "李四" << false;
    QTest::newRow("no brackets") << "李四" << "" << "" << false;
    QTest::newRow("empty") << "" << "" << "" << false;
    // The first ] ends the code, and everything after it, including a later ], is the name.
    QTest::newRow("bracket in name") << "[01]a]b" << "01" << "a]b" << true;
    // Without a closing bracket, neither a code nor a name is found.
    QTest::newRow("no closing bracket") << "[01李四" << "" << "" << false;
}

void TestMyFun::bracketTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(bool, hasCode);
    QCOMPARE(BracketCode(text), code);
    QCOMPARE(BracketName(text), name);
    QCOMPARE(HasBracketCode(text), hasCode);
    // BracketText rebuilds [code]name, so only rows with a code can make the round trip.
    if (hasCode)
        QCOMPARE(BracketText(code, name), text);
}

void TestMyFun::codesFoldAsSqliteDoes_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("key");   // CodeKey(a)
    QTest::addColumn<bool>("sameCode"); // as the database's nocase says
    QTest::addColumn<bool>("sameName"); // NameKey(a) == NameKey(b)

    // clang-format off
    QTest::newRow("ASCII capitals") << "AB1" << "ab1" << "ab1" << true << true;
    QTest::newRow("ASCII lower case") << "ab1" << "aB1" << "ab1" << true << true;
    QTest::newRow("digits") << "0012" << "0012" << "0012" << true << true;
    QTest::newRow("empty") << "" << "" << "" << true << true;
    QTest::newRow("Chinese around a letter") << "车间A" << "车间a" << "车间a" << true << true;
    QTest::newRow("Chinese") << "张三" << "张三" << "张三" << true << true;
    // Full-width letters are not ASCII, so CodeKey and nocase both leave them apart, while NameKey
    // folds them together.
    QTest::newRow("full-width in another case") << "ＡＢ1" << "ａｂ1" << "ＡＢ1" << false << true;
    QTest::newRow("full-width is not ASCII") << "ＡＢ1" << "AB1" << "ＡＢ1" << false << false;
    QTest::newRow("Turkish dotted capital I") << "İ1" << "i1" << "İ1" << false << false;
    QTest::newRow("Turkish dotless i") << "I1" << "ı1" << "i1" << false << false;
    // ß is not expanded to ss, so the two words stay different.
    QTest::newRow("German sharp s") << "STRASSE" << "straße" << "strasse" << false << false;
    QTest::newRow("capital sharp s") << "ẞ1" << "ß1" << "ẞ1" << false << true;
    QTest::newRow("Kelvin sign") << "\u212A1" << "k1" << "\u212A1" << false << true;
    QTest::newRow("accented capital") << "É1" << "é1" << "É1" << false << true;
    QTest::newRow("shorter first") << "AB" << "ab1" << "ab" << false << false;
    // Folding decides the order here: _ (0x5F) sorts below a (0x61), but above an unfolded A
    // (0x41), so CompareCodes must fold before it compares.
    QTest::newRow("underscore before letters") << "_1" << "A1" << "_1" << false << false;
    // Compared as UTF-16 units the first text sorts lower, compared by code point it sorts higher;
    // the SQLite query decides which order is expected.
    QTest::newRow("beyond the basic plane") << "\U00020000" << "\uFF21" << "\U00020000" << false << false;
    // clang-format on
}

// The program's codes must meet where the database's do: each pair is put to SQLite itself.
void TestMyFun::codesFoldAsSqliteDoes()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, key);
    QFETCH(bool, sameCode);
    QFETCH(bool, sameName);
    QCOMPARE(CodeKey(a), key);
    QCOMPARE(CodeKey(a) == CodeKey(b), sameCode);
    QCOMPARE(SameCode(a, b), sameCode);
    QCOMPARE(NameKey(a) == NameKey(b), sameName);

    // A named connection keeps the default connection untouched. The inner block destroys db and q
    // before removeDatabase, which Qt expects before a connection is removed.
    const QString connection = QStringLiteral("nocase");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.prepare(
            QStringLiteral("select :a = :b collate nocase, (:a > :b collate nocase) - (:a < :b collate nocase)")));
        q.bindValue(QStringLiteral(":a"), a);
        q.bindValue(QStringLiteral(":b"), b);
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toBool(), sameCode);
        const int order = q.value(1).toInt();
        // CompareCodes may return any magnitude, so only its sign is compared, and the reversed
        // call must give the opposite sign.
        QCOMPARE((CompareCodes(a, b) > 0) - (CompareCodes(a, b) < 0), order);
        QCOMPARE((CompareCodes(b, a) > 0) - (CompareCodes(b, a) < 0), -order);
    }
    QSqlDatabase::removeDatabase(connection);
}

void TestMyFun::storedDates_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QDate>("day");
    QTest::newRow("date and time") << QVariant("2015-01-03 00:00:00") << QDate(2015, 1, 3);
    QTest::newRow("late in the day") << QVariant("2015-12-31 23:59:59") << QDate(2015, 12, 31);
    QTest::newRow("date only") << QVariant("2015-01-03") << QDate(2015, 1, 3);
    // Only the date part has to be readable; a bad time of day does not void the day.
    QTest::newRow("time of day unreadable") << QVariant("2015-01-03 25:00:00") << QDate(2015, 1, 3);
    QTest::newRow("blanks around") << QVariant("  2015-01-03 08:00:00 ") << QDate(2015, 1, 3);
    QTest::newRow("no such day") << QVariant("2015-02-30 00:00:00") << QDate();
    QTest::newRow("no such month") << QVariant("2015-13-01") << QDate();
    // Only - separators and two-digit months and days are read; anything else gives a null date.
    QTest::newRow("other separators") << QVariant("2015/01/03") << QDate();
    QTest::newRow("short") << QVariant("2015-1-3") << QDate();
    QTest::newRow("empty") << QVariant("") << QDate();
    QTest::newRow("null") << QVariant() << QDate();
    // Values that are already a date or a date-time give their day directly.
    QTest::newRow("a date value") << QVariant(QDate(2015, 1, 3)) << QDate(2015, 1, 3);
    QTest::newRow("a date-time value") << QVariant(QDateTime(QDate(2015, 1, 3), QTime(8, 0))) << QDate(2015, 1, 3);
}

void TestMyFun::storedDates()
{
    QFETCH(QVariant, stored);
    QFETCH(QDate, day);
    QCOMPARE(DateFromDb(stored), day);
}

void TestMyFun::storedDateTexts()
{
    for (const QDate &d : {QDate(2015, 1, 3), QDate(1999, 12, 31), QDate(2024, 2, 29), QDate(1, 1, 1), QDate(987, 6, 5),
                           QDate(9999, 12, 31)}) {
        const QString text = DbDateText(d);
        // DbDateText writes midnight after the date, and DateFromDb must read that text back to
        // the same day, including a leap day and years below 1000.
        QCOMPARE(text, d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
        QCOMPARE(DateFromDb(text), d);
    }
    // An invalid date is written as a null string.
    QCOMPARE(DbDateText(QDate()), QString());
}

void TestMyFun::config()
{
    QTemporaryDir dir;
    // The directory is set before configFile is called, so the path lies inside the empty
    // temporary directory.
    AppPaths::setExeDir(dir.path());
    const QString path = AppPaths::configFile();

    QCOMPARE(ReadConfig("Backup", "BkDir", "d:\\"), QString("d:\\"));
    // Reading a missing key returns the default and must not create the file.
    QVERIFY(!QFile::exists(path)); // reading creates nothing

    WriteConfig("Backup", "BkDir", "d:\\");
    WriteConfig("Worker", "col3", "0");
    WriteConfig("JjData0", "col1", "1");
    WriteConfig("单位", "名称", "某某服装厂");
    QCOMPARE(ReadConfig("Backup", "BkDir", "x"), QString("d:\\"));
    QCOMPARE(ReadConfig("backup", "BKDIR", "x"), QString("d:\\")); // names ignore case
    QCOMPARE(ReadConfig("单位", "名称", ""), QString("某某服装厂"));
    // A key that was never written gives its default, even inside an existing section.
    QCOMPARE(ReadConfig("Worker", "col4", "1"), QString("1"));

    // Overwriting keeps the plain form and every other line.
    WriteConfig("Worker", "col3", "1");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Lines end in CR LF, and the backslash is stored as typed, without escaping.
    QVERIFY(text.contains("BkDir=d:\\\r\n"));
    QVERIFY(text.contains("[Worker]\r\ncol3=1\r\n"));
    // Writing a key again replaces its line rather than adding a second one.
    QCOMPARE(text.count("col3"), 1);
    QVERIFY(text.contains("[JjData0]\r\ncol1=1"));
}

void TestMyFun::configSavedAsAnsi()
{
    // Notepad on Chinese Windows saves config.ini in GBK: its lines read as Chinese, and a
    // write keeps every line it is not about byte for byte.
    QTemporaryDir dir;
    AppPaths::setExeDir(dir.path());
    // The GB18030 encoder writes the Chinese text in the same double-byte form that GBK uses.
    QStringEncoder gbk("GB18030");
    const QByteArray before = "; " + QByteArray(gbk(QStringLiteral("备份设置"))) + "\r\n[Backup]\r\nBkDir=d:\\" +
                              QByteArray(gbk(QStringLiteral("备份"))) + "\\\r\n[Worker]\r\ncol3=0\r\n";
    {
        QFile f(AppPaths::configFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    // A file that is not UTF-8 is read as GBK, so the Chinese path comes back intact.
    QCOMPARE(ReadConfig("Backup", "BkDir", "x"), QStringLiteral("d:\\备份\\"));
    WriteConfig("Worker", "col3", "1");
    QFile f(AppPaths::configFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Only the rewritten line may differ, so the comment line and the GBK bytes must come back
    // unchanged.
    QByteArray expected = before;
    expected.replace("col3=0", "col3=1");
    QCOMPARE(f.readAll(), expected);
}

// Creates a QCoreApplication without a GUI before running the slots.
QTEST_GUILESS_MAIN(TestMyFun)
#include "tst_myfun.moc"
