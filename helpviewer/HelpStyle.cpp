#include "HelpStyle.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

bool IsNameChar(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'-';
}

QString WithoutComments(QStringView css) {
  QString out;
  qsizetype at = 0;
  while (at < css.size()) {
    const qsizetype open = css.indexOf(u"/*", at);
    if (open < 0) break;
    out += css.sliced(at, open - at);
    const qsizetype close = css.indexOf(u"*/", open + 2);
    at = close < 0 ? css.size() : close + 2;
  }
  if (at < css.size()) out += css.sliced(at);
  return out;
}

// Past the block that opens at `brace`, nested blocks included.
qsizetype SkipBlock(QStringView css, qsizetype brace) {
  int depth = 0;
  for (qsizetype at = brace; at < css.size(); ++at) {
    if (css[at] == u'{') ++depth;
    else if (css[at] == u'}' && --depth == 0) return at + 1;
  }
  return css.size();
}

// "tag", ".class", "#id" and their combinations ("p.nav", "h2#top").
bool IsSimpleSelector(QStringView part) {
  if (part.isEmpty() || part.size() > 64) return false;
  qsizetype at = 0;
  while (at < part.size() && (part[at].isLetterOrNumber() && part[at].unicode() < 128)) ++at;
  while (at < part.size()) {
    if (part[at] != u'.' && part[at] != u'#') return false;
    const qsizetype start = ++at;
    while (at < part.size() && IsNameChar(part[at])) ++at;
    if (at == start) return false;
  }
  return true;
}

QStringList ReduceSelectors(QStringView text) {
  QStringList kept;
  for (QStringView selector : text.split(u',')) {
    const QList<QStringView> parts = selector.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > HelpStyle::MaxSelectorParts) continue;
    QStringList clean;
    for (QStringView part : parts) {
      if (!IsSimpleSelector(part)) break;
      // Element names ignore case; classes and ids keep it.
      qsizetype tag = 0;
      while (tag < part.size() && part[tag] != u'.' && part[tag] != u'#') ++tag;
      clean << part.left(tag).toString().toLower() + part.sliced(tag).toString();
    }
    if (clean.size() == parts.size()) kept << clean.join(u' ');
  }
  return kept;
}

// A number with a unit, held within [low, high] for that unit; empty when
// it is none of the units allowed.
struct TUnitRange {
  const char16_t* Unit;
  double Low, High;
};
QString Measure(QStringView value, std::initializer_list<TUnitRange> ranges) {
  qsizetype at = 0;
  if (at < value.size() && (value[at] == u'-' || value[at] == u'+')) ++at;
  while (at < value.size() && (value[at].isDigit() || value[at] == u'.')) ++at;
  bool ok = false;
  const double number = value.left(at).toDouble(&ok);
  if (!ok || !std::isfinite(number) || at > 12) return {};
  const QStringView unit = value.sliced(at);
  if (number == 0 && unit.isEmpty()) return QStringLiteral("0");
  for (const TUnitRange& range : ranges)
    if (unit.compare(QStringView(range.Unit), Qt::CaseInsensitive) == 0)
      return QString::number(std::clamp(number, range.Low, range.High)) + QString::fromUtf16(range.Unit);
  return {};
}

QString Length(QStringView value, bool negative) {
  const double sign = negative ? -1 : 0;
  return Measure(value, {{u"px", 200 * sign, 200}, {u"pt", 150 * sign, 150}, {u"em", 12 * sign, 12},
                         {u"ex", 24 * sign, 24}, {u"%", 100 * sign, 100}});
}

// One to four lengths, as margin and padding take them.
QString Lengths(QStringView value, bool negative) {
  const QList<QStringView> parts = value.split(u' ', Qt::SkipEmptyParts);
  if (parts.isEmpty() || parts.size() > 4) return {};
  QStringList clean;
  for (QStringView part : parts) {
    const QString length = Length(part, negative);
    if (length.isEmpty()) return {};
    clean << length;
  }
  return clean.join(u' ');
}

QString Keyword(QStringView value, std::initializer_list<const char16_t*> allowed) {
  for (const char16_t* word : allowed)
    if (value.compare(QStringView(word), Qt::CaseInsensitive) == 0) return QString::fromUtf16(word);
  return {};
}

// Sizes the text engine takes: whole points and whole pixels (it drops a
// pixel size with a fraction), and the keywords it knows. Fractions of a
// point are rounded: each distinct size is another font to load.
QString FontSize(QStringView value) {
  const QString word = Keyword(value, {u"small", u"medium", u"large", u"x-large", u"xx-large"});
  if (!word.isEmpty()) return word;
  const QString measure = Measure(value, {{u"pt", 5, 36}, {u"px", 6, 48}});
  if (measure.isEmpty() || measure == u"0") return {};
  const QStringView unit = QStringView(measure).right(2);
  return QString::number(std::lround(QStringView(measure).chopped(2).toDouble())) + unit.toString();
}

// Normal or bold: the fonts help files name come in these two weights.
QString FontWeight(QStringView value) {
  const QString word = Keyword(value, {u"normal", u"bold"});
  if (!word.isEmpty()) return word;
  bool ok = false;
  const int number = value.toInt(&ok);
  if (!ok || number < 1 || number > 1000) return {};
  return number >= 600 ? QStringLiteral("bold") : QStringLiteral("normal");
}

QString FontStyle(QStringView value) {
  if (value.compare(u"oblique", Qt::CaseInsensitive) == 0) return QStringLiteral("italic");
  return Keyword(value, {u"normal", u"italic"});
}

// Only the common families help files name, and the generic ones: every
// other name costs a search of the system's fonts, and a page can name
// thousands.
QString FontFamily(QStringView value) {
  static const QStringList known{
      QStringLiteral("Tahoma"),          QStringLiteral("Verdana"),          QStringLiteral("Arial"),
      QStringLiteral("Helvetica"),       QStringLiteral("Times New Roman"),  QStringLiteral("Times"),
      QStringLiteral("Courier New"),     QStringLiteral("Courier"),          QStringLiteral("Georgia"),
      QStringLiteral("Trebuchet MS"),    QStringLiteral("Segoe UI"),         QStringLiteral("MS Sans Serif"),
      QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Lucida Console"), QStringLiteral("Consolas"),
      QStringLiteral("DejaVu Sans"),     QStringLiteral("DejaVu Serif"),     QStringLiteral("DejaVu Sans Mono"),
      QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Serif"), QStringLiteral("Liberation Mono"),
      QStringLiteral("sans-serif"),      QStringLiteral("serif"),            QStringLiteral("monospace")};
  QStringList kept;
  for (QStringView name : value.split(u',')) {
    if (kept.size() >= HelpStyle::MaxFamilies) break;
    name = name.trimmed();
    if (name.size() >= 2 && (name[0] == u'"' || name[0] == u'\'') && name.back() == name[0])
      name = name.sliced(1, name.size() - 2);
    for (const QString& family : known) {
      if (name.size() != family.size() || name.compare(family, Qt::CaseInsensitive) != 0) continue;
      const QString quoted = family.contains(u' ') ? u'\'' + family + u'\'' : family;
      if (!kept.contains(quoted)) kept << quoted;
      break;
    }
  }
  return kept.join(QStringLiteral(", "));
}

// The font property `property` set to `value` in `*font`; false when it is
// no font property.
bool FontDeclaration(const QString& property, QStringView value, THelpFont* font) {
  QString* field = property == u"font-family"      ? &font->Family
                   : property == u"font-size"      ? &font->Size
                   : property == u"font-weight"    ? &font->Weight
                   : property == u"font-style"     ? &font->Style
                   : property == u"vertical-align" ? &font->Position
                                                   : nullptr;
  if (field == nullptr) return property.startsWith(u"font");
  const QString clean = property == u"font-family"   ? FontFamily(value)
                        : property == u"font-size"   ? FontSize(value)
                        : property == u"font-weight" ? FontWeight(value)
                        : property == u"font-style"  ? FontStyle(value)
                                                     : Keyword(value, {u"top", u"middle", u"bottom", u"baseline", u"sub", u"super"});
  if (!clean.isEmpty()) *field = clean;
  return true;
}

QString Declaration(const QString& property, QStringView value) {
  if (property == u"text-align") return Keyword(value, {u"left", u"right", u"center", u"justify"});
  if (property == u"text-decoration") return Keyword(value, {u"none", u"underline", u"overline", u"line-through"});
  if (property == u"text-indent") return Length(value, true);
  if (property == u"list-style-type")
    return Keyword(value, {u"none", u"disc", u"circle", u"square", u"decimal", u"lower-alpha", u"upper-alpha",
                           u"lower-roman", u"upper-roman"});
  if (property == u"margin") return Lengths(value, true);
  if (property == u"padding") return Lengths(value, false);
  for (const char16_t* side : {u"-top", u"-right", u"-bottom", u"-left"}) {
    if (property == QStringLiteral("margin") + QString::fromUtf16(side)) return Length(value, true);
    if (property == QStringLiteral("padding") + QString::fromUtf16(side)) return Length(value, false);
  }
  return {};
}

} // namespace

void THelpFont::Override(const THelpFont& other) {
  if (!other.Family.isEmpty()) Family = other.Family;
  if (!other.Size.isEmpty()) Size = other.Size;
  if (!other.Weight.isEmpty()) Weight = other.Weight;
  if (!other.Style.isEmpty()) Style = other.Style;
  if (!other.Position.isEmpty()) Position = other.Position;
}

QString THelpFont::Declarations() const {
  QString out;
  auto put = [&out](const char* property, const QString& value) {
    if (!value.isEmpty()) out += QLatin1String(property) + QStringLiteral(": ") + value + QStringLiteral("; ");
  };
  put("font-family", Family);
  put("font-size", Size);
  put("font-weight", Weight);
  put("font-style", Style);
  put("vertical-align", Position);
  return out.trimmed();
}

QString ReduceStyleDeclarations(QStringView declarations, THelpFont* font) {
  QString out;
  int looked = 0;
  for (QStringView declaration : declarations.split(u';')) {
    if (++looked > HelpStyle::MaxDeclarations) break;
    const qsizetype colon = declaration.indexOf(u':');
    if (colon < 0) continue;
    QStringView value = declaration.sliced(colon + 1).trimmed();
    if (value.endsWith(u"!important", Qt::CaseInsensitive)) value = value.chopped(10).trimmed();
    const QString property = declaration.left(colon).trimmed().toString().toLower();
    if (value.size() > 256 || FontDeclaration(property, value, font)) continue;
    const QString clean = Declaration(property, value);
    if (!clean.isEmpty()) out += property + QStringLiteral(": ") + clean + QStringLiteral("; ");
  }
  return out.trimmed();
}

QString StyleSheetText(const std::vector<THelpStyleRule>& rules) {
  QString out;
  for (const THelpStyleRule& rule : rules)
    if (!rule.Declarations.isEmpty())
      out += rule.Selectors.join(QStringLiteral(", ")) + QStringLiteral(" { ") + rule.Declarations + QStringLiteral(" }\n");
  return out;
}

std::vector<THelpStyleRule> ReduceStyleSheet(QStringView css, qsizetype maxLength, int* rulesLeft, bool* cut) {
  if (css.size() > maxLength) *cut = true;
  const QString text = WithoutComments(css.left(maxLength));
  std::vector<THelpStyleRule> out;
  qsizetype at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at].isSpace()) ++at;
    if (at >= text.size()) break;
    const qsizetype brace = text.indexOf(u'{', at);
    if (text[at] == u'@') {
      const qsizetype semi = text.indexOf(u';', at);
      at = brace >= 0 && (semi < 0 || brace < semi) ? SkipBlock(text, brace) : semi < 0 ? text.size() : semi + 1;
      continue;
    }
    if (brace < 0) break;
    qsizetype close = text.indexOf(u'}', brace);
    if (close < 0) close = text.size();
    THelpStyleRule rule;
    rule.Selectors = ReduceSelectors(QStringView(text).sliced(at, brace - at));
    rule.Declarations = ReduceStyleDeclarations(QStringView(text).sliced(brace + 1, close - brace - 1), &rule.Font);
    at = close + 1;
    if (rule.Selectors.isEmpty() || (rule.Declarations.isEmpty() && rule.Font.IsEmpty())) continue;
    if (rule.Selectors.size() > *rulesLeft) {
      *cut = true;
      break;
    }
    *rulesLeft -= int(rule.Selectors.size());
    out.push_back(std::move(rule));
  }
  return out;
}
