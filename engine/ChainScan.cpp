#include "ContactScan.h"

#include <cfenv>
#include <cmath>

namespace torvel {

namespace {

// The measure's constants as doubles, for the quick lower bound only.
constexpr double CA = 123.65097060016085562;
constexpr double CL = 0.0072463768115942028985;
constexpr double CT = 0.000013432735576600174625;
constexpr double CC = 0.25;

double Power(double base, std::int32_t exponent)
{
    double result = 1;
    for (std::int32_t i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

}  // namespace

int StepChain(const TChainConstants& c, Extended tolerance, TStepState& state,
              Extended* contactM, std::int64_t* contactT, int capacity)
{
    const Extended o = c.O;
    const Extended twoO = c.TwoO;
    const Extended ab = c.AB;
    const Extended ko = c.KO;
    const std::int64_t k = c.K;
    const std::int64_t limit = c.Limit;
    Extended m = state.M;
    std::int64_t t = state.T;
    int count = 0;
    while (limit > t) {
        m = m + o;
        t = t + 1;
        const Extended d = Round((m + 0.5L) - twoO) - m;
        if (d > twoO) {
            // More than two steps before the next whole revolution: jump to
            // between half a step and two and a half steps before it.
            t = t + k;
            m = ko + m;
        }
        if (tolerance > std::fabs(d) * ab) {
            contactM[count] = m;
            contactT[count] = t;
            if (++count == capacity)
                break;
        }
    }
    state.M = m;
    state.T = t;
    return count;
}

void TChainScan::Prepare(const TChainConstants& c)
{
    FRepeats.Clear();
    FFound.clear();
    FFaulted = false;
    FLinksFactor = 1000 * Power(double(c.J) * CL, FSettings.Weights.Links);
}

// Every contact goes through the repeat table, in scan order: the table
// records each time that is not a repeat, whatever happens to the contact
// afterwards. Of the rest, only a contact inside the fixed bounds is a
// candidate. Most are far outside them, and two cheap lower bounds tell so
// without the arctangent:
//  - the angle is (atan(y) - f) x 10^8 with y near tan f = x. atan is
//    increasing with slope between 1/(1+y^2) and 1/(1+x^2) on [x, y], so
//    y - x bounds the angle from both sides;
//  - the measure grows with the angle, so the measure of the angle's lower
//    bound bounds it from below.
// Both bounds carry margins far wider than every rounding error involved (of
// the extended arithmetic, of atan, and of the doubles used for the bound), so
// a contact they reject would have failed the exact test too.
void TChainScan::Examine(const TChainConstants& c, int count)
{
    const Extended threshold = FSettings.AngleThreshold;
    const Extended limit = FSettings.MeasureLimit;
    const TMeasureWeights& w = FSettings.Weights;
    const bool exact = FSettings.MeasureMayOverflow;
    const Extended x = c.Tangent;
    const Extended onePlusX2 = 1 + x * x;
    constexpr Extended eps = 1e-15L;

    for (int i = 0; i < count; ++i) {
        const std::int64_t t = FBatchT[i];
        if (FRepeats.IsRepeatContact(t))
            continue;
        const Extended m = FBatchM[i];
        const Extended te = static_cast<Extended>(t);
        const Extended y = Round(m * c.AB) / te;
        if (!exact) {
            const Extended diff = y - x;
            if (diff < 0) {
                if (diff < -eps * onePlusX2)
                    continue;  // angle certainly below 0
            } else {
                const Extended onePlusY2 = 1 + y * y;
                if (diff * 1e8L > (threshold * (1 + 1e-12L) + eps * 1e8L) * onePlusY2)
                    continue;  // angle certainly at or above the threshold
                const double angleLow =
                    double(diff) * 1e8 / double(onePlusY2) * (1 - 1e-9) - 1e-6;
                if (angleLow > 0) {
                    const double measureLow = FLinksFactor * Power(angleLow * CA, w.Angle) *
                                              Power(double(t) * CT, w.Time) *
                                              Power(double(Round(m)) * CC, w.Cycles);
                    if (measureLow * (1 - 1e-12) >= double(limit) &&
                        static_cast<Extended>(measureLow * (1 - 1e-12)) >= limit)
                        continue;  // measure certainly at or above the limit
                }
            }
        }
        const Extended angle = (std::atan(y) - c.F) * 1e8L;
        if (!exact && !(angle >= 0 && angle < threshold))
            continue;
        const Extended circle = Round(m);
        const Extended stability = StabilityMeasureOf(w, c.J, angle, te, circle);
        if (!(stability < limit && angle >= 0 && angle < threshold))
            continue;
        // Nothing computed after a fault may be stored.
        if (std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID) != 0) {
            FFaulted = true;
            return;
        }
        FFound.push_back(TContact{c.J, c.Twisted, te, circle, angle, stability});
    }
}

}  // namespace torvel
