#include "RevolutionRuns.h"

#include "RevolutionRunParts.h"
#include "x86/RevolutionLanes.h"

#include <algorithm>
#include <climits>

namespace torvel {

namespace {

using namespace runs;

// The portable loop noting every contact (Every, Record): one revolution at a
// time, `windows` contact windows each. Whether a step is a contact follows
// no pattern a branch predictor could learn, so each window's step is
// written and the count moves on only for a contact (the room checked leaves
// space for that).
template <int windows, bool oneAtMost, TNoting noting>
std::int64_t Portable(const TBinadeModel& b, std::int64_t revolutions, TRevolutionRun& run)
{
    const std::int64_t o = b.O, delta = b.Delta, advance = b.Steps + b.K;
    const std::int64_t start = b.WindowStart;
    const std::uint64_t width = std::uint64_t(b.WindowWidth), unit = std::uint64_t(b.Unit);
    const int e = b.E;
    constexpr int perRevolution = oneAtMost ? 1 : windows;
    TOutput out(run, noting);
    TCursor at = CursorOf(b, run);
    double rab = RabOf(b, at.At);
    bool room = out.Found + perRevolution <= out.Room;
    std::int64_t done = 0;
    for (; done < revolutions && room; ++done) {
        // z' = z + Delta - w O with w = [z + Delta >= O], as z + Delta - O
        // and its sign: one subtraction deep.
        const std::int64_t wrapped = at.Z - (o - delta);
        const bool w = wrapped >= 0;
        const std::int64_t z2 = w ? wrapped : at.Z + delta;
        // The step before the next skip step would then round a value exactly
        // halfway between two whole numbers: the plain loop takes it.
        if (z2 == o - 1) [[unlikely]]
            break;
        const std::int64_t q = at.Z - start;
        if constexpr (oneAtMost) {
            // The windows do not overlap: one note for whichever holds z.
            std::int64_t j = 0;
            bool hit = std::uint64_t(q) <= width;
            for (int i = 1; i < windows; ++i) {
                const bool here = std::uint64_t(q + i * o) <= width;
                j = here ? i : j;
                hit = hit || here;
            }
            if constexpr (noting == TNoting::Record) {
                out.Times[out.Found] = at.When + j;
            } else {
                StoreOnGrid(out.M + out.Found, at.At + std::uint64_t(at.Z + j * o), e);
                out.T[out.Found] = at.When + j;
                out.Rab[out.Found] = rab;
            }
            out.Found += hit ? 1 : 0;
        } else {
            for (int i = 0; i < windows; ++i) {
                if constexpr (noting == TNoting::Record) {
                    out.Times[out.Found] = at.When + i;
                } else {
                    StoreOnGrid(out.M + out.Found, at.At + std::uint64_t(at.Z + i * o), e);
                    out.T[out.Found] = at.When + i;
                    out.Rab[out.Found] = rab;
                }
                out.Found += std::uint64_t(q + i * o) <= width ? 1 : 0;
            }
        }
        rab += b.AB;
        room = out.Found + perRevolution <= out.Room;
        at.When += advance - (w ? 1 : 0);
        at.At += unit;
        at.Z = z2;
    }
    if constexpr (noting == TNoting::Every)
        out.Candidates = out.Found;
    out.Into(run);
    Finish(b, at, done, run);
    return done;
}

// contacts: the window may be the empty [-1, -1]).
template <int windows>
void NoteQuiet(const TBinadeModel& b, const TQuietWindow& c, std::uint64_t n, std::int64_t z,
               std::int64_t t, TOutput& out)
{
    const double rab = static_cast<double>(n + 1) * b.AB;
    const std::int64_t q = z - b.WindowStart;
    for (int i = 0; i < windows; ++i) {
        const std::int64_t step = b.FirstWindowStep + i;
        if (std::uint64_t(z - c.K + i * b.O) <= c.Span && std::uint64_t(q + i * b.O) <= std::uint64_t(b.WindowWidth))
            out.Candidate((n << b.F) + std::uint64_t(b.Base + z + step * b.O), b.E, t + step, rab);
    }
}

// The quiet loop, one revolution at a time: z and the time alone, and a
// branch for the rare revolution that holds a candidate.
template <int windows>
std::int64_t PortableQuiet(const TBinadeModel& b, std::int64_t revolutions, TRevolutionRun& run)
{
    const std::int64_t o = b.O, delta = b.Delta, back = b.O - b.Delta, advance = b.Steps + b.K;
    const TQuietWindow c = QuietWindow(b, run);
    TOutput out(run, TNoting::Quiet);
    std::int64_t z = run.Z, t = run.T, done = 0;
    bool room = out.Candidates + windows <= out.Room;
    for (; done < revolutions && room; ++done) {
        // z' = z + Delta - w O with w = [z + Delta >= O], as z + Delta - O
        // and its sign: one subtraction deep.
        const std::int64_t wrapped = z - back;
        const bool w = wrapped >= 0;
        const std::int64_t z2 = w ? wrapped : z + delta;
        // The step before the next skip step would then round a value exactly
        // halfway between two whole numbers: the plain loop takes it.
        if (z2 == o - 1) [[unlikely]]
            break;
        bool any = false;
        for (int i = 0; i < windows; ++i)
            any |= std::uint64_t(z - c.K + i * o) <= c.Span;
        if (any) [[unlikely]] {
            NoteQuiet<windows>(b, c, run.N + std::uint64_t(done), z, t, out);
            room = out.Candidates + windows <= out.Room;
        }
        t += advance - (w ? 1 : 0);
        z = z2;
    }
    out.Into(run);
    run.Steps += (t - run.T) - done * b.K;
    run.N += std::uint64_t(done);
    run.Z = z;
    run.T = t;
    return done;
}

std::int64_t PortableQuietRun(const TBinadeModel& b, std::int64_t revolutions, TRevolutionRun& run)
{
    switch (b.Windows) {
    case 0: return PortableQuiet<0>(b, revolutions, run);
    case 1: return PortableQuiet<1>(b, revolutions, run);
    case 2: return PortableQuiet<2>(b, revolutions, run);
    case 3: return PortableQuiet<3>(b, revolutions, run);
    default: return PortableQuiet<4>(b, revolutions, run);
    }
}

template <TNoting noting>
std::int64_t PortableRun(const TBinadeModel& b, std::int64_t revolutions, TRevolutionRun& run)
{
    const bool one = b.WindowsApart;
    switch (b.Windows) {
    case 0: return Portable<0, false, noting>(b, revolutions, run);
    case 1: return Portable<1, false, noting>(b, revolutions, run);
    case 2: return one ? Portable<2, true, noting>(b, revolutions, run)
                       : Portable<2, false, noting>(b, revolutions, run);
    case 3: return one ? Portable<3, true, noting>(b, revolutions, run)
                       : Portable<3, false, noting>(b, revolutions, run);
    default: return Portable<4, false, noting>(b, revolutions, run);
    }
}


// Quiet runs: the lanes as far as nothing happens, the portable loop for a
// lanes' worth of revolutions where something does, and again.
std::int64_t QuietRun(const TBinadeModel& b, std::int64_t revolutions, TLaneKind lanes, TRevolutionRun& run)
{
    if (lanes == TLaneKind::None)
        return PortableQuietRun(b, revolutions, run);
    std::int64_t done = 0;
    while (done < revolutions) {
        done += QuietLanesRun(b, revolutions - done, lanes, run);
        const std::int64_t group = std::min<std::int64_t>(TBinadeModel::Lanes, revolutions - done);
        const std::int64_t slow = PortableQuietRun(b, group, run);
        done += slow;
        if (slow < group)
            break;  // a tie ahead, or no room
    }
    return done;
}

template <TNoting noting>
std::int64_t Run(const TBinadeModel& b, std::int64_t revolutions, TLaneKind lanes, TRevolutionRun& run)
{
    const std::int64_t wide = lanes == TLaneKind::Avx512 ? WideRun(b, revolutions, noting, run) : 0;
    return wide + PortableRun<noting>(b, revolutions - wide, run);
}

}  // namespace

std::int64_t RunRevolutions(const TBinadeModel& b, std::int64_t revolutions, TNoting noting,
                            TLaneKind lanes, TRevolutionRun& run)
{
    switch (noting) {
    case TNoting::Every: return Run<TNoting::Every>(b, revolutions, lanes, run);
    case TNoting::Record: return Run<TNoting::Record>(b, revolutions, lanes, run);
    default: return QuietRun(b, revolutions, lanes, run);
    }
}

TLaneKind LanesAvailable()
{
    return X86Lanes();
}

}  // namespace torvel