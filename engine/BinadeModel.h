// The integer model of the stepping inside one binade of m.
//
// Within one binade (2^e <= m < 2^(e+1)) every m is M x 2^-F with a 64-bit
// integer M and F = 63 - e, and every extended operation of a step is an
// exact integer operation on M: adding o or k x o adds that constant rounded
// once to the binade's grid, adding 0.5 adds 2^(F-1), rounding to a whole
// number is a shift with ties to even, and the distance d = R - m is an
// exact integer. Writing M = N x 2^F + r (N the whole revolutions, r the
// fraction on the grid), a step only looks at r. Between two skips the steps
// form an arithmetic progression in r, so a whole revolution (the skip step,
// the landing and the few single steps up to the next skip step) is one
// integer update of where the skip step falls, and the contacts of that
// revolution are the steps that fall into fixed windows around the whole
// revolution.
//
// That model holds only under conditions checked here for the whole binade
// (no constant's rounding is a tie, the skip lands where the next steps do
// not skip again, a skip step is never a contact, ...); TRevolutionStepper
// checks the rest per revolution.
#pragma once

#include "ChainStepping.h"
#include "Extended.h"
#include "number/ExtendedBits.h"

#include <cstdint>

namespace torvel {

// An extended value taken apart once, so that its rounding to the grid of
// any binade costs a few integer operations: Significand x 2^-Right, or +0.
struct TGridValue {
    std::uint64_t Significand = 0;
    int Right = 0;
    bool Zero = false;
    bool Valid = false;  // a finite normal number > 0, or +0
};
TGridValue GridValue(Extended x);

// x x 2^shift rounded to the nearest whole number (ties to even), for a
// finite x >= 0. `tie` is set when x x 2^shift lies exactly halfway between
// two whole numbers: then the result of adding x to a value on that grid
// depends on the value's last bit. `ok` is cleared when the result does not
// fit 62 bits or x is not a finite number >= 0.
std::uint64_t RoundToGrid(Extended x, int shift, bool& tie, bool& ok);
// The same rounded down.
std::uint64_t FloorToGrid(Extended x, int shift, bool& ok);
std::uint64_t RoundToGrid(const TGridValue& x, int shift, bool& tie, bool& ok);
std::uint64_t FloorToGrid(const TGridValue& x, int shift, bool& ok);

// What the steps of one chain length read of its constants, and the contact
// tolerance divided by a x b (0 where that division would fault).
struct TStepConstants {
    Extended O = 0, TwoO = 0, KO = 0, AB = 0, ContactRatio = 0;
    std::int64_t K = 0, Limit = 0;
    Extended Tangent = 0;       // the base tangent, o x ab before rounding
    Extended TangentPerAB = 0;  // the tangent / ab: o before rounding (0 where that faults)
    // The constants taken apart for the grids, and the contact test's limit
    // on the finest grid a model uses (binade 1): a binade k above it has
    // the limit shifted right by k (see BinadeModel), where it was found.
    TGridValue GridO, GridTwoO, GridKO, GridRatio;
    std::int64_t ContactFinest = -1;
    bool ContactFound = false;
    // a x b is a whole number below 2^31, exact in a double.
    bool WholeAB = false;
};
TStepConstants StepConstants(const TChainConstants& c, Extended tolerance);

// The integer model of one binade: every constant on its grid, and what one
// revolution does. Positions are fractions of a revolution on the grid,
// 0 <= r < 2^F. A revolution starts just after a skip has landed, at
// position Base + z, with z (the skip step's place past the first position
// at which the skip test fires) in [0, O).
struct TBinadeModel {
    static constexpr int MaxWindows = 4;
    static constexpr int Lanes = 8;  // revolutions to a vector (RevolutionRuns)

    int E = 0;                // the binade: 2^E <= m < 2^(E+1)
    int F = 0;                // m = M x 2^-F
    bool Valid = false;       // every condition of the model holds
    std::int64_t Unit = 0;    // 2^F, one whole revolution
    std::int64_t O = 0;       // o on the grid
    std::int64_t O2 = 0;      // 2 x o on the grid
    std::int64_t KO = 0;      // k x o on the grid
    std::int64_t K = 0;       // steps a skip takes
    std::int64_t Skip = 0;    // the skip test: the distance exceeds this
    std::int64_t Contact = 0; // the contact test: |distance| at most this (-1: none)
    std::int64_t Base = 0;    // landing position for z = 0
    std::int64_t Delta = 0;   // z' = z + Delta - w x O, w = [z + Delta >= O]
    std::int64_t Steps = 0;   // single steps in a revolution: Steps - w (the skip step included)
    double AB = 0;            // a x b, a whole number: round(m x ab) of a contact is R x AB
    std::uint64_t NMax = 0;   // a revolution starting at N <= NMax stays in the binade
    // The contacts: step FirstWindowStep + j of the revolution (j < Windows)
    // is one when q = z - WindowStart + j x O, as an unsigned number, is at
    // most WindowWidth. It lies at position Base + (FirstWindowStep + j) x O
    // + z, which is Unit + q - Contact: q - Contact is the distance past the
    // whole revolution on the grid.
    int Windows = 0;
    std::int64_t FirstWindowStep = 0;
    std::int64_t WindowStart = 0;
    std::int64_t WindowWidth = 0;
    bool WindowsApart = false;  // no z lies in two windows: one contact per revolution at most
    // Lanes revolutions move z by Lanes x Delta = LaneWraps x O + LaneShift,
    // half as many by QuadWraps x O + QuadShift.
    std::int64_t LaneWraps = 0;
    std::int64_t LaneShift = 0;
    std::int64_t QuadWraps = 0;
    std::int64_t QuadShift = 0;
};

// The model of binade `e` for these constants, with Valid telling whether it
// may be used.
TBinadeModel BinadeModel(const TChainConstants& c, Extended tolerance, int e);
TBinadeModel BinadeModel(const TStepConstants& c, Extended tolerance, int e);

}  // namespace torvel
