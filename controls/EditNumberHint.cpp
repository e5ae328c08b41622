#include "EditNumberHint.h"

namespace torvel {

namespace {

bool IsBreakChar(QChar c)
{
    return c == u' ' || c == u'-' || c == u'\t';
}

bool IsQuote(QChar c)
{
    return c == u'\'' || c == u'"';
}

bool IsLineBreakAt(const QString& text, qsizetype pos)
{
    return pos + 1 < text.size() && text.at(pos) == u'\r' && text.at(pos + 1) == u'\n';
}

}  // namespace

QString WrapText(const QString& text, int width)
{
    const qsizetype length = text.size();
    QString result;
    qsizetype lineStart = 0;  // first character of the current output line
    qsizetype pos = 0;        // next character to scan
    qsizetype breakPos = -1;  // last character of the latest possible line end
    qint64 count = 0;         // characters scanned in the current line
    QChar quote;              // the open quote, or null outside quotes
    bool existingBreak = false;

    while (pos < length) {
        const QChar c = text.at(pos);
        if (c == u'\r') {
            if (quote.isNull()) {
                existingBreak = IsLineBreakAt(text, pos);
                if (existingBreak)
                    breakPos = ++pos;  // the CR LF pair counts as one character
            }
        } else if (IsBreakChar(c)) {
            if (quote.isNull())
                breakPos = pos;
        } else if (IsQuote(c)) {
            if (c == quote)
                quote = QChar();
            else if (quote.isNull())
                quote = c;
        }
        ++pos;
        ++count;

        // breakPos > lineStart: a break character after the line's first
        // character, so the line never ends empty or inside its first word.
        if (quote.isNull() && (existingBreak || (count >= width && breakPos > lineStart))) {
            result += QStringView(text).sliced(lineStart, breakPos - lineStart + 1);
            // Skip the run of break characters and CR LF pairs that follows
            // only to decide on the line break: no CR LF when the text ends
            // inside that run, nor when the run ends with a CR LF of its own.
            if (!IsQuote(c)) {
                while (pos < length) {
                    if (IsBreakChar(text.at(pos))) {
                        ++pos;
                        existingBreak = false;
                    } else if (IsLineBreakAt(text, pos)) {
                        pos += 2;
                        existingBreak = true;
                    } else {
                        break;
                    }
                }
            }
            if (pos < length && !existingBreak)
                result += u"\r\n";
            // The next line starts right after this one's end, so what was
            // scanned beyond it (the skipped run included) is scanned again,
            // with a fresh count.
            lineStart = breakPos + 1;
            breakPos = lineStart;
            pos = lineStart;
            count = 0;
            existingBreak = false;
        }
    }
    result += QStringView(text).sliced(lineStart);
    return result;
}

QString HintForDisplay(const QString& hint)
{
    QString display;
    display.reserve(hint.size());
    const QStringView view(hint);
    qsizetype i = 0;
    while (i < view.size()) {
        const QStringView rest = view.sliced(i);
        if (rest.startsWith(kHintDescriptionSeparator)) {
            display += u"\n\n";
            i += kHintDescriptionSeparator.size();
        } else if (rest.startsWith(kHintLineSeparator) || rest.startsWith(u"\r\n")) {
            display += u'\n';
            i += 2;
        } else {
            display += view.at(i++);
        }
    }
    return display;
}

}  // namespace torvel
