// Sine, cosine and arctangent of an Extended, correctly rounded: the exact
// value rounded to the nearest Extended (64-bit significand), ties to even.
// The same bits on every computer, whatever its C library or processor.
//
// They are computed in integer arithmetic alone (engine/math/FixedPoint.h),
// from the argument's bits: they read no floating-point state, raise no
// floating-point flag and call no function of the math library.
//
// Domain (an argument outside it throws EInvalidOp, never a wrong value):
// - Sin, Cos: 0 <= x <= the Extended nearest pi/2, subnormals included; -0
//   counts as 0 (Sin(-0) = -0). The scan's base angles lie in
//   (pi/8, 5 pi/12). NaN, negative angles, angles above that bound,
//   infinities and encodings that are no number of the format (a nonzero
//   exponent without the integer bit) are faults. The Extended nearest pi/2
//   lies a little above pi/2, so its cosine is a tiny negative number.
// - Atan: every x but NaN and the encodings that are no number. It is odd:
//   Atan(-x) = -Atan(x), Atan(+-0) = +-0, Atan(+-inf) = +- the Extended
//   nearest pi/2.
#pragma once

#include "Extended.h"

namespace torvel {

Extended Sin(Extended x);
Extended Cos(Extended x);
Extended Atan(Extended x);

}  // namespace torvel
