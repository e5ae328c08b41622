// The floating-point fault flags of the engine's number, behind one small
// interface. Invalid operation, division by zero and overflow are faults that
// end a scan; they are read from sticky flags rather than trapped, so code
// that is no part of the scan's own arithmetic (screens, bounds, conversions
// to double) keeps the flags as it found them (TFlagsKept).
//
// The interface, for every implementation:
//   ClearFaults()      clears every flag;
//   RaisedFaults()     the faults the flags record (TFaults);
//   FaultRaised()      whether they record any;
//   ThrowIfFaulted()   throws the fault they record, if any;
//   RaiseInvalid(), RaiseOverflow()   set a flag as the failing operation would;
//   TFlagsKept         keeps every flag as it was, for a scope;
//   TSseFlagsKept      the same, cheaper, for a scope of arithmetic in doubles alone.
// The hardware Extended's implementation is x86/X87Flags.h (the x87 and SSE
// status words); the software Extended's is SoftFaultFlags.h (its own sticky
// word).
#pragma once

#include "../x86/Target.h"

#include <stdexcept>

// Floating-point faults end a scan with the platform's own messages.
class EMathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EInvalidOp : public EMathError {
public:
    EInvalidOp() : EMathError("Invalid floating point operation") {}
};
class EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Floating point division by zero") {}
};
class EOverflow : public EMathError {
public:
    EOverflow() : EMathError("Floating point overflow") {}
};

namespace torvel {

using TFaults = unsigned;
inline constexpr TFaults FaultInvalid = 1;
inline constexpr TFaults FaultZeroDivide = 2;
inline constexpr TFaults FaultOverflow = 4;

void ClearFaults();
TFaults RaisedFaults();
bool FaultRaised();
// When one fault leads to another (a division by zero whose infinity later
// makes an invalid operation), the first is the one reported: division by
// zero, then overflow, then invalid operation.
void ThrowIfFaulted();

}  // namespace torvel

#if defined(TORVEL_SOFT_EXTENDED)
#include "SoftFaultFlags.h"
#elif TORVEL_X86
#include "../x86/X87Flags.h"
#else
// No Extended for this build (../Extended.h stops it with its reason).
#endif
