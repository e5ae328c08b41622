// The parallel scan against the sequential one, as a plain program with no
// test framework and no threads of its own besides the engine's: built with
// ThreadSanitizer, any race it reports is one of the engine's (the sanitizer
// then makes the exit status non-zero), and a list that differs from the
// sequential scan's fails it too. The ordered parallel scan is run on its own
// first, with scenarios of tst_ordered_scan.
#include "OrderedScanScenario.h"
#include "number/ExtendedBits.h"
#include "TorvelAngleCalc.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct TCase {
    const char* name;
    int first, last, revs;
    long double threshold;
    int angle, links, time, cycles;
    // Items in the list before the scan: none, or forty with large measures,
    // so that the drop bound holds from the first contact on.
    bool full;
    // The list's places: a long list takes contacts for a long time before
    // it is full, so the workers that run ahead hold many for the ranking.
    int capacity = 40;
};

void Fill(TBestList& list, bool full)
{
    if (!full)
        return;
    for (int i = 0; i < 40; ++i)
        list.AddBest(1, 2, 3, 4, Extended(1e6L) + i, Extended(1e30L) + i);
}

void Run(const TCase& c, int threads, TBestList& list)
{
    TTorvelCalc calc;
    calc.SetRevTestCount(c.revs);
    calc.SetStartLoops(c.first);
    calc.SetFinishLoops(c.last);
    calc.SetAngleThreshold(c.threshold);
    calc.SetMeasureLimit(2000000);
    calc.SetBestCapacity(c.capacity);
    calc.SetContactTolerance(0.3L);
    calc.SetAngleWeight(c.angle);
    calc.SetLinksWeight(c.links);
    calc.SetTimeWeight(c.time);
    calc.SetCyclesWeight(c.cycles);
    calc.SetScanThreads(threads);
    Fill(list, c.full);
    calc.FBestList = &list;
    calc.Calculate();
}

bool Same(const TBestList& a, const TBestList& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const TBestItem& x = a.Items(i);
        const TBestItem& y = b.Items(i);
        const Extended xs[] = {x.Normal, x.Twisted, x.Loops, x.Circle, x.CollAngle, x.Stability};
        const Extended ys[] = {y.Normal, y.Twisted, y.Loops, y.Circle, y.CollAngle, y.Stability};
        for (int k = 0; k < 6; ++k)
            if (!torvel::SameBits(xs[k], ys[k]))
                return false;
    }
    return true;
}

// Random task durations, a fault that comes late in time, a slow consumer
// against a small window, and a head task that waits for its own item.
int OrderedScanScenarios()
{
    TScenario order;
    order.Window = 3;
    TScenario fault;
    fault.Window = 6;
    fault.FaultTask = 37;
    fault.FaultDelayMicros = 3000;
    fault.EarlyFaultTask = 39;
    TScenario window;
    window.Tasks = 60;
    window.Window = 2;
    window.FixedItems = true;
    window.MostItems = 3;
    window.LongestMicros = 20;
    window.ConsumeMicros = 100;
    TScenario head;
    head.Tasks = 20;
    head.HeadWaitsForConsumer = true;
    head.FixedItems = true;
    head.MostItems = 2;
    TScenario held;
    held.Tasks = 40;
    held.Window = 64;
    held.FixedItems = true;
    held.MostItems = 20;
    held.HeldLimit = 1;
    TScenario heldFault = held;
    heldFault.FaultTask = 17;
    heldFault.FaultDelayMicros = 2000;
    heldFault.EarlyFaultTask = 19;
    const std::vector<std::pair<const char*, TScenario>> scenarios = {
        {"order under random task durations", order},
        {"a fault in task 37, a later one first in time", fault},
        {"a slow consumer against a window of 2", window},
        {"the head task waits for its own item", head},
        {"tasks that wait for their turn past a held limit of 1", held},
        {"a held limit of 1, a fault in task 17, a later one first in time", heldFault},
    };
    int failures = 0;
    for (const auto& [name, scenario] : scenarios) {
        for (unsigned workers = 2; workers <= 8; ++workers) {
            TScenario s = scenario;
            s.Workers = workers;
            const TOutcome got = RunScenario(s);
            std::string difference = Difference(got, PlainLoop(s));
            if (got.ConsumersOverlapped || got.WorkerShared || got.WorkerOutOfRange || !got.HeadStreamed)
                difference += " (a rule of the workers or the consumer broken)";
            if (s.FixedItems && got.MostHeld > s.Window * s.MostItems)
                difference += " (more items held than the window allows)";
            if (s.HeldLimit >= 0 && got.Fault.empty() && got.MostHeld > s.HeldLimit + s.Workers + 1)
                difference += " (more items held than the limit allows)";
            if (!difference.empty()) {
                std::printf("FAIL ordered scan, %s, %u workers: %s\n", name, workers, difference.c_str());
                ++failures;
            }
        }
        std::printf("%s ordered scan, %s\n", failures == 0 ? "PASS" : "....", name);
    }
    return failures;
}

}  // namespace

int main()
{
    int failures = OrderedScanScenarios();
    // More chain lengths than the workers may run ahead of the ranking, lists
    // that fill early (the drop bound moves while workers scan) and late.
    const std::vector<TCase> cases = {
        {"default settings", 30, 180, 40000, 1000, 2, 1, 2, 1, false},
        {"every weight one, widest threshold", 4, 400, 5000, 100000, 1, 1, 1, 1, false},
        {"weights zero: the first forty found", 4, 400, 5000, 100000, 0, 0, 0, 0, false},
        {"a full list from the start", 4, 400, 5000, 100000, 1, 1, 1, 1, true},
        // Chain lengths decided whole, or ended early, as the bound moves.
        {"links weight alone", 4, 400, 5000, 100000, 0, 2, 0, 0, false},
        {"time and cycles without angle", 4, 400, 5000, 100000, 0, 0, 1, 2, false},
        {"angle 2 and links 3, widest threshold", 4, 400, 5000, 100000, 2, 3, 0, 0, false},
        {"angle alone, 1000 places", 4, 400, 5000, 100000, 1, 0, 0, 0, false, 1000},
        {"weights zero, 5000 places", 4, 400, 5000, 100000, 0, 0, 0, 0, false, 5000},
    };
    for (const TCase& c : cases) {
        TBestList sequential;
        Run(c, 1, sequential);
        for (int threads : {2, 3, 4}) {
            TBestList parallel;
            Run(c, threads, parallel);
            if (!Same(parallel, sequential)) {
                std::printf("FAIL %s on %d threads: %d items, sequential %d\n", c.name, threads,
                            parallel.Count(), sequential.Count());
                ++failures;
            }
        }
        std::printf("%s %s (%d items)\n", failures == 0 ? "PASS" : "....", c.name, sequential.Count());
    }
    return failures == 0 ? 0 : 1;
}
