#include "NumberText.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace torvel {

namespace {

// A rejected text is quoted whole while it is short, as the user typed it.
// A longer one (a paste of the wrong thing) is quoted by its first
// QuotedCharacters characters and "…", its length said after the quote, so
// the message stays a few lines long whatever was pasted.
constexpr qsizetype QuotedCharacters = 200;

QString ConvertErrorMessage(const QString& text)
{
    // Characters are code points: a surrogate pair is one, and is never cut.
    qsizetype characters = 0;
    qsizetype cut = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
            continue;
        if (characters == QuotedCharacters)
            cut = i;
        ++characters;
    }
    if (characters <= QuotedCharacters)
        return QStringLiteral("'%1' is not a valid floating point value").arg(text);
    // One arg() call: a "%2" in the quoted text must stay as it is.
    return QStringLiteral("'%1\u2026' (%2 characters) is not a valid floating point value")
        .arg(text.left(cut), QString::number(characters));
}

bool IsDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// strtold and printf read and write numbers in the C library's locale, which
// setlocale() elsewhere may have set to the user's; a locale object of our own
// keeps them at the C locale's ".".
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

}  // namespace

EConvertError::EConvertError(const QString& text)
    : std::runtime_error(ConvertErrorMessage(text).toStdString())
    , FMessage(ConvertErrorMessage(text))
{
}

EInvalidOp::EInvalidOp()
    : std::runtime_error("Invalid floating point operation")
{
}

QChar DecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 ? point.at(0) : QChar(u'.');
}

long double TextToFloat(const QString& text)
{
    return TextToFloat(text, DecimalSeparator());
}

long double TextToFloat(const QString& text, QChar decimalSeparator)
{
    // Our own grammar decides what is accepted; strtold only does the exact
    // arithmetic on an ASCII copy in its own syntax ('.', 'e').
    const qsizetype n = text.size();
    qsizetype i = 0;
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(n) + 2);

    while (i < n && text.at(i) == u' ')
        ++i;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        ascii += static_cast<char>(text.at(i++).unicode());

    bool mantissaDigits = false;
    bool separator = false;
    while (i < n && IsDigit(text.at(i))) {
        ascii += static_cast<char>(text.at(i++).unicode());
        mantissaDigits = true;
    }
    if (i < n && text.at(i) == decimalSeparator) {
        ++i;
        separator = true;
        ascii += '.';
        while (i < n && IsDigit(text.at(i))) {
            ascii += static_cast<char>(text.at(i++).unicode());
            mantissaDigits = true;
        }
    }
    if (!mantissaDigits && !separator)
        throw EConvertError(text);

    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        ++i;
        std::string exponent;
        if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
            exponent += static_cast<char>(text.at(i++).unicode());
        bool exponentDigits = false;
        while (i < n && IsDigit(text.at(i))) {
            exponent += static_cast<char>(text.at(i++).unicode());
            exponentDigits = true;
        }
        // "1e" and "1e-" read as exponent 0, which strtold would not parse.
        if (exponentDigits)
            ascii += 'e' + exponent;
    }

    while (i < n && text.at(i) == u' ')
        ++i;
    if (i != n)
        throw EConvertError(text);

    // A lone separator (".", "-.", ".e5") is a zero that strtold would not
    // parse: it wants a digit.
    if (!mantissaDigits)
        return ascii.front() == '-' ? -0.0L : 0.0L;

    const long double value = strtold_l(ascii.c_str(), nullptr, CLocale());
    // Beyond the range the result is infinite; a result too small for the
    // format underflows to a denormal or zero, which is still a number.
    if (std::isinf(value))
        throw EConvertError(text);
    return value;
}

QString FloatToText(long double value)
{
    return FloatToText(value, DecimalSeparator());
}

namespace {

constexpr int kPrecision = 15;

// A finite, non-zero value as at most 15 significant digits (trailing zeros
// dropped, at least one digit kept): value = d.ddd... x 10^Exponent.
struct TSignificant {
    bool Negative = false;
    QString Digits;
    int Exponent = 0;
};

// Two rounding stages, as the platform's float-to-text conversion has them:
// first to 18 significant digits (exactly, ties to even, which is what
// glibc's printf does), then that digit string half up to 15.
TSignificant SignificantDigits(long double value)
{
    // printf writes the C library's decimal point, which is the user's once
    // QCoreApplication has called setlocale(LC_ALL, ""): print in the C
    // locale, and take only digits from the result anyway.
    char buffer[64];
    const locale_t previous = uselocale(CLocale());
    std::snprintf(buffer, sizeof buffer, "%.17Le", value);  // "-d.ddddddddddddddddde+dddd"
    uselocale(previous);
    const char* p = buffer;
    TSignificant result;
    result.Negative = *p == '-';
    char digits[18];
    int count = 0;
    for (; *p != '\0' && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && count < 18)
            digits[count++] = *p;
    }
    if (count != 18 || *p != 'e')
        throw EInvalidOp();  // not reached: printf always writes this form
    result.Exponent = std::atoi(p + 1);

    if (digits[kPrecision] >= '5') {
        int k = kPrecision - 1;
        while (k >= 0 && digits[k] == '9')
            digits[k--] = '0';
        if (k >= 0) {
            ++digits[k];
        } else {
            digits[0] = '1';  // 999...9 carried into a new leading digit
            ++result.Exponent;
        }
    }
    count = kPrecision;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    result.Digits = QString::fromLatin1(digits, count);
    return result;
}

// Plain notation for exponents -4 to 14: "123", "12.5", "0.00012".
QString PlainNotation(const TSignificant& number, QChar decimalSeparator)
{
    const QString& digits = number.Digits;
    const qsizetype count = digits.size();
    if (number.Exponent < 0)
        return QStringLiteral("0") + decimalSeparator + QString(-number.Exponent - 1, u'0') + digits;
    const int integerDigits = number.Exponent + 1;
    if (count <= integerDigits)
        return digits + QString(integerDigits - count, u'0');
    return digits.left(integerDigits) + decimalSeparator + digits.mid(integerDigits);
}

// Scientific notation for the rest: "1.5E20", "2E-5".
QString ScientificNotation(const TSignificant& number, QChar decimalSeparator)
{
    QString result = number.Digits.left(1);
    if (number.Digits.size() > 1)
        result += decimalSeparator + number.Digits.mid(1);
    result += u'E';
    if (number.Exponent < 0)
        result += u'-';
    result += QString::number(std::abs(number.Exponent));
    return result;
}

}  // namespace

QString FloatToText(long double value, QChar decimalSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    const TSignificant number = SignificantDigits(value);
    const QString sign = number.Negative ? QStringLiteral("-") : QString();
    if (number.Exponent >= -4 && number.Exponent < kPrecision)
        return sign + PlainNotation(number, decimalSeparator);
    return sign + ScientificNotation(number, decimalSeparator);
}

std::int64_t RoundHalfEven(long double value)
{
    if (!std::isfinite(value))
        throw EInvalidOp();
    // Rounded on the magnitude, where the fraction below is exact for every
    // finite long double; halves go to the even neighbour.
    const long double magnitude = std::fabs(value);
    long double whole = std::floor(magnitude);
    const long double fraction = magnitude - whole;
    if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0))
        whole += 1;
    // The signed 64-bit range is -2^63 .. 2^63 - 1.
    if (value < 0) {
        if (whole > 0x1p63L)
            throw EInvalidOp();
        return whole == 0x1p63L ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(whole);
    }
    if (whole >= 0x1p63L)
        throw EInvalidOp();
    return static_cast<std::int64_t>(whole);
}

}  // namespace torvel
