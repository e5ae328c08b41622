// The contact scan: whole tables against a literal transcription of the scan,
// for one and several threads; the ranking rules on small fixtures; the
// settings the scan refuses; floating-point faults.
#include "ReferenceScan.h"
#include "ResultTable.h"
#include "TorvelAngleCalc.h"

#include <QTest>

#include <string>

Q_DECLARE_METATYPE(TReferenceSettings)

namespace {

void Configure(TTorvelCalc& calc, const TReferenceSettings& s, int threads)
{
    calc.SetRevTestCount(s.revs);
    calc.SetStartLoops(s.first);
    calc.SetFinishLoops(s.last);
    calc.SetAngleThreshold(s.threshold);
    calc.SetMeasureLimit(s.limit);
    calc.SetBestCapacity(s.capacity);
    calc.SetContactTolerance(s.tolerance);
    calc.SetLinksWeight(s.linksWeight);
    calc.SetAngleWeight(s.angleWeight);
    calc.SetCyclesWeight(s.cyclesWeight);
    calc.SetTimeWeight(s.timeWeight);
    calc.SetScanThreads(threads);
}

std::string Table(const TBestList& list)
{
    return TableText(ResultTableRows(list), "\n");
}

// Bit-exact comparison of two lists, field by field.
void CompareLists(const TBestList& got, const TBestList& expected)
{
    QCOMPARE(got.Count(), expected.Count());
    for (int i = 0; i < got.Count(); ++i) {
        const TBestItem& g = got.Items(i);
        const TBestItem& e = expected.Items(i);
        QCOMPARE(g.Normal, e.Normal);
        QCOMPARE(g.Twisted, e.Twisted);
        QCOMPARE(g.Loops, e.Loops);
        QCOMPARE(g.Circle, e.Circle);
        QCOMPARE(g.CollAngle, e.CollAngle);
        QCOMPARE(g.Stability, e.Stability);
    }
}

TReferenceSettings With(auto change)
{
    TReferenceSettings s;
    change(s);
    return s;
}

}  // namespace

class TestScan : public QObject {
    Q_OBJECT
private slots:
    void default_scan_starts_with_the_known_best_contact()
    {
        TTorvelCalc calc;
        Configure(calc, TReferenceSettings{}, 1);
        TBestList list;
        calc.FBestList = &list;
        calc.Calculate();
        QVERIFY(list.Count() > 0);
        const TBestItem& best = list.Items(0);
        QCOMPARE(best.Normal, 138.0L);
        QCOMPARE(best.Twisted, 137.0L);
        QCOMPARE(best.Circle, 4.0L);
        QCOMPARE(best.Loops, 74445.0L);
        QCOMPARE(FormatFixed(best.CollAngle, 20, 12), std::string("      0.008087279826"));
        QCOMPARE(FormatFixed(best.Stability, 18, 4), std::string("         1000.0000"));
    }

    void matches_the_literal_scan_data()
    {
        QTest::addColumn<TReferenceSettings>("settings");
        QTest::addColumn<QString>("exercises");  // which rule the row must reach
        QTest::newRow("default settings") << TReferenceSettings{} << "repeats";
        QTest::newRow("one chain length, both pairings")
            << With([](auto& s) { s.first = s.last = 138; }) << "";
        QTest::newRow("all weights zero keep the first forty found, duplicates dropped")
            << With([](auto& s) {
                   s.first = 4; s.last = 30; s.revs = 40000;
                   s.angleWeight = s.linksWeight = s.timeWeight = s.cyclesWeight = 0;
               })
            << "duplicates";
        QTest::newRow("all weights one: a full list displaces its last")
            << With([](auto& s) {
                   s.first = 4; s.last = 60; s.revs = 20000; s.threshold = 5000;
                   s.angleWeight = s.linksWeight = s.timeWeight = s.cyclesWeight = 1;
               })
            << "displaced duplicates";
        QTest::newRow("heavy weights, low threshold: nothing below the limit")
            << With([](auto& s) {
                   s.first = 4; s.last = 40; s.revs = 100000; s.threshold = 100;
                   s.angleWeight = 4; s.linksWeight = 0; s.timeWeight = 3; s.cyclesWeight = 4;
               })
            << "";
        QTest::newRow("short chains from the smallest length")
            << With([](auto& s) { s.first = 4; s.last = 12; s.revs = 200000; }) << "repeats";
        QTest::newRow("angle weight alone, fractional threshold")
            << With([](auto& s) {
                   s.first = 90; s.last = 400; s.revs = 3000; s.threshold = 2500.5L;
                   s.linksWeight = s.timeWeight = s.cyclesWeight = 0; s.angleWeight = 1;
               })
            << "";
        QTest::newRow("links weight alone, widest threshold")
            << With([](auto& s) {
                   s.first = 100; s.last = 300; s.revs = 2000; s.threshold = 100000;
                   s.angleWeight = s.timeWeight = s.cyclesWeight = 0; s.linksWeight = 4;
               })
            << "displaced";
        QTest::newRow("every weight at its maximum") << With([](auto& s) {
            s.first = 4; s.last = 50; s.revs = 20000; s.threshold = 100000;
            s.angleWeight = s.linksWeight = s.timeWeight = s.cyclesWeight = 4;
        }) << "";
        QTest::newRow("time and revolutions only")
            << With([](auto& s) {
                   s.first = 4; s.last = 80; s.revs = 30000; s.threshold = 100000;
                   s.angleWeight = s.linksWeight = 0; s.timeWeight = s.cyclesWeight = 4;
               })
            << "displaced";
        QTest::newRow("empty range") << With([](auto& s) { s.first = 50; s.last = 49; }) << "";
    }
    void matches_the_literal_scan()
    {
        QFETCH(TReferenceSettings, settings);
        QFETCH(QString, exercises);
        TBestList expected;
        const TReferenceEvents events = ReferenceCalculate(settings, expected);
        if (exercises.contains("displaced"))
            QVERIFY(events.displaced > 0);
        if (exercises.contains("duplicates"))
            QVERIFY(events.duplicatesDropped > 0);
        if (exercises.contains("repeats"))
            QVERIFY(events.repeatsDropped > 0);
        for (int threads : {1, 2, 3}) {
            TTorvelCalc calc;
            Configure(calc, settings, threads);
            TBestList list;
            calc.FBestList = &list;
            calc.Calculate();
            CompareLists(list, expected);
            QCOMPARE(Table(list), Table(expected));
        }
    }

    // The ranking rules, shown on the default scan's best contact (chain
    // length 138, 74445 steps, angle 0.008087279826, measure 1000) with a
    // list that already holds items: the scan does not clear it first.
    void ranking_rules_on_a_prefilled_list_data()
    {
        QTest::addColumn<double>("storedAngle");
        QTest::addColumn<double>("measureOffset");  // stored measure minus the contact's
        QTest::addColumn<int>("storedCount");
        QTest::addColumn<int>("expectedIndexOfContact");  // -1: not stored
        QTest::newRow("a close angle is a duplicate even with a better measure")
            << 0.008087279826 * (1 + 0.5e-7) << 4000.0 << 1 << -1;
        QTest::newRow("an angle just outside the closeness is no duplicate")
            << 0.008087279826 * (1 + 1.5e-7) << 4000.0 << 1 << 0;
        QTest::newRow("equal measures keep the contact after them")
            << 1.0 << 0.0 << 3 << 3;
        QTest::newRow("a full list whose last equals the contact drops it")
            << 1.0 << 0.0 << 40 << -1;
        QTest::newRow("a full list with a larger last takes it and drops its last")
            << 1.0 << 1e-9 << 40 << 0;
    }
    void ranking_rules_on_a_prefilled_list()
    {
        QFETCH(double, storedAngle);
        QFETCH(double, measureOffset);
        QFETCH(int, storedCount);
        QFETCH(int, expectedIndexOfContact);
        // These settings find that one contact and no other.
        const TReferenceSettings settings = With([](auto& s) { s.first = s.last = 138; s.revs = 540; });
        TBestList alone;
        ReferenceCalculate(settings, alone);
        QCOMPARE(alone.Count(), 1);
        const long double storedMeasure = alone.Items(0).Stability + measureOffset;
        QVERIFY(measureOffset == 0 || storedMeasure > alone.Items(0).Stability);
        for (int threads : {1, 2}) {
            TTorvelCalc calc;
            Configure(calc, settings, threads);
            TBestList list;
            for (int i = 0; i < storedCount; ++i)
                list.AddBest(1, 2, 3, 4, storedAngle * (i + 1), storedMeasure);
            calc.FBestList = &list;
            calc.Calculate();
            QCOMPARE(list.Count(), storedCount == 40 ? 40 : storedCount + (expectedIndexOfContact >= 0));
            int found = -1;
            for (int i = 0; i < list.Count(); ++i)
                if (list.Items(i).Loops == 74445)
                    found = i;
            QCOMPARE(found, expectedIndexOfContact);
        }
    }

    void settings_outside_the_scan_are_refused_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("revs");
        QTest::addColumn<QString>("named");
        QTest::newRow("chain length 3 would overflow a rounding") << 3 << 10 << 100 << "First Untwisted Chain Length";
        QTest::newRow("chain length 1 would divide by zero") << 1 << 1 << 100 << "First Untwisted Chain Length";
        QTest::newRow("steps beyond 32 bits") << 4 << 3000 << 1000000 << "Revolutions Test Count";
        QTest::newRow("negative steps beyond 32 bits") << 4 << 3000 << -1000000 << "Revolutions Test Count";
    }
    void settings_outside_the_scan_are_refused()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, revs);
        QFETCH(QString, named);
        TTorvelCalc calc;
        Configure(calc, With([&](auto& s) { s.first = first; s.last = last; s.revs = revs; }), 1);
        TBestList list;
        list.AddBest(1, 2, 3, 4, 5, 6);
        calc.FBestList = &list;
        try {
            calc.Calculate();
            QFAIL("no error raised");
        } catch (const EScanSettings& error) {
            QVERIFY2(QString(error.what()).contains(named), error.what());
        }
        QCOMPARE(list.Count(), 1);
    }

    void an_empty_range_is_no_error_whatever_its_bounds()
    {
        TTorvelCalc calc;
        Configure(calc, With([](auto& s) { s.first = 1; s.last = 0; s.revs = 2000000000; }), 1);
        TBestList list;
        calc.FBestList = &list;
        calc.Calculate();
        QCOMPARE(list.Count(), 0);
    }

    void an_overflowing_measure_ends_the_scan_with_its_fault_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("sequential") << 1;
        QTest::newRow("parallel") << 2;
    }
    void an_overflowing_measure_ends_the_scan_with_its_fault()
    {
        // The time weight makes the measure pass the extended range on the
        // first contact after 744450 steps (time x CT > 10); the earlier ones
        // underflow to a measure of 0 and are stored, and stay in the list.
        QFETCH(int, threads);
        TTorvelCalc calc;
        Configure(calc, With([](auto& s) {
                      s.first = 30; s.last = 40; s.revs = 40000;
                      s.angleWeight = 0; s.linksWeight = 0; s.cyclesWeight = 0; s.timeWeight = 20000;
                  }), threads);
        TBestList list;
        list.AddBest(1, 2, 3, 4, 5, 6);
        calc.FBestList = &list;
        QVERIFY_THROWS_EXCEPTION(EOverflow, calc.Calculate());
        QVERIFY(list.Count() > 1);
        try {
            calc.Calculate();
        } catch (const EMathError& error) {
            QCOMPARE(QString(error.what()), QString("Floating point overflow"));
        }
    }
};

QTEST_APPLESS_MAIN(TestScan)
#include "tst_scan.moc"
