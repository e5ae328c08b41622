// The engine's sine, cosine and arctangent against MPFR (tests/engine/
// MpfrExtended.h), bit for bit: every base angle of the window's chain
// range, chain lengths up to the largest, the arctangent of a literal scan's
// contacts, random arguments over each function's whole domain, and
// hard-to-round arguments found by tests/engine/hard_cases.cpp. Then the
// faults outside the domain and the flags inside it.
//
// About 3 s of processor time in a Release build here, most of it MPFR and
// the literal scan that yields the arctangent arguments.
#include "HardwareExtended.h"
#include "ChainStepping.h"
#include "MpfrExtended.h"
#include "ReferenceScan.h"
#include "math/ExtendedParts.h"
#include "math/ExtendedMath.h"
#include "math/ExtendedMathLevels.h"

#include <QTest>

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <random>
#include <vector>

using torvel::math::TFunction;

namespace {

Extended Engine(TFunction f, Extended x)
{
    switch (f) {
    case TFunction::Sin: return torvel::Sin(x);
    case TFunction::Cos: return torvel::Cos(x);
    case TFunction::Atan: return torvel::Atan(x);
    }
    return 0;
}

Extended Reference(TFunction f, Extended x)
{
    return mpfr_extended::Correct(static_cast<mpfr_extended::TFunction>(f), x);
}

QString Hex(Extended x)
{
    return QString::asprintf("%La", ToHardware(x));
}

const char* Name(TFunction f)
{
    return f == TFunction::Sin ? "sin" : f == TFunction::Cos ? "cos" : "atan";
}

// The first argument where the engine and MPFR differ, described; empty if
// none does.
QString FirstDifference(TFunction f, const std::vector<Extended>& arguments)
{
    for (const Extended x : arguments) {
        const Extended got = Engine(f, x), want = Reference(f, x);
        if (!torvel::SameBits(got, want))
            return QStringLiteral("%1(%2) = %3, MPFR %4").arg(Name(f), Hex(x), Hex(got), Hex(want));
    }
    return {};
}

Extended FromBits(bool negative, std::uint32_t biasedExponent, std::uint64_t significand)
{
    return torvel::math::Compose({negative, biasedExponent, significand});
}

// The Extended nearest pi/2, and the one above it.
const Extended HalfPi = 0x1.921fb54442d1846ap0L;
const Extended AboveHalfPi = 0x1.921fb54442d1846cp0L;

// Random significands with exponents drawn uniformly from [low, high]: each
// binade weighs the same, so tiny and huge arguments come up as often as
// ordinary ones. Values above `cap` are left out.
std::vector<Extended> RandomArguments(int count, int low, int high, Extended cap, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<Extended> out;
    std::uniform_int_distribution<int> exponent(low, high);
    while (static_cast<int>(out.size()) < count) {
        const int e = exponent(random);
        const std::uint64_t m = random() | (std::uint64_t{1} << 63);
        const Extended x = e < -16382 ? FromBits(false, 0, m >> (-16382 - e))
                                      : FromBits(false, static_cast<std::uint32_t>(e + 16383), m);
        if (x <= cap)
            out.push_back(x);
    }
    return out;
}

// Every distinct arctangent argument of the literal scan with these settings.
std::vector<Extended>* Recorded = nullptr;
Extended RecordingAtan(Extended x)
{
    Recorded->push_back(x);
    return torvel::Atan(x);
}

std::vector<Extended> ScanArguments(const TReferenceSettings& settings)
{
    std::vector<Extended> arguments;
    Recorded = &arguments;
    TBestList list;
    ReferenceCalculate(settings, list, {torvel::Sin, torvel::Cos, RecordingAtan});
    Recorded = nullptr;
    std::sort(arguments.begin(), arguments.end());
    arguments.erase(std::unique(arguments.begin(), arguments.end()), arguments.end());
    return arguments;
}

}  // namespace

Q_DECLARE_METATYPE(TFunction)
Q_DECLARE_METATYPE(std::vector<Extended>)

class TestExtendedMath : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        mpfr_extended::UseExtendedRange();
    }

    // The adapter is the only code that knows how an Extended is stored; the
    // expected fields are those of the format, read off the hex literals.
    void adapter_reads_the_format_data()
    {
        QTest::addColumn<Extended>("x");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<uint>("exponent");
        QTest::addColumn<quint64>("significand");
        QTest::newRow("1") << 1.0L << false << 16383u << quint64(0x8000000000000000u);
        QTest::newRow("-2.5") << -2.5L << true << 16384u << quint64(0xA000000000000000u);
        QTest::newRow("nearest pi/2") << HalfPi << false << 16383u << quint64(0xC90FDAA22168C235u);
        QTest::newRow("least subnormal") << 0x1p-16445L << false << 0u << quint64(1);
        QTest::newRow("least normal") << LDBL_MIN << false << 1u << quint64(0x8000000000000000u);
        QTest::newRow("largest") << LDBL_MAX << false << 32766u << quint64(0xFFFFFFFFFFFFFFFFu);
        QTest::newRow("-0") << -0.0L << true << 0u << quint64(0);
    }
    void adapter_reads_the_format()
    {
        QFETCH(Extended, x);
        const torvel::math::TExtendedBits bits = torvel::math::Decompose(x);
        QFETCH(bool, negative);
        QFETCH(uint, exponent);
        QFETCH(quint64, significand);
        QCOMPARE(bits.Negative, negative);
        QCOMPARE(uint(bits.BiasedExponent), exponent);
        QCOMPARE(quint64(bits.Significand), significand);
        QVERIFY(torvel::SameBits(torvel::math::Compose(bits), x));
        // And MPFR's own reading of the native format, where it has one.
        mpfr_t native, ours;
        mpfr_inits2(64, native, ours, static_cast<mpfr_ptr>(nullptr));
        mpfr_set_ld(native, ToHardware(x), MPFR_RNDN);
        mpfr_extended::ToMpfr(ours, x);
        QVERIFY(mpfr_equal_p(native, ours) && mpfr_signbit(native) == mpfr_signbit(ours));
        QVERIFY(torvel::SameBits(mpfr_extended::FromMpfr(native), x));
        mpfr_clears(native, ours, static_cast<mpfr_ptr>(nullptr));
    }

    // Every base angle, computed as the scan computes it.
    void base_angles_data()
    {
        QTest::addColumn<int>("pass");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("step");
        const int largest = 2147483647;
        for (int pass : {1, 2}) {
            const QByteArray name = pass == 1 ? "first pass" : "second pass";
            QTest::newRow(name + ", the window's chain range") << pass << 4 << 2000 << 1;
            QTest::newRow(name + ", up to the largest chain length") << pass << largest - 3000 << largest << 1;
            QTest::newRow(name + ", every 99991st length") << pass << 2001 << largest << 99991;
        }
    }
    void base_angles()
    {
        QFETCH(int, pass);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, step);
        std::vector<Extended> angles;
        for (long long j = first; j <= last; j += step)
            angles.push_back(torvel::ChainConstants(torvel::TPass(pass), static_cast<std::int32_t>(j), 1).F);
        QCOMPARE(FirstDifference(TFunction::Sin, angles), QString());
        QCOMPARE(FirstDifference(TFunction::Cos, angles), QString());
    }

    // The arguments a literal scan takes the arctangent of, every distinct
    // one (some 500,000) of a scan of the whole chain range, where the
    // platform's arctangent is wrong on about 3 % of them. The wider scan
    // the tool tests/engine/atan_scan_check.cpp checks by default (4.6
    // million arguments) takes too long for a test.
    void scan_arguments()
    {
        TReferenceSettings wide;
        wide.first = 4;
        wide.last = 2000;
        wide.revs = 100000;
        wide.threshold = 100000;
        const std::vector<Extended> all = ScanArguments(wide);
        QVERIFY(all.size() > 400000);
        QCOMPARE(FirstDifference(TFunction::Atan, all), QString());
    }

    // Over each function's whole domain, binade by binade.
    void random_arguments_data()
    {
        QTest::addColumn<TFunction>("f");
        QTest::addColumn<std::vector<Extended>>("arguments");
        const Extended huge = LDBL_MAX;
        for (TFunction f : {TFunction::Sin, TFunction::Cos}) {
            const QByteArray name = Name(f);
            QTest::newRow(name + ", angles from 2^-45 to pi/2") << f << RandomArguments(20000, -45, 0, HalfPi, 1);
            QTest::newRow(name + ", angles from pi/8 to 5 pi/12")
                << f << RandomArguments(20000, -2, 0, HalfPi, 2);
            QTest::newRow(name + ", tiny and subnormal angles") << f << RandomArguments(2000, -16445, -30, huge, 3);
        }
        QTest::newRow("atan, subnormal to huge") << TFunction::Atan << RandomArguments(20000, -16445, 16383, huge, 4);
        QTest::newRow("atan, 2^-50 to 2^70") << TFunction::Atan << RandomArguments(30000, -50, 70, huge, 5);
        QTest::newRow("atan, 1/4 to 4") << TFunction::Atan << RandomArguments(30000, -2, 1, huge, 6);
        std::vector<Extended> negative = RandomArguments(5000, -50, 70, huge, 7);
        for (Extended& x : negative)
            x = -x;
        QTest::newRow("atan, negative") << TFunction::Atan << negative;
    }
    void random_arguments()
    {
        QFETCH(TFunction, f);
        QFETCH(std::vector<Extended>, arguments);
        QCOMPARE(FirstDifference(f, arguments), QString());
    }

    // Arguments whose value lies nearest a midpoint between two Extended
    // values, from tests/engine/hard_cases.cpp: constructed ones (about
    // 2^-60 of an ulp from a midpoint or nearer, so the 128-bit evaluation
    // must give way to a wider one) and the closest of 200,000 random
    // arguments per function over the scan's ranges. `narrowDecides` is
    // whether the 2-limb level can decide.
    void hard_cases_data()
    {
        QTest::addColumn<TFunction>("f");
        QTest::addColumn<Extended>("x");
        QTest::addColumn<bool>("narrowDecides");
        // Constructed (distance to the midpoint in ulps):
        QTest::newRow("sin, constructed, 2^-66.4") << TFunction::Sin << 0xE89768578D13F79Fp-95L << false;
        QTest::newRow("sin, constructed, 2^-65.1") << TFunction::Sin << 0x9285FF0D8417A7CEp-94L << false;
        QTest::newRow("sin, constructed, 2^-64.3") << TFunction::Sin << 0x9DD66B2B0FFAEC88p-93L << false;
        QTest::newRow("cos, constructed, 2^-68.6") << TFunction::Cos << 0x8000000000000000p-95L << false;
        QTest::newRow("cos, constructed, 2^-65.6") << TFunction::Cos << 0x92A475C8A8F4299Ap-93L << false;
        QTest::newRow("cos, constructed, 2^-64.3") << TFunction::Cos << 0x8F1BBCDCBFA53E0Bp-94L << false;
        QTest::newRow("atan, constructed, 2^-65.0") << TFunction::Atan << 0xB89BA24891F7B2E7p-95L << false;
        QTest::newRow("atan, constructed, 2^-63.3") << TFunction::Atan << 0xB89BA24891F7B2E8p-95L << false;
        QTest::newRow("atan, constructed, 2^-62.8") << TFunction::Atan << 0xA7BA3A1CD9A453B3p-94L << false;
        // The closest of the random search over the scan's ranges:
        QTest::newRow("sin, random, 2^-17.2") << TFunction::Sin << 0xD9511AC04379F3D7p-64L << true;
        QTest::newRow("sin, random, 2^-16.2") << TFunction::Sin << 0x9D169F6C32A5890Fp-64L << true;
        QTest::newRow("cos, random, 2^-19.6") << TFunction::Cos << 0xC8EDB5A6D5E8E9E7p-65L << true;
        QTest::newRow("cos, random, 2^-19.6") << TFunction::Cos << 0x8D16E2F0CBB8851Bp-63L << true;
        QTest::newRow("atan, random, 2^-18.2") << TFunction::Atan << 0x91D867A634A42DD1p-62L << true;
        QTest::newRow("atan, random, 2^-18.1") << TFunction::Atan << 0xFE09C09F97D00915p-63L << true;
        // The Extended nearest pi/2 lies above pi/2: a cosine of -2^-65 or
        // so, which needs more than 128 bits of fixed point; the angles just
        // below it give tiny positive ones.
        QTest::newRow("cos, nearest pi/2") << TFunction::Cos << HalfPi << false;
        QTest::newRow("cos, below nearest pi/2") << TFunction::Cos << 0x1.921fb54442d18468p0L << false;
        QTest::newRow("sin, nearest pi/2") << TFunction::Sin << HalfPi << true;
    }
    void hard_cases()
    {
        QFETCH(TFunction, f);
        QFETCH(Extended, x);
        QFETCH(bool, narrowDecides);
        QCOMPARE(FirstDifference(f, {x}), QString());
        Extended narrow = 0;
        QCOMPARE(torvel::math::EvaluateAtLevel(f, 2, x, narrow), narrowDecides);
        for (int limbs : {4, 8}) {
            Extended wide = 0;
            QVERIFY(torvel::math::EvaluateAtLevel(f, limbs, x, wide));
            QVERIFY(torvel::SameBits(wide, Reference(f, x)));
        }
    }

    // Each level on its own: where it decides, it decides right; the wider
    // levels decide on every ordinary argument.
    void each_level_rounds_correctly_data()
    {
        QTest::addColumn<int>("limbs");
        for (int limbs : torvel::math::Levels)
            QTest::newRow(QByteArray::number(limbs) + " limbs") << limbs;
    }
    void each_level_rounds_correctly()
    {
        QFETCH(int, limbs);
        const std::vector<Extended> angles = RandomArguments(3000, -40, 0, HalfPi, 10 + limbs);
        const std::vector<Extended> ratios = RandomArguments(3000, -40, 65, LDBL_MAX, 20 + limbs);
        int undecided = 0;
        for (TFunction f : {TFunction::Sin, TFunction::Cos, TFunction::Atan}) {
            for (const Extended x : f == TFunction::Atan ? ratios : angles) {
                Extended result = 0;
                if (!torvel::math::EvaluateAtLevel(f, limbs, x, result)) {
                    ++undecided;
                    continue;
                }
                if (!torvel::SameBits(result, Reference(f, x)))
                    QFAIL(qPrintable(QStringLiteral("%1(%2) at %3 limbs: %4").arg(Name(f), Hex(x)).arg(limbs).arg(Hex(result))));
            }
        }
        // At 2 limbs a random argument is undecided with a chance near 2^-50.
        QCOMPARE(undecided, 0);
    }

    // Outside the domain: a fault, never a value.
    void domain_faults_data()
    {
        QTest::addColumn<TFunction>("f");
        QTest::addColumn<Extended>("x");
        const Extended nan = FromBits(false, 0x7FFF, 0xC000000000000000u);
        const Extended unnormal = FromBits(false, 16383, 0x4000000000000000u);  // no integer bit
        const Extended pseudoInfinity = FromBits(false, 0x7FFF, 0);
        for (TFunction f : {TFunction::Sin, TFunction::Cos}) {
            const QByteArray name = Name(f);
            QTest::newRow(name + " of NaN") << f << nan;
            QTest::newRow(name + " of -NaN") << f << -nan;
            QTest::newRow(name + " of an unnormal") << f << unnormal;
            QTest::newRow(name + " of -1") << f << -1.0L;
            QTest::newRow(name + " of the least negative subnormal") << f << -0x1p-16445L;
            QTest::newRow(name + " of the Extended above pi/2") << f << AboveHalfPi;
            QTest::newRow(name + " of 2") << f << 2.0L;
            QTest::newRow(name + " of the largest Extended") << f << LDBL_MAX;
            QTest::newRow(name + " of +inf") << f << static_cast<Extended>(HUGE_VALL);
            QTest::newRow(name + " of -inf") << f << -static_cast<Extended>(HUGE_VALL);
        }
        QTest::newRow("atan of NaN") << TFunction::Atan << nan;
        QTest::newRow("atan of an unnormal") << TFunction::Atan << unnormal;
        QTest::newRow("atan of a pseudo-infinity") << TFunction::Atan << pseudoInfinity;
    }
    void domain_faults()
    {
        QFETCH(TFunction, f);
        QFETCH(Extended, x);
        QVERIFY_THROWS_EXCEPTION(EInvalidOp, Engine(f, x));
        for (int limbs : torvel::math::Levels) {
            Extended result = 0;
            QVERIFY(!torvel::math::EvaluateAtLevel(f, limbs, x, result));
        }
    }

    // The values that need no evaluation, exact by definition.
    void special_values_data()
    {
        QTest::addColumn<TFunction>("f");
        QTest::addColumn<Extended>("x");
        QTest::addColumn<Extended>("expected");
        const Extended inf = HUGE_VALL;
        QTest::newRow("sin +0") << TFunction::Sin << 0.0L << 0.0L;
        QTest::newRow("sin -0") << TFunction::Sin << -0.0L << -0.0L;
        QTest::newRow("cos +0") << TFunction::Cos << 0.0L << 1.0L;
        QTest::newRow("cos -0") << TFunction::Cos << -0.0L << 1.0L;
        QTest::newRow("sin least subnormal") << TFunction::Sin << 0x1p-16445L << 0x1p-16445L;
        QTest::newRow("atan +0") << TFunction::Atan << 0.0L << 0.0L;
        QTest::newRow("atan -0") << TFunction::Atan << -0.0L << -0.0L;
        QTest::newRow("atan +inf") << TFunction::Atan << inf << HalfPi;
        QTest::newRow("atan -inf") << TFunction::Atan << -inf << -HalfPi;
        QTest::newRow("atan largest") << TFunction::Atan << static_cast<Extended>(LDBL_MAX) << HalfPi;
        QTest::newRow("atan least negative subnormal") << TFunction::Atan << -0x1p-16445L << -0x1p-16445L;
        QTest::newRow("atan 1") << TFunction::Atan << 1.0L << 0x1.921fb54442d1846ap-1L;
        QTest::newRow("atan -1") << TFunction::Atan << -1.0L << -0x1.921fb54442d1846ap-1L;
    }
    void special_values()
    {
        QFETCH(TFunction, f);
        QFETCH(Extended, x);
        QFETCH(Extended, expected);
        QVERIFY2(torvel::SameBits(Engine(f, x), expected), qPrintable(Hex(Engine(f, x))));
        QVERIFY(torvel::SameBits(Reference(f, x), expected));
    }

    // The scan reads the sticky flags to find its faults: the functions
    // neither raise one nor clear one already raised.
    void flags_are_left_alone()
    {
        std::vector<Extended> angles = RandomArguments(200, -16445, 0, HalfPi, 30);
        angles.push_back(HalfPi);
        angles.push_back(0.0L);
        std::vector<Extended> ratios = RandomArguments(200, -16445, 16383, LDBL_MAX, 31);
        ratios.push_back(HUGE_VALL);
        ratios.push_back(-1.0L);
        for (const int raised : {0, FE_DIVBYZERO, FE_INVALID | FE_OVERFLOW}) {
            std::feclearexcept(FE_ALL_EXCEPT);
            if (raised != 0)
                std::feraiseexcept(raised);
            std::vector<Extended> results;
            for (const Extended x : angles) {
                results.push_back(torvel::Sin(x));
                results.push_back(torvel::Cos(x));
            }
            for (const Extended x : ratios)
                results.push_back(torvel::Atan(x));
            QCOMPARE(std::fetestexcept(FE_ALL_EXCEPT), raised);
            QCOMPARE(results.size(), 2 * angles.size() + ratios.size());
        }
        std::feclearexcept(FE_ALL_EXCEPT);
    }
};

QTEST_GUILESS_MAIN(TestExtendedMath)
#include "tst_extended_math.moc"
