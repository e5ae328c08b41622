#include "BareLoop.h"

#include "TorvelAngleCalc.h"

#include <chrono>

namespace bench {

namespace {

// One chain length to its step limit. Not inlined, so that every caller
// times the same code.
__attribute__((noinline)) TBareCount BareChain(const torvel::TChainConstants& c, Extended tolerance)
{
    const Extended o = c.O, twoO = c.TwoO, ab = c.AB, ko = c.KO;
    const std::int64_t k = c.K, limit = c.Limit;
    // m + 0.5 - 2o stays below 2^62, where adding and taking away 1.5 x 2^63
    // rounds to the nearest whole number, ties to even.
    constexpr Extended shifter = 0x1.8p63L;
    Extended m = 0;
    std::int64_t t = 0, steps = 0, contacts = 0;
    while (limit > t) {
        m = m + o;
        t = t + 1;
        ++steps;
        const Extended d = ((((m + 0.5L) - twoO) + shifter) - shifter) - m;
        if (d > twoO) {
            t = t + k;
            m = ko + m;
        }
        contacts += tolerance > std::fabs(d) * ab ? 1 : 0;
    }
    return {steps, contacts};
}

}  // namespace

std::vector<torvel::TChainConstants> ChainsOf(std::int32_t first, std::int32_t last, std::int32_t revs)
{
    std::vector<torvel::TChainConstants> chains;
    for (torvel::TPass pass : {torvel::TPass::Shorter, torvel::TPass::Longer})
        for (std::int32_t j = first; j <= last; ++j)
            chains.push_back(torvel::ChainConstants(pass, j, revs));
    return chains;
}

TBareCount BareLoop(const std::vector<torvel::TChainConstants>& chains)
{
    TBareCount total;
    for (const torvel::TChainConstants& c : chains) {
        const TBareCount one = BareChain(c, torvel::FixedContactTolerance);
        total.Steps += one.Steps;
        total.Contacts += one.Contacts;
    }
    return total;
}

double ClockGHz()
{
    constexpr std::int64_t rounds = 100000000;
    std::uint64_t x = 3;
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < rounds; ++i)
        asm volatile("imul %0, %0" : "+r"(x));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 3 * double(rounds) / seconds * 1e-9;
}

}  // namespace bench
