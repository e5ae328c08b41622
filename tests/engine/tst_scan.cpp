// The contact scan: whole tables against a literal transcription of the scan,
// for one and several threads; the ranking rules on small fixtures; the
// settings the scan refuses; floating-point faults.
#include "ReferenceScan.h"
#include "ResultTable.h"
#include "TorvelAngleCalc.h"
#include "number/ExtendedBits.h"

#include <QTest>

#include <cstring>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

Q_DECLARE_METATYPE(TReferenceSettings)
using TItems = std::vector<TBestItem>;
Q_DECLARE_METATYPE(TItems)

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

void Fill(TBestList& list, const TItems& items)
{
    for (const TBestItem& i : items)
        list.AddBest(i.Normal, i.Twisted, i.Loops, i.Circle, i.CollAngle, i.Stability);
}

// The message of the exception a fault's flags stand for; "" for none.
QString FaultMessage(int flags)
{
    if (flags & FE_DIVBYZERO)
        return EZeroDivide().what();
    if (flags & FE_OVERFLOW)
        return EOverflow().what();
    if (flags & FE_INVALID)
        return EInvalidOp().what();
    return "";
}

// Runs the engine's scan and returns the message of the floating-point fault
// it raised, "" for none; anything else thrown fails the test.
QString Outcome(TTorvelCalc& calc)
{
    try {
        calc.Calculate();
    } catch (const EOverflow& error) {
        return error.what();
    } catch (const EInvalidOp& error) {
        return error.what();
    } catch (const EZeroDivide& error) {
        return error.what();
    }
    return "";
}

// Lists whose items may hold infinities and NaNs: equal when every field has
// the same bits.
bool SameItems(const TBestList& a, const TBestList& b)
{
    if (a.Count() != b.Count())
        return false;
    auto same = [](Extended x, Extended y) { return torvel::SameBits(x, y); };
    for (int i = 0; i < a.Count(); ++i) {
        const TBestItem& x = a.Items(i);
        const TBestItem& y = b.Items(i);
        if (!same(x.Normal, y.Normal) || !same(x.Twisted, y.Twisted) || !same(x.Loops, y.Loops) ||
            !same(x.Circle, y.Circle) || !same(x.CollAngle, y.CollAngle) || !same(x.Stability, y.Stability))
            return false;
    }
    return true;
}

// Forty stored items with measures far above any contact's, one of them
// replaced: a full list the scan must rank into.
TItems FullList(TBestItem odd)
{
    TItems items;
    for (int i = 0; i < 40; ++i)
        items.push_back(TBestItem{1, 2, 3, 4, 1e6L + i, 1e300L + i});
    items[20] = odd;
    return items;
}

// The engine's table against the literal scan's, on 1, 2 and 3 threads; the
// literal scan must have met the rules `exercises` names.
void MatchesTheLiteralScan(const TReferenceSettings& settings, const QString& exercises)
{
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
        MatchesTheLiteralScan(settings, exercises);
    }

    // The weights that were once the slowest over the window's whole input
    // space, on shorter ranges.
    void weights_once_slowest_match_the_literal_scan_data()
    {
        QTest::addColumn<TReferenceSettings>("settings");
        QTest::addColumn<QString>("exercises");
        // A full list early, so that the screen works against the drop
        // bound; a measure of the chain length alone, so that whole chain
        // lengths are decided at once; no angle weight, so that a chain
        // length ends once its time and revolutions are beyond the bound.
        // Where the window's limit would keep the list nearly empty on these
        // ranges, a far larger one fills it.
        QTest::newRow("angle 2 and links 3, widest threshold")
            << With([](auto& s) {
                   s.first = 4; s.last = 60; s.revs = 20000; s.threshold = 100000;
                   s.angleWeight = 2; s.linksWeight = 3; s.timeWeight = s.cyclesWeight = 0;
               })
            << "displaced duplicates repeats";
        QTest::newRow("angle 1 and links 2, widest threshold")
            << With([](auto& s) {
                   s.first = 4; s.last = 60; s.revs = 20000; s.threshold = 100000;
                   s.angleWeight = 1; s.linksWeight = 2; s.timeWeight = s.cyclesWeight = 0;
               })
            << "displaced duplicates";
        QTest::newRow("links 2 alone: the first chain length fills the list, the others cannot beat it")
            << With([](auto& s) {
                   s.first = 4; s.last = 40; s.revs = 20000; s.threshold = 100000;
                   s.angleWeight = s.timeWeight = s.cyclesWeight = 0; s.linksWeight = 2;
               })
            << "duplicates";
        QTest::newRow("time 1 and cycles 2 without angle: chain lengths end early")
            << With([](auto& s) {
                   s.first = 4; s.last = 60; s.revs = 20000; s.threshold = 100000;
                   s.angleWeight = s.linksWeight = 0; s.timeWeight = 1; s.cyclesWeight = 2;
               })
            << "displaced";
        QTest::newRow("angle 4, links 2, time 1, widest threshold")
            << With([](auto& s) {
                   s.first = 4; s.last = 60; s.revs = 20000; s.threshold = 100000;
                   s.angleWeight = 4; s.linksWeight = 2; s.timeWeight = 1; s.cyclesWeight = 0;
               })
            << "duplicates";
        QTest::newRow("angle 3, links 1, cycles 2, threshold 1000, a far larger limit")
            << With([](auto& s) {
                   s.first = 4; s.last = 60; s.revs = 20000; s.threshold = 1000; s.limit = 1e30L;
                   s.angleWeight = 3; s.linksWeight = 1; s.timeWeight = 0; s.cyclesWeight = 2;
               })
            << "displaced duplicates";
        QTest::newRow("angle 4, cycles 3, threshold 10000, a far larger limit")
            << With([](auto& s) {
                   s.first = 4; s.last = 60; s.revs = 20000; s.threshold = 10000; s.limit = 1e30L;
                   s.angleWeight = 4; s.linksWeight = 0; s.timeWeight = 0; s.cyclesWeight = 3;
               })
            << "displaced duplicates";
        QTest::newRow("angle 2, links 1, cycles 2, threshold 100, a far larger limit")
            << With([](auto& s) {
                   s.first = 4; s.last = 60; s.revs = 20000; s.threshold = 100; s.limit = 1e30L;
                   s.angleWeight = 2; s.linksWeight = 1; s.timeWeight = 0; s.cyclesWeight = 2;
               })
            << "displaced duplicates";
    }
    void weights_once_slowest_match_the_literal_scan()
    {
        QFETCH(TReferenceSettings, settings);
        QFETCH(QString, exercises);
        MatchesTheLiteralScan(settings, exercises);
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
        const Extended storedMeasure = alone.Items(0).Stability + measureOffset;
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

    // Settings no main window allows and lists the scan finds already
    // filled: the exception (if any) and the list must be those of the
    // literal scan, which stops at its first fault, on every thread count and
    // every run.
    void outside_the_inputs_as_the_literal_scan_data()
    {
        QTest::addColumn<TReferenceSettings>("settings");
        QTest::addColumn<TItems>("items");
        QTest::addColumn<QString>("fault");  // the fault the row is meant to reach
        constexpr long double nan = std::numeric_limits<long double>::quiet_NaN();
        constexpr long double inf = HUGE_VALL;
        const auto small = [](auto change) {
            return With([&](auto& s) { s.first = 4; s.last = 40; s.revs = 3000; change(s); });
        };
        const QString none, overflow = EOverflow().what(), invalid = EInvalidOp().what();
        QTest::newRow("angle weight 40 stays in range: no fault")
            << With([](auto& s) { s.first = 4; s.last = 5; s.threshold = 100000; s.angleWeight = 40; })
            << TItems{} << none;
        QTest::newRow("threshold 1e400 passes every angle")
            << small([](auto& s) { s.threshold = 1e400L; }) << TItems{} << none;
        QTest::newRow("measure limit 1e400 with heavy weights")
            << small([](auto& s) { s.limit = 1e400L; s.threshold = 100000; s.timeWeight = 30; s.cyclesWeight = 20; })
            << TItems{} << none;
        QTest::newRow("time weight 9000 overflows part-way, keeping what came before")
            << With([](auto& s) {
                   s.first = 20; s.last = 40; s.revs = 40000; s.threshold = 100000;
                   s.angleWeight = s.linksWeight = s.cyclesWeight = 0; s.timeWeight = 9000;
               })
            << TItems{{1, 2, 3, 4, 5, 6}} << overflow;
        QTest::newRow("negative weights and capacity: the list grows past its capacity")
            << small([](auto& s) { s.angleWeight = -1; s.linksWeight = -5; s.capacity = -3; })
            << TItems{{1, 2, 3, 4, 5, 6}} << none;
        QTest::newRow("capacity 0 with items: no item ever deleted")
            << small([](auto& s) { s.capacity = 0; s.threshold = 5000; }) << TItems{{1, 2, 3, 4, 5, 1e9L}} << none;
        QTest::newRow("negative threshold accepts nothing")
            << small([](auto& s) { s.threshold = -1; }) << TItems{} << none;
        QTest::newRow("infinite tolerance makes every step a contact")
            << With([](auto& s) { s.first = 4; s.last = 9; s.revs = 100; s.tolerance = inf; s.threshold = 1e9L; })
            << TItems{} << none;
        QTest::newRow("tolerance NaN faults at the first step")
            << small([](auto& s) { s.tolerance = nan; }) << TItems{{1, 2, 3, 4, 5, 6}} << invalid;
        QTest::newRow("tolerance NaN without a single step is no fault")
            << small([](auto& s) { s.tolerance = nan; s.revs = 0; }) << TItems{} << none;
        QTest::newRow("measure limit NaN faults at the first comparison")
            << small([](auto& s) { s.limit = nan; }) << TItems{} << invalid;
        QTest::newRow("threshold NaN faults at the first contact below the limit")
            << small([](auto& s) { s.threshold = nan; }) << TItems{} << invalid;
        QTest::newRow("stored angle NaN faults at the first duplicate test")
            << small([](auto&) {}) << TItems{{1, 2, 3, 4, nan, 6}} << invalid;
        QTest::newRow("stored measure NaN faults in the rank search")
            << small([](auto&) {}) << TItems{{1, 2, 3, 4, 5, nan}} << invalid;
        QTest::newRow("stored measure NaN behind an infinite one is never reached")
            << small([](auto& s) { s.threshold = 5000; })
            << TItems{{1, 2, 3, 4, 5, inf}, {1, 2, 3, 4, 6, nan}} << none;
        QTest::newRow("a stored NaN never reached, then an overflow part-way, every measure kept")
            << With([](auto& s) {
                   s.first = 20; s.last = 40; s.revs = 40000; s.threshold = 100000; s.capacity = 100000;
                   s.limit = inf;
                   s.angleWeight = s.linksWeight = s.cyclesWeight = 0; s.timeWeight = 9000;
               })
            << TItems{{1, 2, 3, 4, 5, inf}, {1, 2, 3, 4, 6, nan}} << overflow;
        QTest::newRow("full list with a measure of 1e400")
            << With([](auto& s) { s.first = 4; s.last = 60; s.revs = 4000; s.threshold = 100000; })
            << FullList({1, 2, 3, 4, 7, 1e400L}) << none;
        QTest::newRow("full list with an infinite angle and measure")
            << With([](auto& s) { s.first = 4; s.last = 60; s.revs = 4000; s.threshold = 100000; })
            << FullList({1, 2, 3, 4, inf, inf}) << none;
        QTest::newRow("full list with a NaN measure, dropped once it is last")
            << With([](auto& s) { s.first = 4; s.last = 60; s.revs = 4000; s.threshold = 100000; })
            << [&] { TItems items = FullList({1, 2, 3, 4, 7, inf}); items.back().Stability = nan; return items; }()
            << none;
    }
    void outside_the_inputs_as_the_literal_scan()
    {
        QFETCH(TReferenceSettings, settings);
        QFETCH(TItems, items);
        QFETCH(QString, fault);
        TBestList expected;
        Fill(expected, items);
        const TReferenceEvents events = ReferenceCalculate(settings, expected);
        QCOMPARE(FaultMessage(events.fault), fault);
        for (int threads : {1, 2, 3, 2, 3}) {
            TTorvelCalc calc;
            Configure(calc, settings, threads);
            TBestList list;
            Fill(list, items);
            calc.FBestList = &list;
            QCOMPARE(Outcome(calc), fault);
            QVERIFY2(SameItems(list, expected), qPrintable(QString("%1 threads: %2 items instead of %3")
                                                               .arg(threads).arg(list.Count()).arg(expected.Count())));
        }
    }

    // The largest weight would take 2^31 products per contact; the scan must
    // end at its first fault, or with exact zeros, after a bounded number of
    // products. The expected outcome comes from the literal scan with a
    // weight that already reaches the same end: the products agree up to that
    // point, and beyond it the value can no longer change.
    void the_largest_weight_ends_within_bounded_work_data()
    {
        QTest::addColumn<int>("weightIndex");  // angle, links, time, cycles
        QTest::addColumn<int>("referenceWeight");
        QTest::addColumn<QString>("fault");
        QTest::newRow("angle weight: overflow at the first contact") << 0 << 2000 << QString(EOverflow().what());
        QTest::newRow("links weight: every measure underflows to 0") << 1 << 20000 << QString();
        QTest::newRow("time weight: every measure underflows to 0") << 2 << 20000 << QString();
        QTest::newRow("cycles weight: overflow at the first count above 4") << 3 << 100000 << QString(EOverflow().what());
    }
    void the_largest_weight_ends_within_bounded_work()
    {
        QFETCH(int, weightIndex);
        QFETCH(int, referenceWeight);
        QFETCH(QString, fault);
        auto settingsWith = [&](int weight) {
            return With([&](auto& s) {
                s.first = s.last = 4; s.revs = 100;
                int* weights[] = {&s.angleWeight, &s.linksWeight, &s.timeWeight, &s.cyclesWeight};
                for (int* w : weights)
                    *w = 0;
                *weights[weightIndex] = weight;
            });
        };
        TBestList expected;
        const TReferenceEvents events = ReferenceCalculate(settingsWith(referenceWeight), expected);
        QCOMPARE(FaultMessage(events.fault), fault);
        for (int threads : {1, 2, 3}) {
            TTorvelCalc calc;
            Configure(calc, settingsWith(2147483647), threads);
            TBestList list;
            calc.FBestList = &list;
            QCOMPARE(Outcome(calc), fault);
            QVERIFY(SameItems(list, expected));
            QVERIFY(calc.LastScanWork().Contacts > 0);
            QVERIFY2(calc.LastScanWork().MeasureProducts < 1000000,
                     qPrintable(QString::number(calc.LastScanWork().MeasureProducts)));
        }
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
