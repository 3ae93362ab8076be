/*
 * Checks how MoneySplit shares an amount out by weights. A table gives totals, weights and decimal
 * places together with the exact parts expected. A seeded random run then checks that the parts
 * from amounts are whole cents that add up to the total. The expected parts show the rounding:
 * each part is cut to the unit, and the units left over go to the largest remainders.
 */
#include "store/MoneySplit.h"

#include <QtTest>
#include <numeric>

using Parts = std::vector<double>;
// Registering std::vector<double> with the meta-type system lets it serve as a QTest column type
// and be compared with QCOMPARE.
Q_DECLARE_METATYPE(Parts)

class TestMoneySplit : public QObject {
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void partsAlwaysAddUp();
};

void TestMoneySplit::split_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<Parts>("weights");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<Parts>("expected");
    // 100/3 gives 33.333… each, so every part is 33.33 and one cent is left over; the three
    // remainders are equal, and the first part takes that cent.
    QTest::newRow("100.00 three ways") << 100.0 << Parts{1, 1, 1} << 2 << Parts{33.34, 33.33, 33.33};
    QTest::newRow("the cent left over goes to the largest remainder")
        << 10.0 << Parts{1, 2} << 2 << Parts{3.33, 6.67};
    // 50 split 8:8:4.5 over a total weight of 20.5 gives 19.512, 19.512 and 10.976. Cut to cents
    // these sum to 49.99, and the largest remainder (0.76 of a cent) sends the last cent to the
    // third part.
    QTest::newRow("hours") << 50.0 << Parts{8, 8, 4.5} << 2 << Parts{19.51, 19.51, 10.98};
    QTest::newRow("negative amount: parts take its sign") << -100.0 << Parts{1, 1, 1} << 2 << Parts{-33.34, -33.33, -33.33};
    QTest::newRow("a member without weight gets nothing") << 1.0 << Parts{1, 0, 1} << 2 << Parts{0.5, 0, 0.5};
    QTest::newRow("quantity to 4 decimals") << 1.0 << Parts{1, 1, 1} << 4 << Parts{0.3334, 0.3333, 0.3333};
    QTest::newRow("even split stays even") << 90.0 << Parts{1, 1, 1} << 2 << Parts{30, 30, 30};
    // 0.015 is first rounded to 0.02, which then gives one cent to each side.
    QTest::newRow("total rounded by the money rule first") << 0.015 << Parts{1, 1} << 2 << Parts{0.01, 0.01};
    QTest::newRow("one member") << 12.34 << Parts{3} << 2 << Parts{12.34};
    // When the weights add up to zero there are no parts at all, rather than a zero part for each
    // member.
    QTest::newRow("no weight at all") << 5.0 << Parts{0, 0} << 2 << Parts{};
    QTest::newRow("no members") << 5.0 << Parts{} << 2 << Parts{};
}

void TestMoneySplit::split()
{
    QFETCH(double, total);
    QFETCH(Parts, weights);
    QFETCH(int, decimals);
    QFETCH(Parts, expected);
    QCOMPARE(MoneySplit::split(total, weights, decimals), expected);
}

// Whatever the weights, the parts are whole cents and their sum is the total to the cent.
void TestMoneySplit::partsAlwaysAddUp()
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> cents(-10000000, 10000000), count(1, 12), weight(0, 1000);
    for (int round = 0; round < 2000; ++round) {
        const double total = cents(random) / 100.0;
        Parts weights(size_t(count(random)));
        for (double &w : weights)
            w = weight(random) / 10.0;
        // Every drawn weight can be 0, so the first weight gets 0.1 to keep the total weight above
        // zero.
        weights[0] += 0.1; // at least one weight
        const Parts parts = MoneySplit::amounts(total, weights);
        QCOMPARE(parts.size(), weights.size());
        long long sum = 0;
        for (double p : parts) {
            // The 1e-6 tolerance allows for binary error in p*100 but not for a fraction of a
            // cent.
            QVERIFY(std::fabs(p * 100 - std::round(p * 100)) < 1e-6);
            sum += std::llround(p * 100);
        }
        QCOMPARE(sum, std::llround(total * 100));
    }
}

// Runs the slots without creating a QCoreApplication.
QTEST_APPLESS_MAIN(TestMoneySplit)
#include "tst_moneysplit.moc"
