// The engine's number: `Extended`, the 80-bit x87 double-extended format,
// its rounding to a whole number, and its floating-point faults.
//
// Every operation of the scan is rounded to Extended, so the order in which
// the code writes it decides its result to the last bit. Invalid operation,
// division by zero and overflow are faults that end a scan, with their own
// exceptions (number/FaultFlags.h).
//
// This file alone chooses what `Extended` is: the processor's own `long
// double` where that is the x87 format (x86-64 and 32-bit x86), and the exact
// software type torvel::TSoftExtended (soft/SoftExtended.h) where the build
// asks for it (CMake option TORVEL_SOFT_EXTENDED: on by default wherever long
// double is another format, and it can be forced on x86-64). A build for which
// no form fits stops here, so that no build can print a table computed in
// another format. How the number is laid out in memory is
// number/ExtendedBits.h's business alone.
//
// The engine never calls <cmath> on an Extended: it calls the overload set
// below (Fabs, IsNaN, LlRint, ToDouble, ...), which both types provide, so the
// engine's text is the same for both.
#pragma once

#include "number/FaultFlags.h"
#include "x86/Target.h"

#include <cfloat>
#include <cmath>

#include <cstdint>
#include <string>

#if defined(TORVEL_SOFT_EXTENDED)
#include "soft/SoftExtended.h"
using Extended = torvel::TSoftExtended;
#elif TORVEL_X86 && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define TORVEL_NATIVE_X87 1
using Extended = long double;
#else
#error "Torvel's engine needs the 80-bit x87 extended format; on this target build with the software type (TORVEL_SOFT_EXTENDED)"
#endif

namespace torvel {

#if defined(TORVEL_NATIVE_X87)
inline constexpr Extended InfiniteExtended = HUGE_VALL;

inline Extended Fabs(Extended x) { return std::fabs(x); }
inline bool IsNaN(Extended x) { return std::isnan(x); }
inline bool IsInf(Extended x) { return std::isinf(x); }
inline bool IsFinite(Extended x) { return std::isfinite(x); }
inline bool SignBitOf(Extended x) { return std::signbit(x); }
// a < b without the invalid-operation fault for a quiet NaN.
inline bool IsLess(Extended a, Extended b) { return std::isless(a, b); }
inline bool IsGreaterEqual(Extended a, Extended b) { return std::isgreaterequal(a, b); }
inline bool IsUnordered(Extended a, Extended b) { return std::isunordered(a, b); }
inline double ToDouble(Extended x) { return static_cast<double>(x); }
// The conversion to a signed 64-bit integer, ties to even (invalid, with the
// most negative integer, out of range).
inline std::int64_t LlRint(Extended x) { return std::llrint(x); }
// The largest whole number not above x (x finite).
inline Extended Floor(Extended x) { return std::floor(x); }
inline Extended Ceil(Extended x) { return std::ceil(x); }
// The conversion to a signed 64-bit integer toward zero (invalid out of range).
// A cast out of range is undefined in C++ (whatever the x87 makes of it), so
// only values that truncate into range are cast; the rest go through the
// rounding conversion, whose result and fault are the truncating one's there.
inline std::int64_t ToInt64(Extended x)
{
    if (x > -0x1p63L - 1 && x < 0x1p63L) [[likely]]
        return static_cast<std::int64_t>(x);
    return std::llrint(x);
}
// The binary exponent of a finite nonzero x.
inline int ILogB(Extended x) { return std::ilogb(x); }
// The base-2 logarithm of a positive finite x, for bounds only: within a
// few units of its last place (the callers leave a far wider margin).
inline Extended Log2(Extended x) { return std::log2(x); }

// Round to the nearest whole number, ties to even, through a signed 64-bit
// integer and back. For |x| < 2^62 adding and taking away 1.5 x 2^63 rounds
// exactly like the integer conversion (the sum's last place is the units
// place, and the default rounding mode is to nearest, ties to even) without the
// round trip through memory; beyond that the conversion itself runs so that an
// out-of-range value raises the invalid-operation fault as it must.
inline Extended Round(Extended x)
{
    constexpr Extended shifter = 0x1.8p63L;
    if (std::fabs(x) < 0x1p62L) [[likely]] {
        return (x + shifter) - shifter;
    }
    return static_cast<Extended>(std::llrint(x));
}
#else
inline constexpr Extended InfiniteExtended = Extended::FromBits(std::uint64_t{1} << 63, 0x7FFF);

inline bool IsNaN(Extended x) { return x.IsNaN(); }
inline bool IsInf(Extended x) { return x.IsInfinite(); }
inline bool IsFinite(Extended x) { return x.IsFinite(); }
inline bool SignBitOf(Extended x) { return x.SignBit(); }
inline bool IsLess(Extended a, Extended b) { return QuietLess(a, b); }
inline bool IsGreaterEqual(Extended a, Extended b) { return QuietLess(b, a) || a == b; }
inline bool IsUnordered(Extended a, Extended b) { return a.IsNaN() || b.IsNaN(); }
inline double ToDouble(Extended x) { return x.ToDouble(); }
inline std::int64_t LlRint(Extended x) { return x.RoundToInt64(); }
Extended Floor(Extended x);
inline Extended Ceil(Extended x) { return -Floor(-x); }
inline std::int64_t ToInt64(Extended x) { return (x.SignBit() ? -Floor(-x) : Floor(x)).RoundToInt64(); }
int ILogB(Extended x);
Extended Log2(Extended x);

// The integer conversion and back: ties to even, and the invalid-operation
// fault out of the 64-bit range, as on the x87.
inline Extended Round(Extended x)
{
    return Extended(x.RoundToInt64());
}
#endif

// The extended value nearest to a decimal number written as strtold reads
// it (the engine's powers of ten, the command line's numbers).
Extended ParseExtended(const char* text);

// The exact decimal value of a finite x, as printf's "%.*Lf" with every
// binary digit after the point, less trailing zeros and a bare point.
std::string ExactDecimalDigits(Extended x);

// Makes the compiler finish computing `value` here, before whatever follows
// (such as putting the flags back), instead of moving it further down.
template <class T>
inline void KeepOrder(T& value)
{
    asm volatile("" : "+m"(value));
}

// The least double not below x, for bounds from above: +inf above the
// doubles' range, the lowest double below it. Call it inside TFlagsKept.
double DoubleNotBelow(Extended x);

}  // namespace torvel
