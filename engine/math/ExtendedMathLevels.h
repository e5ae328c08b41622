// The evaluation behind Sin, Cos and Atan one precision at a time, for the
// tests: each level must round correctly whenever it decides, and the wider
// levels must decide where the narrow one gives up.
#pragma once

#include "Extended.h"

namespace torvel::math {

enum class TFunction { Sin, Cos, Atan };

// The levels, in limbs of 64 bits: tried in this order until one decides.
constexpr int Levels[] = {2, 4, 8};

// Evaluates `f` at one level (2, 4 or 8 limbs). False when x lies outside the
// range the levels evaluate (the functions answer those arguments without
// them: tiny, huge, zero, outside the domain) or when the level's rounding
// test cannot decide; otherwise `result` is the correctly rounded value.
bool EvaluateAtLevel(TFunction f, int limbs, Extended x, Extended& result);

}  // namespace torvel::math
