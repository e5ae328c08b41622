// Text helpers of the numeric entry field's hint: the word wrap of its
// description and the form in which a tooltip shows it. Qt Core only.
#pragma once

#include <QString>

namespace torvel {

// Between two lines of the hint: LF then CR, in that order.
inline constexpr QStringView kHintLineSeparator = u"\n\r";
// Between the last bound line and the description: LF, LF, CR.
inline constexpr QStringView kHintDescriptionSeparator = u"\n\n\r";

// Wraps text to lines of width characters by inserting CR LF after a break
// character (space, '-', tab). Quoted stretches ('...' or "...") are never
// broken, a CR LF already in the text ends a line, a word longer than width
// is never split, and width 0 or below breaks at every possible place.
QString WrapText(const QString& text, int width);

// The hint as a tooltip shows it: the line separator (LF CR) and a CR LF of
// the wrapped description become one '\n' each, the description separator
// (LF LF CR) a line break followed by an empty line.
QString HintForDisplay(const QString& hint);

}  // namespace torvel
