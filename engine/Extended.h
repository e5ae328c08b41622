// The engine's number: `Extended`, the 80-bit x87 double-extended format,
// its rounding to a whole number, and its floating-point faults.
//
// Every operation of the scan is rounded to Extended, so the order in which
// the code writes it decides its result to the last bit. Invalid operation,
// division by zero and overflow are faults that end a scan, with their own
// exceptions (number/FaultFlags.h).
//
// This file alone chooses what `Extended` is: the processor's own `long
// double` where that is the x87 format (x86-64 and 32-bit x86), and nothing
// else: a build for which no form fits stops here, so that no build can print
// a table computed in another format. How the number is laid out in memory is
// number/ExtendedBits.h's business alone.
#pragma once

#include "number/FaultFlags.h"
#include "x86/Target.h"

#include <cfloat>
#include <cmath>

#if defined(TORVEL_SOFT_EXTENDED)
// ---- The software Extended (exact x87 arithmetic in integers) is chosen here,
// ---- for processors without the format and, forced, on x86-64. Until it is
// ---- part of the engine, asking for it stops the build.
#error "the software Extended (TORVEL_SOFT_EXTENDED) is not part of the engine yet"
#elif TORVEL_X86 && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define TORVEL_NATIVE_X87 1
using Extended = long double;
#else
#error "Torvel's engine needs the 80-bit x87 extended format; on this target build with the software type (TORVEL_SOFT_EXTENDED)"
#endif

namespace torvel {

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
