/*
 * Tests whether any of the first n entries divides t: each lane multiplies t by the entry's
 * inverse modulo 2^32, rotates the product right by the entry's shift and checks it is at most the
 * entry's limit, unsigned. Lane results are ORed into one accumulator, so the whole loop always
 * runs.
 */
#include "RepeatLanes.h"

#if TORVEL_X86_LANES
#include <immintrin.h>

namespace torvel {

__attribute__((target("avx2")))
bool AnyDividesAvx2(std::uint32_t t, const std::uint32_t* inverse, const std::uint32_t* shift,
                    const std::uint32_t* shiftBack, const std::uint32_t* limit, int n)
{
    const __m256i vt = _mm256_set1_epi32(static_cast<int>(t));
    __m256i hit = _mm256_setzero_si256();
    for (int i = 0; i < n; i += 8) {
        // mullo keeps the low 32 bits of each product, which is the product modulo 2^32.
        const __m256i p = _mm256_mullo_epi32(vt, _mm256_load_si256(reinterpret_cast<const __m256i*>(inverse + i)));
        // A variable shift by 32 gives 0, so a shift of 0 rotates p onto itself.
        const __m256i rotated = _mm256_or_si256(
            _mm256_srlv_epi32(p, _mm256_load_si256(reinterpret_cast<const __m256i*>(shift + i))),
            _mm256_sllv_epi32(p, _mm256_load_si256(reinterpret_cast<const __m256i*>(shiftBack + i))));
        const __m256i lim = _mm256_load_si256(reinterpret_cast<const __m256i*>(limit + i));
        // AVX2 has no unsigned 32-bit compare, but min(rotated, lim) equals rotated exactly when
        // rotated <= lim unsigned, giving an all-ones lane.
        hit = _mm256_or_si256(hit, _mm256_cmpeq_epi32(_mm256_min_epu32(rotated, lim), rotated));
    }
    // movemask gathers each byte's top bit, so any all-ones lane makes it nonzero.
    return _mm256_movemask_epi8(hit) != 0;
}

// GCC 12 warns inside its own AVX-512 headers (an intentionally undefined
// vector in _mm512_set1_epi32).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f")))
bool AnyDividesAvx512(std::uint32_t t, const std::uint32_t* inverse, const std::uint32_t* shift,
                      const std::uint32_t*, const std::uint32_t* limit, int n)
{
    const __m512i vt = _mm512_set1_epi32(static_cast<int>(t));
    __mmask16 hit = 0;
    for (int i = 0; i < n; i += 16) {
        const __m512i p = _mm512_mullo_epi32(vt, _mm512_load_si512(inverse + i));
        // The rotate instruction takes the count itself, so shiftBack is not needed here.
        const __m512i rotated = _mm512_rorv_epi32(p, _mm512_load_si512(shift + i));
        hit |= _mm512_cmple_epu32_mask(rotated, _mm512_load_si512(limit + i));
    }
    return hit != 0;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace torvel
#endif
