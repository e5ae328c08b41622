/*
 * Builds the operands that hold TSoftExtended to the hardware: fixed edge values, listed with
 * their negatives; edge doubles; and random operands from a deterministic generator. Random
 * significands favour short, all-ones, trailing-ones and halfway patterns. Random exponents favour
 * zero, the top field, both ends of the normal range and the region around 1. RandomPair makes a
 * second operand that is related to the first, and RandomNear draws from an exponent window. Each
 * random value passes through Canonical, so its integer bit matches its exponent, while the edge
 * table keeps its bits exactly as written.
 */
#include "SoftOperands.h"

#include <algorithm>

using torvel::TSoftExtended;

namespace soft_check {

namespace {

// The exponent bias of the 80-bit extended format: a biased exponent of Bias with only Top set is
// 1.
constexpr int Bias = 16383;
// The explicit integer bit of the significand, and also the sign bit of a double's 64-bit pattern
// in EdgeDoubles.
constexpr std::uint64_t Top = std::uint64_t{1} << 63;
constexpr std::uint64_t Ones = ~std::uint64_t{0};

// Puts the 16-bit sign-and-exponent field in as given and leaves the integer bit alone, unlike
// Canonical.
TSoftExtended Bits(int exponent, std::uint64_t significand)
{
    return TSoftExtended::FromBits(significand, static_cast<std::uint16_t>(exponent));
}

// Positive values; EdgeValues adds their negatives.
std::vector<TSoftExtended> PositiveEdgeValues()
{
    return {
        // zero, denormals, the ends of the normal range
        Bits(0, 0), Bits(0, 1), Bits(0, 2), Bits(0, 0x4000000000000001), Bits(0, Top - 1),
        Bits(1, Top), Bits(1, Top + 1), Bits(1, Ones), Bits(2, Top),
        Bits(0x7FFE, Top), Bits(0x7FFE, Ones - 1), Bits(0x7FFE, Ones), Bits(0x7FFD, Ones),
        // infinity, quiet and signalling NaNs (0xC000000000000000 is the indefinite's)
        Bits(0x7FFF, Top), Bits(0x7FFF, 0xC000000000000000), Bits(0x7FFF, 0xC000000000000001),
        Bits(0x7FFF, 0xC123456789ABCDEF), Bits(0x7FFF, Ones), Bits(0x7FFF, 0x8000000000000001),
        Bits(0x7FFF, 0x8123456789ABCDEF), Bits(0x7FFF, 0xBFFFFFFFFFFFFFFF),
        // around 1: sums one bit beyond the significand, halfway cases both ways
        Bits(Bias, Top), Bits(Bias, Top + 1), Bits(Bias, Ones), Bits(Bias - 1, Top), Bits(Bias, 0xC000000000000000),
        Bits(Bias - 64, Top), Bits(Bias - 65, Top), Bits(Bias - 64, 0xC000000000000000),
        Bits(Bias - 63, Top), Bits(Bias + 1, Top), Bits(Bias + 1, 0xA000000000000000),
        Bits(Bias + 1, 0xE000000000000000), Bits(Bias + 1, 0xC000000000000000),
        Bits(Bias - 2, 0xAAAAAAAAAAAAAAAB), Bits(Bias - 4, 0xCCCCCCCCCCCCCCCD), Bits(Bias + 3, 0xA000000000000000),
        Bits(Bias, 0xFFFFFFFF00000000), Bits(Bias, 0x80000000FFFFFFFF),
        // the 64-bit integer range: 2^62 + 0.5, 2^63 - 1, 2^63 - 0.5, 2^63, 2^63 + 1, 2^64
        Bits(Bias + 62, Top + 1), Bits(Bias + 62, Ones - 1), Bits(Bias + 62, Ones), Bits(Bias + 63, Top),
        Bits(Bias + 63, Top + 1), Bits(Bias + 64, Top), Bits(Bias + 63, Ones),
        // the 32-bit integer range: 2^31 - 1, 2^31 - 0.5, 2^31, 2^31 + 0.5, 2^31 + 1
        Bits(Bias + 30, 0xFFFFFFFE00000000), Bits(Bias + 30, 0xFFFFFFFF00000000), Bits(Bias + 31, Top),
        Bits(Bias + 31, 0x8000000080000000), Bits(Bias + 31, 0x8000000100000000),
        // the double range: its largest value, the halfway point above it and
        // just below that, 2^1024, the smallest normal and denormal doubles,
        // halves of the smallest denormal, and values that round up to the
        // smallest normal double only with an unbounded exponent or not at all
        Bits(Bias + 1023, 0xFFFFFFFFFFFFF800), Bits(Bias + 1023, 0xFFFFFFFFFFFFFC00),
        Bits(Bias + 1023, 0xFFFFFFFFFFFFFBFF), Bits(Bias + 1024, Top), Bits(Bias - 1022, Top),
        Bits(Bias - 1074, Top), Bits(Bias - 1075, Top), Bits(Bias - 1075, 0xC000000000000000),
        Bits(Bias - 1074, 0xC000000000000000), Bits(Bias - 1076, Top),
        Bits(Bias - 1023, 0xFFFFFFFFFFFFFC00), Bits(Bias - 1023, 0xFFFFFFFFFFFFFBFF),
        Bits(Bias - 1023, 0xFFFFFFFFFFFFF800), Bits(Bias - 1060, 0xFFFFFFFFFFFFFFFF),
        // scale factors that carry results to either end of the range
        Bits(Bias + 16000, Top), Bits(Bias - 16000, Top), Bits(Bias + 8191, Top), Bits(Bias - 8191, Top),
    };
}

// k runs from 1 to 64. Case 3 keeps the top k random bits and sets the bit just below them; for k
// = 3 that is bits 63 to 61 plus bit 60. The k < 64 test avoids shifting by 64. Canonical may
// still change bit 63.
std::uint64_t RandomSignificand(TRandom& random)
{
    const std::uint64_t bits = random.Next();
    const int k = static_cast<int>(random.Below(64)) + 1;
    switch (random.Below(6)) {
    case 0: return bits >> (64 - k) << (64 - k);                 // k significant bits
    case 1: return Ones << (64 - k);                              // a run of ones
    case 2: return bits | (Ones >> (64 - k));                     // ending in ones
    case 3: return (bits >> (64 - k) << (64 - k)) | (k < 64 ? Top >> k : 0);  // short, and a half
    default: return bits;
    }
}

// Out of 16 draws: 1 zero field (zero or denormal), 1 all-ones field (infinity or NaN), 1 within
// 70 above the lowest normal exponent, 1 within 70 below the highest, 3 from Bias - 70 to Bias +
// 69, and 9 anywhere in 1 to 0x7FFE.
int RandomExponent(TRandom& random)
{
    switch (random.Below(16)) {
    case 0: return 0;
    case 1: return 0x7FFF;
    case 2: return 1 + static_cast<int>(random.Below(70));
    case 3: return 0x7FFE - static_cast<int>(random.Below(70));
    case 4: case 5: case 6: return Bias - 70 + static_cast<int>(random.Below(140));
    default: return 1 + static_cast<int>(random.Below(0x7FFE));
    }
}

TSoftExtended RandomOperand(TRandom& random)
{
    return Canonical(random.Below(2) != 0, RandomExponent(random), RandomSignificand(random));
}

// Derived exponents may fall to zero (denormal) but never reach 0x7FFF, so they never turn into
// infinity or NaN.
int Clamp(int exponent)
{
    return std::clamp(exponent, 0, 0x7FFE);
}

}  // namespace

// The state advances by a fixed step on each call, and the result mixes only that state, so a
// given starting state always yields the same sequence.
std::uint64_t TRandom::Next()
{
    std::uint64_t z = (FState += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// Zero exponent clears the integer bit and any other exponent sets it, so exponent 0x7FFF with
// significand 0 gives infinity. The exponent must fit in 15 bits, or it would spill into the sign.
TSoftExtended Canonical(bool sign, int exponent, std::uint64_t significand)
{
    if (exponent == 0)
        significand &= ~Top;
    else
        significand |= Top;
    return TSoftExtended::FromBits(significand, static_cast<std::uint16_t>((sign ? 0x8000 : 0) | exponent));
}

// n is read before the loop, so only the original entries are negated and the list doubles.
std::vector<TSoftExtended> EdgeValues()
{
    std::vector<TSoftExtended> values = PositiveEdgeValues();
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(-values[i]);
    return values;
}

// The second half sets bit 63 of each value's pattern, which adds -0.0, negative infinity and
// negative NaNs.
std::vector<double> EdgeDoubles()
{
    auto fromBits = [](std::uint64_t bits) { return std::bit_cast<double>(bits); };
    std::vector<double> values = {
        0.0, fromBits(1), fromBits(2), fromBits(0x000FFFFFFFFFFFFF), fromBits(0x0008000000000001),
        fromBits(0x0010000000000000), fromBits(0x7FEFFFFFFFFFFFFF), 1.0, 0.1, 1.0 / 3.0,
        fromBits(0x7FF0000000000000), fromBits(0x7FF8000000000000), fromBits(0x7FF8000000000123),
        fromBits(0x7FFFFFFFFFFFFFFF), fromBits(0x7FF0000000000001), fromBits(0x7FF4000000000000),
        fromBits(0x7FF7FFFFFFFFFFFF),
    };
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(fromBits(std::bit_cast<std::uint64_t>(values[i]) | Top));
    return values;
}

std::pair<TSoftExtended, TSoftExtended> RandomPair(TRandom& random, bool product)
{
    // Built on the first call and reused by later calls.
    static const std::vector<TSoftExtended> edges = EdgeValues();
    const TSoftExtended a = RandomOperand(random);
    const int ea = a.BiasedExponent();
    const bool sign = random.Below(2) != 0;
    switch (random.Below(8)) {
    case 0: case 1:
        return {a, RandomOperand(random)};
    case 2: case 3:  // exponents close together
        return {a, Canonical(sign, Clamp(ea + static_cast<int>(random.Below(141)) - 70), RandomSignificand(random))};
    case 4: {        // nearly equal: cancellation
        // Flips a random-length low run of a's significand bits. Canonical then resets bit 63 for
        // any nonzero exponent.
        const std::uint64_t change = random.Next() >> random.Below(64);
        return {a, Canonical(sign, Clamp(ea + static_cast<int>(random.Below(3)) - 1), a.Significand ^ change)};
    }
    case 5: {        // products and quotients near the ends of the range
        const int target = random.Below(2) != 0 ? static_cast<int>(random.Below(140)) - 70
                                                : 0x7FFE + static_cast<int>(random.Below(140)) - 70;
        // For a product ea + eb - Bias = target, and for a quotient ea - eb + Bias = target. For
        // example, ea = Bias - 50 and target 30 give eb = 80 for a product. Clamping to 1 keeps b
        // normal and finite.
        const int eb = product ? target - ea + Bias : ea - target + Bias;
        return {a, Canonical(sign, std::clamp(eb, 1, 0x7FFE), RandomSignificand(random))};
    }
    case 6:
        return {a, edges[random.Below(edges.size())]};
    default:         // short significands near 1: exact results and halves
        return {Canonical(random.Below(2) != 0, Bias + static_cast<int>(random.Below(5)) - 2, RandomSignificand(random)),
                Canonical(sign, Bias + static_cast<int>(random.Below(5)) - 2, RandomSignificand(random))};
    }
}

// Expects lowExponent <= highExponent. 1 draw in 16 is an edge value, then 1 in 8 of the rest is
// fully random, and the others take an exponent in [lowExponent, highExponent].
TSoftExtended RandomNear(TRandom& random, int lowExponent, int highExponent)
{
    static const std::vector<TSoftExtended> edges = EdgeValues();
    if (random.Below(16) == 0)
        return edges[random.Below(edges.size())];
    if (random.Below(8) == 0)
        return RandomOperand(random);
    const int exponent = lowExponent + static_cast<int>(random.Below(static_cast<std::uint64_t>(highExponent - lowExponent + 1)));
    return Canonical(random.Below(2) != 0, Clamp(exponent), RandomSignificand(random));
}

}  // namespace soft_check
