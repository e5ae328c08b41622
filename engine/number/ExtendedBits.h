// The one place that knows how an Extended is laid out in memory: the x87
// double-extended format, ten bytes in little-endian order, the 64-bit
// significand (with its explicit integer bit) first, then 16 bits of sign
// (bit 15) and biased exponent (bias 16383). Whatever the engine does with the
// bits of a number (the binade model's grid, the drop bound's two halves,
// comparing two values bit for bit) goes through these functions, so a port
// to a software Extended changes this file, not its callers.
#pragma once

#include "../Extended.h"

#include <cstdint>
#include <cstring>

namespace torvel {

inline constexpr int ExponentBias = 16383;
inline constexpr std::uint32_t ExponentMask = 0x7fff;  // all ones: infinities and NaNs
inline constexpr std::uint32_t SignBit = 0x8000;
inline constexpr std::uint64_t IntegerBit = std::uint64_t(1) << 63;

// An extended value's bits: the significand and the sign with the biased
// exponent.
struct TBits {
    std::uint64_t Significand;
    std::uint32_t SignExponent;
};

#if defined(TORVEL_NATIVE_X87)
static_assert(sizeof(Extended) >= 10, "the x87 extended format takes ten bytes");

inline TBits BitsOf(Extended x)
{
    unsigned char raw[sizeof(Extended)];
    std::memcpy(raw, &x, sizeof raw);
    TBits bits;
    std::uint16_t se;
    std::memcpy(&bits.Significand, raw, 8);
    std::memcpy(&se, raw + 8, 2);
    bits.SignExponent = se;
    return bits;
}

// Writes the value with these bits into *to (its padding bytes, if any, are
// left as they were: no operation reads them).
inline void StoreBits(Extended* to, std::uint64_t significand, std::uint32_t signExponent)
{
    const std::uint16_t se = std::uint16_t(signExponent);
    unsigned char* raw = reinterpret_cast<unsigned char*>(to);
    std::memcpy(raw, &significand, 8);
    std::memcpy(raw + 8, &se, 2);
}
#else
// The software type keeps the two fields themselves.
inline constexpr TBits BitsOf(Extended x)
{
    return {x.Significand, x.SignExponent};
}

inline constexpr void StoreBits(Extended* to, std::uint64_t significand, std::uint32_t signExponent)
{
    *to = Extended::FromBits(significand, std::uint16_t(signExponent));
}
#endif

inline Extended FromBits(std::uint64_t significand, std::uint32_t signExponent)
{
    Extended x = 0;
    StoreBits(&x, significand, signExponent);
    return x;
}

inline Extended FromBits(const TBits& bits)
{
    return FromBits(bits.Significand, bits.SignExponent);
}

// The extended value with significand M (M >= 2^63, its integer bit set) in
// binade e, that is M x 2^(e-63), written as its bits.
inline void StoreOnGrid(Extended* to, std::uint64_t m, int e)
{
    StoreBits(to, m, std::uint32_t(e + ExponentBias));
}

inline Extended OnGrid(std::uint64_t m, int e)
{
    return FromBits(m, std::uint32_t(e + ExponentBias));
}

// 2^-f, exactly.
inline Extended PowerOfTwo(int f)
{
    return OnGrid(IntegerBit, -f);
}

// Whether two extended values have the same bits (the significand and the
// sign and exponent); no floating-point comparison, so no flag.
inline bool SameBits(Extended a, Extended b)
{
    const TBits x = BitsOf(a), y = BitsOf(b);
    return x.Significand == y.Significand && x.SignExponent == y.SignExponent;
}

}  // namespace torvel
