// Runs of whole revolutions in AVX-512 and AVX2 lanes: eight (or four)
// revolutions side by side, each lane stepped exactly as the portable loop in
// ../RevolutionRuns.cpp steps it, their contacts packed in scan order. Where
// this build has no lanes (TORVEL_X86_LANES 0) the functions run nothing and
// the portable loops do all the work.
#pragma once

#include "../RevolutionRuns.h"
#include "Target.h"

#include <cstdint>

namespace torvel {

#if TORVEL_X86_LANES
// Revolutions noting every contact (Every, Record) eight at a time in
// AVX-512 lanes, for models of one window or two apart; returns the
// revolutions run (0 where the model does not suit them).
std::int64_t WideRun(const TBinadeModel& b, std::int64_t revolutions, TNoting noting, TRevolutionRun& run);
// Quiet revolutions in `lanes` as long as nothing happens in them; returns
// the revolutions run.
std::int64_t QuietLanesRun(const TBinadeModel& b, std::int64_t revolutions, TLaneKind lanes,
                           TRevolutionRun& run);
// The lanes this processor has and the build allows.
TLaneKind X86Lanes();
#else
inline std::int64_t WideRun(const TBinadeModel&, std::int64_t, TNoting, TRevolutionRun&) { return 0; }
inline std::int64_t QuietLanesRun(const TBinadeModel&, std::int64_t, TLaneKind, TRevolutionRun&) { return 0; }
inline TLaneKind X86Lanes() { return TLaneKind::None; }
#endif

}  // namespace torvel
