/*
 * Runs each TOp on TSoftExtended and packs the result's bits and the raised status flags into a
 * TOutcome that compares field for field with the x87's, plus the names and hex text used in
 * failure messages. InSoftware and the two conversions share the global TSoftFlags state: each
 * clears it first and reads it after the operation, so flags from an earlier call never leak into
 * the outcome.
 */
#include "SoftOutcome.h"

#include <cstdio>
#include <cstring>

using torvel::TSoftExtended;
using torvel::TSoftFlags;

namespace soft_check {

namespace {

// Keeps only the bits TSoftFlags::All covers, so outcomes compare on those bits alone.
constexpr unsigned FlagMask = TSoftFlags::All;

TOutcome Outcome(TSoftExtended x, unsigned flags)
{
    return {x.Significand, x.SignExponent, flags & FlagMask};
}

// Integer, double and comparison results fill Low only; High stays 0, so they compare as 8-byte
// values.
TOutcome Outcome(std::uint64_t bits, unsigned flags)
{
    return {bits, 0, flags & FlagMask};
}

std::uint64_t DoubleBits(double d)
{
    std::uint64_t bits = 0;
    // Copies the double's 8 bytes instead of casting, so the exact bit pattern, NaN payloads
    // included, reaches the comparison.
    std::memcpy(&bits, &d, 8);
    return bits;
}

}  // namespace

bool IsBinary(TOp op)
{
    // Relies on the enum's order: the four arithmetic operations and six comparisons all come
    // before Negate.
    return op < TOp::Negate;
}

const char* Name(TOp op)
{
    // Indexed by the enumerator's value, so this order must match TOp's declaration.
    static const char* const names[] = {"+", "-", "*", "/", "==", "!=", "<", "<=", ">", ">=",
                                        "negate", "Fabs", "RoundToInt64", "RoundToInt32", "ToDouble"};
    return names[static_cast<int>(op)];
}

TOutcome InSoftware(TOp op, TSoftExtended a, TSoftExtended b)
{
    // Cleared first so that Raised reports only this operation's flags.
    TSoftFlags::Clear();
    TOutcome o;
    switch (op) {
    case TOp::Add: o = Outcome(a + b, 0); break;
    case TOp::Subtract: o = Outcome(a - b, 0); break;
    case TOp::Multiply: o = Outcome(a * b, 0); break;
    case TOp::Divide: o = Outcome(a / b, 0); break;
    case TOp::Equal: o = Outcome(std::uint64_t{a == b}, 0); break;
    case TOp::NotEqual: o = Outcome(std::uint64_t{a != b}, 0); break;
    case TOp::Less: o = Outcome(std::uint64_t{a < b}, 0); break;
    case TOp::LessEqual: o = Outcome(std::uint64_t{a <= b}, 0); break;
    case TOp::Greater: o = Outcome(std::uint64_t{a > b}, 0); break;
    case TOp::GreaterEqual: o = Outcome(std::uint64_t{a >= b}, 0); break;
    case TOp::Negate: o = Outcome(-a, 0); break;
    case TOp::Fabs: o = Outcome(Fabs(a), 0); break;
    case TOp::RoundToInt64: o = Outcome(static_cast<std::uint64_t>(a.RoundToInt64()), 0); break;
    case TOp::RoundToInt32:
        // Goes through uint32_t so the result is zero-extended: -1 becomes 0x00000000ffffffff, not
        // 64 set bits.
        o = Outcome(static_cast<std::uint64_t>(static_cast<std::uint32_t>(a.RoundToInt32())), 0);
        break;
    case TOp::ToDouble: o = Outcome(DoubleBits(a.ToDouble()), 0); break;
    }
    // The flags passed as 0 above are replaced here by those the operation raised.
    o.Flags = TSoftFlags::Raised();
    return o;
}

TOutcome FromDoubleInSoftware(double d)
{
    TSoftFlags::Clear();
    const TSoftExtended x = d;
    return Outcome(x, TSoftFlags::Raised());
}

TOutcome FromInt64InSoftware(std::int64_t i)
{
    TSoftFlags::Clear();
    const TSoftExtended x = i;
    return Outcome(x, TSoftFlags::Raised());
}

std::string Hex(TSoftExtended x)
{
    // "xxxx:" plus 16 hex digits and the terminator take 22 bytes, well within 32.
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%016llx", x.SignExponent,
                  static_cast<unsigned long long>(x.Significand));
    return text;
}

std::string Describe(TOp op, TSoftExtended a, TSoftExtended b, const TOutcome& hardware,
                     const TOutcome& software)
{
    char text[200];
    // For unary operations the separator and b's text are empty strings, so only a is printed.
    std::snprintf(text, sizeof text, "%s %s%s%s: x87 %04x:%016llx flags %02x, software %04x:%016llx flags %02x",
                  Name(op), Hex(a).c_str(), IsBinary(op) ? " " : "", IsBinary(op) ? Hex(b).c_str() : "",
                  hardware.High, static_cast<unsigned long long>(hardware.Low), hardware.Flags, software.High,
                  static_cast<unsigned long long>(software.Low), software.Flags);
    return text;
}

}  // namespace soft_check
