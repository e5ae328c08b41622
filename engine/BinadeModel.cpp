#include "BinadeModel.h"

#include <algorithm>
#include <cmath>

namespace torvel {

namespace {

// The finest grid a model uses: binade 1.
constexpr int FinestF = 62;

// How far below one half a contact's m x ab must stay from R x ab for the
// rounding of m x ab to be R x ab with room to spare: 0.45 rounded to
// Extended (any value a little below one half serves), as its 64-bit
// significand times a power of two.
constexpr Extended NearWhole = 0xe666666666666666p-65L;
#if defined(TORVEL_NATIVE_X87)
static_assert(NearWhole == 0.45L);
#endif

// The largest D >= 0 with tolerance > (D x 2^-F) x ab, evaluated exactly as
// the contact test does; -1 if there is none. The rounded product does not
// decrease as D grows, so the contacts are exactly the |D| up to it. It lies
// within a few units of tolerance / ab x 2^F, which `ratio` holds (its
// rounding is of no matter: the search starts there, and the test decides).
std::int64_t ContactLimit(Extended tolerance, Extended ab, const TGridValue& ratio, int f, bool& ok)
{
    const Extended scale = PowerOfTwo(f);
    auto contact = [&](std::int64_t d) { return tolerance > (static_cast<Extended>(d) * scale) * ab; };
    // Finite values first: a comparison with a NaN would raise a fault.
    if (!torvel::IsFinite(ab) || !torvel::IsFinite(tolerance) || !(ab > 0)) {
        ok = false;
        return -1;
    }
    if (!contact(0))
        return -1;
    bool fits = true;
    std::int64_t d = std::int64_t(FloorToGrid(ratio, f, fits));
    if (!fits) {
        ok = false;
        return -1;
    }
    for (int i = 0; i < 64 && d > 0 && !contact(d); ++i)
        --d;
    for (int i = 0; i < 64 && contact(d + 1); ++i)
        ++d;
    if (!contact(d) || contact(d + 1))
        ok = false;
    return d;
}

}  // namespace

TGridValue GridValue(Extended x)
{
    TGridValue g;
    if (x == 0 && !torvel::SignBitOf(x)) {
        g.Zero = g.Valid = true;
        return g;
    }
    const TBits bits = BitsOf(x);
    if (bits.SignExponent == 0 || bits.SignExponent >= 0x7fff || (bits.Significand >> 63) == 0)
        return g;  // not a finite normal number >= 0
    g.Significand = bits.Significand;
    g.Right = ExponentBias + 63 - int(bits.SignExponent);
    g.Valid = true;
    return g;
}

std::uint64_t RoundToGrid(const TGridValue& x, int shift, bool& tie, bool& ok)
{
    tie = false;
    if (x.Zero)
        return 0;
    // x x 2^shift = Significand x 2^-right
    const int right = x.Right - shift;
    if (!x.Valid || right <= 1) {
        ok = false;  // at least 2^62
        return 0;
    }
    const std::uint64_t s = x.Significand;
    if (right > 64)
        return 0;  // below a quarter
    if (right == 64) {
        tie = s == (std::uint64_t(1) << 63);
        return s > (std::uint64_t(1) << 63) ? 1 : 0;
    }
    const std::uint64_t half = std::uint64_t(1) << (right - 1);
    const std::uint64_t rest = s & ((half << 1) - 1);
    std::uint64_t q = s >> right;
    tie = rest == half;
    if (rest > half || (tie && (q & 1) != 0))
        ++q;
    return q;
}

std::uint64_t FloorToGrid(const TGridValue& x, int shift, bool& ok)
{
    if (x.Zero)
        return 0;
    const int right = x.Right - shift;
    if (!x.Valid || right <= 1) {
        ok = false;
        return 0;
    }
    return right >= 64 ? 0 : x.Significand >> right;
}

std::uint64_t RoundToGrid(Extended x, int shift, bool& tie, bool& ok)
{
    return RoundToGrid(GridValue(x), shift, tie, ok);
}

std::uint64_t FloorToGrid(Extended x, int shift, bool& ok)
{
    return FloorToGrid(GridValue(x), shift, ok);
}

namespace {

// The conditions under which one revolution is the integer update described
// in the header, for every z in [0, O). Positions are those of the single
// steps of a revolution, in [0, 2 Unit): a step at r < Unit lies before the
// whole revolution, one at Unit + r' after it.
bool RevolutionHolds(const TBinadeModel& b, std::int64_t k)
{
    const std::int64_t unit = b.Unit, o = b.O;
    const std::int64_t contact = std::max<std::int64_t>(b.Contact, 0);
    if (o < 1 || b.KO >= unit || k < 0)
        return false;
    // A step after the whole revolution rounds to it (distance -r') up to and
    // including position O2, to the next one beyond: the contacts after it
    // must all lie at or below O2, and the skip step (the first beyond O2)
    // must be no contact.
    if (b.Contact >= b.O2 || unit - b.O2 - o <= contact)
        return false;
    // The landing lies below the contact window, so it neither wraps nor is
    // a step of its own.
    if (b.Base + o - 1 >= unit - contact)
        return false;
    if (b.Steps < 3)
        return false;
    if (k >= 1) {
        // The first step after landing must not skip again (nor any later
        // one before the whole revolution), and the skip step must skip.
        if (b.Base + o < unit - b.Skip || b.O2 + o >= unit - b.Skip)
            return false;
    }
    return true;
}

// Step i of a revolution (i >= 1, the landing being step 0) lies at
// Base + z + i x O; it is a contact when that is within Contact of Unit.
// Those steps are consecutive, from FirstWindowStep on.
bool FindWindows(TBinadeModel& b)
{
    b.Windows = 0;
    b.FirstWindowStep = 0;
    b.WindowStart = 0;
    b.WindowWidth = 0;
    if (b.Contact < 0)
        return true;
    const std::int64_t low = b.Unit - b.Contact, high = b.Unit + b.Contact;
    for (std::int64_t i = std::max<std::int64_t>(1, (low - b.Base) / b.O - 1);
         b.Base + i * b.O <= high; ++i) {
        if (b.Base + (i + 1) * b.O - 1 < low)
            continue;  // below the window for every z
        if (b.Windows == 0)
            b.FirstWindowStep = i;
        if (++b.Windows > TBinadeModel::MaxWindows)
            return false;
    }
    b.WindowStart = low - b.Base - b.FirstWindowStep * b.O;
    b.WindowWidth = 2 * b.Contact;
    // The windows of consecutive steps lie O apart; a z lies in two of them
    // only when the contact test spans more than one step.
    b.WindowsApart = b.WindowWidth < b.O;
    return true;
}

// Lanes and half as many revolutions move z by wraps x O + shift: 4 Delta
// fits 64 bits (Delta <= O <= 2^61, as a revolution takes three single
// steps at least), 8 Delta is twice that.
void LaneMoves(TBinadeModel& b)
{
    static_assert(TBinadeModel::Lanes == 8);
    const std::uint64_t o = std::uint64_t(b.O), four = std::uint64_t(b.Delta) * 4;
    b.QuadWraps = std::int64_t(four / o);
    b.QuadShift = std::int64_t(four % o);
    const bool again = std::uint64_t(b.QuadShift) * 2 >= o;
    b.LaneWraps = 2 * b.QuadWraps + (again ? 1 : 0);
    b.LaneShift = 2 * b.QuadShift - (again ? b.O : 0);
}

}  // namespace

TBinadeModel BinadeModel(const TChainConstants& c, Extended tolerance, int e)
{
    return BinadeModel(StepConstants(c, tolerance), tolerance, e);
}

TBinadeModel BinadeModel(const TStepConstants& c, Extended tolerance, int e)
{
    TBinadeModel b;
    b.E = e;
    b.F = 63 - e;
    // m >= 2, and a whole revolution and the half added to m are on the grid.
    if (e < 1 || e > 60)
        return b;
    b.Unit = std::int64_t(1) << b.F;
    bool ok = true, tieO = false, tieO2 = false, tieKO = false;
    b.O = std::int64_t(RoundToGrid(c.GridO, b.F, tieO, ok));
    b.O2 = std::int64_t(RoundToGrid(c.GridTwoO, b.F, tieO2, ok));
    b.KO = std::int64_t(RoundToGrid(c.GridKO, b.F, tieKO, ok));
    b.Skip = std::int64_t(FloorToGrid(c.GridTwoO, b.F, ok));
    // contact(D) on the grid 2^-F is contact(D x 2^k) on the grid 2^-(F+k),
    // the same product to the bit, so the largest D is the finer grid's
    // shifted right by k.
    b.Contact = c.ContactFound ? c.ContactFinest >> (FinestF - b.F)
                               : ContactLimit(tolerance, c.AB, c.GridRatio, b.F, ok);
    // A constant whose rounding is a tie rounds according to the last bit of
    // the value it is added to: not one integer.
    if (!ok || tieO || tieO2 || tieKO || b.O < 1)
        return b;
    const std::int64_t rest = b.Unit - b.KO;  // what a revolution leaves to single steps
    if (rest <= 0)
        return b;
    b.Steps = rest / b.O + 1;
    b.Delta = b.O - rest % b.O;
    b.Base = b.O2 + 1 + b.KO;
    // The values of a revolution stay below N + 3, so below the binade's top.
    b.NMax = (std::uint64_t(1) << (e + 1)) - 3;
    // A contact lies within Contact of a whole revolution R, so m x ab rounds
    // to R x ab (ab being a whole number) as long as that distance times ab
    // stays well below one half; and R x ab is exact in a double while it
    // stays below 2^53.
    b.AB = static_cast<double>(c.AB);
    const bool nearR = c.WholeAB && static_cast<double>(b.NMax + 2) * b.AB < 0x1p53 &&
                       static_cast<Extended>(b.Contact + 1) * PowerOfTwo(b.F) * c.AB < NearWhole;
    b.K = c.K;
    b.Valid = nearR && RevolutionHolds(b, c.K) && FindWindows(b);
    if (b.Valid)
        LaneMoves(b);
    return b;
}

TStepConstants StepConstants(const TChainConstants& c, Extended tolerance)
{
    TStepConstants s;
    s.O = c.O;
    s.TwoO = c.TwoO;
    s.KO = c.KO;
    s.AB = c.AB;
    s.K = c.K;
    s.Limit = c.Limit;
    s.Tangent = c.Tangent;
    // Only where the division cannot fault: the stepper raises no flag the
    // plain loop would not.
    if (torvel::IsFinite(c.AB) && torvel::IsFinite(tolerance) && c.AB > 0 && tolerance > 0)
        s.ContactRatio = tolerance / c.AB;
    if (torvel::IsFinite(c.AB) && torvel::IsFinite(c.Tangent) && c.AB > 0)
        s.TangentPerAB = c.Tangent / c.AB;
    s.GridO = GridValue(c.O);
    s.GridTwoO = GridValue(c.TwoO);
    s.GridKO = GridValue(c.KO);
    s.GridRatio = GridValue(s.ContactRatio);
    bool found = true;
    s.ContactFinest = ContactLimit(tolerance, c.AB, s.GridRatio, FinestF, found);
    s.ContactFound = found;
    const double ab = static_cast<double>(c.AB);
    s.WholeAB = static_cast<Extended>(ab) == c.AB && ab == std::nearbyint(ab) && ab < 0x1p31;
    return s;
}

}  // namespace torvel
