// Splits HTML into text, start tags and end tags, the way a browser's
// tokenizer does in the cases help files use, in one pass: every character
// is looked at a bounded number of times, whatever the text holds (tags
// that never end, quotes that never close, comments without an end).
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

struct THtmlAttribute {
  QString Name;  // lower case
  QString Value; // character references decoded (see DecodeHtmlEntities)
};

struct THtmlToken {
  enum TKind { Text, Start, End } Kind = Text;
  QStringView Content; // Text: as written, character references not decoded
  QString Name;      // Start and End: the element's name in lower case
  std::vector<THtmlAttribute> Attributes;
  bool SelfClosing = false;
  // Start of an element whose content is not HTML (script, style, title,
  // textarea, xmp): that content, up to its end tag, which is consumed.
  QStringView Raw;
};

class THtmlTokenizer {
public:
  // Attributes beyond this many in one tag, and names longer than this,
  // are passed over; values are cut to MaxValueLength characters.
  static constexpr std::size_t MaxAttributes = 32;
  static constexpr qsizetype MaxNameLength = 32;
  static constexpr qsizetype MaxValueLength = 4096;

  explicit THtmlTokenizer(QStringView html) : FText(html) {}
  // The next token; false at the end. A tag cut off by the end of the text
  // is dropped, as browsers do.
  bool Next(THtmlToken* token);
  // How far the text has been read.
  qsizetype Position() const { return FAt; }

private:
  bool StartTag(THtmlToken* token);
  bool EndTag(THtmlToken* token);
  bool Attributes(THtmlToken* token);
  void RawContent(THtmlToken* token);
  qsizetype Name(qsizetype at, QString* name) const;

  QStringView FText;
  qsizetype FAt = 0;
};

// Decodes the character references every help file uses (&amp; &lt; &gt;
// &quot; &apos; &nbsp; and numeric ones) in an attribute value or a title;
// others are left as written. A numeric reference to a character no text
// may hold becomes U+FFFD.
QString DecodeHtmlEntities(QStringView text);

// The character a named reference stands for ("alpha" for U+03B1): the
// names of HTML 4 and "apos", as the text engine decodes them (letter case
// counts); 0 for any other name.
char32_t HtmlNamedCharacter(QStringView name);

// True for characters that must not reach the text engine or a reader of
// the text: controls other than tab and line ends, private-use characters,
// noncharacters (the text engine marks table cells with U+FDD0 and U+FDD1),
// the object replacement character it uses for pictures, and unpaired
// surrogates (checked by the caller, which sees pairs).
bool IsForbiddenInHelpText(char32_t c);

// A name or title for one line of the window (a contents entry, a window
// title): forbidden characters become U+FFFD, any run of white space one
// space, cut to `maxLength` characters.
QString CleanHelpLine(QStringView text, qsizetype maxLength);
