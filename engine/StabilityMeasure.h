// The weighted stability measure by which contacts are ranked, smaller
// first, and the bound that tells whether it can overflow for a range of
// settings.
#pragma once

#include "Extended.h"

#include <cstdint>

// The four weighting exponents of the stability measure.
struct TMeasureWeights {
    std::int32_t Angle = 0;
    std::int32_t Links = 0;
    std::int32_t Time = 0;
    std::int32_t Cycles = 0;
};

// S = 1000 x (angle / 0.008087279826)^Angle x (links / 138)^Links
//        x (time / 74445)^Time x (cycles / 4)^Cycles,
// built by repeated multiplication in that order, argument first, then the
// constant, each product rounded to extended. Any weight and any arguments:
// the value and the floating-point flags raised are those of every product
// taken, though the products stop once the rest could change neither.
Extended StabilityMeasureOf(const TMeasureWeights& weights, Extended links, Extended angle,
                            Extended time, Extended cycles);

namespace torvel {

// The stored constants of the stability measure: the extended values nearest
// to 1 / 0.008087279826, 1 / 138 and 1 / 74445, and 0.25, each written as its
// 64-bit significand times a power of two, so that every format reads the
// same number (a decimal literal would be rounded twice where long double is
// not the x87 format).
inline constexpr Extended MeasureCA = 0xf74d4c04bcb25d30p-57L;
inline constexpr Extended MeasureCL = 0xed7303b5cc0ed730p-71L;
inline constexpr Extended MeasureCT = 0xe15d28f5957cba5ep-80L;
inline constexpr Extended MeasureCC = 0.25L;
#if defined(TORVEL_NATIVE_X87)
static_assert(MeasureCA == 123.65097060016085562L && MeasureCL == 0.0072463768115942028985L &&
              MeasureCT == 0.000013432735576600174625L);
#endif

// The stability measure as StabilityMeasureOf computes it, adding the number
// of products it took to `products`.
Extended CountedStabilityMeasure(const TMeasureWeights& weights, Extended links, Extended angle,
                                 Extended time, Extended cycles, std::int64_t& products);

// The same for weights under which no product can overflow (MeasureMayOverflow
// is false for the chain lengths scanned): every product in turn, with no
// test on the way, which gives the same value and the same flags.
inline Extended PlainStabilityMeasure(const TMeasureWeights& weights, Extended links, Extended angle,
                                      Extended time, Extended cycles, std::int64_t& products)
{
    Extended s = 1000;
    for (std::int32_t i = 0; i < weights.Angle; ++i)
        s = (s * angle) * MeasureCA;
    for (std::int32_t i = 0; i < weights.Links; ++i)
        s = (s * links) * MeasureCL;
    for (std::int32_t i = 0; i < weights.Time; ++i)
        s = (s * time) * MeasureCT;
    for (std::int32_t i = 0; i < weights.Cycles; ++i)
        s = (s * cycles) * MeasureCC;
    auto w0 = [](std::int32_t v) { return v > 0 ? std::int64_t(v) : 0; };
    products += w0(weights.Angle) + w0(weights.Links) + w0(weights.Time) + w0(weights.Cycles);
    return s;
}

// Whether the measure could overflow for a contact of a chain length from
// `start` to `finish`: false only where no contact's measure can. A scan for
// which it is true may fault, so it examines every contact in full and in
// order.
bool MeasureMayOverflow(const TMeasureWeights& w, std::int32_t start, std::int32_t finish);

}  // namespace torvel
