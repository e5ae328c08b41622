#include "SoftOnHardware.h"

#include <cstring>

using torvel::TSoftExtended;
using torvel::TSoftFlags;

namespace soft_check {

namespace {

// The five flags of the x87 status word (the denormal-operand flag and the
// stack bits left out).
constexpr unsigned FlagMask = TSoftFlags::All;

long double Native(TSoftExtended x)
{
    long double n = 0;
    std::memcpy(&n, &x.Significand, 8);
    std::memcpy(reinterpret_cast<char*>(&n) + 8, &x.SignExponent, 2);
    return n;
}

TOutcome Outcome(long double n, unsigned flags)
{
    TOutcome o;
    std::memcpy(&o.Low, &n, 8);
    std::memcpy(&o.High, reinterpret_cast<const char*>(&n) + 8, 2);
    o.Flags = flags & FlagMask;
    return o;
}

TOutcome Outcome(std::uint64_t bits, unsigned flags)
{
    return {bits, 0, flags & FlagMask};
}

void ClearX87()
{
    asm volatile("fnclex" ::: "memory");
}

unsigned X87Flags()
{
    std::uint16_t status = 0;
    asm volatile("fnstsw %0" : "=m"(status)::"memory");
    return status;
}

// Each operation as GCC compiles it for long double, between clearing and
// reading the flags; the volatile operands and result keep the compiler from
// folding it or moving it past either.
template <class TResult, class F>
TOutcome Measure(F operation)
{
    volatile TResult result{};
    ClearX87();
    result = operation();
    const unsigned flags = X87Flags();
    const TResult value = result;
    if constexpr (sizeof(TResult) == sizeof(long double))
        return Outcome(value, flags);
    else
        return Outcome(static_cast<std::uint64_t>(value), flags);
}

std::uint64_t DoubleBits(double d)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    return bits;
}

TOutcome ToDoubleOnHardware(long double x)
{
    volatile long double a = x;
    volatile double result = 0;
    ClearX87();
    result = static_cast<double>(a);
    const unsigned flags = X87Flags();
    return Outcome(DoubleBits(result), flags);
}

TOutcome StoreIntegerOnHardware(long double x, bool wide)
{
    volatile long double a = x;
    ClearX87();
    std::uint64_t bits = 0;
    if (wide) {
        std::int64_t r = 0;
        asm volatile("fistpll %0" : "=m"(r) : "t"(a) : "st");
        bits = static_cast<std::uint64_t>(r);
    } else {
        std::int32_t r = 0;
        asm volatile("fistpl %0" : "=m"(r) : "t"(a) : "st");
        bits = static_cast<std::uint32_t>(r);
    }
    return Outcome(bits, X87Flags());
}

// The x87's own comparisons, whatever code a compiler makes of the operators
// (GCC compiles <, <=, > and >= to the signalling fcomi and == and != to the
// quiet fucomi, as C asks; clang takes fucomi for all six): the ordered ones
// raise invalid for any NaN operand, == and != for a signalling one only.
// Both pop their operands; the condition flags say below, equal, unordered.
TOutcome CompareOnHardware(TOp op, long double x, long double y)
{
    volatile long double va = x, vb = y;
    const long double a = va, b = vb;
    unsigned char below = 0, equal = 0, unordered = 0;
    ClearX87();
    if (op == TOp::Equal || op == TOp::NotEqual)
        asm volatile("fucomip %%st(1), %%st\n\tfstp %%st(0)\n\tsetb %0\n\tsete %1\n\tsetp %2"
                     : "=q"(below), "=q"(equal), "=q"(unordered)
                     : "t"(a), "u"(b)
                     : "st", "st(1)", "cc");
    else
        asm volatile("fcomip %%st(1), %%st\n\tfstp %%st(0)\n\tsetb %0\n\tsete %1\n\tsetp %2"
                     : "=q"(below), "=q"(equal), "=q"(unordered)
                     : "t"(a), "u"(b)
                     : "st", "st(1)", "cc");
    const unsigned flags = X87Flags();
    const bool ordered = unordered == 0, lt = ordered && below != 0, eq = ordered && equal != 0;
    bool result = false;
    switch (op) {
    case TOp::Equal: result = eq; break;
    case TOp::NotEqual: result = !eq; break;
    case TOp::Less: result = lt; break;
    case TOp::LessEqual: result = lt || eq; break;
    case TOp::Greater: result = ordered && !lt && !eq; break;
    default: result = ordered && !lt; break;  // GreaterEqual
    }
    return Outcome(std::uint64_t{result}, flags);
}

}  // namespace

TOutcome OnHardware(TOp op, TSoftExtended softA, TSoftExtended softB)
{
    volatile long double a = Native(softA), b = Native(softB);
    switch (op) {
    case TOp::Add: return Measure<long double>([&] { return a + b; });
    case TOp::Subtract: return Measure<long double>([&] { return a - b; });
    case TOp::Multiply: return Measure<long double>([&] { return a * b; });
    case TOp::Divide: return Measure<long double>([&] { return a / b; });
    case TOp::Equal:
    case TOp::NotEqual:
    case TOp::Less:
    case TOp::LessEqual:
    case TOp::Greater:
    case TOp::GreaterEqual: return CompareOnHardware(op, a, b);
    case TOp::Negate: return Measure<long double>([&] { return -a; });
    case TOp::Fabs: return Measure<long double>([&] { return __builtin_fabsl(a); });
    case TOp::RoundToInt64: return StoreIntegerOnHardware(a, true);
    case TOp::RoundToInt32: return StoreIntegerOnHardware(a, false);
    case TOp::ToDouble: return ToDoubleOnHardware(a);
    }
    return {};
}

TOutcome FromDoubleOnHardware(double d)
{
    volatile double a = d;
    return Measure<long double>([&] { return static_cast<long double>(a); });
}

TOutcome FromInt64OnHardware(std::int64_t i)
{
    volatile std::int64_t a = i;
    return Measure<long double>([&] { return static_cast<long double>(a); });
}

}  // namespace soft_check
