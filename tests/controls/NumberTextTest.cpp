// The field's text <-> number conversions, to the last bit and digit.
#include "NumberText.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdio>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace torvel;

class TNumberTextTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function. It pins the default QLocale to C, so "." is the separator
    // whatever the machine's locale is; the comma tests switch through TLocaleScope, which
    // restores the default on exit.
    void init() { QLocale::setDefault(DotLocale()); }

    void text_to_float_accepts_every_number_form_data();
    void text_to_float_accepts_every_number_form();
    void text_to_float_rejects_anything_else_naming_the_whole_text_data();
    void text_to_float_rejects_anything_else_naming_the_whole_text();
    void a_long_rejected_text_is_quoted_by_its_beginning_and_length_data();
    void a_long_rejected_text_is_quoted_by_its_beginning_and_length();
    void text_to_float_is_correctly_rounded_like_strtold_data();
    void text_to_float_is_correctly_rounded_like_strtold();
    void text_to_float_reads_the_separator_of_the_current_locale();
    void text_to_float_keeps_the_sign_of_a_lone_separator();

    void float_to_text_writes_the_general_format_data();
    void float_to_text_writes_the_general_format();
    void float_to_text_uses_the_separator_of_the_current_locale();
    void float_to_text_reads_back_to_within_15_digits_data();
    void float_to_text_reads_back_to_within_15_digits();

    void conversions_ignore_a_comma_locale_of_the_c_library();

    void round_half_even_rounds_halves_to_the_even_neighbour_data();
    void round_half_even_rounds_halves_to_the_even_neighbour();
    void round_half_even_fails_outside_the_64_bit_range_data();
    void round_half_even_fails_outside_the_64_bit_range();
};

void TNumberTextTest::text_to_float_accepts_every_number_form_data()
{
    QTest::addColumn<QString>("text");
    // A long double column needs the Q_DECLARE_METATYPE(long double) in TestSupport.h.
    QTest::addColumn<long double>("expected");

    QTest::newRow("plain digits") << "1200" << 1200.0L;
    QTest::newRow("leading and trailing spaces") << " 12 " << 12.0L;
    QTest::newRow("lone separator is zero") << "." << 0.0L;
    QTest::newRow("separator without fraction digits") << "5." << 5.0L;
    QTest::newRow("separator without integer digits") << ".5" << 0.5L;
    QTest::newRow("fraction") << "99.99" << 99.99L;
    QTest::newRow("plus sign") << "+7" << 7.0L;
    QTest::newRow("minus sign") << "-2.5" << -2.5L;
    QTest::newRow("lower case exponent") << "1e3" << 1000.0L;
    QTest::newRow("upper case exponent with sign") << "1E+2" << 100.0L;
    QTest::newRow("negative exponent") << "15e-1" << 1.5L;
    // An exponent marker with no digits reads as exponent 0. A mantissa with no digits ("e5") is
    // rejected instead.
    QTest::newRow("exponent without digits reads 0") << "1e" << 1.0L;
    QTest::newRow("exponent sign without digits reads 0") << "4E-" << 4.0L;
    QTest::newRow("leading zeros everywhere") << "  -0012.5000e-01  " << -1.25L;
    QTest::newRow("largest long double") << "1.18973149535723176502e4932" << LDBL_MAX;
    // 4e-4951 is nearer to the smallest denormal (about 3.645e-4951, per the FloatToText table)
    // than to zero or twice that value.
    QTest::newRow("denormal") << "4e-4951" << std::numeric_limits<long double>::denorm_min();
    // Underflow quietly gives zero, whereas overflow ("1.2e4932") is rejected.
    QTest::newRow("below the smallest denormal underflows to zero") << "1e-5000" << 0.0L;
    // With a zero mantissa a huge exponent is neither an error nor an overflow.
    QTest::newRow("zero with a huge exponent") << "0e999999999999" << 0.0L;
}

void TNumberTextTest::text_to_float_accepts_every_number_form()
{
    QFETCH(QString, text);
    QFETCH(long double, expected);
    // Exact prints the hexadecimal significand, so the values must agree to the last bit and in
    // sign.
    QCOMPARE(Exact(TextToFloat(text)), Exact(expected));
}

void TNumberTextTest::text_to_float_rejects_anything_else_naming_the_whole_text_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("spaces only") << "   ";
    QTest::newRow("lone minus") << "-";
    QTest::newRow("lone plus") << "+";
    QTest::newRow("minus inside") << "1-2";
    QTest::newRow("comma with dot locale") << "1,5";
    QTest::newRow("letters") << "abc";
    QTest::newRow("exponent without mantissa") << "e5";
    QTest::newRow("two exponents") << "1e5e";
    QTest::newRow("space inside") << "1 2";
    QTest::newRow("two separators") << "1.2.3";
    QTest::newRow("two signs") << "--1";
    QTest::newRow("hexadecimal") << "0x10";
    QTest::newRow("infinity word") << "inf";
    QTest::newRow("nan word") << "nan";
    // Only the space character counts as surrounding blank; a tab or a line feed makes the text
    // invalid.
    QTest::newRow("tab is no space") << "\t1";
    QTest::newRow("trailing line feed") << "1\n";
    QTest::newRow("fullwidth digit") << QString(QChar(0xFF11));
    QTest::newRow("beyond the range") << "1.2e4932";
    QTest::newRow("negative beyond the range") << "-1e99999";
    // A text only slightly above LDBL_MAX is rejected, not clamped to it.
    QTest::newRow("just beyond the largest long double") << "1.18973149535723176508575932662800702e4932";
}

void TNumberTextTest::text_to_float_rejects_anything_else_naming_the_whole_text()
{
    QFETCH(QString, text);
    try {
        TextToFloat(text);
        QFAIL("accepted");
    } catch (const EConvertError& e) {
        // The message quotes the text as given, so the "empty" row expects '' and the "spaces
        // only" row keeps its spaces.
        QCOMPARE(e.Message(), QStringLiteral("'%1' is not a valid floating point value").arg(text));
    }
}

// Up to 200 characters the message quotes the text whole; past that, its
// first 200 characters (code points: a surrogate pair is one and is never
// split), "…", and the whole text's length in characters.
void TNumberTextTest::a_long_rejected_text_is_quoted_by_its_beginning_and_length_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    const QString tail = QStringLiteral(" is not a valid floating point value");
    const QString ellipsis(QChar(0x2026));
    const QString face = QString::fromUcs4(U"\U0001F600");  // two UTF-16 units

    // Exactly 200 code points is the last length quoted whole, with no count appended.
    QTest::newRow("200 characters: whole")
        << QString(199, u'1') + u'x' << u'\'' + QString(199, u'1') + u'x' + u'\'' + tail;
    QTest::newRow("201 characters: cut after 200")
        << QString(200, u'1') + u'x' << u'\'' + QString(200, u'1') + ellipsis + "' (201 characters)" + tail;
    // 1 << 20 = 1048576 nines. The text is out of range and huge, yet the message still carries
    // only 200 of its characters.
    QTest::newRow("a megabyte of digits, beyond the range")
        << QString(1 << 20, u'9') << u'\'' + QString(200, u'9') + ellipsis + "' (1048576 characters)" + tail;
    // Each face is two UTF-16 units but one character, so 199 faces plus "x" make 200 characters
    // and stay whole.
    QTest::newRow("200 characters in 400 units: whole")
        << face.repeated(199) + u'x' << u'\'' + face.repeated(199) + u'x' + u'\'' + tail;
    // The 200th character is a surrogate pair. Counting by code points keeps both of its units
    // before the ellipsis.
    QTest::newRow("the 200th character a pair: kept whole")
        << QString(199, u'a') + face + u'b' << u'\'' + QString(199, u'a') + face + ellipsis + "' (201 characters)" + tail;
    // Here the pair is the 201st character, so neither of its units appears; a cut by UTF-16 units
    // would leave half a pair.
    QTest::newRow("the 201st character a pair: left out whole")
        << QString(200, u'a') + face << u'\'' + QString(200, u'a') + ellipsis + "' (201 characters)" + tail;
    // "%2%1" repeated 150 times is 600 characters, and its first 200 are 50 repeats. Filling the
    // text into the message by QString::arg would replace those markers.
    QTest::newRow("placeholders in the text stay as they are")
        << QStringLiteral("%2%1").repeated(150) << u'\'' + QStringLiteral("%2%1").repeated(50) + ellipsis
                                                      + "' (600 characters)" + tail;
}

void TNumberTextTest::a_long_rejected_text_is_quoted_by_its_beginning_and_length()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        TextToFloat(text);
        QFAIL("accepted");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message(), message);
        // what() must carry the same message in UTF-8, so the ellipsis and the surrogate pairs
        // survive the byte form.
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

void TNumberTextTest::text_to_float_is_correctly_rounded_like_strtold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<long double>("expected");

    // In hexadecimal form, 0.1 rounded to the nearest 64-bit significand ends in d, which is
    // rounded up.
    QTest::newRow("0.1 to nearest") << "0.1" << 0xc.ccccccccccccccdp-7L;
    // 2^64 + 1 lies halfway between 2^64 and 2^64 + 2: ties go to the even
    // significand. 2^64 + 3 lies halfway between 2^64 + 2 and 2^64 + 4.
    QTest::newRow("halfway ties to even, down") << "18446744073709551617" << 0x8p+61L;
    // 0x8.000000000000002p+61 is (8 + 2^-59) x 2^61 = 2^64 + 4. At this size the step between long
    // doubles is 2, and 2^64 + 4 is the neighbour with the even significand.
    QTest::newRow("halfway ties to even, up") << "18446744073709551619" << 0x8.000000000000002p+61L;
    // A digit far behind the halfway point decides: a conversion that
    // rounds twice or drops digits gets this one wrong.
    QTest::newRow("just above halfway rounds up") << "18446744073709551617.000000000000000000001"
                                                  << 0x8.000000000000001p+61L;
}

void TNumberTextTest::text_to_float_is_correctly_rounded_like_strtold()
{
    QFETCH(QString, text);
    QFETCH(long double, expected);
    QCOMPARE(Exact(TextToFloat(text)), Exact(expected));
    // The C library's strtold is the second reference. toLatin1 keeps these ASCII rows intact.
    QCOMPARE(Exact(TextToFloat(text)), Exact(std::strtold(text.toLatin1().constData(), nullptr)));
}

void TNumberTextTest::text_to_float_reads_the_separator_of_the_current_locale()
{
    TLocaleScope comma(CommaLocale());
    QCOMPARE(Exact(TextToFloat(QStringLiteral("1,5"))), Exact(1.5L));
    // A lone comma reads as zero under the comma locale, like the lone "." row under the dot
    // locale.
    QCOMPARE(Exact(TextToFloat(QStringLiteral(","))), Exact(0.0L));
    // The dot is no separator under a comma locale, so "1.5" is rejected, while the explicit u'.'
    // argument on the next line overrides the locale.
    QVERIFY_THROWS_EXCEPTION(EConvertError, TextToFloat(QStringLiteral("1.5")));
    QCOMPARE(Exact(TextToFloat(QStringLiteral("1.5"), u'.')), Exact(1.5L));
}

void TNumberTextTest::text_to_float_keeps_the_sign_of_a_lone_separator()
{
    // "-." and "+." both equal 0, so only signbit shows that the minus sign was kept.
    QVERIFY(std::signbit(TextToFloat(QStringLiteral("-."))));
    QVERIFY(!std::signbit(TextToFloat(QStringLiteral("+."))));
}

void TNumberTextTest::float_to_text_writes_the_general_format_data()
{
    QTest::addColumn<long double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0.0L << "0";
    // Negative zero is written without a minus sign.
    QTest::newRow("negative zero") << -0.0L << "0";
    QTest::newRow("whole number") << 1200.0L << "1200";
    QTest::newRow("hundred thousand") << 100000.0L << "100000";
    QTest::newRow("fraction") << 2.5L << "2.5";
    QTest::newRow("negative fraction") << -2.5L << "-2.5";
    QTest::newRow("0.1 without its binary tail") << 0.1L << "0.1";
    QTest::newRow("third to 15 digits") << 1.0L / 3 << "0.333333333333333";
    QTest::newRow("two thirds rounded up") << 2.0L / 3 << "0.666666666666667";
    // Fixed notation runs from 0.0001 up to below 1e15. Outside that range the format uses E with
    // no "+" and no leading zeros in the exponent.
    QTest::newRow("smallest fixed notation") << 0.0001L << "0.0001";
    QTest::newRow("below 0.0001 goes scientific") << 0.00005L << "5E-5";
    QTest::newRow("largest 15 digit integer") << 999999999999999.0L << "999999999999999";
    QTest::newRow("10^15 goes scientific") << 1e15L << "1E15";
    // At 15 digits, 999999999999999.5 rounds up to 1000000000000000, a 16-digit number. The
    // notation is chosen after rounding, so it is written 1E15.
    QTest::newRow("rounding up into 10^15 goes scientific") << 999999999999999.5L << "1E15";
    // 1.23456789012345678 cut to 15 significant digits rounds its last kept digit from 5 to 6; the
    // trailing zeros of the E form are dropped.
    QTest::newRow("more than 15 digits") << 123456789012345678.0L << "1.23456789012346E17";
    QTest::newRow("negative exponent with fraction") << 1.5e-7L << "1.5E-7";
    QTest::newRow("negative scientific") << -1.5e-7L << "-1.5E-7";
    QTest::newRow("large exponent") << 1e100L << "1E100";
    QTest::newRow("largest long double") << LDBL_MAX << "1.18973149535723E4932";
    QTest::newRow("denormal") << std::numeric_limits<long double>::denorm_min() << "3.64519953188247E-4951";
    // The digits are first rounded to 18, then half up to 15, as the
    // platform's conversion does: a 5 right behind the 15th digit rounds up
    // even when the exact value lies a little below the half.
    QTest::newRow("exact half behind the 15th digit rounds up") << 100000000000000.5L << "100000000000001";
    // The value lies one step below 1.234567890123455. Rounded to 18 digits it becomes
    // 1.23456789012345500, and the half-up step to 15 digits then rounds the 5 up.
    QTest::newRow("just below the half, 18 digits make it a half")
        << std::nextafter(1.234567890123455L, 0.0L) << "1.23456789012346";
    // At 15 digits, 9.99999999999999|5 carries through every 9 to 10.0000000000000, and the
    // trailing zeros are then dropped.
    QTest::newRow("carry through every digit") << 9.999999999999995L << "10";
}

void TNumberTextTest::float_to_text_writes_the_general_format()
{
    QFETCH(long double, value);
    QFETCH(QString, expected);
    QCOMPARE(FloatToText(value), expected);
}

void TNumberTextTest::float_to_text_uses_the_separator_of_the_current_locale()
{
    TLocaleScope comma(CommaLocale());
    QCOMPARE(FloatToText(2.5L), QStringLiteral("2,5"));
    QCOMPARE(FloatToText(-1.5e-7L), QStringLiteral("-1,5E-7"));
    // The German locale groups thousands, yet FloatToText writes no group separator.
    QCOMPARE(FloatToText(1200.0L), QStringLiteral("1200"));  // no grouping
}

void TNumberTextTest::float_to_text_reads_back_to_within_15_digits_data()
{
    QTest::addColumn<long double>("value");
    QTest::newRow("pi") << 3.14159265358979323846L;
    QTest::newRow("tiny") << 1.234567890123456789e-300L;
    QTest::newRow("huge negative") << -9.87654321098765432e+300L;
    QTest::newRow("just below 0.0001") << 0.0000999999999999999L;
}

void TNumberTextTest::float_to_text_reads_back_to_within_15_digits()
{
    QFETCH(long double, value);
    const QString text = FloatToText(value);
    const long double back = TextToFloat(text);
    // Fifteen significant digits are off by at most half a unit in the 15th digit. With a leading
    // 1 that is 0.5e-14 relative, hence the 5e-15 bound.
    QVERIFY2(std::fabs(back - value) <= std::fabs(value) * 5e-15L, qPrintable(text));
    // Reading the text back and writing it again must give the same text, so a value already shown
    // does not drift on each edit.
    QCOMPARE(FloatToText(back), text);  // once written, a bound keeps its text
}

void TNumberTextTest::conversions_ignore_a_comma_locale_of_the_c_library()
{
    // QCoreApplication sets the C library's locale to the user's, and printf
    // and strtold then write and read a decimal comma. The field takes its
    // separator from QLocale only.
    QTemporaryDir locales;
    QVERIFY(locales.isValid());
    const QString german = locales.filePath(QStringLiteral("de_DE.UTF-8"));
    QProcess localedef;
    // localedef builds de_DE.UTF-8 into the temporary directory. LOCPATH, set below, makes
    // setlocale look there, and the build is given up to two minutes.
    localedef.start(QStringLiteral("localedef"), {"-i", "de_DE", "-f", "UTF-8", german});
    localedef.waitForFinished(120000);
    if (!QFileInfo::exists(german + QStringLiteral("/LC_NUMERIC")))
        QSKIP("localedef cannot build de_DE.UTF-8 on this machine");
    qputenv("LOCPATH", locales.path().toLocal8Bit());
    // The guard restores the C locale and LOCPATH even when a QVERIFY or QCOMPARE returns early,
    // so later tests do not inherit the comma.
    const auto restore = qScopeGuard([] {
        std::setlocale(LC_ALL, "C");
        qunsetenv("LOCPATH");
    });
    QVERIFY(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr);
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1Lf", 2.5L);
    // Confirms that the C library now really writes a comma; otherwise the checks below would
    // prove nothing.
    QCOMPARE(printed, "2,5");  // the trap is set

    QCOMPARE(FloatToText(2.5L), QStringLiteral("2.5"));
    QCOMPARE(FloatToText(123456789012345678.0L), QStringLiteral("1.23456789012346E17"));
    QCOMPARE(Exact(TextToFloat(QStringLiteral("2.5"))), Exact(2.5L));
    QVERIFY_THROWS_EXCEPTION(EConvertError, TextToFloat(QStringLiteral("2,5")));
}

void TNumberTextTest::round_half_even_rounds_halves_to_the_even_neighbour_data()
{
    QTest::addColumn<long double>("value");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("2.5 to 2") << 2.5L << qint64(2);
    QTest::newRow("3.5 to 4") << 3.5L << qint64(4);
    QTest::newRow("-2.5 to -2") << -2.5L << qint64(-2);
    QTest::newRow("-3.5 to -4") << -3.5L << qint64(-4);
    QTest::newRow("0.5 to 0") << 0.5L << qint64(0);
    QTest::newRow("-0.5 to 0") << -0.5L << qint64(0);
    // This decimal rounds to a long double just below 2.5, since the step there is about 2e-19, so
    // no tie arises.
    QTest::newRow("below a half down") << 2.4999999999999999L << qint64(2);
    QTest::newRow("above a half up") << 2.5000000000000001L << qint64(3);
    QTest::newRow("negative above a half") << -2.5000000000000001L << qint64(-3);
    QTest::newRow("tiny negative") << -1e-30L << qint64(0);
    // 2^63 - 1 fits in the 64-bit significand exactly, so this value is the largest qint64 itself.
    QTest::newRow("largest Int64") << 0x7fffffffffffffffp0L << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest Int64") << -0x1p63L << std::numeric_limits<qint64>::min();
    // -2^63 + 0.5 lies halfway between -2^63 and -2^63 + 1. The even one, -2^63, wins and is still
    // in range.
    QTest::newRow("half below the smallest Int64 ties to it") << -0x1p63L + 0.5L
                                                               << std::numeric_limits<qint64>::min();
}

void TNumberTextTest::round_half_even_rounds_halves_to_the_even_neighbour()
{
    QFETCH(long double, value);
    QFETCH(qint64, expected);
    QCOMPARE(RoundHalfEven(value), expected);
}

void TNumberTextTest::round_half_even_fails_outside_the_64_bit_range_data()
{
    QTest::addColumn<long double>("value");
    QTest::newRow("2^63") << 0x1p63L;
    // 2^63 - 0.5 is halfway between 2^63 - 1 (odd) and 2^63 (even). Ties to even pick 2^63, which
    // no qint64 holds.
    QTest::newRow("half below 2^63 ties up to it") << 0x1p63L - 0.5L;
    // The magnitude 2^63 + 1 needs exactly 64 significand bits, so this value is representable and
    // just past the lower end.
    QTest::newRow("below -2^63") << -0x1p63L - 1;
    QTest::newRow("1e30") << 1e30L;
    QTest::newRow("infinity") << std::numeric_limits<long double>::infinity();
    QTest::newRow("nan") << std::numeric_limits<long double>::quiet_NaN();
}

void TNumberTextTest::round_half_even_fails_outside_the_64_bit_range()
{
    QFETCH(long double, value);
    try {
        RoundHalfEven(value);
        QFAIL("rounded");
    } catch (const EInvalidOp& e) {
        // Every out-of-range input throws EInvalidOp, infinity and NaN included, with the same
        // fixed message.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Invalid floating point operation"));
    }
}

QTEST_GUILESS_MAIN(TNumberTextTest)
#include "NumberTextTest.moc"
