// Correctly rounded sine, cosine and arctangent of an Extended in integer
// fixed-point arithmetic (Ziv's method).
//
// Each function is evaluated at 128 bits (2 limbs) with an error bound E
// proved below; the result is accepted when the interval [v - E, v + E]
// rounds to one Extended (rounding to nearest is monotonic, so every value in
// the interval, the exact one included, rounds to it). Otherwise the same
// evaluation runs at 4, then 8 limbs. For a nonzero rational argument the
// exact sine, cosine and arctangent are transcendental (Lindemann-Weierstrass),
// so they never lie on a midpoint between two Extended values and a precise
// enough level always decides. The 8-limb level has an error below 2^-500
// against results of at least 2^-66 here (the cosine of the Extended nearest
// pi/2), whose last place is at least 2^-129: for it to fail, a result would
// have to lie within 2^-370 of an ulp of a midpoint, while among the 2^64
// arguments of a binade the closest one is expected near 2^-64 of an ulp (and
// the hardest cases searched for by the tests lie far above 2^-100). A
// failure at 8 limbs is thrown as EInvalidOp rather than answered wrongly.
//
// Reductions: sin and cos of x = a + h with a = i/64 from a table and
// 0 <= h < 2^-6; atan of x <= 1 as atan(c) + atan(z), z = (x - c)/(1 + c x),
// and of x > 1 as pi/2 - atan(c) - atan(z), z = (1 - c x)/(x + c), with
// c = i/128 from a table chosen so that 0 <= z < 2^-7. Every quantity stays
// non-negative, so unsigned fixed point serves throughout. The tables and
// series coefficients are computed once, at first use, by the same integer
// arithmetic at 9 limbs (see BuildMaster).
#include "ExtendedMath.h"

#include "ExtendedParts.h"
#include "ExtendedMathLevels.h"
#include "FixedPoint.h"

#include <array>
#include <bit>
#include <memory>

namespace torvel::math {
namespace {

constexpr int SinTableSize = 101;   // sin, cos of i/64 for i = 0..100 (64 x pi/2 < 101)
constexpr int AtanTableSize = 129;  // atan of i/128 for i = 0..128
constexpr int MaxCoefficients = 80;
constexpr int MasterLimbs = 9;

// The proved bound of each level's evaluation is below 11 units of its last
// place (see SinCosAt and AtanAt); the test uses a wider one.
constexpr std::uint64_t ErrorUnits = 32;

// The bits of the Extended nearest pi/2.
constexpr std::uint64_t HalfPiSignificand = 0xC90FDAA22168C235u;
constexpr std::uint32_t HalfPiExponent = BiasedOne;  // pi/2 lies in [1, 2)

// A lower bound of log2(n!): the sum of floor(log2 k).
constexpr int Log2FactorialFloor(int n)
{
    int sum = 0;
    for (int k = 2; k <= n; ++k) {
        int bits = 0;
        while ((2 << bits) <= k)
            ++bits;
        sum += bits;
    }
    return sum;
}

// The last exponent n (stepping by 2 from `first`) a series needs whose terms
// are at most |t|^n / n! with |t| < 2^-a, so that the first term left off,
// and with it the alternating tail, stays below 2^-F. `factorial` false for
// terms t^n / n (the arctangent's), whose divisor is at least 1.
constexpr int LastExponent(int a, int F, int first, bool factorial)
{
    int n = first;
    while (a * (n + 2) + (factorial ? Log2FactorialFloor(n + 2) : 0) < F)
        n += 2;
    return n;
}

template <int N>
struct TLevel {
    static constexpr int F = TFix<N>::F;
    // sin h: h (1 - u/3! + u^2/5! - ...), cos h: 1 - u/2! + ..., u = h^2, h < 2^-6.
    static constexpr int SinTerms = (LastExponent(6, F, 1, true) - 1) / 2 + 1;
    static constexpr int CosTerms = LastExponent(6, F, 0, true) / 2 + 1;
    // atan z: z (1 - u/3 + u^2/5 - ...), z < 2^-7.
    static constexpr int AtanTerms = (LastExponent(7, F, 1, false) - 1) / 2 + 1;
    static_assert(SinTerms <= MaxCoefficients && CosTerms <= MaxCoefficients && AtanTerms <= MaxCoefficients);

    std::array<TFix<N>, SinTableSize> SinA, CosA;
    std::array<TFix<N>, AtanTableSize> AtanA;
    TFix<N> HalfPi;
    std::array<TFix<N>, MaxCoefficients> SinCoef, CosCoef, AtanCoef;
};

// The alternating series c0 - u (c1 - u (c2 - ...)) in the nested form: with
// u <= 1 and c(j+1) u <= c(j) every partial value is non-negative. Each step
// adds at most the coefficient's error plus 1 unit; with u < 2^-12 an earlier
// error reaches the result divided by 2^12 per step.
template <int N>
TFix<N> NestedSeries(const TFix<N>* c, int count, const TFix<N>& u)
{
    TFix<N> t = c[count - 1];
    for (int j = count - 2; j >= 0; --j)
        t = c[j] - Mul(u, t);
    return t;
}

// 1/n! for n = 0..count-1: each floor((1/(n-1)!)/n), error below 2 units.
template <int N>
void InverseFactorials(TFix<N>* out, int count)
{
    out[0] = FromWhole<N>(1);
    for (int n = 1; n < count; ++n)
        out[n] = DivWhole(out[n - 1], static_cast<std::uint64_t>(n));
}

// sin a and cos a for 0 <= a < 2 at the master precision, by their Taylor
// series summed term by term: the terms a^n/n! each come from the one before
// (times a^2/((n-1) n), a factor below 1 from n = 3 on, at most 2 for n = 2),
// so their errors stay within 3 units; positive and negative terms are summed
// apart (each sum below cosh 2 < 4) and subtracted once. Well below 2^9 units
// over the 140 terms of 576 bits.
template <int N>
void TaylorSinCos(const TFix<N>& a, TFix<N>& sinA, TFix<N>& cosA)
{
    const TFix<N> u = Mul(a, a);
    TFix<N> sinPlus = a, sinMinus{}, cosPlus = FromWhole<N>(1), cosMinus{};
    TFix<N> sinTerm = a, cosTerm = FromWhole<N>(1);
    for (int n = 2; !IsZero(sinTerm) || !IsZero(cosTerm); n += 2) {
        const bool negative = (n / 2) % 2 == 1;
        cosTerm = DivWhole(Mul(cosTerm, u), static_cast<std::uint64_t>((n - 1) * n));
        sinTerm = DivWhole(Mul(sinTerm, u), static_cast<std::uint64_t>(n * (n + 1)));
        (negative ? cosMinus : cosPlus) = (negative ? cosMinus : cosPlus) + cosTerm;
        (negative ? sinMinus : sinPlus) = (negative ? sinMinus : sinPlus) + sinTerm;
    }
    sinA = sinPlus - sinMinus;
    cosA = cosPlus - cosMinus;
}

// atan y for 0 <= y < 2^-7 by its series, at any precision.
template <int N>
TFix<N> SmallAtan(const TFix<N>& y, const TFix<N>* coefficients, int count)
{
    return Mul(y, NestedSeries(coefficients, count, Mul(y, y)));
}

template <int N>
void AtanCoefficients(TFix<N>* out, int count)
{
    for (int j = 0; j < count; ++j)
        out[j] = DivWhole(FromWhole<N>(1), static_cast<std::uint64_t>(2 * j + 1));
}

// The tables at 9 limbs (574 fraction bits), from which every level takes
// its own rounded to nearest. Their errors stay below 2^16 units of 2^-574,
// far below half a unit of the widest level (2^-510): each level's table
// entries are within 1 unit of its own last place.
struct TMaster {
    using Fix = TFix<MasterLimbs>;
    std::array<Fix, SinTableSize> SinA, CosA;
    std::array<Fix, AtanTableSize> AtanA;
    Fix HalfPi;
};

// atan(i/128) = the sum over m = 1..i of atan(128 / (16384 + m (m - 1))),
// each term's argument at most 2^-7 (the difference formula for
// atan(m/128) - atan((m-1)/128)); each term within 2^8 units (its argument
// within 2^7 from the division), 128 terms within 2^15.
std::unique_ptr<TMaster> BuildMaster()
{
    using Fix = TMaster::Fix;
    constexpr int F = Fix::F;
    auto master = std::make_unique<TMaster>();
    for (int i = 0; i < SinTableSize; ++i)
        TaylorSinCos(FromShifted<MasterLimbs>(static_cast<std::uint64_t>(i), F - 6), master->SinA[i],
                     master->CosA[i]);
    constexpr int atanTerms = (LastExponent(7, F, 1, false) - 1) / 2 + 1;
    std::array<Fix, atanTerms> coefficients;
    AtanCoefficients(coefficients.data(), atanTerms);
    Fix sum{};
    master->AtanA[0] = sum;
    for (int m = 1; m < AtanTableSize; ++m) {
        const std::uint64_t divisor = 16384 + static_cast<std::uint64_t>(m) * static_cast<std::uint64_t>(m - 1);
        const Fix y = ShiftLeft(DivWhole(FromWhole<MasterLimbs>(1), divisor), 7);
        sum = sum + SmallAtan(y, coefficients.data(), atanTerms);
        master->AtanA[m] = sum;
    }
    master->HalfPi = sum + sum;  // 2 atan(1), from the table just summed in fixed point
    return master;
}

template <int N>
void BuildLevel(const TMaster& master, TLevel<N>& level)
{
    for (int i = 0; i < SinTableSize; ++i) {
        level.SinA[i] = Narrow<N>(master.SinA[i]);
        level.CosA[i] = Narrow<N>(master.CosA[i]);
    }
    for (int i = 0; i < AtanTableSize; ++i)
        level.AtanA[i] = Narrow<N>(master.AtanA[i]);
    level.HalfPi = Narrow<N>(master.HalfPi);
    std::array<TFix<N>, 2 * MaxCoefficients + 1> factorials;
    constexpr int sinTerms = TLevel<N>::SinTerms, cosTerms = TLevel<N>::CosTerms;
    InverseFactorials(factorials.data(), 2 * (sinTerms > cosTerms ? sinTerms : cosTerms) + 1);
    for (int j = 0; j < TLevel<N>::SinTerms; ++j)
        level.SinCoef[j] = factorials[2 * j + 1];
    for (int j = 0; j < TLevel<N>::CosTerms; ++j)
        level.CosCoef[j] = factorials[2 * j];
    AtanCoefficients(level.AtanCoef.data(), TLevel<N>::AtanTerms);
}

struct TTables {
    TLevel<2> L2;
    TLevel<4> L4;
    TLevel<8> L8;

    template <int N>
    const TLevel<N>& Level() const
    {
        if constexpr (N == 2)
            return L2;
        else if constexpr (N == 4)
            return L4;
        else
            return L8;
    }
};

// Built once, on the first call from any thread (a few milliseconds).
const TTables& Tables()
{
    static const std::unique_ptr<const TTables> tables = [] {
        const std::unique_ptr<TMaster> master = BuildMaster();
        auto built = std::make_unique<TTables>();
        BuildLevel(*master, built->L2);
        BuildLevel(*master, built->L4);
        BuildLevel(*master, built->L8);
        return std::unique_ptr<const TTables>(std::move(built));
    }();
    return *tables;
}

// n / d for 0 <= n < 4 and 1 <= d < 4, with 0 <= n/d - q < 3 units.
//
// R = r / 2^64 with r = floor(2^126 / (top + 1)), top = floor(d 2^62) the
// top limb of d, satisfies R <= 1/d and 1 - R d <= 2^-61. q0 = floor(n R)
// <= n/d. A correction forms the residual e = n - ceil(q d) <= n - q d
// (clamped at 0: q is then within 1 unit) and adds floor(e R) <= (n/d - q),
// so q never passes n/d, and the gap g = n/d - q (in units) becomes at most
// g 2^-61 + 2. From g0 <= 2^(F-59) + 1, k corrections with
// 61 k >= F - 58 leave g < 3.
template <int N>
TFix<N> Divide(const TFix<N>& n, const TFix<N>& d)
{
    constexpr int F = TFix<N>::F;
    constexpr int corrections = (F - 58 + 60) / 61;
    const std::uint64_t top = d.W[N - 1];
    const std::uint64_t r = top == ~std::uint64_t{0} ? std::uint64_t{1} << 62
                                                     : Divide128(std::uint64_t{1} << 62, 0, top + 1);
    TFix<N> q = MulScaled64(n, r);
    TFix<N> unit;
    unit.W[0] = 1;
    for (int k = 0; k < corrections; ++k) {
        bool inexact = false;
        TFix<N> product = Mul(q, d, &inexact);
        if (inexact)
            product = product + unit;
        if (!(product < n))
            break;
        q = q + MulScaled64(n - product, r);
    }
    return q;
}

// The argument of an evaluation: x = M 2^(E - 63), M's top bit set.
struct TArg {
    std::uint64_t M = 0;
    int E = 0;
};

// A value and its sign, before the rounding test.
template <int N>
struct TApprox {
    TFix<N> Magnitude;
    bool Negative = false;
};

// sin x and cos x, 2^-40 <= x <= the Extended nearest pi/2, with errors below
// 11 units: x = a + h exactly (x's last bit lies above 2^-104); u = h^2 within
// 1 unit; the coefficients within 2 units, so each nested step within 4
// units; sin h = h T within 2.1 units and cos h within 5.1 units, the series'
// tails below 1 unit included; the table entries within 1 unit. Then
// sin a cos h + cos a sin h is within 5.1 + 1 + 1 + 2.1 + 1/64 + 1 < 11, and
// cos a cos h - sin a sin h the same.
template <int N>
TApprox<N> SinCosAt(const TArg& x, bool cosine)
{
    constexpr int F = TFix<N>::F;
    const TLevel<N>& level = Tables().Level<N>();
    TFix<N> h = FromShifted<N>(x.M, x.E - 63 + F);
    const int i = static_cast<int>(h.W[N - 1] >> 56);  // floor(64 x)
    h.W[N - 1] &= (std::uint64_t{1} << 56) - 1;
    const TFix<N> u = Mul(h, h);
    const TFix<N> sinH = Mul(h, NestedSeries(level.SinCoef.data(), TLevel<N>::SinTerms, u));
    const TFix<N> cosH = NestedSeries(level.CosCoef.data(), TLevel<N>::CosTerms, u);
    if (!cosine)
        return {Mul(level.SinA[i], cosH) + Mul(level.CosA[i], sinH), false};
    const TFix<N> p = Mul(level.CosA[i], cosH);
    const TFix<N> q = Mul(level.SinA[i], sinH);
    if (q < p)
        return {p - q, false};
    return {q - p, true};
}

// atan x, 2^-40 <= x < 2^66, with errors below 8 units: z within 3 units (the
// division; for x > 1 the division's 3 units times 2^-E plus 1 for the
// shift); u = z^2 within 1.05 units; each nested step within 3.1 units; the
// series z T within 5.1 units, its tail included; plus 1 unit for each table
// entry and pi/2.
template <int N>
TApprox<N> AtanAt(const TArg& x)
{
    constexpr int F = TFix<N>::F;
    const TLevel<N>& level = Tables().Level<N>();
    const TFix<N> one = FromWhole<N>(1);
    const bool atMostOne = x.E < 0 || (x.E == 0 && x.M == std::uint64_t{1} << 63);
    TFix<N> z;
    int i = 0;
    if (atMostOne) {
        const TFix<N> v = FromShifted<N>(x.M, x.E - 63 + F);  // exact: its last bit lies above 2^-104
        i = static_cast<int>(v.W[N - 1] >> 55);               // floor(128 x)
        const TFix<N> c = FromShifted<N>(static_cast<std::uint64_t>(i), F - 7);
        // c x = i (x / 128), exact: x's 23 lowest bits here are zero.
        z = Divide(v - c, one + MulWhole(ShiftRight(v, 7), static_cast<std::uint64_t>(i)));
    } else {
        // c = floor(128 / x) / 128 <= 1/x, so 1 - c x >= 0; both sides of the
        // quotient divided by 2^E keep the divisor in [1, 2 + 2^-7).
        // i = floor(2^(70 - E) / M), below 2^(8 - E); none from 2^8 on.
        if (x.E < 7)
            i = static_cast<int>(Divide128(std::uint64_t{1} << (6 - x.E), 0, x.M));
        else if (x.E == 7)
            i = static_cast<int>(Divide128(0, std::uint64_t{1} << 63, x.M));
        TFix<N> n = one;
        TFix<N> d = FromShifted<N>(x.M, F - 63);
        if (i != 0) {  // only when x < 2^8
            n = n - MulWhole(FromShifted<N>(x.M, x.E - 70 + F), static_cast<std::uint64_t>(i));
            d = d + FromShifted<N>(static_cast<std::uint64_t>(i), F - 7 - x.E);
        }
        z = ShiftRight(Divide(n, d), x.E);
    }
    const TFix<N> series = SmallAtan(z, level.AtanCoef.data(), TLevel<N>::AtanTerms);
    if (atMostOne)
        return {level.AtanA[i] + series, false};
    return {level.HalfPi - level.AtanA[i] - series, false};
}

// Rounds the exact value X 2^-F to the nearest Extended, ties to even.
// False when X has fewer than 64 significant bits (too small for this level).
template <int N>
bool RoundToExtended(const TFix<N>& x, TExtendedBits& out)
{
    int top = -1;
    for (int i = N - 1; i >= 0 && top < 0; --i) {
        if (x.W[i] != 0)
            top = 64 * i + 63 - std::countl_zero(x.W[i]);
    }
    if (top < 63)
        return false;
    const int shift = top - 63;
    const int limb = shift / 64, bit = shift % 64;
    std::uint64_t significand = x.W[limb] >> bit;
    if (bit != 0)
        significand |= x.W[limb + 1] << (64 - bit);
    if (shift > 0) {
        const int half = shift - 1;
        const bool halfSet = ((x.W[half / 64] >> (half % 64)) & 1) != 0;
        std::uint64_t below = x.W[half / 64] & ((std::uint64_t{1} << (half % 64)) - 1);
        for (int i = 0; i < half / 64; ++i)
            below |= x.W[i];
        if (halfSet && (below != 0 || (significand & 1) != 0)) {
            ++significand;
            if (significand == 0) {
                significand = std::uint64_t{1} << 63;
                ++top;
            }
        }
    }
    out.Significand = significand;
    out.BiasedExponent = static_cast<std::uint32_t>(static_cast<int>(BiasedOne) + top - TFix<N>::F);
    return true;
}

// The rounding test: the value within ErrorUnits of the approximation rounds
// to one Extended, or the level cannot decide.
template <int N>
bool Decide(const TApprox<N>& v, TExtendedBits& out)
{
    TFix<N> error;
    error.W[0] = ErrorUnits;
    if (v.Magnitude < error)
        return false;
    TExtendedBits low, high;
    if (!RoundToExtended(v.Magnitude - error, low) || !RoundToExtended(v.Magnitude + error, high))
        return false;
    if (low.Significand != high.Significand || low.BiasedExponent != high.BiasedExponent)
        return false;
    out = low;
    out.Negative = v.Negative;
    return true;
}

template <int N>
bool EvaluateAt(TFunction f, const TArg& x, TExtendedBits& out)
{
    switch (f) {
    case TFunction::Sin:
        return Decide(SinCosAt<N>(x, false), out);
    case TFunction::Cos:
        return Decide(SinCosAt<N>(x, true), out);
    case TFunction::Atan:
        return Decide(AtanAt<N>(x), out);
    }
    return false;
}

bool EvaluateAtLimbs(TFunction f, int limbs, const TArg& x, TExtendedBits& out)
{
    switch (limbs) {
    case 2:
        return EvaluateAt<2>(f, x, out);
    case 4:
        return EvaluateAt<4>(f, x, out);
    case 8:
        return EvaluateAt<8>(f, x, out);
    default:
        return false;
    }
}

// Ziv's loop: the levels in turn until one decides (see the top of the file
// for why the last one always does).
Extended Evaluate(TFunction f, const TArg& x, bool negative)
{
    TExtendedBits bits;
    for (const int limbs : Levels) {
        if (EvaluateAtLimbs(f, limbs, x, bits)) {
            bits.Negative = bits.Negative != negative;
            return Compose(bits);
        }
    }
    throw EInvalidOp();
}

// Below 2^-40 the functions need no evaluation: x - sin x and x - atan x are
// below x^3/3 < 2^-80 x, less than half the gap below x, so both round to x
// (subnormals included); 1 - cos x < 2^-81 rounds to 1. At 2^66 and above,
// pi/2 - atan x < 2^-66 while pi/2 lies 0.77 of its last place above
// the Extended below it, so atan x rounds to the Extended nearest pi/2.
constexpr int SmallExponent = -40;
constexpr int HugeExponent = 66;

enum class TKind { Zero, Tiny, Normal, Infinite, Invalid };

TKind Classify(const TExtendedBits& bits)
{
    const bool integerBit = (bits.Significand >> 63) != 0;
    if (bits.BiasedExponent == MaxBiasedExponent)
        return bits.Significand == std::uint64_t{1} << 63 ? TKind::Infinite : TKind::Invalid;
    if (bits.BiasedExponent == 0)
        return bits.Significand == 0 ? TKind::Zero : TKind::Tiny;
    if (!integerBit)
        return TKind::Invalid;  // an unnormal: no number of the format
    if (static_cast<int>(bits.BiasedExponent) - static_cast<int>(BiasedOne) < SmallExponent)
        return TKind::Tiny;
    return TKind::Normal;
}

TArg ArgumentOf(const TExtendedBits& bits)
{
    return {bits.Significand, static_cast<int>(bits.BiasedExponent) - static_cast<int>(BiasedOne)};
}

Extended NearestHalfPi(bool negative)
{
    return Compose({negative, HalfPiExponent, HalfPiSignificand});
}

bool AboveHalfPi(const TExtendedBits& bits)
{
    return bits.BiasedExponent > HalfPiExponent ||
           (bits.BiasedExponent == HalfPiExponent && bits.Significand > HalfPiSignificand);
}

// The angles Sin and Cos accept, as their kind; throws outside the domain.
TKind CheckAngle(const TExtendedBits& bits)
{
    const TKind kind = Classify(bits);
    if (kind == TKind::Zero)
        return kind;
    if (kind == TKind::Invalid || kind == TKind::Infinite || bits.Negative || AboveHalfPi(bits))
        throw EInvalidOp();
    return kind;
}

}  // namespace

bool EvaluateAtLevel(TFunction f, int limbs, Extended x, Extended& result)
{
    const TExtendedBits bits = Decompose(x);
    if (Classify(bits) != TKind::Normal || bits.Negative)
        return false;
    const TArg arg = ArgumentOf(bits);
    if (f == TFunction::Atan ? arg.E >= HugeExponent : AboveHalfPi(bits))
        return false;
    TExtendedBits out;
    if (!EvaluateAtLimbs(f, limbs, arg, out))
        return false;
    result = Compose(out);
    return true;
}

}  // namespace torvel::math

namespace torvel {

using namespace math;

Extended Sin(Extended x)
{
    const TExtendedBits bits = Decompose(x);
    const TKind kind = CheckAngle(bits);
    if (kind != TKind::Normal)
        return x;
    return Evaluate(TFunction::Sin, ArgumentOf(bits), false);
}

Extended Cos(Extended x)
{
    const TExtendedBits bits = Decompose(x);
    const TKind kind = CheckAngle(bits);
    if (kind != TKind::Normal)
        return Compose({false, BiasedOne, std::uint64_t{1} << 63});  // 1
    return Evaluate(TFunction::Cos, ArgumentOf(bits), false);
}

Extended Atan(Extended x)
{
    TExtendedBits bits = Decompose(x);
    switch (Classify(bits)) {
    case TKind::Invalid:
        throw EInvalidOp();
    case TKind::Infinite:
        return NearestHalfPi(bits.Negative);
    case TKind::Zero:
    case TKind::Tiny:
        return x;
    case TKind::Normal:
        break;
    }
    const TArg arg = ArgumentOf(bits);
    if (arg.E >= HugeExponent)
        return NearestHalfPi(bits.Negative);
    return Evaluate(TFunction::Atan, arg, bits.Negative);
}

}  // namespace torvel
