// Sweeps the settings the main window accepts, on its largest chain range and
// test count (first 4, last 2000, revs 1000000): every weight from 0 to 4 and
// thresholds across their range, and reports the slowest as a ratio to the
// bare extended stepping loop (BareLoop.h) timed in the same run.
//
//   build/bench/torvel-sweep                       every setting, then the slowest
//   build/bench/torvel-sweep --thresholds 100,100000 --top 8 --repetitions 9
//
// Two rounds. The survey times every setting once on one and on two threads,
// each as a ratio to the bare loop timed just before its group of settings,
// so that a machine that slows down part-way does not move the ranking much.
// The final round takes the slowest settings of each thread count and the
// maximal default (threshold 1000, weights 2 1 2 1) into Google Benchmark:
// every setting and the bare loop as benchmarks of their own, wall time,
// repetitions shuffled among each other (alternating runs), medians; the
// table gives each median as a ratio to the bare loop's median.
#include "BareLoop.h"
#include "TorvelAngleCalc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TSetting {
    double Threshold = 1000;
    int Angle = 2, Links = 1, Time = 2, Cycles = 1;

    std::string Name() const
    {
        char text[64];
        std::snprintf(text, sizeof text, "%g/%d %d %d %d", Threshold, Angle, Links, Time, Cycles);
        return text;
    }
    bool operator==(const TSetting&) const = default;
};

struct TOptions {
    std::vector<double> Thresholds{100, 1000, 10000, 100000};
    std::vector<int> Threads{1, 2};
    int Top = 6;
    int Repetitions = 7;
    int GroupSize = 25;  // settings per bare-loop timing in the survey
};

void RunScan(const TSetting& s, int threads)
{
    TTorvelCalc calc;
    calc.SetRevTestCount(1000000);
    calc.SetStartLoops(4);
    calc.SetFinishLoops(2000);
    calc.SetAngleThreshold(s.Threshold);
    calc.SetMeasureLimit(torvel::FixedMeasureLimit);
    calc.SetBestCapacity(torvel::FixedBestCapacity);
    calc.SetContactTolerance(torvel::FixedContactTolerance);
    calc.SetAngleWeight(s.Angle);
    calc.SetLinksWeight(s.Links);
    calc.SetTimeWeight(s.Time);
    calc.SetCyclesWeight(s.Cycles);
    calc.SetScanThreads(threads);
    TBestList list;
    calc.FBestList = &list;
    calc.Calculate();
    benchmark::DoNotOptimize(list.Count());
}

const std::vector<torvel::TChainConstants>& MaximalChains()
{
    static const std::vector<torvel::TChainConstants> chains = bench::ChainsOf(4, 2000, 1000000);
    return chains;
}

template <class F>
double Seconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double BareSeconds()
{
    return Seconds([] { benchmark::DoNotOptimize(bench::BareLoop(MaximalChains()).Contacts); });
}

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

struct TSurveyed {
    TSetting Setting;
    double Ratio;
};

// Every setting once, each against the bare loop timed before its group.
std::vector<TSurveyed> Survey(const std::vector<TSetting>& settings, int threads, int groupSize)
{
    std::vector<TSurveyed> out;
    double bare = BareSeconds();
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (i % std::size_t(groupSize) == 0 && i > 0)
            bare = BareSeconds();
        out.push_back({settings[i], Seconds([&] { RunScan(settings[i], threads); }) / bare});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Ratio > b.Ratio; });
    return out;
}

// Keeps the median of every benchmark's repetitions, by name.
class TMedians : public benchmark::ConsoleReporter {
public:
    TMedians() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                Median[run.run_name.str()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Median;  // milliseconds
};

std::string BenchName(const TSetting& s, int threads)
{
    return "Scan/" + s.Name() + "/threads:" + std::to_string(threads);
}

void RegisterFinal(const std::vector<TSetting>& chosen, const TOptions& o)
{
    auto bare = [](benchmark::State& state) {
        bench::TBareCount count;
        for (auto _ : state)
            count = bench::BareLoop(MaximalChains());
        state.counters["steps"] = double(count.Steps);
    };
    benchmark::RegisterBenchmark("BareLoop", bare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    for (const TSetting& s : chosen)
        for (int threads : o.Threads)
            benchmark::RegisterBenchmark(BenchName(s, threads).c_str(),
                                         [s, threads](benchmark::State& state) {
                                             for (auto _ : state)
                                                 RunScan(s, threads);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(2);
}

void PrintTable(const std::vector<TSetting>& chosen, const TOptions& o, const TMedians& medians)
{
    const double bare = medians.Median.at("BareLoop/iterations:2/real_time");
    std::printf("\nBare extended stepping loop, maximal settings: %.1f ms (median)\n\n", bare);
    std::printf("| threshold | weights (angle links time cycles) |");
    for (int t : o.Threads)
        std::printf(" %d thread%s |", t, t == 1 ? "" : "s");
    std::printf("\n|---|---|");
    for (std::size_t i = 0; i < o.Threads.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const TSetting& s : chosen) {
        std::printf("| %g | %d %d %d %d |", s.Threshold, s.Angle, s.Links, s.Time, s.Cycles);
        for (int t : o.Threads) {
            const double ms = medians.Median.at(BenchName(s, t) + "/iterations:2/real_time");
            std::printf(" %.3fx (%.1f ms) |", ms / bare, ms);
        }
        std::printf("\n");
    }
}

std::vector<double> NumberList(const char* text)
{
    std::vector<double> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(std::strtod(item.c_str(), nullptr));
    return out;
}

TOptions ParseOptions(int argc, char** argv)
{
    TOptions o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--thresholds")
            o.Thresholds = NumberList(argv[i + 1]);
        else if (name == "--threads") {
            o.Threads.clear();
            for (double t : NumberList(argv[i + 1]))
                o.Threads.push_back(int(t));
        } else if (name == "--top")
            o.Top = std::atoi(argv[i + 1]);
        else if (name == "--repetitions")
            o.Repetitions = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            std::exit(2);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    const TOptions o = ParseOptions(argc, argv);
    std::printf("load average at start: %s; clock %.2f GHz\n", Load().c_str(), bench::ClockGHz());
    std::vector<TSetting> settings;
    for (double threshold : o.Thresholds)
        for (int a = 0; a <= 4; ++a)
            for (int l = 0; l <= 4; ++l)
                for (int t = 0; t <= 4; ++t)
                    for (int c = 0; c <= 4; ++c)
                        settings.push_back({threshold, a, l, t, c});

    std::vector<TSetting> chosen{TSetting{}};
    for (int threads : o.Threads) {
        const std::vector<TSurveyed> surveyed = Survey(settings, threads, o.GroupSize);
        std::printf("survey, %d thread(s), %zu settings; slowest as a ratio to the bare loop:\n",
                    threads, surveyed.size());
        for (int i = 0; i < o.Top && i < int(surveyed.size()); ++i) {
            std::printf("  %-28s %.3fx\n", surveyed[i].Setting.Name().c_str(), surveyed[i].Ratio);
            if (std::find(chosen.begin(), chosen.end(), surveyed[i].Setting) == chosen.end())
                chosen.push_back(surveyed[i].Setting);
        }
        std::fflush(stdout);
    }

    RegisterFinal(chosen, o);
    std::vector<std::string> args{argv[0], "--benchmark_enable_random_interleaving=true",
                                  "--benchmark_repetitions=" + std::to_string(o.Repetitions),
                                  "--benchmark_report_aggregates_only=true", "--benchmark_color=false"};
    std::vector<char*> pointers;
    for (std::string& a : args)
        pointers.push_back(a.data());
    int count = int(pointers.size());
    benchmark::Initialize(&count, pointers.data());
    TMedians medians;
    benchmark::RunSpecifiedBenchmarks(&medians);
    PrintTable(chosen, o, medians);
    std::printf("\nload average at end: %s\n", Load().c_str());
    return 0;
}
