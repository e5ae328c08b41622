// What the stepping of a chain length hands the scan: in full, the contacts
// the scan asked to see, its candidates; or the times of every contact, for
// the scan's repeat table.
#pragma once

#include "Extended.h"

#include <cmath>
#include <cstdint>

namespace torvel {

// Which contacts are candidates. With x the base tangent, t a contact's
// elapsed time, rab = round(m x ab) and u = rab - x t (the real values, not
// rounded), a contact is one when
//
//   Lower x t <= u   and   u x t < Upper x (t^2 + rab^2).
//
// The stepper may hand on more contacts than that (it tests a window that
// holds these, and the contacts of its plain steps all), never fewer. The
// defaults make every contact a candidate.
struct TCandidateCut {
    double Lower = -HUGE_VAL;
    double Upper = HUGE_VAL;

    bool Every() const { return Lower == -HUGE_VAL && Upper == HUGE_VAL; }
    // No contact is a candidate (none from here on can pass).
    static TCandidateCut None() { return {HUGE_VAL, -HUGE_VAL}; }
    bool Nothing() const { return Lower == HUGE_VAL; }
};

// Where the stepper asks for the cut as it goes: the cut for every contact
// from elapsed time t and revolutions m on (a cut for an earlier time must
// hold for all later contacts too, so it may be kept for a while).
class TCutSource {
public:
    virtual TCandidateCut At(std::int64_t t, Extended m) const = 0;

protected:
    ~TCutSource() = default;
};

// The bounds' relative margin: 1e-12 rounded to Extended, as its 64-bit
// significand times a power of two (its exact value is of no matter, only
// that every format reads the same number).
inline constexpr Extended BoundMargin = 0x8cbccc096f5088ccp-103L;
#if defined(TORVEL_NATIVE_X87)
static_assert(BoundMargin == 1e-12L);
#endif

// Whether a contact with elapsed time t and round(m x ab) = rab may pass the
// cut (true for every contact that does): u = rab - x t in extended
// arithmetic, where x t is rounded by less than 2^-63 x t, each side widened
// by more than that and by a relative 10^-12.
inline bool MayPass(const TCandidateCut& cut, Extended tangent, double rab, std::int64_t t)
{
    if (cut.Every())
        return true;
    const Extended time = static_cast<Extended>(t), r = rab;
    const Extended xt = tangent * time;
    const Extended u = r - xt;
    const Extended slack = xt * 0x1p-60L;
    const Extended upper = cut.Upper > 0 ? cut.Upper : 0.0;
    return u + slack >= static_cast<Extended>(cut.Lower) * time * (1 + BoundMargin) &&
           (u - slack) * time < upper * (time * time + r * r) * (1 + BoundMargin);
}

// Where the contacts go.
struct TContactBatch {
    // When given, the stepper notes the time of every contact, in scan order,
    // with room for TimesRoom of them, and nothing else.
    std::int64_t* Times = nullptr;
    int TimesRoom = 0;
    // Otherwise the candidates, in scan order, with room for Room of them: m
    // and t after the step (and any skip), and round(m x ab) as a double (a
    // whole number below 2^53, exact).
    Extended* M = nullptr;
    std::int64_t* T = nullptr;
    double* RoundMAB = nullptr;
    int Room = 0;
};

// What one call of the stepper noted: contacts whose times it wrote, or
// candidates (every contact, for the default cut).
struct TNoted {
    int Contacts = 0;
    int Candidates = 0;
};

}  // namespace torvel
