#include "RevolutionStepper.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace torvel {

namespace {

// The drift's relative margin for |delta|: 1e-15 rounded to Extended, as its
// 64-bit significand times a power of two (its exact value is of no matter,
// only that every format reads the same number).
constexpr Extended DriftMargin = 0x901d7cf73ab0acd9p-113L;
#if defined(TORVEL_NATIVE_X87)
static_assert(DriftMargin == 1e-15L);
#endif

constexpr std::int64_t Fits = std::int64_t(1) << 62;

const TLaneKind LanesHere = LanesAvailable();

// round(m x ab) as a double, for the screen only, so without raising a
// fault the scan would report: from 2^62 on (never in a valid scan) the
// conversion to a 64-bit integer could, and there the double's spacing is
// far coarser than a whole number anyway.
double RoundMAB(Extended m, Extended ab)
{
    const Extended x = m * ab;
    if (torvel::IsLess(torvel::Fabs(x), Extended(Fits)))
        return static_cast<double>(Round(x));
    return static_cast<double>(x);
}

// Room in the batch for `contacts` more contacts of the kind the noting
// writes.
bool RoomFor(const TRevolutionRun& run, TNoting noting, int contacts)
{
    switch (noting) {
    case TNoting::Record: return run.Found + contacts <= run.Out.TimesRoom;
    case TNoting::Every: return run.Found + contacts <= run.Out.Room;
    default: return run.Candidates + contacts <= run.Out.Room;
    }
}

// A contact of the plain steps: its time, or (every one) as a candidate.
void NotePlain(TRevolutionRun& run, TNoting noting, Extended m, std::int64_t t, double rab)
{
    if (noting == TNoting::Record) {
        run.Out.Times[run.Found++] = t;
        return;
    }
    const int c = run.Candidates++;
    run.Out.M[c] = m;
    run.Out.T[c] = t;
    run.Out.RoundMAB[c] = rab;
    ++run.Found;
}

}  // namespace

TRevolutionStepper::TRevolutionStepper() : FLanes(LanesHere) {}

TRevolutionStepper::TRevolutionStepper(const TChainConstants& c, Extended tolerance) : FLanes(LanesHere)
{
    Start(c, tolerance);
}

void TRevolutionStepper::UseLanes(bool use)
{
    FLanes = use ? LanesHere : TLaneKind::None;
}

void TRevolutionStepper::Start(const TChainConstants& c, Extended tolerance)
{
    FC = StepConstants(c, tolerance);
    FTolerance = tolerance;
    FModel = TBinadeModel{};
    FModel.E = INT_MIN;
    FSteps = FPlainSteps = 0;
}

const TBinadeModel& TRevolutionStepper::Model(int e)
{
    if (FModel.E != e)
        FModel = BinadeModel(FC, FTolerance, e);
    return FModel;
}

TNoted TRevolutionStepper::Step(TStepState& state, const TContactBatch& batch, const TCutSource* cuts,
                                std::int64_t until)
{
    TRevolutionRun run;
    run.Out = batch;
    const TNoting noting = batch.Times != nullptr ? TNoting::Record
                           : cuts != nullptr      ? TNoting::Quiet
                                                  : TNoting::Every;
    // The cut is asked for again after every run of revolutions: one from
    // before holds for the plain steps after it.
    TCandidateCut cut;
    bool asked = false;
    while (FC.Limit > state.T) {
        if (noting == TNoting::Quiet && !asked) {
            cut = cuts->At(state.T, state.M);
            if (cut.Nothing())
                break;
            asked = true;
        }
        const TRun ran = Revolutions(state, noting, cut, run);
        if (ran == TRun::NoRoom && (run.Found > 0 || run.Candidates > 0))
            break;  // the caller examines the batch first
        if (ran == TRun::Ran) {
            asked = false;
        } else {
            if (!RoomFor(run, noting, 1))
                break;
            PlainThroughSkip(state, noting, cut, run);
        }
        if (state.T >= until)
            break;
    }
    return {noting == TNoting::Quiet ? run.Candidates : run.Found, run.Candidates};
}

bool TRevolutionStepper::PlainThroughSkip(TStepState& state, TNoting noting, const TCandidateCut& cut,
                                          TRevolutionRun& run)
{
    const Extended o = FC.O, twoO = FC.TwoO, ko = FC.KO, ab = FC.AB, tolerance = FTolerance;
    const std::int64_t k = FC.K, limit = FC.Limit;
    Extended m = state.M;
    std::int64_t t = state.T;
    std::int64_t steps = 0;
    bool room = true;
    while (limit > t && room) {
        // The step exactly as the plain loop takes it.
        m = m + o;
        t = t + 1;
        const Extended d = Round((m + 0.5L) - twoO) - m;
        const bool skipped = d > twoO;
        if (skipped) {
            t = t + k;
            m = ko + m;
        }
        ++steps;
        if (tolerance > torvel::Fabs(d) * ab) {
            const double rab = RoundMAB(m, ab);
            if (noting != TNoting::Quiet || MayPass(cut, FC.Tangent, rab, t)) {
                NotePlain(run, noting, m, t, rab);
                room = RoomFor(run, noting, 1);
            }
        }
        if (skipped)
            break;
    }
    FSteps += steps;
    FPlainSteps += steps;
    state.M = m;
    state.T = t;
    return room;
}

// The window of positions q (see TBinadeModel) that holds every contact of
// the run that may pass the cut. With R the whole revolution a contact lies
// next to, m = R + (q - Contact) x 2^-F, and so
//
//   u = round(m x ab) - x t = ab (R - m) + ab (m - t x / ab)
//     = -ab (q - Contact) 2^-F + ab delta,   delta = m - t x / ab.
//
// delta, the drift of the stepping from the rate x / ab (o is that rate
// rounded, and the grid rounds o and k x o once more), moves by a fixed
// amount per single step (O on the grid against x / ab) and per skip (KO
// against k x / ab), so over the run it stays within those amounts per
// revolution of its value at the start, which is computed to within two
// grid units and a relative 2^-63. The cut's bounds on u are taken at the
// run's extremes of t and round(m x ab), and the window is widened by more
// than every rounding here.
void TRevolutionStepper::CandidateWindow(const TBinadeModel& b, const TCandidateCut& cut,
                                         std::int64_t revolutions, TRevolutionRun& run) const
{
    run.CandidateLow = 0;
    run.CandidateSpan = std::uint64_t(b.WindowWidth);
    if (cut.Every() || std::isnan(cut.Lower) || std::isnan(cut.Upper))
        return;
    // No operation here can fault: every value is finite but the cut's
    // bounds, which are at most infinite, and no infinity meets a zero or
    // another infinity.
    const Extended unit = static_cast<Extended>(b.Unit), grid = PowerOfTwo(b.F);
    const Extended rate = FC.TangentPerAB;
    const Extended m = OnGrid(run.N * std::uint64_t(b.Unit) + std::uint64_t(b.Base + run.Z), b.E);
    const Extended delta = (m - static_cast<Extended>(run.T) * rate) * unit;
    const Extended perStep = torvel::Fabs(Extended(b.O) * grid - rate) * unit + 1;
    const Extended perSkip = torvel::Fabs(Extended(b.KO) * grid - Extended(b.K) * rate) * unit + 1;
    const Extended drift = static_cast<Extended>(revolutions + 1) * (Extended(b.Steps) * perStep + perSkip) +
                           Extended(b.FirstWindowStep + b.Windows) * perStep + torvel::Fabs(delta) * DriftMargin + 8;
    const Extended first = static_cast<Extended>(run.T + 1);
    const Extended last = static_cast<Extended>(run.T) +
                          static_cast<Extended>(revolutions + 1) * Extended(b.Steps + b.K) +
                          Extended(b.FirstWindowStep + b.Windows);
    const Extended rab = static_cast<Extended>(run.N + std::uint64_t(revolutions) + 1) * FC.AB;
    const Extended upper = std::max(0.0, cut.Upper), lower = std::min(0.0, cut.Lower);
    const Extended above = upper * ((last + rab * (rab / first)) / FC.AB) * unit * (1 + BoundMargin);
    const Extended below = lower * (last / FC.AB) * unit * (1 + BoundMargin);
    const Extended low = Extended(b.Contact) + delta - drift - above;
    const Extended high = Extended(b.Contact) + delta + drift - below;
    const Extended width = Extended(b.WindowWidth);
    if (!(high >= 0) || !(low <= width)) {
        run.CandidateLow = -1;  // no contact's q
        run.CandidateSpan = 0;
        return;
    }
    const std::int64_t from = low > 0 ? torvel::ToInt64(torvel::Floor(low)) : 0;
    const std::int64_t to = high < width ? torvel::ToInt64(torvel::Ceil(high)) : b.WindowWidth;
    run.CandidateLow = from;
    run.CandidateSpan = std::uint64_t(to - from);
}

TRevolutionStepper::TRun TRevolutionStepper::Revolutions(TStepState& state, TNoting noting,
                                                         const TCandidateCut& cut, TRevolutionRun& run)
{
    if (!torvel::IsGreaterEqual(state.M, Extended(2)))
        return TRun::NotHere;
    const TBits bits = BitsOf(state.M);
    const TBinadeModel& b = Model(int(bits.SignExponent) - ExponentBias);
    if (!b.Valid)
        return TRun::NotHere;
    const std::uint64_t n = bits.Significand >> b.F;
    const std::int64_t z = std::int64_t(bits.Significand & std::uint64_t(b.Unit - 1)) - b.Base;
    const std::int64_t t = state.T;
    if (z < 0 || z >= b.O || n > b.NMax || t > FC.Limit - b.Steps)
        return TRun::NotHere;

    // As many revolutions as certainly stay in the binade and start their
    // skip step before the step limit (each advances t by at most Steps + k);
    // the runs stop early where the batch runs out of room.
    const std::int64_t byLimit = (FC.Limit - b.Steps - t) / (b.Steps + FC.K) + 1;
    const std::int64_t byBinade = std::int64_t(b.NMax - n) + 1;
    const std::int64_t revolutions = std::min(byLimit, byBinade);

    // A revolution notes at most this many contacts.
    if (!RoomFor(run, noting, b.WindowsApart ? 1 : b.Windows))
        return TRun::NoRoom;
    run.N = n;
    run.Z = z;
    run.T = t;
    run.Steps = 0;
    if (noting == TNoting::Quiet)
        CandidateWindow(b, cut, revolutions, run);
    RunRevolutions(b, revolutions, noting, FLanes, run);
    FSteps += run.Steps;
    state.M = OnGrid(run.N * std::uint64_t(b.Unit) + std::uint64_t(b.Base + run.Z), b.E);
    state.T = run.T;
    // Nothing ran where a tie lies right ahead: the plain loop takes it.
    return run.Steps > 0 ? TRun::Ran : TRun::NotHere;
}

}  // namespace torvel
