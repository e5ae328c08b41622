#include "TorvelAngleCalc.h"

#include "ChainScan.h"
#include "ContactScreen.h"
#include "CpuFeatures.h"
#include "OrderedScan.h"
#include "Ranking.h"
#include "StabilityMeasure.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

TTorvelCalc* Calc = nullptr;

Extended TTorvelCalc::StabilityMeasure(Extended links, Extended angle, Extended time,
                                       Extended cycles) const
{
    return StabilityMeasureOf({FAngleWeight, FLinksWeight, FTimeWeight, FCyclesWeight}, links,
                              angle, time, cycles);
}

namespace {

using torvel::TContact;

// Refuses a non-empty range the scan cannot take, before anything is stored.
void CheckSettings(const TTorvelCalc& calc)
{
    const std::int32_t start = calc.StartLoops();
    const std::int32_t finish = calc.FinishLoops();
    const std::int32_t revs = calc.RevTestCount();
    if (start < 4)
        throw EScanSettings("First Untwisted Chain Length " + std::to_string(start) +
                            " is outside the scan's range: chain lengths must be 4 or more");
    const std::int64_t lowest = std::min(std::int64_t(revs) * start, std::int64_t(revs) * finish);
    const std::int64_t highest = std::max(std::int64_t(revs) * start, std::int64_t(revs) * finish);
    if (lowest < INT32_MIN || highest > INT32_MAX)
        throw EScanSettings("Revolutions Test Count " + std::to_string(revs) +
                            " times Last Untwisted Chain Length " + std::to_string(finish) +
                            " is outside the scan's range: the product must lie within "
                            "-2147483648 to 2147483647");

    // With a step limit above 0 every chain length takes a first step, and
    // its contact test compares the tolerance: one that is not a number
    // faults right there, before any contact.
    if (revs > 0 && torvel::IsNaN(calc.ContactTolerance()))
        throw EInvalidOp();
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

// Contacts the workers may hold back for the ranking while they scan ahead
// of it (96 bytes each): so many per worker, and no more than the most in
// all, about 6 MB. Most scans hold few: a contact goes only to the ranking
// that may store it. A list of many places that is not yet full takes every
// contact within the bounds, and then the workers that run ahead wait their
// turn rather than hold more.
constexpr std::int64_t HeldContactsPerWorker = 8192;
constexpr std::int64_t MostHeldContacts = 65536;

std::int64_t HeldContacts(unsigned workers)
{
    return std::min(HeldContactsPerWorker * workers, MostHeldContacts);
}

unsigned ThreadCount(int asked, std::int32_t revTestCount, std::int32_t start, std::int32_t finish)
{
    if (asked > 0)
        return unsigned(asked);
    if (EstimatedSteps(revTestCount, start, finish) < ParallelSteps)
        return 1;  // too little work to be worth sharing out
    return std::thread::hardware_concurrency();
}

// How one Calculate runs: what every chain scan reads, how it examines its
// contacts, and on how many threads. The tasks are the chain lengths of both
// passes in the order of the sequential scan: the first pass for every chain
// length, then the second.
struct TScanPlan {
    torvel::TScanSettings Settings;
    std::int32_t Start = 0;
    std::int64_t Lengths = 0;
    bool Literal = false;  // the ranking's comparisons may fault (TExamine::Literal)
    unsigned Threads = 1;

    std::int64_t Tasks() const { return 2 * Lengths; }
    torvel::TPass PassOf(std::int64_t task) const
    {
        return task < Lengths ? torvel::TPass::Shorter : torvel::TPass::Longer;
    }
    std::int32_t LengthOf(std::int64_t task) const
    {
        return static_cast<std::int32_t>(Start + (task % Lengths));
    }
};

TScanPlan PlanScan(const TTorvelCalc& calc, const TBestList& list)
{
    const std::int32_t start = calc.StartLoops();
    const std::int32_t finish = calc.FinishLoops();
    TScanPlan plan;
    plan.Start = start;
    plan.Lengths = std::int64_t(finish) - start + 1;
    torvel::TScanSettings& s = plan.Settings;
    s.RevTestCount = calc.RevTestCount();
    s.ContactTolerance = calc.ContactTolerance();
    s.MeasureLimit = calc.MeasureLimit();
    s.AngleThreshold = calc.AngleThreshold();
    s.Weights = {calc.AngleWeight(), calc.LinksWeight(), calc.TimeWeight(), calc.CyclesWeight()};

    // Where a fault can arise: in the measure, for weights large enough to
    // overflow it; in the ranking's comparisons, for a bound or a list item
    // that is not a number. Nothing else in the scan can fault once the
    // settings are checked: every value stepped, rounded or compared is a
    // finite number well inside the ranges (an infinite tolerance, bound or
    // list item only compares). A scan that may fault runs on one thread and
    // examines every contact in full, so that it ends at the first fault.
    plan.Literal = torvel::IsNaN(s.MeasureLimit) || torvel::IsNaN(s.AngleThreshold) || torvel::HoldsNaN(list);
    s.MeasureMayOverflow = torvel::MeasureMayOverflow(s.Weights, start, finish);
    const bool mayFault = plan.Literal || s.MeasureMayOverflow;
    s.Examine = plan.Literal                                   ? torvel::TExamine::Literal
                : torvel::ScreenFits(s.Weights, start, finish) ? torvel::TExamine::Screened
                                                               : torvel::TExamine::Exact;
    const unsigned threads = mayFault ? 1 : ThreadCount(calc.ScanThreads(), s.RevTestCount, start, finish);
    plan.Threads = unsigned(std::clamp<std::int64_t>(threads, 1, plan.Tasks()));
    return plan;
}

// One chain scan for each worker. What they did is added up into `work` when
// the scan ends, also when it ends with a fault.
class TWorkerScans {
public:
    TWorkerScans(const torvel::TScanSettings& settings, unsigned workers, TScanWork& work) : FWork(work)
    {
        for (unsigned w = 0; w < workers; ++w)
            FScans.push_back(std::make_unique<torvel::TChainScan>(settings));
    }
    ~TWorkerScans()
    {
        for (const auto& scan : FScans)
            FWork += scan->Work();
    }
    TWorkerScans(const TWorkerScans&) = delete;
    TWorkerScans& operator=(const TWorkerScans&) = delete;

    torvel::TChainScan& operator[](unsigned worker) { return *FScans[worker]; }

private:
    std::vector<std::unique_ptr<torvel::TChainScan>> FScans;
    TScanWork& FWork;
};

}  // namespace

void TTorvelCalc::Calculate()
{
    FWork = {};
    if (FBestList == nullptr)
        throw std::logic_error("Calculate needs a result list");
    static const char* const missing = torvel::MissingBaseline();
    if (missing != nullptr) [[unlikely]]
        throw std::runtime_error(missing);
    if (FFinishLoops < FStartLoops)
        return;  // an empty range: both passes do nothing
    CheckSettings(*this);

    TScanPlan plan = PlanScan(*this, *FBestList);
    torvel::TRanking ranking(*FBestList, FBestCapacity, FMeasureLimit, FAngleThreshold, plan.Literal);
    plan.Settings.DropBound = &ranking.DropBound();
    TWorkerScans scans(plan.Settings, plan.Threads, FWork);
    // Every worker scans whole chain lengths; the ranking takes their contacts
    // in the order of the sequential scan, so the list comes out the same for
    // every thread count. The workers run at most 64 tasks each ahead of the
    // ranking, and hold a bounded number of contacts for it.
    torvel::RunInOrder<TContact>(
        plan.Tasks(), plan.Threads, 64 * std::int64_t(plan.Threads),
        [&](unsigned worker, std::int64_t task, auto& emit) {
            scans[worker].Scan(plan.PassOf(task), plan.LengthOf(task), [&](const TContact& c) {
                // One the ranking would drop for certain is not worth handing over.
                if (ranking.MayStore(c.Stability))
                    emit(c);
            });
        },
        [&](const TContact& c) { ranking.Add(c); }, HeldContacts(plan.Threads));
}
