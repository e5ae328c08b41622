// TSoftExtended: the x87 80-bit extended format in software, giving the bits
// and the status flags the x87 gives under its default control word on Linux
// (64-bit precision, round to nearest with ties to even, every exception
// masked).
//
// The value is a 64-bit significand with an explicit integer bit and a 16-bit
// word holding the sign (bit 15) and the biased exponent (15 bits, bias
// 16383): ((-1)^sign) x Significand x 2^(exponent - 16383 - 63) for exponents
// 1 to 32766, Significand x 2^(1 - 16383 - 63) for exponent 0 (zero and the
// denormals, integer bit clear), infinity (integer bit alone) and NaNs
// (anything else after the integer bit; bit 62 set for a quiet NaN) for 32767.
//
// Every operation rounds its exact result once to 64 bits at the full
// exponent range, denormalising gradually below it, and raises what the x87
// raises: invalid operation (a signalling NaN operand, inf - inf, 0 x inf,
// 0/0, inf/inf, an integer conversion out of range or of a NaN, an ordered
// comparison with any NaN), division by zero, overflow, underflow (a tiny
// result, judged after rounding, that is also inexact) and inexact. An
// invalid operation without NaN operands gives the "real indefinite" (sign
// set, exponent 32767, significand 0xC000000000000000); NaN operands give the
// quieted NaN, of two NaNs the quiet one, else the one with the larger
// significand, else the positive one. Encodings the x87 has stopped accepting
// (unnormals, pseudo-infinities and pseudo-NaNs: exponent not 0 and integer
// bit clear) are invalid operands as they are there; pseudo-denormals
// (exponent 0 with the integer bit set) count as exponent 1, as there.
//
// Everything is constexpr: in a constant expression no flag is kept, and an
// operation that would raise invalid, division by zero or overflow is not a
// constant (the compiler refuses it).
#pragma once

#include "SoftFlags.h"
#include "SoftWide.h"

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace torvel {

class TSoftExtended {
public:
    std::uint64_t Significand = 0;
    std::uint16_t SignExponent = 0;

    constexpr TSoftExtended() = default;
    constexpr TSoftExtended(int value) : TSoftExtended(FromInt64(value)) {}
    constexpr TSoftExtended(long value) : TSoftExtended(FromInt64(value)) {}
    constexpr TSoftExtended(long long value) : TSoftExtended(FromInt64(value)) {}
    constexpr TSoftExtended(unsigned long value) : TSoftExtended(FromUint64(value)) {}
    constexpr TSoftExtended(unsigned long long value) : TSoftExtended(FromUint64(value)) {}
    constexpr TSoftExtended(double value) : TSoftExtended(FromDouble(value)) {}
    // Constants written as long double literals (0x1.8p63L, 1e-7L). Only at
    // compile time: where long double is this format the bits are taken as
    // they are; where it is wider (binary128) its value is rounded to 64 bits,
    // which is the literal's own correctly rounded value unless the wide value
    // lies exactly halfway between two extended numbers, a case the compiler
    // refuses (the rounding twice might differ there); where it is double, a
    // literal holds no more than a double, so only constants a double holds
    // exactly keep their extended value there.
#if LDBL_MANT_DIG == 64
    // Here long double is this very format: the conversions both ways copy
    // the bits, exact at run time too (tests hold the type to the hardware).
    constexpr TSoftExtended(long double value) : TSoftExtended(FromLongDouble(value)) {}
    explicit operator long double() const
    {
        long double value = 0;
        __builtin_memcpy(&value, &Significand, 8);
        __builtin_memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &SignExponent, 2);
        return value;
    }
#else
    consteval TSoftExtended(long double value) : TSoftExtended(FromLongDouble(value)) {}
#endif

    static constexpr TSoftExtended FromBits(std::uint64_t significand, std::uint16_t signExponent)
    {
        TSoftExtended x;
        x.Significand = significand;
        x.SignExponent = signExponent;
        return x;
    }

    constexpr bool SignBit() const { return (SignExponent >> 15) != 0; }
    constexpr int BiasedExponent() const { return SignExponent & ExponentMask; }
    constexpr bool IsNaN() const
    {
        return BiasedExponent() == ExponentMask && (Significand << 1) != 0;
    }
    constexpr bool IsInfinite() const
    {
        return BiasedExponent() == ExponentMask && (Significand << 1) == 0;
    }
    constexpr bool IsFinite() const { return BiasedExponent() != ExponentMask; }

    // The x87's store to double: rounded to nearest, ties to even, down to
    // the double denormals; +-inf with overflow beyond the range.
    constexpr double ToDouble() const;
    // The x87's conversion to a signed integer (ties to even): the most
    // negative integer, with invalid, for a NaN or a value out of range.
    constexpr std::int64_t RoundToInt64() const;
    constexpr std::int32_t RoundToInt32() const;
    // static_cast<double>, as for the hardware type.
    explicit constexpr operator double() const { return ToDouble(); }

    friend constexpr TSoftExtended operator-(TSoftExtended a)
    {
        a.SignExponent ^= SignBitMask;
        return a;
    }
    friend constexpr TSoftExtended Fabs(TSoftExtended a)
    {
        a.SignExponent &= ExponentMask;
        return a;
    }

    friend constexpr TSoftExtended operator+(TSoftExtended a, TSoftExtended b) { return Add(a, b, 0); }
    friend constexpr TSoftExtended operator-(TSoftExtended a, TSoftExtended b)
    {
        return Add(a, b, SignBitMask);
    }
    friend constexpr TSoftExtended operator*(TSoftExtended a, TSoftExtended b) { return Multiply(a, b); }
    friend constexpr TSoftExtended operator/(TSoftExtended a, TSoftExtended b) { return Divide(a, b); }
    constexpr TSoftExtended& operator+=(TSoftExtended b) { return *this = *this + b; }
    constexpr TSoftExtended& operator-=(TSoftExtended b) { return *this = *this - b; }
    constexpr TSoftExtended& operator*=(TSoftExtended b) { return *this = *this * b; }
    constexpr TSoftExtended& operator/=(TSoftExtended b) { return *this = *this / b; }

    // == and != are quiet comparisons (invalid only for a signalling NaN);
    // the four orderings signal invalid for any NaN. So GCC compiles them for
    // long double on the x87 (fucomi and fcomi).
    friend constexpr bool operator==(TSoftExtended a, TSoftExtended b) { return Compare(a, b, false) == 0; }
    friend constexpr bool operator!=(TSoftExtended a, TSoftExtended b) { return Compare(a, b, false) != 0; }
    friend constexpr bool operator<(TSoftExtended a, TSoftExtended b) { return Compare(a, b, true) == -1; }
    friend constexpr bool operator<=(TSoftExtended a, TSoftExtended b)
    {
        const int c = Compare(a, b, true);
        return c == -1 || c == 0;
    }
    // a < b as isless: a NaN gives false, with invalid only when signalling.
    friend constexpr bool QuietLess(TSoftExtended a, TSoftExtended b) { return Compare(a, b, false) == -1; }
    friend constexpr bool operator>(TSoftExtended a, TSoftExtended b) { return Compare(a, b, true) == 1; }
    friend constexpr bool operator>=(TSoftExtended a, TSoftExtended b)
    {
        const int c = Compare(a, b, true);
        return c == 1 || c == 0;
    }

private:
    static constexpr std::uint16_t ExponentMask = 0x7FFF;
    static constexpr std::uint16_t SignBitMask = 0x8000;
    static constexpr int Bias = 16383;
    static constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;
    static constexpr std::uint64_t QuietBit = std::uint64_t{1} << 62;

    // A finite nonzero value taken apart: Sig x 2^(Exp - 16383 - 63) with the
    // integer bit of Sig set; Exp below 1 for denormals, which are normalised.
    struct TParts {
        bool Sign;
        std::int32_t Exp;
        std::uint64_t Sig;
    };

    static constexpr void Raise(unsigned flags);
    static constexpr TSoftExtended Pack(bool sign, std::int32_t exp, std::uint64_t sig);
    static constexpr TSoftExtended Infinity(bool sign);
    static constexpr TSoftExtended Indefinite();
    static constexpr bool Ordinary(TSoftExtended a, TSoftExtended b);
    static constexpr bool Unsupported(TSoftExtended a);
    static constexpr TParts Unpack(TSoftExtended a);
    static constexpr bool RoundsUp(std::uint64_t sig, std::uint64_t extra);
    static constexpr void ShiftRightJam(std::uint64_t& sig, std::uint64_t& extra, std::int32_t count);
    static constexpr TSoftExtended RoundPack(bool sign, std::int32_t exp, std::uint64_t sig, std::uint64_t extra);
    static constexpr TSoftExtended RoundPackOutside(bool sign, std::int32_t exp, std::uint64_t sig,
                                                    std::uint64_t extra);
    static constexpr TSoftExtended NaNResult(TSoftExtended a, TSoftExtended b);
    static constexpr TSoftExtended AddMagnitudes(bool sign, TParts a, TParts b);
    static constexpr TSoftExtended SubtractMagnitudes(bool sign, TParts a, TParts b);
    static constexpr TSoftExtended Add(TSoftExtended a, TSoftExtended b, std::uint16_t negateB);
    static constexpr TSoftExtended AddSpecial(TSoftExtended a, TSoftExtended b, std::uint16_t negateB);
    static constexpr TSoftExtended Multiply(TSoftExtended a, TSoftExtended b);
    static constexpr TSoftExtended MultiplySpecial(TSoftExtended a, TSoftExtended b);
    static constexpr TSoftExtended MultiplyParts(bool sign, TParts a, TParts b);
    static constexpr TSoftExtended Divide(TSoftExtended a, TSoftExtended b);
    static constexpr TSoftExtended DivideSpecial(TSoftExtended a, TSoftExtended b);
    static constexpr TSoftExtended DivideParts(bool sign, TParts a, TParts b);
    static constexpr int Compare(TSoftExtended a, TSoftExtended b, bool signalling);
    static constexpr int CompareSpecial(TSoftExtended a, TSoftExtended b, bool signalling);
    static constexpr int CompareMagnitudes(std::int32_t expA, std::uint64_t sigA, std::int32_t expB,
                                           std::uint64_t sigB);
    static constexpr bool RoundToMagnitude(TSoftExtended a, std::uint64_t& magnitude, bool& inexact);
    static constexpr std::int64_t RoundToInteger(TSoftExtended a, std::uint64_t positiveLimit);
    static constexpr TSoftExtended FromInt64(std::int64_t value);
    static constexpr TSoftExtended FromDouble(double value);
    // Exact: every 64-bit integer is an extended number.
    static constexpr TSoftExtended FromUint64(std::uint64_t value)
    {
        if (value == 0)
            return TSoftExtended();
        const int shift = std::countl_zero(value);
        return FromBits(value << shift, static_cast<std::uint16_t>(Bias + 63 - shift));
    }
    static constexpr TSoftExtended FromLongDouble(long double value);
};

// Named at namespace scope too, so that torvel::Fabs finds them.
constexpr TSoftExtended Fabs(TSoftExtended a);
constexpr bool QuietLess(TSoftExtended a, TSoftExtended b);

}  // namespace torvel

// The format's limits, as std::numeric_limits<long double> gives them where
// long double is this format.
template <>
class std::numeric_limits<torvel::TSoftExtended> {
    using T = torvel::TSoftExtended;

public:
    static constexpr bool is_specialized = true;
    static constexpr bool is_signed = true;
    static constexpr bool is_integer = false;
    static constexpr bool is_exact = false;
    static constexpr bool has_infinity = true;
    static constexpr bool has_quiet_NaN = true;
    static constexpr bool has_signaling_NaN = true;
    static constexpr bool is_iec559 = true;
    static constexpr int radix = 2;
    static constexpr int digits = 64;
    static constexpr int min_exponent = -16381;
    static constexpr int max_exponent = 16384;
    static constexpr float_round_style round_style = round_to_nearest;
    static constexpr T min() noexcept { return T::FromBits(std::uint64_t{1} << 63, 1); }
    static constexpr T max() noexcept { return T::FromBits(~std::uint64_t{0}, 0x7FFE); }
    static constexpr T lowest() noexcept { return T::FromBits(~std::uint64_t{0}, 0xFFFE); }
    static constexpr T epsilon() noexcept { return T::FromBits(std::uint64_t{1} << 63, 16383 - 63); }
    static constexpr T infinity() noexcept { return T::FromBits(std::uint64_t{1} << 63, 0x7FFF); }
    static constexpr T quiet_NaN() noexcept { return T::FromBits(std::uint64_t{3} << 62, 0x7FFF); }
    static constexpr T signaling_NaN() noexcept { return T::FromBits((std::uint64_t{1} << 63) | (std::uint64_t{1} << 61), 0x7FFF); }
    static constexpr T denorm_min() noexcept { return T::FromBits(1, 0); }
};

#include "SoftExtendedImpl.h"
