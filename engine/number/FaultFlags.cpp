/*
 * Reports recorded faults as one exception, checking division by zero before overflow and overflow
 * before invalid operation.
 */
#include "FaultFlags.h"

namespace torvel {

void ThrowIfFaulted()
{
    const TFaults raised = RaisedFaults();
    if (raised == 0) [[likely]]
        return;
    if (raised & FaultZeroDivide)
        throw EZeroDivide();
    if (raised & FaultOverflow)
        throw EOverflow();
    throw EInvalidOp();
}

}  // namespace torvel
