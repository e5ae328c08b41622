// The ranking against the rules written out one item at a time: the
// duplicate test against every item, the acceptance bounds, the first item
// with a larger |measure|, the capacity. Streams of contacts built to hit the
// rules' edges (angles a closeness apart and a few units in the last place
// either side, ties in |measure|, zero, negative and infinite values, the
// bounds exactly) on lists handed over empty, in order, out of order, full
// and beyond their capacity.
#include "HardwareExtended.h"
#include "Ranking.h"

#include <QTest>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using torvel::TContact;

enum class TStream {
    Spread,        // angles and measures anywhere, a few beyond the bounds
    CloseAngles,   // angles a closeness from earlier ones, and a few ulps off
    TiedMeasures,  // a handful of measures, of either sign
    Extremes,      // zero, negative, subnormal, infinite, the bounds exactly
};

enum class TFill {
    Empty,
    Ordered,     // half the capacity, ascending |measure|
    OutOfOrder,  // half the capacity, in no order
    Full,
    BeyondCapacity,  // three more than the capacity: never full, never trimmed
    Extremes,        // infinite and largest angles and measures, in no order
};

struct TBounds {
    Extended limit = 2000000;
    Extended threshold = 100000;
};

// a < b, raising the invalid-operation flag for a NaN whatever instruction
// the compiler picks: the ranking's own comparisons do.
bool Lt(Extended a, Extended b)
{
    if (std::isunordered(ToHardware(a), ToHardware(b))) {
        std::feraiseexcept(FE_INVALID);
        return false;
    }
    return a < b;
}

struct TLiteralEvents {
    long long duplicates = 0, stored = 0, displaced = 0;
};

// The rules, item by item, as they read.
void LiteralAdd(TBestList& list, const TContact& c, int capacity, const TBounds& bounds,
                TLiteralEvents& events)
{
    const int n = list.Count();
    const Extended A = c.Angle, S = c.Stability;
    for (int i = 0; i < n; ++i)
        if (Lt(std::fabs(ToHardware(A - list.Items(i).CollAngle)), std::fabs(ToHardware(A * 1e-7L)))) {
            ++events.duplicates;
            return;
        }
    bool acceptable = Lt(S, bounds.limit) && (0 <= A) && Lt(A, bounds.threshold);
    int p = -1;
    for (int i = 0; i < n; ++i)
        if (Lt(std::fabs(ToHardware(S)), std::fabs(ToHardware(list.Items(i).Stability)))) {
            p = i;
            break;
        }
    if (p < 0 && n == capacity)
        acceptable = false;
    if (!acceptable)
        return;
    ++events.stored;
    if (n == capacity) {
        list.Delete(n - 1);
        ++events.displaced;
    }
    if (p < 0)
        list.AddBest(c.Normal, c.Twisted, c.Loops, c.Circle, std::fabs(ToHardware(A)), S);
    else
        list.InsertBest(p, c.Normal, c.Twisted, c.Loops, c.Circle, std::fabs(ToHardware(A)), S);
}

// The largest |measure| of a full list; +inf otherwise.
Extended LiteralBound(const TBestList& list, int capacity)
{
    if (capacity <= 0 || list.Count() != capacity)
        return HUGE_VALL;
    Extended largest = 0;
    for (int i = 0; i < list.Count(); ++i)
        largest = std::max(largest, Extended(std::fabs(ToHardware(list.Items(i).Stability))));
    return largest;
}

class TGenerator {
public:
    TGenerator(unsigned seed, const TBounds& bounds) : FRandom(seed), FBounds(bounds) {}

    // A value in [0, 1) with a full 64-bit significand.
    Extended Unit() { return static_cast<Extended>(FRandom()) * 0x1p-64L; }
    int Below(int n) { return int(FRandom() % unsigned(n)); }

    Extended Angle() { return Unit() * std::min<Extended>(FBounds.threshold, 1e5L) * 1.05L; }
    Extended Measure() { return Unit() * std::min<Extended>(FBounds.limit, 2e6L) * 1.05L; }

    // An angle about `factor` closenesses from an earlier one, moved a few
    // units in the last place.
    Extended CloseTo(Extended earlier)
    {
        static constexpr Extended factors[] = {-1.5L, -1, -0.5L, 0, 0.5L, 1, 1.5L};
        Extended a = earlier + std::fabs(ToHardware(earlier * 1e-7L)) * factors[Below(7)];
        for (int ulps = Below(5) - 2; ulps != 0; ulps += ulps > 0 ? -1 : 1)
            a = std::nextafter(ToHardware(a), ulps > 0 ? HUGE_VALL : -HUGE_VALL);
        return a;
    }

    Extended ExtremeAngle()
    {
        const Extended t = FBounds.threshold;
        const Extended values[] = {0.0L, -0.0L, -3.5L, LDBL_TRUE_MIN, 0x1p-16000L, HUGE_VALL, -HUGE_VALL,
                                   t, std::nextafter(ToHardware(t), 0.0L), LDBL_MAX, -LDBL_MAX, 1e4000L, 7.25L};
        return values[Below(int(std::size(values)))];
    }

    Extended ExtremeMeasure()
    {
        const Extended l = FBounds.limit;
        const Extended values[] = {0.0L, -0.0L, l, std::nextafter(ToHardware(l), 0.0L), -HUGE_VALL, HUGE_VALL,
                                   LDBL_TRUE_MIN, -1000, 1000, 1e-4000L, -LDBL_MAX};
        return values[Below(int(std::size(values)))];
    }

    std::mt19937_64 FRandom;
    TBounds FBounds;
};

// Contact i of a stream. Close angles lie near the angle of an item the list
// holds at the time (`held`, as the rules leave it), so that they meet the
// duplicate test's edges whatever the capacity.
TContact NextContact(TStream kind, int i, TGenerator& g, const TBestList& held)
{
    static constexpr Extended tied[] = {0, 1, -1, 2.5L, 1000, -1000, 1e6L, 3e6L};
    Extended angle = g.Angle(), measure = g.Measure();
    switch (kind) {
    case TStream::Spread:
        break;
    case TStream::CloseAngles:
        if (held.Count() > 0 && g.Below(3) == 0)
            angle = g.CloseTo(held.Items(g.Below(held.Count())).CollAngle);
        break;
    case TStream::TiedMeasures:
        measure = tied[g.Below(int(std::size(tied)))];
        break;
    case TStream::Extremes:
        if (g.Below(2) == 0)
            angle = g.ExtremeAngle();
        if (g.Below(2) == 0)
            measure = g.ExtremeMeasure();
        break;
    }
    return TContact{Extended(i), Extended(i + 1), Extended(7 * i), Extended(3 * i), angle, measure};
}

std::vector<TBestItem> Fill(TFill kind, int capacity, unsigned seed, const TBounds& bounds)
{
    TGenerator g(seed ^ 0x5eedu, bounds);
    const int half = std::max(capacity, 0) / 2;
    const int count = kind == TFill::Empty            ? 0
                      : kind == TFill::Full           ? capacity
                      : kind == TFill::BeyondCapacity ? std::max(capacity, 0) + 3
                      : kind == TFill::Extremes       ? 12
                                                      : half;
    std::vector<TBestItem> items;
    for (int i = 0; i < count; ++i) {
        const bool extreme = kind == TFill::Extremes && i % 2 == 0;
        items.push_back(TBestItem{-1, -2, Extended(-i), -4, extreme ? g.ExtremeAngle() : g.Angle(),
                                  extreme ? g.ExtremeMeasure() : g.Measure()});
    }
    if (kind != TFill::OutOfOrder && kind != TFill::Extremes)
        std::stable_sort(items.begin(), items.end(), [](const TBestItem& a, const TBestItem& b) {
            return std::fabs(ToHardware(a.Stability)) < std::fabs(ToHardware(b.Stability));
        });
    return items;
}

bool SameItems(const TBestList& got, const TBestList& expected)
{
    if (got.Count() != expected.Count())
        return false;
    for (int i = 0; i < got.Count(); ++i) {
        const TBestItem &g = got.Items(i), &e = expected.Items(i);
        if (!torvel::SameBits(g.Normal, e.Normal) || !torvel::SameBits(g.Twisted, e.Twisted) ||
            !torvel::SameBits(g.Loops, e.Loops) || !torvel::SameBits(g.Circle, e.Circle) ||
            !torvel::SameBits(g.CollAngle, e.CollAngle) || !torvel::SameBits(g.Stability, e.Stability))
            return false;
    }
    return true;
}

constexpr int Faults = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;

// The hardware's flags and the engine's (the same ones unless the engine
// computes with the software type).
void ClearAllFaults()
{
    std::feclearexcept(FE_ALL_EXCEPT);
    torvel::ClearFaults();
}

}  // namespace

Q_DECLARE_METATYPE(TStream)
Q_DECLARE_METATYPE(TFill)

class TestRanking : public QObject {
    Q_OBJECT
private slots:
    void ranks_as_the_rules_read_item_by_item_data();
    void ranks_as_the_rules_read_item_by_item();
};

void TestRanking::ranks_as_the_rules_read_item_by_item_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<TStream>("stream");
    QTest::addColumn<TFill>("fill");
    QTest::addColumn<bool>("unbounded");  // limit and threshold +inf
    QTest::addColumn<bool>("mayFault");   // the ranking of a literal scan
    const std::pair<TStream, const char*> streams[] = {{TStream::Spread, "spread"},
                                                      {TStream::CloseAngles, "close angles"},
                                                      {TStream::TiedMeasures, "tied measures"},
                                                      {TStream::Extremes, "extremes"}};
    const std::pair<TFill, const char*> fills[] = {{TFill::Empty, "empty"},
                                                  {TFill::Ordered, "in order"},
                                                  {TFill::OutOfOrder, "out of order"},
                                                  {TFill::Full, "full"},
                                                  {TFill::BeyondCapacity, "beyond its capacity"},
                                                  {TFill::Extremes, "extreme items"}};
    for (int capacity : {1, 2, 40, 41, 1000, 10000})
        for (const auto& [stream, streamName] : streams)
            for (const auto& [fill, fillName] : fills) {
                // The long lists take the literal rules a while: the fills
                // that matter most there, and of 10000 places, one fill for
                // each stream.
                if (capacity >= 1000 && fill != TFill::Empty && fill != TFill::Full &&
                    !(fill == TFill::OutOfOrder && stream == TStream::Spread))
                    continue;
                const bool filledOnce = stream == TStream::Spread || stream == TStream::CloseAngles;
                if (capacity >= 10000 && fill != (filledOnce ? TFill::Empty : TFill::Full))
                    continue;
                for (bool unbounded : {false, true}) {
                    if (unbounded && (capacity >= 10000 || (stream != TStream::Extremes &&
                                                             stream != TStream::CloseAngles)))
                        continue;
                    QTest::addRow("capacity %d, %s, list %s%s", capacity, streamName, fillName,
                                  unbounded ? ", no bounds" : "")
                        << capacity << stream << fill << unbounded << false;
                }
            }
    for (int capacity : {0, -3})
        QTest::addRow("capacity %d, close angles, list beyond its capacity", capacity)
            << capacity << TStream::CloseAngles << TFill::BeyondCapacity << false << false;
    QTest::newRow("literal scan's ranking, capacity 40, close angles, list out of order")
        << 40 << TStream::CloseAngles << TFill::OutOfOrder << false << true;
    QTest::newRow("literal scan's ranking, capacity 41, tied measures, list full")
        << 41 << TStream::TiedMeasures << TFill::Full << false << true;
}

// The list, the fault flags the comparisons leave and the drop bound must be
// those of the rules read item by item, all along the stream.
void TestRanking::ranks_as_the_rules_read_item_by_item()
{
    QFETCH(int, capacity);
    QFETCH(TStream, stream);
    QFETCH(TFill, fill);
    QFETCH(bool, unbounded);
    QFETCH(bool, mayFault);
    TBounds bounds;
    if (unbounded)
        bounds = {HUGE_VALL, HUGE_VALL};
    // A seed of the row's own, the same on every run.
    unsigned seed = 2166136261u;
    for (const char* c = QTest::currentDataTag(); *c != 0; ++c)
        seed = (seed ^ unsigned(static_cast<unsigned char>(*c))) * 16777619u;
    if (const char* more = std::getenv("TORVEL_RANKING_SEED"))
        seed ^= unsigned(std::atoi(more));
    TBestList list, expected;
    const std::vector<TBestItem> items = Fill(fill, capacity, seed, bounds);
    TGenerator generator(seed, bounds);
    const int count = 2 * std::max(capacity, 20) + 300;
    for (const TBestItem& i : items) {
        list.AddBest(i.Normal, i.Twisted, i.Loops, i.Circle, i.CollAngle, i.Stability);
        expected.AddBest(i.Normal, i.Twisted, i.Loops, i.Circle, i.CollAngle, i.Stability);
    }

    torvel::TRanking ranking(list, capacity, bounds.limit, bounds.threshold, mayFault);
    TLiteralEvents events;
    const int every = std::max(1, capacity / 50);
    for (int i = 0; i < count; ++i) {
        const TContact contact = NextContact(stream, i, generator, expected);
        ClearAllFaults();
        const bool mayStore = ranking.MayStore(contact.Stability);
        ranking.Add(contact);
        const int raised = EngineFaults();
        ClearAllFaults();
        const long long storedBefore = events.stored;
        LiteralAdd(expected, contact, capacity, bounds, events);
        QCOMPARE(raised, std::fetestexcept(Faults) | EngineFaults());
        // A contact the chain scans would keep back is one the rules drop.
        if (!mayStore)
            QCOMPARE(events.stored, storedBefore);
        if (i % every != 0 && i + 1 != count)
            continue;
        QVERIFY2(SameItems(list, expected), qPrintable(QString("after contact %1").arg(i)));
        if (!mayFault)
            QCOMPARE(ranking.DropBound().Exact(), LiteralBound(expected, capacity));
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    // The stream reaches the rules it is built for.
    QVERIFY(events.stored > 0);
    if (stream == TStream::CloseAngles)
        QVERIFY(events.duplicates > 0);
    if ((stream == TStream::Spread || stream == TStream::CloseAngles) && capacity > 0 &&
        int(items.size()) <= capacity && !unbounded)
        QVERIFY(events.displaced > 0);
}

QTEST_APPLESS_MAIN(TestRanking)
#include "tst_ranking.moc"
