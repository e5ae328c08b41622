// Style sheets of help topics, reduced to what costs the text engine
// little: simple selectors and a few text properties with bounded values.
// No colours and no backgrounds are kept, so topics take every colour from
// the window's palette and read well in dark themes too.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace HelpStyle {
// A rule's selector has at most this many parts ("table.range th" has two).
inline constexpr int MaxSelectorParts = 3;
// Declarations of one rule or style attribute looked at.
inline constexpr int MaxDeclarations = 32;
// Families of one font-family list: the first one installed is used, the
// others are searched, for every character the first one lacks.
inline constexpr int MaxFamilies = 3;
} // namespace HelpStyle

// The font properties a rule or a style attribute sets, each in the one
// form kept for it; an empty one is not set. Every value that differs only
// in a way hardly seen (a size of 10.4 points against 10, a weight of 300
// against normal) is written the same, because every distinct font a page
// uses costs the text engine a search of the system's fonts.
struct THelpFont {
  QString Family; // one to three common or generic families: "Tahoma, sans-serif"
  QString Size;   // whole points ("10pt"), whole pixels ("12px") or a keyword the text engine knows ("large")
  QString Weight; // "normal" or "bold"
  QString Style;  // "normal" or "italic"
  // Vertical alignment: for text, sub- and superscript are drawn in a font
  // of their own.
  QString Position;

  bool IsEmpty() const {
    return Family.isEmpty() && Size.isEmpty() && Weight.isEmpty() && Style.isEmpty() && Position.isEmpty();
  }
  // The properties `other` sets replace these.
  void Override(const THelpFont& other);
  // "font-family: ...; font-size: ...;" for the properties set.
  QString Declarations() const;
};

// A rule of a style sheet: its selectors ("table.range th": parts one
// inside another, each a tag with classes and an id), the declarations it
// keeps other than the font's, and its font.
struct THelpStyleRule {
  QStringList Selectors;
  QString Declarations;
  THelpFont Font;
};

// Keeps the rules of `css` whose selectors are tags, classes and ids, alone
// or one inside another, with the declarations ReduceStyleDeclarations
// keeps; at-rules are left out. Takes at most `*rulesLeft` selectors and
// counts them off; when more were left, or the text was longer than
// `maxLength`, sets `*cut`.
std::vector<THelpStyleRule> ReduceStyleSheet(QStringView css, qsizetype maxLength, int* rulesLeft, bool* cut);

// The rules as a style sheet, without their fonts: "selectors { ... }".
QString StyleSheetText(const std::vector<THelpStyleRule>& rules);

// Keeps the declarations (of a rule or a style attribute) of text
// alignment, decoration and indent, margins, padding and list style, with
// sizes held within readable bounds, and returns them as "prop: value; ..."
// or empty. The font's (family, common and generic ones only; size;
// weight; style; vertical alignment) go to `*font`.
QString ReduceStyleDeclarations(QStringView declarations, THelpFont* font);
