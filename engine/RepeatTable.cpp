#include "ContactScan.h"

#include <bit>
#include <cmath>

namespace torvel {

namespace {

// 2^32 - 1 divided by the padding's limit of 0 never matches: t x 1 = t >= 1.
constexpr std::uint32_t PadInverse = 1;
constexpr std::uint32_t PadShift = 0;
constexpr std::uint32_t PadLimit = 0;

// The inverse of an odd number modulo 2^32, by Newton's iteration (each round
// doubles the number of correct low bits: 3, 6, 12, 24, 48).
std::uint32_t OddInverse(std::uint32_t q)
{
    std::uint32_t x = q;  // correct to 3 bits for any odd q
    for (int i = 0; i < 4; ++i)
        x *= 2 - q * x;
    return x;
}

// Whether any of the first n entries divides t. The loop has no early exit so
// that it vectorizes; a repeat is rare and every entry is tested anyway.
__attribute__((target_clones("avx512f", "avx2", "default")))
bool AnyDivides(std::uint32_t t, const std::uint32_t* inverse, const std::uint32_t* shift,
                const std::uint32_t* limit, int n)
{
    std::uint32_t hit = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t p = t * inverse[i];
        const std::uint32_t s = shift[i];
        const std::uint32_t rotated = (p >> s) | (p << ((32 - s) & 31));
        hit |= rotated <= limit[i];
    }
    return hit != 0;
}

}  // namespace

TRepeatTable::TRepeatTable()
{
    for (int i = 0; i < Padded; ++i) {
        FInverse[i] = PadInverse;
        FShift[i] = PadShift;
        FLimit[i] = PadLimit;
    }
}

void TRepeatTable::Clear()
{
    for (int i = 0; i < FStored; ++i) {
        FInverse[i] = PadInverse;
        FShift[i] = PadShift;
        FLimit[i] = PadLimit;
    }
    FCount = 0;
    FStored = 0;
}

// The recorded-time test as the float division states it, for times of 2^32
// and more, where divisibility and that test may part: r = t / c, take away 1
// while r > 0.0001 (exact for r >= 1, so the whole part goes at once), and t
// repeats c when |r| < 1e-11.
bool TRepeatTable::AnyRepeatsWide(std::int64_t t) const
{
    const Extended x = static_cast<Extended>(t);
    for (int i = 0; i < FStored; ++i) {
        Extended r = x / static_cast<Extended>(FTimes[i]);
        if (r > 0.0001L) {
            if (r >= 1)
                r = r - std::floor(r);
            if (r > 0.0001L)
                r = r - 1;
        }
        if (std::fabs(r) < 1e-11L)
            return true;
    }
    return false;
}

bool TRepeatTable::IsRepeatContact(std::int64_t t)
{
    const bool narrow = t > 0 && t <= 0xFFFFFFFFLL;
    const bool repeat = narrow ? AnyDivides(static_cast<std::uint32_t>(t), FInverse, FShift, FLimit,
                                            (FStored + 15) / 16 * 16)
                               : AnyRepeatsWide(t);
    if (repeat)
        return true;
    ++FCount;
    if (FStored < Capacity) {
        FTimes[FStored] = t;
        if (narrow) {
            const std::uint32_t c = static_cast<std::uint32_t>(t);
            const int s = std::countr_zero(c);
            FInverse[FStored] = OddInverse(c >> s);
            FShift[FStored] = static_cast<std::uint32_t>(s);
            FLimit[FStored] = 0xFFFFFFFFu / c;
        } else {
            // Never matched by the narrow test: every later time is wide too.
            FInverse[FStored] = PadInverse;
            FShift[FStored] = PadShift;
            FLimit[FStored] = PadLimit;
        }
        ++FStored;
    }
    return false;
}

}  // namespace torvel
