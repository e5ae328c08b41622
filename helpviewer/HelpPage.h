// A help topic reduced to the small part of HTML that help topics use
// (headings, paragraphs, lists, simple tables, links, bold, italic, code,
// pictures from the help file), with a bound on everything that costs the
// text engine time or memory. The engine lays out and draws on the
// window's thread, and some HTML makes it take minutes (tables nested a
// few dozen deep, one word of a megabyte, thousands of style rules over
// deep nesting, thousands of spans each in a font of its own with text of
// a few scripts: see HelpFonts.h); a reduced page takes it a fraction of a
// second, whatever the help file holds. What does not fit the bounds is left out, and the
// page then says so in its first line.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace HelpPage {
// The program's own topics use a few dozen elements nested a few deep;
// these leave room for any real help file. Measured on the text engine,
// a page at all of them at once lays out in well under half a second.
inline constexpr int MaxElements = 4000;
inline constexpr int MaxDepth = 24;            // nesting of every kind, table rows and cells included
inline constexpr int MaxTableDepth = 4;        // tables inside tables
inline constexpr int MaxListItems = 500;       // items of one list (numbering them costs the square)
inline constexpr int MaxTableGrid = 4096;      // rows times columns, all tables of a page together
// The text engine lays out a table inside another once more for each pass
// over the one around it (about twice per level); a place of a table inside
// n others counts this to the n-th power against MaxTableGrid (a table
// inside one other may have some 1,000 places, inside three others some 60).
inline constexpr int TablePlaceWeight = 4;
// Likewise a character of text in a table inside n others counts this to
// the n-th power against MaxText (12,500 characters inside three others).
inline constexpr int TableTextWeight = 2;
inline constexpr int MaxTableColumns = 64;     // columns of one row, spans counted
inline constexpr int MaxSpan = 8;              // columns one cell spans (cells span one row)
inline constexpr int MaxPictures = 200;
inline constexpr qsizetype MaxText = 100000;   // characters of text
inline constexpr int MaxWord = 64;             // characters between two places a line may break
inline constexpr int MaxMarks = 8;             // combining marks on one character
inline constexpr int MaxPreformattedLine = 200;
inline constexpr int MaxStyleRules = 32;
inline constexpr int MaxStyleSheets = 4;
inline constexpr qsizetype MaxStyleSheetLength = 64 * 1024;
inline constexpr qsizetype MaxTitle = 256;
// Bytes of a topic looked at.
inline constexpr qsizetype MaxSourceBytes = 2 << 20;
} // namespace HelpPage

struct THelpPage {
  QString Html;  // a whole page for the text engine
  QString Title;
  bool Cut = false; // something was left out (the page says so)
};

// The bytes of another file of the help file by its internal path; used for
// the style sheets a topic links.
using THelpFileSource = std::function<std::optional<QByteArray>(const QString& internalPath)>;

// Reduces the topic at internal path `topicPath` whose text is `html`.
// Links and pictures are rewritten to addresses inside the help file
// ("chm:/folder/page.htm#part"); links that lead outside it lose their
// address, pictures from outside point at no file (and show as a
// placeholder). `cut` says that the text was already cut before it came
// here. Takes time in proportion to the text's length.
THelpPage ReduceHelpPage(QStringView html, const QString& topicPath, const THelpFileSource& files, bool cut = false);

// The line a page that was cut starts with.
QString HelpPageCutNotice();

// Where a link or picture address written in the topic at `topicPath`
// leads: "chm:/path#fragment" inside the help file (relative addresses,
// "chm:", "mk:@MSITStore:...::/path" and "ms-its:...::/path" forms),
// "#fragment" for a place in the same topic, empty for anything outside
// (web addresses, local files, mail).
QString HelpLinkTarget(QStringView address, const QString& topicPath);
