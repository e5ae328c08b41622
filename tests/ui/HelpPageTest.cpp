// What the reduction of help topics keeps, rewrites and leaves out, on
// small pages written here: the part of HTML help topics use stays, links
// and pictures point inside the help file, and nothing that reaches outside
// it or costs the text engine unbounded time gets through.
#include "HelpPage.h"
#include "HelpStyle.h"

#include <QtTest>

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
    QTest::newRow("pictures beyond") << repeat("<img src=\"p.png\">", HelpPage::MaxPictures + 1) << true;
    QTest::newRow("combining marks beyond") << "a" + QString(HelpPage::MaxMarks + 1, QChar(0x0301)) << true;
    QTest::newRow("style rules beyond") << "<style>" + repeat("p { font-weight: bold }\n", HelpPage::MaxStyleRules + 1) +
                                               "</style>"
                                        << true;
  }
  void boundsCutThePage() {
    QFETCH(QString, topic);
    QFETCH(bool, cut);
    const THelpPage page = ReduceHelpPage(topic, QStringLiteral("/a.htm"), {});
    QCOMPARE(page.Cut, cut);
    QCOMPARE(page.Html.contains(HelpPageCutNotice()), cut);
  }
};

QTEST_GUILESS_MAIN(THelpPageTest)
#include "HelpPageTest.moc"
