// The fonts a reduced help topic makes the text engine load, counted as
// the page is built, so that they stay few. Every distinct font a page
// uses costs the engine a search of the system's fonts (fontconfig), and
// for every script of its text that the font lacks, a search of every
// installed font for one that has it: a topic of a few thousand spans,
// each in a font of its own and each with a few scripts, kept the window
// busy for most of a minute. Both are counted here the way the engine
// meets them: fonts by every property that makes one, scripts by the runs
// of text the engine splits a paragraph into.
#pragma once

#include "HelpStyle.h"

#include <QChar>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVarLengthArray>

#include <vector>

namespace HelpPage {
// Distinct fonts of one page: a topic uses a handful (body text, headings,
// bold, italic, code, small print).
inline constexpr int MaxFonts = 32;
// Distinct pairs of a font and a script run in it, other than plain Latin
// text and the punctuation every font has: each may make the engine search
// every installed font.
inline constexpr int MaxFontScripts = 16;
// Characters other than Latin letters and common punctuation: the engine
// looks for each one in its font and, when the font lacks it, in every
// installed font's list of characters in turn.
inline constexpr int MaxOtherCharacters = 20000;
} // namespace HelpPage

// The properties the text engine's font for a piece of text depends on, as
// they pass from an element to its content (each one set last wins); an
// empty one was never set, and the engine's default holds.
struct THelpFontState {
  QString Family, PointSize, PixelSize, SizeStep, Weight, Style, Position;

  // The state inside an element written as `name` (as the text engine
  // styles it by itself: headings, bold, italic, code, big and small, sub-
  // and superscript), with the font `css` gives it on top.
  THelpFontState Inside(const QString& name, const THelpFont& css) const;
  QString Key() const;
};

// Whether the text engine styles an element of this name itself (as it
// does headings, bold, italic, code, big, small, sub- and superscript).
bool HasOwnFont(const QString& name);

// The fonts and font-and-script pairs of a page, up to the bounds.
class THelpFontBudget {
public:
  // The number of the font `state` gives, or -1 when it is new and the page
  // has all the fonts it may have.
  int Font(const THelpFontState& state);
  // Whether character `c` may be shown in font number `font`: false when
  // the run of text it falls in would pair that font with one script too
  // many, or when it is not basic and the page has all the others it may
  // have. Then nothing changes.
  bool Admit(int font, char32_t c);
  // A place where the engine may start a new paragraph (every element's
  // start and end, a line end in preformatted text): characters before the
  // first letter after it may belong to the run before it, or to the
  // script of that letter.
  void Boundary();

private:
  using TNeeded = QVarLengthArray<quint32, 8>;
  bool Pair(int font, int script, bool basic, TNeeded* needed) const;
  void Pending(int font, bool basic);

  QHash<QString, int> FFonts;
  QSet<quint32> FPairs;
  // Scripts of the run now and of the run before the last boundary.
  int FRun = QChar::Script_Common, FBefore = QChar::Script_Common;
  std::vector<std::pair<int, bool>> FPending; // fonts with text before this run's first letter; any not basic
  int FOthers = 0;                            // characters shown that are not basic
};
