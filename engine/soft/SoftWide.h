// 128-bit products and quotients of 64-bit words for the software extended
// type: the compiler's 128-bit integer where it has one (64-bit targets), two
// 32-bit halves per word everywhere else (i386, 32-bit ARM).
#pragma once

#include <cstdint>

namespace torvel::soft_wide {

#if defined(__SIZEOF_INT128__) && !defined(TORVEL_SOFT_NO_INT128)
__extension__ typedef unsigned __int128 TUint128;
#define TORVEL_SOFT_HAS_INT128 1
#endif

struct TWide {
    std::uint64_t Hi;
    std::uint64_t Lo;
};

// The full product a x b.
constexpr TWide Multiply(std::uint64_t a, std::uint64_t b)
{
#ifdef TORVEL_SOFT_HAS_INT128
    const TUint128 p = static_cast<TUint128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    constexpr std::uint64_t low = 0xFFFFFFFFu;
    const std::uint64_t a0 = a & low, a1 = a >> 32, b0 = b & low, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // The middle column's sum needs at most 34 bits.
    const std::uint64_t middle = (p00 >> 32) + (p01 & low) + (p10 & low);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & low)};
#endif
}

struct TQuotient {
    std::uint64_t Quotient;
    std::uint64_t Remainder;
};

// (hi x 2^64 + lo) / d for a divisor with its top bit set and hi < d, so that
// the quotient fits in 64 bits.
constexpr TQuotient Divide(std::uint64_t hi, std::uint64_t lo, std::uint64_t d)
{
#ifdef TORVEL_SOFT_HAS_INT128
    const TUint128 n = (static_cast<TUint128>(hi) << 64) | lo;
    const auto q = static_cast<std::uint64_t>(n / d);
    return {q, lo - q * d};
#else
    // Long division in base 2^32 with two quotient digits, each estimated from
    // the divisor's top digit and corrected at most twice (Knuth's algorithm
    // D; the divisor is already normalised).
    constexpr std::uint64_t base = 0x100000000u;
    const std::uint64_t d1 = d >> 32, d0 = d & 0xFFFFFFFFu;
    const std::uint64_t n1 = lo >> 32, n0 = lo & 0xFFFFFFFFu;

    std::uint64_t q1 = hi / d1, rest = hi - q1 * d1;
    while (q1 >= base || q1 * d0 > ((rest << 32) | n1)) {
        --q1;
        rest += d1;
        if (rest >= base)
            break;
    }
    const std::uint64_t middle = (hi << 32) + n1 - q1 * d;  // below d

    std::uint64_t q0 = middle / d1;
    rest = middle - q0 * d1;
    while (q0 >= base || q0 * d0 > ((rest << 32) | n0)) {
        --q0;
        rest += d1;
        if (rest >= base)
            break;
    }
    return {(q1 << 32) + q0, (middle << 32) + n0 - q0 * d};
#endif
}

}  // namespace torvel::soft_wide
