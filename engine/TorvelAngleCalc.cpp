#include "TorvelAngleCalc.h"

#include "ContactScan.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

TTorvelCalc* Calc = nullptr;

// ---------------------------------------------------------------------------
// Result list

TBestList::TBestList()
{
    // One more than the scan's capacity: a full list briefly holds no more than
    // that, so the scan never allocates while it ranks.
    FItems.reserve(41);
}

TBestItem& TBestList::AddBest(Extended normal, Extended twisted, Extended loops, Extended circle,
                              Extended collAngle, Extended stability)
{
    FItems.push_back(TBestItem{normal, twisted, loops, circle, collAngle, stability});
    return FItems.back();
}

TBestItem& TBestList::InsertBest(int index, Extended normal, Extended twisted, Extended loops,
                                 Extended circle, Extended collAngle, Extended stability)
{
    if (index < 0 || index > Count())
        throw std::out_of_range("list index out of bounds (" + std::to_string(index) + ")");
    auto it = FItems.insert(FItems.begin() + index,
                            TBestItem{normal, twisted, loops, circle, collAngle, stability});
    return *it;
}

void TBestList::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("list index out of bounds (" + std::to_string(index) + ")");
    FItems.erase(FItems.begin() + index);
}

// ---------------------------------------------------------------------------
// Stability measure

using torvel::MeasureCA, torvel::MeasureCL, torvel::MeasureCT, torvel::MeasureCC;

namespace {

// Whether two extended values have the same bits (the 64-bit significand and
// the sign and exponent); no floating-point comparison, so no flag.
bool SameBits(Extended a, Extended b)
{
    static_assert(sizeof(Extended) >= 10);
    unsigned char x[10], y[10];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    return std::memcmp(x, y, sizeof x) == 0;
}

// Whether `rounds` more rounds of s = (s x arg) x constant must overflow.
// While a round's products are normal numbers, each is rounded by a relative
// 2^-64 at most, so a round multiplies |s| by at least
// q = |arg| x constant x (1 - 2^-64)^2. Starting from a normal |s| and with
// q > 1, |s| only grows and every product stays normal (|s x arg| >= |s| x
// 2^-300 here, far above the least normal 2^-16382), so after k rounds |s| is
// at least |s| x q^k unless it has overflowed. Once that bound passes
// 2^16385, above the largest finite extended, the value cannot be finite any
// more: it has overflowed by then. q is taken smaller and the logarithms with
// a margin far wider than their rounding.
bool MustOverflow(Extended s, Extended arg, Extended constant, std::int32_t rounds)
{
    torvel::TFlagsKept kept;
    const Extended size = std::fabs(s);
    const Extended factor = std::fabs(arg);
    if (!(size >= 0x1p-16000L && size < HUGE_VALL && factor >= 0x1p-300L && factor < HUGE_VALL))
        return false;
    const Extended q = (factor * constant) * (1 - 0x1p-60L);
    if (!(q > 1))
        return false;
    const Extended bits = std::log2(size) + Extended(rounds) * std::log2(q) * (1 - 1e-9L);
    return bits > 16385;
}

// s = (s x arg) x constant, `times` times, each product rounded.
//
// One round is a fixed function g of s alone: the same operands give the same
// rounded results and raise the same flags (the rounding mode never changes).
// Once a round gives back the value of two rounds before, s_(i+1) = s_(i-1),
// the rounds from then on only repeat g(s_(i-1)) = s_i and g(s_i) = s_(i+1)
// with the same operands, so every later value is s_i or s_(i+1) by the
// parity of its round, and every flag they would raise has been raised
// already (the flags are sticky). The remaining rounds are left out with the
// value they would end on. This catches every state the long loops end up
// in: 0 after an underflow (its sign alternating with a negative argument),
// an infinity after an overflow, a NaN, and a value that rounding keeps
// unchanged.
//
// A value that grows so fast that it must overflow before the last round
// (see MustOverflow) ends as that overflow would leave it. A value growing
// more slowly, or shrinking, goes on round by round.
Extended RepeatProduct(Extended s, Extended arg, Extended constant, std::int32_t times,
                       std::int64_t& products)
{
    if (times <= 0)
        return s;
    Extended before = s;
    s = (s * arg) * constant;
    ++products;
    if (times > 1 && MustOverflow(s, arg, constant, times - 1)) {
        // Infinite from the overflowing round on, its sign that of s times
        // arg's sign once per round (the constant is positive). Before it
        // the products raise no fault, and after it none: an infinity times
        // a finite number that is not 0 is exact.
        const bool negative = std::signbit(s) != (std::signbit(arg) && (times - 1) % 2 == 1);
        std::feraiseexcept(FE_OVERFLOW | FE_INEXACT);
        return negative ? -HUGE_VALL : HUGE_VALL;
    }
    for (std::int32_t done = 1; done < times; ++done) {
        const Extended next = (s * arg) * constant;
        ++products;
        if (SameBits(next, before))
            return (times - done - 1) % 2 == 0 ? next : s;
        before = s;
        s = next;
    }
    return s;
}

}  // namespace

namespace torvel {

Extended CountedStabilityMeasure(const TMeasureWeights& weights, Extended links, Extended angle,
                                 Extended time, Extended cycles, std::int64_t& products)
{
    Extended s = 1000;
    s = RepeatProduct(s, angle, MeasureCA, weights.Angle, products);
    s = RepeatProduct(s, links, MeasureCL, weights.Links, products);
    s = RepeatProduct(s, time, MeasureCT, weights.Time, products);
    s = RepeatProduct(s, cycles, MeasureCC, weights.Cycles, products);
    return s;
}

}  // namespace torvel

Extended StabilityMeasureOf(const TMeasureWeights& weights, Extended links, Extended angle,
                            Extended time, Extended cycles)
{
    std::int64_t products = 0;
    return torvel::CountedStabilityMeasure(weights, links, angle, time, cycles, products);
}

Extended TTorvelCalc::StabilityMeasure(Extended links, Extended angle, Extended time,
                                       Extended cycles) const
{
    return StabilityMeasureOf({FAngleWeight, FLinksWeight, FTimeWeight, FCyclesWeight}, links,
                              angle, time, cycles);
}

// ---------------------------------------------------------------------------
// Scan of one chain length

namespace torvel {

void ClearFaults()
{
    std::feclearexcept(FE_ALL_EXCEPT);
}

bool FaultRaised()
{
    return std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID) != 0;
}

TFlagsKept::TFlagsKept()
{
    std::fegetexceptflag(&FSaved, FE_ALL_EXCEPT);
}

TFlagsKept::~TFlagsKept()
{
    std::fesetexceptflag(&FSaved, FE_ALL_EXCEPT);
}

double DoubleNotBelow(Extended x)
{
    if (x > DBL_MAX)
        return HUGE_VAL;
    if (x < -DBL_MAX)
        return -DBL_MAX;
    double up = static_cast<double>(x);
    if (static_cast<Extended>(up) < x)
        up = std::nextafter(up, HUGE_VAL);
    return up;
}

void ThrowIfFaulted()
{
    const int raised = std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
    if (raised == 0) [[likely]]
        return;
    // When one fault leads to another (a division by zero whose infinity later
    // makes an invalid operation), the first is the one to report.
    if (raised & FE_DIVBYZERO)
        throw EZeroDivide();
    if (raised & FE_OVERFLOW)
        throw EOverflow();
    throw EInvalidOp();
}

TChainConstants ChainConstants(TPass pass, std::int32_t j, std::int32_t revTestCount)
{
    constexpr Extended pi = 3.14159265358979323846264338327950288L;
    TChainConstants c;
    const Extended a = static_cast<Extended>(j) - 1;
    const Extended b = static_cast<Extended>(j) + 1;
    c.J = static_cast<Extended>(j);
    if (pass == TPass::Shorter) {
        c.Twisted = a;
        c.F = ((0.5L / a) + 0.25L) * pi;
    } else {
        c.Twisted = b;
        c.F = (0.25L - (0.5L / b)) * pi;
    }
    c.Tangent = std::sin(c.F) / std::cos(c.F);
    c.AB = a * b;
    c.O = c.Tangent / c.AB;
    c.TwoO = 2 * c.O;
    const std::int64_t perRevolution = std::llrint(1 / c.O);
    // A failed conversion yields the most negative integer (and the invalid
    // flag, which the caller checks); keep the subtraction from wrapping.
    std::int64_t k = perRevolution < LLONG_MIN + 4 ? 0 : perRevolution - 4;
    if (k < 1)
        k = 0;
    c.K = k;
    c.KO = static_cast<Extended>(k) * c.O;
    c.Limit = static_cast<std::int64_t>(revTestCount) * j;
    return c;
}

}  // namespace torvel

// ---------------------------------------------------------------------------
// Ranking

namespace {

using torvel::TContact;

// a < b and a <= b as ordered comparisons: with a NaN on either side they are
// false and raise the invalid-operation fault, whichever comparison
// instruction the compiler picks (clang uses the quiet one).
bool Less(Extended a, Extended b)
{
    if (std::isunordered(a, b)) [[unlikely]] {
        std::feraiseexcept(FE_INVALID);
        return false;
    }
    return a < b;
}

bool LessOrEqual(Extended a, Extended b)
{
    if (std::isunordered(a, b)) [[unlikely]] {
        std::feraiseexcept(FE_INVALID);
        return false;
    }
    return a <= b;
}

// Ranks contacts into the list in the order they are handed over: the
// duplicate test against every item, the acceptance bounds, the rank position
// and the capacity rule, in that order. When the contacts come from a
// TExamine::Literal scan the comparisons may fault (a bound or a list item that
// is not a number); the fault is then raised before anything is stored.
// Otherwise no comparison here can fault: every value is a number, and an
// infinite item only compares.
class TRanking {
public:
    TRanking(TBestList& list, std::int32_t capacity, Extended limit, Extended threshold,
             bool mayFault)
        : FList(list), FCapacity(capacity), FLimit(limit), FThreshold(threshold),
          FMayFault(mayFault)
    {
    }

    void Add(const TContact& c)
    {
        if (!FMayFault) {
            Rank(c);
            return;
        }
        // Contacts are examined a batch ahead of their ranking, so the flags
        // may already hold the fault of a later contact: the ranking of this
        // one answers for its own comparisons only, and the later fault stays.
        std::fexcept_t later;
        std::fegetexceptflag(&later, FE_ALL_EXCEPT);
        torvel::ClearFaults();
        Rank(c);
        std::fesetexceptflag(&later, FE_ALL_EXCEPT);
    }

    // Once the list holds exactly its capacity it keeps that many items, and
    // its largest |Stability| can only fall: a contact can then only be stored
    // if some item is larger than it. Returns +inf while no such bound holds.
    double DropBound() const
    {
        if (FList.Count() != FCapacity || FCapacity <= 0)
            return HUGE_VAL;
        torvel::TFlagsKept kept;
        Extended largest = 0;
        for (int i = 0; i < FList.Count(); ++i) {
            const Extended size = std::fabs(FList.Items(i).Stability);
            if (size > largest)
                largest = size;
        }
        double bound = torvel::DoubleNotBelow(largest);
        torvel::KeepOrder(bound);
        return bound;
    }

private:
    // The duplicate test, the acceptance bounds, the rank position and the
    // capacity rule; a fault of their comparisons is raised before anything
    // is stored.
    void Rank(const TContact& c)
    {
        const int n = FList.Count();
        const Extended angle = c.Angle;
        const Extended closeness = std::fabs(angle * 1e-7L);
        for (int i = 0; i < n; ++i)
            if (Less(std::fabs(angle - FList.Items(i).CollAngle), closeness)) {
                RaiseAnyFault();
                return;
            }
        bool acceptable = Less(c.Stability, FLimit) && LessOrEqual(0, angle) && Less(angle, FThreshold);
        const Extended size = std::fabs(c.Stability);
        int p = -1;
        for (int i = 0; i < n; ++i)
            if (Less(size, std::fabs(FList.Items(i).Stability))) {
                p = i;
                break;
            }
        RaiseAnyFault();
        if (p < 0 && n == FCapacity)
            acceptable = false;
        if (!acceptable)
            return;
        if (n == FCapacity)
            FList.Delete(n - 1);
        if (p < 0)
            FList.AddBest(c.Normal, c.Twisted, c.Loops, c.Circle, std::fabs(angle), c.Stability);
        else
            FList.InsertBest(p, c.Normal, c.Twisted, c.Loops, c.Circle, std::fabs(angle),
                             c.Stability);
    }

    void RaiseAnyFault() const
    {
        if (FMayFault)
            torvel::ThrowIfFaulted();
    }

    TBestList& FList;
    std::int32_t FCapacity;
    Extended FLimit;
    Extended FThreshold;
    bool FMayFault;
};

// Whether a list item holds a value that is not a number, which makes the
// duplicate test or the rank search fault when it reaches that item.
bool HoldsNaN(const TBestList& list)
{
    torvel::TFlagsKept kept;
    for (int i = 0; i < list.Count(); ++i)
        if (std::isnan(list.Items(i).CollAngle) || std::isnan(list.Items(i).Stability))
            return true;
    return false;
}

// Conservative log2 of the largest measure the weights can produce, to tell
// whether the measure could overflow for these settings.
bool MeasureMayOverflow(const TMeasureWeights& w, std::int32_t start, std::int32_t finish)
{
    torvel::TFlagsKept kept;
    const double links = std::log2(std::max(std::fabs(double(start)), std::fabs(double(finish))) + 2);
    const double angle = 29 + 7;  // |angle| < pi x 10^8 < 2^29; CA < 2^7
    const double time = 64;       // elapsed time and revolutions stay below 2^64
    const double cycles = 64;
    auto w0 = [](std::int32_t v) { return v > 0 ? double(v) : 0.0; };
    const double bits =
        10 + w0(w.Angle) * angle + w0(w.Links) * links + w0(w.Time) * time + w0(w.Cycles) * cycles;
    return bits > 16000;
}

// Whether the screen's bound of the measure stays inside the doubles' normal
// range for these weights. Its factors, when not 0, lie within these decimal
// exponents: the angle's share (angle bound x CA) within 10^-22 to 10^12 (the
// bound is either 0 or at least the spacing of doubles near 1e-5, and the
// angle is below pi x 10^9); elapsed time x CT within 10^-5 to 10^15 (times
// from 1 to 2^63); the revolutions' bound x CC within 10^-18 to 10^19 (either
// 0 or at least the spacing of doubles near 0.5, and below 2^64); the
// links' share j x CL as the chain lengths give it. Every partial product lies
// between the product of the factors' lows and that of their highs.
bool ScreenFits(const TMeasureWeights& w, std::int32_t start, std::int32_t finish)
{
    torvel::TFlagsKept kept;
    auto w0 = [](std::int32_t v) { return v > 0 ? double(v) : 0.0; };
    const double links = std::log10(double(torvel::MeasureCL));
    const double linksLow = std::log10(double(start)) + links;
    const double linksHigh = std::log10(double(finish)) + links;
    const double high = 3 + w0(w.Links) * std::max(0.0, linksHigh) + w0(w.Angle) * 12 +
                        w0(w.Time) * 15 + w0(w.Cycles) * 19;
    const double low = 3 + w0(w.Links) * std::min(0.0, linksLow) - w0(w.Angle) * 22 -
                       w0(w.Time) * 5 - w0(w.Cycles) * 18;
    return high < 280 && low > -280;
}

// A chain length j makes about revTestCount / j revolutions in each pass, and
// the scan takes about five steps per revolution.
double EstimatedSteps(std::int32_t revTestCount, std::int32_t start, std::int32_t finish)
{
    const double revolutionsPerLength = std::max(0.0, double(revTestCount)) *
                                        std::log((double(finish) + 0.5) / (double(start) - 0.5));
    return 2 * 5 * revolutionsPerLength;
}

// Below this many steps of the plain loop (about a tenth of a millisecond of
// work once revolutions are stepped whole) the scan runs on one thread when
// the thread count is left to the engine: starting and feeding workers would
// cost more than they save. The default settings, three to four times as
// many, already run faster on two threads than on one.
constexpr double ParallelSteps = 2e5;

}  // namespace

// ---------------------------------------------------------------------------
// Calculate

void TTorvelCalc::Calculate()
{
    FWork = {};
    if (FBestList == nullptr)
        throw std::logic_error("Calculate needs a result list");

    const std::int32_t start = FStartLoops;
    const std::int32_t finish = FFinishLoops;
    if (finish < start)
        return;  // an empty range: both passes do nothing

    if (start < 4)
        throw EScanSettings("First Untwisted Chain Length " + std::to_string(start) +
                            " is outside the scan's range: chain lengths must be 4 or more");
    const std::int64_t lowest = std::min(std::int64_t(FRevTestCount) * start,
                                         std::int64_t(FRevTestCount) * finish);
    const std::int64_t highest = std::max(std::int64_t(FRevTestCount) * start,
                                          std::int64_t(FRevTestCount) * finish);
    if (lowest < INT32_MIN || highest > INT32_MAX)
        throw EScanSettings("Revolutions Test Count " + std::to_string(FRevTestCount) +
                            " times Last Untwisted Chain Length " + std::to_string(finish) +
                            " is outside the scan's range: the product must lie within "
                            "-2147483648 to 2147483647");

    // With a step limit above 0 every chain length takes a first step, and
    // its contact test compares the tolerance: one that is not a number
    // faults right there, before any contact.
    if (FRevTestCount > 0 && std::isnan(FContactTolerance))
        throw EInvalidOp();

    torvel::TScanSettings settings;
    settings.RevTestCount = FRevTestCount;
    settings.ContactTolerance = FContactTolerance;
    settings.MeasureLimit = FMeasureLimit;
    settings.AngleThreshold = FAngleThreshold;
    settings.Weights = {FAngleWeight, FLinksWeight, FTimeWeight, FCyclesWeight};

    // Where a fault can arise: in the measure, for weights large enough to
    // overflow it; in the ranking's comparisons, for a bound or a list item
    // that is not a number. Nothing else in the scan can fault once the
    // settings above hold: every value stepped, rounded or compared is a
    // finite number well inside the ranges (an infinite tolerance, bound or
    // list item only compares). A scan that may fault runs on one thread and
    // examines every contact in full, so that it ends at the first fault.
    const bool literal = std::isnan(FMeasureLimit) || std::isnan(FAngleThreshold) ||
                         HoldsNaN(*FBestList);
    const bool mayFault = literal || MeasureMayOverflow(settings.Weights, start, finish);
    settings.Examine = literal                                      ? torvel::TExamine::Literal
                       : ScreenFits(settings.Weights, start, finish) ? torvel::TExamine::Screened
                                                                     : torvel::TExamine::Exact;

    // Tasks in the order of the sequential scan: the first pass for every
    // chain length, then the second.
    const std::int64_t lengths = std::int64_t(finish) - start + 1;
    const std::int64_t tasks = 2 * lengths;
    auto taskOf = [&](std::int64_t i) {
        const torvel::TPass pass = i < lengths ? torvel::TPass::Shorter : torvel::TPass::Longer;
        return std::pair{pass, static_cast<std::int32_t>(start + (i % lengths))};
    };

    TRanking ranking(*FBestList, FBestCapacity, FMeasureLimit, FAngleThreshold, literal);

    unsigned threads = FScanThreads > 0 ? unsigned(FScanThreads) : std::thread::hardware_concurrency();
    if (FScanThreads <= 0 && EstimatedSteps(FRevTestCount, start, finish) < ParallelSteps)
        threads = 1;  // too little work to be worth sharing out
    if (mayFault)
        threads = 1;
    threads = unsigned(std::clamp<std::int64_t>(threads, 1, tasks));

    if (threads == 1) {
        torvel::TChainScan scan(settings);
        struct TRecordWork {
            TScanWork& to;
            const torvel::TChainScan& scan;
            ~TRecordWork() { to = scan.Work(); }
        } record{FWork, scan};
        for (std::int64_t i = 0; i < tasks; ++i) {
            const auto [pass, j] = taskOf(i);
            // A contact at or above the bound would be dropped by the ranking;
            // skipping it saves the duplicate test against every item. Not
            // when the comparisons themselves may fault.
            const Extended bound = literal ? HUGE_VALL : static_cast<Extended>(ranking.DropBound());
            scan.Scan(pass, j, [&](const TContact& c) {
                if (literal || std::fabs(c.Stability) < bound)
                    ranking.Add(c);
            });
        }
        return;
    }

    // Workers, this thread among them, scan chain lengths in any order, each
    // into the slot of its task. Whichever worker finds the next slot in task
    // order filled ranks it, and every filled slot after it, so the list comes
    // out exactly as the sequential scan leaves it, with no thread that only
    // waits; the ranking is only ever touched by the one worker that has set
    // rankingBusy. A worker may run at most `window` tasks ahead of the ranking,
    // which bounds the memory held.
    struct TSlot {
        std::vector<TContact> contacts;
        std::exception_ptr error;
        bool ready = false;
    };
    const std::int64_t window = 64 * std::int64_t(threads);
    std::vector<TSlot> slots(static_cast<std::size_t>(std::min(window, tasks)));
    std::mutex mutex;
    std::condition_variable ranksMoved;  // the ranking moved on, or stopped
    std::int64_t ranked = 0;             // slots before this one are ranked
    bool rankingBusy = false;            // a worker is ranking right now
    bool stop = false;
    std::exception_ptr failure;
    std::atomic<std::int64_t> next{0};
    std::atomic<double> dropBound{HUGE_VAL};

    // Called with the lock held; ranks the filled slots that are next in turn.
    auto rankReady = [&](std::unique_lock<std::mutex>& lock) {
        if (rankingBusy)
            return;  // the worker that is ranking will find this slot too
        rankingBusy = true;
        std::vector<TContact> contacts;
        while (!stop && ranked < tasks) {
            TSlot& slot = slots[static_cast<std::size_t>(ranked % window)];
            if (!slot.ready)
                break;
            contacts.swap(slot.contacts);
            const std::exception_ptr error = slot.error;
            slot.error = nullptr;
            slot.ready = false;
            lock.unlock();
            std::exception_ptr rankError;
            try {
                for (const TContact& c : contacts)
                    ranking.Add(c);
                dropBound.store(ranking.DropBound(), std::memory_order_relaxed);
            } catch (...) {
                rankError = std::current_exception();
            }
            contacts.clear();
            lock.lock();
            if (error || rankError) {
                // What was ranked before the fault stays; nothing after it.
                failure = error ? error : rankError;
                stop = true;
            }
            ++ranked;
            ranksMoved.notify_all();
        }
        rankingBusy = false;
    };

    auto worker = [&] {
        torvel::TChainScan scan(settings);
        struct TAddWork {
            TScanWork& to;
            const torvel::TChainScan& scan;
            std::mutex& mutex;
            ~TAddWork()
            {
                const std::lock_guard lock(mutex);
                to.Contacts += scan.Work().Contacts;
                to.MeasureProducts += scan.Work().MeasureProducts;
            }
        } addWork{FWork, scan, mutex};
        std::vector<TContact> found;
        for (;;) {
            const std::int64_t i = next.fetch_add(1);
            if (i >= tasks)
                return;
            // A task that starts with every earlier one ranked ranks its
            // contacts as it finds them instead of holding them: the list
            // fills early, the drop bound follows, and no task piles up
            // contacts while the first ones run.
            bool head = false;
            {
                std::unique_lock lock(mutex);
                ranksMoved.wait(lock, [&] { return stop || i < ranked + window; });
                if (stop)
                    return;
                if (i == ranked && !rankingBusy)
                    head = rankingBusy = true;
            }
            found.clear();
            std::exception_ptr error;
            try {
                const auto [pass, j] = taskOf(i);
                scan.Scan(pass, j, [&](const TContact& c) {
                    // A contact at or above the bound would be dropped by the
                    // ranking for certain.
                    if (std::fabs(c.Stability) >= static_cast<Extended>(dropBound.load(std::memory_order_relaxed)))
                        return;
                    if (!head) {
                        found.push_back(c);
                        return;
                    }
                    ranking.Add(c);
                    dropBound.store(ranking.DropBound(), std::memory_order_relaxed);
                });
            } catch (...) {
                error = std::current_exception();
            }
            std::unique_lock lock(mutex);
            if (head) {
                if (error) {
                    // What was ranked before the fault stays; nothing after it.
                    failure = error;
                    stop = true;
                }
                ++ranked;
                rankingBusy = false;
                ranksMoved.notify_all();
            } else {
                TSlot& slot = slots[static_cast<std::size_t>(i % window)];
                slot.contacts.swap(found);
                slot.error = error;
                slot.ready = true;
            }
            rankReady(lock);
        }
    };

    {
        std::vector<std::jthread> pool;
        try {
            for (unsigned t = 1; t < threads; ++t)
                pool.emplace_back(worker);
        } catch (...) {
            // Too few threads could be started: the ones that run, this one
            // included, still finish every task.
        }
        worker();
    }  // joins
    if (failure)
        std::rethrow_exception(failure);
}
