#include "ReferenceScan.h"

#include "HardwareExtended.h"
#include "math/ExtendedMath.h"

#include <cfenv>
#include <cmath>

namespace {

long double RoundE(long double x)
{
    return static_cast<long double>(std::llrint(x));
}

constexpr int Faults = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;

// The flags raised once `value` has been computed (the empty statement keeps
// the compiler from moving the computation past the test).
template <class T>
int FaultsAfter(T& value)
{
    asm volatile("" : "+m"(value));
    return std::fetestexcept(Faults);
}

// The ordered comparisons a < b and a <= b. With a NaN on either side they
// are false and the extended comparison raises the invalid-operation fault;
// `fault` records it (some compilers use the quiet comparison instruction,
// so the flags alone would not tell).
bool Lt(long double a, long double b, int& fault)
{
    if (std::isunordered(a, b)) {
        fault = FE_INVALID;
        return false;
    }
    return a < b;
}

bool Le(long double a, long double b, int& fault)
{
    if (std::isunordered(a, b)) {
        fault = FE_INVALID;
        return false;
    }
    return a <= b;
}

long double ContactTimes[201];
int ContactTimeCount = 0;

bool IsRepeatContact(long double x)
{
    for (int i = 1; i <= 200 && i <= ContactTimeCount; ++i) {
        long double r = x / ContactTimes[i];
        // Taking 1 from a value of 1 or more is exact, and so is taking its
        // whole part but one at once (both are multiples of its last place):
        // the same r as that many single steps, without their time.
        while (r > 0.0001L) {
            const long double whole = std::floor(r) - 1;
            r = whole >= 1 ? r - whole : r - 1;
        }
        if (std::fabs(r) < 1e-11L)
            return true;
    }
    ContactTimeCount = ContactTimeCount + 1;
    if (ContactTimeCount <= 200)
        ContactTimes[ContactTimeCount] = x;
    return false;
}

// Stops at the first product that faults.
long double Measure(const TReferenceSettings& s, long double x1, long double x2, long double x3,
                    long double x4)
{
    const long double CA = 123.65097060016085562L;
    const long double CL = 0.0072463768115942028985L;
    const long double CT = 0.000013432735576600174625L;
    long double S = 1000;
    for (int i = 0; i < s.angleWeight; ++i) { S = (S * x2) * CA; if (FaultsAfter(S)) return S; }
    for (int i = 0; i < s.linksWeight; ++i) { S = (S * x1) * CL; if (FaultsAfter(S)) return S; }
    for (int i = 0; i < s.timeWeight; ++i) { S = (S * x3) * CT; if (FaultsAfter(S)) return S; }
    for (int i = 0; i < s.cyclesWeight; ++i) { S = (S * x4) * 0.25L; if (FaultsAfter(S)) return S; }
    return S;
}

}  // namespace

const TReferenceFunctions CorrectlyRounded{torvel::Sin, torvel::Cos, torvel::Atan};

TReferenceEvents ReferenceCalculate(const TReferenceSettings& s, TBestList& list,
                                    const TReferenceFunctions& functions)
{
    TReferenceEvents events;
    std::feclearexcept(FE_ALL_EXCEPT);
    // Records the first fault, if one has been raised, and ends the scan.
#define STOP_AT_FAULT(value)                                 \
    if (const int raised = FaultsAfter(value); raised != 0) { \
        events.fault = raised;                               \
        return events;                                       \
    }
    // The same for a comparison's fault.
    int compared = 0;
#define STOP_AT_COMPARISON_FAULT()   \
    if (compared != 0) {             \
        events.fault = compared;     \
        return events;               \
    }
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int pass = 1; pass <= 2; ++pass) {
        if (s.last < s.first)
            continue;
        for (int j = s.first; j <= s.last; ++j) {
            const long double a = j - 1, b = j + 1;
            const long double w = pass == 1 ? a : b;
            const long double f = pass == 1 ? ((0.5L / a) + 0.25L) * pi : (0.25L - (0.5L / b)) * pi;
            const long double tangent = ToHardware(functions.sin(f)) / ToHardware(functions.cos(f));
            const long double ab = a * b;
            const long double o = tangent / ab;
            long double t = 0, m = 0;
            ContactTimeCount = 0;
            const long double L = static_cast<long double>(s.revs * j);
            while (L > t) {
                m = m + o;
                t = t + 1;
                const long double R = RoundE((m + 0.5L) - 2 * o);
                const long double d = R - m;
                if (d > 2 * o) {
                    long long k = std::llrint(1 / o) - 4;
                    if (k < 1) k = 0;
                    t = t + static_cast<long double>(k);
                    m = (static_cast<long double>(k) * o) + m;
                }
                // Within the settings the engine accepts, nothing in a step
                // but this comparison can fault.
                const bool isContact = Lt(std::fabs(d) * ab, s.tolerance, compared);
                STOP_AT_COMPARISON_FAULT();
                if (!isContact)
                    continue;
                ++events.contacts;
                if (IsRepeatContact(t)) {
                    ++events.repeatsDropped;
                    continue;
                }
                const long double A = (ToHardware(functions.atan(RoundE(m * ab) / t)) - f) * 1e8L;
                long double S = Measure(s, j, A, t, RoundE(m));
                STOP_AT_FAULT(S);
                bool duplicate = false;
                for (int i = 0; i < list.Count(); ++i) {
                    const bool same = Lt(std::fabs(A - ToHardware(list.Items(i).CollAngle)), std::fabs(A * 1e-7L), compared);
                    STOP_AT_COMPARISON_FAULT();
                    if (same) {
                        duplicate = true;
                        break;
                    }
                }
                if (duplicate) {
                    // Counting is no part of the scan: its comparison may not
                    // leave a flag behind.
                    std::fexcept_t flags;
                    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
                    bool counted = S < s.limit && A >= 0 && A < s.threshold;
                    FaultsAfter(counted);
                    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
                    if (counted)
                        ++events.duplicatesDropped;
                    continue;
                }
                bool acceptable = Lt(S, s.limit, compared) && Le(0, A, compared) && Lt(A, s.threshold, compared);
                STOP_AT_COMPARISON_FAULT();
                int p = -1;
                for (int i = 0; i < list.Count(); ++i) {
                    const bool larger = Lt(std::fabs(S), std::fabs(ToHardware(list.Items(i).Stability)), compared);
                    STOP_AT_COMPARISON_FAULT();
                    if (larger) {
                        p = i;
                        break;
                    }
                }
                if (p < 0 && list.Count() == s.capacity)
                    acceptable = false;
                if (!acceptable)
                    continue;
                if (list.Count() == s.capacity) {
                    list.Delete(list.Count() - 1);
                    ++events.displaced;
                }
                if (p < 0)
                    list.AddBest(j, FromHardware(w), FromHardware(t), FromHardware(RoundE(m)), FromHardware(std::fabs(A)),
                                 FromHardware(S));
                else
                    list.InsertBest(p, j, FromHardware(w), FromHardware(t), FromHardware(RoundE(m)),
                                    FromHardware(std::fabs(A)), FromHardware(S));
            }
        }
    }
#undef STOP_AT_FAULT
#undef STOP_AT_COMPARISON_FAULT
    return events;
}
