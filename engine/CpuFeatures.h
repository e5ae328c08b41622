// Which vector instructions the engine may use, and whether the processor
// has what the build was compiled for. On x86 the answers come from
// x86/CpuFeatures.h; everywhere else there are no lanes, and the portable
// loops, which give the identical results, run.
#pragma once

#include "x86/Target.h"

#if TORVEL_X86
#include "x86/CpuFeatures.h"
#else
namespace torvel {

inline bool CpuHasAvx512() { return false; }
inline bool CpuHasAvx2() { return false; }
inline const char* MissingBaseline() { return nullptr; }

}  // namespace torvel
#define TORVEL_VECTOR_CLONES
#endif
