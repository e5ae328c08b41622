// The processor's own x87 long double beside the engine's Extended, for test
// code that computes on purpose in hardware arithmetic (the literal reference
// scan, expected values worked out with <cmath>). Both hold the same ten
// bytes, so these conversions copy bits and never round: the identity with
// the hardware type; with the software type (forced on x86) the hardware
// then checks the software, operation by operation.
#pragma once

#include "Extended.h"

#include <cfenv>
#include <cfloat>

static_assert(LDBL_MANT_DIG == 64, "the hardware reference needs the x87 long double");

inline long double ToHardware(Extended x)
{
    return static_cast<long double>(x);
}

inline Extended FromHardware(long double h)
{
    return Extended(h);
}

// The engine's fault flags as the FE_* bits of <cfenv> (the hardware's own
// where the engine computes in hardware, the software word otherwise).
inline int EngineFaults()
{
    const torvel::TFaults faults = torvel::RaisedFaults();
    return ((faults & torvel::FaultInvalid) ? FE_INVALID : 0) | ((faults & torvel::FaultZeroDivide) ? FE_DIVBYZERO : 0) |
           ((faults & torvel::FaultOverflow) ? FE_OVERFLOW : 0);
}

#if defined(QT_TESTLIB_LIB) && !defined(TORVEL_NATIVE_X87)
#include <QTest>

// Test tables write their Extended values as long double literals; with the
// software type a column of Extended takes them converted (exactly).
inline QTestData& operator<<(QTestData& data, long double value)
{
    return data << Extended(value);
}
#endif
