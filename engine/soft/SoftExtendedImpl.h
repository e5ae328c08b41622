// The operations of TSoftExtended (included by SoftExtended.h alone).
//
// The common case, both operands normal numbers, takes one short path per
// operation: the exact result as a 64-bit significand with the 64 bits below
// it (`extra`, whose top bit is the half and whose lowest bit stands for
// anything further down), then one rounding (RoundPack). Zeros, denormals,
// infinities, NaNs and encodings the x87 refuses go the *Special ways.
#pragma once

namespace torvel {

namespace soft_detail {
// Neither is constexpr, on purpose: reached while the compiler evaluates a
// constant, they make it no constant, so a constant that would fault, or a
// long double literal that has no single extended value, does not compile.
void FaultInConstantExpression();
void LongDoubleConstantHalfwayBetweenExtendedNumbers();
}  // namespace soft_detail

constexpr void TSoftExtended::Raise(unsigned flags)
{
    if (std::is_constant_evaluated()) {
        if ((flags & TSoftFlags::Faults) != 0)
            soft_detail::FaultInConstantExpression();
    } else {
        TSoftFlags::Raise(flags);
    }
}

constexpr TSoftExtended TSoftExtended::Pack(bool sign, std::int32_t exp, std::uint64_t sig)
{
    return FromBits(sig, static_cast<std::uint16_t>((sign ? SignBitMask : 0) | exp));
}

constexpr TSoftExtended TSoftExtended::Infinity(bool sign)
{
    return Pack(sign, ExponentMask, IntegerBit);
}

constexpr TSoftExtended TSoftExtended::Indefinite()
{
    return Pack(true, ExponentMask, IntegerBit | QuietBit);
}

// Both operands normal numbers: exponent neither 0 nor 32767, integer bit set.
constexpr bool TSoftExtended::Ordinary(TSoftExtended a, TSoftExtended b)
{
    // Adding 1 takes exponent 0 to 1 and 32767 to 0 (the carry leaves the mask).
    const unsigned ea = (a.SignExponent + 1u) & ExponentMask;
    const unsigned eb = (b.SignExponent + 1u) & ExponentMask;
    return ea > 1 && eb > 1 && (a.Significand & b.Significand & IntegerBit) != 0;
}

// Unnormals, pseudo-infinities and pseudo-NaNs.
constexpr bool TSoftExtended::Unsupported(TSoftExtended a)
{
    return a.BiasedExponent() != 0 && (a.Significand & IntegerBit) == 0;
}

// A finite nonzero supported value, denormals normalised.
constexpr TSoftExtended::TParts TSoftExtended::Unpack(TSoftExtended a)
{
    std::int32_t exp = a.BiasedExponent();
    std::uint64_t sig = a.Significand;
    if (exp == 0) {
        const int shift = std::countl_zero(sig);
        sig <<= shift;
        exp = 1 - shift;
    }
    return {a.SignBit(), exp, sig};
}

// Round to nearest, ties to even, given the bits below the last place.
constexpr bool TSoftExtended::RoundsUp(std::uint64_t sig, std::uint64_t extra)
{
    return extra > IntegerBit || (extra == IntegerBit && (sig & 1) != 0);
}

// Shifts sig:extra right by count >= 1; whatever leaves extra sets its
// lowest bit, which keeps "more than half" and "exactly half" apart.
constexpr void TSoftExtended::ShiftRightJam(std::uint64_t& sig, std::uint64_t& extra, std::int32_t count)
{
    if (count < 64) {
        extra = (sig << (64 - count)) | (extra >> count) | ((extra << (64 - count)) != 0 ? 1 : 0);
        sig >>= count;
    } else if (count == 64) {
        extra = sig | (extra != 0 ? 1 : 0);
        sig = 0;
    } else if (count < 128) {
        extra = (sig >> (count - 64)) | (((sig << (128 - count)) | extra) != 0 ? 1 : 0);
        sig = 0;
    } else {
        extra = (sig | extra) != 0 ? 1 : 0;
        sig = 0;
    }
}

// The result sig:extra x 2^(exp - 16383 - 63), sig's integer bit set,
// rounded once to an extended number.
constexpr TSoftExtended TSoftExtended::RoundPack(bool sign, std::int32_t exp, std::uint64_t sig,
                                                 std::uint64_t extra)
{
    if (exp >= 1 && exp < ExponentMask) [[likely]] {
        if (extra != 0) {
            Raise(TSoftFlags::Inexact);
            if (RoundsUp(sig, extra) && ++sig == 0) {
                sig = IntegerBit;
                if (++exp == ExponentMask)
                    return RoundPackOutside(sign, exp, sig, 0);
            }
        }
        return Pack(sign, exp, sig);
    }
    return RoundPackOutside(sign, exp, sig, extra);
}

// Overflow to infinity (the rounding is to nearest), or a result below the
// normal range, denormalised and rounded at the denormals' fixed last place.
// The x87 calls a result tiny when, rounded to 64 bits with an unbounded
// exponent, it would still lie below the smallest normal number; underflow
// is raised for a tiny result only if it is also inexact (underflow masked).
constexpr TSoftExtended TSoftExtended::RoundPackOutside(bool sign, std::int32_t exp, std::uint64_t sig,
                                                        std::uint64_t extra)
{
    if (exp >= ExponentMask) {
        Raise(TSoftFlags::Overflow | TSoftFlags::Inexact);
        return Infinity(sign);
    }
    const bool tiny = exp < 0 || sig != ~std::uint64_t{0} || !RoundsUp(sig, extra);
    ShiftRightJam(sig, extra, 1 - exp);
    if (extra != 0) {
        Raise(tiny ? TSoftFlags::Underflow | TSoftFlags::Inexact : TSoftFlags::Inexact);
        if (RoundsUp(sig, extra))
            ++sig;  // at most up to the smallest normal number, integer bit and all
    }
    return Pack(sign, (sig & IntegerBit) != 0 ? 1 : 0, sig);
}

// At least one operand is a NaN (neither is an unsupported encoding).
constexpr TSoftExtended TSoftExtended::NaNResult(TSoftExtended a, TSoftExtended b)
{
    const bool aNaN = a.IsNaN(), bNaN = b.IsNaN();
    const bool aSignalling = aNaN && (a.Significand & QuietBit) == 0;
    const bool bSignalling = bNaN && (b.Significand & QuietBit) == 0;
    if (aSignalling || bSignalling)
        Raise(TSoftFlags::Invalid);
    a.Significand |= QuietBit;
    b.Significand |= QuietBit;
    if (!bNaN)
        return a;
    if (!aNaN)
        return b;
    if (aSignalling != bSignalling)
        return aSignalling ? b : a;
    if (a.Significand != b.Significand)
        return a.Significand > b.Significand ? a : b;
    return a.SignBit() ? b : a;
}

constexpr TSoftExtended TSoftExtended::AddMagnitudes(bool sign, TParts a, TParts b)
{
    if (a.Exp < b.Exp) {
        const TParts t = a;
        a = b;
        b = t;
    }
    std::uint64_t sig = b.Sig, extra = 0;
    if (a.Exp != b.Exp)
        ShiftRightJam(sig, extra, a.Exp - b.Exp);
    std::uint64_t sum = a.Sig + sig;
    std::int32_t exp = a.Exp;
    if (sum < sig) {  // carried out of the 64 bits
        extra = (extra >> 1) | (extra & 1) | (sum << 63);
        sum = (sum >> 1) | IntegerBit;
        ++exp;
    }
    return RoundPack(sign, exp, sum, extra);
}

// |a| - |b| with the sign of a, or the other way round if |b| is larger.
constexpr TSoftExtended TSoftExtended::SubtractMagnitudes(bool sign, TParts a, TParts b)
{
    if (a.Exp < b.Exp || (a.Exp == b.Exp && a.Sig < b.Sig)) {
        const TParts t = a;
        a = b;
        b = t;
        sign = !sign;
    }
    if (a.Exp == b.Exp) {
        if (a.Sig == b.Sig)
            return Pack(false, 0, 0);  // an exact zero is +0 when rounding to nearest
        const std::uint64_t difference = a.Sig - b.Sig;
        const int shift = std::countl_zero(difference);
        return RoundPack(sign, a.Exp - shift, difference << shift, 0);
    }
    std::uint64_t sig = b.Sig, extra = 0;
    ShiftRightJam(sig, extra, a.Exp - b.Exp);
    std::uint64_t lo = 0 - extra;
    std::uint64_t hi = a.Sig - sig - (extra != 0 ? 1 : 0);
    std::int32_t exp = a.Exp;
    // Exponents one apart may cancel the whole upper word (then the lower is
    // exactly the half); further apart the result loses at most one bit, so the
    // jammed lowest bit stays far below the last place.
    if (hi == 0) {
        hi = lo;
        lo = 0;
        exp -= 64;
    }
    const int shift = std::countl_zero(hi);
    if (shift != 0) {
        hi = (hi << shift) | (lo >> (64 - shift));
        lo <<= shift;
        exp -= shift;
    }
    return RoundPack(sign, exp, hi, lo);
}

constexpr TSoftExtended TSoftExtended::Add(TSoftExtended a, TSoftExtended b, std::uint16_t negateB)
{
    if (Ordinary(a, b)) [[likely]] {
        const TParts pa{a.SignBit(), a.BiasedExponent(), a.Significand};
        const TParts pb{(b.SignExponent ^ negateB) >= SignBitMask, b.BiasedExponent(), b.Significand};
        return pa.Sign == pb.Sign ? AddMagnitudes(pa.Sign, pa, pb) : SubtractMagnitudes(pa.Sign, pa, pb);
    }
    return AddSpecial(a, b, negateB);
}

constexpr TSoftExtended TSoftExtended::AddSpecial(TSoftExtended a, TSoftExtended b, std::uint16_t negateB)
{
    if (Unsupported(a) || Unsupported(b)) {
        Raise(TSoftFlags::Invalid);
        return Indefinite();
    }
    if (a.IsNaN() || b.IsNaN())
        return NaNResult(a, b);  // a NaN subtrahend keeps its sign
    b.SignExponent ^= negateB;
    if (a.IsInfinite()) {
        if (b.IsInfinite() && a.SignBit() != b.SignBit()) {
            Raise(TSoftFlags::Invalid);
            return Indefinite();
        }
        return a;
    }
    if (b.IsInfinite())
        return b;
    const bool aZero = a.Significand == 0, bZero = b.Significand == 0;
    if (aZero && bZero)
        return Pack(a.SignBit() && b.SignBit(), 0, 0);
    if (aZero || bZero) {
        const TParts p = Unpack(aZero ? b : a);
        return RoundPack(p.Sign, p.Exp, p.Sig, 0);
    }
    const TParts pa = Unpack(a), pb = Unpack(b);
    return pa.Sign == pb.Sign ? AddMagnitudes(pa.Sign, pa, pb) : SubtractMagnitudes(pa.Sign, pa, pb);
}

constexpr TSoftExtended TSoftExtended::MultiplyParts(bool sign, TParts a, TParts b)
{
    const soft_wide::TWide p = soft_wide::Multiply(a.Sig, b.Sig);
    std::uint64_t hi = p.Hi, lo = p.Lo;
    std::int32_t exp = a.Exp + b.Exp - Bias + 1;
    if ((hi & IntegerBit) == 0) {
        hi = (hi << 1) | (lo >> 63);
        lo <<= 1;
        --exp;
    }
    return RoundPack(sign, exp, hi, lo);
}

constexpr TSoftExtended TSoftExtended::Multiply(TSoftExtended a, TSoftExtended b)
{
    if (Ordinary(a, b)) [[likely]] {
        return MultiplyParts(a.SignBit() != b.SignBit(), {false, a.BiasedExponent(), a.Significand},
                             {false, b.BiasedExponent(), b.Significand});
    }
    return MultiplySpecial(a, b);
}

constexpr TSoftExtended TSoftExtended::MultiplySpecial(TSoftExtended a, TSoftExtended b)
{
    if (Unsupported(a) || Unsupported(b)) {
        Raise(TSoftFlags::Invalid);
        return Indefinite();
    }
    if (a.IsNaN() || b.IsNaN())
        return NaNResult(a, b);
    const bool sign = a.SignBit() != b.SignBit();
    const bool aZero = a.Significand == 0, bZero = b.Significand == 0;
    if ((a.IsInfinite() && bZero) || (b.IsInfinite() && aZero)) {
        Raise(TSoftFlags::Invalid);
        return Indefinite();
    }
    if (a.IsInfinite() || b.IsInfinite())
        return Infinity(sign);
    if (aZero || bZero)
        return Pack(sign, 0, 0);
    return MultiplyParts(sign, Unpack(a), Unpack(b));
}

constexpr TSoftExtended TSoftExtended::DivideParts(bool sign, TParts a, TParts b)
{
    // The quotient of the significands, scaled to 64 bits: a.Sig x 2^63 / b.Sig
    // when a.Sig is the larger, a.Sig x 2^64 / b.Sig otherwise.
    std::int32_t exp = a.Exp - b.Exp + Bias;
    std::uint64_t hi = a.Sig, lo = 0;
    if (a.Sig >= b.Sig) {
        hi = a.Sig >> 1;
        lo = a.Sig << 63;
    } else {
        --exp;
    }
    const soft_wide::TQuotient q = soft_wide::Divide(hi, lo, b.Sig);
    // The remainder against half the divisor gives the half and the sticky bit.
    const std::uint64_t r = q.Remainder, rest = b.Sig - q.Remainder;
    const std::uint64_t extra = r == 0 ? 0 : r < rest ? 1 : r == rest ? IntegerBit : IntegerBit | 1;
    return RoundPack(sign, exp, q.Quotient, extra);
}

constexpr TSoftExtended TSoftExtended::Divide(TSoftExtended a, TSoftExtended b)
{
    if (Ordinary(a, b)) [[likely]] {
        return DivideParts(a.SignBit() != b.SignBit(), {false, a.BiasedExponent(), a.Significand},
                           {false, b.BiasedExponent(), b.Significand});
    }
    return DivideSpecial(a, b);
}

constexpr TSoftExtended TSoftExtended::DivideSpecial(TSoftExtended a, TSoftExtended b)
{
    if (Unsupported(a) || Unsupported(b)) {
        Raise(TSoftFlags::Invalid);
        return Indefinite();
    }
    if (a.IsNaN() || b.IsNaN())
        return NaNResult(a, b);
    const bool sign = a.SignBit() != b.SignBit();
    const bool aZero = a.Significand == 0, bZero = b.Significand == 0;
    if ((a.IsInfinite() && b.IsInfinite()) || (aZero && bZero)) {
        Raise(TSoftFlags::Invalid);
        return Indefinite();
    }
    if (a.IsInfinite())
        return Infinity(sign);  // also over zero, with no flag
    if (b.IsInfinite() || aZero)
        return Pack(sign, 0, 0);
    if (bZero) {
        Raise(TSoftFlags::DivByZero);
        return Infinity(sign);
    }
    return DivideParts(sign, Unpack(a), Unpack(b));
}

// -1, 0 or 1 as the magnitude (exponent, significand) of a is below, equal to
// or above b's.
constexpr int TSoftExtended::CompareMagnitudes(std::int32_t expA, std::uint64_t sigA, std::int32_t expB,
                                               std::uint64_t sigB)
{
    if (expA != expB)
        return expA < expB ? -1 : 1;
    if (sigA != sigB)
        return sigA < sigB ? -1 : 1;
    return 0;
}

// -1 (a < b), 0 (equal), 1 (a > b) or 2 (unordered).
constexpr int TSoftExtended::Compare(TSoftExtended a, TSoftExtended b, bool signalling)
{
    if (Ordinary(a, b)) [[likely]] {
        if (a.SignBit() != b.SignBit())
            return a.SignBit() ? -1 : 1;
        const int c = CompareMagnitudes(a.BiasedExponent(), a.Significand, b.BiasedExponent(), b.Significand);
        return a.SignBit() ? -c : c;
    }
    return CompareSpecial(a, b, signalling);
}

constexpr int TSoftExtended::CompareSpecial(TSoftExtended a, TSoftExtended b, bool signalling)
{
    if (Unsupported(a) || Unsupported(b)) {
        Raise(TSoftFlags::Invalid);
        return 2;
    }
    if (a.IsNaN() || b.IsNaN()) {
        const bool signallingNaN = (a.IsNaN() && (a.Significand & QuietBit) == 0) ||
                                   (b.IsNaN() && (b.Significand & QuietBit) == 0);
        if (signalling || signallingNaN)
            Raise(TSoftFlags::Invalid);
        return 2;
    }
    const bool aZero = a.Significand == 0, bZero = b.Significand == 0;
    if (aZero && bZero)
        return 0;  // +0 == -0
    if (aZero || bZero || a.SignBit() != b.SignBit())
        return (aZero ? b.SignBit() : !a.SignBit()) ? 1 : -1;
    // Same sign, both nonzero; a pseudo-denormal counts as exponent 1.
    const int expA = a.BiasedExponent() == 0 ? 1 : a.BiasedExponent();
    const int expB = b.BiasedExponent() == 0 ? 1 : b.BiasedExponent();
    const int c = CompareMagnitudes(expA, a.Significand, expB, b.Significand);
    return a.SignBit() ? -c : c;
}

// |a| rounded to a whole number (ties to even); false for a NaN, an
// infinity, an unsupported encoding or a magnitude that rounds to 2^64 or more.
constexpr bool TSoftExtended::RoundToMagnitude(TSoftExtended a, std::uint64_t& magnitude, bool& inexact)
{
    magnitude = 0;
    inexact = false;
    if (!a.IsFinite() || Unsupported(a))
        return false;
    if (a.Significand == 0)
        return true;
    const TParts p = Unpack(a);
    const std::int32_t fractionBits = Bias + 63 - p.Exp;
    if (fractionBits < 0)
        return false;
    std::uint64_t sig = p.Sig, extra = 0;
    if (fractionBits > 0)
        ShiftRightJam(sig, extra, fractionBits);
    inexact = extra != 0;
    if (RoundsUp(sig, extra) && ++sig == 0)
        return false;
    magnitude = sig;
    return true;
}

// The x87's integer conversion for a range [-positiveLimit - 1, positiveLimit]:
// out of it, the lowest integer of the range ("integer indefinite") and invalid.
constexpr std::int64_t TSoftExtended::RoundToInteger(TSoftExtended a, std::uint64_t positiveLimit)
{
    std::uint64_t magnitude = 0;
    bool inexact = false;
    const std::uint64_t limit = a.SignBit() ? positiveLimit + 1 : positiveLimit;
    if (!RoundToMagnitude(a, magnitude, inexact) || magnitude > limit) {
        Raise(TSoftFlags::Invalid);
        return -static_cast<std::int64_t>(positiveLimit) - 1;
    }
    if (inexact)
        Raise(TSoftFlags::Inexact);
    return a.SignBit() ? -static_cast<std::int64_t>(magnitude - 1) - 1 : static_cast<std::int64_t>(magnitude);
}

constexpr std::int64_t TSoftExtended::RoundToInt64() const
{
    return RoundToInteger(*this, std::numeric_limits<std::int64_t>::max());
}

constexpr std::int32_t TSoftExtended::RoundToInt32() const
{
    return static_cast<std::int32_t>(RoundToInteger(*this, std::numeric_limits<std::int32_t>::max()));
}

constexpr double TSoftExtended::ToDouble() const
{
    constexpr std::uint64_t fractionMask = (std::uint64_t{1} << 52) - 1;
    constexpr std::uint64_t exponentAllOnes = std::uint64_t{0x7FF} << 52;
    const std::uint64_t sign = static_cast<std::uint64_t>(SignBit()) << 63;
    if (Unsupported(*this)) {
        Raise(TSoftFlags::Invalid);
        return std::bit_cast<double>(std::uint64_t{0xFFF8000000000000});  // the double indefinite
    }
    if (IsInfinite())
        return std::bit_cast<double>(sign | exponentAllOnes);
    if (IsNaN()) {
        if ((Significand & QuietBit) == 0)
            Raise(TSoftFlags::Invalid);
        // The top 52 bits after the integer bit, quieted.
        return std::bit_cast<double>(sign | exponentAllOnes | ((Significand >> 11) & fractionMask) |
                                     (std::uint64_t{1} << 51));
    }
    if (Significand == 0)
        return std::bit_cast<double>(sign);
    const TParts p = Unpack(*this);
    std::int32_t exp = p.Exp - Bias + 1023;  // the double's biased exponent
    std::uint64_t kept = p.Sig, extra = 0;
    ShiftRightJam(kept, extra, exp >= 1 ? 11 : 12 - exp);
    bool tiny = false;
    if (exp < 1) {
        std::uint64_t sig53 = p.Sig, extra53 = 0;
        ShiftRightJam(sig53, extra53, 11);
        tiny = exp < 0 || sig53 != (std::uint64_t{1} << 53) - 1 || !RoundsUp(sig53, extra53);
    }
    if (extra != 0) {
        Raise(tiny ? TSoftFlags::Underflow | TSoftFlags::Inexact : TSoftFlags::Inexact);
        if (RoundsUp(kept, extra))
            ++kept;
    }
    if (exp < 1)  // a denormal, or the smallest normal number it rounded up to
        return std::bit_cast<double>(sign | kept);
    if ((kept >> 53) != 0) {
        kept >>= 1;
        ++exp;
    }
    if (exp >= 0x7FF) {
        Raise(TSoftFlags::Overflow | TSoftFlags::Inexact);
        return std::bit_cast<double>(sign | exponentAllOnes);
    }
    return std::bit_cast<double>(sign | (static_cast<std::uint64_t>(exp) << 52) | (kept & fractionMask));
}

constexpr TSoftExtended TSoftExtended::FromInt64(std::int64_t value)
{
    if (value == 0)
        return {};
    const bool sign = value < 0;
    const std::uint64_t magnitude = sign ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const int shift = std::countl_zero(magnitude);
    return Pack(sign, Bias + 63 - shift, magnitude << shift);
}

// Exact; a signalling NaN is quieted with invalid, as the x87's load does.
constexpr TSoftExtended TSoftExtended::FromDouble(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool sign = (bits >> 63) != 0;
    const auto exp = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (exp == 0x7FF) {
        if (fraction == 0)
            return Infinity(sign);
        if ((fraction >> 51) == 0)
            Raise(TSoftFlags::Invalid);
        return Pack(sign, ExponentMask, IntegerBit | QuietBit | (fraction << 11));
    }
    if (exp == 0) {
        if (fraction == 0)
            return Pack(sign, 0, 0);
        // fraction x 2^-1074, normal as an extended number
        const int shift = std::countl_zero(fraction);
        return Pack(sign, Bias + 63 - 1074 - shift, fraction << shift);
    }
    return Pack(sign, exp - 1023 + Bias, IntegerBit | (fraction << 11));
}

constexpr TSoftExtended TSoftExtended::FromLongDouble(long double value)
{
#if LDBL_MANT_DIG == 64
    // This very format, stored in 10 bytes and padded to 12 or 16.
    struct TNative {
        std::uint64_t Significand;
        std::uint16_t SignExponent;
        unsigned char Padding[sizeof(long double) - 10];
    };
    const auto native = std::bit_cast<TNative>(value);
    return FromBits(native.Significand, native.SignExponent);
#elif LDBL_MANT_DIG == 113
    // IEEE binary128: the same sign, exponent width and bias, and 112 bits
    // after an implicit integer bit, of which the top 63 are kept.
    struct TQuad {
        std::uint64_t Word0, Word1;
    };
    const auto quad = std::bit_cast<TQuad>(value);
    constexpr bool little = std::endian::native == std::endian::little;
    const std::uint64_t high = little ? quad.Word1 : quad.Word0, low = little ? quad.Word0 : quad.Word1;
    const bool sign = (high >> 63) != 0;
    std::int32_t exp = static_cast<std::int32_t>((high >> 48) & ExponentMask);
    std::uint64_t sig = ((high & 0xFFFFFFFFFFFF) << 15) | (low >> 49);
    const std::uint64_t rest = low & ((std::uint64_t{1} << 49) - 1), half = std::uint64_t{1} << 48;
    if (exp == ExponentMask)
        return Pack(sign, exp, IntegerBit | sig | (sig != 0 || rest != 0 ? QuietBit : 0));
    if (exp != 0)
        sig |= IntegerBit;
    if (rest == half)
        soft_detail::LongDoubleConstantHalfwayBetweenExtendedNumbers();
    if (rest > half && ++sig == 0) {
        sig = IntegerBit;
        if (++exp == ExponentMask)
            soft_detail::FaultInConstantExpression();
    }
    if (exp == 0 && (sig & IntegerBit) != 0)
        exp = 1;  // a denormal rounded up to the smallest normal number
    return Pack(sign, exp, sig);
#elif LDBL_MANT_DIG == 53
    return FromDouble(static_cast<double>(value));
#else
#error "long double is neither the x87 extended format, binary128 nor double"
#endif
}

}  // namespace torvel
