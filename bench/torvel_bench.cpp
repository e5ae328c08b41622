// Times the full scan beside the stepping it rests on: the bare extended
// stepping loop of the same settings (BareLoop.h, the yardstick of every
// ratio in the README), the engine's plain stepping loop (the same steps,
// noting the contacts in batches), and the whole-revolution stepper the scan
// uses, which finds the same contacts with one integer update per revolution.
//
//   build/bench/torvel-bench --benchmark_filter=Maximal
//
// LongList times the widest scan with result lists of 40 to 10000 places.
//
// torvel-sweep times the settings the window accepts against the bare loop.
#include "BareLoop.h"
#include "ChainStepping.h"
#include "RevolutionStepper.h"
#include "TorvelAngleCalc.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <iterator>
#include <thread>
#include <vector>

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
    calc.SetMeasureLimit(torvel::FixedMeasureLimit);
    calc.SetBestCapacity(torvel::FixedBestCapacity);
    calc.SetContactTolerance(torvel::FixedContactTolerance);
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

// The yardstick: every step in extended arithmetic, contacts only counted.
// Its counters give the steps and the cycles each took.
void BareStepping(benchmark::State& bench, TSettings s)
{
    const std::vector<torvel::TChainConstants> chains = bench::ChainsOf(s.first, s.last, s.revs);
    bench::TBareCount count;
    std::int64_t rounds = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : bench) {
        count = bench::BareLoop(chains);
        ++rounds;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    static const double ghz = bench::ClockGHz();
    bench.counters["steps"] = static_cast<double>(count.Steps);
    bench.counters["contacts"] = static_cast<double>(count.Contacts);
    bench.counters["cycles_per_step"] =
        seconds / static_cast<double>(rounds) * ghz * 1e9 / static_cast<double>(count.Steps);
}

void PlainStepping(benchmark::State& bench, TSettings s)
{
    // The plain loop, with the same batch of noted contacts as the scan uses.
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
                    contacts += torvel::StepChain(c, torvel::FixedContactTolerance, state, m, t, Batch);
            }
        benchmark::DoNotOptimize(contacts);
    }
    bench.counters["contacts"] = static_cast<double>(contacts);
}

// The same stepping a whole revolution at a time in exact integer arithmetic,
// with the plain loop where that does not hold: identical contacts. `lanes`:
// eight revolutions to an AVX-512 vector where the processor has it, as the
// scan does; false times the portable loop.
void RevolutionStepping(benchmark::State& bench, TSettings s, bool lanes)
{
    constexpr int Batch = 256;
    static Extended m[Batch];
    static std::int64_t t[Batch];
    static double rab[Batch];
    std::int64_t contacts = 0, steps = 0, plain = 0;
    for (auto _ : bench) {
        contacts = steps = plain = 0;
        for (torvel::TPass pass : {torvel::TPass::Shorter, torvel::TPass::Longer})
            for (std::int32_t j = s.first; j <= s.last; ++j) {
                const torvel::TChainConstants c = torvel::ChainConstants(pass, j, s.revs);
                torvel::TRevolutionStepper stepper(c, torvel::FixedContactTolerance);
                stepper.UseLanes(lanes);
                torvel::TStepState state;
                while (!torvel::ChainDone(c, state))
                    contacts += stepper.Step(state, torvel::TContactBatch{nullptr, 0, m, t, rab, Batch}).Contacts;
                steps += stepper.Steps();
                plain += stepper.PlainSteps();
            }
        benchmark::DoNotOptimize(contacts);
    }
    bench.counters["contacts"] = static_cast<double>(contacts);
    bench.counters["plain_share"] = static_cast<double>(plain) / static_cast<double>(steps);
}

// The same stepping written the plain way, rounding through a 64-bit integer
// (the x87 integer store and load) instead of the engine's add-and-subtract:
// identical results, shown for comparison with the plain loop.
void PlainSteppingIntegerRound(benchmark::State& bench, TSettings s)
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
                    if (torvel::FixedContactTolerance > std::fabs(d) * c.AB) {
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

// Weights (angle, links, time, cycles) under which a long result list costs
// most: every contact in range reaches the list (all 0), or many are stored
// and let go again (2 2 0 0, 1 0 0 0); and the main window's defaults.
constexpr std::int32_t ListWeights[][4] = {{0, 0, 0, 0}, {2, 2, 0, 0}, {1, 0, 0, 0}, {2, 1, 2, 1}};

// The widest scan with the widest threshold and a result list of many
// places (torvel-scan --best). Arguments: places, weights (index into
// ListWeights), threads.
void LongList(benchmark::State& state)
{
    const std::int32_t* w = ListWeights[state.range(1)];
    TTorvelCalc calc;
    Configure(calc, Maximal, static_cast<int>(state.range(2)));
    calc.SetAngleThreshold(100000);
    calc.SetBestCapacity(static_cast<std::int32_t>(state.range(0)));
    calc.SetAngleWeight(w[0]);
    calc.SetLinksWeight(w[1]);
    calc.SetTimeWeight(w[2]);
    calc.SetCyclesWeight(w[3]);
    int kept = 0;
    for (auto _ : state) {
        TBestList list;
        calc.FBestList = &list;
        calc.Calculate();
        kept = list.Count();
    }
    state.counters["results"] = kept;
}

void LongListArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"places", "weights", "threads"});
    for (int threads : {1, Cores})
        for (std::int64_t weights = 0; weights < std::int64_t(std::size(ListWeights)); ++weights)
            for (int places : {40, 1000, 10000})
                b->Args({places, weights, threads});
}

}  // namespace

BENCHMARK_CAPTURE(BareStepping, Default, Default)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainStepping, Default, Default)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RevolutionStepping, Default, Default, true)->Unit(benchmark::kMillisecond);
// Argument: threads, 0 being the engine's own choice (every core, or one for a
// scan too small to share out), as the window and torvel-scan use it.
BENCHMARK_CAPTURE(Calculate, Default, Default)->Arg(1)->Arg(Cores)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareStepping, Maximal, Maximal)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(PlainStepping, Maximal, Maximal)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(RevolutionStepping, Maximal, Maximal, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(RevolutionStepping, MaximalPortable, Maximal, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(PlainSteppingIntegerRound, Maximal, Maximal)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Calculate, Maximal, Maximal)->Arg(1)->Arg(Cores)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LongList)->Apply(LongListArguments)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
