// Searches for hard-to-round arguments of sine, cosine and arctangent: those
// whose exact value lies closest to a midpoint between two neighbouring
// Extended values, measured with MPFR at 320 bits. Not a test: its output
// (hexadecimal arguments and their distance to the midpoint in ulps, as a
// power of two) was pasted into tst_extended_math.cpp's table of hard cases.
//
// Two sources of candidates:
// - constructed: for small x, x - sin x ~ x^3/6, x - atan x ~ x^3/3 and
//   1 - cos x ~ x^2/2; choosing the significand M so that this term equals
//   k + 1/2 units of the result's last place puts the result within about
//   2^-60 ulp of a midpoint, nearer than the 128-bit evaluation can decide;
// - random: uniform significands over the ranges the scan uses, keeping the
//   closest few.
//
// Run: build/tests/engine/hard_cases [random samples per function]
#define MPFR_USE_INTMAX_T 1
#include <cstdint>
#include <mpfr.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

enum Function { Sin, Cos, Atan };
const char* const Names[] = {"sin", "cos", "atan"};

// x = m 2^(e - 63).
struct Candidate {
    Function f;
    std::uint64_t m;
    int e;
    double log2Distance;
};

// log2 of |frac(y / ulp) - 1/2| for y = f(x) exactly (to 320 bits).
double Log2Distance(Function f, std::uint64_t m, int e)
{
    mpfr_t x, y, t;
    mpfr_inits2(320, x, y, t, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_uj_2exp(x, m, e - 63, MPFR_RNDN);
    if (f == Sin)
        mpfr_sin(y, x, MPFR_RNDN);
    else if (f == Cos)
        mpfr_cos(y, x, MPFR_RNDN);
    else
        mpfr_atan(y, x, MPFR_RNDN);
    // y = 0.1xxx 2^ey: the Extended's last place is 2^(ey - 64).
    mpfr_mul_2si(t, y, 64 - mpfr_get_exp(y), MPFR_RNDN);
    mpfr_frac(t, t, MPFR_RNDN);
    mpfr_sub_d(t, t, 0.5, MPFR_RNDN);
    mpfr_abs(t, t, MPFR_RNDN);
    long exponent = 0;
    const double d = mpfr_get_d_2exp(&exponent, t, MPFR_RNDN);
    mpfr_clears(x, y, t, static_cast<mpfr_ptr>(nullptr));
    return d == 0 ? -1000 : static_cast<double>(exponent) + std::log2(d);
}

void Print(const Candidate& c)
{
    std::printf("%-4s 0x%016" PRIX64 "p%+d  2^%.1f\n", Names[c.f], c.m, c.e - 63, c.log2Distance);
}

// The significands near the root of M^power x 2^shift / divisor = k + 1/2.
void Constructed(Function f, int power, int divisor, int e)
{
    const int shift = power == 3 ? 2 * e - 126 : 2 * e - 62;
    for (int k = 0; k < 16; ++k) {
        mpfr_t r;
        mpfr_init2(r, 200);
        mpfr_set_d(r, (k + 0.5) * divisor, MPFR_RNDN);
        mpfr_mul_2si(r, r, -shift, MPFR_RNDN);
        mpfr_rootn_ui(r, r, static_cast<unsigned long>(power), MPFR_RNDN);
        mpfr_round(r, r);
        if (mpfr_cmp_ui_2exp(r, 1, 64) >= 0) {
            mpfr_clear(r);
            continue;
        }
        const std::uint64_t m0 = mpfr_get_uj(r, MPFR_RNDN);
        mpfr_clear(r);
        if (m0 < (std::uint64_t{1} << 63))
            continue;
        for (std::uint64_t m = m0 - 1; m <= m0 + 1; ++m) {
            if (m < (std::uint64_t{1} << 63))
                continue;
            const Candidate c{f, m, e, Log2Distance(f, m, e)};
            if (c.log2Distance < -50)
                Print(c);
        }
    }
}

void Random(Function f, double low, double high, int samples)
{
    std::mt19937_64 random(20261218 + f);
    std::vector<Candidate> best;
    for (int i = 0; i < samples; ++i) {
        const double x = low + (high - low) * std::uniform_real_distribution<double>(0, 1)(random);
        int e = 0;
        std::frexp(x, &e);
        const std::uint64_t m = random() | (std::uint64_t{1} << 63);
        if (std::ldexp(static_cast<double>(m), e - 64) > high)
            continue;
        const Candidate c{f, m, e - 1, Log2Distance(f, m, e - 1)};
        best.push_back(c);
        std::sort(best.begin(), best.end(),
                  [](const Candidate& a, const Candidate& b) { return a.log2Distance < b.log2Distance; });
        if (best.size() > 4)
            best.pop_back();
    }
    for (const Candidate& c : best)
        Print(c);
}

}  // namespace

int main(int argc, char** argv)
{
    const int samples = argc > 1 ? std::atoi(argv[1]) : 200000;
    for (int e = -33; e <= -30; ++e) {
        Constructed(Sin, 3, 6, e);
        Constructed(Atan, 3, 3, e);
        Constructed(Cos, 2, 2, e);
    }
    Random(Sin, 0.39, 1.31, samples);
    Random(Cos, 0.39, 1.31, samples);
    Random(Atan, 0.5, 3.75, samples);
    return 0;
}
