// The field's hint: the composed lines, the wrapped description and the
// tooltip form.
#include "EditNumberHint.h"
#include "EditNumberValue.h"
#include "TestSupport.h"

#include <QTest>

using namespace torvel;

namespace {

const QString kDescription = QStringLiteral("Press F1 for help on this field.");

}  // namespace

class TEditNumberHintTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(DotLocale()); }

    void wrap_text_breaks_after_break_characters_data();
    void wrap_text_breaks_after_break_characters();

    void build_hint_shows_the_flagged_lines_from_the_top_down_data();
    void build_hint_shows_the_flagged_lines_from_the_top_down();
    void build_hint_reads_bounds_in_the_field_mode();

    void hint_for_display_turns_separators_into_line_breaks_data();
    void hint_for_display_turns_separators_into_line_breaks();
};

void TEditNumberHintTest::wrap_text_breaks_after_break_characters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");

    QTest::newRow("width of the text leaves it unchanged") << kDescription << 32 << kDescription;
    QTest::newRow("width 50 leaves it unchanged") << kDescription << 50 << kDescription;
    QTest::newRow("width 40 leaves it unchanged") << kDescription << 40 << kDescription;
    QTest::newRow("width 20") << kDescription << 20 << "Press F1 for help \r\non this field.";
    QTest::newRow("width 10") << kDescription << 10 << "Press F1 \r\nfor help \r\non this \r\nfield.";
    QTest::newRow("width 0 gives one word per line")
        << kDescription << 0 << "Press \r\nF1 \r\nfor \r\nhelp \r\non \r\nthis \r\nfield.";
    QTest::newRow("negative width as 0") << "a b c" << -5 << "a \r\nb \r\nc";
    QTest::newRow("empty") << "" << 10 << "";
    QTest::newRow("a word longer than the width is never split")
        << "abcdefghij kl" << 3 << "abcdefghij \r\nkl";
    QTest::newRow("hyphen and tab break too") << "well-known\tvalue x" << 5 << "well-\r\nknown\t\r\nvalue \r\nx";
    QTest::newRow("a second space after a break starts the next line") << "ab  cd" << 3 << "ab \r\n cd";
    QTest::newRow("no line break when the text ends in the break run") << "ab cd  " << 3 << "ab \r\ncd  ";
    QTest::newRow("a CR LF in the text ends the line without a second break")
        << "ab cd \r\nef" << 3 << "ab \r\ncd \r\nef";
    QTest::newRow("a CR LF in the text ends the line at any width") << "ab\r\ncd" << 50 << "ab\r\ncd";
    QTest::newRow("a lone CR or LF is an ordinary character") << "a\rb\nc d" << 3 << "a\rb\nc \r\nd";
    QTest::newRow("a lone CR right after a line end stays") << "a-\rb" << 0 << "a-\r\n\rb";
    QTest::newRow("an apostrophe keeps the rest in one piece")
        << "Press F1, don't wait for the help" << 10 << "Press F1, \r\ndon't wait for the help";
    QTest::newRow("a quoted stretch is never broken")
        << "Type \"one two three\" here now" << 6 << "Type \r\n\"one two three\" \r\nhere \r\nnow";
    QTest::newRow("inside quotes a CR LF does not end the line")
        << "'a\r\nb' c d" << 50 << "'a\r\nb' c d";
    QTest::newRow("the other quote character inside a quote is plain")
        << "\"it's\" a bc" << 3 << "\"it's\" \r\na \r\nbc";
    // The line "a " ends when the last character is scanned: the text ends
    // right behind it, so no line break is inserted.
    QTest::newRow("a line end at the very last character inserts no break") << "\"it's\" a b" << 3
                                                                             << "\"it's\" \r\na b";
    QTest::newRow("a line ended by a closing quote gets a break")
        << "a 'b c'd" << 3 << "a \r\n'b c'd";
    QTest::newRow("a break character first in the line is no line end") << "  ab" << 0 << "  \r\nab";
}

void TEditNumberHintTest::wrap_text_breaks_after_break_characters()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(WrapText(text, width), expected);
}

void TEditNumberHintTest::build_hint_shows_the_flagged_lines_from_the_top_down_data()
{
    QTest::addColumn<bool>("showMinMax");
    QTest::addColumn<bool>("showHiLo");
    QTest::addColumn<bool>("showDefault");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");

    const QString max = QStringLiteral("Allowed Maximum     = 1200");
    const QString high = QStringLiteral("Suggested Maximum = 200");
    const QString def = QStringLiteral("Default Value              = 30");
    const QString low = QStringLiteral("Suggested Minimum  = 10");
    const QString min = QStringLiteral("Allowed Minimum      = 4");
    const QString line = QStringLiteral("\n\r");
    const QString gap = QStringLiteral("\n\n\r");

    QTest::newRow("allowed bounds and default, as the main window")
        << true << false << true << kDescription << max + line + def + line + min + gap + kDescription;
    QTest::newRow("all three flags: five lines")
        << true << true << true << kDescription
        << max + line + high + line + def + line + low + line + min + gap + kDescription;
    QTest::newRow("only the default, with a description") << false << false << true << kDescription
                                                           << def + gap + kDescription;
    QTest::newRow("only the default, no description") << false << false << true << "" << def;
    QTest::newRow("only the suggested bounds") << false << true << false << "" << high + line + low;
    QTest::newRow("suggested bounds and default") << false << true << true << "" << high + line + def + line + low;
    QTest::newRow("allowed bounds only") << true << false << false << "" << max + line + min;
    QTest::newRow("no flag, no description: empty") << false << false << false << "" << "";
    QTest::newRow("no flag: the description alone") << false << false << false << kDescription << kDescription;
}

void TEditNumberHintTest::build_hint_shows_the_flagged_lines_from_the_top_down()
{
    QFETCH(bool, showMinMax);
    QFETCH(bool, showHiLo);
    QFETCH(bool, showDefault);
    QFETCH(QString, description);
    QFETCH(QString, expected);

    TPlainEditNum field;
    field.setValueMin(QStringLiteral("4"));
    field.setValueMax(QStringLiteral("1200"));
    field.setValueLow(QStringLiteral("10"));
    field.setValueHigh(QStringLiteral("200"));
    field.setValueDefault(QStringLiteral("30"));
    field.setShowMinMax(showMinMax);
    field.setShowHiLo(showHiLo);
    field.setShowDefault(showDefault);
    field.setDescriptMsg(description);
    field.setDescriptCharsWide(50);
    QCOMPARE(field.BuildHint(), expected);
}

void TEditNumberHintTest::build_hint_reads_bounds_in_the_field_mode()
{
    TPlainEditNum field;
    field.setShowMinMax(true);
    field.setValueMax(QStringLiteral("2.5"));
    QCOMPARE(field.BuildHint(), QStringLiteral("Allowed Maximum     = 2\n\rAllowed Minimum      = 0"));
    field.setEditFloat(true);
    QCOMPARE(field.BuildHint(), QStringLiteral("Allowed Maximum     = 2.5\n\rAllowed Minimum      = 0"));
}

void TEditNumberHintTest::hint_for_display_turns_separators_into_line_breaks_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("expected");

    QTest::newRow("main window hint")
        << "Allowed Maximum     = 1200\n\rDefault Value              = 30\n\rAllowed Minimum      = 4\n\n\r"
           "Press F1 \r\nfor help"
        << "Allowed Maximum     = 1200\nDefault Value              = 30\nAllowed Minimum      = 4\n\n"
           "Press F1 \nfor help";
    QTest::newRow("description alone") << "one \r\ntwo" << "one \ntwo";
    QTest::newRow("plain text unchanged") << "no breaks" << "no breaks";
}

void TEditNumberHintTest::hint_for_display_turns_separators_into_line_breaks()
{
    QFETCH(QString, hint);
    QFETCH(QString, expected);
    QCOMPARE(HintForDisplay(hint), expected);
}

QTEST_GUILESS_MAIN(TEditNumberHintTest)
#include "EditNumberHintTest.moc"
