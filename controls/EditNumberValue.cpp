#include "EditNumberValue.h"

#include "EditNumberHint.h"
#include "NumberText.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace torvel {

namespace {

// Each label pads its name with spaces so the "=" signs line up in the
// window's proportional font.
constexpr QStringView kAllowedMaximum = u"Allowed Maximum     = ";
constexpr QStringView kSuggestedMaximum = u"Suggested Maximum = ";
constexpr QStringView kDefaultValue = u"Default Value              = ";
constexpr QStringView kSuggestedMinimum = u"Suggested Minimum  = ";
constexpr QStringView kAllowedMinimum = u"Allowed Minimum      = ";

// Without a width of its own a field's description wraps at this many
// characters (set only after the hint has been composed).
constexpr int kDefaultDescriptCharsWide = 50;

}  // namespace

QString TEditNumValue::BoundText(long double bound) const
{
    if (FEditFloat)
        return FloatToText(bound);
    return FloatToText(static_cast<long double>(RoundHalfEven(bound)));
}

// A bound pushes another by writing its own raw value (never rounded to an
// integer) as general-format text into that bound's property, which then
// runs its own pushes before the next comparison. Comparisons are strict, so
// equal bounds never push.

void TEditNumValue::setValueMin(const QString& text)
{
    FValueMin = TextToFloat(text);
    if (FValueMin > FValueDefault)
        setValueDefault(FloatToText(FValueMin));
    if (FValueMin > FValueMax)
        setValueMax(FloatToText(FValueMin));
    if (FValueMin > FValueHigh)
        setValueHigh(FloatToText(FValueMin));
    if (FValueMin > FValueLow)
        setValueLow(FloatToText(FValueMin));
}

void TEditNumValue::setValueMax(const QString& text)
{
    FValueMax = TextToFloat(text);
    if (FValueMax < FValueDefault)
        setValueDefault(FloatToText(FValueMax));
    if (FValueMax < FValueHigh)
        setValueHigh(FloatToText(FValueMax));
    if (FValueMax < FValueLow)
        setValueLow(FloatToText(FValueMax));
    if (FValueMax < FValueMin)
        setValueMin(FloatToText(FValueMax));
}

// The suggested bounds never move the default; only the allowed bounds do.
void TEditNumValue::setValueLow(const QString& text)
{
    FValueLow = TextToFloat(text);
    if (FValueLow > FValueMax)
        setValueMax(FloatToText(FValueLow));
    if (FValueLow > FValueHigh)
        setValueHigh(FloatToText(FValueLow));
    if (FValueLow < FValueMin)
        setValueMin(FloatToText(FValueLow));
}

void TEditNumValue::setValueHigh(const QString& text)
{
    FValueHigh = TextToFloat(text);
    if (FValueHigh > FValueMax)
        setValueMax(FloatToText(FValueHigh));
    if (FValueHigh < FValueLow)
        setValueLow(FloatToText(FValueHigh));
    if (FValueHigh < FValueMin)
        setValueMin(FloatToText(FValueHigh));
}

void TEditNumValue::setValueDefault(const QString& text)
{
    FValueDefault = TextToFloat(text);
    // The change notification makes the value follow, so every write of the
    // default, a pushed one too, shows the default in the field.
    SetFieldText(ValueDefault());
}

void TEditNumValue::SetToDefault()
{
    SetFieldText(ValueDefault());
    // Read explicitly: when the text already was the default, no change
    // notification came.
    FValue = TextToFloat(FieldText());
}

void TEditNumValue::ClearValue()
{
    ClearFieldText();
    if (FValueMin > 0)
        SetFieldText(ValueMin());
    else if (FValueMax >= 0)
        SetFieldText(QStringLiteral("0"));
    else
        SetFieldText(ValueMax());
    FValue = TextToFloat(FieldText());
}

int TEditNumValue::AsInteger() const
{
    // Limiting first keeps RoundHalfEven inside the 64-bit range; both limits
    // lie beyond the 32-bit range, so the result is the same.
    const long double limited = std::clamp(FValue, -0x1p32L, 0x1p32L);
    const std::int64_t rounded = RoundHalfEven(limited);
    return static_cast<int>(std::clamp<std::int64_t>(rounded, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

QString TEditNumValue::BuildHint() const
{
    QString hint;
    if (FShowMinMax) {
        hint += kAllowedMaximum;
        hint += ValueMax();
        hint += kHintLineSeparator;
    }
    if (FShowHiLo) {
        hint += kSuggestedMaximum;
        hint += ValueHigh();
        hint += kHintLineSeparator;
    }
    if (FShowDefault) {
        hint += kDefaultValue;
        hint += ValueDefault();
        if (FShowMinMax || FShowHiLo)
            hint += kHintLineSeparator;
    }
    if (FShowHiLo) {
        hint += kSuggestedMinimum;
        hint += ValueLow();
        if (FShowMinMax)
            hint += kHintLineSeparator;
    }
    if (FShowMinMax) {
        hint += kAllowedMinimum;
        hint += ValueMin();
    }
    if ((FShowMinMax || FShowHiLo || FShowDefault) && !FDescriptMsg.isEmpty())
        hint += kHintDescriptionSeparator;
    if (!FDescriptMsg.isEmpty())
        hint += WrapText(FDescriptMsg, FDescriptCharsWide);
    return hint;
}

void TEditNumValue::setHint(const QString& hint)
{
    FHint = hint;
    HintChanged();
}

void TEditNumValue::Loaded()
{
    SetToDefault();
    setHint(BuildHint());
    // After the hint: a field without a width keeps the hint composed with
    // width 0 (one word per line) and is not composed again.
    if (FDescriptCharsWide == 0)
        FDescriptCharsWide = kDefaultDescriptCharsWide;
}

void TEditNumValue::HandleTextChange()
{
    try {
        FValue = TextToFloat(FieldText());
    } catch (const EConvertError&) {
        // A half-typed "-" or an empty text is no number yet: value 0, no
        // message. Leaving the field reports it.
        FValue = 0;
    }
}

void TEditNumValue::ClampOnLeave()
{
    FValue = TextToFloat(FieldText());
    if (FValue < FValueMin)
        SetFieldText(ValueMin());
    else if (FValue > FValueMax)
        SetFieldText(ValueMax());
    // Read again, so in integer mode a clamped value is the rounded bound.
    FValue = TextToFloat(FieldText());
}

void TPlainEditNum::SetFieldText(const QString& text)
{
    if (text == FText)
        return;
    FText = text;
    HandleTextChange();
}

}  // namespace torvel
