// The scan of one chain length in one pass, as a self-contained unit: its own
// constants, its own repeat table and its own list of candidate contacts. Any
// number of them can run side by side; Calculate ranks what they find in the
// order a single sequential scan would have found it.
#pragma once

#include "TorvelAngleCalc.h"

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

// Everything the scan of one chain length reads, copied once from the
// calculator so that the workers never touch it.
struct TScanSettings {
    std::int32_t RevTestCount = 0;
    Extended ContactTolerance = 0;
    Extended MeasureLimit = 0;
    Extended AngleThreshold = 0;
    TMeasureWeights Weights;
    // Set when the weights are so large that the measure could overflow: then
    // every contact's angle and measure are computed, so that the fault is
    // raised wherever it arises.
    bool MeasureMayOverflow = false;
};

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

// Steps the rotation of one chain length until the step limit is reached and
// calls onContact(m, t) at every contact, with m and t after that step's skip.
// This is the inner loop of the whole program: every step's rounding decides
// the result, so it runs every step in full.
template <class OnContact>
inline void StepChain(const TChainConstants& c, Extended tolerance, OnContact&& onContact)
{
    const Extended o = c.O;
    const Extended twoO = c.TwoO;
    const Extended ab = c.AB;
    const Extended ko = c.KO;
    const std::int64_t k = c.K;
    const std::int64_t limit = c.Limit;
    Extended m = 0;
    std::int64_t t = 0;  // a whole number far below 2^63, so exact as an integer
    while (limit > t) {
        m = m + o;
        t = t + 1;
        const Extended d = Round((m + 0.5L) - twoO) - m;
        if (d > twoO) {
            // More than two steps before the next whole revolution: jump to
            // between half a step and two and a half steps before it.
            t = t + k;
            m = ko + m;
        }
        if (tolerance > std::fabs(d) * ab)
            onContact(m, t);
    }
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

    std::int64_t ContactTimeCount() const { return FCount; }

private:
    bool AnyRepeatsWide(std::int64_t t) const;

    // Padded to a whole number of vector lanes; the padding never matches.
    static constexpr int Padded = (Capacity + 15) / 16 * 16;
    alignas(64) std::uint32_t FInverse[Padded];
    alignas(64) std::uint32_t FShift[Padded];
    alignas(64) std::uint32_t FLimit[Padded];
    std::int64_t FTimes[Capacity];
    std::int64_t FCount = 0;  // contacts recorded, may pass Capacity
    int FStored = 0;          // entries held, at most Capacity
};

// A contact that passed the fixed acceptance bounds and so may be ranked.
struct TContact {
    Extended Normal, Twisted, Loops, Circle, Angle, Stability;
};

// Scans one chain length in one pass and hands every contact that passes the
// fixed bounds (0 <= angle < threshold, measure below the limit) to `out`, in
// scan order. Throws EMathError if a floating-point fault occurred before a
// candidate or by the end of the chain length.
class TChainScan {
public:
    explicit TChainScan(const TScanSettings& settings) : FSettings(settings) {}

    template <class Out>
    void Scan(TPass pass, std::int32_t j, Out&& out);

private:
    TScanSettings FSettings;
    TRepeatTable FRepeats;
};

// Raises the fault that the floating-point status flags record, if any.
void ThrowIfFaulted();
void ClearFaults();

template <class Out>
void TChainScan::Scan(TPass pass, std::int32_t j, Out&& out)
{
    ClearFaults();
    const TChainConstants c = ChainConstants(pass, j, FSettings.RevTestCount);
    ThrowIfFaulted();
    FRepeats.Clear();

    const Extended threshold = FSettings.AngleThreshold;
    const Extended limit = FSettings.MeasureLimit;
    // The angle is (atan(y) - f) x 10^8 with y near tan f. Since atan is
    // increasing and its slope lies between 1/(1+y^2) and 1/(1+x^2) on [x, y],
    // the sign and size of y - tan f bound the angle from both sides. Only a
    // contact whose bounds do not already put it outside [0, threshold) needs
    // the arctangent; the margins dwarf every rounding error involved.
    const Extended x = c.Tangent;
    const Extended onePlusX2 = 1 + x * x;
    constexpr Extended eps = 1e-15L;

    const bool exact = FSettings.MeasureMayOverflow;

    StepChain(c, FSettings.ContactTolerance, [&](Extended m, std::int64_t t) {
        if (FRepeats.IsRepeatContact(t))
            return;
        const Extended te = static_cast<Extended>(t);
        const Extended y = Round(m * c.AB) / te;
        if (!exact) {
            const Extended diff = y - x;
            if (diff < 0) {
                // atan(y) - atan(x) <= diff / (1 + x^2) < 0
                if (diff < -eps * onePlusX2)
                    return;
            } else {
                // atan(y) - atan(x) >= diff / (1 + y^2)
                if (diff * 1e8L > (threshold * (1 + 1e-12L) + eps * 1e8L) * (1 + y * y))
                    return;
            }
        }
        const Extended angle = (std::atan(y) - c.F) * 1e8L;
        if (!exact && !(angle >= 0 && angle < threshold))
            return;
        const Extended circle = Round(m);
        const Extended stability = StabilityMeasureOf(FSettings.Weights, c.J, angle, te, circle);
        if (!(stability < limit && angle >= 0 && angle < threshold))
            return;
        ThrowIfFaulted();
        out(TContact{c.J, c.Twisted, te, circle, angle, stability});
    });
    ThrowIfFaulted();
}

}  // namespace torvel
