/*
 * Converts between the engine's Extended and MPFR numbers through sign, biased exponent and 64-bit
 * significand, and gives sine, cosine and arctangent rounded correctly to Extended. Correct
 * converts the argument in, applies the MPFR function at 64 bits, clamps the result to Extended's
 * range and subnormals, and converts it back. All of this leans on MPFR's global exponent range,
 * which UseExtendedRange sets and must set before Correct is called.
 */
#include "MpfrExtended.h"

#include "math/ExtendedParts.h"

#include <cmath>

namespace mpfr_extended {

using torvel::math::Compose;
using torvel::math::Decompose;
using torvel::math::TExtendedBits;

void UseExtendedRange()
{
    // The least subnormal 2^-16445 is 0.1b x 2^-16444, hence -16381 - 63 as the least exponent.
    mpfr_set_emin(-16381 - 63);
    mpfr_set_emax(16384);
}

void ToMpfr(mpfr_t r, Extended x)
{
    const TExtendedBits bits = Decompose(x);
    if (bits.BiasedExponent == 0x7FFF) {
        // Only the lone integer bit marks infinity; any other significand under exponent 0x7FFF
        // becomes NaN.
        if (bits.Significand == std::uint64_t{1} << 63)
            mpfr_set_inf(r, bits.Negative ? -1 : 1);
        else
            mpfr_set_nan(r);
        return;
    }
    // A subnormal's exponent field 0 stands for the least normal exponent.
    const long exponent = static_cast<long>(bits.BiasedExponent == 0 ? 1 : bits.BiasedExponent) - 16383 - 63;
    mpfr_set_uj_2exp(r, bits.Significand, exponent, MPFR_RNDN);  // exact: 64 bits
    if (bits.Negative)
        mpfr_neg(r, r, MPFR_RNDN);
}

Extended FromMpfr(const mpfr_t r)
{
    TExtendedBits bits;
    bits.Negative = mpfr_signbit(r) != 0;
    if (mpfr_nan_p(r)) {
        bits.BiasedExponent = 0x7FFF;
        bits.Significand = std::uint64_t{3} << 62;
        return Compose(bits);
    }
    if (mpfr_inf_p(r)) {
        bits.BiasedExponent = 0x7FFF;
        bits.Significand = std::uint64_t{1} << 63;
        return Compose(bits);
    }
    if (mpfr_zero_p(r))
        return Compose(bits);
    mpfr_t a;
    mpfr_init2(a, 64);
    mpfr_abs(a, r, MPFR_RNDN);
    const long e = mpfr_get_exp(a);  // a = 0.1b... x 2^e
    long biased = e - 1 + 16383;
    if (biased <= 0) {
        // The input is already an Extended, so scaling by 2^(16382 + 63) leaves the subnormal's
        // whole significand as an integer. For a normal value, 2^(64 - e) puts the leading bit at
        // bit 63: 1.0 = 0.1b x 2^1 becomes 2^63.
        mpfr_mul_2si(a, a, 16382 + 63, MPFR_RNDN);  // subnormal: m 2^(-16382 - 63)
        biased = 0;
    } else {
        mpfr_mul_2si(a, a, 64 - e, MPFR_RNDN);
    }
    bits.Significand = mpfr_get_uj(a, MPFR_RNDN);
    bits.BiasedExponent = static_cast<std::uint32_t>(biased);
    mpfr_clear(a);
    return Compose(bits);
}

Extended Correct(TFunction f, Extended x)
{
    mpfr_t a, y;
    mpfr_init2(a, 64);
    mpfr_init2(y, 64);
    ToMpfr(a, x);
    int inexact = 0;
    switch (f) {
    case TFunction::Sin: inexact = mpfr_sin(y, a, MPFR_RNDN); break;
    case TFunction::Cos: inexact = mpfr_cos(y, a, MPFR_RNDN); break;
    case TFunction::Atan: inexact = mpfr_atan(y, a, MPFR_RNDN); break;
    }
    // The range check comes first, then subnormalize rounds below the normal range. The latter is
    // passed the earlier ternary result so that it does not round twice.
    inexact = mpfr_check_range(y, inexact, MPFR_RNDN);
    mpfr_subnormalize(y, inexact, MPFR_RNDN);
    const Extended result = FromMpfr(y);
    mpfr_clear(a);
    mpfr_clear(y);
    return result;
}

}  // namespace mpfr_extended
