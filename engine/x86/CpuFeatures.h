// What the x86 processor offers, asked once through the compiler's own
// feature test, and the build's cap on the vector instructions the engine
// may choose (CMake option TORVEL_VECTOR_LEVEL: 2 AVX-512, 1 AVX2 at most,
// 0 neither), to run and time the code a processor without them runs.
// Included only through ../CpuFeatures.h, on x86.
#pragma once

#include "Target.h"

#ifndef TORVEL_VECTOR_LEVEL
#define TORVEL_VECTOR_LEVEL 2
#endif

namespace torvel {

inline bool CpuHasAvx512()
{
    __builtin_cpu_init();
    return TORVEL_X86_LANES && TORVEL_VECTOR_LEVEL >= 2 && __builtin_cpu_supports("avx512f");
}

inline bool CpuHasAvx2()
{
    __builtin_cpu_init();
    return TORVEL_X86_LANES && TORVEL_VECTOR_LEVEL >= 1 && __builtin_cpu_supports("avx2");
}

// What the processor lacks of the instructions every x86 build is compiled
// for (SSE2, always there on x86-64), as a sentence; nullptr when it has them.
inline const char* MissingBaseline()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") ? nullptr
                                          : "this processor has no SSE2, which this build of the program needs";
}

}  // namespace torvel

// One copy of a function per vector width, chosen when the program loads.
// ThreadSanitizer cannot run code chosen that way (the choice runs before it
// is set up), so its builds define TORVEL_NO_VECTOR_CLONES and get one copy.
#if defined(TORVEL_NO_VECTOR_CLONES) || TORVEL_VECTOR_LEVEL == 0 || !TORVEL_X86_LANES
#define TORVEL_VECTOR_CLONES
#elif TORVEL_VECTOR_LEVEL == 1
#define TORVEL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TORVEL_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
