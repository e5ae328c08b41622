// The cost of one correctly rounded sine, cosine and arctangent
// (engine/math/) beside the platform's sinl, cosl and atanl, on the
// arguments the scan gives them: the base angles of the window's chain range
// and arctangent arguments spread over the range a wide scan uses.
#include "ChainStepping.h"
#include "math/ExtendedMath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

const std::vector<Extended>& Angles()
{
    static const std::vector<Extended> angles = [] {
        std::vector<Extended> out;
        for (int pass : {1, 2}) {
            for (int j = 4; j <= 2000; ++j)
                out.push_back(torvel::ChainConstants(torvel::TPass(pass), j, 1).F);
        }
        return out;
    }();
    return angles;
}

// Ratios R ab / t of a wide scan lie in [0.5, 3.75].
const std::vector<Extended>& Ratios()
{
    static const std::vector<Extended> ratios = [] {
        std::mt19937_64 random(1);
        std::vector<Extended> out;
        for (int i = 0; i < 4096; ++i)
            out.push_back(0.5L + 3.25L * static_cast<Extended>(random() >> 11) * 0x1p-53L);
        return out;
    }();
    return ratios;
}

template <Extended (*F)(Extended)>
void Run(benchmark::State& state, const std::vector<Extended>& arguments)
{
    std::size_t i = 0;
    for (auto _ : state) {
        Extended y = F(arguments[i]);
        benchmark::DoNotOptimize(y);
        i = i + 1 == arguments.size() ? 0 : i + 1;
    }
}

Extended PlatformSin(Extended x) { return sinl(x); }
Extended PlatformCos(Extended x) { return cosl(x); }
Extended PlatformAtan(Extended x) { return atanl(x); }

void Sin(benchmark::State& state) { Run<torvel::Sin>(state, Angles()); }
void Cos(benchmark::State& state) { Run<torvel::Cos>(state, Angles()); }
void Atan(benchmark::State& state) { Run<torvel::Atan>(state, Ratios()); }
void PlatformSinl(benchmark::State& state) { Run<PlatformSin>(state, Angles()); }
void PlatformCosl(benchmark::State& state) { Run<PlatformCos>(state, Angles()); }
void PlatformAtanl(benchmark::State& state) { Run<PlatformAtan>(state, Ratios()); }

}  // namespace

BENCHMARK(Sin);
BENCHMARK(Cos);
BENCHMARK(Atan);
BENCHMARK(PlatformSinl);
BENCHMARK(PlatformCosl);
BENCHMARK(PlatformAtanl);

BENCHMARK_MAIN();
