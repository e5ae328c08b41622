// Text <-> Extended conversions of the numeric entry field, and the
// exceptions they raise. Qt Core only, so the value logic can be exercised
// (and fuzzed) without a GUI.
#pragma once

#include <QChar>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace torvel {

// The conversion failure of the text-to-number conversion:
// "'<text>' is not a valid floating point value". A text of more than 200
// characters is quoted by its first 200, "…" and its length
// ("'1234…' (1048576 characters) is not …"), so the message stays short.
// Message() is the message exactly; what() holds it in UTF-8, cut at a NUL
// character that the rejected text may hold.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& text);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// A floating-point fault, such as rounding a value that lies outside the
// signed 64-bit range to a whole number.
class EInvalidOp : public std::runtime_error {
public:
    EInvalidOp();
};

// The decimal separator of the user's regional settings: that of the
// default QLocale, read anew at every call so a changed locale takes effect
// at once. Falls back to '.' for a locale whose separator is not one UTF-16
// unit (no real locale is like that).
QChar DecimalSeparator();

// Reads text as a number. Accepted, in this order: leading spaces, an
// optional sign, digits with an optional decimal separator and further
// digits (at least one digit or the separator), an optional exponent ("E" or
// "e", optional sign, digits; no digits reads as exponent 0), trailing
// spaces. The result is the correctly rounded long double (round to nearest,
// ties to even), bit for bit what strtold gives for the same number, so a
// number typed in the window and given to the command-line tool agree.
// Throws EConvertError for any other text and for a value beyond the long
// double range.
long double TextToFloat(const QString& text, QChar decimalSeparator);
long double TextToFloat(const QString& text);  // with DecimalSeparator()

// The general number format with 15 significant digits: "0" for zero, fixed
// notation for rounded magnitudes from 0.0001 up to (not including) 10^15,
// scientific notation ("1E15", "5E-5", "-1.5E-7") otherwise; no grouping,
// no trailing zeros.
QString FloatToText(long double value, QChar decimalSeparator);
QString FloatToText(long double value);  // with DecimalSeparator()

// value rounded to the nearest whole number, ties to even. Throws
// EInvalidOp when the result lies outside the signed 64-bit range.
std::int64_t RoundHalfEven(long double value);

}  // namespace torvel
