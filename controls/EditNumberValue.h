// The value and bounds of the numeric entry field TEditNum, without the
// window: the value, the five self-ordering bounds, the mode, the hint
// settings, reset, clamp and the composed hint. Qt Core only: TEditNum
// (EditNumber.h) adds the edit control around it, TPlainEditNum below holds
// the text as a plain string for tests and the fuzzer.
#pragma once

#include <QString>

namespace torvel {

class TEditNumValue {
public:
    // The five bounds as the field holds them (Extended inside).
    struct TBounds {
        long double Min = 0;
        long double Max = 0;
        long double Low = 0;
        long double High = 0;
        long double Default = 0;
    };

    TEditNumValue() = default;
    virtual ~TEditNumValue() = default;
    TEditNumValue(const TEditNumValue&) = delete;
    TEditNumValue& operator=(const TEditNumValue&) = delete;

    // Plain stores: writing one changes nothing else.
    bool EditFloat() const { return FEditFloat; }
    void setEditFloat(bool editFloat) { FEditFloat = editFloat; }
    bool ShowHiLo() const { return FShowHiLo; }
    void setShowHiLo(bool show) { FShowHiLo = show; }
    bool ShowMinMax() const { return FShowMinMax; }
    void setShowMinMax(bool show) { FShowMinMax = show; }
    bool ShowDefault() const { return FShowDefault; }
    void setShowDefault(bool show) { FShowDefault = show; }
    QString DescriptMsg() const { return FDescriptMsg; }
    void setDescriptMsg(const QString& message) { FDescriptMsg = message; }
    int DescriptCharsWide() const { return FDescriptCharsWide; }
    void setDescriptCharsWide(int width) { FDescriptCharsWide = width; }

    // The bounds are text outside: read in the general format (integer mode:
    // the bound rounded half to even first, EInvalidOp beyond the 64-bit
    // range); a write reads the text as a number (EConvertError leaves the
    // bound unchanged) and then pushes the other bounds so that
    // Min <= Low <= High <= Max and Min <= Default <= Max stay true.
    QString ValueMin() const { return BoundText(FValueMin); }
    void setValueMin(const QString& text);
    QString ValueMax() const { return BoundText(FValueMax); }
    void setValueMax(const QString& text);
    QString ValueLow() const { return BoundText(FValueLow); }
    void setValueLow(const QString& text);
    QString ValueHigh() const { return BoundText(FValueHigh); }
    void setValueHigh(const QString& text);
    // Stored as written, unchecked; shows the default in the field.
    QString ValueDefault() const { return BoundText(FValueDefault); }
    void setValueDefault(const QString& text);

    TBounds Bounds() const { return {FValueMin, FValueMax, FValueLow, FValueHigh, FValueDefault}; }

    // Text := the default's text, value := that text read as a number.
    void SetToDefault();
    // Empties the text, then shows the allowed value nearest zero.
    virtual void ClearValue();
    // The value that the last text change, reset or clamp left; no reading
    // of the text, no bounds applied.
    long double AsFloat() const { return FValue; }
    // The value rounded to the nearest integer, halves to even. A value
    // beyond the 32-bit range gives the nearest end of that range.
    int AsInteger() const;

    // The hint composed from the flags, the bounds' texts and the wrapped
    // description. Changes nothing.
    QString BuildHint() const;
    // The hint as composed at load completion (or as last written).
    QString Hint() const { return FHint; }
    void setHint(const QString& hint);

    // Load completion, once after the stored properties are written: shows
    // the default, composes the hint and then, for a width of 0, sets the
    // description width to 50 (the hint keeps the width-0 wrap).
    void Loaded();

protected:
    // The edit control's text. SetFieldText must run HandleTextChange when
    // (and only when) the text really changes; ClearFieldText is the
    // control's own clearing operation.
    virtual QString FieldText() const = 0;
    virtual void SetFieldText(const QString& text) = 0;
    virtual void ClearFieldText() = 0;
    // Called after the hint was written, for a control that shows it.
    virtual void HintChanged() {}

    // On every real change of the text: the value follows it, 0 while the
    // text is no number.
    void HandleTextChange();
    // Leaving the field: reads the text (EConvertError propagates, nothing
    // else happens then), clamps it into Min..Max and reads it again.
    void ClampOnLeave();

private:
    QString BoundText(long double bound) const;

    long double FValue = 0;
    long double FValueMin = 0;
    long double FValueMax = 0;
    long double FValueLow = 0;
    long double FValueHigh = 0;
    long double FValueDefault = 0;
    bool FShowHiLo = false;
    bool FShowMinMax = false;
    bool FShowDefault = false;
    bool FEditFloat = false;
    QString FDescriptMsg;
    int FDescriptCharsWide = 0;
    QString FHint;
};

// The field with its text as a plain string: what the value logic needs of an
// edit control, and nothing of a window. For tests and the fuzzer.
class TPlainEditNum : public TEditNumValue {
public:
    QString Text() const { return FText; }
    // As a program's assignment of the text: a change notification follows
    // when the text differs.
    void SetText(const QString& text) { SetFieldText(text); }
    // Leaving the field, without the OnExit event: the clamp.
    void Leave() { ClampOnLeave(); }

protected:
    QString FieldText() const override { return FText; }
    void SetFieldText(const QString& text) override;
    void ClearFieldText() override { SetFieldText(QString()); }

private:
    QString FText;
};

}  // namespace torvel
