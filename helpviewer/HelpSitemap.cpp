#include "HelpSitemap.h"

#include <QStringDecoder>
#include <QStringList>

namespace {

// One tag of the text: "<name attributes>" or "</name ...>".
struct TTag {
  bool Closing = false;
  QStringView Name;
  QStringView Attributes;
};

// Walks the tags of an HTML text in order. Each character is looked at a
// bounded number of times, whatever the text holds.
class TTagScanner {
public:
  explicit TTagScanner(QStringView text) : FText(text) {}

  bool Next(TTag* tag) {
    for (;;) {
      const qsizetype open = FText.indexOf(u'<', FAt);
      if (open < 0) return false;
      const qsizetype close = FText.indexOf(u'>', open + 1);
      if (close < 0) return false; // no tag can end any more
      FAt = close + 1;
      qsizetype at = SkipSpace(open + 1, close);
      tag->Closing = at < close && FText[at] == u'/';
      if (tag->Closing) at = SkipSpace(at + 1, close);
      qsizetype end = at;
      while (end < close && IsLetter(FText[end])) ++end;
      if (end == at) continue; // "<!--", "<?xml", a stray "<"
      tag->Name = FText.sliced(at, end - at);
      tag->Attributes = FText.sliced(end, close - end);
      return true;
    }
  }

private:
  static bool IsLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
  qsizetype SkipSpace(qsizetype at, qsizetype end) const {
    while (at < end && FText[at].isSpace()) ++at;
    return at;
  }

  QStringView FText;
  qsizetype FAt = 0;
};

QString DecodeEntity(QStringView e) {
  if (e == u"amp") return QStringLiteral("&");
  if (e == u"lt") return QStringLiteral("<");
  if (e == u"gt") return QStringLiteral(">");
  if (e == u"quot") return QStringLiteral("\"");
  if (e == u"apos") return QStringLiteral("'");
  if (e.size() < 2 || e.size() > 10 || e[0] != u'#') return {};
  bool ok = false;
  const bool hex = e[1] == u'x' || e[1] == u'X';
  const uint code = hex ? e.sliced(2).toUInt(&ok, 16) : e.sliced(1).toUInt(&ok, 10);
  const char32_t ch = (ok && code > 0 && code <= 0x10FFFF) ? char32_t(code) : U'\uFFFD';
  return QString::fromUcs4(&ch, 1);
}

QString DecodeEntities(QStringView text) {
  QString out;
  qsizetype at = 0;
  while (at < text.size()) {
    const qsizetype amp = text.indexOf(u'&', at);
    if (amp < 0) break;
    out += text.sliced(at, amp - at);
    // An entity is short: look for its ";" only a few characters on.
    const qsizetype semi = text.sliced(amp, std::min<qsizetype>(12, text.size() - amp)).indexOf(u';');
    const QString decoded = semi > 1 ? DecodeEntity(text.sliced(amp + 1, semi - 1)) : QString();
    if (decoded.isEmpty()) {
      out += u'&';
      at = amp + 1;
    } else {
      out += decoded;
      at = amp + semi + 1;
    }
  }
  out += text.sliced(at);
  return out;
}

// The value of attribute `name` (any case) in a tag's attribute text:
// name=value, name="value" or name='value'.
QString Attribute(QStringView attributes, QStringView name) {
  qsizetype at = 0;
  const qsizetype size = attributes.size();
  auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'-'; };
  while (at < size) {
    while (at < size && !isNameChar(attributes[at])) ++at;
    const qsizetype start = at;
    while (at < size && isNameChar(attributes[at])) ++at;
    const QStringView key = attributes.sliced(start, at - start);
    while (at < size && attributes[at].isSpace()) ++at;
    if (at >= size || attributes[at] != u'=') continue;
    ++at;
    while (at < size && attributes[at].isSpace()) ++at;
    qsizetype valueStart = at, valueEnd = at;
    if (at < size && (attributes[at] == u'"' || attributes[at] == u'\'')) {
      const qsizetype close = attributes.indexOf(attributes[at], at + 1);
      valueStart = at + 1;
      valueEnd = close < 0 ? size : close;
      at = close < 0 ? size : close + 1;
    } else {
      while (at < size && !attributes[at].isSpace()) ++at;
      valueEnd = at;
    }
    if (key.compare(name, Qt::CaseInsensitive) == 0)
      return DecodeEntities(attributes.sliced(valueStart, valueEnd - valueStart));
  }
  return {};
}

} // namespace

std::vector<THelpSitemapEntry> ParseSitemap(const QString& html) {
  std::vector<THelpSitemapEntry> entries;
  // The lists being filled, innermost last. A nested <UL> holds the
  // children of the item added just before it to the enclosing list; a
  // <UL> inside a list that has no item yet goes on filling that list.
  // Each open <UL> names the entry of the list it fills (itself, or one
  // further out), which holds the list's depth and whether it has items.
  struct TLevel {
    std::size_t List;
    int Depth;
    bool HasItems;
  };
  std::vector<TLevel> levels{{0, 0, false}};
  bool inItem = false;
  THelpSitemapEntry item;
  TTagScanner scanner(html);
  for (TTag tag; entries.size() < MaxSitemapEntries && scanner.Next(&tag);) {
    if (tag.Name.compare(u"ul", Qt::CaseInsensitive) == 0) {
      if (!tag.Closing) {
        const TLevel& list = levels[levels.back().List];
        if (list.HasItems)
          levels.push_back({levels.size(), std::min(list.Depth + 1, MaxSitemapDepth), false});
        else
          levels.push_back({levels.back().List, list.Depth, false});
      } else if (levels.size() > 1) {
        levels.pop_back();
      }
    } else if (tag.Name.compare(u"object", Qt::CaseInsensitive) == 0) {
      if (!tag.Closing) {
        inItem = Attribute(tag.Attributes, u"type").compare(u"text/sitemap", Qt::CaseInsensitive) == 0;
        item = {};
      } else if (inItem) {
        inItem = false;
        if (!item.Name.isEmpty() || !item.Local.isEmpty()) {
          if (item.Name.isEmpty()) item.Name = item.Local;
          TLevel& list = levels[levels.back().List];
          list.HasItems = true;
          item.Depth = list.Depth;
          entries.push_back(std::move(item));
        }
        item = {};
      }
    } else if (tag.Name.compare(u"param", Qt::CaseInsensitive) == 0 && inItem && !tag.Closing) {
      const QString param = Attribute(tag.Attributes, u"name");
      if (param.compare(u"Name", Qt::CaseInsensitive) == 0 && item.Name.isEmpty())
        item.Name = Attribute(tag.Attributes, u"value");
      else if (param.compare(u"Local", Qt::CaseInsensitive) == 0 && item.Local.isEmpty())
        item.Local = Attribute(tag.Attributes, u"value");
    }
  }
  return entries;
}

int HtmlNestingDepth(const QString& html) {
  // Elements that take no end tag, or whose end tag is commonly left out.
  static const QStringList open{QStringLiteral("area"),  QStringLiteral("base"),  QStringLiteral("br"),
                                QStringLiteral("col"),   QStringLiteral("dd"),    QStringLiteral("dt"),
                                QStringLiteral("hr"),    QStringLiteral("img"),   QStringLiteral("input"),
                                QStringLiteral("li"),    QStringLiteral("link"),  QStringLiteral("meta"),
                                QStringLiteral("option"), QStringLiteral("p"),    QStringLiteral("param"),
                                QStringLiteral("td"),    QStringLiteral("th"),    QStringLiteral("tr"),
                                QStringLiteral("wbr")};
  int depth = 0, deepest = 0;
  TTagScanner scanner(html);
  for (TTag tag; scanner.Next(&tag);) {
    if (tag.Attributes.endsWith(u'/') || open.contains(tag.Name, Qt::CaseInsensitive)) continue;
    depth = tag.Closing ? std::max(depth - 1, 0) : depth + 1;
    deepest = std::max(deepest, depth);
  }
  return deepest;
}

QString DecodeHelpHtml(const QByteArray& bytes) {
  QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
  if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
  return decoder.decode(bytes);
}
