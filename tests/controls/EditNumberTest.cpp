// The field as an edit control: the keystroke filter, the focus moves of
// Enter, Up and Down, the clamp and OnExit when the focus leaves, the
// reported conversion error, the tooltip, and a layout written by uic.
#include "EditNumber.h"
#include "TestSupport.h"
#include "ui_EditNumberLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// A window with two fields between two buttons, in this tab order: the
// integer field is ebStartLoops (4 to 1200, default 30), the float field
// ebThresholdCollAngle (100 to 100000, default 1000).
class TFieldWindow : public QWidget {
public:
    TFieldWindow()
    {
        Before = new QPushButton(QStringLiteral("Before"), this);
        Integer = new TEditNum(this);
        Float = new TEditNum(this);
        After = new QPushButton(QStringLiteral("After"), this);
        int top = 10;
        for (QWidget* w : {static_cast<QWidget*>(Before), static_cast<QWidget*>(Integer),
                           static_cast<QWidget*>(Float), static_cast<QWidget*>(After)}) {
            w->setGeometry(10, top, 180, 24);
            top += 34;
        }
        resize(200, top);

        Load(*Integer, false, "4", "1200", "4", "200", "30");
        Load(*Float, true, "100", "100000", "200", "5000", "1000");
    }

    QPushButton* Before;
    TEditNum* Integer;
    TEditNum* Float;
    QPushButton* After;

private:
    static void Load(TEditNum& field, bool editFloat, const char* min, const char* max, const char* low,
                     const char* high, const char* def)
    {
        field.setEditFloat(editFloat);
        field.setShowMinMax(true);
        field.setShowDefault(true);
        field.setValueMin(QString::fromLatin1(min));
        field.setValueMax(QString::fromLatin1(max));
        field.setValueLow(QString::fromLatin1(low));
        field.setValueHigh(QString::fromLatin1(high));
        field.setValueDefault(QString::fromLatin1(def));
        field.setDescriptMsg(QStringLiteral("Press F1 for help on this field."));
        field.setDescriptCharsWide(20);
        field.Loaded();
    }
};

}  // namespace

class TEditNumberTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typing_in_an_integer_field_keeps_only_digits_and_minus();
    void an_integer_field_lets_minus_through_anywhere_and_leaving_reports_it();
    void a_float_field_takes_one_separator();
    void a_float_field_takes_minus_only_at_the_start_once();
    void a_selected_minus_still_blocks_another();
    void a_comma_locale_float_field_takes_comma_and_discards_dot();
    void backspace_deletes_in_both_modes();
    void editing_shortcuts_work_and_other_control_characters_are_discarded();
    void a_paste_by_command_is_not_filtered();
    void the_value_follows_the_typed_text();

    void enter_moves_to_the_next_control_and_the_clamp_runs();
    void character_13_from_ctrl_m_acts_as_enter_data();
    void character_13_from_ctrl_m_acts_as_enter();
    void down_moves_next_and_up_moves_back_without_moving_the_caret_data();
    void down_moves_next_and_up_moves_back_without_moving_the_caret();
    void without_a_window_up_and_down_are_left_alone();

    void tab_out_clamps_and_raises_on_exit();
    void a_click_on_a_button_clamps_before_the_button_acts();
    void leaving_an_empty_field_reports_and_raises_no_on_exit();
    void a_popup_or_window_switch_is_no_leaving();
    void an_exception_in_an_on_exit_handler_is_reported();

    void load_completion_sets_the_hint_and_its_tooltip();
    void the_properties_are_published_in_their_declared_order();
    void a_uic_layout_writes_the_properties_in_the_stored_order();

private:
    std::unique_ptr<TErrorRecorder> FErrors;
    std::unique_ptr<TFieldWindow> FWindow;
};

void TEditNumberTest::init()
{
    QLocale::setDefault(DotLocale());
    FErrors = std::make_unique<TErrorRecorder>();
    FWindow = std::make_unique<TFieldWindow>();
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
}

void TEditNumberTest::cleanup()
{
    FWindow.reset();
    // A message a test did not take would have been a message box in the
    // program: fail instead of passing over it.
    const QStringList unexpected = FErrors->Take();
    FErrors.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'|')));
}

void TEditNumberTest::typing_in_an_integer_field_keeps_only_digits_and_minus()
{
    TEditNum& field = *FWindow->Integer;
    field.clear();
    QTest::keyClicks(&field, QStringLiteral("1a2.5"));
    QCOMPARE(field.text(), QStringLiteral("125"));
    QTest::keyClicks(&field, QStringLiteral(" +Ee,"));
    QCOMPARE(field.text(), QStringLiteral("125"));
}

void TEditNumberTest::an_integer_field_lets_minus_through_anywhere_and_leaving_reports_it()
{
    TEditNum& field = *FWindow->Integer;
    QSignalSpy exits(&field, &TEditNum::OnExit);
    field.setFocus(Qt::OtherFocusReason);
    field.clear();
    QTest::keyClicks(&field, QStringLiteral("5-5"));
    QCOMPARE(field.text(), QStringLiteral("5-5"));
    QCOMPARE(field.AsFloat(), 0.0L);

    QTest::keyClick(&field, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), FWindow->Float);
    QCOMPARE(FErrors->Take(), QStringList{QStringLiteral("'5-5' is not a valid floating point value")});
    QCOMPARE(exits.count(), 0);
    QCOMPARE(field.text(), QStringLiteral("5-5"));
}

void TEditNumberTest::a_float_field_takes_one_separator()
{
    TEditNum& field = *FWindow->Float;
    field.clear();
    QTest::keyClicks(&field, QStringLiteral("1.2."));
    QCOMPARE(field.text(), QStringLiteral("1.2"));
    QCOMPARE(field.AsFloat(), 1.2L);
}

void TEditNumberTest::a_float_field_takes_minus_only_at_the_start_once()
{
    TEditNum& field = *FWindow->Float;
    field.setText(QStringLiteral("12"));
    field.setCursorPosition(1);
    QTest::keyClick(&field, '-');
    QCOMPARE(field.text(), QStringLiteral("12"));
    field.setCursorPosition(0);
    QTest::keyClick(&field, '-');
    QCOMPARE(field.text(), QStringLiteral("-12"));
    for (int position : {0, 1, 3}) {
        field.setCursorPosition(position);
        QTest::keyClick(&field, '-');
        QCOMPARE(field.text(), QStringLiteral("-12"));
    }
}

void TEditNumberTest::a_selected_minus_still_blocks_another()
{
    TEditNum& field = *FWindow->Float;
    field.setText(QStringLiteral("-5"));
    field.selectAll();
    QTest::keyClick(&field, '-');
    QCOMPARE(field.text(), QStringLiteral("-5"));
    QTest::keyClick(&field, '7');
    QCOMPARE(field.text(), QStringLiteral("7"));
}

void TEditNumberTest::a_comma_locale_float_field_takes_comma_and_discards_dot()
{
    TLocaleScope comma(CommaLocale());
    TEditNum& field = *FWindow->Float;
    field.clear();
    QTest::keyClicks(&field, QStringLiteral("1.2,5,"));
    QCOMPARE(field.text(), QStringLiteral("12,5"));
    QCOMPARE(field.AsFloat(), 12.5L);
}

void TEditNumberTest::backspace_deletes_in_both_modes()
{
    for (TEditNum* field : {FWindow->Integer, FWindow->Float}) {
        field->setText(QStringLiteral("123"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("12"));
        QCOMPARE(field->AsFloat(), 12.0L);
    }
}

void TEditNumberTest::editing_shortcuts_work_and_other_control_characters_are_discarded()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    TEditNum& field = *FWindow->Integer;
    field.setText(QStringLiteral("12"));
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);  // select all
    QCOMPARE(field.selectedText(), QStringLiteral("12"));
    QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("12"));
    QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(field.text(), QString());
    QCOMPARE(clipboard->text(), QStringLiteral("12"));
    // A pasted text is not filtered, even one that is no number.
    clipboard->setText(QStringLiteral("3.5e1"));
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field.text(), QStringLiteral("3.5e1"));
    QCOMPARE(field.AsFloat(), 35.0L);
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);  // undo
    QCOMPARE(field.text(), QString());

    // Control characters that are no editing command never reach the text.
    field.setText(QStringLiteral("12"));
    for (const auto& [key, code] : {std::pair{Qt::Key_B, 2}, std::pair{Qt::Key_Escape, 27}}) {
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_B ? Qt::ControlModifier : Qt::NoModifier,
                        QString(QChar(code)));
        QApplication::sendEvent(&field, &press);
        QCOMPARE(field.text(), QStringLiteral("12"));
    }
}

void TEditNumberTest::a_paste_by_command_is_not_filtered()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("1-2"));
    TEditNum& field = *FWindow->Integer;
    field.clear();
    field.paste();  // what the context menu's Paste does
    QCOMPARE(field.text(), QStringLiteral("1-2"));
    QCOMPARE(field.AsFloat(), 0.0L);
}

void TEditNumberTest::the_value_follows_the_typed_text()
{
    TEditNum& field = *FWindow->Float;
    field.clear();
    QTest::keyClick(&field, '-');
    QCOMPARE(field.AsFloat(), 0.0L);  // half typed: no message either
    QTest::keyClicks(&field, QStringLiteral("12.5"));
    QCOMPARE(field.AsFloat(), -12.5L);
    field.setText(QStringLiteral("250"));
    QCOMPARE(field.AsFloat(), 250.0L);
}

void TEditNumberTest::enter_moves_to_the_next_control_and_the_clamp_runs()
{
    TEditNum& field = *FWindow->Integer;
    QSignalSpy exits(&field, &TEditNum::OnExit);
    field.setFocus(Qt::OtherFocusReason);
    field.setText(QStringLiteral("3"));
    QTest::keyClick(&field, Qt::Key_Return);
    // Queued: nothing has moved while the key is handled.
    QCOMPARE(QApplication::focusWidget(), &field);
    QCOMPARE(field.text(), QStringLiteral("3"));
    QTRY_COMPARE(QApplication::focusWidget(), FWindow->Float);
    QCOMPARE(field.text(), QStringLiteral("4"));
    QCOMPARE(exits.count(), 1);
    QCOMPARE(exits.at(0).at(0).value<TEditNum*>(), &field);
    QCOMPARE(field.AsInteger(), 4);

    QTest::keyClick(FWindow->Float, Qt::Key_Enter);  // the keypad's Enter
    QTRY_COMPARE(QApplication::focusWidget(), FWindow->After);
    QCOMPARE(FWindow->Float->text(), QStringLiteral("1000"));
}

// Ctrl+M types character 13 as well; X11 delivers it as the M key with the
// text CR, other platforms with no text at all.
void TEditNumberTest::character_13_from_ctrl_m_acts_as_enter_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("text CR") << QStringLiteral("\r");
    QTest::newRow("no text") << QString();
}

void TEditNumberTest::character_13_from_ctrl_m_acts_as_enter()
{
    QFETCH(QString, text);
    TEditNum& field = *FWindow->Integer;
    QSignalSpy exits(&field, &TEditNum::OnExit);
    field.setFocus(Qt::OtherFocusReason);
    field.setText(QStringLiteral("3"));
    field.setCursorPosition(1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier, text);
    QApplication::sendEvent(&field, &press);
    QVERIFY(press.isAccepted());
    QCOMPARE(field.text(), QStringLiteral("3"));
    QTRY_COMPARE(QApplication::focusWidget(), FWindow->Float);
    QCOMPARE(field.text(), QStringLiteral("4"));
    QCOMPARE(exits.count(), 1);
}

void TEditNumberTest::down_moves_next_and_up_moves_back_without_moving_the_caret_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("plain") << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("with shift") << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

void TEditNumberTest::down_moves_next_and_up_moves_back_without_moving_the_caret()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    TEditNum& field = *FWindow->Integer;
    field.setFocus(Qt::OtherFocusReason);
    field.setCursorPosition(1);
    QTest::keyClick(&field, Qt::Key_Down, modifiers);
    QTRY_COMPARE(QApplication::focusWidget(), FWindow->Float);
    QCOMPARE(field.cursorPosition(), 1);
    QCOMPARE(field.selectedText(), QString());

    QTest::keyClick(FWindow->Float, Qt::Key_Up, modifiers);
    QTRY_COMPARE(QApplication::focusWidget(), &field);
    QTest::keyClick(&field, Qt::Key_Up, modifiers);
    QTRY_COMPARE(QApplication::focusWidget(), FWindow->Before);
}

void TEditNumberTest::without_a_window_up_and_down_are_left_alone()
{
    TEditNum alone;
    alone.setText(QStringLiteral("12"));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&alone, &down);
    QVERIFY(!down.isAccepted());  // the edit control's own handling: it has no use for it
    QTest::keyClick(&alone, Qt::Key_Return);
    QCOMPARE(alone.text(), QStringLiteral("12"));
}

void TEditNumberTest::tab_out_clamps_and_raises_on_exit()
{
    TEditNum& field = *FWindow->Integer;
    QSignalSpy exits(&field, &TEditNum::OnExit);
    field.setFocus(Qt::OtherFocusReason);
    field.setText(QStringLiteral("1201"));
    QTest::keyClick(&field, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), FWindow->Float);
    QCOMPARE(field.text(), QStringLiteral("1200"));
    QCOMPARE(exits.count(), 1);
    QCOMPARE(field.AsInteger(), 1200);

    // A value inside the range keeps its text as typed.
    FWindow->Float->setText(QStringLiteral("250.50"));
    QTest::keyClick(FWindow->Float, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), &field);
    QCOMPARE(FWindow->Float->text(), QStringLiteral("250.50"));
    QCOMPARE(FWindow->Float->AsFloat(), 250.5L);
}

void TEditNumberTest::a_click_on_a_button_clamps_before_the_button_acts()
{
    TEditNum& field = *FWindow->Integer;
    QSignalSpy exits(&field, &TEditNum::OnExit);
    int valueSeenByButton = -1;
    connect(FWindow->After, &QPushButton::clicked, this, [&] { valueSeenByButton = field.AsInteger(); });
    field.setFocus(Qt::OtherFocusReason);
    field.setText(QStringLiteral("3"));
    QTest::mouseClick(FWindow->After, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), FWindow->After);
    QCOMPARE(exits.count(), 1);
    QCOMPARE(valueSeenByButton, 4);
}

void TEditNumberTest::leaving_an_empty_field_reports_and_raises_no_on_exit()
{
    TEditNum& field = *FWindow->Integer;
    QSignalSpy exits(&field, &TEditNum::OnExit);
    field.setFocus(Qt::OtherFocusReason);
    field.clear();
    FWindow->After->setFocus(Qt::OtherFocusReason);
    QCOMPARE(FErrors->Take(), QStringList{QStringLiteral("'' is not a valid floating point value")});
    QCOMPARE(exits.count(), 0);
    QCOMPARE(field.text(), QString());
    QCOMPARE(field.AsFloat(), 0.0L);
}

void TEditNumberTest::a_popup_or_window_switch_is_no_leaving()
{
    TEditNum& field = *FWindow->Integer;
    QSignalSpy exits(&field, &TEditNum::OnExit);
    field.clear();
    for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(&field, &out);
    }
    QCOMPARE(exits.count(), 0);
    QCOMPARE(FErrors->Take(), QStringList());
}

void TEditNumberTest::an_exception_in_an_on_exit_handler_is_reported()
{
    TEditNum& field = *FWindow->Integer;
    connect(&field, &TEditNum::OnExit, this, [](TEditNum*) { throw std::runtime_error("Cannot open clipboard"); });
    field.setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&field, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), FWindow->Float);
    QCOMPARE(FErrors->Take(), QStringList{QStringLiteral("Cannot open clipboard")});
}

void TEditNumberTest::load_completion_sets_the_hint_and_its_tooltip()
{
    const TEditNum& field = *FWindow->Float;
    QCOMPARE(field.Hint(), QStringLiteral("Allowed Maximum     = 100000\n\rDefault Value              = 1000\n\r"
                                          "Allowed Minimum      = 100\n\n\rPress F1 for help \r\non this field."));
    QCOMPARE(field.toolTip(), QStringLiteral("Allowed Maximum     = 100000\nDefault Value              = 1000\n"
                                             "Allowed Minimum      = 100\n\nPress F1 for help \non this field."));
    QCOMPARE(field.property("Hint").toString(), field.Hint());
    QCOMPARE(field.text(), QStringLiteral("1000"));
}

void TEditNumberTest::the_properties_are_published_in_their_declared_order()
{
    const QMetaObject& meta = TEditNum::staticMetaObject;
    QStringList published;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        published << QString::fromLatin1(meta.property(i).name());
    QCOMPARE(published, (QStringList{"EditFloat", "ShowHiLo", "ShowMinMax", "ShowDefault", "ValueMin", "ValueMax",
                                     "ValueLow", "ValueHigh", "ValueDefault", "DescriptMsg", "DescriptCharsWide",
                                     "HelpContext", "Hint"}));

    // A loader that goes through the meta-object system reaches the same setters.
    TEditNum field;
    QVERIFY(field.setProperty("ValueMin", QStringLiteral("7")));
    QCOMPARE(field.text(), QStringLiteral("7"));
    QCOMPARE(field.property("ValueMax").toString(), QStringLiteral("7"));
}

void TEditNumberTest::a_uic_layout_writes_the_properties_in_the_stored_order()
{
    QWidget window;
    Ui::EditNumberLayout ui;
    ui.setupUi(&window);

    // Bounds first, default last: each field ends at its stored bounds.
    QCOMPARE(ui.ebStartLoops->property("ValueMin").toString(), QStringLiteral("4"));
    QCOMPARE(ui.ebStartLoops->ValueMax(), QStringLiteral("1200"));
    QCOMPARE(ui.ebStartLoops->ValueLow(), QStringLiteral("4"));
    QCOMPARE(ui.ebStartLoops->ValueHigh(), QStringLiteral("200"));
    QCOMPARE(ui.ebStartLoops->ValueDefault(), QStringLiteral("30"));
    QCOMPARE(ui.ebThresholdCollAngle->ValueLow(), QStringLiteral("200"));
    QCOMPARE(ui.ebThresholdCollAngle->ValueDefault(), QStringLiteral("1000"));
    // Stored with its default before ValueHigh: moved, as that order does.
    QCOMPARE(ui.ebDefaultFirst->ValueDefault(), QStringLiteral("-4"));
    QCOMPARE(ui.ebDefaultFirst->text(), QStringLiteral("-4"));

    QCOMPARE(ui.ebStartLoops->HelpContext(), 4208);
    QCOMPARE(ui.ebStartLoops->Hint(), QStringLiteral("stored hint"));

    for (TEditNum* field : {ui.ebStartLoops, ui.ebThresholdCollAngle, ui.ebDefaultFirst})
        field->Loaded();
    QCOMPARE(ui.ebStartLoops->text(), QStringLiteral("30"));
    QCOMPARE(ui.ebStartLoops->AsInteger(), 30);
    QCOMPARE(ui.ebThresholdCollAngle->text(), QStringLiteral("1000"));
    QCOMPARE(ui.ebThresholdCollAngle->AsFloat(), 1000.0L);
    QCOMPARE(ui.ebStartLoops->Hint(), QStringLiteral("Allowed Maximum     = 1200\n\rDefault Value              = 30\n\r"
                                                     "Allowed Minimum      = 4\n\n\rPress F1 for help on this field."));
    QCOMPARE(ui.ebDefaultFirst->DescriptCharsWide(), 50);
}

QTEST_MAIN(TEditNumberTest)
#include "EditNumberTest.moc"
