// Whether this build targets an x86 processor, asked in this one place. The
// rest of the engine asks these macros, never the compiler's own, so a port to
// another processor finds here everything that depends on x86:
//
//   TORVEL_X86        x86-64 or 32-bit x86: the x87 extended format in
//                     hardware, its status word and the SSE one.
//   TORVEL_X86_LANES  the AVX2 and AVX-512 lanes (x86-64 only: the lanes hold
//                     64-bit integers, and a 32-bit build runs the portable
//                     loops, which give the identical results).
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define TORVEL_X86 1
#else
#define TORVEL_X86 0
#endif

// The lanes step the hardware type's bits; a build with the software Extended
// runs the portable loops.
#if defined(__x86_64__) && !defined(TORVEL_SOFT_EXTENDED)
#define TORVEL_X86_LANES 1
#else
#define TORVEL_X86_LANES 0
#endif

// A 32-bit build computes its doubles in SSE2, as x86-64 does: the screens'
// double arithmetic must raise its flags in the SSE status word that
// TSseFlagsKept keeps, not in the x87 one that the scan's faults are read from.
// The program checks at start-up that the processor has SSE2 (MissingBaseline in x86/CpuFeatures.h).
#if defined(__i386__) && !(defined(__SSE2__) && defined(__SSE2_MATH__))
#error "the 32-bit x86 build needs SSE2 for its double arithmetic: compile with -msse2 -mfpmath=sse"
#endif
