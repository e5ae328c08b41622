// The one place where the math functions see how an Extended is stored: its
// sign, its biased 15-bit exponent and its 64-bit significand (with the
// integer bit explicit). Everything else in engine/math works on these three
// integers, so pointing this adapter at another representation of the same
// format moves the functions along unchanged.
#pragma once

#include "Extended.h"

#include <cstdint>
#include <cstring>

namespace torvel::math {

struct TExtendedBits {
    bool Negative = false;
    std::uint32_t BiasedExponent = 0;  // 0 .. 0x7FFF, bias 16383
    std::uint64_t Significand = 0;     // bit 63 is the integer bit
};

constexpr std::uint32_t ExponentBias = 16383;
constexpr std::uint32_t MaxBiasedExponent = 0x7FFF;

// x86's native long double: 8 bytes of significand, then 2 bytes of sign and
// exponent, little-endian. No floating-point operation, so no flag.
inline TExtendedBits Decompose(Extended x)
{
    unsigned char bytes[10];
    std::memcpy(bytes, &x, sizeof bytes);
    TExtendedBits bits;
    std::memcpy(&bits.Significand, bytes, 8);
    const std::uint32_t top = static_cast<std::uint32_t>(bytes[8]) | (static_cast<std::uint32_t>(bytes[9]) << 8);
    bits.Negative = (top & 0x8000) != 0;
    bits.BiasedExponent = top & 0x7FFF;
    return bits;
}

inline Extended Compose(const TExtendedBits& bits)
{
    unsigned char bytes[sizeof(Extended)] = {};
    std::memcpy(bytes, &bits.Significand, 8);
    const std::uint32_t top = (bits.BiasedExponent & 0x7FFF) | (bits.Negative ? 0x8000u : 0u);
    bytes[8] = static_cast<unsigned char>(top & 0xFF);
    bytes[9] = static_cast<unsigned char>(top >> 8);
    Extended x;
    std::memcpy(&x, bytes, sizeof x);
    return x;
}

}  // namespace torvel::math
