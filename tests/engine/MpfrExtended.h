// The independent route to correctly rounded sine, cosine and arctangent of
// an Extended: MPFR at a 64-bit significand, round to nearest, with the
// Extended's exponent range and subnormals. Conversions go through the
// significand and exponent (exact both ways), so they port to any
// representation of the format. Tests and tools only: the engine never
// links MPFR.
#pragma once

#define MPFR_USE_INTMAX_T 1
#include <cstdint>
#include <mpfr.h>

#include "Extended.h"

namespace mpfr_extended {

// The Extended's range in MPFR's terms (x = 0.1b... x 2^e): the largest
// finite has e = 16384, the least normal e = -16381, the least subnormal
// e = -16381 - 63. Call once before any other function here.
void UseExtendedRange();

void ToMpfr(mpfr_t r, Extended x);
Extended FromMpfr(const mpfr_t r);  // r must be an Extended already

enum class TFunction { Sin, Cos, Atan };

// f(x) rounded to the nearest Extended, ties to even.
Extended Correct(TFunction f, Extended x);

inline Extended Sin(Extended x) { return Correct(TFunction::Sin, x); }
inline Extended Cos(Extended x) { return Correct(TFunction::Cos, x); }
inline Extended Atan(Extended x) { return Correct(TFunction::Atan, x); }

}  // namespace mpfr_extended
