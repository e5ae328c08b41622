// The engine's number seam: the layout of an Extended's bits, the named
// constants' exact values, and the fault flags' one interface. Expected bit
// patterns were worked out apart from the program, with exact rational
// arithmetic (the value rounded to a 64-bit significand, ties to even).
#include "HardwareExtended.h"
#include "DropBound.h"
#include "StabilityMeasure.h"
#include "TorvelAngleCalc.h"
#include "number/ExtendedBits.h"
#include "number/FaultFlags.h"

#include <QTest>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>

using torvel::TBits;

namespace {

Extended Quiet(std::uint64_t significand, std::uint32_t signExponent)
{
    return torvel::FromBits(significand, signExponent);
}

QString Hex(const TBits& b)
{
    return QString("%1 %2").arg(b.SignExponent, 4, 16, QChar('0')).arg(b.Significand, 16, 16, QChar('0'));
}

// An operation kept from the compiler's constant folding.
// The x87's own truncating store: a cast of a value out of range would be
// undefined in C++, not the hardware's answer.
std::int64_t TruncateOnHardware(long double x)
{
    std::int64_t r = 0;
    asm volatile("fisttpll %0" : "=m"(r) : "t"(x) : "st");
    return r;
}

Extended Opaque(Extended x)
{
    asm volatile("" : "+m"(x));
    return x;
}

}  // namespace

Q_DECLARE_METATYPE(Extended)
Q_DECLARE_METATYPE(std::function<void()>)

class TestNumber : public QObject {
    Q_OBJECT

private slots:
    void bitsOf_data();
    void bitsOf();
    void sameBits_data();
    void sameBits();
    void onGrid_data();
    void onGrid();
    void dropBoundKeepsBits_data();
    void dropBoundKeepsBits();
    void faults_data();
    void faults();
    void flagsKept();
    void functionsAsTheHardware_data();
    void functionsAsTheHardware();
    void log2WithinItsMargin_data();
    void log2WithinItsMargin();
};

// Values, the named constants among them, and their bits: sign and exponent
// (bias 16383), then the 64-bit significand with its integer bit.
void TestNumber::bitsOf_data()
{
    QTest::addColumn<Extended>("value");
    QTest::addColumn<quint32>("signExponent");
    QTest::addColumn<quint64>("significand");
    QTest::newRow("1") << Extended(1) << 0x3fffu << Q_UINT64_C(0x8000000000000000);
    QTest::newRow("-2") << Extended(-2) << 0xc000u << Q_UINT64_C(0x8000000000000000);
    QTest::newRow("0.5") << Extended(0.5) << 0x3ffeu << Q_UINT64_C(0x8000000000000000);
    QTest::newRow("-1/3, rounded up") << Opaque(-1) / 3 << 0xbffdu << Q_UINT64_C(0xaaaaaaaaaaaaaaab);
    QTest::newRow("+0") << Extended(0) << 0u << Q_UINT64_C(0);
    QTest::newRow("-0") << -Extended(0) << 0x8000u << Q_UINT64_C(0);
    QTest::newRow("+inf") << std::numeric_limits<Extended>::infinity() << 0x7fffu << Q_UINT64_C(0x8000000000000000);
    QTest::newRow("largest") << std::numeric_limits<Extended>::max() << 0x7ffeu << Q_UINT64_C(0xffffffffffffffff);
    QTest::newRow("smallest normal") << std::numeric_limits<Extended>::min() << 1u << Q_UINT64_C(0x8000000000000000);
    QTest::newRow("smallest subnormal") << std::numeric_limits<Extended>::denorm_min() << 0u << Q_UINT64_C(1);
    // The constants written as hexadecimal significands in the engine.
    QTest::newRow("contact tolerance 0.3") << torvel::FixedContactTolerance << 0x3ffdu << Q_UINT64_C(0x999999999999999a);
    QTest::newRow("measure limit") << torvel::FixedMeasureLimit << 0x4013u << Q_UINT64_C(0xf424000000000000);
    QTest::newRow("angle scale 1e8") << torvel::AngleScale << 0x4019u << Q_UINT64_C(0xbebc200000000000);
    QTest::newRow("1 / 0.008087279826") << torvel::MeasureCA << 0x4005u << Q_UINT64_C(0xf74d4c04bcb25d30);
    QTest::newRow("1 / 138") << torvel::MeasureCL << 0x3ff7u << Q_UINT64_C(0xed7303b5cc0ed730);
    QTest::newRow("1 / 74445") << torvel::MeasureCT << 0x3feeu << Q_UINT64_C(0xe15d28f5957cba5e);
}

void TestNumber::bitsOf()
{
    QFETCH(Extended, value);
    QFETCH(quint32, signExponent);
    QFETCH(quint64, significand);
    const TBits got = torvel::BitsOf(value);
    const TBits expected{significand, signExponent};
    QVERIFY2(got.Significand == significand && got.SignExponent == signExponent,
             qPrintable(Hex(got) + " instead of " + Hex(expected)));
    // And back: the bits make the value itself.
    QVERIFY(torvel::SameBits(Quiet(significand, signExponent), value));
}

// Same bits is no floating-point comparison: zeros of both signs differ, a
// NaN is the same as itself, and neighbours differ in the last bit.
void TestNumber::sameBits_data()
{
    QTest::addColumn<Extended>("a");
    QTest::addColumn<Extended>("b");
    QTest::addColumn<bool>("same");
    const Extended nan = Quiet(0xc000000000000000u, 0x7fff);
    QTest::newRow("+0, -0") << Extended(0) << -Extended(0) << false;
    QTest::newRow("NaN, itself") << nan << nan << true;
    QTest::newRow("NaN, other payload") << nan << Quiet(0xc000000000000001u, 0x7fff) << false;
    QTest::newRow("NaN, its negative") << nan << Quiet(0xc000000000000000u, 0xffff) << false;
    QTest::newRow("1, next above") << Extended(1) << Quiet(0x8000000000000001u, 0x3fff) << false;
    QTest::newRow("1 from bits, 1") << Quiet(0x8000000000000000u, 0x3fff) << Extended(1) << true;
}

void TestNumber::sameBits()
{
    QFETCH(Extended, a);
    QFETCH(Extended, b);
    QFETCH(bool, same);
    std::feclearexcept(FE_ALL_EXCEPT);
    QCOMPARE(torvel::SameBits(a, b), same);
    QCOMPARE(std::fetestexcept(FE_INVALID), 0);  // no comparison of a NaN took place
}

// M x 2^(e - 63) on the grid of binade e, and the powers of two, against the
// library's scaling.
void TestNumber::onGrid_data()
{
    QTest::addColumn<quint64>("m");
    QTest::addColumn<int>("e");
    QTest::newRow("1") << Q_UINT64_C(0x8000000000000000) << 0;
    QTest::newRow("binade 20, odd significand") << Q_UINT64_C(0xc90fdaa22168c235) << 20;
    QTest::newRow("binade 1, last bit set") << Q_UINT64_C(0xffffffffffffffff) << 1;
    QTest::newRow("smallest normal binade") << Q_UINT64_C(0x8000000000000001) << -16382;
    QTest::newRow("largest binade") << Q_UINT64_C(0xffffffffffffffff) << 16383;
}

void TestNumber::onGrid()
{
    QFETCH(quint64, m);
    QFETCH(int, e);
    const Extended expected = std::ldexp(ToHardware(static_cast<Extended>(m)), e - 63);
    QVERIFY(torvel::SameBits(torvel::OnGrid(m, e), expected));
    QVERIFY(torvel::SameBits(torvel::PowerOfTwo(-e), std::ldexp(ToHardware(Extended(1)), e)));
}

// The drop bound travels between threads as its two halves: every value comes
// back with its bits, odd ones included.
void TestNumber::dropBoundKeepsBits_data()
{
    QTest::addColumn<Extended>("bound");
    QTest::newRow("a measure") << Opaque(2000000) / 3;
    QTest::newRow("-0") << -Extended(0);
    QTest::newRow("smallest subnormal") << std::numeric_limits<Extended>::denorm_min();
    QTest::newRow("largest") << std::numeric_limits<Extended>::max();
    QTest::newRow("NaN") << Quiet(0xc000000000001234u, 0xffff);
}

void TestNumber::dropBoundKeepsBits()
{
    QFETCH(Extended, bound);
    torvel::TDropBound drop;
    QVERIFY(torvel::SameBits(drop.Exact(), std::numeric_limits<Extended>::infinity()));
    drop.Set(bound, 1.0);
    QVERIFY(torvel::SameBits(drop.Exact(), bound));
}

// What each fault's operation leaves in the flags, and which fault is
// reported: division by zero before overflow before invalid operation.
void TestNumber::faults_data()
{
    QTest::addColumn<std::function<void()>>("operation");
    QTest::addColumn<unsigned>("raised");
    QTest::addColumn<QString>("message");
    using namespace torvel;
    auto keep = [](Extended x) { asm volatile("" : : "m"(x)); };
    const Extended big = std::numeric_limits<Extended>::max();
    QTest::newRow("1 / 0") << std::function<void()>([=] { keep(Opaque(1) / Opaque(0)); }) << FaultZeroDivide
                           << "Floating point division by zero";
    QTest::newRow("largest x 2") << std::function<void()>([=] { keep(Opaque(big) * 2); }) << FaultOverflow
                                 << "Floating point overflow";
    QTest::newRow("0 / 0") << std::function<void()>([=] { keep(Opaque(0) / Opaque(0)); }) << FaultInvalid
                           << "Invalid floating point operation";
    QTest::newRow("inf - inf") << std::function<void()>([=] {
        const Extended inf = Opaque(std::numeric_limits<Extended>::infinity());
        keep(inf - inf);
    }) << FaultInvalid << "Invalid floating point operation";
    QTest::newRow("underflow and inexact pass") << std::function<void()>([=] {
        keep(Opaque(std::numeric_limits<Extended>::min()) / 3);
        keep(Opaque(1) / 3);
    }) << 0u << "";
    QTest::newRow("zero divide, then invalid from its infinity") << std::function<void()>([=] {
        const Extended inf = Opaque(1) / Opaque(0);
        keep(Opaque(inf) - inf);
    }) << (FaultZeroDivide | FaultInvalid) << "Floating point division by zero";
    QTest::newRow("overflow, then invalid") << std::function<void()>([=] {
        const Extended inf = Opaque(big) * 2;
        keep(Opaque(inf) * 0);
    }) << (FaultOverflow | FaultInvalid) << "Floating point overflow";
    QTest::newRow("raised as invalid") << std::function<void()>([] { RaiseInvalid(); }) << FaultInvalid
                                       << "Invalid floating point operation";
    QTest::newRow("raised as overflow") << std::function<void()>([] { RaiseOverflow(); }) << FaultOverflow
                                        << "Floating point overflow";
}

void TestNumber::faults()
{
    QFETCH(std::function<void()>, operation);
    QFETCH(unsigned, raised);
    QFETCH(QString, message);
    torvel::ClearFaults();
    operation();
    QCOMPARE(torvel::RaisedFaults(), raised);
    QCOMPARE(torvel::FaultRaised(), raised != 0);
    QString thrown;
    try {
        torvel::ThrowIfFaulted();
    } catch (const EMathError& error) {
        thrown = error.what();
    }
    QCOMPARE(thrown, message);
    torvel::ClearFaults();
    QVERIFY(!torvel::FaultRaised());
}

// A kept scope neither leaves a fault of its own behind nor clears one raised
// before it; the SSE scope does the same for arithmetic in doubles.
void TestNumber::flagsKept()
{
    torvel::ClearFaults();
    {
        torvel::TFlagsKept kept;
        Extended x = Opaque(1) / Opaque(0);
        torvel::KeepOrder(x);
    }
    QCOMPARE(torvel::RaisedFaults(), 0u);

    torvel::RaiseOverflow();
    {
        torvel::TFlagsKept kept;
        torvel::ClearFaults();
        Extended x = Opaque(0) / Opaque(0);
        torvel::KeepOrder(x);
    }
    QCOMPARE(torvel::RaisedFaults(), torvel::FaultOverflow);

    torvel::ClearFaults();
    torvel::RaiseInvalid();
    {
        torvel::TSseFlagsKept kept;
        volatile double zero = 0;
        double x = 1 / zero;
        torvel::KeepOrder(x);
    }
    QCOMPARE(torvel::RaisedFaults(), torvel::FaultInvalid);
    torvel::ClearFaults();
}

// The functions the engine calls on an Extended instead of <cmath> give the
// x87's results and faults: the hardware's own functions on long double are
// the reference (with the hardware type both sides are the same call; with
// the software type forced, this holds its overload set to the x87).
void TestNumber::functionsAsTheHardware_data()
{
    QTest::addColumn<Extended>("x");
    QTest::newRow("2.5") << 2.5L;
    QTest::newRow("-2.5") << -2.5L;
    QTest::newRow("-0.5") << -0.5L;
    QTest::newRow("-0") << -0.0L;
    QTest::newRow("0.75") << 0.75L;
    QTest::newRow("-3.000000001") << -3.000000001L;
    QTest::newRow("2^63 - 1/2, rounds out of int64") << 0x1.fffffffffffffffep62L;
    QTest::newRow("-2^63, the least int64") << -0x1p63L;
    QTest::newRow("2^63, beyond int64") << 0x1p63L;
    QTest::newRow("2^62 + 1/2, a tie") << 0x1.0000000000000002p62L;
    QTest::newRow("least subnormal") << 0x1p-16445L;
    QTest::newRow("-least normal") << -LDBL_MIN;
    QTest::newRow("largest") << LDBL_MAX;
    QTest::newRow("infinity") << Extended(std::numeric_limits<Extended>::infinity());
    QTest::newRow("quiet NaN") << Extended(std::numeric_limits<Extended>::quiet_NaN());
}

void TestNumber::functionsAsTheHardware()
{
    QFETCH(Extended, x);
    const long double h = ToHardware(x);
    // Each call reads its operand afresh, so the compiler can neither share
    // one call's result with the other nor move it past the flags' clearing.
    auto opaque = [](auto v) {
        asm volatile("" : "+m"(v));
        return v;
    };
    constexpr int faults = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;
    // Runs the engine's form and the hardware's, comparing results and faults.
    auto same = [&](const char* what, auto engine, auto hardware) {
        std::feclearexcept(FE_ALL_EXCEPT);
        torvel::ClearFaults();
        auto got = engine();
        torvel::KeepOrder(got);
        const int gotFaults = EngineFaults();
        std::feclearexcept(FE_ALL_EXCEPT);
        auto want = hardware();
        torvel::KeepOrder(want);
        const int wantFaults = std::fetestexcept(faults);
        if constexpr (std::is_same_v<decltype(got), Extended>)
            QVERIFY2(torvel::SameBits(got, FromHardware(want)), what);
        else if constexpr (std::is_same_v<decltype(got), double>)
            QVERIFY2(std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want), what);
        else
            QVERIFY2(got == want, what);
        QVERIFY2(gotFaults == wantFaults, what);
    };
    same("Fabs", [&] { return torvel::Fabs(opaque(x)); }, [&] { return std::fabs(opaque(h)); });
    same("Floor", [&] { return torvel::Floor(opaque(x)); }, [&] { return std::floor(opaque(h)); });
    same("Ceil", [&] { return torvel::Ceil(opaque(x)); }, [&] { return std::ceil(opaque(h)); });
    same("LlRint", [&] { return torvel::LlRint(opaque(x)); }, [&] { return std::int64_t(std::llrint(opaque(h))); });
    same("ToInt64", [&] { return torvel::ToInt64(opaque(x)); }, [&] { return TruncateOnHardware(opaque(h)); });
    same("Round", [&] { return torvel::Round(opaque(x)); }, [&] { return static_cast<long double>(std::llrint(opaque(h))); });
    same("IsLess", [&] { return torvel::IsLess(opaque(x), 1); }, [&] { return std::isless(opaque(h), 1.0L); });
    same("IsGreaterEqual", [&] { return torvel::IsGreaterEqual(opaque(x), 1); }, [&] { return std::isgreaterequal(opaque(h), 1.0L); });
    same("IsUnordered", [&] { return torvel::IsUnordered(opaque(x), 1); }, [&] { return std::isunordered(opaque(h), 1.0L); });
    same("SignBitOf", [&] { return torvel::SignBitOf(opaque(x)); }, [&] { return bool(std::signbit(opaque(h))); });
    same("IsFinite", [&] { return torvel::IsFinite(opaque(x)); }, [&] { return bool(std::isfinite(opaque(h))); });
    same("ToDouble", [&] { return static_cast<double>(opaque(x)); }, [&] { return static_cast<double>(opaque(h)); });
    if (torvel::IsFinite(x) && x != 0)
        same("ILogB", [&] { return torvel::ILogB(opaque(x)); }, [&] { return std::ilogb(opaque(h)); });
}

// The overflow bound's logarithm needs only to stay far within its margin
// (a relative 1e-9): held to the x87's log2l.
void TestNumber::log2WithinItsMargin_data()
{
    QTest::addColumn<Extended>("x");
    QTest::newRow("1 + 2^-60") << 0x1.0000000000000010p0L;
    QTest::newRow("1 + 2^-40") << 0x1.0000000001p0L;
    QTest::newRow("3") << 3.0L;
    QTest::newRow("2^-16000") << 0x1p-16000L;
    QTest::newRow("least subnormal") << 0x1p-16445L;
    QTest::newRow("largest") << LDBL_MAX;
}

void TestNumber::log2WithinItsMargin()
{
    QFETCH(Extended, x);
    const long double got = ToHardware(torvel::Log2(x)), want = std::log2(ToHardware(x));
    QVERIFY(std::fabs(got - want) <= std::fabs(want) * 1e-14L);
}

QTEST_APPLESS_MAIN(TestNumber)
#include "tst_number.moc"
