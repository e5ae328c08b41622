// Every operation of TSoftExtended done by the x87 itself, result bits and
// status flags, to hold the software to. x86-64 only.
#pragma once

#include "SoftOutcome.h"

namespace soft_check {

TOutcome OnHardware(TOp op, torvel::TSoftExtended a, torvel::TSoftExtended b);
TOutcome FromDoubleOnHardware(double d);
TOutcome FromInt64OnHardware(std::int64_t i);

}  // namespace soft_check
