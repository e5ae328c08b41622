// libFuzzer target for the numeric entry field's value logic (Qt Core only):
// the text-to-number conversion against an independent reading of its
// grammar, the general format's round trip, half-even rounding, the bound
// cascades and their ordering, the value kept in step with the text, and the
// description wrap. Any broken property aborts with a message.
#include "EditNumberHint.h"
#include "EditNumberValue.h"
#include "NumberText.h"

#include <QLocale>
#include <QRegularExpression>

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

using namespace torvel;

namespace {

[[noreturn]] void Fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "broken: %s [%s]\n", what, detail.toUtf8().constData());
    std::abort();
}

void Check(bool holds, const char* what, const QString& detail = QString())
{
    if (!holds)
        Fail(what, detail);
}

bool SameBits(long double a, long double b)
{
    // The 80-bit format's 10 value bytes; the padding bytes are undefined.
    return std::memcmp(&a, &b, 10) == 0;
}

// The explicit integer bit is set exactly when the exponent field is not 0.
// The other encodings (pseudo-denormals, unnormals) never come out of a
// conversion or an operation, and printf and the FPU read them differently.
bool IsCanonical(long double value)
{
    unsigned char bytes[10];
    std::memcpy(bytes, &value, sizeof bytes);
    const bool integerBit = (bytes[7] & 0x80) != 0;
    const bool exponentZero = bytes[8] == 0 && (bytes[9] & 0x7f) == 0;
    return integerBit != exponentZero;
}

QString Bits(long double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%La", value);
    return QString::fromLatin1(buffer);
}

// Text that is mostly made of the characters a number can hold, so the
// accepting paths are reached often; sometimes any UTF-8 at all.
QString NumberishText(FuzzedDataProvider& in)
{
    if (in.ConsumeIntegralInRange(0, 7) == 0)
        return QString::fromUtf8(in.ConsumeRandomLengthString(40));
    static const char kAlphabet[] = "0123456789012345 +-.,eE9x\t";
    const std::string raw = in.ConsumeRandomLengthString(40);
    QString text;
    for (const char c : raw)
        text += QChar::fromLatin1(kAlphabet[static_cast<unsigned char>(c) % (sizeof kAlphabet - 1)]);
    return text;
}

// The grammar read independently: a regular expression decides what is a
// number, and the value is what strtold gives for the same number after
// plain text replacements. The end is \z, not $: $ also matches before a
// final line feed, which would pass "1\n" off as a number.
// The message names a text of up to 200 code points whole, a longer one by
// its first 200 code points, "…" and its length in code points.
QString ExpectedConvertMessage(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    if (points.size() <= 200)
        return QStringLiteral("'%1' is not a valid floating point value").arg(text);
    return QStringLiteral("'%1\u2026' (%2 characters) is not a valid floating point value")
        .arg(QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 200),
             QString::number(points.size()));
}

void CheckConversion(const QString& text, QChar separator)
{
    const QString s = QRegularExpression::escape(QString(separator));
    static QString lastSeparator;
    static QRegularExpression grammar;
    if (lastSeparator != s) {
        lastSeparator = s;
        grammar = QRegularExpression(QStringLiteral("^ *([+-]?)((?:[0-9]+(?:%1[0-9]*)?|%1[0-9]*))"
                                                    "(?:[eE]([+-]?[0-9]*))? *\\z")
                                         .arg(s));
    }
    const QRegularExpressionMatch match = grammar.match(text);

    long double value = 0;
    bool accepted = true;
    try {
        value = TextToFloat(text, separator);
    } catch (const EConvertError& e) {
        accepted = false;
        Check(e.Message() == ExpectedConvertMessage(text), "conversion error message", text);
    }
    if (!match.hasMatch()) {
        Check(!accepted, "accepted a text outside the grammar", text);
        return;
    }
    QString mantissa = match.captured(2);
    mantissa.replace(separator, u'.');
    if (!mantissa.contains(QRegularExpression(QStringLiteral("[0-9]"))))
        mantissa = QStringLiteral("0");
    QString exponent = match.captured(3);
    if (exponent == u"+" || exponent == u"-")
        exponent.clear();
    const QString ascii = match.captured(1) + mantissa + (exponent.isEmpty() ? QString() : u'e' + exponent);
    const long double reference = std::strtold(ascii.toLatin1().constData(), nullptr);
    if (std::isinf(reference)) {
        Check(!accepted, "accepted a value beyond the range", text);
        return;
    }
    Check(accepted, "rejected a number", text);
    Check(SameBits(value, reference), "not the value strtold gives", text + QStringLiteral(" -> ") + Bits(value));
}

// Significant digits of a general-format text.
int SignificantDigits(const QString& text)
{
    QString mantissa = text.section(u'E', 0, 0);
    mantissa.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    while (mantissa.startsWith(u'0'))
        mantissa.remove(0, 1);
    while (mantissa.endsWith(u'0'))
        mantissa.chop(1);
    return int(mantissa.size());
}

void CheckFormat(long double value, QChar separator)
{
    if (!std::isfinite(value))
        return;
    const QString text = FloatToText(value, separator);
    Check(SignificantDigits(text) <= 15, "more than 15 digits", text);
    long double back = 0;
    try {
        back = TextToFloat(text, separator);
    } catch (const EConvertError&) {
        Fail("the general format does not read back", text + QStringLiteral(" of ") + Bits(value));
    }
    const long double error = std::fabs(back - value);
    // Half a unit of the 15th digit, plus half a unit of the 18th: the text is
    // rounded to 18 digits first, and only that string to 15.
    const long double allowed =
        std::fabs(value) * 5.0051e-15L + std::numeric_limits<long double>::denorm_min() * 2;
    Check(error <= allowed, "general format too far off", text + QStringLiteral(" of ") + Bits(value));
    Check(FloatToText(back, separator) == text, "general format not stable", text + QStringLiteral(" of ") + Bits(value));
}

void CheckRounding(long double value)
{
    bool thrown = false;
    std::int64_t rounded = 0;
    try {
        rounded = RoundHalfEven(value);
    } catch (const EInvalidOp&) {
        thrown = true;
    }
    if (!std::isfinite(value)) {
        Check(thrown, "rounded a non-finite value", Bits(value));
        return;
    }
    const long double reference = std::nearbyint(value);  // round to nearest, ties to even
    const bool inRange = reference >= -0x1p63L && reference < 0x1p63L;
    Check(thrown == !inRange, "64-bit range check", Bits(value));
    if (!thrown)
        Check(static_cast<long double>(rounded) == reference, "not rounded half to even", Bits(value));
}

// The wrap only inserts CR LF pairs, never at the very start or end.
void CheckWrap(const QString& text, int width)
{
    const QString wrapped = WrapText(text, width);
    qsizetype i = 0;
    qsizetype j = 0;
    while (j < wrapped.size()) {
        // A CR LF in the output is the text's own only where the text has
        // one too (a lone CR of the text is an ordinary character).
        if (wrapped.mid(j, 2) == u"\r\n" && text.mid(i, 2) != u"\r\n") {
            Check(j > 0 && i < text.size(), "line break inserted at an end", text);
            j += 2;
        } else if (i < text.size() && wrapped.at(j) == text.at(i)) {
            ++i;
            ++j;
        } else {
            Fail("wrap changed the text", text);
        }
    }
    Check(i == text.size(), "wrap lost text", text);
}

bool Ordered(const TEditNumValue::TBounds& b)
{
    return b.Min <= b.Low && b.Low <= b.High && b.High <= b.Max && b.Min <= b.Default && b.Default <= b.Max;
}

// a <= b, or b is what the general format makes of a (or a of b). A bound
// pushes another as 15-digit text, so a value of more digits arrives rounded:
// ValueMin "60590432200000030" pushes the default as "6.05904322E16", below
// the minimum, and the default pushes nothing back.
bool AtMostUpToRounding(long double a, long double b)
{
    return a <= b || FloatToText(a, u'.') == FloatToText(b, u'.');
}

bool OrderedUpToRounding(const TEditNumValue::TBounds& b)
{
    return AtMostUpToRounding(b.Min, b.Low) && AtMostUpToRounding(b.Low, b.High)
        && AtMostUpToRounding(b.High, b.Max) && AtMostUpToRounding(b.Min, b.Default)
        && AtMostUpToRounding(b.Default, b.Max);
}

QString Describe(const TEditNumValue::TBounds& b)
{
    return QStringLiteral("min %1 max %2 low %3 high %4 default %5")
        .arg(Bits(b.Min), Bits(b.Max), Bits(b.Low), Bits(b.High), Bits(b.Default));
}

// While ready, the value is the text read as a number, or 0 for no number.
void CheckValueFollowsText(const TPlainEditNum& field, QChar separator)
{
    long double expected = 0;
    try {
        expected = TextToFloat(field.Text(), separator);
    } catch (const EConvertError&) {
    }
    Check(SameBits(field.AsFloat(), expected), "value out of step with the text", field.Text());
}

void CheckAsInteger(const TPlainEditNum& field)
{
    const long double limited = std::fmin(std::fmax(field.AsFloat(), -0x1p40L), 0x1p40L);
    const long double reference = std::fmin(std::fmax(std::nearbyint(limited), -2147483648.0L), 2147483647.0L);
    Check(field.AsInteger() == static_cast<int>(reference), "AsInteger", Bits(field.AsFloat()));
}

void RunField(FuzzedDataProvider& in, QChar separator)
{
    TPlainEditNum field;
    for (int step = 0; step < 48 && in.remaining_bytes() > 0; ++step) {
        const TEditNumValue::TBounds before = field.Bounds();
        const int operation = in.ConsumeIntegralInRange(0, 11);
        bool invalidOp = false;
        try {
            switch (operation) {
            case 0: {
                const QString text = NumberishText(in);
                field.setValueMin(text);
                break;
            }
            case 1: {
                const QString text = NumberishText(in);
                field.setValueMax(text);
                break;
            }
            case 2: {
                const QString text = NumberishText(in);
                field.setValueLow(text);
                break;
            }
            case 3: {
                const QString text = NumberishText(in);
                field.setValueHigh(text);
                break;
            }
            case 4: {
                const QString text = NumberishText(in);
                field.setValueDefault(text);
                break;
            }
            case 5:
                field.SetText(NumberishText(in));
                break;
            case 6:
                field.Leave();
                if (field.EditFloat() && Ordered(before)) {
                    const long double slack = 1e-14L;
                    const long double v = field.AsFloat();
                    Check(v >= before.Min - std::fabs(before.Min) * slack
                              && v <= before.Max + std::fabs(before.Max) * slack,
                          "clamp left the allowed range", field.Text());
                }
                break;
            case 7:
                field.ClearValue();
                break;
            case 8:
                field.SetToDefault();
                break;
            case 9:
                field.setEditFloat(in.ConsumeBool());
                break;
            case 10:
                field.setShowMinMax(in.ConsumeBool());
                field.setShowHiLo(in.ConsumeBool());
                field.setShowDefault(in.ConsumeBool());
                field.setDescriptMsg(QString::fromUtf8(in.ConsumeRandomLengthString(60)));
                field.setDescriptCharsWide(in.ConsumeIntegralInRange(-2, 70));
                field.BuildHint();
                break;
            case 11:
                field.Loaded();
                Check(field.DescriptCharsWide() != 0, "width 0 after load");
                break;
            }
        } catch (const EConvertError&) {
            // A rejected text: a bound write changes nothing (it fails before
            // storing), a leave leaves the value at 0.
            if (operation <= 4)
                Check(SameBits(field.Bounds().Min, before.Min) && SameBits(field.Bounds().Max, before.Max)
                          && SameBits(field.Bounds().Low, before.Low) && SameBits(field.Bounds().High, before.High)
                          && SameBits(field.Bounds().Default, before.Default),
                      "a rejected bound changed the bounds");
        } catch (const EInvalidOp&) {
            // Integer mode and a bound beyond the 64-bit range: the cascade
            // stops where the bound was shown.
            invalidOp = true;
            Check(!field.EditFloat(), "EInvalidOp in float mode");
        }
        const TEditNumValue::TBounds after = field.Bounds();
        if (operation <= 3 && !invalidOp && Ordered(before))
            Check(OrderedUpToRounding(after), "bound write broke the order",
                  Describe(before) + QStringLiteral(" -> ") + Describe(after));
        CheckValueFollowsText(field, separator);
        CheckAsInteger(field);
        for (const long double bound : {after.Min, after.Max, after.Low, after.High, after.Default})
            CheckFormat(bound, separator);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    static const QLocale dot = QLocale::c();
    static const QLocale comma(QLocale::German, QLocale::Germany);
    QLocale::setDefault(in.ConsumeBool() ? comma : dot);
    const QChar separator = DecimalSeparator();

    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        CheckConversion(NumberishText(in), separator);
        break;
    case 1: {
        // Any canonical 80-bit pattern, denormals included.
        long double value = 0;
        const std::string bytes = in.ConsumeBytesAsString(10);
        std::memcpy(&value, bytes.data(), bytes.size());
        if (IsCanonical(value)) {
            CheckFormat(value, separator);
            CheckRounding(value);
        }
        break;
    }
    case 2: {
        const int width = in.ConsumeIntegralInRange(-3, 80);
        CheckWrap(QString::fromUtf8(in.ConsumeRemainingBytesAsString()), width);
        break;
    }
    case 3:
        RunField(in, separator);
        break;
    }
    return 0;
}
