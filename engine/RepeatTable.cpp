#include "RepeatTable.h"

#include "CpuFeatures.h"
#include "Extended.h"
#include "x86/RepeatLanes.h"

#include <bit>
#include <cmath>

namespace torvel {

namespace {

// The recorded-time test's two decimal constants rounded to Extended, as
// their 64-bit significands times a power of two so that every format reads
// the same numbers: what is left of r after its whole part goes while r
// exceeds 0.0001, and a time repeats when |r| ends below 1e-11.
constexpr Extended RepeatRemainder = 0xd1b71758e219652cp-77L;
constexpr Extended RepeatCloseness = 0xafebff0bcb24aaffp-100L;
#if defined(TORVEL_NATIVE_X87)
static_assert(RepeatRemainder == 0.0001L && RepeatCloseness == 1e-11L);
#endif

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

// Whether any of the first n entries (n a multiple of 16) divides t. No early
// exit: a repeat is rare, so every entry is tested anyway.
bool AnyDividesPlain(std::uint32_t t, const std::uint32_t* inverse, const std::uint32_t* shift,
                     const std::uint32_t* shiftBack, const std::uint32_t* limit, int n)
{
    std::uint32_t hit = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t p = t * inverse[i];
        const std::uint32_t rotated = (p >> shift[i]) | (p << (shiftBack[i] & 31));
        hit |= rotated <= limit[i];
    }
    return hit != 0;
}

using TAnyDivides = bool (*)(std::uint32_t, const std::uint32_t*, const std::uint32_t*,
                             const std::uint32_t*, const std::uint32_t*, int);

TAnyDivides ChooseAnyDivides()
{
#if TORVEL_X86_LANES
    if (CpuHasAvx512())
        return AnyDividesAvx512;
    if (CpuHasAvx2())
        return AnyDividesAvx2;
#endif
    return AnyDividesPlain;
}

const TAnyDivides AnyDivides = ChooseAnyDivides();

}  // namespace

TRepeatTable::TRepeatTable()
{
    for (int i = 0; i < Padded; ++i) {
        FInverse[i] = PadInverse;
        FShift[i] = PadShift;
        FShiftBack[i] = 32 - PadShift;
        FLimit[i] = PadLimit;
    }
}

void TRepeatTable::Clear()
{
    for (int i = 0; i < FStored; ++i) {
        FInverse[i] = PadInverse;
        FShift[i] = PadShift;
        FShiftBack[i] = 32 - PadShift;
        FLimit[i] = PadLimit;
    }
    FCount = 0;
    FStored = 0;
    FDivisors = 0;
}

// The recorded-time test as the float division states it, for times of 2^32
// and more, where divisibility and that test may part: r = t / c, take away 1
// while r > 0.0001 (exact for r >= 1, so the whole part goes at once), and t
// repeats c when |r| < 1e-11.
bool TRepeatTable::AnyRepeatsWide(std::int64_t t) const
{
    const Extended x = static_cast<Extended>(t);
    for (int i = 0; i < FStored; ++i) {
        Extended r = x / static_cast<Extended>(FContactTimes[i]);
        if (r > RepeatRemainder) {
            if (r >= 1)
                r = r - torvel::Floor(r);
            if (r > RepeatRemainder)
                r = r - 1;
        }
        if (torvel::Fabs(r) < RepeatCloseness)
            return true;
    }
    return false;
}

bool TRepeatTable::Repeats(std::int64_t t)
{
    if (t <= 0 || t > 0xFFFFFFFFLL)
        return AnyRepeatsWide(t);
    // Only a recorded time of at most t / 2 can divide t. Times only grow, so
    // that prefix only grows too.
    while (FDivisors < FStored && FContactTimes[FDivisors] <= t / 2)
        ++FDivisors;
    return AnyDivides(static_cast<std::uint32_t>(t), FInverse, FShift, FShiftBack, FLimit,
                      (FDivisors + 15) / 16 * 16);
}

bool TRepeatTable::IsRepeatContact(std::int64_t t)
{
    const bool narrow = t > 0 && t <= 0xFFFFFFFFLL;
    if (Repeats(t))
        return true;
    ++FCount;
    if (FStored < Capacity) {
        FContactTimes[FStored] = t;
        if (narrow) {
            const std::uint32_t c = static_cast<std::uint32_t>(t);
            const int s = std::countr_zero(c);
            FInverse[FStored] = OddInverse(c >> s);
            FShift[FStored] = static_cast<std::uint32_t>(s);
            FShiftBack[FStored] = static_cast<std::uint32_t>(32 - s);
            FLimit[FStored] = 0xFFFFFFFFu / c;
        } else {
            // Never matched by the narrow test: every later time is wide too.
            FInverse[FStored] = PadInverse;
            FShift[FStored] = PadShift;
            FShiftBack[FStored] = 32 - PadShift;
            FLimit[FStored] = PadLimit;
        }
        ++FStored;
    }
    return false;
}

}  // namespace torvel
