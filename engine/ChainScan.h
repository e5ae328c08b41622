// The scan of one chain length in one pass, as a self-contained unit: its own
// constants, its own repeat table and its own list of candidate contacts. Any
// number of them can run side by side; Calculate ranks what they find in the
// order a single sequential scan would have found it.
//
// The stepping (TRevolutionStepper) only notes the contacts; they are examined
// here in batches, in one of three ways (TExamine), and those that may be
// ranked are handed on in scan order. A screened scan asks the stepper for
// the contacts its screen might pass alone, and steps the chain length a
// second time, as far as needed, for the times its repeat table records.
#pragma once

#include "ChainStepping.h"
#include "ContactBatch.h"
#include "DropBound.h"
#include "Extended.h"
#include "RepeatTable.h"
#include "RevolutionStepper.h"
#include "ScanOutput.h"
#include "StabilityMeasure.h"

#include <cstdint>
#include <vector>

namespace torvel {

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
    // False only where no contact's measure can overflow (MeasureMayOverflow):
    // then the measure is taken product by product with no test.
    bool MeasureMayOverflow = true;
    TExamine Examine = TExamine::Screened;
    // The ranking's drop bound, which the screen narrows its bound of the
    // measure to; none: the limit alone.
    const TDropBound* DropBound = nullptr;
};

// Scans one chain length in one pass and hands every contact that passes the
// fixed bounds (0 <= angle < threshold, measure below the limit; screened,
// also below the drop bound), or with TExamine::Literal every contact that is
// no repeat, to `out`, in scan order.
// Throws EMathError for a floating-point fault, after handing on exactly the
// contacts that came before it.
class TChainScan final : private TCutSource {
public:
    explicit TChainScan(const TScanSettings& settings) : FSettings(settings) {}

    template <class Out>
    void Scan(TPass pass, std::int32_t j, Out&& out);

    // What the scans of this object have done so far.
    const TScanWork& Work() const { return FWork; }

private:
    // Candidates the stepper notes per call; they are examined outside it,
    // so that its loop keeps its values in registers.
    static constexpr int Batch = 256;

    void Prepare(const TChainConstants& c);
    // Whether no contact from `state` to the end of the chain length can be
    // stored, so that the chain length is done.
    bool Hopeless(const TStepState& state) const;
    // A double not below every measure a contact may still be stored with:
    // the limit's, narrowed by the drop bound once the list is full.
    double StorableUp() const;
    // Which contacts the stepper notes from time t and revolutions m on:
    // none once the chain length is hopeless.
    TCandidateCut At(std::int64_t t, Extended m) const override;
    // Examines the candidates of the stepper's last call and appends those
    // that pass to FFound, in order.
    void Examine(const TChainConstants& c, int count);
    void ExamineScreened(const TChainConstants& c, int count);
    // Candidate i's angle and measure, and whether they pass the acceptance
    // bounds.
    TContact Exact(const TChainConstants& c, int i);
    bool Acceptable(const TContact& contact) const;
    // Marks in FMaybe the candidates that the exact test could accept.
    void Screen(int count);
    // Lists in FCandidates the candidates the screen passes, and returns how
    // many.
    int Candidates(int count);
    // Puts the times of the contacts before t through the repeat table.
    void RecordBefore(const TChainConstants& c, std::int64_t t);

    TScanSettings FSettings;
    TRevolutionStepper FStepper;
    TRepeatTable FRepeats;
    // The repeat table's own stepping of the chain length (screened scans):
    // it notes every contact's time, and runs only as far as a contact that
    // needs the table asks, and no further than the table fills.
    TRevolutionStepper FRecorder;
    TStepState FRecorderState;
    static constexpr int TimesBatch = 256;
    std::int64_t FTimes[TimesBatch];
    int FTimesCount = 0;  // noted by the recorder's last call
    int FTimesUsed = 0;   // of them, through the table or passed over
    Extended FBatchM[Batch];
    std::int64_t FBatchT[Batch];
    // The screen's work arrays: for each candidate, round(m x ab) and t as
    // doubles (whole numbers, exact), a lower bound of round(m), the angle's
    // share of the measure bound, and whether it may pass the exact test.
    alignas(64) double FScreenRab[Batch];
    alignas(64) double FScreenT[Batch];
    alignas(64) double FScreenCircle[Batch];
    alignas(64) double FScreenWork[Batch];
    alignas(64) double FMaybe[Batch];
    int FCandidates[Batch];
    std::vector<TContact> FFound;
    bool FFaulted = false;  // a fault was seen; FFound holds what came before it
    TScanWork FWork;
    // Per chain length, for the screen: the part of the measure that depends
    // on j alone, the base tangent and 1 / ab, as doubles, and the limit and
    // threshold rounded up to doubles.
    double FLinksFactor = 0;
    double FTangent = 0;
    double FInverseAB = 0;
    double FLimitUp = 0;
    double FThresholdUp = 0;
    // The measure of every contact of the chain length, where it depends on
    // j alone (angle, time and revolutions weights all 0 or below).
    bool FConstantMeasure = false;
    Extended FChainMeasure = 0;
};

template <class Out>
void TChainScan::Scan(TPass pass, std::int32_t j, Out&& out)
{
    ClearFaults();
    const TChainConstants c = ChainConstants(pass, j, FSettings.RevTestCount);
    ThrowIfFaulted();
    Prepare(c);

    TStepState state;
    FStepper.Start(c, FSettings.ContactTolerance);
    while (!ChainDone(c, state) && !Hopeless(state)) {
        const TContactBatch batch{nullptr, 0, FBatchM, FBatchT, FScreenRab, Batch};
        const bool screened = FSettings.Examine == TExamine::Screened;
        const TNoted noted = FStepper.Step(state, batch, screened ? this : nullptr);
        FWork.Contacts += noted.Contacts;
        Examine(c, noted.Candidates);
        for (const TContact& found : FFound)
            out(found);
        FFound.clear();
        if (FFaulted)
            ThrowIfFaulted();
    }
    ThrowIfFaulted();
}

}  // namespace torvel
