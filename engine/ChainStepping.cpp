#include "ChainStepping.h"

#include "math/ExtendedMath.h"

#include <climits>
#include <cmath>

namespace torvel {

namespace {

// pi rounded to Extended: its 64-bit significand times a power of two, so
// that every format reads the same number (a decimal literal would be
// rounded twice where long double is not the x87 format).
constexpr Extended Pi = 0xc90fdaa22168c235p-62L;
#if defined(TORVEL_NATIVE_X87)
static_assert(Pi == 3.14159265358979323846264338327950288L);
#endif

}  // namespace

TChainConstants ChainConstants(TPass pass, std::int32_t j, std::int32_t revTestCount)
{
    TChainConstants c;
    const Extended a = static_cast<Extended>(j) - 1;
    const Extended b = static_cast<Extended>(j) + 1;
    c.J = static_cast<Extended>(j);
    if (pass == TPass::Shorter) {
        c.Twisted = a;
        c.F = ((0.5L / a) + 0.25L) * Pi;
    } else {
        c.Twisted = b;
        c.F = (0.25L - (0.5L / b)) * Pi;
    }
    c.Tangent = Sin(c.F) / Cos(c.F);
    c.AB = a * b;
    c.O = c.Tangent / c.AB;
    c.TwoO = 2 * c.O;
    const std::int64_t perRevolution = torvel::LlRint(1 / c.O);
    // A failed conversion yields the most negative integer (and the invalid
    // flag, which the caller checks); keep the subtraction from wrapping.
    std::int64_t k = perRevolution < LLONG_MIN + 4 ? 0 : perRevolution - 4;
    if (k < 1)
        k = 0;
    c.K = k;
    c.KO = static_cast<Extended>(k) * c.O;
    c.Limit = static_cast<std::int64_t>(revTestCount) * j;
    return c;
}

int StepChain(const TChainConstants& c, Extended tolerance, TStepState& state,
              Extended* contactM, std::int64_t* contactT, int capacity)
{
    const Extended o = c.O;
    const Extended twoO = c.TwoO;
    const Extended ab = c.AB;
    const Extended ko = c.KO;
    const std::int64_t k = c.K;
    const std::int64_t limit = c.Limit;
    Extended m = state.M;
    std::int64_t t = state.T;
    int count = 0;
    while (limit > t) {
        m = m + o;
        t = t + 1;
        const Extended d = Round((m + 0.5L) - twoO) - m;
        if (d > twoO) {
            // More than two steps before the next whole revolution: jump to
            // between half a step and two and a half steps before it.
            t = t + k;
            m = ko + m;
        }
        if (tolerance > torvel::Fabs(d) * ab) {
            contactM[count] = m;
            contactT[count] = t;
            if (++count == capacity)
                break;
        }
    }
    state.M = m;
    state.T = t;
    return count;
}

}  // namespace torvel
