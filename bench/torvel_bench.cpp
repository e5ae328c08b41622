// Times the full scan beside its floor: the bare stepping loop of the same
// settings (steps, skip and contact test, nothing else), which every
// implementation has to run because each step's rounding decides the result.
//
//   build/bench/torvel-bench --benchmark_filter=Maximal
#include "ContactScan.h"
#include "TorvelAngleCalc.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

namespace {

struct TSettings {
    std::int32_t first, last, revs;
};
constexpr TSettings Default{30, 180, 40000};
constexpr TSettings Maximal{4, 2000, 1000000};

void Configure(TTorvelCalc& calc, const TSettings& s, int threads)
{
    calc.SetRevTestCount(s.revs);
    calc.SetStartLoops(s.first);
    calc.SetFinishLoops(s.last);
    calc.SetAngleThreshold(1000);
    calc.SetMeasureLimit(2000000);
    calc.SetBestCapacity(40);
    calc.SetContactTolerance(0.3L);
    calc.SetLinksWeight(1);
    calc.SetAngleWeight(2);
    calc.SetCyclesWeight(1);
    calc.SetTimeWeight(2);
    calc.SetScanThreads(threads);
}

void Calculate(benchmark::State& state, TSettings s)
{
    const int threads = static_cast<int>(state.range(0));
    TTorvelCalc calc;
    Configure(calc, s, threads);
    for (auto _ : state) {
        TBestList list;
        calc.FBestList = &list;
        calc.Calculate();
        benchmark::DoNotOptimize(list.Count());
    }
}

void BareStepping(benchmark::State& bench, TSettings s)
{
    // The same loop, and the same batch of noted contacts, as the scan uses.
    constexpr int Batch = 256;
    static Extended m[Batch];
    static std::int64_t t[Batch];
    std::int64_t contacts = 0;
    for (auto _ : bench) {
        contacts = 0;
        for (torvel::TPass pass : {torvel::TPass::Shorter, torvel::TPass::Longer})
            for (std::int32_t j = s.first; j <= s.last; ++j) {
                const torvel::TChainConstants c = torvel::ChainConstants(pass, j, s.revs);
                torvel::TStepState state;
                while (!torvel::ChainDone(c, state))
                    contacts += torvel::StepChain(c, 0.3L, state, m, t, Batch);
            }
        benchmark::DoNotOptimize(contacts);
    }
    bench.counters["contacts"] = static_cast<double>(contacts);
}

// The same stepping written the plain way, rounding through a 64-bit integer
// (the x87 integer store and load) instead of the engine's add-and-subtract:
// identical results, shown for comparison with the engine's floor.
void BareSteppingIntegerRound(benchmark::State& bench, TSettings s)
{
    std::int64_t contacts = 0;
    for (auto _ : bench) {
        contacts = 0;
        for (torvel::TPass pass : {torvel::TPass::Shorter, torvel::TPass::Longer})
            for (std::int32_t j = s.first; j <= s.last; ++j) {
                const torvel::TChainConstants c = torvel::ChainConstants(pass, j, s.revs);
                Extended m = 0;
                std::int64_t t = 0;
                while (c.Limit > t) {
                    m = m + c.O;
                    t = t + 1;
                    const Extended d = static_cast<Extended>(std::llrint((m + 0.5L) - c.TwoO)) - m;
                    if (d > c.TwoO) {
                        t = t + c.K;
                        m = c.KO + m;
                    }
                    if (0.3L > std::fabs(d) * c.AB) {
                        benchmark::DoNotOptimize(m);
                        ++contacts;
                    }
                }
            }
        benchmark::DoNotOptimize(contacts);
    }
    bench.counters["contacts"] = static_cast<double>(contacts);
}

const int Cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

}  // namespace

BENCHMARK_CAPTURE(BareStepping, Default, Default)->Unit(benchmark::kMillisecond);
// Argument: threads, 0 being the engine's own choice (every core, or one for a
// scan too small to share out), as the window and torvel-scan use it.
BENCHMARK_CAPTURE(Calculate, Default, Default)->Arg(1)->Arg(Cores)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareStepping, Maximal, Maximal)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BareSteppingIntegerRound, Maximal, Maximal)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Calculate, Maximal, Maximal)->Arg(1)->Arg(Cores)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
