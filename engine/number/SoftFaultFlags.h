// The fault flags of the software Extended: the sticky word of TSoftFlags
// that its arithmetic sets. Doubles are the processor's own and never touch
// that word, so keeping the flags across arithmetic in doubles alone costs
// nothing. Included only through FaultFlags.h.
#pragma once

#include "../soft/SoftFlags.h"

namespace torvel {

using TFlagsKept = TSoftFlagsKept;

class TSseFlagsKept {
public:
    TSseFlagsKept() {}
    ~TSseFlagsKept() {}
    TSseFlagsKept(const TSseFlagsKept&) = delete;
    TSseFlagsKept& operator=(const TSseFlagsKept&) = delete;
};

inline void RaiseInvalid()
{
    TSoftFlags::Raise(TSoftFlags::Invalid);
}

// Overflow as an overflowing operation raises it: with the inexact flag.
inline void RaiseOverflow()
{
    TSoftFlags::Raise(TSoftFlags::Overflow | TSoftFlags::Inexact);
}

}  // namespace torvel
