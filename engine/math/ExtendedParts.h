// An Extended as the math functions work on it: sign, biased 15-bit exponent
// and 64-bit significand (integer bit explicit), as three separate integers.
// Everything else in engine/math works on these, and the bits themselves are
// read and written only through number/ExtendedBits.h, the engine's one
// place that knows the format's layout.
#pragma once

#include "number/ExtendedBits.h"

#include <cstdint>

namespace torvel::math {

struct TExtendedBits {
    bool Negative = false;
    std::uint32_t BiasedExponent = 0;  // 0 .. 0x7FFF, bias 16383
    std::uint64_t Significand = 0;     // bit 63 is the integer bit
};

constexpr std::uint32_t BiasedOne = torvel::ExponentBias;  // the biased exponent of [1, 2)
constexpr std::uint32_t MaxBiasedExponent = torvel::ExponentMask;

// No floating-point operation, so no flag.
inline TExtendedBits Decompose(Extended x)
{
    const TBits bits = BitsOf(x);
    return {(bits.SignExponent & SignBit) != 0, bits.SignExponent & ExponentMask, bits.Significand};
}

inline Extended Compose(const TExtendedBits& bits)
{
    return FromBits(bits.Significand, (bits.BiasedExponent & ExponentMask) | (bits.Negative ? SignBit : 0u));
}

}  // namespace torvel::math
