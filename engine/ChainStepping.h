// The rotation of one chain length in one pass: its constants, and the plain
// stepping loop that takes every step in extended arithmetic. The loop is the
// reference: the scan itself steps with TRevolutionStepper
// (RevolutionStepper.h), which gives the same contacts a whole revolution at
// a time, and is checked and timed against this loop.
#pragma once

#include "Extended.h"

#include <cstdint>

namespace torvel {

enum class TPass { Shorter = 1, Longer = 2 };  // twisted length j - 1, then j + 1

// Per-chain-length constants, computed once in the order that fixes their bits.
struct TChainConstants {
    Extended J = 0;        // untwisted length
    Extended Twisted = 0;  // a in the first pass, b in the second
    Extended F = 0;        // base angle in radians
    Extended Tangent = 0;  // sin f / cos f
    Extended AB = 0;       // a x b
    Extended O = 0;        // revolutions per step
    Extended TwoO = 0;     // 2 x o
    std::int64_t K = 0;    // steps skipped after a revolution has passed
    Extended KO = 0;       // k x o, the revolutions those steps add
    std::int64_t Limit = 0;  // step limit, RevTestCount x j
};

// The constants of chain length j in `pass`. A length outside the scan's
// domain (below 4) may raise a fault in the flags, which the caller checks,
// or throw EInvalidOp where the base angle leaves the sine's and cosine's
// domain (above pi/2, length 2 in the first pass).
TChainConstants ChainConstants(TPass pass, std::int32_t j, std::int32_t revTestCount);

// Where the stepping of one chain length stands: revolutions m after t steps.
struct TStepState {
    Extended M = 0;
    std::int64_t T = 0;  // a whole number far below 2^63, so exact as an integer
};

// Steps the rotation of one chain length from `state` until the step limit is
// reached or `capacity` contacts have been noted, and returns how many were.
// A contact is noted with m and t as they stand after that step's skip. Call
// again with the same state to go on; the chain length is done when the state
// has reached the limit.
//
// This is the plain loop: every step runs in full, in extended arithmetic.
int StepChain(const TChainConstants& c, Extended tolerance, TStepState& state,
              Extended* contactM, std::int64_t* contactT, int capacity);

inline bool ChainDone(const TChainConstants& c, const TStepState& state)
{
    return !(c.Limit > state.T);
}

}  // namespace torvel
