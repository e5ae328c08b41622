#include "SoftExtended.h"

namespace torvel {

constinit thread_local unsigned TSoftFlags::FWord = 0;

namespace soft_detail {
// Only ever reached while the compiler evaluates a constant, where their being
// no constexpr functions is the point; at run time nothing calls them.
void FaultInConstantExpression() {}
void LongDoubleConstantHalfwayBetweenExtendedNumbers() {}
}  // namespace soft_detail

}  // namespace torvel
