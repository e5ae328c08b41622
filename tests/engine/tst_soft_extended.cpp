// The software extended type held to the x87, bit for bit and flag for flag:
// every operation on a table of edge values (all pairs for the binary ones)
// and on random operands drawn to meet every region of the format.
//
// The number of random operands per operation is small by default, so that
// the suite stays quick; a long run passes another:
//     tst_soft_extended --pairs 100000000 [--seed N] [Qt Test options]
// `tst_soft_extended --print-cases` prints a table of operations with the
// x87's outcomes instead (soft_x87_cases.inc, which soft_extended_cases holds
// the software to where there is no x87).
#include "SoftOnHardware.h"
#include "SoftOperands.h"

#include <QTest>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

using soft_check::TOp;
using soft_check::TOutcome;
using torvel::TSoftExtended;
using torvel::TSoftFlags;

Q_DECLARE_METATYPE(soft_check::TOp)
Q_DECLARE_METATYPE(torvel::TSoftExtended)

namespace {

std::uint64_t PairCount = 500000;
std::uint64_t Seed = 20261218;

// Differences found, with the first few described.
struct TDifferences {
    std::uint64_t Count = 0;
    QString Described;

    void Check(TOp op, TSoftExtended a, TSoftExtended b)
    {
        const TOutcome hardware = soft_check::OnHardware(op, a, b);
        const TOutcome software = soft_check::InSoftware(op, a, b);
        if (hardware == software)
            return;
        if (++Count <= 8)
            Described += QString::fromStdString(soft_check::Describe(op, a, b, hardware, software)) + '\n';
    }
    QByteArray Report(std::uint64_t checked) const
    {
        return (QString("%1 of %2 differ:\n").arg(Count).arg(checked) + Described).toUtf8();
    }
};

void AddOps(std::initializer_list<TOp> ops)
{
    QTest::addColumn<TOp>("op");
    for (TOp op : ops)
        QTest::newRow(soft_check::Name(op)) << op;
}

constexpr std::initializer_list<TOp> BinaryOps = {TOp::Add,       TOp::Subtract, TOp::Multiply,  TOp::Divide,
                                                  TOp::Equal,     TOp::NotEqual, TOp::Less,      TOp::LessEqual,
                                                  TOp::Greater,   TOp::GreaterEqual};

// The exponent range (biased) where a conversion's result changes character.
struct TRange {
    int Low, High;
};

TRange ConversionRange(TOp op)
{
    constexpr int bias = 16383;
    switch (op) {
    case TOp::RoundToInt64: return {bias - 3, bias + 65};
    case TOp::RoundToInt32: return {bias - 3, bias + 33};
    default: return {bias - 1080, bias + 1026};
    }
}

TSoftExtended SoftOf(long double n)
{
    TSoftExtended x;
    std::memcpy(&x.Significand, &n, 8);
    std::memcpy(&x.SignExponent, reinterpret_cast<const char*>(&n) + 8, 2);
    return x;
}

long double NativeOf(TSoftExtended x)
{
    long double n = 0;
    std::memcpy(&n, &x.Significand, 8);
    std::memcpy(reinterpret_cast<char*>(&n) + 8, &x.SignExponent, 2);
    return n;
}

}  // namespace

class TestSoftExtended : public QObject {
    Q_OBJECT

private slots:
    // Every pair of edge values, both orders.
    void binaryEdgeCases_data() { AddOps(BinaryOps); }
    void binaryEdgeCases()
    {
        QFETCH(TOp, op);
        const auto values = soft_check::EdgeValues();
        TDifferences differences;
        for (TSoftExtended a : values)
            for (TSoftExtended b : values)
                differences.Check(op, a, b);
        QVERIFY2(differences.Count == 0, differences.Report(values.size() * values.size()).constData());
    }

    void unaryEdgeCases_data()
    {
        AddOps({TOp::Negate, TOp::Fabs, TOp::RoundToInt64, TOp::RoundToInt32, TOp::ToDouble});
    }
    void unaryEdgeCases()
    {
        QFETCH(TOp, op);
        const auto values = soft_check::EdgeValues();
        TDifferences differences;
        for (TSoftExtended a : values)
            differences.Check(op, a, {});
        QVERIFY2(differences.Count == 0, differences.Report(values.size()).constData());
    }

    // Encodings the x87 no longer makes but still reads: pseudo-denormals
    // (exponent 0, integer bit set) count as exponent 1; unnormals,
    // pseudo-infinities and pseudo-NaNs (integer bit clear) are invalid.
    void nonCanonicalOperands_data()
    {
        AddOps({TOp::Add, TOp::Subtract, TOp::Multiply, TOp::Divide, TOp::Equal, TOp::Less, TOp::GreaterEqual,
                TOp::RoundToInt64, TOp::RoundToInt32, TOp::ToDouble});
    }
    void nonCanonicalOperands()
    {
        QFETCH(TOp, op);
        const std::vector<TSoftExtended> odd = {
            TSoftExtended::FromBits(0x8000000000000000, 0x0000), TSoftExtended::FromBits(0xC000000000000001, 0x8000),
            TSoftExtended::FromBits(0x4000000000000000, 0x3FFF), TSoftExtended::FromBits(0x0000000000000000, 0x3FFF),
            TSoftExtended::FromBits(0x7FFFFFFFFFFFFFFF, 0xC000), TSoftExtended::FromBits(0x0000000000000000, 0x7FFF),
            TSoftExtended::FromBits(0x4000000000000000, 0x7FFF), TSoftExtended::FromBits(0x0000000000000001, 0xFFFF),
        };
        const auto values = soft_check::EdgeValues();
        TDifferences differences;
        for (TSoftExtended a : odd) {
            for (TSoftExtended b : values) {
                differences.Check(op, a, b);
                differences.Check(op, b, a);
            }
        }
        QVERIFY2(differences.Count == 0, differences.Report(2 * odd.size() * values.size()).constData());
    }

    void randomPairs_data() { AddOps(BinaryOps); }
    void randomPairs()
    {
        QFETCH(TOp, op);
        soft_check::TRandom random(Seed + static_cast<std::uint64_t>(op));
        TDifferences differences;
        for (std::uint64_t i = 0; i < PairCount; ++i) {
            const auto [a, b] = soft_check::RandomPair(random, op == TOp::Multiply);
            differences.Check(op, a, b);
        }
        QVERIFY2(differences.Count == 0, differences.Report(PairCount).constData());
    }

    // Conversions out of the format, mostly in and around the target's range.
    void randomConversions_data() { AddOps({TOp::RoundToInt64, TOp::RoundToInt32, TOp::ToDouble}); }
    void randomConversions()
    {
        QFETCH(TOp, op);
        soft_check::TRandom random(Seed + static_cast<std::uint64_t>(op));
        const TRange range = ConversionRange(op);
        TDifferences differences;
        for (std::uint64_t i = 0; i < PairCount; ++i)
            differences.Check(op, soft_check::RandomNear(random, range.Low, range.High), {});
        QVERIFY2(differences.Count == 0, differences.Report(PairCount).constData());
    }

    // Conversions into the format: doubles (denormals normalised, signalling
    // NaNs quieted with invalid) and 64-bit integers.
    void fromDouble()
    {
        std::vector<double> values = soft_check::EdgeDoubles();
        soft_check::TRandom random(Seed);
        for (std::uint64_t i = 0; i < PairCount; ++i)
            values.push_back(std::bit_cast<double>(random.Next()));
        for (double d : values) {
            const TOutcome hardware = soft_check::FromDoubleOnHardware(d);
            const TOutcome software = soft_check::FromDoubleInSoftware(d);
            QVERIFY2(hardware == software, QByteArray::number(std::bit_cast<qulonglong>(d), 16).constData());
        }
    }

    void fromInt64()
    {
        constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
        constexpr auto highest = std::numeric_limits<std::int64_t>::max();
        std::vector<std::int64_t> values = {0, 1, -1, lowest, lowest + 1, highest, highest - 1, 1LL << 62};
        soft_check::TRandom random(Seed);
        for (std::uint64_t i = 0; i < PairCount; ++i)
            values.push_back(static_cast<std::int64_t>(random.Next() >> random.Below(64)));
        for (std::int64_t v : values) {
            const auto negated = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v));
            QCOMPARE(soft_check::FromInt64InSoftware(v), soft_check::FromInt64OnHardware(v));
            QCOMPARE(soft_check::FromInt64InSoftware(negated), soft_check::FromInt64OnHardware(negated));
        }
    }

    // Long double literals become their own bits at compile time, and a
    // computation evaluated by the compiler gives the hardware's result.
    void constants_data()
    {
        QTest::addColumn<TSoftExtended>("constant");
        QTest::addColumn<TSoftExtended>("hardware");
        volatile long double one = 1, smallest = LDBL_MIN;
        QTest::newRow("1.5 x 2^63") << TSoftExtended(0x1.8p63L) << SoftOf(0x1.8p63L);
        QTest::newRow("1e-7") << TSoftExtended(1e-7L) << SoftOf(1e-7L);
        QTest::newRow("0.3") << TSoftExtended(0.3L) << SoftOf(0.3L);
        QTest::newRow("largest") << TSoftExtended(LDBL_MAX) << SoftOf(LDBL_MAX);
        QTest::newRow("smallest denormal") << TSoftExtended(LDBL_TRUE_MIN) << SoftOf(LDBL_TRUE_MIN);
        QTest::newRow("-0") << TSoftExtended(-0.0L) << SoftOf(-0.0L);
        constexpr TSoftExtended third = TSoftExtended(1) / 3;
        QTest::newRow("1/3 folded") << third << SoftOf(one / 3);
        constexpr TSoftExtended tiny = TSoftExtended(LDBL_MIN) / 3;
        QTest::newRow("denormal quotient folded") << tiny << SoftOf(smallest / 3);
    }
    void constants()
    {
        QFETCH(TSoftExtended, constant);
        QFETCH(TSoftExtended, hardware);
        QCOMPARE(soft_check::Hex(constant), soft_check::Hex(hardware));
    }

    // The flags are sticky, kept per thread, and put back by TSoftFlagsKept.
    void flagsAreStickyPerThreadAndKept()
    {
        TSoftFlags::Clear();
        TSoftExtended zero;
        volatile double one = 1;
        TSoftExtended x = TSoftExtended(one) / zero;
        QCOMPARE(TSoftFlags::Raised(), TSoftFlags::DivByZero);
        x = x + 1;  // infinity + 1 raises nothing and clears nothing
        QCOMPARE(TSoftFlags::Raised(), TSoftFlags::DivByZero);
        {
            torvel::TSoftFlagsKept kept;
            x = zero / zero;
            QVERIFY(TSoftFlags::Test(TSoftFlags::Invalid));
            TSoftFlags::Clear();
        }
        QCOMPARE(TSoftFlags::Raised(), TSoftFlags::DivByZero);
        unsigned other = ~0u;
        std::thread([&] {
            other = TSoftFlags::Raised();
            TSoftFlags::Raise(TSoftFlags::Overflow);
        }).join();
        QCOMPARE(other, 0u);
        QCOMPARE(TSoftFlags::Raised(), TSoftFlags::DivByZero);
        QVERIFY(x.IsNaN());
    }

    // The classification the engine asks of a value, against the library's.
    void classification()
    {
        for (TSoftExtended x : soft_check::EdgeValues()) {
            const long double n = NativeOf(x);
            QCOMPARE(x.IsNaN(), __builtin_isnan(n) != 0);
            QCOMPARE(x.IsInfinite(), __builtin_isinf(n) != 0);
            QCOMPARE(x.IsFinite(), __builtin_isfinite(n) != 0);
            QCOMPARE(x.SignBit(), __builtin_signbit(n) != 0);
        }
    }
};

namespace {

// Takes --pairs N and --seed N out of the arguments; the rest go to Qt Test.
std::vector<char*> OwnArguments(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const bool pairs = std::strcmp(argv[i], "--pairs") == 0, seed = std::strcmp(argv[i], "--seed") == 0;
        if ((pairs || seed) && i + 1 < argc) {
            (pairs ? PairCount : Seed) = std::strtoull(argv[++i], nullptr, 10);
            continue;
        }
        rest.push_back(argv[i]);
    }
    return rest;
}

// Edge and random operands of every operation with the x87's outcome, as
// rows of soft_x87_cases.inc.
void PrintCases()
{
    const auto edges = soft_check::EdgeValues();
    soft_check::TRandom random(Seed);
    auto print = [](TOp op, TSoftExtended a, TSoftExtended b) {
        const TOutcome o = soft_check::OnHardware(op, a, b);
        std::printf("{%d, 0x%016llx, 0x%04x, 0x%016llx, 0x%04x, 0x%016llx, 0x%04x, 0x%02x},\n",
                    static_cast<int>(op), static_cast<unsigned long long>(a.Significand), a.SignExponent,
                    static_cast<unsigned long long>(b.Significand), b.SignExponent,
                    static_cast<unsigned long long>(o.Low), o.High, o.Flags);
    };
    for (int op = 0; op <= static_cast<int>(TOp::ToDouble); ++op) {
        const bool binary = soft_check::IsBinary(static_cast<TOp>(op));
        for (int i = 0; i < 30; ++i)
            print(static_cast<TOp>(op), edges[random.Below(edges.size())], binary ? edges[random.Below(edges.size())] : TSoftExtended());
        for (int i = 0; i < 30; ++i) {
            const auto [a, b] = soft_check::RandomPair(random, static_cast<TOp>(op) == TOp::Multiply);
            print(static_cast<TOp>(op), a, binary ? b : TSoftExtended());
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest = OwnArguments(argc, argv);
    if (rest.size() == 2 && std::strcmp(rest[1], "--print-cases") == 0) {
        PrintCases();
        return 0;
    }
    TestSoftExtended test;
    return QTest::qExec(&test, static_cast<int>(rest.size()), rest.data());
}

#include "tst_soft_extended.moc"
