// The whole-revolution stepper against the plain extended loop: every contact
// of every chain of the largest settings, bit for bit; its integer building
// blocks against extended arithmetic, ties included; and random and
// constructed constants and states, including exact ties of the rounding to
// whole numbers, which the program's own settings never produce.
#include "HardwareExtended.h"
#include "ChainStepping.h"
#include "RevolutionStepper.h"

#include <QTest>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace torvel;

Q_DECLARE_METATYPE(Extended)

namespace {

// The plain loop, written out once more and counting its steps: the
// reference every method has to match.
class TPlainLoop {
public:
    TPlainLoop(const TChainConstants& c, Extended tolerance, TStepState start)
        : FC(c), FTolerance(tolerance), FM(start.M), FT(start.T) {}

    // Steps to the next contact; false when the limit comes first.
    bool Next(Extended& m, std::int64_t& t)
    {
        while (FC.Limit > FT) {
            FM = FM + FC.O;
            FT = FT + 1;
            ++FSteps;
            const Extended x = (FM + 0.5L) - FC.TwoO;
            const Extended rounded = static_cast<Extended>(std::llrint(ToHardware(x)));
            if (rounded - x == 0.5L || x - rounded == 0.5L) {
                if (FTies++ == 0)
                    FFirstTie = FT;
            }
            const Extended d = rounded - FM;
            if (d > FC.TwoO) {
                FT = FT + FC.K;
                FM = FC.KO + FM;
            }
            if (FTolerance > std::fabs(ToHardware(d)) * FC.AB) {
                m = FM;
                t = FT;
                return true;
            }
        }
        return false;
    }

    Extended M() const { return FM; }
    std::int64_t T() const { return FT; }
    std::int64_t Steps() const { return FSteps; }
    std::int64_t Ties() const { return FTies; }
    std::int64_t FirstTie() const { return FFirstTie; }  // t of the first tie's step

private:
    TChainConstants FC;
    Extended FTolerance;
    Extended FM;
    std::int64_t FT;
    std::int64_t FSteps = 0;
    std::int64_t FTies = 0;
    std::int64_t FFirstTie = -1;
};

using torvel::SameBits;

std::string Show(Extended x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%La", ToHardware(x));
    return text;
}

struct TComparison {
    std::int64_t contacts = 0, steps = 0, plainSteps = 0, ties = 0, firstTie = -1;
    std::string fault;  // empty when the stepper matched the plain loop
};

// Runs both from `start` to the limit, contact by contact, batch by batch.
// Runs both from `start` to the limit, contact by contact, batch by batch;
// `lanes` lets the stepper use vector lanes where the processor has them.
TComparison Compare(const TChainConstants& c, Extended tolerance, TStepState start, bool lanes,
                    int batch = 256)
{
    TComparison result;
    TPlainLoop plain(c, tolerance, start);
    TRevolutionStepper stepper(c, tolerance);
    stepper.UseLanes(lanes);
    TStepState state = start;
    std::vector<Extended> m(batch);
    std::vector<std::int64_t> t(batch);
    std::vector<double> rab(batch);
    auto where = [&] {
        return " (o " + Show(c.O) + ", k " + std::to_string(c.K) + ", start m " + Show(start.M) +
               " t " + std::to_string(start.T) + ", contact " + std::to_string(result.contacts) + ")";
    };
    // The faults each of them raises, which must be the same.
    constexpr int faults = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;
    int plainFaults = 0, stepperFaults = 0;
    auto faultsOf = [&](int& raised, auto&& work) {
        std::feclearexcept(FE_ALL_EXCEPT);
        work();
        raised |= std::fetestexcept(faults);
    };
    int idle = 0;
    while (!ChainDone(c, state)) {
        const std::int64_t before = state.T;
        int count = 0;
        faultsOf(stepperFaults, [&] {
            TContactBatch out;
            out.M = m.data();
            out.T = t.data();
            out.RoundMAB = rab.data();
            out.Room = batch;
            count = stepper.Step(state, out).Candidates;
        });
        idle = count == 0 && state.T == before ? idle + 1 : 0;
        if (idle > 2) {
            result.fault = "the stepper makes no progress" + where();
            return result;
        }
        for (int i = 0; i < count; ++i, ++result.contacts) {
            Extended em;
            std::int64_t et;
            bool next = false;
            faultsOf(plainFaults, [&] { next = plain.Next(em, et); });
            if (!next) {
                result.fault = "a contact the plain loop does not have" + where();
                return result;
            }
            if (et != t[i] || !SameBits(em, m[i]) || rab[i] != static_cast<double>(std::llrint(ToHardware(em * c.AB)))) {
                result.fault = "contact differs: t " + std::to_string(t[i]) + " m " + Show(m[i]) +
                               " round(m ab) " + std::to_string(rab[i]) +
                               ", plain t " + std::to_string(et) + " m " + Show(em) + where();
                return result;
            }
        }
    }
    Extended em;
    std::int64_t et;
    bool next = false;
    faultsOf(plainFaults, [&] { next = plain.Next(em, et); });
    if (next)
        result.fault = "the stepper missed the last contacts" + where();
    else if (plainFaults != stepperFaults)
        result.fault = "faults differ: " + std::to_string(stepperFaults) + ", plain " +
                       std::to_string(plainFaults) + where();
    else if (plain.T() != state.T || !SameBits(plain.M(), state.M))
        result.fault = "final state differs: t " + std::to_string(state.T) + " m " + Show(state.M) +
                       ", plain t " + std::to_string(plain.T()) + " m " + Show(plain.M()) + where();
    else if (plain.Steps() != stepper.Steps())
        result.fault = "step count differs: " + std::to_string(stepper.Steps()) + ", plain " +
                       std::to_string(plain.Steps()) + where();
    result.steps = plain.Steps();
    result.plainSteps = stepper.PlainSteps();
    result.ties = plain.Ties();
    result.firstTie = plain.FirstTie();
    return result;
}

// Constants as ChainConstants derives them from o.
TChainConstants ConstantsOf(Extended o, Extended ab, std::int64_t k, std::int64_t limit)
{
    TChainConstants c;
    c.J = 10;
    c.Twisted = 9;
    c.AB = ab;
    c.O = o;
    c.TwoO = 2 * o;
    c.K = k;
    c.KO = static_cast<Extended>(k) * o;
    c.Limit = limit;
    return c;
}

std::int64_t SkipOf(Extended o)
{
    return std::max<std::int64_t>(0, std::llrint(ToHardware(1 / o)) - 4);
}

// m = (N x 2^F + position) x 2^-F
Extended OnGrid(const TBinadeModel& b, std::uint64_t n, std::int64_t position)
{
    return std::ldexp(ToHardware(static_cast<Extended>(n * std::uint64_t(b.Unit) + std::uint64_t(position))), -b.F);
}

// A cut that never changes: it holds for every later contact as well.
class TFixedCut : public TCutSource {
public:
    explicit TFixedCut(TCandidateCut cut) : FCut(cut) {}
    TCandidateCut At(std::int64_t, Extended) const override { return FCut; }

private:
    TCandidateCut FCut;
};

struct TPlainContact {
    std::int64_t T;
    Extended M;
    double Rab;
};

std::vector<TPlainContact> PlainContacts(const TChainConstants& c)
{
    std::vector<TPlainContact> contacts;
    TPlainLoop plain(c, 0.3L, TStepState{});
    Extended m;
    std::int64_t t;
    while (plain.Next(m, t))
        contacts.push_back({t, m, static_cast<double>(std::llrint(ToHardware(m * c.AB)))});
    return contacts;
}

// u t / (t^2 + rab^2) with u = rab - x t, the quantity the cut's upper bound
// bounds (in extended arithmetic: for choosing cuts, and for telling which
// contacts pass one by a clear margin).
Extended Reach(const TPlainContact& c, Extended x)
{
    const Extended t = static_cast<Extended>(c.T), rab = c.Rab;
    return (rab - x * t) * t / (t * t + rab * rab);
}

// Whether the contact passes the cut with room to spare (a relative 10^-9),
// so that no rounding can decide it: such a contact must be a candidate.
bool ClearlyPasses(const TCandidateCut& cut, const TPlainContact& c, Extended x)
{
    const Extended t = static_cast<Extended>(c.T);
    const Extended u = c.Rab - x * t;
    const Extended lower = static_cast<Extended>(cut.Lower) * t;
    return u - lower > std::fabs(ToHardware(lower)) * 1e-9L && Reach(c, x) < cut.Upper * (1 - 1e-9L);
}

}  // namespace

class TestStepping : public QObject {
    Q_OBJECT

private slots:
    // Every chain of the largest settings contains the stepping of every
    // smaller setting as its prefix, so matching these matches every input.
    void every_chain_of_the_largest_settings_matches_the_plain_loop()
    {
        // The sanitizer build runs without optimisation: every seventh chain
        // length there, all of them in the normal build.
#ifdef TORVEL_SANITIZED
        const int every = 7;
#else
        const int every = 1;
#endif
        std::int64_t chains = 0, contacts = 0, steps = 0, plainSteps = 0;
        for (TPass pass : {TPass::Shorter, TPass::Longer})
            for (std::int32_t j = 4; j <= 2000; j += every) {
                const TChainConstants c = ChainConstants(pass, j, 1000000);
                // Portable, then with vector lanes (where the processor has them).
                const TComparison portable = Compare(c, 0.3L, TStepState{}, false);
                const TComparison r = Compare(c, 0.3L, TStepState{}, true);
                for (const TComparison* each : {&portable, &r})
                    if (!each->fault.empty())
                        QFAIL(("pass " + std::to_string(int(pass)) + " length " + std::to_string(j) +
                               (each == &r ? ", lanes: " : ": ") + each->fault).c_str());
                ++chains;
                contacts += r.contacts;
                steps += r.steps;
                plainSteps += r.plainSteps;
            }
        if (every == 1) {
            QCOMPARE(chains, 3994);
            QCOMPARE(contacts, 7662997);
            QCOMPARE(steps, 55444026);
        }
        // The whole point: the plain loop takes only a small share.
        QVERIFY2(plainSteps * 20 < steps, std::to_string(plainSteps).c_str());
    }

    void grid_rounding_matches_extended_addition_data()
    {
        QTest::addColumn<int>("e");
        QTest::addColumn<Extended>("x");
        // x x 2^(63-e) halfway, just below and just above halfway, whole,
        // and ordinary values.
        const int f = 63 - 20;
        QTest::newRow("tie, even below") << 20 << std::ldexp(ToHardware(Extended(2 * 12345 + 1)), -f - 1);
        QTest::newRow("tie, odd below") << 20 << std::ldexp(ToHardware(Extended(2 * 12346 + 1)), -f - 1);
        QTest::newRow("just below halfway")
            << 20 << std::ldexp(ToHardware(Extended((std::uint64_t(2 * 777 + 1) << 20) - 1)), -f - 21);
        QTest::newRow("just above halfway")
            << 20 << std::ldexp(ToHardware(Extended((std::uint64_t(2 * 777 + 1) << 20) + 1)), -f - 21);
        QTest::newRow("on the grid") << 20 << std::ldexp(ToHardware(Extended(987654321)), -f);
        QTest::newRow("tie at half a unit") << 20 << std::ldexp(ToHardware(Extended(1)), -f - 1);
        QTest::newRow("below half a unit") << 20 << std::ldexp(ToHardware(Extended(3)), -f - 4);
        QTest::newRow("o of length 2000") << 20 << ChainConstants(TPass::Longer, 2000, 1).O;
        QTest::newRow("k x o of length 5") << 3 << ChainConstants(TPass::Shorter, 5, 1).KO;
        QTest::newRow("2o of length 4, low binade") << 2 << ChainConstants(TPass::Longer, 4, 1).TwoO;
        QTest::newRow("random bits") << 27 << Extended(0.0123456789012345678901L);
    }

    // m + x for m on the binade's grid is M + RoundToGrid(x) there unless
    // RoundToGrid reports a tie; with a tie the sum depends on M's last bit,
    // and rounds to the even neighbour.
    void grid_rounding_matches_extended_addition()
    {
        QFETCH(int, e);
        QFETCH(Extended, x);
        const int f = 63 - e;
        bool tie = false, ok = true;
        const std::uint64_t q = RoundToGrid(x, f, tie, ok);
        QVERIFY(ok);
        const std::uint64_t floor = FloorToGrid(x, f, ok);
        QVERIFY(ok);
        std::mt19937_64 random{std::uint64_t(e) * 7919 + q};
        bool evenSeen = false, oddSeen = false;
        for (int i = 0; i < 2000; ++i) {
            // M in the lower half of the binade, so that the sum stays in it.
            const std::uint64_t big = (std::uint64_t(1) << 63) | (random() >> 2) | (i & 1);
            const Extended m = std::ldexp(ToHardware(static_cast<Extended>(big)), -f);
            const Extended sum = m + x;
            const std::uint64_t got = static_cast<std::uint64_t>(std::ldexp(ToHardware(sum), f));
            std::uint64_t expected = big + q;
            if (tie) {
                expected = big + floor + ((big + floor) & 1);
                (((big + floor) & 1) ? oddSeen : evenSeen) = true;
            }
            QCOMPARE(got, expected);
            // The skip test's form: D x 2^-F > x exactly when D > floor.
            const std::int64_t d = std::int64_t(random() >> 3);
            QCOMPARE(std::ldexp(ToHardware(static_cast<Extended>(d)), -f) > x, d > std::int64_t(floor));
            QCOMPARE(std::ldexp(ToHardware(static_cast<Extended>(floor)), -f) > x, false);
        }
        if (tie)
            QVERIFY(evenSeen && oddSeen);
        else
            QCOMPARE(q, floor + (std::ldexp(ToHardware(x), f) - Extended(floor) > 0.5L ? 1u : 0u));
    }

    void random_constants_and_states_match_the_plain_loop_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<bool>("skewK");
        QTest::addColumn<int>("batch");
        QTest::addColumn<bool>("wholeAB");
        QTest::newRow("chain-like constants") << 1 << false << 256 << true;
        QTest::newRow("skip one step more or less than usual") << 2 << true << 256 << true;
        QTest::newRow("batches of one contact") << 3 << false << 1 << true;
        QTest::newRow("batches of three contacts") << 4 << true << 3 << true;
        // round(m x ab) is then no multiple of the whole revolution
        QTest::newRow("a x b not a whole number") << 5 << false << 256 << false;
    }

    // Constants the program never uses and states it never reaches: the
    // stepper must check its conditions and match the plain loop anyway.
    void random_constants_and_states_match_the_plain_loop()
    {
        QFETCH(int, seed);
        QFETCH(bool, skewK);
        QFETCH(int, batch);
        QFETCH(bool, wholeAB);
        std::mt19937_64 random{std::uint64_t(seed)};
        std::uniform_real_distribution<double> unit(0, 1);
        std::int64_t steps = 0, plainSteps = 0;
        for (int i = 0; i < 150; ++i) {
            const Extended o = static_cast<Extended>(std::exp(std::log(1e-7) * unit(random))) * 0.25L;
            const Extended tangent = static_cast<Extended>(0.4 + 4 * unit(random));
            const Extended ab = wholeAB ? std::nearbyint(ToHardware(tangent / o))
                                        : static_cast<Extended>(static_cast<double>(tangent / o));
            std::int64_t k = SkipOf(o);
            if (skewK)
                k = std::max<std::int64_t>(0, k + std::int64_t(random() % 3) - 1);
            const Extended tolerance = i % 5 == 0 ? Extended(unit(random)) : 0.3L;
            // Mostly a state the chains reach (a few steps before a whole
            // revolution), sometimes any state at all.
            Extended m = std::floor(std::ldexp(ToHardware(static_cast<Extended>(1 + unit(random))), int(random() % 29)));
            const Extended part = static_cast<Extended>(unit(random));
            m = i % 7 == 0 ? m + part : m - 3 * o * part;
            const std::int64_t t = std::int64_t(random() % 100000);
            const TChainConstants c = ConstantsOf(o, ab, k, t + std::llrint(ToHardware(2000 / o)));
            const TComparison r = Compare(c, tolerance, TStepState{m, t}, false, batch);
            QVERIFY2(r.fault.empty(), r.fault.c_str());
            const TComparison wide = Compare(c, tolerance, TStepState{m, t}, true, batch);
            QVERIFY2(wide.fault.empty(), ("lanes: " + wide.fault).c_str());
            steps += r.steps;
            plainSteps += r.plainSteps;
        }
        // Most of the steps must have gone through the integer model, or this
        // compared the plain loop with itself.
        if (wholeAB)
            QVERIFY2(plainSteps * 2 < steps,
                     (std::to_string(plainSteps) + " of " + std::to_string(steps)).c_str());
    }

    void large_values_match_the_plain_loop_data()
    {
        QTest::addColumn<Extended>("o");
        QTest::addColumn<Extended>("tangent");
        QTest::addColumn<int>("e");
        QTest::newRow("round(m x ab) beyond 2^53") << Extended(3.1e-8L) << Extended(3.9L) << 28;
        QTest::newRow("round(m x ab) just below 2^53") << Extended(1e-6L) << Extended(1.1L) << 22;
        QTest::newRow("the highest binade of a chain") << Extended(2.5e-7L) << Extended(1.0L) << 29;
    }

    // Values far beyond the program's, where the double holding round(m x ab)
    // is no longer exact and m's grid is coarse.
    void large_values_match_the_plain_loop()
    {
        QFETCH(Extended, o);
        QFETCH(Extended, tangent);
        QFETCH(int, e);
        // Odd, so that R x ab is no multiple of a coarse double's spacing.
        const Extended ab = 2 * std::floor(ToHardware(tangent / o / 2)) + 1;
        const Extended m = std::ldexp(ToHardware(Extended(1)), e) + 5 - 2 * o;
        const TChainConstants c = ConstantsOf(o, ab, SkipOf(o), 1000 + std::llrint(ToHardware(3000 / o)));
        for (bool lanes : {false, true}) {
            const TComparison r = Compare(c, 0.3L, TStepState{m, 1000}, lanes);
            QVERIFY2(r.fault.empty(), r.fault.c_str());
            QVERIFY(r.contacts > 300);
        }
    }

    void constructed_ties_match_the_plain_loop_data()
    {
        QTest::addColumn<std::int32_t>("j");
        QTest::addColumn<int>("pass");
        QTest::addColumn<int>("e");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("before");  // revolutions before the one that ends at the tie
        QTest::newRow("length 4 longer, even revolution") << 4 << 2 << 10 << 0 << 0;
        QTest::newRow("length 4 longer, odd revolution") << 4 << 2 << 10 << 1 << 0;
        QTest::newRow("length 5 shorter, even revolution") << 5 << 1 << 12 << 0 << 0;
        QTest::newRow("length 5 shorter, odd revolution") << 5 << 1 << 12 << 1 << 0;
        QTest::newRow("length 1999 longer, even revolution") << 1999 << 2 << 25 << 0 << 0;
        QTest::newRow("length 1999 longer, odd revolution") << 1999 << 2 << 25 << 1 << 0;
        QTest::newRow("length 300 shorter, binade top, odd") << 300 << 1 << 16 << 3 << 0;
        QTest::newRow("length 700 longer, third of eight, even") << 700 << 2 << 20 << 0 << 3;
        QTest::newRow("length 700 longer, third of eight, odd") << 700 << 2 << 20 << 1 << 3;
        QTest::newRow("length 90 shorter, first of the next eight") << 90 << 1 << 18 << 1 << 8;
        QTest::newRow("length 90 shorter, last of the second eight") << 90 << 1 << 18 << 0 << 15;
        QTest::newRow("length 1200 shorter, far into the run") << 1200 << 1 << 22 << 1 << 41;
    }

    // A revolution whose next skip step comes right after a step at which
    // (m + 0.5) - 2o lies exactly halfway between two whole numbers: the even
    // one decides whether that step already skips. Reached at once, or after
    // some revolutions, so that it falls in each place of a run of eight.
    void constructed_ties_match_the_plain_loop()
    {
        QFETCH(std::int32_t, j);
        QFETCH(int, pass);
        QFETCH(int, e);
        QFETCH(int, parity);
        QFETCH(int, before);
        const TChainConstants chain = ChainConstants(TPass(pass), j, 1000000);
        const TBinadeModel b = BinadeModel(chain, 0.3L, e);
        QVERIFY(b.Valid);
        // z' = z + Delta - w O, so after `before` revolutions z is
        // z0 + before x Delta modulo O; the tie needs O - 1 one later.
        const unsigned __int128 ahead = static_cast<unsigned __int128>(b.Delta) * unsigned(before + 1);
        const std::int64_t shift = std::int64_t(ahead % std::uint64_t(b.O));
        const std::int64_t z = (b.O - 1 - shift + b.O) % b.O;
        std::uint64_t n = (std::uint64_t(1) << e) + 6 + std::uint64_t(parity & 1);
        if (parity == 3)
            n = b.NMax - 1;  // the tie on the binade's last revolutions
        TChainConstants c = chain;
        c.Limit = 1000 + (60 + before) * (c.K + 5);
        const TStepState start{OnGrid(b, n, b.Base + z), 1000};
        std::int64_t tie = -1;
        for (bool lanes : {false, true}) {
            const TComparison r = Compare(c, 0.3L, start, lanes);
            QVERIFY2(r.fault.empty(), r.fault.c_str());
            QVERIFY2(r.ties > 0, "the construction must reach a tie");
            QVERIFY(r.plainSteps * 2 < r.steps);
            tie = r.firstTie;
        }
        // The tie moves the skip by one step; the contacts after it come out
        // the same either way, but the state does not where the step limit
        // falls right there.
        for (const std::int64_t limit : {tie - 1, tie, tie + 1, tie + 2, tie + c.K, tie + c.K + 1,
                                         tie + c.K + 2, tie + c.K + 3}) {
            c.Limit = limit;
            for (bool lanes : {false, true}) {
                const TComparison r = Compare(c, 0.3L, start, lanes);
                QVERIFY2(r.fault.empty(), ("limit " + std::to_string(limit) + ": " + r.fault).c_str());
            }
        }
    }

    void constants_whose_rounding_ties_match_the_plain_loop_data()
    {
        QTest::addColumn<int>("e");
        QTest::addColumn<int>("which");
        QTest::newRow("o ties in binade 12") << 12 << 0;
        QTest::newRow("k x o ties in binade 9") << 9 << 1;
        QTest::newRow("o ties in binade 20") << 20 << 0;
    }

    // A constant halfway between two points of a binade's grid adds
    // differently to odd and even m: that binade is the plain loop's.
    void constants_whose_rounding_ties_match_the_plain_loop()
    {
        QFETCH(int, e);
        QFETCH(int, which);
        const int f = 63 - e;
        const Extended near = ChainConstants(TPass::Longer, 40, 1).O;
        // Cut o's significand so that its last set bit is the half of the
        // grid of binade e, for o itself or for k x o.
        Extended o = std::ldexp(std::nearbyint(std::ldexp(ToHardware(near), f)) + 0.5L, -f);
        if (which == 1) {
            // With k = 1024, k x o is o scaled: o near 1 / 1028 with its last
            // bit ten places below the half of the grid.
            o = std::ldexp(ToHardware(std::nearbyint(std::ldexp(1 / 1028.0L, f + 10)) + 0.5L), -f - 10);
        }
        const std::int64_t k = SkipOf(o);
        QCOMPARE(k == 1024, which == 1);
        const TChainConstants c = ConstantsOf(o, std::nearbyint(ToHardware(0.95L / o)), k, 0);
        bool tie = false, ok = true;
        RoundToGrid(which == 0 ? c.O : c.KO, f, tie, ok);
        QVERIFY(tie);
        QVERIFY(!BinadeModel(c, 0.3L, e).Valid);
        TChainConstants run = c;
        const Extended start = std::ldexp(ToHardware(Extended(1)), e) * 0.75L;  // from the binade below
        run.Limit = std::llrint(ToHardware(std::ldexp(ToHardware(Extended(1)), e) * 1.5L / o));
        for (bool lanes : {false, true}) {
            const TComparison r = Compare(run, 0.3L, TStepState{start, 0}, lanes);
            QVERIFY2(r.fault.empty(), r.fault.c_str());
        }
    }

    void a_cut_hands_on_every_contact_that_passes_it_data()
    {
        QTest::addColumn<double>("share");  // of the contacts past the base angle
        QTest::addColumn<double>("lowerShare");  // of those before it; 0: the screen's lower bound
        QTest::addColumn<bool>("lanes");
        QTest::addColumn<int>("batch");
        QTest::addColumn<double>("drift");  // the tangent off by this relative amount
        QTest::newRow("a thousandth, portable") << 1e-3 << 0.0 << false << 256 << 0.0;
        QTest::newRow("a thousandth, lanes") << 1e-3 << 0.0 << true << 256 << 0.0;
        QTest::newRow("a tenth, lanes, small batches") << 0.1 << 0.0 << true << 5 << 0.0;
        QTest::newRow("half, portable, small batches") << 0.5 << 0.0 << false << 7 << 0.0;
        QTest::newRow("a tenth either side, lanes") << 0.1 << 0.1 << true << 256 << 0.0;
        QTest::newRow("a thousandth either side, portable") << 1e-3 << 1e-3 << false << 256 << 0.0;
        // The stepping's rate o drifts from the tangent's rate x / ab by a
        // relative 10^-12 or 10^-9, far more than any chain's rounding.
        QTest::newRow("a tenth either side, drifting, portable") << 0.1 << 0.1 << false << 256 << 1e-12;
        QTest::newRow("a tenth either side, drifting, lanes") << 0.1 << 0.1 << true << 256 << -1e-12;
        QTest::newRow("a thousandth either side, drifting fast, lanes") << 1e-3 << 1e-3 << true << 256 << 1e-9;
    }

    // A quiet stepper hands on the contacts a cut may pass: each one a
    // contact of the plain loop, bit for bit and in order, none missing that
    // passes the cut clearly, and the same final state.
    void a_cut_hands_on_every_contact_that_passes_it()
    {
        QFETCH(double, share);
        QFETCH(double, lowerShare);
        QFETCH(bool, lanes);
        QFETCH(int, batch);
        QFETCH(double, drift);
        std::int64_t passing = 0, handed = 0, all = 0;
        for (TPass pass : {TPass::Shorter, TPass::Longer})
            for (std::int32_t j = 4; j <= 2000; j += 47) {
                TChainConstants c = ChainConstants(pass, j, 1000000);
                c.Tangent = c.Tangent * (1 + static_cast<Extended>(drift));
                const std::vector<TPlainContact> contacts = PlainContacts(c);
                // An upper bound that the given share of the contacts with a
                // positive reach lies below, and a lower one that the given
                // share of those with a negative u lies above.
                std::vector<Extended> reach, before;
                for (const TPlainContact& contact : contacts) {
                    const Extended u = contact.Rab - c.Tangent * static_cast<Extended>(contact.T);
                    if (const Extended r = Reach(contact, c.Tangent); r > 0)
                        reach.push_back(r);
                    else if (u < 0)
                        before.push_back(-u / static_cast<Extended>(contact.T));
                }
                if (reach.empty() || before.empty())
                    continue;
                std::sort(reach.begin(), reach.end());
                std::sort(before.begin(), before.end());
                const double lower = lowerShare > 0 ? -double(before[std::size_t(double(before.size() - 1) * lowerShare)])
                                                    : -1e-13 * (1 + double(c.Tangent * c.Tangent));
                const TCandidateCut cut{lower, double(reach[std::size_t(double(reach.size() - 1) * share)])};
                const TFixedCut cuts(cut);
                TRevolutionStepper stepper(c, 0.3L);
                stepper.UseLanes(lanes);
                std::vector<Extended> m(batch);
                std::vector<std::int64_t> t(batch);
                std::vector<double> rab(batch);
                TStepState state;
                std::size_t next = 0;  // the plain loop's contacts before it are accounted for
                const std::string where = "pass " + std::to_string(int(pass)) + " length " + std::to_string(j);
                while (!ChainDone(c, state)) {
                    const TNoted noted = stepper.Step(state, TContactBatch{nullptr, 0, m.data(), t.data(), rab.data(), batch}, &cuts);
                    for (int i = 0; i < noted.Candidates; ++i, ++next, ++handed) {
                        for (; next < contacts.size() && contacts[next].T < t[i]; ++next) {
                            if (ClearlyPasses(cut, contacts[next], c.Tangent))
                                QFAIL((where + ": missed the contact at t " + std::to_string(contacts[next].T)).c_str());
                        }
                        QVERIFY2(next < contacts.size() && contacts[next].T == t[i] &&
                                     torvel::SameBits(contacts[next].M, m[i]) && contacts[next].Rab == rab[i],
                                 (where + ": no such contact at t " + std::to_string(t[i])).c_str());
                    }
                }
                for (; next < contacts.size(); ++next)
                    QVERIFY2(!ClearlyPasses(cut, contacts[next], c.Tangent), (where + ": missed the last contacts").c_str());
                TPlainLoop plain(c, 0.3L, TStepState{});
                Extended em;
                std::int64_t et;
                while (plain.Next(em, et)) {
                }
                QVERIFY2(plain.T() == state.T && torvel::SameBits(plain.M(), state.M), (where + ": final state").c_str());
                for (const TPlainContact& contact : contacts)
                    passing += ClearlyPasses(cut, contact, c.Tangent) ? 1 : 0;
                all += std::int64_t(contacts.size());
            }
        // The cut passed some contacts and the stepper kept back most of the
        // others, or this showed nothing.
        QVERIFY(passing > 0);
        QVERIFY2(handed < all / 2 + all / 10, (std::to_string(handed) + " of " + std::to_string(all)).c_str());
    }

    void a_cut_of_nothing_stops_the_stepper_at_once()
    {
        const TChainConstants c = ChainConstants(TPass::Longer, 300, 1000000);
        const TFixedCut none(TCandidateCut::None());
        TRevolutionStepper stepper(c, 0.3L);
        Extended m[8];
        std::int64_t t[8];
        double rab[8];
        TStepState state{std::ldexp(ToHardware(Extended(1)), 5), 12345};
        const TNoted noted = stepper.Step(state, TContactBatch{nullptr, 0, m, t, rab, 8}, &none);
        QCOMPARE(noted.Candidates, 0);
        QCOMPARE(state.T, std::int64_t(12345));
    }

    void recorded_times_are_every_contact_in_order_data()
    {
        QTest::addColumn<bool>("lanes");
        QTest::addColumn<int>("batch");
        QTest::newRow("portable") << false << 256;
        QTest::newRow("lanes") << true << 256;
        QTest::newRow("lanes, small batches") << true << 3;
    }

    // The repeat table's stepping notes the time of every contact, in order.
    void recorded_times_are_every_contact_in_order()
    {
        QFETCH(bool, lanes);
        QFETCH(int, batch);
        for (TPass pass : {TPass::Shorter, TPass::Longer})
            for (std::int32_t j = 5; j <= 2000; j += 61) {
                const TChainConstants c = ChainConstants(pass, j, 1000000);
                const std::vector<TPlainContact> contacts = PlainContacts(c);
                TRevolutionStepper stepper(c, 0.3L);
                stepper.UseLanes(lanes);
                std::vector<std::int64_t> times(batch), noted;
                TStepState state;
                while (!ChainDone(c, state)) {
                    TContactBatch out;
                    out.Times = times.data();
                    out.TimesRoom = batch;
                    const int count = stepper.Step(state, out).Contacts;
                    noted.insert(noted.end(), times.begin(), times.begin() + count);
                }
                QCOMPARE(noted.size(), contacts.size());
                for (std::size_t i = 0; i < noted.size(); ++i)
                    QCOMPARE(noted[i], contacts[i].T);
            }
    }
};

QTEST_APPLESS_MAIN(TestStepping)
#include "tst_stepping.moc"
