// What the reduction of help topics keeps, rewrites and leaves out, on
// small pages written here: the part of HTML help topics use stays, links
// and pictures point inside the help file, and nothing that reaches outside
// it or costs the text engine unbounded time gets through.
#include "HelpPage.h"
#include "HelpFonts.h"
#include "HelpStyle.h"

#include <QtTest>

namespace {

// Rows of boundsCutThePage: a place of a table inside others, and a
// character of its text, count for more the deeper it stands.
void AddNestedTableRows() {
  // Rows of 8 places in the innermost of `levels` tables, the outer ones of
  // one place each, up to the grid.
  auto nested = [](int levels, int rows, const QString& text = "c") {
    return QStringLiteral("<table><tr><td>").repeated(levels - 1) + "<table>" +
           QStringLiteral("<tr><td colspan=8>%1").arg(text).repeated(rows) + "</table>";
  };
  for (const int levels : {2, HelpPage::MaxTableDepth}) {
    int weight = 1, outer = 0;
    for (int level = 1; level < levels; ++level) {
      outer += weight;
      weight *= HelpPage::TablePlaceWeight;
    }
    const int rows = (HelpPage::MaxTableGrid - outer) / (8 * weight);
    const QByteArray tag = QByteArray::number(levels) + " deep";
    QTest::newRow("grid of a table " + tag + " at the bound") << nested(levels, rows) << false;
    QTest::newRow("grid of a table " + tag + " beyond") << nested(levels, rows + 1) << true;
  }
  // The innermost text counts twice for each table around its table.
  const int textWeight = 1 << (HelpPage::MaxTableDepth - 1);
  const int words = HelpPage::MaxText / textWeight / 2; // "w " each
  QTest::newRow("text of a table 4 deep at the bound")
      << nested(HelpPage::MaxTableDepth, 1, QString("w ").repeated(words)) << false;
  QTest::newRow("text of a table 4 deep beyond")
      << nested(HelpPage::MaxTableDepth, 1, QString("w ").repeated(words) + "w") << true;
  QTest::newRow("text of a table alone is not weighed")
      << "<table><tr><td>" + QString("w ").repeated(HelpPage::MaxText / 2) + "</table>" << false;
}

} // namespace

class THelpPageTest : public QObject {
  Q_OBJECT

private slots:
  void reductionKeepsWhatTopicsUse_data() {
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("kept");   // must be in the page
    QTest::addColumn<QString>("gone");   // must not be
    QTest::newRow("relative link inside the file")
        << "<a href=\"sub/b.htm#part\">b</a>" << "href=\"chm:/dir/sub/b.htm#part\"" << "";
    QTest::newRow("link climbing out stops at the root") << "<a href=\"../../../b.htm\">b</a>" << "href=\"chm:/b.htm\"" << "..";
    QTest::newRow("link into another help file's store")
        << "<a href=\"mk:@MSITStore:other.chm::/t/c.htm\">c</a>" << "href=\"chm:/t/c.htm\"" << "MSITStore";
    QTest::newRow("place in the same topic") << "<a href=\"#top\">up</a>" << "href=\"#top\"" << "chm:";
    QTest::newRow("web link loses its address") << "<a href=\"http://example.invalid/\">web</a>" << ">web</a>" << "example";
    QTest::newRow("mail link loses its address") << "<a href=\"mailto:x@example.invalid\">mail</a>" << ">mail</a>"
                                                 << "mailto";
    QTest::newRow("picture by absolute path stays inside") << "<img src=\"/etc/x.png\">" << "src=\"chm:/etc/x.png\""
                                                           << "file:";
    QTest::newRow("picture by file URL points at no file") << "<img src=\"file:///etc/x.png\">" << "src=\"chm:/\""
                                                           << "etc";
    QTest::newRow("picture from the web points at no file") << "<img src=\"http://example.invalid/x.png\">"
                                                            << "src=\"chm:/\"" << "example";
    QTest::newRow("script left out with its content") << "<script>alert(1)</script>after" << "after" << "alert";
    QTest::newRow("form left out with its content") << "<select><option>choice</option></select>after" << "after"
                                                    << "choice";
    QTest::newRow("frame left out") << "<iframe src=\"/etc/hostname\">inner</iframe>after" << "after" << "hostname";
    QTest::newRow("colour left out of a style attribute")
        << "<p style=\"color: #003366; font-weight: bold\">x</p>" << "style=\"font-weight: bold;\"" << "003366";
    QTest::newRow("colour attributes left out") << "<font color=\"navy\"><table bgcolor=\"red\"><tr><td>c</td></tr></table></font>"
                                                << "<td>c</td>" << "navy";
    // The rules' fonts are written on the elements they select.
    QTest::newRow("style sheet keeps sizes, drops colours")
        << "<style>h1 { color: navy; font-size: 14pt } a:hover { font-weight: bold }</style><h1>t</h1>"
        << "<h1 style=\"font-size: 14pt;\">t</h1>" << "hover";
    QTest::newRow("font size held within bounds") << "<span style=\"font-size: 5000px\">x</span>" << "font-size: 48px"
                                                  << "5000";
    QTest::newRow("unknown font family left out") << "<span style=\"font-family: Nowhere, Arial\">x</span>"
                                                  << "font-family: Arial;" << "Nowhere";
    QTest::newRow("private-use character replaced") << "a&#xE000;b\xEF\xB7\x90" "c" << "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c"
                                                    << "\xEF\xB7\x90";
    QTest::newRow("long word gets places to break") << QString(130, u'w') << QString(64, u'w') + QChar(0x200B)
                                                    << QString(65, u'w');
    // A reference the text engine does not know shows as it is written, so
    // it counts with each of its characters.
    const QString reference = "&abcdefghijklmnopqrstuvwxyzabcdef;";
    QTest::newRow("run of references gets places to break")
        << reference.repeated(3) << reference.repeated(2) + QChar(0x200B) << reference.repeated(3);
    QTest::newRow("list item outside a list is a paragraph") << "<li>item" << "<p>item</p>" << "<li>";
    QTest::newRow("unclosed elements are closed") << "<b><i>x" << "<b><i>x</i></b>" << "";
    QTest::newRow("a block ends an open paragraph") << "<p>one<div>two</div>" << "<p>one</p><div>two</div>" << "";
    QTest::newRow("cell outside a row gets one") << "<table><td>c</table>" << "<table><tr><td>c</td></tr></table>" << "";
    QTest::newRow("row spans left out") << "<table><tr><td rowspan=\"9\" colspan=\"99\">c</td></tr></table>"
                                        << "<td colspan=\"8\">c</td>" << "rowspan";
    QTest::newRow("title kept") << "<title>A &amp; B</title><p>x</p>" << "<title>A &amp; B</title>" << "";
  }
  void reductionKeepsWhatTopicsUse() {
    QFETCH(QString, topic);
    QFETCH(QString, kept);
    QFETCH(QString, gone);
    const THelpPage page = ReduceHelpPage(topic, QStringLiteral("/dir/a.htm"), {});
    QVERIFY2(page.Html.contains(kept), qPrintable(page.Html));
    QVERIFY2(gone.isEmpty() || !page.Html.contains(gone), qPrintable(page.Html));
    QVERIFY(!page.Cut);
  }

  // Each bound, just within and just beyond: beyond it the page is cut and
  // says so first.
  void boundsCutThePage_data() {
    auto repeat = [](const QString& s, int n) { return s.repeated(n); };
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("cut");
    const int depth = HelpPage::MaxDepth;
    QTest::newRow("nesting at the bound") << repeat("<div>", depth) + "x" << false;
    QTest::newRow("nesting beyond") << repeat("<div>", depth + 1) + "x" << true;
    const QString table = "<table><tr><td>";
    QTest::newRow("tables inside tables at the bound") << repeat(table, HelpPage::MaxTableDepth) + "x" << false;
    QTest::newRow("tables inside tables beyond") << repeat(table, HelpPage::MaxTableDepth + 1) + "x" << true;
    QTest::newRow("elements at the bound") << repeat("<b>x</b>", HelpPage::MaxElements) << false;
    QTest::newRow("elements beyond") << repeat("<b>x</b>", HelpPage::MaxElements + 1) << true;
    QTest::newRow("list items beyond") << "<ul>" + repeat("<li>x", HelpPage::MaxListItems + 1) + "</ul>" << true;
    QTest::newRow("text at the bound") << QString("w ").repeated(HelpPage::MaxText / 2) << false;
    QTest::newRow("text beyond") << QString("w ").repeated(HelpPage::MaxText / 2) + "w" << true;
    const QString reference = "&abcdefghijklmnopqrstuvwxyzabcdef; ";
    QTest::newRow("references at the text bound") << reference.repeated(HelpPage::MaxText / reference.size()) << false;
    QTest::newRow("references beyond the text bound")
        << reference.repeated(HelpPage::MaxText / reference.size() + 1) << true;
    QTest::newRow("columns beyond") << "<table><tr>" + repeat("<td>c", HelpPage::MaxTableColumns + 1) + "</table>" << true;
    QTest::newRow("table grid beyond") << "<table>" + repeat("<tr><td colspan=8>c", HelpPage::MaxTableGrid / 8 + 1) + "</table>"
                                       << true;
    AddNestedTableRows();
    QTest::newRow("pictures beyond") << repeat("<img src=\"p.png\">", HelpPage::MaxPictures + 1) << true;
    QTest::newRow("combining marks beyond") << "a" + QString(HelpPage::MaxMarks + 1, QChar(0x0301)) << true;
    QTest::newRow("style rules beyond") << "<style>" + repeat("p { font-weight: bold }\n", HelpPage::MaxStyleRules + 1) +
                                               "</style>"
                                        << true;
    // Fonts: every distinct one the text engine would load counts, by
    // every property that makes one (the body's is the first).
    auto sizes = [](int from, int to, const QString& unit) {
      QString spans;
      for (int n = from; n <= to; ++n) spans += QStringLiteral("<span style=\"font-size: %1%2\">x</span>").arg(n).arg(unit);
      return spans;
    };
    QTest::newRow("fonts at the bound") << sizes(5, 5 + HelpPage::MaxFonts - 2, "pt") << false;
    QTest::newRow("fonts beyond") << sizes(5, 5 + HelpPage::MaxFonts - 1, "pt") << true;
    QTest::newRow("pixel sizes beyond") << sizes(7, 6 + HelpPage::MaxFonts, "px") << true;
    QString fractions, weights;
    for (int n = 0; n < 200; ++n) fractions += QStringLiteral("<span style=\"font-size: 10.%1pt\">x</span>").arg(n % 50, 2, 10, QChar(u'0'));
    for (int n = 1; n <= 9; ++n) weights += QStringLiteral("<span style=\"font-weight: %1\">x</span>").arg(n * 100);
    QTest::newRow("fractions of a point are one size") << repeat(fractions, 1) << false;
    QTest::newRow("weights are normal or bold") << weights.repeated(20) << false;
    QString elements;
    for (const char* e : {"h1", "h2", "h3", "h4", "h5", "b", "i", "code", "big", "small", "sub", "sup"})
      elements += QStringLiteral("<%1>x</%1>").arg(QLatin1String(e));
    // Elements the engine styles by itself, one inside another: a font
    // for each path.
    QTest::newRow("styled elements nested") << "<h1><i>" + elements + "</i></h1><b><code>" + elements + "</code></b>"
                                                 "<small><sup>" + elements + "</sup></small><tt><sub>" + elements +
                                                   "</sub></tt>"
                                            << true;
    QTest::newRow("styled elements side by side") << elements << false;
    // Scripts: pairs of a font and a run of text of another script than
    // Latin.
    const QString letters = QString::fromUtf8("\u03b1\u0436\u0561\u05d0\u0628\u0905\u0985\u0e01\u10d0\uac00"
                                              "\u1200\u13a0\u1780\u4e00\u3042\u30a2\u0f40");
    QTest::newRow("scripts at the bound") << "<p>" + letters.left(HelpPage::MaxFontScripts) + "</p>" << false;
    QTest::newRow("scripts beyond") << "<p>" + letters.left(HelpPage::MaxFontScripts + 1) + "</p>" << true;
    const QString full = "<p>" + letters.left(HelpPage::MaxFontScripts) + "</p>";
    QTest::newRow("Latin letters in another font") << full + "<p><b>abc</b></p>" << false;
    QTest::newRow("another font's letters beyond") << full + "<p><b>" + letters.left(1) + "</b></p>" << true;
    // Punctuation in another font stands in the run of the letter before
    // it, or at the start of a paragraph, of the letter after it.
    QTest::newRow("punctuation after a letter in another font") << full + "<p>\u4e00<b>,</b></p>" << true;
    QTest::newRow("punctuation before a letter in another font") << full + "<p>x</p><p><b>,</b>\u4e00</p>" << true;
    QTest::newRow("punctuation of Latin text in another font") << full + "<p>a<b>,</b>b</p>" << false;
    QTest::newRow("a named reference is its character") << full + "<p><b>&alpha;</b></p>" << true;
    QTest::newRow("a numeric reference is its character") << full + "<p><b>&#x3b1;</b></p>" << true;
    QTest::newRow("symbols count as another script") << full + "<p><b>\u2192</b></p>" << true;
    // Characters the engine may look for in every installed font.
    const QString arrows(HelpPage::MaxOtherCharacters, QChar(0x2192));
    QTest::newRow("other characters at the bound") << "<p>" + arrows + "</p>" << false;
    QTest::newRow("other characters beyond") << "<p>" + arrows + "\u00e9\u2192</p>" << true;
  }
  void boundsCutThePage() {
    QFETCH(QString, topic);
    QFETCH(bool, cut);
    const THelpPage page = ReduceHelpPage(topic, QStringLiteral("/a.htm"), {});
    QCOMPARE(page.Cut, cut);
    QCOMPARE(page.Html.contains(HelpPageCutNotice()), cut);
  }

  // Beyond the fonts a page may have, an element keeps its text and its
  // parent's font: its font is left out, and one the engine styles by
  // itself is written as one that looks like its parent (an inline one not
  // at all).
  void fontsBeyondTheBoundAreLeftOut_data() {
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("gone");
    QTest::newRow("style") << "<span style=\"font-size: 36pt; margin-left: 4px\">last</span>"
                           << "<span style=\"margin-left: 4px;\">last</span>" << "36pt";
    QTest::newRow("style rule") << "<span class=\"big\">last</span>" << "<span class=\"big\">last</span>" << "30pt";
    QTest::newRow("bold") << "<b>last</b>" << "</span>last</body>" << "<b>";
    QTest::newRow("heading") << "<h1>last</h1>" << "<p>last</p>" << "<h1>";
    QTest::newRow("table heading") << "<table><tr><th>last</th></tr></table>" << "<td>last</td>" << "<th>";
    QTest::newRow("preformatted text keeps its lines") << "<pre>a\n b</pre>" << "<div style=\"white-space: pre;\">a\n b</div>"
                                                        << "<pre>";
  }
  void fontsBeyondTheBoundAreLeftOut() {
    QFETCH(QString, last);
    QFETCH(QString, written);
    QFETCH(QString, gone);
    QString page = "<style>span.big { font-size: 30pt }</style>";
    for (int n = 1; n < HelpPage::MaxFonts; ++n) page += QStringLiteral("<span style=\"font-size: %1px\">x</span>").arg(6 + n);
    const THelpPage reduced = ReduceHelpPage(page + last, QStringLiteral("/a.htm"), {});
    QVERIFY(reduced.Cut);
    QVERIFY2(reduced.Html.contains(HelpPageCutNotice()), qPrintable(reduced.Html));
    QVERIFY2(reduced.Html.contains(written), qPrintable(reduced.Html.right(300)));
    QVERIFY2(!reduced.Html.contains(gone), qPrintable(reduced.Html.right(300)));
  }

  // Characters that would pair a font with a script too many are left out;
  // the rest of the text stays.
  void scriptsBeyondTheBoundAreLeftOut() {
    QString text;
    for (char32_t c : {0x3b1, 0x436, 0x561, 0x5d0, 0x628, 0x905, 0x985, 0xe01, 0x10d0, 0xac00, 0x1200, 0x13a0, 0x1780,
                       0x4e00, 0x3042, 0x30a2, 0xf40, 0x1000})
      text += QStringLiteral("<p>a") + QString::fromUcs4(&c, 1) + QStringLiteral("b</p>");
    const THelpPage page = ReduceHelpPage(text, QStringLiteral("/a.htm"), {});
    QVERIFY(page.Cut);
    QVERIFY2(page.Html.contains(QString::fromUtf8("<p>a\u30a2b</p>")), qPrintable(page.Html));
    QVERIFY2(page.Html.contains(QStringLiteral("<p>ab</p><p>ab</p>")), qPrintable(page.Html));
  }
};

QTEST_GUILESS_MAIN(THelpPageTest)
#include "HelpPageTest.moc"
