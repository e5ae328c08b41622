// The stability measure and the result list.
#include "HardwareExtended.h"
#include "TorvelAngleCalc.h"
#include "number/ExtendedBits.h"

#include <QTest>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The extended value nearest to a quotient, through 113-bit quad precision;
// the quotient is not within a quad rounding of an extended tie for these.
long double NearestQuotient(__float128 numerator, __float128 denominator)
{
    // The quad division rounds once to 113 bits and the cast rounds again to 64 bits; under the
    // condition stated above, this double rounding gives the same result as a single one.
    return static_cast<long double>(numerator / denominator);
}

// Only the four weights are set; every other setting keeps the zero a fresh calculator holds.
TTorvelCalc Weighted(int angle, int links, int time, int cycles)
{
    TTorvelCalc calc;
    calc.SetAngleWeight(angle);
    calc.SetLinksWeight(links);
    calc.SetTimeWeight(time);
    calc.SetCyclesWeight(cycles);
    return calc;
}

// The measure as stated, every product taken, and the fault flags it raised.
long double LiteralMeasure(int angleWeight, int linksWeight, int timeWeight, int cyclesWeight,
                           long double x1, long double x2, long double x3, long double x4,
                           int& flags)
{
    // Clearing first makes the flags read afterwards belong to this loop alone.
    std::feclearexcept(FE_ALL_EXCEPT);
    long double s = 1000;
    // A weight of zero or below runs no step. The order is angle (x2), links (x1), time (x3), then
    // cycles (x4), with each step multiplying by the argument and then by its constant.
    for (int i = 0; i < angleWeight; ++i) s = (s * x2) * 123.65097060016085562L;
    for (int i = 0; i < linksWeight; ++i) s = (s * x1) * 0.0072463768115942028985L;
    for (int i = 0; i < timeWeight; ++i) s = (s * x3) * 0.000013432735576600174625L;
    for (int i = 0; i < cyclesWeight; ++i) s = (s * x4) * 0.25L;
    // The empty asm forces s into memory, so the compiler can neither fold the products nor move
    // them past the flag test.
    asm volatile("" : "+m"(s));
    // Underflow and inexact are left out, so tiny or rounded results do not count as faults.
    flags = std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
    return s;
}

using torvel::SameBits;

// Bundles one row's four weights so that, once declared as a metatype, QTest carries them in a
// single column.
struct TWeights {
    int angle = 0, links = 0, time = 0, cycles = 0;
};

}  // namespace

Q_DECLARE_METATYPE(TWeights)

class TestMeasure : public QObject {
    Q_OBJECT
private slots:
    void constants_are_the_nearest_extended_values()
    {
        // With each weight 1 and the other arguments 1, the measure isolates
        // one constant: 1000 x arg x constant.
        const long double ca = NearestQuotient(1000000000000LL, 8087279826LL);
        const long double cl = NearestQuotient(1, 138);
        const long double ct = NearestQuotient(1, 74445);
        QCOMPARE(Weighted(1, 0, 0, 0).StabilityMeasure(1, 1, 1, 1), 1000 * ca);
        QCOMPARE(Weighted(0, 1, 0, 0).StabilityMeasure(1, 1, 1, 1), 1000 * cl);
        QCOMPARE(Weighted(0, 0, 1, 0).StabilityMeasure(1, 1, 1, 1), 1000 * ct);
        // 0.25 is exact, so the cycles constant needs no rounded quotient.
        QCOMPARE(Weighted(0, 0, 0, 1).StabilityMeasure(1, 1, 1, 1), 1000 * 0.25L);
    }

    void measure_follows_weights_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("links");
        QTest::addColumn<int>("time");
        QTest::addColumn<int>("cycles");
        QTest::addColumn<double>("collAngle");
        QTest::addColumn<double>("expected");  // NaN: compare with the hand-built product
        QTest::newRow("all weights zero gives 1000") << 0 << 0 << 0 << 0 << 12.5 << 1000.0;
        // With the angle weight zero, the zero angle is never multiplied in, so the result is not
        // zero and the literal product is the reference.
        QTest::newRow("zero weights ignore a zero angle") << 0 << 3 << 1 << 2 << 0.0 << qQNaN();
        QTest::newRow("zero angle with angle weight gives 0") << 1 << 1 << 2 << 1 << 0.0 << 0.0;
        // Negative weights run no steps, leaving the start value of 1000.
        QTest::newRow("negative weights count as zero") << -3 << -1 << -2 << -7 << 5.0 << 1000.0;
        QTest::newRow("default weights") << 2 << 1 << 2 << 1 << 0.008087279826 << qQNaN();
    }
    void measure_follows_weights()
    {
        QFETCH(int, angle);
        QFETCH(int, links);
        QFETCH(int, time);
        QFETCH(int, cycles);
        QFETCH(double, collAngle);
        QFETCH(double, expected);
        const TTorvelCalc calc = Weighted(angle, links, time, cycles);
        // StabilityMeasure takes links, angle, time and revolutions, the same argument order as
        // LiteralMeasure.
        const long double j = 138, t = 74445, r = 4, a = collAngle;
        const long double measure = ToHardware(calc.StabilityMeasure(j, a, t, r));
        if (!std::isnan(expected)) {
            QCOMPARE(measure, static_cast<long double>(expected));
            return;
        }
        // Angle first, then links, time and revolutions, each argument then
        // its constant, every product rounded: the order decides the bits.
        long double s = 1000;
        for (int i = 0; i < angle; ++i) s = (s * a) * 123.65097060016085562L;
        for (int i = 0; i < links; ++i) s = (s * j) * 0.0072463768115942028985L;
        for (int i = 0; i < time; ++i) s = (s * t) * 0.000013432735576600174625L;
        for (int i = 0; i < cycles; ++i) s = (s * r) * 0.25L;
        QCOMPARE(measure, s);
    }

    // Large weights end the products early once they can change nothing;
    // value (sign of a zero included) and flags must be those of every
    // product taken. Both parities of the weight, as the value may alternate.
    void large_weights_end_as_every_product_would_data()
    {
        QTest::addColumn<TWeights>("weights");
        QTest::addColumn<double>("links");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("cycles");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = HUGE_VAL;
        // 0.001 x 123.65 is about 0.124, so each step shrinks the value and it reaches zero long
        // before 20001 steps.
        QTest::newRow("small angle underflows to zero") << TWeights{20001, 0, 0, 0} << 1.0 << 0.001 << 1.0 << 1.0;
        QTest::newRow("negative angle: the zero changes sign each product")
            << TWeights{20001, 0, 0, 0} << 1.0 << -0.001 << 1.0 << 1.0;
        QTest::newRow("the same, an even count") << TWeights{20000, 0, 0, 0} << 1.0 << -0.001 << 1.0 << 1.0;
        // 50 x 123.65 is about 6183, so the value overflows to infinity and raises overflow.
        QTest::newRow("large angle overflows and stays infinite") << TWeights{20000, 0, 0, 0} << 1.0 << 50.0 << 1.0 << 1.0;
        QTest::newRow("negative large angle: the infinity changes sign")
            << TWeights{20001, 0, 0, 0} << 1.0 << -50.0 << 1.0 << 1.0;
        QTest::newRow("overflow, then a zero revolution count makes it invalid")
            << TWeights{20000, 0, 0, 3} << 1.0 << 50.0 << 1.0 << 0.0;
        QTest::newRow("overflow in the angle, then links shrink it no more")
            << TWeights{20000, 30001, 0, 0} << 4.0 << 50.0 << 1.0 << 1.0;
        QTest::newRow("slow growth that must overflow, an odd count of negative factors")
            << TWeights{0, 0, 3000001, 0} << 1.0 << 1.0 << -75000.0 << 1.0;
        QTest::newRow("the same, an even count") << TWeights{0, 0, 3000000, 0} << 1.0 << 1.0 << -75000.0 << 1.0;
        QTest::newRow("slow growth that stays finite to the last product")
            << TWeights{0, 0, 1000000, 0} << 1.0 << 1.0 << 75000.0 << 1.0;
        QTest::newRow("growth from a tiny value, then overflow")
            << TWeights{3000, 0, 0, 700000} << 1.0 << 1e-5 << 1.0 << 5.0;
        // 4 x 0.25 is exactly 1, so each step leaves the value unchanged.
        QTest::newRow("revolutions 4 leave the value as it is") << TWeights{0, 0, 0, 30001} << 1.0 << 1.0 << 1.0 << 4.0;
        // 74446 / 74445 is only just above 1: 30001 steps grow the value by about e^0.4 and each
        // step still changes its bits.
        QTest::newRow("time near 74445 keeps changing until the end") << TWeights{0, 0, 30001, 0} << 1.0 << 1.0 << 74446.0 << 1.0;
        QTest::newRow("not-a-number angle") << TWeights{20001, 2, 0, 0} << 1.0 << nan << 1.0 << 1.0;
        // Zero times an infinite time gives NaN and raises invalid.
        QTest::newRow("infinite time after a zero angle is invalid") << TWeights{1, 0, 20000, 0} << 1.0 << 0.0 << inf << 1.0;
        QTest::newRow("every weight large, mixed growth") << TWeights{3001, 5000, 7001, 9000} << 300.0 << 0.01 << 70000.0 << 5.0;
    }
    void large_weights_end_as_every_product_would()
    {
        QFETCH(TWeights, weights);
        QFETCH(double, links);
        QFETCH(double, angle);
        QFETCH(double, time);
        QFETCH(double, cycles);
        int expectedFlags = 0;
        // The reference runs first with its own flag clearing; ClearFaults then resets the
        // engine's flags so that EngineFaults reports only the engine's call.
        const long double expected = LiteralMeasure(weights.angle, weights.links, weights.time,
                                                    weights.cycles, links, angle, time, cycles, expectedFlags);
        torvel::ClearFaults();
        Extended got = Weighted(weights.angle, weights.links, weights.time, weights.cycles)
                           .StabilityMeasure(links, angle, time, cycles);
        // Stores the result before the flags are read, so the call cannot be moved past
        // EngineFaults.
        asm volatile("" : "+m"(got));
        const int gotFlags = EngineFaults();
        // SameBits compares bit patterns, so the sign of a zero and the kind of NaN both count;
        // the message shows both values as doubles.
        QVERIFY2(SameBits(got, expected), qPrintable(QString("%1 instead of %2")
                                                         .arg(double(got)).arg(double(expected))));
        QCOMPARE(gotFlags, expectedFlags);
    }

    void default_weights_multiply_strictly_left_to_right()
    {
        // 1000 x x2CA x x2CA x x1CL x x3CT x x3CT x x4CC, rounded after every
        // product. A different grouping (x2 squared first, or the constants
        // folded together) changes the last bits for these arguments.
        const long double x1 = 171, x2 = 0.008884267085L, x3 = 441523, x4 = 15;
        const long double CA = 123.65097060016085562L, CL = 0.0072463768115942028985L,
                          CT = 0.000013432735576600174625L;
        long double s = 1000;
        s = s * x2; s = s * CA; s = s * x2; s = s * CA;
        s = s * x1; s = s * CL;
        s = s * x3; s = s * CT; s = s * x3; s = s * CT;
        s = s * x4; s = s * 0.25L;
        QCOMPARE(Weighted(2, 1, 2, 1).StabilityMeasure(x1, x2, x3, x4), s);
    }

    void fresh_calculator_holds_zeros_and_no_list()
    {
        const TTorvelCalc calc;
        // A fresh calculator has no best list and zero for every setting and weight.
        QVERIFY(calc.FBestList == nullptr);
        QCOMPARE(calc.RevTestCount(), 0);
        QCOMPARE(calc.ContactTolerance(), 0.0L);
        QCOMPARE(calc.MeasureLimit(), 0.0L);
        QCOMPARE(calc.AngleThreshold(), 0.0L);
        QCOMPARE(calc.BestCapacity(), 0);
        QCOMPARE(calc.StartLoops(), 0);
        QCOMPARE(calc.FinishLoops(), 0);
        QCOMPARE(calc.AngleWeight() + calc.LinksWeight() + calc.TimeWeight() + calc.CyclesWeight(), 0);
    }

    void list_stores_values_in_argument_order()
    {
        TBestList list;
        list.AddBest(1, 2, 3, 4, 5, 6);
        list.InsertBest(0, 11, 12, 13, 14, 15, 16);
        // InsertBest puts the entry before the given index, so inserting at index 0 goes first.
        list.InsertBest(2, 21, 22, 23, 24, 25, 26);  // index == count: goes last
        QCOMPARE(list.Count(), 3);
        const Extended expected[3][6] = {{11, 12, 13, 14, 15, 16}, {1, 2, 3, 4, 5, 6}, {21, 22, 23, 24, 25, 26}};
        for (int i = 0; i < 3; ++i) {
            const TBestItem& item = list.Items(i);
            // The fields are read in AddBest's argument order, which puts Loops before Circle.
            const Extended got[6] = {item.Normal, item.Twisted, item.Loops, item.Circle, item.CollAngle, item.Stability};
            for (int f = 0; f < 6; ++f)
                QCOMPARE(got[f], expected[i][f]);
        }
        // Deleting index 1 removes the entry added first, which leaves the 21 entry at index 1.
        list.Delete(1);
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Items(1).Normal, 21.0L);
        // An index equal to the count is out of range for Delete, though InsertBest accepts it;
        // with two entries, 3 is out of range for InsertBest as well.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.Delete(2));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.InsertBest(3, 0, 0, 0, 0, 0, 0));
    }
};

// Runs the tests from a main that creates no application object.
QTEST_APPLESS_MAIN(TestMeasure)
#include "tst_measure.moc"
