// Operands for holding the software extended type to the x87: the edge
// values every operation meets, and random pairs drawn so that every region
// of the format and every kind of rounding is met often.
#pragma once

#include "SoftExtended.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace soft_check {

// Zeros, denormals, the ends of the normal range, infinities, NaNs of both
// kinds with several payloads, the real indefinite, values whose sums,
// products and quotients fall halfway between two neighbours, and the
// boundaries of the integer and double conversions; each with both signs.
std::vector<torvel::TSoftExtended> EdgeValues();

// Doubles whose conversion is special: zeros, denormals, range ends, NaNs.
std::vector<double> EdgeDoubles();

// A fast, reproducible generator (splitmix64).
class TRandom {
public:
    explicit TRandom(std::uint64_t seed) : FState(seed) {}
    std::uint64_t Next();
    // Uniform enough below n, with a multiplication instead of a division.
    std::uint64_t Below(std::uint64_t n)
    {
        __extension__ typedef unsigned __int128 TUint128;
        return static_cast<std::uint64_t>((static_cast<TUint128>(Next()) * n) >> 64);
    }

private:
    std::uint64_t FState;
};

// A canonical encoding (integer bit set exactly when the exponent is not 0)
// from any sign, exponent and significand.
torvel::TSoftExtended Canonical(bool sign, int exponent, std::uint64_t significand);

// A pair for one of the binary operations: exponents anywhere, close
// together, cancelling, or summing to the edges of the range; significands
// random, short (so that exact halves are frequent), runs of ones, with a
// sprinkling of edge values.
std::pair<torvel::TSoftExtended, torvel::TSoftExtended> RandomPair(TRandom& random, bool product);

// One operand for a conversion: mostly within and around the range of the
// target (64- or 32-bit integers, doubles).
torvel::TSoftExtended RandomNear(TRandom& random, int lowExponent, int highExponent);

}  // namespace soft_check
