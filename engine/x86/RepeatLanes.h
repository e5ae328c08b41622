// The repeat filter's divisibility test in AVX2 and AVX-512 lanes: whether
// any of the first n entries (n a multiple of 16, the arrays aligned to 64
// bytes) divides t, exactly as the portable loop in ../RepeatTable.cpp
// answers. Call them only where CpuHasAvx2 or CpuHasAvx512 says so.
#pragma once

#include "Target.h"

#include <cstdint>

#if TORVEL_X86_LANES
namespace torvel {

bool AnyDividesAvx2(std::uint32_t t, const std::uint32_t* inverse, const std::uint32_t* shift,
                    const std::uint32_t* shiftBack, const std::uint32_t* limit, int n);
bool AnyDividesAvx512(std::uint32_t t, const std::uint32_t* inverse, const std::uint32_t* shift,
                      const std::uint32_t* shiftBack, const std::uint32_t* limit, int n);

}  // namespace torvel
#endif
