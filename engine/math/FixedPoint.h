// Unsigned fixed-point numbers of N 64-bit limbs, for the math functions'
// evaluation in integers only (no floating-point operation, so no flag).
//
// A TFix<N> holds the integer X = sum of W[i] x 2^(64 i) and stands for the
// value X x 2^-F with F = 64 N - 2: two integer bits, so every value the
// functions form lies in [0, 4). One unit (U) is 2^-F. Products are truncated
// (floor), so each product adds an error below 1 U; sums and differences are
// exact. The caller keeps differences non-negative.
#pragma once

#include <cstdint>

// Where the compiler offers a 128-bit integer the products and quotients use
// it; elsewhere (i386) 32-bit halves. TORVEL_MATH_NO_INT128 forces the
// latter, so that a test can check it on any machine.
#if defined(__SIZEOF_INT128__) && !defined(TORVEL_MATH_NO_INT128)
#define TORVEL_MATH_INT128 1
#endif

namespace torvel::math {

// 64 x 64 -> 128 bits plus two 64-bit addends (the sum cannot overflow 128
// bits). Returns the low half, the high half in `hi`.
inline std::uint64_t MulAdd(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d,
                            std::uint64_t& hi)
{
#ifdef TORVEL_MATH_INT128
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b + c + d;
    hi = static_cast<std::uint64_t>(p >> 64);
    return static_cast<std::uint64_t>(p);
#else
    // Four 32 x 32 products; each partial sum below fits in 64 bits.
    const std::uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32;
    const std::uint64_t bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
    const std::uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    const std::uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    std::uint64_t lo = (mid << 32) | (ll & 0xFFFFFFFFu);
    std::uint64_t high = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    lo += c;
    high += lo < c ? 1 : 0;
    lo += d;
    high += lo < d ? 1 : 0;
    hi = high;
    return lo;
#endif
}

// floor((hi x 2^64 + lo) / d) for hi < d (the quotient fits in 64 bits).
inline std::uint64_t Divide128(std::uint64_t hi, std::uint64_t lo, std::uint64_t d)
{
#ifdef TORVEL_MATH_INT128
    return static_cast<std::uint64_t>(((static_cast<unsigned __int128>(hi) << 64) | lo) / d);
#else
    // Restoring division one bit at a time; the remainder stays below d.
    std::uint64_t q = 0;
    for (int i = 63; i >= 0; --i) {
        const bool carry = (hi >> 63) != 0;
        hi = (hi << 1) | (lo >> 63);
        lo <<= 1;
        q <<= 1;
        if (carry || hi >= d) {
            hi -= d;
            q |= 1;
        }
    }
    return q;
#endif
}

template <int N>
struct TFix {
    static constexpr int F = 64 * N - 2;
    std::uint64_t W[N] = {};
};

// m x 2^shift as a fixed-point integer (0 <= shift, the result below 2^(64 N)).
template <int N>
TFix<N> FromShifted(std::uint64_t m, int shift)
{
    TFix<N> r;
    const int limb = shift / 64, bit = shift % 64;
    r.W[limb] = m << bit;
    if (bit != 0 && limb + 1 < N)
        r.W[limb + 1] = m >> (64 - bit);
    return r;
}

// The whole number k, as a value.
template <int N>
TFix<N> FromWhole(std::uint64_t k)
{
    TFix<N> r;
    r.W[N - 1] = k << 62;
    return r;
}

template <int N>
TFix<N> operator+(const TFix<N>& a, const TFix<N>& b)
{
    TFix<N> r;
    std::uint64_t carry = 0;
    for (int i = 0; i < N; ++i) {
        const std::uint64_t s = a.W[i] + carry;
        const std::uint64_t c1 = s < carry ? 1 : 0;
        r.W[i] = s + b.W[i];
        carry = c1 + (r.W[i] < s ? 1 : 0);
    }
    return r;
}

template <int N>
TFix<N> operator-(const TFix<N>& a, const TFix<N>& b)
{
    TFix<N> r;
    std::uint64_t borrow = 0;
    for (int i = 0; i < N; ++i) {
        const std::uint64_t s = a.W[i] - b.W[i];
        const std::uint64_t b1 = a.W[i] < b.W[i] ? 1 : 0;
        r.W[i] = s - borrow;
        borrow = b1 + (s < borrow ? 1 : 0);
    }
    return r;
}

template <int N>
bool operator<(const TFix<N>& a, const TFix<N>& b)
{
    for (int i = N - 1; i >= 0; --i) {
        if (a.W[i] != b.W[i])
            return a.W[i] < b.W[i];
    }
    return false;
}

template <int N>
bool IsZero(const TFix<N>& a)
{
    std::uint64_t any = 0;
    for (int i = 0; i < N; ++i)
        any |= a.W[i];
    return any == 0;
}

// floor(a x b): the full product's bits from F upward. `inexact` tells
// whether any bit below F was set (the product's ceiling is then one more).
template <int N>
TFix<N> Mul(const TFix<N>& a, const TFix<N>& b, bool* inexact = nullptr)
{
#ifdef TORVEL_MATH_INT128
    if constexpr (N == 2) {
        // The fast level's product written out: four partial products.
        using U128 = unsigned __int128;
        const U128 low = static_cast<U128>(a.W[0]) * b.W[0];
        const U128 cross1 = static_cast<U128>(a.W[0]) * b.W[1];
        const U128 cross2 = static_cast<U128>(a.W[1]) * b.W[0];
        const U128 mid = (low >> 64) + static_cast<std::uint64_t>(cross1) + static_cast<std::uint64_t>(cross2);
        const U128 high = static_cast<U128>(a.W[1]) * b.W[1] + (cross1 >> 64) + (cross2 >> 64) + (mid >> 64);
        const std::uint64_t p1 = static_cast<std::uint64_t>(mid);
        const std::uint64_t p2 = static_cast<std::uint64_t>(high), p3 = static_cast<std::uint64_t>(high >> 64);
        if (inexact != nullptr)
            *inexact = static_cast<std::uint64_t>(low) != 0 || (p1 & ((std::uint64_t{1} << 62) - 1)) != 0;
        TFix<N> r;
        r.W[0] = (p1 >> 62) | (p2 << 2);
        r.W[1] = (p2 >> 62) | (p3 << 2);
        return r;
    }
#endif
    std::uint64_t p[2 * N] = {};
    for (int i = 0; i < N; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < N; ++j)
            p[i + j] = MulAdd(a.W[i], b.W[j], p[i + j], carry, carry);
        p[i + N] = carry;
    }
    TFix<N> r;
    for (int i = 0; i < N; ++i)
        r.W[i] = (p[N - 1 + i] >> 62) | (p[N + i] << 2);
    if (inexact != nullptr) {
        std::uint64_t low = p[N - 1] & ((std::uint64_t{1} << 62) - 1);
        for (int i = 0; i < N - 1; ++i)
            low |= p[i];
        *inexact = low != 0;
    }
    return r;
}

// floor(a x r / 2^64) for a 64-bit r, the reciprocal estimates' scale.
template <int N>
TFix<N> MulScaled64(const TFix<N>& a, std::uint64_t r)
{
    TFix<N> out;
    std::uint64_t carry = 0;
    const std::uint64_t low = MulAdd(a.W[0], r, 0, 0, carry);
    (void)low;
    for (int i = 1; i < N; ++i)
        out.W[i - 1] = MulAdd(a.W[i], r, carry, 0, carry);
    out.W[N - 1] = carry;
    return out;
}

// a x k for a small whole k; the caller keeps the product below 2^(64 N).
template <int N>
TFix<N> MulWhole(const TFix<N>& a, std::uint64_t k)
{
    TFix<N> out;
    std::uint64_t carry = 0;
    for (int i = 0; i < N; ++i)
        out.W[i] = MulAdd(a.W[i], k, carry, 0, carry);
    return out;
}

// floor(a / d) for a whole d >= 1.
template <int N>
TFix<N> DivWhole(const TFix<N>& a, std::uint64_t d)
{
    TFix<N> q;
    std::uint64_t rem = 0;
    for (int i = N - 1; i >= 0; --i) {
        q.W[i] = Divide128(rem, a.W[i], d);
        std::uint64_t hi = 0;
        const std::uint64_t back = MulAdd(q.W[i], d, 0, 0, hi);
        rem = a.W[i] - back;  // the remainder is below d, so its high half is gone
    }
    return q;
}

// floor(a x 2^-s), for 0 <= s < 64 N.
template <int N>
TFix<N> ShiftRight(const TFix<N>& a, int s)
{
    TFix<N> r;
    const int limbs = s / 64, bit = s % 64;
    for (int i = 0; i + limbs < N; ++i) {
        std::uint64_t w = a.W[i + limbs] >> bit;
        if (bit != 0 && i + limbs + 1 < N)
            w |= a.W[i + limbs + 1] << (64 - bit);
        r.W[i] = w;
    }
    return r;
}

template <int N>
TFix<N> ShiftLeft(const TFix<N>& a, int s)
{
    TFix<N> r;
    const int limbs = s / 64, bit = s % 64;
    for (int i = N - 1; i >= limbs; --i) {
        std::uint64_t w = a.W[i - limbs] << bit;
        if (bit != 0 && i - limbs - 1 >= 0)
            w |= a.W[i - limbs - 1] >> (64 - bit);
        r.W[i] = w;
    }
    return r;
}

// a rounded to nearest at M < N limbs (the fraction cut to M's F).
template <int M, int N>
TFix<M> Narrow(const TFix<N>& a)
{
    static_assert(M < N);
    TFix<N> half;
    half.W[N - M - 1] = std::uint64_t{1} << 63;
    const TFix<N> rounded = a + half;
    TFix<M> r;
    for (int i = 0; i < M; ++i)
        r.W[i] = rounded.W[N - M + i];
    return r;
}

}  // namespace torvel::math
