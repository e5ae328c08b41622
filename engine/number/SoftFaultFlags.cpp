/*
 * Implements the fault interface on the software Extended's sticky word, and compiles to nothing
 * unless TORVEL_SOFT_EXTENDED is defined.
 */
#include "FaultFlags.h"

#if defined(TORVEL_SOFT_EXTENDED)

namespace torvel {

void ClearFaults()
{
    TSoftFlags::Clear();
}

TFaults RaisedFaults()
{
    // Each soft flag is mapped by name, so TFaults bits need not match TSoftFlags bits.
    const unsigned raised = TSoftFlags::Raised(TSoftFlags::Faults);
    TFaults faults = 0;
    if (raised & TSoftFlags::Invalid)
        faults |= FaultInvalid;
    if (raised & TSoftFlags::DivByZero)
        faults |= FaultZeroDivide;
    if (raised & TSoftFlags::Overflow)
        faults |= FaultOverflow;
    return faults;
}

bool FaultRaised()
{
    return TSoftFlags::Test(TSoftFlags::Faults);
}

}  // namespace torvel

#endif
