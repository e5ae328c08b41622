// The operations of TSoftExtended as one table can name them, and their
// outcome (result bits and status flags) in a form that compares with the
// x87's (SoftOnHardware.h).
#pragma once

#include "SoftExtended.h"

#include <cstdint>
#include <string>

namespace soft_check {

enum class TOp {
    Add, Subtract, Multiply, Divide,                           // binary, extended result
    Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,  // comparisons
    Negate, Fabs, RoundToInt64, RoundToInt32, ToDouble,       // unary
};

bool IsBinary(TOp op);
const char* Name(TOp op);

// One outcome: the result's bits (10 bytes of an extended result, a double's
// or an integer's 8 bytes, 0 or 1 for a comparison) and the five flags, as
// the x87 status word and TSoftFlags both number them.
struct TOutcome {
    std::uint64_t Low = 0;
    std::uint16_t High = 0;
    unsigned Flags = 0;
    bool operator==(const TOutcome&) const = default;
};

TOutcome InSoftware(TOp op, torvel::TSoftExtended a, torvel::TSoftExtended b);

// Conversions into the format.
TOutcome FromDoubleInSoftware(double d);
TOutcome FromInt64InSoftware(std::int64_t i);

// "op a b: hardware ..., software ..." for a failure message.
std::string Describe(TOp op, torvel::TSoftExtended a, torvel::TSoftExtended b, const TOutcome& hardware,
                     const TOutcome& software);
std::string Hex(torvel::TSoftExtended x);

}  // namespace soft_check
