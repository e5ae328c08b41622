// The software extended type against outcomes the x87 gave for a table of
// operations (soft_x87_cases.inc), for machines without an x87 (arm64 under
// an emulator, say). A plain program: its exit status is the verdict.
#include "SoftOutcome.h"

#include <cstdio>

namespace {

struct TCase {
    int Op;
    std::uint64_t SignificandA;
    std::uint16_t SignExponentA;
    std::uint64_t SignificandB;
    std::uint16_t SignExponentB;
    std::uint64_t Low;
    std::uint16_t High;
    unsigned Flags;
};

constexpr TCase Cases[] = {
#include "soft_x87_cases.inc"
};

// Long double literals taken at compile time, whatever long double is here,
// against the bits GCC gives them on x86-64 (correctly rounded to extended).
struct TConstant {
    torvel::TSoftExtended Value;
    const char* Text;
    std::uint64_t Significand;
    std::uint16_t SignExponent;
};

#define TORVEL_CONSTANT(literal, significand, signExponent) {literal, #literal, significand, signExponent}
constexpr TConstant Constants[] = {
    TORVEL_CONSTANT(0x1.8p63L, 0xc000000000000000, 0x403e),
    TORVEL_CONSTANT(1e-7L, 0xd6bf94d5e57a42bc, 0x3fe7),
    TORVEL_CONSTANT(0.3L, 0x999999999999999a, 0x3ffd),
    TORVEL_CONSTANT(1e8L, 0xbebc200000000000, 0x4019),
    TORVEL_CONSTANT(123.65097060016085562L, 0xf74d4c04bcb25d30, 0x4005),
    TORVEL_CONSTANT(0.0072463768115942028985L, 0xed7303b5cc0ed730, 0x3ff7),
    TORVEL_CONSTANT(0.000013432735576600174625L, 0xe15d28f5957cba5e, 0x3fee),
    TORVEL_CONSTANT(3.14159265358979323846264338327950288L, 0xc90fdaa22168c235, 0x4000),
    TORVEL_CONSTANT(1e-4940L, 0x0000000663278e62, 0x0000),
    TORVEL_CONSTANT(-2.5e-4950L, 0x0000000000000007, 0x8000),
    TORVEL_CONSTANT(1.18973149535723176502e+4932L, 0xffffffffffffffff, 0x7ffe),
};
#undef TORVEL_CONSTANT

}  // namespace

int main()
{
    int differences = 0;
    for (const TCase& c : Cases) {
        const auto op = static_cast<soft_check::TOp>(c.Op);
        const auto a = torvel::TSoftExtended::FromBits(c.SignificandA, c.SignExponentA);
        const auto b = torvel::TSoftExtended::FromBits(c.SignificandB, c.SignExponentB);
        const soft_check::TOutcome x87{c.Low, c.High, c.Flags};
        const soft_check::TOutcome software = soft_check::InSoftware(op, a, b);
        if (software == x87)
            continue;
        if (++differences <= 20)
            std::printf("%s\n", soft_check::Describe(op, a, b, x87, software).c_str());
    }
    std::printf("%d of %zu operations differ from the x87\n", differences, sizeof Cases / sizeof Cases[0]);
    for (const TConstant& c : Constants) {
        if (c.Value.Significand == c.Significand && c.Value.SignExponent == c.SignExponent)
            continue;
        ++differences;
        std::printf("%s: %04x:%016llx, on x86-64 %04x:%016llx\n", c.Text, c.Value.SignExponent,
                    static_cast<unsigned long long>(c.Value.Significand), c.SignExponent,
                    static_cast<unsigned long long>(c.Significand));
    }
    return differences == 0 ? 0 : 1;
}
