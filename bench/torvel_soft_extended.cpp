// The software extended type beside the x87's own long double: add,
// multiply, divide and compare on normal operands drawn from a wide range,
// each operation independent of the last (the throughput, which is what a
// scan's straight-line arithmetic meets), and a dependent chain of adds (the
// latency, which a loop-carried sum meets).
//
//   build/bench/torvel-soft-extended
#include "SoftExtended.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

using torvel::TSoftExtended;

constexpr std::size_t Count = 1024;

struct TOperands {
    std::array<TSoftExtended, Count> Soft;
    std::array<long double, Count> Native;
};

// Normal numbers of both signs with exponents within 2^-40 .. 2^40, so that
// sums meet every alignment shift and no result leaves the normal range.
const TOperands& Operands()
{
    static const TOperands operands = [] {
        TOperands o{};
        std::uint64_t state = 12345;
        for (std::size_t i = 0; i < Count; ++i) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            const std::uint64_t sig = (state ^ (state >> 29)) | (std::uint64_t{1} << 63);
            const auto se = static_cast<std::uint16_t>(((state >> 40) & 0x8000) | (16383 - 40 + (state >> 50) % 81));
            o.Soft[i] = TSoftExtended::FromBits(sig, se);
            std::memcpy(&o.Native[i], &sig, 8);
            std::memcpy(reinterpret_cast<char*>(&o.Native[i]) + 8, &se, 2);
        }
        return o;
    }();
    return operands;
}

template <class T, class F>
void Throughput(benchmark::State& state, const std::array<T, Count>& values, F op)
{
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = op(values[i], values[(i + 1) & (Count - 1)]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (Count - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

template <class T>
void AddChain(benchmark::State& state, const std::array<T, Count>& values)
{
    T sum = values[0];
    std::size_t i = 0;
    for (auto _ : state) {
        sum = sum + values[i];
        sum = sum - values[i];
        i = (i + 1) & (Count - 1);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(2 * state.iterations());
}

void SoftAdd(benchmark::State& s) { Throughput(s, Operands().Soft, [](auto a, auto b) { return a + b; }); }
void NativeAdd(benchmark::State& s) { Throughput(s, Operands().Native, [](auto a, auto b) { return a + b; }); }
void SoftMultiply(benchmark::State& s) { Throughput(s, Operands().Soft, [](auto a, auto b) { return a * b; }); }
void NativeMultiply(benchmark::State& s) { Throughput(s, Operands().Native, [](auto a, auto b) { return a * b; }); }
void SoftDivide(benchmark::State& s) { Throughput(s, Operands().Soft, [](auto a, auto b) { return a / b; }); }
void NativeDivide(benchmark::State& s) { Throughput(s, Operands().Native, [](auto a, auto b) { return a / b; }); }
void SoftLess(benchmark::State& s) { Throughput(s, Operands().Soft, [](auto a, auto b) { return a < b; }); }
void NativeLess(benchmark::State& s) { Throughput(s, Operands().Native, [](auto a, auto b) { return a < b; }); }
void SoftAddChain(benchmark::State& s) { AddChain(s, Operands().Soft); }
void NativeAddChain(benchmark::State& s) { AddChain(s, Operands().Native); }

}  // namespace

BENCHMARK(SoftAdd);
BENCHMARK(NativeAdd);
BENCHMARK(SoftMultiply);
BENCHMARK(NativeMultiply);
BENCHMARK(SoftDivide);
BENCHMARK(NativeDivide);
BENCHMARK(SoftLess);
BENCHMARK(NativeLess);
BENCHMARK(SoftAddChain);
BENCHMARK(NativeAddChain);

BENCHMARK_MAIN();
