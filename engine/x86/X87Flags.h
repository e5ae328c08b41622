// The fault flags of the hardware Extended: the x87 status word, which the
// extended arithmetic sets, read and written through <cfenv> (which covers
// the SSE status word too), and the SSE status word alone for arithmetic in
// doubles. Included only through ../number/FaultFlags.h.
#pragma once

#include "Target.h"

#include <cfenv>
#include <xmmintrin.h>

namespace torvel {

class TFlagsKept {
public:
    TFlagsKept() { std::fegetexceptflag(&FSaved, FE_ALL_EXCEPT); }
    ~TFlagsKept() { std::fesetexceptflag(&FSaved, FE_ALL_EXCEPT); }
    TFlagsKept(const TFlagsKept&) = delete;
    TFlagsKept& operator=(const TFlagsKept&) = delete;

private:
    std::fexcept_t FSaved;
};

// Doubles are computed in SSE on every x86 build (x86/Target.h), so their
// flags are the SSE status word's alone: far cheaper to keep than the whole
// floating-point environment.
class TSseFlagsKept {
public:
    TSseFlagsKept() : FSaved(_mm_getcsr()) {}
    ~TSseFlagsKept() { _mm_setcsr(FSaved); }
    TSseFlagsKept(const TSseFlagsKept&) = delete;
    TSseFlagsKept& operator=(const TSseFlagsKept&) = delete;

private:
    unsigned FSaved;
};

inline void RaiseInvalid()
{
    std::feraiseexcept(FE_INVALID);
}

// Overflow as an overflowing operation raises it: with the inexact flag.
inline void RaiseOverflow()
{
    std::feraiseexcept(FE_OVERFLOW | FE_INEXACT);
}

}  // namespace torvel
