// The scan of one chain length in one pass, as a self-contained unit: its own
// constants, its own repeat table and its own list of candidate contacts. Any
// number of them can run side by side; Calculate ranks what they find in the
// order a single sequential scan would have found it.
#pragma once

#include "RevolutionStepper.h"
#include "TorvelAngleCalc.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace torvel {

// Round to the nearest whole number, ties to even, through a signed 64-bit
// integer and back. For |x| < 2^62 adding and taking away 1.5 x 2^63 rounds
// exactly like the integer conversion (the sum's last place is the units
// place, and the default rounding mode is to nearest, ties to even) without the
// round trip through memory; beyond that the conversion itself runs so that an
// out-of-range value raises the invalid-operation fault as it must.
inline Extended Round(Extended x)
{
    constexpr Extended shifter = 0x1.8p63L;
    if (std::fabs(x) < 0x1p62L) [[likely]] {
        return (x + shifter) - shifter;
    }
    return static_cast<Extended>(std::llrint(x));
}

// The stored constants of the stability measure: the extended values nearest
// to 1 / 0.008087279826, 1 / 138 and 1 / 74445, and 0.25.
inline constexpr Extended MeasureCA = 123.65097060016085562L;
inline constexpr Extended MeasureCL = 0.0072463768115942028985L;
inline constexpr Extended MeasureCT = 0.000013432735576600174625L;
inline constexpr Extended MeasureCC = 0.25L;

// How the contacts of one chain length are examined.
enum class TExamine {
    // A quick screen in doubles first, and the exact test only for the
    // contacts it passes; only contacts inside the acceptance bounds are
    // handed on. For settings under which no fault can arise and the screen's
    // doubles stay far inside their range.
    Screened,
    // Every contact's angle and measure in full, in scan order; a fault in the
    // measure ends the chain length at that contact. Only contacts inside the
    // acceptance bounds are handed on.
    Exact,
    // As Exact, but every contact that is no repeat is handed on, so that the
    // ranking makes the duplicate test, the acceptance test and the rank
    // search itself: with a bound or a list item that is not a number, their
    // comparisons fault too.
    Literal,
};

// Everything the scan of one chain length reads, copied once from the
// calculator so that the workers never touch it.
struct TScanSettings {
    std::int32_t RevTestCount = 0;
    Extended ContactTolerance = 0;
    Extended MeasureLimit = 0;
    Extended AngleThreshold = 0;
    TMeasureWeights Weights;
    TExamine Examine = TExamine::Screened;
};

// The stability measure as StabilityMeasureOf computes it, adding the number
// of products it took to `products`.
Extended CountedStabilityMeasure(const TMeasureWeights& weights, Extended links, Extended angle,
                                 Extended time, Extended cycles, std::int64_t& products);

enum class TPass { Shorter = 1, Longer = 2 };  // twisted length j - 1, then j + 1

// Per-chain-length constants, computed once in the order that fixes their bits.
struct TChainConstants {
    Extended J = 0;        // untwisted length
    Extended Twisted = 0;  // a in the first pass, b in the second
    Extended F = 0;        // base angle in radians
    Extended Tangent = 0;  // sin f / cos f
    Extended AB = 0;       // a x b
    Extended O = 0;        // revolutions per step
    Extended TwoO = 0;     // 2 x o
    std::int64_t K = 0;    // steps skipped after a revolution has passed
    Extended KO = 0;       // k x o, the revolutions those steps add
    std::int64_t Limit = 0;  // step limit, RevTestCount x j
};

TChainConstants ChainConstants(TPass pass, std::int32_t j, std::int32_t revTestCount);

// Where the stepping of one chain length stands: revolutions m after t steps.
struct TStepState {
    Extended M = 0;
    std::int64_t T = 0;  // a whole number far below 2^63, so exact as an integer
};

// Steps the rotation of one chain length from `state` until the step limit is
// reached or `capacity` contacts have been noted, and returns how many were.
// A contact is noted with m and t as they stand after that step's skip. Call
// again with the same state to go on; the chain length is done when the state
// has reached the limit.
//
// This is the plain loop: every step runs in full, in extended arithmetic. The
// scan itself steps with TRevolutionStepper, which gives the same results a
// whole revolution at a time; this loop is the reference it is checked and
// timed against.
int StepChain(const TChainConstants& c, Extended tolerance, TStepState& state,
              Extended* contactM, std::int64_t* contactT, int capacity);

inline bool ChainDone(const TChainConstants& c, const TStepState& state)
{
    return !(c.Limit > state.T);
}

// The elapsed times of the first 200 contacts recorded for one chain length
// and pass. A later contact whose time is a whole multiple of a recorded one
// is a repeat. Times are whole numbers and a recorded time is always earlier,
// hence smaller, so for times below 2^32 "is a whole multiple" is exactly the
// test the float division would make, and it is answered with one multiply
// and compare per entry: for c = 2^s x q (q odd), c divides t exactly when
// rotr(t x q^-1 mod 2^32, s) <= floor((2^32 - 1) / c).
class TRepeatTable {
public:
    static constexpr int Capacity = 200;

    TRepeatTable();
    void Clear();

    // True if t repeats a recorded time; otherwise records t (while there is
    // room) and returns false.
    bool IsRepeatContact(std::int64_t t);

    // Once all entries are taken, a contact that is no repeat changes nothing
    // any more, so the test can wait until it matters: Repeats(t) answers it
    // without recording.
    bool Full() const { return FStored == Capacity; }
    bool Repeats(std::int64_t t);

    std::int64_t ContactTimeCount() const { return FCount; }

private:
    bool AnyRepeatsWide(std::int64_t t) const;

    // Padded to a whole number of vector lanes; the padding never matches.
    static constexpr int Padded = (Capacity + 15) / 16 * 16;
    alignas(64) std::uint32_t FInverse[Padded];
    alignas(64) std::uint32_t FShift[Padded];     // s, for a right rotation
    alignas(64) std::uint32_t FShiftBack[Padded]; // 32 - s, its left half
    alignas(64) std::uint32_t FLimit[Padded];
    std::int64_t FTimes[Capacity];
    std::int64_t FCount = 0;  // contacts recorded, may pass Capacity
    int FStored = 0;          // entries held, at most Capacity
    int FDivisors = 0;        // entries small enough to divide the current time
};

// A contact that passed the fixed acceptance bounds and so may be ranked.
struct TContact {
    Extended Normal, Twisted, Loops, Circle, Angle, Stability;
};

// Scans one chain length in one pass and hands every contact that passes the
// fixed bounds (0 <= angle < threshold, measure below the limit), or with
// TExamine::Literal every contact that is no repeat, to `out`, in scan order.
// Throws EMathError for a floating-point fault, after handing on exactly the
// contacts that came before it.
class TChainScan {
public:
    explicit TChainScan(const TScanSettings& settings) : FSettings(settings) {}

    template <class Out>
    void Scan(TPass pass, std::int32_t j, Out&& out);

    // What the scans of this object have done so far.
    const TScanWork& Work() const { return FWork; }

private:
    // The stepping loop only notes its contacts; they are examined in batches
    // outside it, so that the loop keeps its values in registers.
    static constexpr int Batch = 256;

    void Prepare(const TChainConstants& c);
    // Examines contacts [0, count) of the batch and appends the candidates to
    // FFound, in order.
    void Examine(const TChainConstants& c, int count);
    // Marks in FMaybe the contacts that the exact test could accept.
    void Screen(const TChainConstants& c, int count);
    // Times of contacts the screen rejected, not yet through the repeat table.
    void PutAside(const std::int64_t* times, int count);
    void RecordPutAside();

    TScanSettings FSettings;
    TRevolutionStepper FStepper;
    TRepeatTable FRepeats;
    static constexpr int AsideCapacity = 4096;
    std::int64_t FAside[AsideCapacity];
    int FAsideCount = 0;
    Extended FBatchM[Batch];
    std::int64_t FBatchT[Batch];
    // The screen's work arrays: for each noted contact, round(m x ab) and t as
    // doubles (whole numbers, exact), a lower bound of round(m), the angle's
    // share of the measure bound, and whether the contact may be a candidate.
    alignas(64) double FScreenRab[Batch];
    alignas(64) double FScreenT[Batch];
    alignas(64) double FScreenCircle[Batch];
    alignas(64) double FScreenWork[Batch];
    alignas(64) double FMaybe[Batch];
    int FCandidates[Batch];
    std::vector<TContact> FFound;
    bool FFaulted = false;  // a fault was seen; FFound holds what came before it
    TScanWork FWork;
    // Per chain length: the part of the measure that depends on j alone, as
    // a double for the quick lower bound of the measure.
    double FLinksFactor = 0;
};

// Raises the fault that the floating-point status flags record, if any.
void ThrowIfFaulted();
void ClearFaults();
bool FaultRaised();

// Keeps the floating-point status flags as they were, for arithmetic that is
// no part of the scan's own (screens, bounds, conversions to double): it may
// neither raise a fault the scan would report nor clear one the scan raised.
class TFlagsKept {
public:
    TFlagsKept();
    ~TFlagsKept();
    TFlagsKept(const TFlagsKept&) = delete;
    TFlagsKept& operator=(const TFlagsKept&) = delete;

private:
    std::fexcept_t FSaved;
};

// Makes the compiler finish computing `value` here, before whatever follows
// (such as putting the flags back), instead of moving it further down.
template <class T>
inline void KeepOrder(T& value)
{
    asm volatile("" : "+m"(value));
}

// The least double not below x, for bounds from above: +inf above the
// doubles' range, the lowest double below it. Call it inside TFlagsKept.
double DoubleNotBelow(Extended x);

template <class Out>
void TChainScan::Scan(TPass pass, std::int32_t j, Out&& out)
{
    ClearFaults();
    const TChainConstants c = ChainConstants(pass, j, FSettings.RevTestCount);
    ThrowIfFaulted();
    Prepare(c);

    TStepState state;
    FStepper.Start(c, FSettings.ContactTolerance);
    while (!ChainDone(c, state)) {
        const int count = FStepper.Step(state, TContactBatch{FBatchM, FBatchT, FScreenRab}, Batch);
        FWork.Contacts += count;
        Examine(c, count);
        for (const TContact& found : FFound)
            out(found);
        FFound.clear();
        if (FFaulted)
            ThrowIfFaulted();
    }
    ThrowIfFaulted();
}

}  // namespace torvel
