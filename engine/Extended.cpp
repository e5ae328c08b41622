#include "Extended.h"

namespace torvel {

double DoubleNotBelow(Extended x)
{
    if (x > DBL_MAX)
        return HUGE_VAL;
    if (x < -DBL_MAX)
        return -DBL_MAX;
    double up = static_cast<double>(x);
    if (static_cast<Extended>(up) < x)
        up = std::nextafter(up, HUGE_VAL);
    return up;
}

}  // namespace torvel
