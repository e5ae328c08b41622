// Widget tests of the main window, driven with real key and mouse events on
// the offscreen platform: what start-up leaves in the fields and in the
// calculator, the focus order, the transfer of a field into the calculator
// when it is left, "Defaults", F1 and "Help" against the shipped help file,
// the error report's text and title, the hint timing, a comma locale, and the
// Run command with its results windows, and "Exit".
//
// The test executable lives beside the program, where the build writes
// TorvelAngleHelp.chm, because the window looks for its help file beside the
// running executable. The tests run from another working directory so that
// a lookup relative to it would fail.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

// AddressSanitizer keeps its own heap, which glibc's statistics do not see.
#if defined(__SANITIZE_ADDRESS__)
#define TORVEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVEL_ASAN 1
#endif
#endif
#if TORVEL_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

#include "Application.h"
#include "EditNumber.h"
#include "ErrorReport.h"
#include "HelpViewer.h"
#include "Output.h"
#include "ResultTable.h"
#include "RunSettings.h"
#include "TorvelAngleCalc.h"
#include "TorvelAngleUnit.h"

namespace {

// --- What the error reporter and unexpected modal dialogs left behind --------

QStringList Reported;

// Bytes the program holds on the heap.
long long HeapInUse()
{
#if TORVEL_ASAN
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

QStringList TakeReported()
{
    QStringList messages = Reported;
    Reported.clear();
    return messages;
}

// A modal dialog nobody expects would block the test for ever: close it and
// remember it as a failure instead.
class TModalWatchdog : public QObject {
public:
    bool Expecting = false;
    QStringList Unexpected;

    void Start()
    {
        connect(&FTimer, &QTimer::timeout, this, [this] { Check(); });
        FTimer.start(200);
    }

private:
    void Check()
    {
        if (Expecting)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        QString text = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            text += QStringLiteral(": ") + box->text();
        Unexpected << QStringLiteral("%1 (%2)").arg(text, modal->metaObject()->className());
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    QTimer FTimer;
};

TModalWatchdog* Watchdog = nullptr;

void InstallRecordingReporter()
{
    torvel::SetErrorReporter([](const QString& message) { Reported << message; });
}

// --- The calculator's settings --------------------------------------------

using Settings = QMap<QString, long double>;

Settings CalcSettings()
{
    return {
        {QStringLiteral("RevTestCount"), Calc->RevTestCount()},
        {QStringLiteral("StartLoops"), Calc->StartLoops()},
        {QStringLiteral("FinishLoops"), Calc->FinishLoops()},
        {QStringLiteral("AngleThreshold"), Calc->AngleThreshold()},
        {QStringLiteral("MeasureLimit"), Calc->MeasureLimit()},
        {QStringLiteral("BestCapacity"), Calc->BestCapacity()},
        {QStringLiteral("ContactTolerance"), Calc->ContactTolerance()},
        {QStringLiteral("LinksWeight"), Calc->LinksWeight()},
        {QStringLiteral("AngleWeight"), Calc->AngleWeight()},
        {QStringLiteral("CyclesWeight"), Calc->CyclesWeight()},
        {QStringLiteral("TimeWeight"), Calc->TimeWeight()},
    };
}

// What the window writes at start-up and on "Defaults": the fields' defaults
// and the three fixed settings, 0.3 as the Extended nearest to it.
Settings DefaultSettings()
{
    return {
        {QStringLiteral("RevTestCount"), 40000},   {QStringLiteral("StartLoops"), 30},
        {QStringLiteral("FinishLoops"), 180},      {QStringLiteral("AngleThreshold"), 1000},
        {QStringLiteral("MeasureLimit"), 2000000}, {QStringLiteral("BestCapacity"), 40},
        {QStringLiteral("ContactTolerance"), 0.3L}, {QStringLiteral("LinksWeight"), 1},
        {QStringLiteral("AngleWeight"), 2},        {QStringLiteral("CyclesWeight"), 1},
        {QStringLiteral("TimeWeight"), 2},
    };
}

QString Describe(const Settings& actual, const Settings& expected)
{
    QString text;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const long double value = actual.value(it.key());
        if (value == it.value())
            continue;
        char line[160];
        std::snprintf(line, sizeof line, "%s is %.21Lg, expected %.21Lg; ",
                      qPrintable(it.key()), value, it.value());
        text += QString::fromLatin1(line);
    }
    return text;
}

#define VERIFY_SETTINGS(actual, expected)                                                  \
    do {                                                                                   \
        const Settings actual_ = (actual);                                                 \
        const Settings expected_ = (expected);                                             \
        QVERIFY2(actual_ == expected_, qPrintable(Describe(actual_, expected_)));          \
    } while (false)

// --- Finding and driving the window's controls ------------------------------

const QStringList FieldCaptions = {
    QStringLiteral("First Untwisted Chain Length"),
    QStringLiteral("Last Untwisted Chain Length"),
    QStringLiteral("Revolutions Test Count"),
    QStringLiteral("Threshold Collision Angle (x10^-8)"),
    QStringLiteral("Links in Untwisted Chain"),
    QStringLiteral("Collision Angle"),
    QStringLiteral("Elapsed Time Between Contact"),
    QStringLiteral("Torvel Revolutions Between Contact"),
};

// The numeric field that a label names: the nearest field below the label,
// in the same group and at the same left edge. Found this way, a field bound
// to the wrong setting or placed under the wrong label shows up.
TEditNum* FieldNamedBy(QWidget* window, const QString& caption)
{
    QLabel* label = nullptr;
    for (QLabel* candidate : window->findChildren<QLabel*>())
        if (candidate->text() == caption)
            label = candidate;
    if (!label)
        return nullptr;
    TEditNum* field = nullptr;
    for (TEditNum* candidate :
         label->parentWidget()->findChildren<TEditNum*>(Qt::FindDirectChildrenOnly))
        if (candidate->x() == label->x() && candidate->y() > label->y()
            && (!field || candidate->y() < field->y()))
            field = candidate;
    return field;
}

QString FocusName()
{
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("(none)");
}

// Clicks into the field, deletes its text key by key and types `text`; the
// field keeps the focus.
void ReplaceText(TEditNum* field, const QString& text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_End);
    for (qsizetype i = field->text().size(); i > 0; --i)
        QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Types `text` into the field and leaves it with Tab.
void Enter(TEditNum* field, const QString& text)
{
    ReplaceText(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
    QCoreApplication::processEvents();
}

// A scan that takes moments and still finds a contact: chain lengths 72 to
// 76, 20000 revolutions (chain 74 against 73 has a small collision angle, so
// its measure changes with the angle's weight).
void EnterSmallScan(QWidget* window)
{
    Enter(FieldNamedBy(window, QStringLiteral("First Untwisted Chain Length")), QStringLiteral("72"));
    Enter(FieldNamedBy(window, QStringLiteral("Last Untwisted Chain Length")), QStringLiteral("76"));
    Enter(FieldNamedBy(window, QStringLiteral("Revolutions Test Count")), QStringLiteral("20000"));
}

// --- The results table -------------------------------------------------------

using Table = QList<QStringList>;

const QStringList HeaderTexts = {
    QStringLiteral("Normal  "),
    QStringLiteral("Twisted "),
    QStringLiteral("Circle "),
    QStringLiteral("Loops  "),
    QStringLiteral("Coll Angle x 10^8   "),
    QStringLiteral("Stability Measure   "),
};

Table GridTexts(const TOutputForm* form)
{
    Table table;
    for (int row = 0; row < form->gridOut->RowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < form->gridOut->ColCount(); ++col)
            cells << form->gridOut->Cells(col, row);
        table << cells;
    }
    return table;
}

// The table a Run with the calculator's present settings must show, built
// from a scan of its own: columns Normal, Twisted, Circle, Loops, CollAngle,
// Stability, each number in its column's width and decimals and followed by
// two spaces.
Table ExpectedTable(std::optional<int> angleWeight = {})
{
    TTorvelCalc calc;
    calc.SetRevTestCount(Calc->RevTestCount());
    calc.SetStartLoops(Calc->StartLoops());
    calc.SetFinishLoops(Calc->FinishLoops());
    calc.SetAngleThreshold(Calc->AngleThreshold());
    calc.SetMeasureLimit(Calc->MeasureLimit());
    calc.SetBestCapacity(Calc->BestCapacity());
    calc.SetContactTolerance(Calc->ContactTolerance());
    calc.SetLinksWeight(Calc->LinksWeight());
    calc.SetAngleWeight(angleWeight.value_or(Calc->AngleWeight()));
    calc.SetCyclesWeight(Calc->CyclesWeight());
    calc.SetTimeWeight(Calc->TimeWeight());
    TBestList list;
    calc.FBestList = &list;
    calc.Calculate();

    const auto cell = [](long double value, int width, int decimals) {
        return QString::fromStdString(FormatFixed(value, width, decimals)) + QStringLiteral("  ");
    };
    Table table{HeaderTexts};
    for (int i = 0; i < list.Count(); ++i) {
        const TBestItem& item = list.Items(i);
        table << QStringList{cell(item.Normal, 6, 0),     cell(item.Twisted, 6, 0),
                             cell(item.Circle, 8, 0),     cell(item.Loops, 8, 0),
                             cell(item.CollAngle, 20, 12), cell(item.Stability, 18, 4)};
    }
    return table;
}

QWidget* VisibleToolTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return widget;
    return nullptr;
}

QList<TOutputForm*> VisibleResultsWindows(QWidget* window)
{
    QList<TOutputForm*> shown;
    for (TOutputForm* form : window->findChildren<TOutputForm*>())
        if (form->isVisible())
            shown << form;
    return shown;
}

bool HelpViewerShown(QWidget* window)
{
    for (THelpViewer* viewer : window->findChildren<THelpViewer*>())
        if (viewer->isVisible())
            return true;
    return false;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    QPointer<TTorvelAngleForm> FForm;
    std::unique_ptr<QTemporaryDir> FOtherDir;
    QString FStartDir;

    // The window as the program creates it (constructor, then FormCreate),
    // shown and active.
    TTorvelAngleForm* OpenWindow()
    {
        FForm = TTorvelAngleForm::Create();
        FForm->show();
        if (!QTest::qWaitForWindowActive(FForm))
            qWarning("the main window did not become active");
        return FForm;
    }

    // Leaves `field` with Tab while a timer answers the error boxes that
    // follow: `look` sees each box before its OK button is clicked.
    void TabOutAnsweringBoxes(TEditNum* field, const std::function<void(QMessageBox*)>& look)
    {
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            look(box);
            box->button(QMessageBox::Ok)->click();
        });
        Watchdog->Expecting = true;
        answer.start(20);
        QTest::keyClick(field, Qt::Key_Tab);
        QCoreApplication::processEvents();
        answer.stop();
        Watchdog->Expecting = false;
    }

    static bool Reactivate(QWidget* window)
    {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

private slots:
    void initTestCase()
    {
        Watchdog = new TModalWatchdog;
        Watchdog->Start();
        InstallRecordingReporter();
        FStartDir = QDir::currentPath();
        FOtherDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FOtherDir->isValid());
        QVERIFY(QDir::setCurrent(FOtherDir->path()));
    }

    void cleanupTestCase()
    {
        QDir::setCurrent(FStartDir);
        torvel::SetErrorReporter({});
        delete Watchdog;
        Watchdog = nullptr;
    }

    void init()
    {
        QLocale::setDefault(QLocale::c());
        Reported.clear();
        Watchdog->Unexpected.clear();
    }

    void cleanup()
    {
        delete FForm;
        OutputForm = nullptr;  // it went with its main window
        QLocale::setDefault(QLocale::c());
        InstallRecordingReporter();
        QVERIFY2(Watchdog->Unexpected.isEmpty(),
                 qPrintable("unexpected modal dialog: " + Watchdog->Unexpected.join(u'|')));
        QVERIFY2(Reported.isEmpty(), qPrintable("unexpected error report: " + Reported.join(u'|')));
    }

    // --- Start-up ---------------------------------------------------------

    void startUpShowsDefaultsHoldsThemInCalcAndFocusesHelp()
    {
        TTorvelAngleForm* window = OpenWindow();
        const QStringList expectedTexts = {QStringLiteral("30"), QStringLiteral("180"),
                                           QStringLiteral("40000"), QStringLiteral("1000"),
                                           QStringLiteral("1"), QStringLiteral("2"),
                                           QStringLiteral("2"), QStringLiteral("1")};
        for (int i = 0; i < FieldCaptions.size(); ++i) {
            TEditNum* field = FieldNamedBy(window, FieldCaptions[i]);
            QVERIFY2(field, qPrintable(FieldCaptions[i]));
            QCOMPARE(field->text(), expectedTexts[i]);
        }
        VERIFY_SETTINGS(CalcSettings(), DefaultSettings());
        QCOMPARE(QApplication::focusWidget(), window->btnHelp);
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvel Chain Calculator"));
    }

    // The window sets the timing itself, whatever was set before it.
    void hintTimingIsSetWhenTheWindowIsCreated()
    {
        SetHintTiming(1, 2);
        OpenWindow();
        QCOMPARE(HintWakeUpDelay(), 500);
        QCOMPARE(HintDisplayTime(), 10000);
    }

    // --- Focus order --------------------------------------------------------

    void tabCyclesThroughButtonsThenRightThenLeftGroup_data()
    {
        QTest::addColumn<bool>("backward");
        QTest::addColumn<QStringList>("visited");
        const QStringList forward = {
            QStringLiteral("btnClear"),        QStringLiteral("btnRun"),
            QStringLiteral("btnExit"),         QStringLiteral("ebMeasureLinks"),
            QStringLiteral("ebMeasureAngle"),  QStringLiteral("ebMeasureTime"),
            QStringLiteral("ebMeasureCycles"), QStringLiteral("ebStartLoops"),
            QStringLiteral("ebFinishLoops"),   QStringLiteral("ebRevTestCnt"),
            QStringLiteral("ebThresholdCollAngle"), QStringLiteral("btnHelp"),
        };
        QStringList backward(forward.crbegin() + 1, forward.crend());
        backward << QStringLiteral("btnHelp");
        QTest::newRow("Tab from Help") << false << forward;
        QTest::newRow("Shift+Tab from Help") << true << backward;
    }

    void tabCyclesThroughButtonsThenRightThenLeftGroup()
    {
        QFETCH(bool, backward);
        QFETCH(QStringList, visited);
        OpenWindow();
        QCOMPARE(FocusName(), QStringLiteral("btnHelp"));
        QStringList seen;
        for (int i = 0; i < visited.size(); ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (backward)
                QTest::keyClick(focused, Qt::Key_Backtab, Qt::ShiftModifier);
            else
                QTest::keyClick(focused, Qt::Key_Tab);
            QCoreApplication::processEvents();
            seen << FocusName();
        }
        QCOMPARE(seen, visited);
    }

    // Enter, Down and Up in a field move the focus through the same order as
    // Tab; the move is queued behind the key.
    void focusKeysOfAFieldFollowTheWindowOrder_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("Enter in the threshold wraps to Help")
            << "Threshold Collision Angle (x10^-8)" << int(Qt::Key_Return) << "btnHelp";
        QTest::newRow("Down from the last weight goes to the left group")
            << "Torvel Revolutions Between Contact" << int(Qt::Key_Down) << "ebStartLoops";
        QTest::newRow("Up from the first length goes back to the right group")
            << "First Untwisted Chain Length" << int(Qt::Key_Up) << "ebMeasureCycles";
        QTest::newRow("Up from the first weight goes to Exit")
            << "Links in Untwisted Chain" << int(Qt::Key_Up) << "btnExit";
    }

    void focusKeysOfAFieldFollowTheWindowOrder()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        TTorvelAngleForm* window = OpenWindow();
        TEditNum* field = FieldNamedBy(window, from);
        QVERIFY(field);
        QTest::mouseClick(field, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(field, Qt::Key(key));
        QTRY_COMPARE(FocusName(), to);
    }

    // Labels and panels take no focus: clicking them does not leave the
    // field, so nothing is clamped or copied.
    void clickingALabelOrPanelKeepsTheFieldBeingEdited_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("its own label") << "Label1";
        QTest::newRow("the other group's panel") << "Panel1";
        QTest::newRow("the copyright line") << "lblCopyright";
    }

    void clickingALabelOrPanelKeepsTheFieldBeingEdited()
    {
        QFETCH(QString, target);
        TTorvelAngleForm* window = OpenWindow();
        TEditNum* field = FieldNamedBy(window, QStringLiteral("First Untwisted Chain Length"));
        ReplaceText(field, QStringLiteral("5000"));
        auto* clicked = window->findChild<QWidget*>(target);
        QVERIFY(clicked);
        QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(2, 2));
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->text(), QStringLiteral("5000"));
        QCOMPARE(Calc->StartLoops(), 30);
    }

    // --- Transfer into the calculator ---------------------------------------

    // Each field, left with Tab, is clamped and copied into its own setting
    // and no other.
    void leavingAFieldClampsItAndSetsItsSettingOnly_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<double>("value");
        QTest::newRow("first length above its maximum shows 1200")
            << "First Untwisted Chain Length" << "5000" << "1200" << "StartLoops" << 1200.0;
        QTest::newRow("last length")
            << "Last Untwisted Chain Length" << "150" << "150" << "FinishLoops" << 150.0;
        QTest::newRow("revolutions below its minimum shows 100")
            << "Revolutions Test Count" << "5" << "100" << "RevTestCount" << 100.0;
        QTest::newRow("threshold keeps its fraction")
            << "Threshold Collision Angle (x10^-8)" << "2500.5" << "2500.5" << "AngleThreshold"
            << 2500.5;
        QTest::newRow("threshold below its minimum shows 100")
            << "Threshold Collision Angle (x10^-8)" << "50" << "100" << "AngleThreshold" << 100.0;
        QTest::newRow("links weight above its maximum shows 4")
            << "Links in Untwisted Chain" << "9" << "4" << "LinksWeight" << 4.0;
        QTest::newRow("angle weight")
            << "Collision Angle" << "3" << "3" << "AngleWeight" << 3.0;
        QTest::newRow("time weight")
            << "Elapsed Time Between Contact" << "0" << "0" << "TimeWeight" << 0.0;
        QTest::newRow("cycles weight")
            << "Torvel Revolutions Between Contact" << "3" << "3" << "CyclesWeight" << 3.0;
    }

    void leavingAFieldClampsItAndSetsItsSettingOnly()
    {
        QFETCH(QString, caption);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, setting);
        QFETCH(double, value);
        TTorvelAngleForm* window = OpenWindow();
        TEditNum* field = FieldNamedBy(window, caption);
        QVERIFY(field);

        ReplaceText(field, typed);
        // Typing alone writes nothing into the calculator.
        VERIFY_SETTINGS(CalcSettings(), DefaultSettings());

        QTest::keyClick(field, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(field->text(), shown);
        Settings expected = DefaultSettings();
        expected[setting] = value;
        VERIFY_SETTINGS(CalcSettings(), expected);
    }

    // A field that holds no number when it is left reports the conversion
    // failure and keeps the calculator as it was; the window goes on.
    void leavingAnEmptiedFieldReportsAndKeepsTheSetting_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("next");
        QTest::newRow("integer field") << "First Untwisted Chain Length" << "50" << "ebFinishLoops";
        QTest::newRow("float field") << "Threshold Collision Angle (x10^-8)" << "2500.5"
                                     << "btnHelp";
    }

    void leavingAnEmptiedFieldReportsAndKeepsTheSetting()
    {
        QFETCH(QString, caption);
        QFETCH(QString, before);
        QFETCH(QString, next);
        TTorvelAngleForm* window = OpenWindow();
        TEditNum* field = FieldNamedBy(window, caption);
        QVERIFY(field);
        Enter(field, before);  // a value other than the default, so "kept" is visible
        const Settings settingsBefore = CalcSettings();
        QVERIFY(settingsBefore != DefaultSettings());

        Enter(field, QString());

        const QStringList reported = TakeReported();
        QCOMPARE(reported, QStringList{QStringLiteral("'' is not a valid floating point value")});
        QCOMPARE(ErrorReportText(reported.first()),
                 QStringLiteral("'' is not a valid floating point value."));
        QCOMPARE(field->text(), QString());
        VERIFY_SETTINGS(CalcSettings(), settingsBefore);
        QCOMPARE(FocusName(), next);

        // Still usable: the next field takes a value as usual.
        Enter(FieldNamedBy(window, QStringLiteral("Collision Angle")), QStringLiteral("4"));
        QCOMPARE(Calc->AngleWeight(), 4);
    }

    // "Defaults" after edits: every field and all eleven settings, the fixed
    // three included, back to the defaults, and the focus in the first field.
    // The field still being edited when the button is clicked is left first,
    // and "Defaults" overrides what it wrote.
    void defaultsAfterEditsRestoresFieldsAndCalcAndFocusesFirstLength()
    {
        TTorvelAngleForm* window = OpenWindow();
        Enter(FieldNamedBy(window, QStringLiteral("First Untwisted Chain Length")), QStringLiteral("50"));
        Enter(FieldNamedBy(window, QStringLiteral("Threshold Collision Angle (x10^-8)")),
              QStringLiteral("2500.5"));
        Enter(FieldNamedBy(window, QStringLiteral("Links in Untwisted Chain")), QStringLiteral("4"));
        Calc->SetContactTolerance(0.5L);
        Calc->SetMeasureLimit(7);
        Calc->SetBestCapacity(3);
        TEditNum* angle = FieldNamedBy(window, QStringLiteral("Collision Angle"));
        ReplaceText(angle, QStringLiteral("0"));

        QTest::mouseClick(window->btnClear, Qt::LeftButton);
        QCoreApplication::processEvents();

        const QStringList defaults = {QStringLiteral("30"), QStringLiteral("180"),
                                      QStringLiteral("40000"), QStringLiteral("1000"),
                                      QStringLiteral("1"), QStringLiteral("2"),
                                      QStringLiteral("2"), QStringLiteral("1")};
        for (int i = 0; i < FieldCaptions.size(); ++i)
            QCOMPARE(FieldNamedBy(window, FieldCaptions[i])->text(), defaults[i]);
        VERIFY_SETTINGS(CalcSettings(), DefaultSettings());
        TEditNum* first = FieldNamedBy(window, QStringLiteral("First Untwisted Chain Length"));
        QTRY_COMPARE(QApplication::focusWidget(), first);
        // The default is selected, so typing replaces it.
        QCOMPARE(first->selectedText(), QStringLiteral("30"));
        QTest::keyClicks(first, QStringLiteral("50"));
        QCOMPARE(first->text(), QStringLiteral("50"));
    }

    // Enter on a focused button presses it, as Space does.
    void enterPressesTheFocusedButton()
    {
        TTorvelAngleForm* window = OpenWindow();
        TEditNum* first = FieldNamedBy(window, QStringLiteral("First Untwisted Chain Length"));
        Enter(first, QStringLiteral("50"));
        window->btnClear->setFocus();
        QTest::keyClick(window->btnClear, Qt::Key_Return);
        QCOMPARE(first->text(), QStringLiteral("30"));
        QVERIFY(Calc->StartLoops() == 30);
    }

    // With a comma as the user's decimal separator the threshold takes
    // "2500,5"; the results table still writes its numbers with ".".
    void commaLocaleFieldReadsCommaAndResultsKeepPoint()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TTorvelAngleForm* window = OpenWindow();
        TEditNum* threshold = FieldNamedBy(window, QStringLiteral("Threshold Collision Angle (x10^-8)"));
        Enter(threshold, QStringLiteral("2500,5"));
        QCOMPARE(threshold->text(), QStringLiteral("2500,5"));
        QVERIFY(Calc->AngleThreshold() == 2500.5L);

        EnterSmallScan(window);
        QTest::mouseClick(window->btnRun, Qt::LeftButton);
        QVERIFY(OutputForm);
        const Table shown = GridTexts(OutputForm);
        QVERIFY2(shown.size() > 1, "the small scan gives no results to look at");
        QCOMPARE(shown, ExpectedTable());
        QVERIFY(shown[1][4].contains(u'.'));
        QVERIFY(!shown[1][4].contains(u','));
    }

    // --- Help -----------------------------------------------------------------

    // F1 opens the shipped help file's topic of the focused field's context
    // number; the topics carry their field's caption as title.
    void f1InAFieldShowsItsTopicFromTheShippedFile_data()
    {
        QTest::addColumn<QString>("caption");
        for (const QString& caption : FieldCaptions)
            QTest::newRow(qPrintable(caption)) << caption;
    }

    void f1InAFieldShowsItsTopicFromTheShippedFile()
    {
        QFETCH(QString, caption);
        TTorvelAngleForm* window = OpenWindow();
        TEditNum* field = FieldNamedBy(window, caption);
        QVERIFY(field);
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_F1);

        // The help file is read by another process first; the window then
        // shows the answer.
        THelpViewer* viewer = window->HelpViewer();
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->IsLoading(), 20000);
        QVERIFY(HelpViewerShown(window));
        QCOMPARE(viewer->Message(), QString());
        QCOMPARE(viewer->CurrentTitle(), caption);
        if (caption == QStringLiteral("Threshold Collision Angle (x10^-8)"))  // context 4256
            QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/topics/threshold_collision_angle.html"));
    }

    void f1OnAButtonOpensNothing()
    {
        TTorvelAngleForm* window = OpenWindow();
        QTest::keyClick(window->btnHelp, Qt::Key_Tab);
        QTest::keyClick(window->btnClear, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->btnRun);
        QTest::keyClick(window->btnRun, Qt::Key_F1);
        QCoreApplication::processEvents();
        QVERIFY(!HelpViewerShown(window));
        QVERIFY(VisibleResultsWindows(window).isEmpty());  // and F1 is no click
    }

    // "Help" shows the contents of the shipped file beside its overview also
    // while a field has the focus (and leaves that field as any button
    // click does).
    void helpButtonShowsContentsWhileAFieldHasFocus()
    {
        TTorvelAngleForm* window = OpenWindow();
        TEditNum* angle = FieldNamedBy(window, QStringLiteral("Collision Angle"));
        ReplaceText(angle, QStringLiteral("4"));
        QTest::mouseClick(window->btnHelp, Qt::LeftButton);
        THelpViewer* viewer = window->HelpViewer();
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->IsLoading(), 20000);
        QCOMPARE(Calc->AngleWeight(), 4);
        QVERIFY(HelpViewerShown(window));
        QCOMPARE(viewer->Message(), QString());
        QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/topics/overview.html"));
    }

    // --- Error report text, title and box -------------------------------------

    void errorReportAppendsFullStopOnlyAboveFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "abc" << "abc.";
        QTest::newRow("conversion failure") << "'' is not a valid floating point value"
                                            << "'' is not a valid floating point value.";
        QTest::newRow("digit") << "error 0" << "error 0.";
        QTest::newRow("slash, just above the full stop") << "a/" << "a/.";
        QTest::newRow("full stop") << "done." << "done.";
        QTest::newRow("hyphen, just below the full stop") << "a-" << "a-";
        QTest::newRow("closing parenthesis") << "(see help)" << "(see help)";
        QTest::newRow("trailing space") << "abc " << "abc ";
        QTest::newRow("empty") << "" << "";
    }

    void errorReportAppendsFullStopOnlyAboveFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorReportText(message), shown);
    }

    void applicationTitleIsFileNameCutAtFirstDotRestLowerCase_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("program") << "/x/y/TorvelAngle" << "Torvelangle";
        QTest::newRow("cut at the first dot") << "/a/MY.PROG.exe" << "My";
        QTest::newRow("dot in a directory name") << "/a.b/Prog" << "Prog";
        QTest::newRow("first character kept as it is") << "/a/tORVEL" << "torvel";
    }

    void applicationTitleIsFileNameCutAtFirstDotRestLowerCase()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(path), title);
    }

    // The program's reporter: a modal box with an error icon, the message
    // with its full stop, one OK button, titled with the application's title.
    void emptiedFieldShowsErrorBoxTitledWithApplicationTitle()
    {
        InstallMessageBoxReporter();
        TTorvelAngleForm* window = OpenWindow();
        TEditNum* field = FieldNamedBy(window, QStringLiteral("Revolutions Test Count"));
        ReplaceText(field, QString());

        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        int boxes = 0;
        TabOutAnsweringBoxes(field, [&](QMessageBox* box) {
            ++boxes;
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
        });

        QCOMPARE(boxes, 1);
        QCOMPARE(text, QStringLiteral("'' is not a valid floating point value."));
        QCOMPARE(title, ApplicationTitle(QCoreApplication::applicationFilePath()));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(Calc->RevTestCount(), 40000);
    }

    // Leaving an emptied field by pressing a button reports the error while
    // the press is on its way; the box takes the release. The button must not
    // stay drawn pressed afterwards.
    void aButtonPressedWhileAFieldFailsDoesNotStayDown()
    {
        InstallMessageBoxReporter();
        TTorvelAngleForm* window = OpenWindow();
        TEditNum* field = FieldNamedBy(window, QStringLiteral("Revolutions Test Count"));
        ReplaceText(field, QString());
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Ok)->click();
        });
        Watchdog->Expecting = true;
        answer.start(20);
        QTest::mousePress(window->btnClear, Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        answer.stop();
        Watchdog->Expecting = false;
        QTRY_VERIFY(!window->btnClear->isDown());
    }

    // A pasted text is quoted in the message as it was pasted: markup in it
    // is shown, not obeyed.
    void errorBoxShowsPastedMarkupAsPlainText()
    {
        InstallMessageBoxReporter();
        TTorvelAngleForm* window = OpenWindow();
        TEditNum* field = FieldNamedBy(window, QStringLiteral("Revolutions Test Count"));
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        field->insert(QStringLiteral("<b>12</b><br>abc"));  // as a paste does

        QString shown;
        std::optional<Qt::TextFormat> format;
        TabOutAnsweringBoxes(field, [&](QMessageBox* box) {
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->text().contains(QStringLiteral("abc"))) {
                    shown = label->text();
                    format = label->textFormat();
                }
        });

        QCOMPARE(shown, QStringLiteral("'<b>12</b><br>abc' is not a valid floating point value."));
        QVERIFY(format.has_value());
        QCOMPARE(*format, Qt::PlainText);
    }

    // However much is pasted into a field, leaving it gives a short message
    // (the paste's first 200 characters, "…", its length) in a box that lies
    // on the screen with its OK button.
    void aLongPasteIsReportedShortlyInABoxOnTheScreen_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::newRow("a megabyte of digits") << QString(1 << 20, u'7');
        QTest::newRow("a megabyte of words") << QStringLiteral("no number ").repeated(1 << 17);
    }

    void aLongPasteIsReportedShortlyInABoxOnTheScreen()
    {
        QFETCH(QString, pasted);
        InstallMessageBoxReporter();
        TTorvelAngleForm* window = OpenWindow();
        TEditNum* field = FieldNamedBy(window, QStringLiteral("Revolutions Test Count"));
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        field->insert(pasted);  // as a paste does; the line edit keeps what its length allows
        const qsizetype held = field->text().size();
        QVERIFY(held > 200);
        QCOMPARE(field->text(), pasted.left(held));

        QString shown;
        QRect box, ok;
        TabOutAnsweringBoxes(field, [&](QMessageBox* b) {
            shown = b->text();
            box = b->frameGeometry();
            ok = QRect(b->button(QMessageBox::Ok)->mapToGlobal(QPoint(0, 0)), b->button(QMessageBox::Ok)->size());
        });

        // Shown as it reads; the invisible break opportunities that let
        // the box wrap the paste's long run of characters aside.
        QCOMPARE(shown.remove(QChar(0x200B)),
                 u'\'' + pasted.left(200) + QChar(0x2026) + QStringLiteral("' (%1 characters)").arg(held)
                     + QStringLiteral(" is not a valid floating point value."));
        const QRect screen = window->screen()->availableGeometry();
        QVERIFY2(screen.contains(box), qPrintable(QStringLiteral("box %1x%2 at %3,%4 on a screen of %5x%6")
                                                      .arg(box.width()).arg(box.height()).arg(box.x())
                                                      .arg(box.y()).arg(screen.width()).arg(screen.height())));
        QVERIFY(screen.contains(ok));
    }

    // Any message, from anywhere, is shown in a box that fits the screen: a
    // message too long for it is cut and ends in "…"; a short one is whole.
    void theErrorBoxFitsTheScreenForAnyMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("whole");
        QTest::newRow("short") << QStringLiteral("Cannot open clipboard") << true;
        QTest::newRow("a long path") << QStringLiteral("Cannot write /") + QStringLiteral("folder/").repeated(600)
                                     << false;
        QTest::newRow("many words") << QStringLiteral("word ").repeated(20000) << false;
        QTest::newRow("many lines") << QStringLiteral("line\n").repeated(3000) << false;
        QTest::newRow("a megabyte without a space") << QString(1 << 20, u'x') << false;
    }

    void theErrorBoxFitsTheScreenForAnyMessage()
    {
        QFETCH(QString, message);
        QFETCH(bool, whole);
        InstallMessageBoxReporter();
        TTorvelAngleForm* window = OpenWindow();
        QString shown;
        QRect box, ok;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!b)
                return;
            shown = b->text();
            box = b->frameGeometry();
            ok = QRect(b->button(QMessageBox::Ok)->mapToGlobal(QPoint(0, 0)), b->button(QMessageBox::Ok)->size());
            b->button(QMessageBox::Ok)->click();
        });
        Watchdog->Expecting = true;
        answer.start(20);
        torvel::ReportError(message);
        answer.stop();
        Watchdog->Expecting = false;

        const QString full = ErrorReportText(message);
        shown.remove(QChar(0x200B));  // break opportunities in long runs, invisible
        if (whole) {
            QCOMPARE(shown, full);
        } else {
            QVERIFY(shown.endsWith(QChar(0x2026)));
            QVERIFY(shown.size() > 1);
            QVERIFY(full.startsWith(shown.chopped(1)));
        }
        const QRect screen = window->screen()->availableGeometry();
        QVERIFY2(screen.contains(box), qPrintable(QStringLiteral("box %1x%2 at %3,%4 on a screen of %5x%6")
                                                      .arg(box.width()).arg(box.height()).arg(box.x())
                                                      .arg(box.y()).arg(screen.width()).arg(screen.height())));
        QVERIFY(screen.contains(ok));
    }

    // --- Run ----------------------------------------------------------------

    // The field being edited is left when "Run" takes the focus, before the
    // scan starts: the scan runs with the weight just typed.
    void runStraightAfterTypingScansWithTheTypedWeight()
    {
        TTorvelAngleForm* window = OpenWindow();
        EnterSmallScan(window);
        TEditNum* angle = FieldNamedBy(window, QStringLiteral("Collision Angle"));
        ReplaceText(angle, QStringLiteral("3"));
        QVERIFY(OutputForm == nullptr);

        QTest::mouseClick(window->btnRun, Qt::LeftButton);

        QCOMPARE(Calc->AngleWeight(), 3);
        QVERIFY(OutputForm);
        QCOMPARE(OutputForm->parent(), window);
        QVERIFY(OutputForm->isVisible());
        QVERIFY(!OutputForm->isModal());
        const Table expected = ExpectedTable();
        QVERIFY2(expected.size() > 1, "the small scan gives no results to look at");
        QVERIFY2(expected != ExpectedTable(2), "weights 2 and 3 give the same table here");
        QCOMPARE(GridTexts(OutputForm), expected);
    }

    // Every Run opens a window and its Exit destroys it: 200 of them leave
    // the program as it was, widgets and heap alike (within 1 MB, which
    // allocator slack and Qt's fixed-size caches stay well below; a few
    // kilobytes left per window would come to more).
    void runAndExitTwoHundredTimesLeavesNothingBehind()
    {
        TTorvelAngleForm* window = OpenWindow();
        EnterSmallScan(window);
        Enter(FieldNamedBy(window, QStringLiteral("Revolutions Test Count")), QStringLiteral("2000"));
        const auto runAndExit = [window] {
            QTest::mouseClick(window->btnRun, Qt::LeftButton);
            QPointer<TOutputForm> results = OutputForm;
            if (!results || !QTest::qWaitForWindowExposed(results))
                return false;
            QTest::mouseClick(results->btnExit, Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return results.isNull();
        };
        // The first windows fill the caches that every later one shares.
        for (int i = 0; i < 5; ++i)
            QVERIFY(runAndExit());
        const qsizetype widgets = QApplication::allWidgets().size();
        const long long heap = HeapInUse();

        for (int i = 0; i < 200; ++i)
            QVERIFY2(runAndExit(), qPrintable(QStringLiteral("Run and Exit %1").arg(i + 1)));

        QCOMPARE(QApplication::allWidgets().size(), widgets);
        const long long grown = HeapInUse() - heap;
        QVERIFY2(grown < 1024 * 1024, qPrintable(QStringLiteral("the heap grew by %1 bytes").arg(grown)));
    }

    // An empty range of chain lengths: the grid holds the header row only.
    void runWithoutResultsShowsHeaderRowOnly()
    {
        TTorvelAngleForm* window = OpenWindow();
        Enter(FieldNamedBy(window, QStringLiteral("First Untwisted Chain Length")), QStringLiteral("40"));
        Enter(FieldNamedBy(window, QStringLiteral("Last Untwisted Chain Length")), QStringLiteral("30"));
        QTest::mouseClick(window->btnRun, Qt::LeftButton);
        QVERIFY(OutputForm);
        QVERIFY(OutputForm->isVisible());
        QCOMPARE(OutputForm->gridOut->RowCount(), 1);
        QCOMPARE(GridTexts(OutputForm), Table{HeaderTexts});
    }

    // Each Run opens a window of its own; an earlier one keeps its table when
    // the inputs change and another Run follows.
    void twoRunsGiveTwoWindowsAndTheFirstKeepsItsTable()
    {
        TTorvelAngleForm* window = OpenWindow();
        EnterSmallScan(window);
        QTest::mouseClick(window->btnRun, Qt::LeftButton);
        QPointer<TOutputForm> first = OutputForm;
        QVERIFY(first);
        const Table firstTable = GridTexts(first);
        QCOMPARE(firstTable, ExpectedTable());

        QVERIFY(Reactivate(window));
        ReplaceText(FieldNamedBy(window, QStringLiteral("Collision Angle")), QStringLiteral("4"));
        QTest::mouseClick(window->btnRun, Qt::LeftButton);
        QPointer<TOutputForm> second = OutputForm;

        QVERIFY(second);
        QVERIFY(second != first);
        QVERIFY(first);
        QCOMPARE(VisibleResultsWindows(window).size(), 2);
        QCOMPARE(GridTexts(first), firstTable);
        QCOMPARE(GridTexts(second), ExpectedTable());
        QVERIFY2(GridTexts(second) != firstTable, "the two Runs give the same table here");
    }

    // Each results window keeps the settings its Run started with: the eight
    // fields as they stood when "Run" was pressed and the three fixed
    // settings. Fields edited for the next Run leave the first window's
    // settings, and what it tells a screen reader, as they were.
    void eachResultsWindowKeepsTheSettingsOfItsRun()
    {
        TTorvelAngleForm* window = OpenWindow();
        EnterSmallScan(window);
        ReplaceText(FieldNamedBy(window, QStringLiteral("Threshold Collision Angle (x10^-8)")),
                    QStringLiteral("1500"));
        QTest::mouseClick(window->btnRun, Qt::LeftButton);
        QPointer<TOutputForm> first = OutputForm;
        QVERIFY(first);
        const QString firstDescription = first->accessibleDescription();

        QVERIFY(Reactivate(window));
        Enter(FieldNamedBy(window, QStringLiteral("First Untwisted Chain Length")), QStringLiteral("73"));
        Enter(FieldNamedBy(window, QStringLiteral("Links in Untwisted Chain")), QStringLiteral("0"));
        ReplaceText(FieldNamedBy(window, QStringLiteral("Torvel Revolutions Between Contact")), QStringLiteral("3"));
        QTest::mouseClick(window->btnRun, Qt::LeftButton);
        QPointer<TOutputForm> second = OutputForm;
        QVERIFY(second && second != first && first);

        // Written out from the fields' entries and the main window's defaults
        // (weights 1, 2, 2, 1; tolerance 0.3, measure limit 2000000, 40 kept).
        const auto expect = [](const TRunSettings& got, int start, long double threshold, int links, int cycles) {
            QCOMPARE(got.StartLoops, start);
            QCOMPARE(got.FinishLoops, 76);
            QCOMPARE(got.RevTestCount, 20000);
            QVERIFY(got.AngleThreshold == threshold);
            QCOMPARE(got.LinksWeight, links);
            QCOMPARE(got.AngleWeight, 2);
            QCOMPARE(got.TimeWeight, 2);
            QCOMPARE(got.CyclesWeight, cycles);
            QVERIFY(got.ContactTolerance == 0.3L);
            QVERIFY(got.MeasureLimit == 2000000.0L);
            QCOMPARE(got.BestCapacity, 40);
        };
        expect(first->RunSettings(), 72, 1500, 1, 1);
        if (QTest::currentTestFailed())
            return;
        expect(second->RunSettings(), 73, 1500, 0, 3);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(first->accessibleDescription(), firstDescription);
        QVERIFY2(firstDescription.contains(QStringLiteral("First Untwisted Chain Length 72,")),
                 qPrintable(firstDescription));
        QVERIFY2(second->accessibleDescription().contains(QStringLiteral("First Untwisted Chain Length 73,")),
                 qPrintable(second->accessibleDescription()));
    }

    // A scan that ends in an error: the error is reported, no results window
    // is shown, the wait cursor is gone and the next Run works. The window
    // cannot produce a chain length below 4, which the scan refuses, so the
    // fixture writes it straight into the calculator.
    void failedScanReportsShowsNoWindowAndNextRunWorks()
    {
        TTorvelAngleForm* window = OpenWindow();
        EnterSmallScan(window);
        Calc->SetStartLoops(3);
        QTest::mouseClick(window->btnRun, Qt::LeftButton);

        QCOMPARE(TakeReported().size(), 1);
        QVERIFY(VisibleResultsWindows(window).isEmpty());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(window->isVisible());

        Enter(FieldNamedBy(window, QStringLiteral("First Untwisted Chain Length")), QStringLiteral("72"));
        QTest::mouseClick(window->btnRun, Qt::LeftButton);
        QCOMPARE(VisibleResultsWindows(window).size(), 1);
        QCOMPARE(VisibleResultsWindows(window).first(), OutputForm);
        QCOMPARE(GridTexts(OutputForm), ExpectedTable());
    }

    // "Exit" ends the event loop although a results window is still open, and
    // the results windows go with the main window.
    void exitEndsTheProgramWithResultsWindowsOpen_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Exit button") << false;
        QTest::newRow("close box") << true;
    }

    void exitEndsTheProgramWithResultsWindowsOpen()
    {
        QFETCH(bool, closeBox);
        TTorvelAngleForm* window = OpenWindow();
        EnterSmallScan(window);
        QTest::mouseClick(window->btnRun, Qt::LeftButton);
        QPointer<TOutputForm> results = OutputForm;
        QVERIFY(results && results->isVisible());

        TorvelAngleForm = window;
        QTimer::singleShot(0, window, [window, closeBox] {
            if (closeBox)
                window->windowHandle()->close();  // what the title bar's close box asks
            else
                QTest::mouseClick(window->btnExit, Qt::LeftButton);
        });
        QTimer hangGuard;
        hangGuard.setSingleShot(true);
        connect(&hangGuard, &QTimer::timeout, this, [] { QCoreApplication::exit(1); });
        hangGuard.start(60000);
        const int status = QCoreApplication::exec();
        TorvelAngleForm = nullptr;

        QCOMPARE(status, 0);
        QVERIFY(!window->isVisible());
        delete window;  // as the program does once its event loop has ended
        QVERIFY(results.isNull());
    }

    // --- What assistive technology and the eye see --------------------------

    // A screen reader names each field by its label and reads its hint as
    // the description; the label names the field it labels.
    void fieldsAreNamedByTheirLabelsAndDescribedByTheirHints()
    {
        TTorvelAngleForm* window = OpenWindow();
        for (const QString& caption : FieldCaptions) {
            TEditNum* field = FieldNamedBy(window, caption);
            QVERIFY2(field, qPrintable(caption));
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
            QVERIFY(iface);
            QCOMPARE(iface->role(), QAccessible::EditableText);
            QCOMPARE(iface->text(QAccessible::Name), caption);
            const QString description = iface->text(QAccessible::Description);
            QVERIFY2(description.startsWith(QStringLiteral("Allowed Maximum")), qPrintable(description));
            QVERIFY2(description.endsWith(QStringLiteral("\n\nPress F1 for help on this field.")),
                     qPrintable(description));
            QCOMPARE(iface->text(QAccessible::Value), field->text());
            const auto labels = iface->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.first().first->text(QAccessible::Name), caption);
        }
    }

    void windowAndButtonsAreNamedAndEveryFocusableControlHasAName()
    {
        TTorvelAngleForm* window = OpenWindow();
        QAccessibleInterface* windowIface = QAccessible::queryAccessibleInterface(window);
        QCOMPARE(windowIface->role(), QAccessible::Window);
        QCOMPARE(windowIface->text(QAccessible::Name), QStringLiteral("Torvel Chain Calculator"));
        // The caption-less panels are panels, not windows of their own.
        for (QWidget* panel : {window->inputPanel, window->Panel1, window->Panel2})
            QCOMPARE(QAccessible::queryAccessibleInterface(panel)->role(), QAccessible::Pane);
        const std::pair<QWidget*, QString> buttons[] = {
            {window->btnHelp, QStringLiteral("Help")},
            {window->btnClear, QStringLiteral("Defaults")},
            {window->btnRun, QStringLiteral("Run")},
            {window->btnExit, QStringLiteral("Exit")},
        };
        for (const auto& [button, name] : buttons) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
            QCOMPARE(iface->role(), QAccessible::Button);
            QCOMPARE(iface->text(QAccessible::Name), name);
        }
        for (QWidget* widget : window->findChildren<QWidget*>())
            if (widget->focusPolicy() & Qt::TabFocus)
                QVERIFY2(!QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).isEmpty(),
                         qPrintable(widget->objectName()));
    }

    // Assistive technology gets every position and size in the screen's own
    // pixels, at every density: a magnifier or a reader's mouse review points
    // where the control is.
    void accessibleGeometryIsInScreenPixels()
    {
        TTorvelAngleForm* window = OpenWindow();
        const double dpr = window->devicePixelRatioF();
        for (QWidget* widget : std::initializer_list<QWidget*>{window, window->btnRun, window->ebStartLoops,
                                                               window->Panel1}) {
            const QRect device(widget->mapToGlobal(QPoint(0, 0)) * dpr, widget->size() * dpr);
            QCOMPARE(QAccessible::queryAccessibleInterface(widget)->rect(), device);
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(window)->rect().size(),
                 QSize(qRound(646 * window->logicalDpiY() * dpr / 120.0), qRound(449 * window->logicalDpiY() * dpr / 120.0)));
    }

    // The help window is laid out in Qt's own pixels, 96 to the inch; on a
    // screen of 192 dpi it is twice that size, as Qt's own scaling (which the
    // program turns off) would have made it.
    void helpWindowKeepsItsSizeInInches()
    {
        TTorvelAngleForm* window = OpenWindow();
        const THelpViewer plain;
        const int factor = window->logicalDpiY() >= 192 ? 2 : 1;
        QCOMPARE(window->HelpViewer()->size(), plain.size() * factor);
    }

    // "Help" holds the focus at start-up and must show it before any key is
    // pressed: its picture with the focus frame differs from without.
    void theFocusedButtonShowsTheFocusFromTheStart()
    {
        TTorvelAngleForm* window = OpenWindow();
        QCOMPARE(QApplication::focusWidget(), window->btnHelp);
        const QImage focused = window->btnHelp->grab().toImage();
        window->btnClear->setFocus(Qt::OtherFocusReason);
        const QImage unfocused = window->btnHelp->grab().toImage();
        QVERIFY2(focused != unfocused, "the focused button looks like an unfocused one");
    }

    // The hint's columns are lined up with spaces for the window's font; the
    // tooltip must show it in that font.
    void hintsShowInTheWindowsFont()
    {
        TTorvelAngleForm* window = OpenWindow();
        TEditNum* field = FieldNamedBy(window, QStringLiteral("Collision Angle"));
        const QPoint at(5, 5);
        QHelpEvent event(QEvent::ToolTip, at, field->mapToGlobal(at));
        QApplication::sendEvent(field, &event);
        QWidget* tip = nullptr;
        QTRY_VERIFY((tip = VisibleToolTip()) != nullptr);
        const QFontInfo shown(tip->font()), windowFont(window->font());
        QToolTip::hideText();
        QCOMPARE(shown.family(), windowFont.family());
        QCOMPARE(shown.pixelSize(), windowFont.pixelSize());
    }

    // Every control at its designed place and size, scaled by the screen's
    // density over the design's 120 dpi and rounded once, to device pixels:
    // at 120 dpi exactly the design. Edges are scaled, so neighbours stay
    // flush.
    void controlsSitAtTheirDesignGeometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("design");
        const std::pair<const char*, QRect> rows[] = {
            {"inputPanel", {0, 0, 650, 409}},
            {"Panel2", {25, 24, 300, 293}},
            {"Panel1", {325, 24, 300, 293}},
            {"ebStartLoops", {20, 58, 180, 24}},
            {"ebFinishLoops", {20, 118, 180, 24}},
            {"ebRevTestCnt", {20, 178, 180, 24}},
            {"ebThresholdCollAngle", {20, 238, 180, 24}},
            {"ebMeasureLinks", {20, 58, 180, 24}},
            {"ebMeasureAngle", {20, 118, 180, 24}},
            {"ebMeasureTime", {20, 178, 180, 24}},
            {"ebMeasureCycles", {20, 238, 180, 24}},
            {"btnHelp", {105, 336, 80, 49}},
            {"btnClear", {226, 336, 80, 49}},
            {"btnRun", {348, 336, 80, 49}},
            {"btnExit", {470, 336, 80, 49}},
        };
        for (const auto& [name, rect] : rows)
            QTest::newRow(name) << QString::fromLatin1(name) << rect;
    }

    void controlsSitAtTheirDesignGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, design);
        TTorvelAngleForm* window = OpenWindow();
        auto* control = window->findChild<QWidget*>(name);
        QVERIFY(control);
        const double dpr = window->devicePixelRatioF();
        const double scale = window->logicalDpiY() * dpr / 120.0;
        const auto once = [scale](int designPixels) { return static_cast<int>(std::lround(designPixels * scale)); };
        const QRect expected(QPoint(once(design.left()), once(design.top())),
                             QPoint(once(design.left() + design.width()) - 1, once(design.top() + design.height()) - 1));
        const QRectF g = control->geometry().toRectF();
        const QRectF device(g.topLeft() * dpr, g.size() * dpr);
        QCOMPARE(device, expected.toRectF());
        QCOMPARE(QSizeF(window->size()) * dpr, QSizeF(once(646), once(449)));
    }

    // Labels size themselves to their text. The test runs with the system's
    // sans-serif in place of Tahoma (it loads no window font), which is wider:
    // every caption must still show whole, where it was designed.
    void labelsShowTheirWholeCaptionAtTheirPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("designPos");
        const std::pair<const char*, QPoint> rows[] = {
            {"Label9", {20, 3}},  {"Label1", {20, 36}}, {"Label6", {20, 96}}, {"Label7", {20, 156}},
            {"Label8", {20, 216}}, {"Label5", {20, 3}},  {"Label2", {20, 36}}, {"Angle", {20, 96}},
            {"Label3", {20, 156}}, {"Label4", {20, 216}}, {"lblCopyright", {8, 423}},
        };
        for (const auto& [name, pos] : rows)
            QTest::newRow(name) << QString::fromLatin1(name) << pos;
    }

    void labelsShowTheirWholeCaptionAtTheirPlace()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, designPos);
        TTorvelAngleForm* window = OpenWindow();
        auto* label = window->findChild<QLabel*>(name);
        QVERIFY(label);
        QVERIFY2(QFontInfo(label->font()).family() != QStringLiteral("Tahoma"),
                 "this check is meant for the fallback font");
        const double scale = window->logicalDpiY() / 120.0;
        QCOMPARE(label->pos(), QPoint(static_cast<int>(std::lround(designPos.x() * scale)),
                                      static_cast<int>(std::lround(designPos.y() * scale))));
        const QFontMetrics metrics(label->font());
        QVERIFY2(label->width() >= metrics.horizontalAdvance(label->text()),
                 qPrintable(QStringLiteral("%1 wide for a caption of %2")
                                .arg(label->width())
                                .arg(metrics.horizontalAdvance(label->text()))));
        QVERIFY(label->height() >= metrics.height());
        // and nothing of it lies outside its group
        QVERIFY(label->parentWidget()->contentsRect().contains(label->geometry()));
    }
};

// The program's own application object, as the program creates it: it
// settles how Qt scales windows before it exists.
int main(int argc, char** argv)
{
    TTorvelApplication application(argc, argv);
    MainWindowTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "MainWindowTest.moc"
