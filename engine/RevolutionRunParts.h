// The pieces the runs of revolutions share between the portable loops
// (RevolutionRuns.cpp) and the vector lanes (x86/RevolutionLanes.cpp): where
// a run stands, and the batch as a loop sees it. Internal to those two.
#pragma once

#include "RevolutionRuns.h"

#include <cstdint>

namespace torvel::runs {

// Where a run stands: the next revolution's skip step place z, the first
// window's time and position (less z).
struct TCursor {
    std::int64_t Z;
    std::int64_t When;
    std::uint64_t At;
};

inline std::uint64_t FirstAt(const TBinadeModel& b)
{
    return std::uint64_t(b.Base + b.FirstWindowStep * b.O);
}

inline TCursor CursorOf(const TBinadeModel& b, const TRevolutionRun& run)
{
    return {run.Z, run.T + b.FirstWindowStep, (run.N << b.F) + FirstAt(b)};
}

inline void Finish(const TBinadeModel& b, const TCursor& at, std::int64_t done, TRevolutionRun& run)
{
    const std::int64_t t = at.When - b.FirstWindowStep;
    run.N = (at.At - FirstAt(b)) >> b.F;
    run.Z = at.Z;
    run.Steps += (t - run.T) - done * b.K;
    run.T = t;
}

// round(m x ab) of the contacts of the revolution from n: every contact lies
// within half a revolution of n + 1, and whole numbers below 2^53 multiply
// exactly.
inline double RabOf(const TBinadeModel& b, std::uint64_t at)
{
    return static_cast<double>(((at - FirstAt(b)) >> b.F) + 1) * b.AB;
}

// The batch as a loop sees it, in locals of the loop (so that no store to
// its arrays makes the compiler read the rest again).
struct TOutput {
    Extended* __restrict M;
    std::int64_t* __restrict T;
    double* __restrict Rab;
    std::int64_t* __restrict Times;
    int Room;
    int Found;
    int Candidates;
    std::int64_t CandidateLow;
    std::uint64_t CandidateSpan;

    TOutput(const TRevolutionRun& run, TNoting noting)
        : M(run.Out.M), T(run.Out.T), Rab(run.Out.RoundMAB), Times(run.Out.Times),
          Room(noting == TNoting::Record ? run.Out.TimesRoom : run.Out.Room), Found(run.Found),
          Candidates(run.Candidates), CandidateLow(run.CandidateLow), CandidateSpan(run.CandidateSpan)
    {
    }
    void Into(TRevolutionRun& run) const
    {
        run.Found = Found;
        run.Candidates = Candidates;
    }
    void Candidate(std::uint64_t m, int e, std::int64_t t, double rab)
    {
        StoreOnGrid(M + Candidates, m, e);
        T[Candidates] = t;
        Rab[Candidates] = rab;
        ++Candidates;
    }
};

// The first window's z for the candidates of window i is K - i O, with
// K = WindowStart + CandidateLow: z - K + i O in [0, span] puts the step's q
// in the candidates' window.
struct TQuietWindow {
    std::int64_t K;
    std::uint64_t Span;
    std::int64_t TieAt;  // the z whose next revolution starts at O - 1: a tie ends it
};

inline TQuietWindow QuietWindow(const TBinadeModel& b, const TRevolutionRun& run)
{
    std::int64_t tieAt = b.O - 1 - b.Delta;
    if (tieAt < 0)
        tieAt += b.O;
    return {b.WindowStart + run.CandidateLow, run.CandidateSpan, tieAt};
}

// A revolution from whole revolutions n and skip place z at time t that
// holds a candidate: notes the steps of the windows that hold one (and are
}  // namespace torvel::runs
