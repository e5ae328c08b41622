// What the scan of a chain length hands out: the contacts that may be
// ranked, and a count of the work it did. The scan writes these and the
// ranking and the calculator read them, so they live apart from both.
#pragma once

#include "Extended.h"

#include <cstdint>

// What one Calculate did: contacts the stepping handed over (every contact
// where each is examined; in a screened scan only those its cut let through),
// and products the stability measure took for them. For tests and
// benchmarks.
struct TScanWork {
    std::int64_t Contacts = 0;
    std::int64_t MeasureProducts = 0;

    TScanWork& operator+=(const TScanWork& more)
    {
        Contacts += more.Contacts;
        MeasureProducts += more.MeasureProducts;
        return *this;
    }
};

namespace torvel {

// A contact that passed the fixed acceptance bounds and so may be ranked (or,
// in a scan that examines every contact literally, any contact that is no
// repeat). Angle is the signed collision angle x 10^8.
struct TContact {
    Extended Normal, Twisted, Loops, Circle, Angle, Stability;
};

// The collision angle's unit is 10^-8 radians: the angle in radians times
// this. A whole number below 2^64, so exact in every format.
inline constexpr Extended AngleScale = 1e8L;

}  // namespace torvel
