#include "ContactScan.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>

// One copy of the screen per vector width, chosen when the program loads.
// ThreadSanitizer cannot run code chosen that way (the choice runs before it
// is set up), so its builds define TORVEL_NO_VECTOR_CLONES and get one copy.
#ifdef TORVEL_NO_VECTOR_CLONES
#define TORVEL_VECTOR_CLONES
#else
#define TORVEL_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

namespace torvel {

namespace {

// The measure's constants as doubles, for the quick lower bound only.
constexpr double CA = static_cast<double>(MeasureCA);
constexpr double CL = static_cast<double>(MeasureCL);
constexpr double CT = static_cast<double>(MeasureCT);
constexpr double CC = static_cast<double>(MeasureCC);

double Power(double base, std::int32_t exponent)
{
    double result = 1;
    for (std::int32_t i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

}  // namespace

int StepChain(const TChainConstants& c, Extended tolerance, TStepState& state,
              Extended* contactM, std::int64_t* contactT, int capacity)
{
    const Extended o = c.O;
    const Extended twoO = c.TwoO;
    const Extended ab = c.AB;
    const Extended ko = c.KO;
    const std::int64_t k = c.K;
    const std::int64_t limit = c.Limit;
    Extended m = state.M;
    std::int64_t t = state.T;
    int count = 0;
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
        if (tolerance > std::fabs(d) * ab) {
            contactM[count] = m;
            contactT[count] = t;
            if (++count == capacity)
                break;
        }
    }
    state.M = m;
    state.T = t;
    return count;
}

void TChainScan::PutAside(const std::int64_t* times, int count)
{
    while (count > 0 && !FRepeats.Full()) {
        const int n = std::min(count, AsideCapacity - FAsideCount);
        std::copy(times, times + n, FAside + FAsideCount);
        FAsideCount += n;
        times += n;
        count -= n;
        if (FAsideCount == AsideCapacity)
            RecordPutAside();
    }
}

void TChainScan::RecordPutAside()
{
    for (int i = 0; i < FAsideCount && !FRepeats.Full(); ++i)
        FRepeats.IsRepeatContact(FAside[i]);
    FAsideCount = 0;
}

void TChainScan::Prepare(const TChainConstants& c)
{
    FRepeats.Clear();
    FAsideCount = 0;
    FFound.clear();
    FFaulted = false;
    if (FSettings.Examine == TExamine::Screened) {
        TFlagsKept kept;
        FLinksFactor = 1000 * Power(double(c.J) * CL, FSettings.Weights.Links);
    }
}

namespace {

constexpr int ScreenCapacity = 256;

// Most contacts lie far outside the acceptance bounds, and two cheap lower
// bounds tell so without the arctangent:
//  - the angle is (atan(y) - f) x 10^8 with y = round(m x ab) / t near
//    tan f = x. atan is increasing with slope between 1/(1+y^2) and 1/(1+x^2)
//    on [x, y], so y - x bounds the angle from both sides;
//  - the measure grows with the angle, so the measure of the angle's lower
//    bound bounds it from below.
// The screen works in doubles, a whole batch at a time. Its margins (1e-13 on
// the angle in radians, 1e-9 relative and 1e-5 absolute on the angle, 1e-12
// relative on the measure) are far wider than every rounding error involved:
// of the doubles (about 1e-15 here), of the extended arithmetic and of atan.
// So a contact it rejects would have failed the exact test too. That holds
// while every product of the measure's bound stays inside the doubles' normal
// range, where each is rounded by a relative 1e-16 at most: the calculator
// uses the screen only for weights that keep it there (see ScreenFits).
TORVEL_VECTOR_CLONES
void ScreenBatch(int count, const double* rab, const double* t, double* circle, double* work,
                 double* maybe, double x, double inverseAB, double threshold, double limitUp,
                 double linksFactor, const TMeasureWeights& w)
{
    constexpr double eps = 1e-13;
    const double lowerCut = -eps * (1 + x * x);
    const double upperCut = threshold * (1 + 1e-12) + eps * 1e8;
    // Plain arithmetic and selects on doubles only, so that the loops
    // vectorize; maybe[i] is 1 for a contact that may be a candidate, else 0.
    for (int i = 0; i < count; ++i) {
        const double y = rab[i] / t[i];
        const double diff = y - x;
        const double onePlusY2 = 1 + y * y;
        const bool below = diff < lowerCut;
        const bool above = diff * 1e8 > upperCut * onePlusY2 * (1 + 1e-12);
        maybe[i] = (below || above) ? 0.0 : 1.0;
        // The angle's lower bound, or 0 where there is none: a measure bound
        // of 0 rejects nothing.
        const double angleLow = diff * 1e8 / onePlusY2 * (1 - 1e-9) - 1e-5;
        work[i] = angleLow > 0 ? angleLow * CA : 0;
        // round(m) >= m - 0.5 >= (round(m x ab) - 0.5) / ab - 0.5; the factor
        // covers the doubles' rounding.
        const double circleLow = ((rab[i] - 0.5) * inverseAB - 0.5) * (1 - 1e-12);
        circle[i] = circleLow > 0 ? circleLow : 0;
    }
    // The measure's lower bound, factor by factor as the weights say.
    double measure[ScreenCapacity];
    for (int i = 0; i < count; ++i)
        measure[i] = linksFactor;
    for (std::int32_t k = 0; k < w.Angle; ++k)
        for (int i = 0; i < count; ++i)
            measure[i] *= work[i];
    for (std::int32_t k = 0; k < w.Time; ++k)
        for (int i = 0; i < count; ++i)
            measure[i] *= t[i] * CT;
    for (std::int32_t k = 0; k < w.Cycles; ++k)
        for (int i = 0; i < count; ++i)
            measure[i] *= circle[i] * CC;
    for (int i = 0; i < count; ++i)
        maybe[i] = measure[i] * (1 - 1e-12) < limitUp ? maybe[i] : 0.0;
}

}  // namespace

void TChainScan::Screen(const TChainConstants& c, int count)
{
    static_assert(Batch <= ScreenCapacity);
    TFlagsKept kept;
    const double limitUp = DoubleNotBelow(FSettings.MeasureLimit);
    const double threshold = DoubleNotBelow(FSettings.AngleThreshold);
    // t as a double: for 0 <= t < 2^52, the bits of 2^52 + t less 2^52, a
    // form that vectorizes where the integer conversion does not.
    std::uint64_t wide = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t t = static_cast<std::uint64_t>(FBatchT[i]);
        wide |= t;
        FScreenT[i] = std::bit_cast<double>(t | 0x4330000000000000u) - 0x1p52;
    }
    if ((wide >> 52) != 0)
        for (int i = 0; i < count; ++i)
            FScreenT[i] = static_cast<double>(FBatchT[i]);
    ScreenBatch(count, FScreenRab, FScreenT, FScreenCircle, FScreenWork, FMaybe,
                static_cast<double>(c.Tangent), 1 / static_cast<double>(c.AB), threshold,
                limitUp, FLinksFactor, FSettings.Weights);
}

// Every contact goes through the repeat table, in scan order: the table
// records each time that is not a repeat, whatever happens to the contact
// afterwards. But the table is only ever read for a contact the screen
// passes, and few are, so the times of the others are only put aside; they
// go through the table, in order, when the next candidate needs it (or when
// the store of put-aside times is full). Once the table is full a contact
// that is no repeat changes nothing, so from then on nothing is put aside.
// Every contact the screen passes gets the exact test.
void TChainScan::Examine(const TChainConstants& c, int count)
{
    const Extended threshold = FSettings.AngleThreshold;
    const Extended limit = FSettings.MeasureLimit;
    const TMeasureWeights& w = FSettings.Weights;
    const bool screened = FSettings.Examine == TExamine::Screened;
    const bool everyContact = FSettings.Examine == TExamine::Literal;
    if (screened)
        Screen(c, count);

    // The candidates' indices, in order: every contact without the screen.
    // With it they are few, so the marks are looked at eight at a time.
    int candidates = 0;
    if (!screened) {
        for (int i = 0; i < count; ++i)
            FCandidates[candidates++] = i;
    } else {
        for (int from = 0; from < count; from += 8) {
            const int to = std::min(from + 8, count);
            double any = 0;
            for (int i = from; i < to; ++i)
                any += FMaybe[i];
            if (any == 0)
                continue;
            for (int i = from; i < to; ++i) {
                FCandidates[candidates] = i;
                candidates += FMaybe[i] != 0 ? 1 : 0;
            }
        }
    }
    int from = 0;  // contacts before this one are examined
    for (int n = 0; n < candidates; ++n) {
        const int i = FCandidates[n];
        PutAside(FBatchT + from, i - from);
        from = i + 1;
        RecordPutAside();
        const std::int64_t t = FBatchT[i];
        if (FRepeats.Full() ? FRepeats.Repeats(t) : FRepeats.IsRepeatContact(t))
            continue;
        const Extended m = FBatchM[i];
        const Extended te = static_cast<Extended>(t);
        const Extended angle = (std::atan(Round(m * c.AB) / te) - c.F) * 1e8L;
        const Extended circle = Round(m);
        const Extended stability = CountedStabilityMeasure(w, c.J, angle, te, circle, FWork.MeasureProducts);
        // A fault ends the scan at the contact where it arises: nothing
        // computed from here on may be stored.
        if (!screened && FaultRaised()) {
            FFaulted = true;
            return;
        }
        if (!everyContact && !(stability < limit && angle >= 0 && angle < threshold))
            continue;
        if (screened && FaultRaised()) {
            FFaulted = true;
            return;
        }
        FFound.push_back(TContact{c.J, c.Twisted, te, circle, angle, stability});
    }
    PutAside(FBatchT + from, count - from);
}

}  // namespace torvel
