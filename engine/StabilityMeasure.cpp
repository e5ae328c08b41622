#include "StabilityMeasure.h"

#include "number/ExtendedBits.h"

#include <algorithm>
#include <cmath>

using torvel::MeasureCA, torvel::MeasureCL, torvel::MeasureCT, torvel::MeasureCC;

namespace {

// The logarithms' relative margin: 1e-9 rounded to Extended, as its 64-bit
// significand times a power of two (its exact value is of no matter, only
// that every format reads the same number).
constexpr Extended LogMargin = 0x89705f4136b4a597p-93L;
#if defined(TORVEL_NATIVE_X87)
static_assert(LogMargin == 1e-9L);
#endif

// Whether `rounds` more rounds of s = (s x arg) x constant must overflow.
// While a round's products are normal numbers, each is rounded by a relative
// 2^-64 at most, so a round multiplies |s| by at least
// q = |arg| x constant x (1 - 2^-64)^2. Starting from a normal |s| and with
// q > 1, |s| only grows and every product stays normal (|s x arg| >= |s| x
// 2^-300 here, far above the least normal 2^-16382), so after k rounds |s| is
// at least |s| x q^k unless it has overflowed. Once that bound passes
// 2^16385, above the largest finite extended, the value cannot be finite any
// more: it has overflowed by then. q is taken smaller and the logarithms with
// a margin far wider than their rounding.
bool MustOverflow(Extended s, Extended arg, Extended constant, std::int32_t rounds)
{
    torvel::TFlagsKept kept;
    const Extended size = torvel::Fabs(s);
    const Extended factor = torvel::Fabs(arg);
    if (!(size >= 0x1p-16000L && size < torvel::InfiniteExtended && factor >= 0x1p-300L && factor < torvel::InfiniteExtended))
        return false;
    const Extended q = (factor * constant) * (1 - 0x1p-60L);
    if (!(q > 1))
        return false;
    const Extended bits = torvel::Log2(size) + Extended(rounds) * torvel::Log2(q) * (1 - LogMargin);
    return bits > 16385;
}

// s = (s x arg) x constant, `times` times, each product rounded.
//
// One round is a fixed function g of s alone: the same operands give the same
// rounded results and raise the same flags (the rounding mode never changes).
// Once a round gives back the value of two rounds before, s_(i+1) = s_(i-1),
// the rounds from then on only repeat g(s_(i-1)) = s_i and g(s_i) = s_(i+1)
// with the same operands, so every later value is s_i or s_(i+1) by the
// parity of its round, and every flag they would raise has been raised
// already (the flags are sticky). The remaining rounds are left out with the
// value they would end on. This catches every state the long loops end up
// in: 0 after an underflow (its sign alternating with a negative argument),
// an infinity after an overflow, a NaN, and a value that rounding keeps
// unchanged.
//
// A value that grows so fast that it must overflow before the last round
// (see MustOverflow) ends as that overflow would leave it. A value growing
// more slowly, or shrinking, goes on round by round.
Extended RepeatProduct(Extended s, Extended arg, Extended constant, std::int32_t times,
                       std::int64_t& products)
{
    if (times <= 0)
        return s;
    Extended before = s;
    s = (s * arg) * constant;
    ++products;
    if (times > 1 && MustOverflow(s, arg, constant, times - 1)) {
        // Infinite from the overflowing round on, its sign that of s times
        // arg's sign once per round (the constant is positive). Before it
        // the products raise no fault, and after it none: an infinity times
        // a finite number that is not 0 is exact.
        const bool negative = torvel::SignBitOf(s) != (torvel::SignBitOf(arg) && (times - 1) % 2 == 1);
        torvel::RaiseOverflow();
        return negative ? -torvel::InfiniteExtended : torvel::InfiniteExtended;
    }
    for (std::int32_t done = 1; done < times; ++done) {
        const Extended next = (s * arg) * constant;
        ++products;
        if (torvel::SameBits(next, before))
            return (times - done - 1) % 2 == 0 ? next : s;
        before = s;
        s = next;
    }
    return s;
}

}  // namespace

Extended StabilityMeasureOf(const TMeasureWeights& weights, Extended links, Extended angle,
                            Extended time, Extended cycles)
{
    std::int64_t products = 0;
    return torvel::CountedStabilityMeasure(weights, links, angle, time, cycles, products);
}

namespace torvel {

Extended CountedStabilityMeasure(const TMeasureWeights& weights, Extended links, Extended angle,
                                 Extended time, Extended cycles, std::int64_t& products)
{
    Extended s = 1000;
    s = RepeatProduct(s, angle, MeasureCA, weights.Angle, products);
    s = RepeatProduct(s, links, MeasureCL, weights.Links, products);
    s = RepeatProduct(s, time, MeasureCT, weights.Time, products);
    s = RepeatProduct(s, cycles, MeasureCC, weights.Cycles, products);
    return s;
}

// A conservative log2 of the largest measure the weights can produce.
bool MeasureMayOverflow(const TMeasureWeights& w, std::int32_t start, std::int32_t finish)
{
    TFlagsKept kept;
    const double links = std::log2(std::max(std::fabs(double(start)), std::fabs(double(finish))) + 2);
    const double angle = 29 + 7;  // |angle| < pi x 10^8 < 2^29; CA < 2^7
    const double time = 64;       // elapsed time and revolutions stay below 2^64
    const double cycles = 64;
    auto w0 = [](std::int32_t v) { return v > 0 ? double(v) : 0.0; };
    const double bits =
        10 + w0(w.Angle) * angle + w0(w.Links) * links + w0(w.Time) * time + w0(w.Cycles) * cycles;
    return bits > 16000;
}

}  // namespace torvel
