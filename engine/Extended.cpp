#include "Extended.h"

#include "number/ExtendedBits.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

namespace torvel {

double DoubleNotBelow(Extended x)
{
    if (x > DBL_MAX)
        return HUGE_VAL;
    if (x < -DBL_MAX)
        return -DBL_MAX;
    double up = static_cast<double>(x);
    if (static_cast<Extended>(up) < x)
        up = std::nextafter(up, HUGE_VAL);
    return up;
}

namespace {

// A whole number in base 10^9, least significant limb first.
using TDecimal = std::vector<std::uint32_t>;

void MultiplySmall(TDecimal& n, std::uint32_t factor)
{
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : n) {
        const std::uint64_t v = std::uint64_t(limb) * factor + carry;
        limb = std::uint32_t(v % 1000000000);
        carry = v / 1000000000;
    }
    while (carry != 0) {
        n.push_back(std::uint32_t(carry % 1000000000));
        carry /= 1000000000;
    }
}

std::string DecimalText(const TDecimal& n)
{
    std::string text = std::to_string(n.back());
    char limb[16];
    for (std::size_t i = n.size() - 1; i-- > 0;) {
        std::snprintf(limb, sizeof limb, "%09u", static_cast<unsigned>(n[i]));
        text += limb;
    }
    return text;
}

// n multiplied by base^count, by bigStep (base^stepCount) while it can.
void Scale(TDecimal& n, int count, std::uint32_t base, std::uint32_t bigStep, int stepCount)
{
    for (; count >= stepCount; count -= stepCount)
        MultiplySmall(n, bigStep);
    for (; count > 0; --count)
        MultiplySmall(n, base);
}

}  // namespace

// Significand x 2^p is, for p < 0, Significand x 5^-p / 10^-p: the digits of
// Significand x 5^-p with the point -p places from the right. Every digit is
// exact, so both types print the same text for the same bits.
std::string ExactDecimalDigits(Extended x)
{
    const TBits bits = BitsOf(x);
    const bool negative = (bits.SignExponent & SignBit) != 0;
    const int biased = int(bits.SignExponent & ExponentMask);
    const int power = std::max(biased, 1) - ExponentBias - 63;
    TDecimal n{std::uint32_t(bits.Significand % 1000000000),
               std::uint32_t(bits.Significand / 1000000000 % 1000000000),
               std::uint32_t(bits.Significand / 1000000000000000000ULL)};
    while (n.size() > 1 && n.back() == 0)
        n.pop_back();
    int decimals = 0;
    if (power >= 0) {
        Scale(n, power, 2, 1u << 28, 28);
    } else {
        Scale(n, -power, 5, 244140625, 12);
        decimals = -power;
    }
    std::string digits = DecimalText(n);
    if (static_cast<int>(digits.size()) <= decimals)
        digits.insert(0, static_cast<std::size_t>(decimals + 1) - digits.size(), '0');
    std::string text = negative ? "-" : "";
    text += digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    if (decimals > 0) {
        std::string fraction = digits.substr(digits.size() - static_cast<std::size_t>(decimals));
        fraction.erase(fraction.find_last_not_of('0') + 1);
        if (!fraction.empty())
            text += "." + fraction;
    }
    return text;
}

#if !defined(TORVEL_NATIVE_X87) && LDBL_MANT_DIG == 113
// Where long double is IEEE binary128 (the same sign, exponent range and bias,
// 112 bits after an implicit integer bit), strtold's nearest value rounded
// again to 64 bits could differ from the decimal's own nearest one when the
// wide value lies on a halfway point. So the decimal is read rounded toward
// zero, and read upward and downward to learn whether it is exact; the
// 64-bit rounding then sees every bit it needs.
Extended ParseThroughQuad(const char* text)
{
    const int mode = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
    const long double truncated = std::strtold(text, nullptr);
    std::fesetround(FE_UPWARD);
    const long double up = std::strtold(text, nullptr);
    std::fesetround(FE_DOWNWARD);
    const long double down = std::strtold(text, nullptr);
    std::fesetround(mode);
    const bool inexact = up != down;
    std::uint64_t words[2];
    std::memcpy(words, &truncated, sizeof words);
    const std::uint64_t high = words[1], low = words[0];
    const std::uint32_t sign = (high >> 63) != 0 ? SignBit : 0;
    std::uint32_t exp = std::uint32_t(high >> 48) & ExponentMask;
    std::uint64_t sig = ((high & 0xFFFFFFFFFFFF) << 15) | (low >> 49);
    const std::uint64_t rest = low & ((std::uint64_t{1} << 49) - 1), half = std::uint64_t{1} << 48;
    if (exp == ExponentMask)
        return FromBits(IntegerBit | sig | (sig != 0 || rest != 0 ? IntegerBit >> 1 : 0), sign | exp);
    if (exp != 0)
        sig |= IntegerBit;
    const bool roundUp = rest > half || (rest == half && (inexact || (sig & 1) != 0));
    if (roundUp && ++sig == 0) {
        sig = IntegerBit;
        ++exp;
    }
    if (exp == 0 && (sig & IntegerBit) != 0)
        exp = 1;
    if (exp == ExponentMask)
        return InfiniteExtended * Extended(sign != 0 ? -1 : 1);
    return FromBits(sig, sign | exp);
}
#endif

#if defined(TORVEL_NATIVE_X87)

Extended ParseExtended(const char* text)
{
    return std::strtold(text, nullptr);
}

#else

Extended Floor(Extended x)
{
    const TBits bits = BitsOf(x);
    const int e = int(bits.SignExponent & ExponentMask) - ExponentBias;  // binade of x
    if (!IsFinite(x) || e >= 63 || bits.Significand == 0)
        return x;
    const bool negative = (bits.SignExponent & SignBit) != 0;
    if (e < 0)
        return negative ? Extended(-1) : Extended(0);
    const std::uint64_t fraction = ~std::uint64_t(0) >> (e + 1);
    const Extended whole = FromBits(bits.Significand & ~fraction, bits.SignExponent);
    return negative && (bits.Significand & fraction) != 0 ? whole - 1 : whole;
}

int ILogB(Extended x)
{
    const TBits bits = BitsOf(x);
    const int biased = int(bits.SignExponent & ExponentMask);
    if (biased != 0)
        return biased - ExponentBias;
    return 1 - ExponentBias - std::countl_zero(bits.Significand);
}

// log2 x = e + log2(m) with m = x / 2^e in [1, 2), taken as log1p(m - 1) so
// that m close to 1 keeps its relative precision (m - 1 is exact).
Extended Log2(Extended x)
{
    TSoftFlagsKept kept;
    const int e = ILogB(x);
    const TBits bits = BitsOf(x);
    const Extended m = OnGrid(bits.Significand << std::countl_zero(bits.Significand), 0);
    const double fraction = static_cast<double>(m - 1);
    return Extended(e) + Extended(std::log1p(fraction) / std::log(2.0));
}

Extended ParseExtended(const char* text)
{
#if LDBL_MANT_DIG == 64
    const long double value = std::strtold(text, nullptr);
    std::uint64_t significand;
    std::uint16_t signExponent;
    std::memcpy(&significand, &value, 8);
    std::memcpy(&signExponent, reinterpret_cast<const unsigned char*>(&value) + 8, 2);
    return FromBits(significand, signExponent);
#elif LDBL_MANT_DIG == 113
    return ParseThroughQuad(text);
#else
#error "no correctly rounded decimal reading for this long double"
#endif
}

#endif

}  // namespace torvel
