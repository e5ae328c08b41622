#include "../number/FaultFlags.h"

#if TORVEL_X86 && !defined(TORVEL_SOFT_EXTENDED)

namespace torvel {

void ClearFaults()
{
    std::feclearexcept(FE_ALL_EXCEPT);
}

TFaults RaisedFaults()
{
    const int raised = std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
    TFaults faults = 0;
    if (raised & FE_INVALID)
        faults |= FaultInvalid;
    if (raised & FE_DIVBYZERO)
        faults |= FaultZeroDivide;
    if (raised & FE_OVERFLOW)
        faults |= FaultOverflow;
    return faults;
}

bool FaultRaised()
{
    return std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID) != 0;
}

}  // namespace torvel

#endif
