// The field's value and bounds without a window: the bound cascades, the
// load of a stored layout, reset, clear, the clamp on leaving, the integer
// view of the value.
#include "EditNumberValue.h"
#include "NumberText.h"
#include "TestSupport.h"

#include <QTest>

using namespace torvel;

namespace {

// The five bounds as the field writes them, for one-line comparisons.
QString BoundsText(const TEditNumValue& field)
{
    // Reads each bound through its text getter, so in integer mode the values appear rounded half
    // to even, as several tests below expect. The multi-argument arg fills %1 to %5 in one pass,
    // so a bound's own text is never substituted again.
    return QStringLiteral("min %1 max %2 low %3 high %4 default %5")
        .arg(field.ValueMin(), field.ValueMax(), field.ValueLow(), field.ValueHigh(), field.ValueDefault());
}

// A stored field of the main window: its properties in the stored order.
struct TStoredField {
    // Used as the data row's name, so a failing row names the field it came from.
    const char* Name;
    bool EditFloat;
    const char* Min;
    const char* Max;
    const char* Low;
    const char* High;
    const char* Default;
    // Passed to setDescriptCharsWide as the last stored property, after the description message.
    int CharsWide;
};

// One entry per stored field. In every entry the stored Text equals Default, and LoadStored relies
// on that by writing Default as the text. Entry 0 also serves the load-completion and hint tests.
constexpr TStoredField kMainWindowFields[] = {
    {"ebStartLoops", false, "4", "1200", "4", "200", "30", 50},
    {"ebFinishLoops", false, "3", "2000", "100", "1600", "180", 50},
    {"ebRevTestCnt", false, "100", "1000000", "100", "1000000", "40000", 50},
    {"ebThresholdCollAngle", true, "100", "100000", "200", "5000", "1000", 40},
    {"ebMeasureLinks", false, "0", "4", "0", "4", "1", 50},
    {"ebMeasureAngle", false, "0", "4", "0", "4", "2", 50},
    {"ebMeasureTime", false, "0", "4", "0", "4", "2", 50},
    {"ebMeasureCycles", false, "0", "4", "0", "4", "1", 50},
};

// Writes a stored field's properties in the stored order, its stored Text
// (equal to its default) first, as the window's loader does.
void LoadStored(TPlainEditNum& field, const TStoredField& stored)
{
    // The text is written before any bound. Each later bound write can push the default and
    // rewrite the text, so this text survives only if the last write, ValueDefault, shows it
    // again.
    field.SetText(QString::fromLatin1(stored.Default));
    // EditFloat comes before the bounds, so every pushed text is rendered in the field's final
    // mode.
    field.setEditFloat(stored.EditFloat);
    field.setShowHiLo(false);
    field.setShowMinMax(true);
    field.setShowDefault(true);
    // On a fresh field, all five bounds are 0, so writing Min first drags every bound up to it.
    // The writes that follow restore Max, Low, High and Default one at a time.
    field.setValueMin(QString::fromLatin1(stored.Min));
    field.setValueMax(QString::fromLatin1(stored.Max));
    field.setValueLow(QString::fromLatin1(stored.Low));
    field.setValueHigh(QString::fromLatin1(stored.High));
    field.setValueDefault(QString::fromLatin1(stored.Default));
    field.setDescriptMsg(QStringLiteral("Press F1 for help on this field."));
    field.setDescriptCharsWide(stored.CharsWide);
}

// A field whose text can change without the change notification, so its
// value can differ from its text.
class TDeafEditNum : public TEditNumValue {
public:
    // Returns the backing string directly, so a read never goes through the change handling.
    QString Text() const { return FText; }
    // Goes through SetFieldText, so a real change notifies just as the base class's own writes do.
    void SetText(const QString& text) { SetFieldText(text); }
    // Bypasses SetFieldText, so HandleTextChange never runs and the value keeps whatever the
    // previous text gave it.
    void SetTextUnheard(const QString& text) { FText = text; }

protected:
    QString FieldText() const override { return FText; }
    void SetFieldText(const QString& text) override
    {
        // Assigning the text the field already holds returns without notifying. HandleTextChange
        // therefore runs only on a real change, and
        // set_to_default_reads_the_text_even_without_a_change depends on this.
        if (text == FText)
            return;
        FText = text;
        // Notifies only after FText is stored, so the handler reads the new text through
        // FieldText.
        HandleTextChange();
    }
    // Clearing routes through SetFieldText, so it notifies unless the text is already empty.
    void ClearFieldText() override { SetFieldText(QString()); }

private:
    QString FText;
};

}  // namespace

// Each private slot is one Qt Test function. A slot ending in _data feeds rows to the slot of the
// same name without the suffix.
class TEditNumberValueTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init before every test function, so each test starts with '.' as the decimal
    // separator, even after a test that switched locales.
    void init() { QLocale::setDefault(DotLocale()); }

    void a_new_field_is_all_zero_and_empty();
    void writing_value_min_on_a_new_field_moves_every_bound_and_shows_it();
    void writing_value_max_below_the_default_moves_the_default_down_and_shows_it();
    void equal_bounds_never_push();
    void the_later_suggested_bound_wins();
    void a_pushed_bound_is_the_raw_value_even_in_integer_mode();
    void a_pushed_bound_arrives_as_15_digit_text();
    void a_default_written_before_the_range_can_be_moved_again();
    void suggested_bounds_never_move_the_default();
    void a_rejected_bound_text_keeps_the_bound_and_pushes_nothing();

    void stored_field_trace_data();
    void stored_field_trace();
    void every_main_window_field_ends_at_its_stored_bounds_data();
    void every_main_window_field_ends_at_its_stored_bounds();

    void integer_mode_reads_bounds_rounded_half_to_even();
    void integer_mode_fails_on_a_bound_beyond_64_bits();
    void edit_float_written_late_is_rendered_at_load();
    void flags_and_description_are_plain_stores();
    void bounds_use_the_separator_of_the_current_locale();

    void set_to_default_reads_the_text_even_without_a_change();
    void clear_value_shows_the_allowed_value_nearest_zero_data();
    void clear_value_shows_the_allowed_value_nearest_zero();

    void the_value_follows_every_text_change();
    void leaving_clamps_into_the_allowed_range_data();
    void leaving_clamps_into_the_allowed_range();
    void leaving_with_no_number_raises_and_changes_nothing();

    void as_integer_rounds_halves_to_even_data();
    void as_integer_rounds_halves_to_even();
    void as_integer_saturates_beyond_32_bits();

    void load_completion_shows_the_default_and_composes_the_hint();
    void load_completion_with_width_0_keeps_the_one_word_per_line_hint();
    void the_hint_is_not_composed_again_after_load();
};

void TEditNumberValueTest::a_new_field_is_all_zero_and_empty()
{
    TPlainEditNum field;
    QCOMPARE(BoundsText(field), QStringLiteral("min 0 max 0 low 0 high 0 default 0"));
    QCOMPARE(field.Text(), QString());
    QCOMPARE(Exact(field.AsFloat()), Exact(0.0L));
    QVERIFY(!field.EditFloat() && !field.ShowHiLo() && !field.ShowMinMax() && !field.ShowDefault());
    QCOMPARE(field.DescriptMsg(), QString());
    QCOMPARE(field.DescriptCharsWide(), 0);
}

void TEditNumberValueTest::writing_value_min_on_a_new_field_moves_every_bound_and_shows_it()
{
    TPlainEditNum field;
    // Every bound starts at 0, so a minimum of 7 conflicts with each of them and all five end at
    // 7. The default changed, so the text shows "7" and the value follows it.
    field.setValueMin(QStringLiteral("7"));
    QCOMPARE(BoundsText(field), QStringLiteral("min 7 max 7 low 7 high 7 default 7"));
    QCOMPARE(field.Text(), QStringLiteral("7"));
    QCOMPARE(Exact(field.AsFloat()), Exact(7.0L));
}

void TEditNumberValueTest::writing_value_max_below_the_default_moves_the_default_down_and_shows_it()
{
    TPlainEditNum field;
    // The order matters here. Max 10 first leaves room for default 5, and max 3 then falls below
    // that default.
    field.setValueMax(QStringLiteral("10"));
    field.setValueDefault(QStringLiteral("5"));
    // Max 3 lies below default 5, so the default is pushed down to 3. Low and high stay 0 because
    // they are neither above 3 nor below min 0. The text shows the new default.
    field.setValueMax(QStringLiteral("3"));
    QCOMPARE(BoundsText(field), QStringLiteral("min 0 max 3 low 0 high 0 default 3"));
    QCOMPARE(field.Text(), QStringLiteral("3"));
    QCOMPARE(Exact(field.AsFloat()), Exact(3.0L));
}

void TEditNumberValueTest::equal_bounds_never_push()
{
    // A push would write the 15-digit text of the pushing value; an unpushed
    // bound keeps all 18 digits.
    TPlainEditNum field;
    field.setEditFloat(true);
    // Max is raised first, so the 18-digit High below 10 conflicts with nothing.
    field.setValueMax(QStringLiteral("10"));
    field.setValueHigh(QStringLiteral("1.23456789012345678"));
    field.setValueLow(QStringLiteral("1.23456789012345678"));
    QCOMPARE(Exact(field.Bounds().High), Exact(1.23456789012345678L));
    QCOMPARE(Exact(field.Bounds().Low), Exact(1.23456789012345678L));
}

void TEditNumberValueTest::the_later_suggested_bound_wins()
{
    TPlainEditNum field;
    field.setValueMax(QStringLiteral("1000"));
    field.setValueLow(QStringLiteral("300"));
    field.setValueHigh(QStringLiteral("200"));
    // Low 300 is written first. High 200 then falls below it and pulls Low down to 200, so the
    // later write wins. Min and the default stay at 0.
    QCOMPARE(BoundsText(field), QStringLiteral("min 0 max 1000 low 200 high 200 default 0"));
}

void TEditNumberValueTest::a_pushed_bound_is_the_raw_value_even_in_integer_mode()
{
    TPlainEditNum field;
    // Integer mode is the default mode. Min 0.5 pushes Max and Default up to the raw 0.5, not to a
    // rounded integer.
    field.setValueMin(QStringLiteral("0.5"));
    QCOMPARE(Exact(field.Bounds().Max), Exact(0.5L));
    QCOMPARE(Exact(field.Bounds().Default), Exact(0.5L));
    // Read as text, 0.5 rounds half to even to 0. The shown text is rendered the same way.
    QCOMPARE(field.ValueMax(), QStringLiteral("0"));  // read as text: rounded half to even
    QCOMPARE(field.Text(), QStringLiteral("0"));
}

void TEditNumberValueTest::a_pushed_bound_arrives_as_15_digit_text()
{
    // A bound of more than 15 digits pushes its rounded text: here only the
    // default is pushed, ends a little below the minimum, and pushes
    // nothing back.
    TPlainEditNum field;
    field.setEditFloat(true);
    // Max, High and Low are all set to 1e20 first, so the large minimum conflicts only with the
    // default of 0.
    field.setValueMax(QStringLiteral("1e20"));
    field.setValueHigh(QStringLiteral("1e20"));
    field.setValueLow(QStringLiteral("1e20"));
    // 60590432200000030 has 17 digits. The pushed text keeps 15 significant digits,
    // 6.05904322000000E16, which parses back to 60590432200000000, 30 below Min. The default's
    // value sits below Min, yet it does not push Min back.
    field.setValueMin(QStringLiteral("60590432200000030"));
    QCOMPARE(Exact(field.Bounds().Min), Exact(60590432200000030.0L));
    QCOMPARE(Exact(field.Bounds().Default), Exact(60590432200000000.0L));
    QCOMPARE(field.Text(), QStringLiteral("6.05904322E16"));

    // Where a suggested bound is pushed, it pushes the minimum back to the
    // rounded value, and all end equal.
    TPlainEditNum fresh;
    fresh.setEditFloat(true);
    // Only Max is raised here, so Low and High are still 0 and Min conflicts with them too. The
    // test expects Low, Min and Default all to end at the rounded 60590432200000000.
    fresh.setValueMax(QStringLiteral("1e20"));
    fresh.setValueMin(QStringLiteral("60590432200000030"));
    QCOMPARE(Exact(fresh.Bounds().Min), Exact(60590432200000000.0L));
    QCOMPARE(Exact(fresh.Bounds().Low), Exact(60590432200000000.0L));
    QCOMPARE(Exact(fresh.Bounds().Default), Exact(60590432200000000.0L));
}

void TEditNumberValueTest::a_default_written_before_the_range_can_be_moved_again()
{
    TPlainEditNum field;
    // On a fresh field, -9 lies below min 0, so the default moves the range down with it.
    field.setValueDefault(QStringLiteral("-9"));
    // The test expects high -4 to end with min, low and the earlier default of -9 all at -4, while
    // max stays at 0.
    field.setValueHigh(QStringLiteral("-4"));
    QCOMPARE(BoundsText(field), QStringLiteral("min -4 max 0 low -4 high -4 default -4"));
    QCOMPARE(field.Text(), QStringLiteral("-4"));
}

void TEditNumberValueTest::suggested_bounds_never_move_the_default()
{
    TPlainEditNum field;
    field.setValueMax(QStringLiteral("100"));
    field.setValueDefault(QStringLiteral("50"));
    // Low 60 lies above default 50, but the default stays put. High 40 then falls below low 60 and
    // pulls Low down to 40.
    field.setValueLow(QStringLiteral("60"));
    field.setValueHigh(QStringLiteral("40"));
    QCOMPARE(BoundsText(field), QStringLiteral("min 0 max 100 low 40 high 40 default 50"));
}

void TEditNumberValueTest::a_rejected_bound_text_keeps_the_bound_and_pushes_nothing()
{
    TPlainEditNum field;
    field.setValueMax(QStringLiteral("10"));
    try {
        // "1-2" fails to parse, so nothing is stored and no other bound is pushed.
        field.setValueMin(QStringLiteral("1-2"));
        QFAIL("accepted");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message(), QStringLiteral("'1-2' is not a valid floating point value"));
    }
    QCOMPARE(BoundsText(field), QStringLiteral("min 0 max 10 low 0 high 0 default 0"));
    // An empty text is rejected the same way, and the default keeps its 0.
    QVERIFY_THROWS_EXCEPTION(EConvertError, field.setValueDefault(QString()));
    QCOMPARE(field.ValueDefault(), QStringLiteral("0"));
}

void TEditNumberValueTest::stored_field_trace_data()
{
    QTest::addColumn<bool>("editFloat");
    QTest::addColumn<QString>("initialText");
    // Each entry is split at its first '=': the property name comes before it, and the text
    // written to that property comes after.
    QTest::addColumn<QStringList>("writes");    // "Property=text", in stored order
    QTest::addColumn<QStringList>("expected");  // bounds and text after each write

    // The min write pushes every bound and the text to 4, overwriting the initial "30". Only the
    // final ValueDefault write brings 30 back. Low 4 equals min 4 and pushes nothing.
    QTest::newRow("ebStartLoops, integer")
        << false << "30"
        << QStringList{"ValueMin=4", "ValueMax=1200", "ValueLow=4", "ValueHigh=200", "ValueDefault=30"}
        << QStringList{"min 4 max 4 low 4 high 4 default 4 text 4",
                       "min 4 max 1200 low 4 high 4 default 4 text 4",
                       "min 4 max 1200 low 4 high 4 default 4 text 4",
                       "min 4 max 1200 low 4 high 200 default 4 text 4",
                       "min 4 max 1200 low 4 high 200 default 30 text 30"};
    // Low 200 lies above high 100, so it pushes High up to 200. The default stays at 100, because
    // a suggested bound never moves the default. The text changes only with the ValueDefault
    // write.
    QTest::newRow("ebThresholdCollAngle, float")
        << true << "1000"
        << QStringList{"ValueMin=100", "ValueMax=100000", "ValueLow=200", "ValueHigh=5000", "ValueDefault=1000"}
        << QStringList{"min 100 max 100 low 100 high 100 default 100 text 100",
                       "min 100 max 100000 low 100 high 100 default 100 text 100",
                       "min 100 max 100000 low 200 high 200 default 100 text 100",
                       "min 100 max 100000 low 200 high 5000 default 100 text 100",
                       "min 100 max 100000 low 200 high 5000 default 1000 text 1000"};
}

void TEditNumberValueTest::stored_field_trace()
{
    QFETCH(bool, editFloat);
    QFETCH(QString, initialText);
    QFETCH(QStringList, writes);
    QFETCH(QStringList, expected);

    TPlainEditNum field;
    // The text is written before EditFloat and the bounds, as LoadStored does. The value already
    // follows it, parsed as TextToFloat would parse it.
    field.SetText(initialText);
    QCOMPARE(Exact(field.AsFloat()), Exact(TextToFloat(initialText)));
    field.setEditFloat(editFloat);
    for (qsizetype i = 0; i < writes.size(); ++i) {
        const QString property = writes[i].section(u'=', 0, 0);
        const QString text = writes[i].section(u'=', 1);
        // Any name other than the four bounds falls through to ValueDefault, so a misspelled
        // property would write the default.
        if (property == u"ValueMin")
            field.setValueMin(text);
        else if (property == u"ValueMax")
            field.setValueMax(text);
        else if (property == u"ValueLow")
            field.setValueLow(text);
        else if (property == u"ValueHigh")
            field.setValueHigh(text);
        else
            field.setValueDefault(text);
        // Checks after every single write, so a push that one later write undoes still fails the
        // row.
        QCOMPARE(BoundsText(field) + QStringLiteral(" text ") + field.Text(), expected[i]);
    }
}

void TEditNumberValueTest::every_main_window_field_ends_at_its_stored_bounds_data()
{
    QTest::addColumn<int>("index");
    // One row per stored field, each named after the field.
    for (int i = 0; i < int(std::size(kMainWindowFields)); ++i)
        QTest::newRow(kMainWindowFields[i].Name) << i;
}

void TEditNumberValueTest::every_main_window_field_ends_at_its_stored_bounds()
{
    QFETCH(int, index);
    const TStoredField& stored = kMainWindowFields[index];
    TPlainEditNum field;
    // Each bound is compared as a number parsed from its stored text, so the bounds must survive
    // the whole cascade of the stored write order.
    LoadStored(field, stored);
    const TEditNumValue::TBounds bounds = field.Bounds();
    QCOMPARE(Exact(bounds.Min), Exact(TextToFloat(QString::fromLatin1(stored.Min))));
    QCOMPARE(Exact(bounds.Max), Exact(TextToFloat(QString::fromLatin1(stored.Max))));
    QCOMPARE(Exact(bounds.Low), Exact(TextToFloat(QString::fromLatin1(stored.Low))));
    QCOMPARE(Exact(bounds.High), Exact(TextToFloat(QString::fromLatin1(stored.High))));
    QCOMPARE(Exact(bounds.Default), Exact(TextToFloat(QString::fromLatin1(stored.Default))));

    // Load completion puts the default back into the text and composes the hint from the bounds as
    // the stored layout states them.
    field.Loaded();
    QCOMPARE(field.Text(), QString::fromLatin1(stored.Default));
    QCOMPARE(Exact(field.AsFloat()), Exact(TextToFloat(QString::fromLatin1(stored.Default))));
    // The composed hint is the one the stored layout carries.
    QCOMPARE(field.Hint(), QStringLiteral("Allowed Maximum     = %1\n\r"
                                          "Default Value              = %2\n\r"
                                          "Allowed Minimum      = %3\n\n\r"
                                          "Press F1 for help on this field.")
                               .arg(QString::fromLatin1(stored.Max), QString::fromLatin1(stored.Default),
                                    QString::fromLatin1(stored.Min)));
}

void TEditNumberValueTest::integer_mode_reads_bounds_rounded_half_to_even()
{
    TPlainEditNum field;
    // 3.5 rounds half to even to 4, and 2.5 rounds to 2.
    field.setValueMax(QStringLiteral("3.5"));
    field.setValueHigh(QStringLiteral("2.5"));
    QCOMPARE(field.ValueMax(), QStringLiteral("4"));
    QCOMPARE(field.ValueHigh(), QStringLiteral("2"));
    // Switching to float mode shows 3.5 and 2.5 again, so only the reading is rounded and the
    // stored values are not.
    field.setEditFloat(true);
    QCOMPARE(field.ValueMax(), QStringLiteral("3.5"));
    QCOMPARE(field.ValueHigh(), QStringLiteral("2.5"));
}

void TEditNumberValueTest::integer_mode_fails_on_a_bound_beyond_64_bits()
{
    TPlainEditNum field;
    // In integer mode, reading 1e30 as text needs a conversion beyond 64 bits, and that raises
    // EInvalidOp.
    field.setValueMax(QStringLiteral("1e30"));
    QVERIFY_THROWS_EXCEPTION(EInvalidOp, field.ValueMax());
    // Showing such a default fails too, after the default was stored.
    QVERIFY_THROWS_EXCEPTION(EInvalidOp, field.setValueDefault(QStringLiteral("1e20")));
    QCOMPARE(Exact(field.Bounds().Default), Exact(1e20L));
    field.setEditFloat(true);
    // Float mode renders the same values without an integer conversion, so the reads succeed.
    QCOMPARE(field.ValueMax(), QStringLiteral("1E30"));
    QCOMPARE(field.ValueDefault(), QStringLiteral("1E20"));
}

void TEditNumberValueTest::edit_float_written_late_is_rendered_at_load()
{
    TPlainEditNum field;
    field.setEditFloat(true);
    field.setValueMax(QStringLiteral("10"));
    field.setValueDefault(QStringLiteral("2.5"));
    QCOMPARE(field.Text(), QStringLiteral("2.5"));
    // EditFloat is a plain store: the "2.5" already shown stays until something renders again.
    field.setEditFloat(false);
    QCOMPARE(field.Text(), QStringLiteral("2.5"));  // a plain store changes no text
    // Load completion re-renders the default in integer mode. 2.5 rounds half to even to "2", and
    // the value follows that text.
    field.Loaded();
    QCOMPARE(field.Text(), QStringLiteral("2"));
    QCOMPARE(Exact(field.AsFloat()), Exact(2.0L));
}

void TEditNumberValueTest::flags_and_description_are_plain_stores()
{
    TPlainEditNum field;
    field.setValueMax(QStringLiteral("9"));
    field.setValueDefault(QStringLiteral("5"));
    // Composes the hint once. Every write after this point is checked to leave the text, the hint
    // and the bounds unchanged.
    field.Loaded();
    const QString hint = field.Hint();
    field.SetText(QStringLiteral("7"));
    field.setEditFloat(true);
    field.setShowHiLo(true);
    field.setShowMinMax(true);
    field.setShowDefault(true);
    field.setDescriptMsg(QStringLiteral("new"));
    field.setDescriptCharsWide(3);
    QCOMPARE(field.Text(), QStringLiteral("7"));
    QCOMPARE(field.Hint(), hint);
    QCOMPARE(BoundsText(field), QStringLiteral("min 0 max 9 low 0 high 0 default 5"));
}

void TEditNumberValueTest::bounds_use_the_separator_of_the_current_locale()
{
    // From here, ',' is the decimal separator for both parsing and rendering.
    TLocaleScope comma(CommaLocale());
    TPlainEditNum field;
    field.setEditFloat(true);
    field.setValueMax(QStringLiteral("10"));
    field.setValueDefault(QStringLiteral("2,5"));
    QCOMPARE(field.Text(), QStringLiteral("2,5"));
    QCOMPARE(Exact(field.AsFloat()), Exact(2.5L));
    // Min 3.25 lies above default 2.5, so the default is pushed and its text is rendered with the
    // comma.
    field.setValueMin(QStringLiteral("3,25"));  // pushes the default as "3,25"
    QCOMPARE(field.ValueDefault(), QStringLiteral("3,25"));
    // Under the comma locale, the dot form no longer parses, so the write raises.
    QVERIFY_THROWS_EXCEPTION(EConvertError, field.setValueMin(QStringLiteral("3.5")));
}

void TEditNumberValueTest::set_to_default_reads_the_text_even_without_a_change()
{
    TDeafEditNum field;
    field.setValueMax(QStringLiteral("100"));
    // Writing the default shows "30", so the value is now 30.
    field.setValueDefault(QStringLiteral("30"));
    // A real change, so the value becomes 31.
    field.SetText(QStringLiteral("31"));
    field.SetTextUnheard(QStringLiteral("30"));  // the default's text, but the value missed it
    QCOMPARE(Exact(field.AsFloat()), Exact(31.0L));
    field.SetToDefault();  // assigns the text it already has: no notification
    QCOMPARE(field.Text(), QStringLiteral("30"));
    QCOMPARE(Exact(field.AsFloat()), Exact(30.0L));
}

// The rows show that clearing picks the allowed value nearest to 0: the minimum above zero, the
// maximum below it, or 0 itself when 0 lies inside the range.
void TEditNumberValueTest::clear_value_shows_the_allowed_value_nearest_zero_data()
{
    QTest::addColumn<bool>("editFloat");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<long double>("expectedValue");

    QTest::newRow("range above zero shows the minimum") << false << "4" << "1200" << "4" << 4.0L;
    QTest::newRow("range from zero shows 0") << false << "0" << "4" << "0" << 0.0L;
    QTest::newRow("range around zero shows 0") << false << "-5" << "5" << "0" << 0.0L;
    QTest::newRow("range below zero shows the maximum") << false << "-10" << "-3" << "-3" << -3.0L;
    // Min 0.5 rounds half to even to 0 in integer mode, so both the text and the value become 0,
    // not 0.5.
    QTest::newRow("integer mode shows the rounded minimum") << false << "0.5" << "10" << "0" << 0.0L;
    QTest::newRow("float mode shows the exact minimum") << true << "0.5" << "10" << "0.5" << 0.5L;
}

void TEditNumberValueTest::clear_value_shows_the_allowed_value_nearest_zero()
{
    QFETCH(bool, editFloat);
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(QString, expectedText);
    QFETCH(long double, expectedValue);

    TPlainEditNum field;
    field.setEditFloat(editFloat);
    // Max is written before min. For the ranges above zero, min then lies below the new max and
    // does not drag it.
    field.setValueMax(max);
    field.setValueMin(min);
    // The text is set to a non-zero value first, so the check proves that ClearValue replaces it.
    field.SetText(QStringLiteral("77"));
    field.ClearValue();
    QCOMPARE(field.Text(), expectedText);
    QCOMPARE(Exact(field.AsFloat()), Exact(expectedValue));
}

void TEditNumberValueTest::the_value_follows_every_text_change()
{
    TPlainEditNum field;
    field.setEditFloat(true);
    field.SetText(QStringLiteral("12.5"));
    QCOMPARE(Exact(field.AsFloat()), Exact(12.5L));
    // A lone minus sign reads as 0 rather than raising, so the field tolerates half-typed input.
    field.SetText(QStringLiteral("-"));  // half typed: 0, no error
    QCOMPARE(Exact(field.AsFloat()), Exact(0.0L));
    field.SetText(QStringLiteral("-3"));
    QCOMPARE(Exact(field.AsFloat()), Exact(-3.0L));
    field.SetText(QString());
    QCOMPARE(Exact(field.AsFloat()), Exact(0.0L));
}

void TEditNumberValueTest::leaving_clamps_into_the_allowed_range_data()
{
    QTest::addColumn<bool>("editFloat");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<long double>("expectedValue");

    QTest::newRow("below the minimum") << false << "4" << "1200" << "3" << "4" << 4.0L;
    QTest::newRow("above the maximum") << false << "4" << "1200" << "1201" << "1200" << 1200.0L;
    QTest::newRow("equal to the minimum stays") << false << "4" << "1200" << "4" << "4" << 4.0L;
    QTest::newRow("equal to the maximum stays") << false << "4" << "1200" << "1200" << "1200" << 1200.0L;
    // A value inside the range is not rewritten on leaving, so the spaces and leading zeros stay
    // while the value reads 12.
    QTest::newRow("inside keeps the text as typed") << false << "4" << "1200" << " 0012 " << " 0012 " << 12.0L;
    QTest::newRow("float below the minimum") << true << "100" << "100000" << "99.99" << "100" << 100.0L;
    QTest::newRow("float above the maximum") << true << "100" << "100000" << "100000.5" << "100000" << 100000.0L;
    // Integer mode does not stop a fractional text that lies inside the range. Only the clamp and
    // the shown bounds are integers.
    QTest::newRow("pasted fraction in integer mode stays") << false << "0" << "4" << "2.5" << "2.5" << 2.5L;
    // Max 2.5 reads as "2" in integer mode, because of half to even, so 3 is clamped to the text
    // "2" and the value 2, not to 2.5.
    QTest::newRow("integer mode clamps to the rounded bound") << false << "0.5" << "2.5" << "3" << "2" << 2.0L;
}

void TEditNumberValueTest::leaving_clamps_into_the_allowed_range()
{
    QFETCH(bool, editFloat);
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(QString, typed);
    QFETCH(QString, expectedText);
    QFETCH(long double, expectedValue);

    TPlainEditNum field;
    field.setEditFloat(editFloat);
    // Max is written before min, as in the clear test, so the range ends exactly as each row
    // states it.
    field.setValueMax(max);
    field.setValueMin(min);
    field.SetText(typed);
    field.Leave();
    QCOMPARE(field.Text(), expectedText);
    QCOMPARE(Exact(field.AsFloat()), Exact(expectedValue));
}

void TEditNumberValueTest::leaving_with_no_number_raises_and_changes_nothing()
{
    // Covers empty, half-typed and malformed text. All three read as value 0 while typing, yet
    // each must raise on leaving.
    for (const QString& typed : {QString(), QStringLiteral("-"), QStringLiteral("1-2")}) {
        TPlainEditNum field;
        field.setValueMax(QStringLiteral("1200"));
        field.setValueMin(QStringLiteral("4"));
        field.SetText(typed);
        try {
            field.Leave();
            QFAIL("no error");
        } catch (const EConvertError& e) {
            // The message quotes the text exactly as typed, the empty one included.
            QCOMPARE(e.Message(), QStringLiteral("'%1' is not a valid floating point value").arg(typed));
        }
        // Raising leaves both the text and the value of 0 untouched, so the field is not clamped.
        QCOMPARE(field.Text(), typed);
        QCOMPARE(Exact(field.AsFloat()), Exact(0.0L));
    }
}

void TEditNumberValueTest::as_integer_rounds_halves_to_even_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("2.5 gives 2") << "2.5" << 2;
    QTest::newRow("3.5 gives 4") << "3.5" << 4;
    QTest::newRow("-2.5 gives -2") << "-2.5" << -2;
    QTest::newRow("2.51 gives 3") << "2.51" << 3;
    QTest::newRow("largest Integer") << "2147483647" << 2147483647;
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int, so
    // -2147483648 would not be an int.
    QTest::newRow("smallest Integer") << "-2147483648" << -2147483647 - 1;
}

void TEditNumberValueTest::as_integer_rounds_halves_to_even()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    TPlainEditNum field;
    field.SetText(text);
    QCOMPARE(field.AsInteger(), expected);
}

void TEditNumberValueTest::as_integer_saturates_beyond_32_bits()
{
    TPlainEditNum field;
    // 2147483647.5 rounds half to even to 2147483648, one past the int range, so the result
    // saturates at 2147483647.
    field.SetText(QStringLiteral("2147483647.5"));
    QCOMPARE(field.AsInteger(), 2147483647);
    field.SetText(QStringLiteral("1e300"));
    QCOMPARE(field.AsInteger(), 2147483647);
    field.SetText(QStringLiteral("-1e300"));
    // A negative overflow saturates at the smallest int.
    QCOMPARE(field.AsInteger(), -2147483647 - 1);
}

void TEditNumberValueTest::load_completion_shows_the_default_and_composes_the_hint()
{
    TPlainEditNum field;
    LoadStored(field, kMainWindowFields[0]);
    // The typed text and the hint set before load completion are both replaced when Loaded runs.
    field.SetText(QStringLiteral("999"));
    field.setHint(QStringLiteral("stored hint"));
    field.Loaded();
    QCOMPARE(field.Text(), QStringLiteral("30"));
    QCOMPARE(Exact(field.AsFloat()), Exact(30.0L));
    // The hint lists max, default and min from the loaded bounds, each line ending in "\n\r", with
    // a blank line before the description.
    QCOMPARE(field.Hint(), QStringLiteral("Allowed Maximum     = 1200\n\rDefault Value              = 30\n\r"
                                          "Allowed Minimum      = 4\n\n\rPress F1 for help on this field."));
    QCOMPARE(field.DescriptCharsWide(), 50);
}

void TEditNumberValueTest::load_completion_with_width_0_keeps_the_one_word_per_line_hint()
{
    TPlainEditNum field;
    // Nothing sets a width here, so it is still 0 when Loaded runs.
    field.setDescriptMsg(QStringLiteral("Press F1 for help on this field."));
    field.Loaded();
    // With width 0, the description breaks after every word, with "\r\n" line ends. Afterwards the
    // test expects the width to read 50.
    QCOMPARE(field.Hint(), QStringLiteral("Press \r\nF1 \r\nfor \r\nhelp \r\non \r\nthis \r\nfield."));
    QCOMPARE(field.DescriptCharsWide(), 50);
}

void TEditNumberValueTest::the_hint_is_not_composed_again_after_load()
{
    TPlainEditNum field;
    LoadStored(field, kMainWindowFields[0]);
    field.Loaded();
    const QString hint = field.Hint();
    // A bound written after load does not recompose the stored hint.
    field.setValueMax(QStringLiteral("1100"));
    QCOMPARE(field.Hint(), hint);
    QVERIFY(field.Hint().startsWith(u"Allowed Maximum     = 1200"));
    // BuildHint composes from the current bounds on each call, so it already shows the new
    // maximum.
    QVERIFY(field.BuildHint().startsWith(u"Allowed Maximum     = 1100"));
}

// Runs the tests on a core application, with no GUI. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TEditNumberValueTest)
#include "EditNumberValueTest.moc"
