// The results table as text: fixed-point cells, header texts, column order,
// the tab-separated form that the clipboard and torvel-scan share, and the
// CSV form that torvel-scan and the results window's Save As share.
#include "HardwareExtended.h"
#include "JsonReport.h"
#include "ResultTable.h"
#include "number/ExtendedBits.h"
#include "TorvelAngleCalc.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <string>

// Qt Test pairs each slot ending in _data with the slot of the same name without that suffix, and
// runs the second once per row that the first adds.
class TestFormat : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a value, a field width, a decimal count and the exact text expected, so the
    // rows fix padding, rounding, sign handling, the non-finite words and the switch to scientific
    // form.
    void fixed_point_text_data()
    {
        QTest::addColumn<Extended>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole number right-aligned") << 30.0L << 6 << 0 << "    30";
        // A width smaller than the digits does not cut them: nine digits in a width of 8 come out
        // whole.
        QTest::newRow("longer than its width stays whole") << 123456789.0L << 8 << 0 << "123456789";
        QTest::newRow("angle column, exact five") << 5.0L << 20 << 12 << "      5.000000000000";
        // The expected 2.0002 shows that rounding works on a decimal digit string, where a final 5
        // rounds up, and not on the binary value stored below the half.
        QTest::newRow("stored just below the half, digit string ends in 5")
            << 2.00015L << 18 << 4 << "            2.0002";
        // 0.125 is exact in binary, so this is a true tie, and it rounds away from zero to 0.13
        // rather than to the even 0.12.
        QTest::newRow("exact binary half rounds up, not to even") << 0.125L << 0 << 2 << "0.13";
        QTest::newRow("below the half stays") << 0.12499L << 0 << 2 << "0.12";
        // 9.9999999 to two decimals rounds up through every digit and gains a leading digit,
        // giving 10.00.
        QTest::newRow("rounding runs into the carry digit") << 9.9999999L << 0 << 2 << "10.00";
        QTest::newRow("values from 10 to 16 use the carry digit") << 12.5L << 0 << 1 << "12.5";
        QTest::newRow("carry digit and rounding together") << 15.96L << 0 << 1 << "16.0";
        QTest::newRow("powers of ten scale down exactly enough") << 1e20L << 0 << 0 << "100000000000000000000";
        QTest::newRow("decimals beyond the eighteenth digit are zeros")
            << 1.5L << 0 << 20 << "1.50000000000000000000";
        // 0.1 is not exact in binary, yet every digit past the first is 0, so the digits are
        // rounded to eighteen and the remaining decimals are filled with zeros.
        QTest::newRow("eighteen digits then rounding at the last decimal")
            << 0.1L << 0 << 20 << "0.10000000000000000000";
        QTest::newRow("negative value") << -2.5L << 7 << 2 << "  -2.50";
        // A minus sign stays when the value is negative zero and when a negative value rounds to
        // zero.
        QTest::newRow("negative zero keeps its sign") << -0.0L << 0 << 2 << "-0.00";
        QTest::newRow("negative value printed as zero keeps its sign") << -0.001L << 0 << 2 << "-0.00";
        QTest::newRow("zero") << 0.0L << 4 << 0 << "   0";
        // Not-a-number and the infinities print as words and are right-aligned in the width just
        // as numbers are.
        QTest::newRow("not a number") << std::numeric_limits<long double>::quiet_NaN() << 5 << 2 << "  Nan";
        QTest::newRow("plus infinity") << std::numeric_limits<long double>::infinity() << 0 << 2 << "+Inf";
        QTest::newRow("minus infinity") << -std::numeric_limits<long double>::infinity() << 6 << 2 << "  -Inf";
        // Above 10^35 the form is scientific with a signed four-digit exponent. The width sets the
        // mantissa's decimals and leaves one leading place: 18 gives nine decimals, 12 gives
        // three.
        QTest::newRow("scientific beyond 10^35") << 1e40L << 18 << 4 << " 1.000000000E+0040";
        // With width 0 the mantissa still keeps two significant digits, 2.5.
        QTest::newRow("scientific negative, two digits at least") << -2.5e50L << 0 << 4 << "-2.5E+0050";
        QTest::newRow("scientific with the carry digit") << 1.2e37L << 12 << 0 << " 1.200E+0037";
    }
    void fixed_point_text()
    {
        QFETCH(Extended, value);
        QFETCH(int, width);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(FormatFixed(value, width, decimals)), expected);
    }

    // The JSON report's settings are exact decimals of the values' bits;
    // expected texts worked out with exact rational arithmetic.
    void exact_decimal_of_the_bits_data()
    {
        // The significand holds the integer bit, and the sign and exponent word puts the sign at
        // 0x8000 with a bias of 16383. For example 0xa000000000000000 is 1.25, and 0x8000 + 16384
        // gives -1.25 x 2 = -2.5.
        QTest::addColumn<quint64>("significand");
        QTest::addColumn<uint>("signExponent");
        QTest::addColumn<QString>("expected");
        // Every binary fraction has a finite decimal expansion, so the expected texts are complete
        // with no rounding, and whole values such as 1000 print with no point.
        QTest::newRow("contact tolerance, nearest to 0.3") << quint64(0x999999999999999aULL) << 16382u - 1
            << "0.3000000000000000000108420217248550443400745280086994171142578125";
        QTest::newRow("nearest to 1e-7") << quint64(0xd6bf94d5e57a42bcULL) << 16383u - 24
            << "0.0000000999999999999999999984551574879959655144101571266901373746804893016815185546875";
        QTest::newRow("2^70, whole") << quint64(0x8000000000000000ULL) << 16383u + 70 << "1180591620717411303424";
        QTest::newRow("2^-70") << quint64(0x8000000000000000ULL) << 16383u - 70
            << "0.0000000000000000000008470329472543003390683225006796419620513916015625";
        QTest::newRow("largest below 2") << quint64(0xffffffffffffffffULL) << 16383u
            << "1.999999999999999999891579782751449556599254719913005828857421875";
        QTest::newRow("threshold 1000, no point") << quint64(0xfa00000000000000ULL) << 16383u + 9 << "1000";
        QTest::newRow("negative") << quint64(0xa000000000000000ULL) << 0x8000u + 16384u << "-2.5";
        QTest::newRow("negative zero") << quint64(0) << 0x8000u << "-0";
        QTest::newRow("zero") << quint64(0) << 0u << "0";
    }
    void exact_decimal_of_the_bits()
    {
        QFETCH(quint64, significand);
        QFETCH(uint, signExponent);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(ExactDecimal(torvel::FromBits(significand, signExponent))), expected);
    }

    void width_and_decimals_have_limits()
    {
        // A width of 300 is held to 255 characters.
        QCOMPARE(FormatFixed(1, 300, 0).size(), std::size_t(255));
        const std::string many = FormatFixed(1, 0, 300);
        // With 300 decimals the text is "1." followed by 216 decimal digits.
        QCOMPARE(many.size(), std::size_t(2 + 216));
        QCOMPARE(many.substr(0, 3), std::string("1.0"));
    }

    // AddBest takes loops before circle, yet the table puts Circle before Loops. Each cell is its
    // fixed-width field plus two spaces: width 6 for Normal and Twisted, 8 for Circle and Loops,
    // and 20 with 12 decimals for the angle. Stability uses 18 with 4 decimals, so 1000 becomes "
    // 1000.0000  ".
    void rows_show_circle_before_loops_with_two_trailing_spaces()
    {
        TBestList list;
        list.AddBest(138, 137, 74445, 4, 0.008087279826L, 1000);
        const TableRows rows = ResultTableRows(list);
        QCOMPARE(rows.size(), std::size_t(2));
        const std::vector<std::string> header = {"Normal  ", "Twisted ", "Circle ", "Loops  ",
                                                 "Coll Angle x 10^8   ", "Stability Measure   "};
        QCOMPARE(rows[0], header);
        const std::vector<std::string> values = {"   138  ", "   137  ", "       4  ", "   74445  ",
                                                 "      0.008087279826  ", "         1000.0000  "};
        QCOMPARE(rows[1], values);
    }

    void table_text_joins_cells_with_tabs_and_ends_every_line()
    {
        const TableRows rows = {{"a ", " b"}, {"", "c"}};
        // An empty cell still takes its place between tabs, so the second line begins with a tab.
        // Without a terminator argument each line ends in "\r\n".
        QCOMPARE(TableText(rows), std::string("a \t b\r\n\tc\r\n"));
        QCOMPARE(TableText(rows, "\n"), std::string("a \t b\n\tc\n"));
        TBestList empty;
        // An empty list still yields the header row.
        QCOMPARE(TableText(ResultTableRows(empty)),
                 std::string("Normal  \tTwisted \tCircle \tLoops  \tColl Angle x 10^8   \tStability Measure   \r\n"));
    }

    // RFC 4180: a field is quoted only when it must be, a quote inside is
    // doubled, and the padding that lines the table up is gone.
    void csv_trims_cells_and_quotes_only_where_needed_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("record");
        QTest::newRow("padded cells trimmed on both sides")
            << QStringList{"    30  ", "Twisted ", "      0.008087279826  "} << "30,Twisted,0.008087279826\n";
        QTest::newRow("inner spaces kept") << QStringList{"Coll Angle x 10^8   ", " a  b "} << "Coll Angle x 10^8,a  b\n";
        QTest::newRow("empty and all-space cells are empty fields") << QStringList{"", "   ", "x"} << ",,x\n";
        QTest::newRow("comma quoted") << QStringList{"1,5", "2"} << "\"1,5\",2\n";
        QTest::newRow("quote doubled inside quotes") << QStringList{"say \"hi\""} << "\"say \"\"hi\"\"\"\n";
        QTest::newRow("line feed and carriage return quoted")
            << QStringList{"a\nb", "c\rd"} << "\"a\nb\",\"c\rd\"\n";
        // Only a comma, a quote, a line feed or a carriage return brings quotes; a tab is written
        // as it is.
        QTest::newRow("tab needs no quotes") << QStringList{"a\tb"} << "a\tb\n";
    }
    void csv_trims_cells_and_quotes_only_where_needed()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, record);
        // The data row's cells fill a table of one row, so the result is a single record.
        TableRows rows(1);
        for (const QString& cell : cells)
            rows[0].push_back(cell.toStdString());
        QCOMPARE(QString::fromStdString(CsvText(rows)), record);
    }

    void csv_of_the_results_table()
    {
        TBestList list;
        list.AddBest(138, 137, 74445, 4, 0.008087279826L, 1000);
        list.AddBest(30, 31, 123456789, 7, 5, 2.00015L);
        const std::string header = "Normal,Twisted,Circle,Loops,Coll Angle x 10^8,Stability Measure";
        // The second entry's cells go through the fixed-point text first, so 5 keeps its twelve
        // decimals and 2.00015 becomes 2.0002 before the padding is trimmed.
        QCOMPARE(CsvText(ResultTableRows(list), "\r\n"),
                 header + "\r\n138,137,4,74445,0.008087279826,1000.0000\r\n"
                          "30,31,7,123456789,5.000000000000,2.0002\r\n");
        TBestList empty;
        QCOMPARE(CsvText(ResultTableRows(empty)), header + "\n");
    }
};

// Runs the tests from a main that creates no application object.
QTEST_APPLESS_MAIN(TestFormat)
#include "tst_format.moc"
