#include "ChainScan.h"

#include "ContactScreen.h"
#include "math/ExtendedMath.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace torvel {

// The recorder's contacts come in scan order, so their times grow: those
// before t go through the table, the one at t is the candidate itself
// (the caller tests it), those after wait for the next candidate.
void TChainScan::RecordBefore(const TChainConstants& c, std::int64_t t)
{
    while (!FRepeats.Full()) {
        if (FTimesUsed == FTimesCount) {
            if (ChainDone(c, FRecorderState))
                return;
            TContactBatch batch;
            batch.Times = FTimes;
            batch.TimesRoom = TimesBatch;
            FTimesCount = FRecorder.Step(FRecorderState, batch).Contacts;
            FTimesUsed = 0;
            continue;
        }
        const std::int64_t next = FTimes[FTimesUsed];
        if (next > t)
            return;
        ++FTimesUsed;
        if (next < t)
            FRepeats.IsRepeatContact(next);
    }
}

void TChainScan::Prepare(const TChainConstants& c)
{
    FRepeats.Clear();
    FFound.clear();
    FFaulted = false;
    if (FSettings.Examine != TExamine::Screened)
        return;
    FRecorder.Start(c, FSettings.ContactTolerance);
    FRecorderState = TStepState{};
    FTimesCount = FTimesUsed = 0;
    const TMeasureWeights& w = FSettings.Weights;
    TFlagsKept kept;
    FLinksFactor = ScreenLinksFactor(c.J, w.Links);
    FTangent = static_cast<double>(c.Tangent);
    FInverseAB = 1 / static_cast<double>(c.AB);
    FLimitUp = DoubleNotBelow(FSettings.MeasureLimit);
    FThresholdUp = DoubleNotBelow(FSettings.AngleThreshold);
    FConstantMeasure = w.Angle <= 0 && w.Time <= 0 && w.Cycles <= 0;
    // Exact, and with no fault: the weights of a screened scan cannot make
    // the measure overflow.
    if (FConstantMeasure)
        FChainMeasure = StabilityMeasureOf(w, c.J, 0, 0, 0);
    KeepOrder(FChainMeasure);
}

// A contact is stored only with a measure below the limit and, once the list
// is full, below the drop bound.
double TChainScan::StorableUp() const
{
    const double limit = FLimitUp;
    return FSettings.DropBound != nullptr ? std::min(limit, FSettings.DropBound->Up()) : limit;
}

// Whether the chain length is done. Where the angle weight is 0 or below the
// measure does not fall with the angle, and it only grows with the elapsed
// time and the revolutions, which only grow along the chain length: once it
// is beyond the bounds for the values now, it stays beyond them. Where it
// depends on j alone it is known exactly; elsewhere its bound in doubles
// tells (the bound only falls, so one read on any thread is safe).
bool TChainScan::Hopeless(const TStepState& state) const
{
    if (FSettings.Examine != TExamine::Screened || FSettings.Weights.Angle > 0)
        return false;
    if (FConstantMeasure) {
        // Both positive numbers: no comparison can fault.
        const Extended bound = FSettings.DropBound != nullptr ? FSettings.DropBound->Exact() : torvel::InfiniteExtended;
        return !(FChainMeasure < FSettings.MeasureLimit) || !(FChainMeasure < bound);
    }
    // m as a double (its conversion raises no flag but the inexact one,
    // which nothing reads); the rest in doubles alone.
    const double m = static_cast<double>(state.M);
    TSseFlagsKept kept;
    const double bound = StorableUp();
    // Every later contact has t above state.T and round(m) >= m - 0.5.
    const double circle = std::max(0.0, (m - 0.5) * (1 - 1e-12));
    bool hopeless = MeasureNotBelow(FSettings.Weights, FLinksFactor, static_cast<double>(state.T),
                                    circle, bound);
    KeepOrder(hopeless);
    return hopeless;
}

// The contacts the screen's bounds could pass, for the time and revolutions
// reached (every later contact's are larger) and the bounds now (they only
// fall); none once the chain length is hopeless.
TCandidateCut TChainScan::At(std::int64_t t, Extended m) const
{
    if (Hopeless(TStepState{m, t}))
        return TCandidateCut::None();
    const double mm = static_cast<double>(m);  // inexact at most, as in Hopeless
    TSseFlagsKept kept;
    const double bound = StorableUp();
    const double circle = std::max(0.0, (mm - 0.5) * (1 - 1e-12));
    TCandidateCut cut = CandidateCut(FSettings.Weights, FLinksFactor, FTangent, FThresholdUp, bound,
                                     static_cast<double>(t), circle);
    KeepOrder(cut);
    return cut;
}

void TChainScan::Screen(int count)
{
    static_assert(Batch <= ScreenCapacity);
    TSseFlagsKept kept;
    const double limitUp = StorableUp();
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
    ScreenBatch(count, FScreenRab, FScreenT, FScreenCircle, FScreenWork, FMaybe, FTangent,
                FInverseAB, FThresholdUp, limitUp, FLinksFactor, FSettings.Weights);
}

// The indices of the candidates the screen passes, in order. They are few,
// so the marks are looked at eight at a time.
int TChainScan::Candidates(int count)
{
    int candidates = 0;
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
    return candidates;
}

TContact TChainScan::Exact(const TChainConstants& c, int i)
{
    const TMeasureWeights& w = FSettings.Weights;
    const Extended m = FBatchM[i];
    const Extended t = static_cast<Extended>(FBatchT[i]);
    const Extended angle = (Atan(Round(m * c.AB) / t) - c.F) * AngleScale;
    const Extended circle = Round(m);
    const Extended stability =
        FSettings.MeasureMayOverflow
            ? CountedStabilityMeasure(w, c.J, angle, t, circle, FWork.MeasureProducts)
            : PlainStabilityMeasure(w, c.J, angle, t, circle, FWork.MeasureProducts);
    return TContact{c.J, c.Twisted, t, circle, angle, stability};
}

bool TChainScan::Acceptable(const TContact& contact) const
{
    return contact.Stability < FSettings.MeasureLimit && contact.Angle >= 0 &&
           contact.Angle < FSettings.AngleThreshold;
}

// Without the screen every contact is a candidate and goes through the
// repeat table in turn: the table records each time that is not a repeat,
// whatever happens to the contact afterwards. Then its angle and measure; a
// fault ends the scan at the contact where it arises, so nothing computed
// from there on may be stored.
void TChainScan::Examine(const TChainConstants& c, int count)
{
    if (FSettings.Examine == TExamine::Screened) {
        ExamineScreened(c, count);
        return;
    }
    const bool everyContact = FSettings.Examine == TExamine::Literal;
    for (int i = 0; i < count; ++i) {
        const std::int64_t t = FBatchT[i];
        if (FRepeats.Full() ? FRepeats.Repeats(t) : FRepeats.IsRepeatContact(t))
            continue;
        const TContact contact = Exact(c, i);
        if (FaultRaised()) {
            FFaulted = true;
            return;
        }
        if (everyContact || Acceptable(contact))
            FFound.push_back(contact);
    }
}

// With the screen, the candidates it passes get the exact test first: in a
// screened scan it raises no fault and changes nothing. Only a contact that
// is acceptable and below the drop bound needs the repeat table: the
// recorder brings the table up to it (the times of every contact before it,
// in order), and the contact goes through it. The others are left to the
// recorder like any contact (a time recorded is recorded whatever happens
// to the contact afterwards); once the table is full a contact that is no
// repeat changes nothing more.
void TChainScan::ExamineScreened(const TChainConstants& c, int count)
{
    Screen(count);
    const int candidates = Candidates(count);
    const Extended bound = FSettings.DropBound != nullptr ? FSettings.DropBound->Exact() : torvel::InfiniteExtended;
    for (int n = 0; n < candidates; ++n) {
        const int i = FCandidates[n];
        const TContact contact = Exact(c, i);
        // No comparison here can fault: every value is a number.
        if (!Acceptable(contact) || !(torvel::Fabs(contact.Stability) < bound))
            continue;
        const std::int64_t t = FBatchT[i];
        if (!FRepeats.Full())
            RecordBefore(c, t);
        if (FRepeats.Full() ? FRepeats.Repeats(t) : FRepeats.IsRepeatContact(t))
            continue;
        if (FaultRaised()) {
            FFaulted = true;
            return;
        }
        FFound.push_back(contact);
    }
}

}  // namespace torvel
