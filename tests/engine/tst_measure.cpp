// The stability measure and the result list.
#include "TorvelAngleCalc.h"

#include <QTest>

#include <cmath>

namespace {

// The extended value nearest to a quotient, through 113-bit quad precision;
// the quotient is not within a quad rounding of an extended tie for these.
long double NearestQuotient(__float128 numerator, __float128 denominator)
{
    return static_cast<long double>(numerator / denominator);
}

TTorvelCalc Weighted(int angle, int links, int time, int cycles)
{
    TTorvelCalc calc;
    calc.SetAngleWeight(angle);
    calc.SetLinksWeight(links);
    calc.SetTimeWeight(time);
    calc.SetCyclesWeight(cycles);
    return calc;
}

}  // namespace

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
        QTest::newRow("zero weights ignore a zero angle") << 0 << 3 << 1 << 2 << 0.0 << qQNaN();
        QTest::newRow("zero angle with angle weight gives 0") << 1 << 1 << 2 << 1 << 0.0 << 0.0;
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
        const long double j = 138, t = 74445, r = 4, a = collAngle;
        const long double measure = calc.StabilityMeasure(j, a, t, r);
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
        list.InsertBest(2, 21, 22, 23, 24, 25, 26);  // index == count: goes last
        QCOMPARE(list.Count(), 3);
        const long double expected[3][6] = {{11, 12, 13, 14, 15, 16}, {1, 2, 3, 4, 5, 6}, {21, 22, 23, 24, 25, 26}};
        for (int i = 0; i < 3; ++i) {
            const TBestItem& item = list.Items(i);
            const long double got[6] = {item.Normal, item.Twisted, item.Loops, item.Circle, item.CollAngle, item.Stability};
            for (int f = 0; f < 6; ++f)
                QCOMPARE(got[f], expected[i][f]);
        }
        list.Delete(1);
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Items(1).Normal, 21.0L);
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.Delete(2));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.InsertBest(3, 0, 0, 0, 0, 0, 0));
    }
};

QTEST_APPLESS_MAIN(TestMeasure)
#include "tst_measure.moc"
