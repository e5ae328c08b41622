// TEditNum, the numeric entry field: a single-line edit control whose text is
// one number. The value logic (bounds, reset, clamp, hint) is
// torvel::TEditNumValue; this class adds the edit control, the keystroke
// filter, the focus moves of Enter, Up and Down, and the clamp with OnExit
// when the field loses the focus.
#pragma once

#include "EditNumberValue.h"

#include <QLineEdit>

class QFocusEvent;
class QKeyEvent;

// A layout (.ui, through uic) writes the properties in the order it stores
// them, which must be the declared order below: bounds before ValueDefault.
// Mark the string properties notr="true" there: uic moves translatable
// strings into retranslateUi(), after every other property, which breaks
// that order. After setupUi() the window calls Loaded() on each field.
class TEditNum : public QLineEdit, public torvel::TEditNumValue {
    Q_OBJECT
    Q_PROPERTY(bool EditFloat READ EditFloat WRITE setEditFloat)
    Q_PROPERTY(bool ShowHiLo READ ShowHiLo WRITE setShowHiLo)
    Q_PROPERTY(bool ShowMinMax READ ShowMinMax WRITE setShowMinMax)
    Q_PROPERTY(bool ShowDefault READ ShowDefault WRITE setShowDefault)
    Q_PROPERTY(QString ValueMin READ ValueMin WRITE setValueMin)
    Q_PROPERTY(QString ValueMax READ ValueMax WRITE setValueMax)
    Q_PROPERTY(QString ValueLow READ ValueLow WRITE setValueLow)
    Q_PROPERTY(QString ValueHigh READ ValueHigh WRITE setValueHigh)
    Q_PROPERTY(QString ValueDefault READ ValueDefault WRITE setValueDefault)
    Q_PROPERTY(QString DescriptMsg READ DescriptMsg WRITE setDescriptMsg)
    Q_PROPERTY(int DescriptCharsWide READ DescriptCharsWide WRITE setDescriptCharsWide)
    // The help topic that F1 opens for this field (the window looks it up).
    Q_PROPERTY(int HelpContext READ HelpContext WRITE setHelpContext)
    // The hint exactly as composed; the tooltip shows it with real line
    // breaks. Loaded() replaces whatever hint was written before.
    Q_PROPERTY(QString Hint READ Hint WRITE setHint)

public:
    explicit TEditNum(QWidget* parent = nullptr);

    int HelpContext() const { return FHelpContext; }
    void setHelpContext(int helpContext) { FHelpContext = helpContext; }

signals:
    // The field lost the focus and its value was clamped into the allowed
    // range. Not raised when the text was no number (that is reported).
    void OnExit(TEditNum* field);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    QString FieldText() const override;
    void SetFieldText(const QString& text) override;
    void ClearFieldText() override;
    void HintChanged() override;

private:
    bool AcceptsCharacter(QChar c) const;
    bool HasTopWindow() const;
    void PostFocusMove(bool next);

    int FHelpContext = 0;
};
