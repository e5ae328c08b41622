#include "HelpPage.h"

#include "HelpChmFile.h"
#include "HelpFonts.h"
#include "HelpStyle.h"
#include "HtmlTokens.h"

#include <QCoreApplication>
#include <QHash>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

// What becomes of an element.
enum class TRole {
  Keep,   // written out (possibly under another name)
  Void,   // written out, has no content
  Unwrap, // its tags are left out, its content is kept
  Drop,   // left out with all its content
  Ignore, // left out; has no content
};

struct TElement {
  TRole Role = TRole::Unwrap;
  QString Name;       // the name written out
  bool Block = false; // starts a new line (ends a word, closes an open <p>)
};

const TElement& Classify(const QString& name) {
  static const QHash<QString, TElement> elements = [] {
    QHash<QString, TElement> e;
    for (const char* n : {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li", "dl", "dt", "dd",
                          "table", "tr", "td", "th", "pre", "blockquote"})
      e.insert(QLatin1String(n), {TRole::Keep, QLatin1String(n), true});
    for (const char* n : {"a", "b", "strong", "i", "em", "u", "code", "tt", "kbd", "var", "samp", "sub", "sup", "span",
                          "small", "big", "s", "strike"})
      e.insert(QLatin1String(n), {TRole::Keep, QLatin1String(n), false});
    for (const char* n : {"center", "section", "article", "nav", "header", "footer", "main", "aside", "figure",
                          "figcaption", "address", "hgroup"})
      e.insert(QLatin1String(n), {TRole::Keep, QStringLiteral("div"), true});
    e.insert(QStringLiteral("cite"), {TRole::Keep, QStringLiteral("i"), false});
    e.insert(QStringLiteral("dfn"), {TRole::Keep, QStringLiteral("i"), false});
    e.insert(QStringLiteral("ins"), {TRole::Keep, QStringLiteral("u"), false});
    e.insert(QStringLiteral("del"), {TRole::Keep, QStringLiteral("s"), false});
    e.insert(QStringLiteral("br"), {TRole::Void, QStringLiteral("br"), true});
    e.insert(QStringLiteral("hr"), {TRole::Void, QStringLiteral("hr"), true});
    e.insert(QStringLiteral("img"), {TRole::Void, QStringLiteral("img"), false});
    for (const char* n : {"select", "object", "applet", "iframe", "frameset", "noframes", "svg", "math", "template",
                          "map", "audio", "video", "canvas", "button", "datalist"})
      e.insert(QLatin1String(n), {TRole::Drop, {}, false});
    for (const char* n : {"input", "embed", "param", "source", "track", "area", "base", "meta", "col", "wbr",
                          "keygen", "frame", "script", "textarea", "xmp"})
      e.insert(QLatin1String(n), {TRole::Ignore, {}, false});
    return e;
  }();
  static const TElement unwrap;
  const auto it = elements.constFind(name);
  return it == elements.constEnd() ? unwrap : *it;
}

bool IsOneOf(const QString& name, std::initializer_list<QStringView> names) {
  for (const QStringView n : names)
    if (name == n) return true;
  return false;
}

const QString* Find(const THtmlToken& tag, QStringView name) {
  for (const THtmlAttribute& attribute : tag.Attributes)
    if (attribute.Name == name) return &attribute.Value;
  return nullptr;
}

// Letters, digits and "_-.:" only, at most `max` of them; the form of class
// names and anchors this page keeps.
QString Token(QStringView text, qsizetype max, bool spaces = false) {
  QString out;
  for (const QChar c : text) {
    if (out.size() >= max) break;
    if ((c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_' || c == u'-' || c == u'.' || c == u':' ||
        (spaces && c == u' '))
      out += c;
  }
  return out.simplified();
}

// A whole number from `text` held within [low, high]; empty when it is none.
QString Number(const QString* text, int low, int high, bool percent = false) {
  if (text == nullptr) return {};
  QStringView value = QStringView(*text).trimmed();
  const bool isPercent = value.endsWith(u'%');
  if (isPercent) value.chop(1);
  bool ok = false;
  const long long n = value.left(9).toLongLong(&ok);
  if (!ok || (isPercent && !percent)) return {};
  return QString::number(std::clamp<long long>(n, isPercent ? 1 : low, isPercent ? 100 : high)) +
         (isPercent ? QStringLiteral("%") : QString());
}

QString Keyword(const QString* text, std::initializer_list<const char16_t*> allowed) {
  if (text == nullptr) return {};
  for (const char16_t* word : allowed)
    if (text->trimmed().compare(QStringView(word), Qt::CaseInsensitive) == 0) return QString::fromUtf16(word);
  return {};
}

void Put(QString* out, const char* name, const QString& value) {
  if (!value.isEmpty()) *out += u' ' + QLatin1String(name) + QStringLiteral("=\"") + value.toHtmlEscaped() + u'"';
}

// The attributes kept on an element written out as `name`, with `style` as
// its style.
QString AttributesOf(const QString& name, const THtmlToken& tag, const QString& topicPath, const QString& style) {
  QString out;
  if (const QString* classes = Find(tag, u"class")) Put(&out, "class", Token(*classes, 128, true));
  Put(&out, "style", style);
  if (tag.Name == u"center") Put(&out, "align", QStringLiteral("center"));
  else Put(&out, "align", Keyword(Find(tag, u"align"), {u"left", u"right", u"center", u"justify"}));
  if (IsOneOf(name, {u"td", u"th", u"tr"}))
    Put(&out, "valign", Keyword(Find(tag, u"valign"), {u"top", u"middle", u"bottom", u"baseline"}));
  // Cells span rows no more: overlapping row spans widen a table's grid
  // beyond what its rows show.
  if (IsOneOf(name, {u"td", u"th"})) Put(&out, "colspan", Number(Find(tag, u"colspan"), 1, HelpPage::MaxSpan));
  if (IsOneOf(name, {u"td", u"th", u"table"})) Put(&out, "width", Number(Find(tag, u"width"), 1, 2000, true));
  if (name == u"table") {
    Put(&out, "border", Number(Find(tag, u"border"), 0, 8));
    Put(&out, "cellpadding", Number(Find(tag, u"cellpadding"), 0, 16));
    Put(&out, "cellspacing", Number(Find(tag, u"cellspacing"), 0, 16));
  }
  if (name == u"ol") Put(&out, "type", Keyword(Find(tag, u"type"), {u"1", u"a", u"A", u"i", u"I"}));
  if (const QString* id = Find(tag, u"id")) Put(&out, "id", Token(*id, 128));
  if (name == u"a") {
    if (const QString* anchor = Find(tag, u"name")) Put(&out, "name", Token(*anchor, 128));
    if (const QString* href = Find(tag, u"href")) Put(&out, "href", HelpLinkTarget(*href, topicPath));
  }
  if (name == u"img") {
    // A picture from outside still asks the help file for one: it then
    // shows as a placeholder, never as a file from the disk.
    const QString* src = Find(tag, u"src");
    const QString target = src != nullptr ? HelpLinkTarget(*src, topicPath).section(u'#', 0, 0) : QString();
    Put(&out, "src", target.startsWith(u"chm:") ? target : QStringLiteral("chm:/"));
    if (const QString* alt = Find(tag, u"alt")) Put(&out, "alt", CleanHelpLine(*alt, 256));
    Put(&out, "width", Number(Find(tag, u"width"), 1, 1024));
    Put(&out, "height", Number(Find(tag, u"height"), 1, 1024));
  }
  return out;
}

// An element as selectors see it.
struct TNode {
  QString Name;
  QStringList Classes;
  QString Id;
};

TNode NodeOf(const QString& name, const THtmlToken& tag) {
  TNode node{name, {}, {}};
  if (const QString* classes = Find(tag, u"class")) node.Classes = Token(*classes, 128, true).split(u' ', Qt::SkipEmptyParts);
  if (const QString* id = Find(tag, u"id")) node.Id = Token(*id, 128);
  return node;
}

// A style rule's selector that sets a font, taken apart: its parts from the
// outermost to the element itself, each a tag, classes and an id.
struct TFontRule {
  std::vector<TNode> Parts;
  int Specificity = 0;
  THelpFont Font;
};

TFontRule FontRule(const QString& selector, const THelpFont& font) {
  TFontRule rule;
  rule.Font = font;
  for (const QString& text : selector.split(u' ', Qt::SkipEmptyParts)) {
    TNode part;
    qsizetype at = 0;
    while (at < text.size() && text[at] != u'.' && text[at] != u'#') ++at;
    part.Name = text.left(at);
    rule.Specificity += part.Name.isEmpty() ? 0 : 1;
    while (at < text.size()) {
      const QChar kind = text[at];
      qsizetype end = at + 1;
      while (end < text.size() && text[end] != u'.' && text[end] != u'#') ++end;
      const QString name = text.sliced(at + 1, end - at - 1);
      if (kind == u'.') part.Classes << name;
      else part.Id = name;
      rule.Specificity += kind == u'.' ? 100 : 10000;
      at = end;
    }
    rule.Parts.push_back(std::move(part));
  }
  return rule;
}

bool PartMatches(const TNode& part, const TNode& node) {
  if (!part.Name.isEmpty() && part.Name != node.Name) return false;
  if (!part.Id.isEmpty() && part.Id != node.Id) return false;
  return std::all_of(part.Classes.begin(), part.Classes.end(), [&](const QString& c) { return node.Classes.contains(c); });
}

// Whether `rule` selects `node`, whose ancestors are `outer` (the nearest
// last).
bool Selects(const TFontRule& rule, const TNode& node, const std::vector<const TNode*>& outer) {
  if (rule.Parts.empty() || !PartMatches(rule.Parts.back(), node)) return false;
  std::size_t ancestor = outer.size();
  for (std::size_t part = rule.Parts.size() - 1; part-- > 0;) {
    while (ancestor > 0 && !PartMatches(rule.Parts[part], *outer[ancestor - 1])) --ancestor;
    if (ancestor == 0) return false;
    --ancestor;
  }
  return true;
}

// The font the rules give `node`: the rules that select it, the more
// specific and then the later ones overriding the others.
THelpFont FontOf(const std::vector<TFontRule>& rules, const TNode& node, const std::vector<const TNode*>& outer) {
  std::vector<const TFontRule*> selecting;
  for (const TFontRule& rule : rules)
    if (Selects(rule, node, outer)) selecting.push_back(&rule);
  std::stable_sort(selecting.begin(), selecting.end(),
                   [](const TFontRule* a, const TFontRule* b) { return a->Specificity < b->Specificity; });
  THelpFont font;
  for (const TFontRule* rule : selecting) font.Override(rule->Font);
  return font;
}

// What an element the text engine styles by itself is written as when the
// page has no font left for it: one that looks like its parent.
QString PlainName(const QString& name) {
  if (name == u"th") return QStringLiteral("td");
  if (name == u"pre") return QStringLiteral("div");
  if (name.size() == 2 && name[0] == u'h') return QStringLiteral("p");
  return QStringLiteral("span");
}

// Builds the reduced page from the tokens of a topic.
class TPageBuilder {
public:
  TPageBuilder(const QString& topicPath, const THelpFileSource& files, bool cut)
      : FTopic(topicPath), FFiles(files), FCut(cut) {}

  bool Done() const { return FDone; }
  void Take(const THtmlToken& token);
  THelpPage Finish();

private:
  struct TOpen {
    QString Name;
    int Items = 0;             // items of a list, columns of a row
    int Rows = 0, Columns = 0; // of a table
    int PlaceWeight = 1;       // of a table: what one of its places counts against the page's grid
    bool Ghost = false;        // a table left out: stands only so its rows and cells are left out too
    QString Written;           // the name written out, when not Name
    bool Silent = false;       // a span without attributes: not written out (it would change nothing)
    TNode Node;                // as selectors see it
    THelpFontState Font;       // the font of its content
    int FontNumber = 0;
  };
  void Start(const THtmlToken& tag);
  void Special(const THtmlToken& tag);
  void Write(const TElement& element, const THtmlToken& tag);
  bool Open(const QString& name, const THtmlToken& tag);
  bool Place(QString* name, const THtmlToken& tag);
  bool PlaceCell(const THtmlToken& tag);
  bool Grow(std::size_t table, int rows, int width);
  void End(const QString& name);
  void Text(QStringView text);
  void Character(char32_t c);
  void Reference(QStringView reference);
  void Append(QStringView text, bool space, qsizetype shown = 1);
  void CloseTo(std::size_t index);
  std::size_t Nearest(std::initializer_list<QStringView> names, std::initializer_list<QStringView> stops) const;
  void AddStyleSheet(QStringView css);
  void MarkCut() { FCut = true; }
  void Root();
  QString StyleOf(QString* name, const THtmlToken& tag, TOpen* open);
  const TOpen* Parent() const;
  int CurrentFont() const { return Parent() != nullptr ? Parent()->FontNumber : FRootFontNumber; }

  static constexpr std::size_t None = std::size_t(-1);
  QString FTopic;
  const THelpFileSource& FFiles;
  QString FBody, FTitle;
  std::vector<THelpStyleRule> FRules;
  std::vector<TFontRule> FFontRules;
  THelpFontBudget FFonts;
  THelpFont FRootCss; // the font written on the body
  THelpFontState FRootFont;
  int FRootFontNumber = 0;
  bool FRooted = false;
  std::vector<TOpen> FOpen;
  int FElements = 0, FDepth = 0, FTables = 0, FPreformatted = 0, FRun = 0, FMarks = 0, FPictures = 0;
  qint64 FGrid = 0; // rows times columns of the page's tables, each place by its table's weight
  int FSheets = 0, FRulesLeft = HelpPage::MaxStyleRules;
  qsizetype FText = 0; // characters of text, those in nested tables by their weight
  bool FCut = false, FDone = false, FInHead = false, FTitled = false;
  QString FSkip; // the element whose content is being left out
  int FSkipDepth = 0;
};

void TPageBuilder::Take(const THtmlToken& token) {
  if (FDone) return;
  if (!FSkip.isEmpty()) {
    if (token.Name == FSkip && !token.SelfClosing) FSkipDepth += token.Kind == THtmlToken::Start ? 1 : -1;
    if (FSkipDepth == 0) FSkip.clear();
    return;
  }
  switch (token.Kind) {
  case THtmlToken::Text: Text(token.Content); break;
  case THtmlToken::Start: Start(token); break;
  case THtmlToken::End: End(token.Name); break;
  }
}

void TPageBuilder::Start(const THtmlToken& tag) {
  if (IsOneOf(tag.Name, {u"head", u"body", u"title", u"style", u"link"})) {
    Special(tag);
    return;
  }
  const TElement& element = Classify(tag.Name);
  switch (element.Role) {
  case TRole::Drop:
    if (!tag.SelfClosing) {
      FSkip = tag.Name;
      FSkipDepth = 1;
    }
    return;
  case TRole::Ignore:
  case TRole::Unwrap: return;
  case TRole::Keep:
  case TRole::Void:
    FInHead = false;
    Write(element, tag);
    return;
  }
}

// The elements of the head: the title, style sheets.
void TPageBuilder::Special(const THtmlToken& tag) {
  if (tag.Name == u"head") FInHead = true;
  else if (tag.Name == u"body") FInHead = false;
  else if (tag.Name == u"title" && !FTitled) {
    FTitled = true;
    FTitle = CleanHelpLine(DecodeHtmlEntities(tag.Raw.left(4 * HelpPage::MaxTitle)), HelpPage::MaxTitle);
  } else if (tag.Name == u"style") {
    AddStyleSheet(tag.Raw);
  } else if (tag.Name == u"link") {
    const QString* rel = Find(tag, u"rel");
    const QString* href = Find(tag, u"href");
    if (rel == nullptr || href == nullptr || !rel->contains(QStringLiteral("stylesheet"), Qt::CaseInsensitive)) return;
    const QString target = HelpLinkTarget(*href, FTopic);
    if (!target.startsWith(u"chm:") || FSheets >= HelpPage::MaxStyleSheets) return;
    const auto bytes = FFiles ? FFiles(QUrl(target).path()) : std::nullopt;
    if (bytes) AddStyleSheet(QString::fromUtf8(bytes->left(4 * HelpPage::MaxStyleSheetLength)));
  }
}

void TPageBuilder::AddStyleSheet(QStringView css) {
  if (FSheets >= HelpPage::MaxStyleSheets) {
    MarkCut();
    return;
  }
  ++FSheets;
  for (THelpStyleRule& rule : ReduceStyleSheet(css, HelpPage::MaxStyleSheetLength, &FRulesLeft, &FCut)) {
    if (!rule.Font.IsEmpty())
      for (const QString& selector : rule.Selectors) FFontRules.push_back(FontRule(selector, rule.Font));
    FRules.push_back(std::move(rule));
  }
}

void TPageBuilder::Write(const TElement& element, const THtmlToken& tag) {
  QString name = element.Name;
  if (element.Block) FRun = 0;
  if (!Place(&name, tag)) return;
  if (FElements >= HelpPage::MaxElements || (name == u"img" && FPictures >= HelpPage::MaxPictures)) {
    MarkCut();
    return;
  }
  if (name == u"img") ++FPictures;
  if (element.Role == TRole::Void) {
    ++FElements;
    THelpFont ignored; // nothing in it is text
    const QString* style = Find(tag, u"style");
    FBody += u'<' + name + AttributesOf(name, tag, FTopic, style ? ReduceStyleDeclarations(*style, &ignored) : QString()) + u'>';
    FFonts.Boundary();
    return;
  }
  Open(name, tag);
}

// Writes the start tag of `name`, when the bounds allow it.
bool TPageBuilder::Open(const QString& name, const THtmlToken& tag) {
  if (FElements >= HelpPage::MaxElements || FDepth >= HelpPage::MaxDepth ||
      (name == u"table" && FTables >= HelpPage::MaxTableDepth)) {
    MarkCut();
    // A table left out leaves out its rows and cells too (its text flows
    // into the cell around it), rather than adding them to that table.
    if (name == u"table") {
      TOpen ghost;
      ghost.Name = name;
      ghost.Ghost = true;
      FOpen.push_back(std::move(ghost));
    }
    return false;
  }
  if (name == u"li") {
    const std::size_t list = Nearest({u"ul", u"ol"}, {u"table"});
    if (list != None && ++FOpen[list].Items > HelpPage::MaxListItems) {
      MarkCut();
      return false;
    }
  }
  ++FElements;
  TOpen open;
  open.Name = name;
  QString written = name;
  const QString style = StyleOf(&written, tag, &open);
  const QString attributes = AttributesOf(written, tag, FTopic, style);
  // Spans left without a font (beyond the fonts a page may have, thousands
  // of them) only cost the engine time.
  open.Silent = written == u"span" && attributes.isEmpty();
  if (!open.Silent) FBody += u'<' + written + attributes + u'>';
  if (written != name) open.Written = written;
  FOpen.push_back(std::move(open));
  FFonts.Boundary();
  ++FDepth;
  if (name == u"table") {
    // The text engine lays out a table inside another again for every
    // pass it makes over the one around it, so a place costs it more the
    // deeper its table stands.
    int weight = 1;
    for (int level = 0; level < FTables; ++level) weight *= HelpPage::TablePlaceWeight;
    FOpen.back().PlaceWeight = weight;
    ++FTables;
  }
  if (name == u"pre") ++FPreformatted;
  return true;
}

// The innermost element written out that is open: what text goes into.
const TPageBuilder::TOpen* TPageBuilder::Parent() const {
  for (auto it = FOpen.rbegin(); it != FOpen.rend(); ++it)
    if (!it->Ghost) return &*it;
  return nullptr;
}

// The font of the page's body: what the rules give the html and body
// elements. Taken once, before the first element or text, as every font
// after it is counted from it.
void TPageBuilder::Root() {
  if (FRooted) return;
  FRooted = true;
  const TNode html{QStringLiteral("html"), {}, {}}, body{QStringLiteral("body"), {}, {}};
  const THelpFont outer = FontOf(FFontRules, html, {});
  FRootCss = outer;
  FRootCss.Override(FontOf(FFontRules, body, {&html}));
  FRootFont = THelpFontState().Inside(QStringLiteral("body"), FRootCss);
  FRootFontNumber = FFonts.Font(FRootFont);
}

// The style written on the element `*name` opened by `tag`: its own
// declarations and the font the rules and its style give it, all written
// here, so that the fonts counted are the fonts the text engine uses. When
// the page has no font left for it, the element is written as one that
// looks like its parent, and the page is cut.
QString TPageBuilder::StyleOf(QString* name, const THtmlToken& tag, TOpen* open) {
  Root();
  const TOpen* parent = Parent();
  const THelpFontState& outer = parent != nullptr ? parent->Font : FRootFont;
  const int outerNumber = parent != nullptr ? parent->FontNumber : FRootFontNumber;
  open->Node = NodeOf(*name, tag);
  THelpFont css;
  if (!FFontRules.empty()) {
    static const TNode html{QStringLiteral("html"), {}, {}}, body{QStringLiteral("body"), {}, {}};
    std::vector<const TNode*> ancestors{&html, &body};
    for (const TOpen& o : FOpen)
      if (!o.Ghost) ancestors.push_back(&o.Node);
    css = FontOf(FFontRules, open->Node, ancestors);
  }
  THelpFont own;
  const QString* attribute = Find(tag, u"style");
  QString style = attribute != nullptr ? ReduceStyleDeclarations(*attribute, &own) : QString();
  css.Override(own);
  open->Font = outer.Inside(*name, css);
  open->FontNumber = FFonts.Font(open->Font);
  if (open->FontNumber < 0) {
    MarkCut();
    open->Font = outer;
    open->FontNumber = outerNumber;
    if (HasOwnFont(*name)) {
      if (*name == u"pre") style = (style + QStringLiteral(" white-space: pre;")).trimmed();
      *name = PlainName(*name);
    }
    return style;
  }
  return (style + u' ' + css.Declarations()).trimmed();
}

// Closes what the element `*name` ends by starting (an open <p>, the item or
// cell before), and finds it a place: a list item outside a list becomes a
// paragraph, a cell outside a row gets one. False when it has no place.
bool TPageBuilder::Place(QString* name, const THtmlToken& tag) {
  const QString& n = *name;
  if (n == u"li") {
    if (const std::size_t item = Nearest({u"li"}, {u"ul", u"ol", u"table"}); item != None) CloseTo(item);
    if (Nearest({u"ul", u"ol"}, {u"table", u"td", u"th"}) == None) *name = QStringLiteral("p");
  } else if (n == u"dt" || n == u"dd") {
    if (const std::size_t item = Nearest({u"dt", u"dd"}, {u"dl", u"table"}); item != None) CloseTo(item);
    if (Nearest({u"dl"}, {u"table", u"td", u"th"}) == None) *name = QStringLiteral("p");
  } else if (n == u"tr") {
    const std::size_t table = Nearest({u"table"}, {});
    if (table == None || FOpen[table].Ghost) return false;
    if (!Grow(table, 1, 0)) {
      MarkCut();
      return false;
    }
    if (const std::size_t row = Nearest({u"tr"}, {u"table"}); row != None) CloseTo(row);
    return FOpen.back().Name == u"table";
  } else if (n == u"td" || n == u"th") {
    return PlaceCell(tag);
  } else if (n == u"a") {
    if (const std::size_t link = Nearest({u"a"}, {u"p", u"div", u"li", u"td", u"th", u"table"}); link != None)
      CloseTo(link);
  }
  if (Classify(*name).Block && *name != u"li" && *name != u"dt" && *name != u"dd") {
    // A block inside a paragraph ends the paragraph, as in a browser.
    if (const std::size_t p = Nearest({u"p"}, {u"div", u"li", u"dt", u"dd", u"td", u"th", u"table", u"blockquote"});
        p != None)
      CloseTo(p);
  }
  return true;
}

// A cell closes the cell before it and gets a row if it has none. Its
// table's grid stays small: a cell beyond the bounds on columns and on the
// grid is left out (its text goes on in the cell before).
bool TPageBuilder::PlaceCell(const THtmlToken& tag) {
  const std::size_t table = Nearest({u"table"}, {});
  if (table == None || FOpen[table].Ghost) return false;
  const std::size_t row = Nearest({u"tr"}, {u"table"});
  const QString span = Number(Find(tag, u"colspan"), 1, HelpPage::MaxSpan);
  const int width = (row != None ? FOpen[row].Items : 0) + (span.isEmpty() ? 1 : span.toInt());
  if (width > HelpPage::MaxTableColumns || !Grow(table, row == None ? 1 : 0, width)) {
    MarkCut();
    return false;
  }
  if (const std::size_t cell = Nearest({u"td", u"th"}, {u"tr", u"table"}); cell != None) CloseTo(cell);
  if (FOpen.back().Name != u"tr" && FOpen.back().Name != u"table") return false;
  if (FOpen.back().Name == u"table" && !Open(QStringLiteral("tr"), THtmlToken())) return false;
  FOpen.back().Items = width;
  return true;
}

// Makes room in `table` for `rows` more rows and a row `width` columns
// wide, within the page's bound on table grids (the text engine lays out
// every place of a grid, those of nested tables many times over); false
// when there is none.
bool TPageBuilder::Grow(std::size_t table, int rows, int width) {
  TOpen& t = FOpen[table];
  const qint64 before = qint64(t.Rows) * std::max(1, t.Columns) * t.PlaceWeight;
  const qint64 after = qint64(t.Rows + rows) * std::max({1, t.Columns, width}) * t.PlaceWeight;
  if (FGrid + after - before > HelpPage::MaxTableGrid) return false;
  FGrid += after - before;
  t.Rows += rows;
  t.Columns = std::max(t.Columns, width);
  return true;
}

// The innermost open element named one of `names`, looking no further out
// than the innermost one named one of `stops`.
std::size_t TPageBuilder::Nearest(std::initializer_list<QStringView> names,
                                  std::initializer_list<QStringView> stops) const {
  for (std::size_t i = FOpen.size(); i-- > 0;) {
    if (IsOneOf(FOpen[i].Name, names)) return i;
    if (IsOneOf(FOpen[i].Name, stops)) return None;
  }
  return None;
}

// Closes the open element at `index` and everything inside it.
void TPageBuilder::CloseTo(std::size_t index) {
  while (FOpen.size() > index) {
    const TOpen& open = FOpen.back();
    if (!open.Ghost) {
      if (!open.Silent) FBody += QStringLiteral("</") + (open.Written.isEmpty() ? open.Name : open.Written) + u'>';
      FFonts.Boundary();
      --FDepth;
      if (open.Name == u"table") --FTables;
      if (open.Name == u"pre") --FPreformatted;
    }
    FOpen.pop_back();
  }
}

void TPageBuilder::End(const QString& name) {
  if (name == u"head") {
    FInHead = false;
    return;
  }
  const TElement& element = Classify(name);
  if (element.Role != TRole::Keep) return;
  if (element.Block) FRun = 0;
  // An end tag closes its element, but not beyond the table cell (or
  // table) it stands in.
  const QStringView closed = element.Name;
  const std::size_t open = closed == u"table"                           ? Nearest({closed}, {})
                           : IsOneOf(element.Name, {u"tr", u"td", u"th"}) ? Nearest({closed}, {u"table"})
                                                                          : Nearest({closed}, {u"td", u"th", u"table"});
  if (open != None) CloseTo(open);
}

void TPageBuilder::Text(QStringView text) {
  if (FInHead) return;
  for (qsizetype at = 0; at < text.size() && !FDone; ++at) {
    const QChar c = text[at];
    if (c == u'&') {
      // A named reference is written on for the engine to decode (it
      // decodes to ordinary characters, or, when the engine does not know
      // the name, shows as it is written, so it counts for all of that); a
      // numeric one is decoded here, where the character can be checked.
      qsizetype end = at + 1;
      while (end < text.size() && end - at < 34 && text[end].unicode() < 128 &&
             (text[end].isLetterOrNumber() || text[end] == u'#'))
        ++end;
      const QStringView name = text.sliced(at + 1, end - at - 1);
      if (end < text.size() && text[end] == u';' && !name.isEmpty()) {
        if (name[0] == u'#') {
          const QString decoded = DecodeHtmlEntities(text.sliced(at, end - at + 1));
          for (const char32_t d : decoded.toUcs4()) Character(d);
        } else if (const char32_t named = HtmlNamedCharacter(name); named != 0) {
          Character(named);
        } else if (name[0].unicode() < 128 && name[0].isLetter()) {
          Reference(text.sliced(at, end - at + 1));
        } else {
          Append(QStringLiteral("&amp;"), false);
          continue;
        }
        at = end;
        continue;
      }
      Append(QStringLiteral("&amp;"), false);
    } else if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
      Character(QChar::surrogateToUcs4(c, text[at + 1]));
      ++at;
    } else {
      Character(c.unicode());
    }
  }
}

void TPageBuilder::Character(char32_t c) {
  if (c == 0x2028 || c == 0x2029) c = u' ';
  const bool space = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
  if (!space && (c < 0x20 || (c >= 0x7F && c < 0xA0))) return;
  if (IsForbiddenInHelpText(c)) c = U'\uFFFD';
  // A few combining marks make an accent; thousands on one letter take the
  // text engine seconds to shape.
  const QChar::Category category = QChar::category(c);
  const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                    category == QChar::Mark_Enclosing;
  FMarks = mark ? FMarks + 1 : 0;
  if (FMarks > HelpPage::MaxMarks) return MarkCut();
  // White space before the first element is counted in the body's font
  // (always the first), which style sheets further on may still set.
  if (!space) Root();
  if (!FFonts.Admit(CurrentFont(), c)) return MarkCut();
  if (c == u'<') return Append(QStringLiteral("&lt;"), false);
  if (c == u'>') return Append(QStringLiteral("&gt;"), false);
  if (c == u'&') return Append(QStringLiteral("&amp;"), false);
  if (space) {
    const QChar written(c);
    Append(QStringView(&written, 1), true);
    // A line of preformatted text is a paragraph of its own.
    if (c == u'\n' && FPreformatted > 0) FFonts.Boundary();
    return;
  }
  Append(QString::fromUcs4(&c, 1), false);
}

// A named reference the engine does not know, which it shows as written:
// written as it is when all its characters fit the page's fonts.
void TPageBuilder::Reference(QStringView reference) {
  Root();
  THelpFontBudget fonts = FFonts;
  for (const QChar c : reference)
    if (!fonts.Admit(CurrentFont(), c.unicode())) return MarkCut();
  FFonts = fonts;
  Append(reference, false, reference.size());
}

// Adds one character's text, which the engine may show as up to `shown`
// characters. Runs without a place to break a line get one every MaxWord
// characters (a zero-width space; in preformatted text, where lines never
// break, a new line every MaxPreformattedLine).
void TPageBuilder::Append(QStringView text, bool space, qsizetype shown) {
  // Text in a table inside others is laid out again with every pass over
  // the tables around it, and counts for more.
  qsizetype weight = 1;
  for (int level = 1; level < FTables; ++level) weight *= HelpPage::TableTextWeight;
  if (FText + shown * weight > HelpPage::MaxText) {
    MarkCut();
    FDone = true;
    return;
  }
  FText += shown * weight;
  FBody += text;
  const bool lineEnd = space && (FPreformatted == 0 || text == u"\n");
  FRun = lineEnd ? 0 : FRun + int(shown);
  if (FPreformatted > 0 && FRun >= HelpPage::MaxPreformattedLine) {
    FBody += u'\n';
    FRun = 0;
  } else if (FPreformatted == 0 && FRun >= HelpPage::MaxWord) {
    FBody += QChar(0x200B);
    FRun = 0;
  }
}

THelpPage TPageBuilder::Finish() {
  CloseTo(0);
  THelpPage page;
  page.Title = FTitle;
  page.Cut = FCut;
  page.Html = QStringLiteral("<html><head><title>") + FTitle.toHtmlEscaped() + QStringLiteral("</title>");
  const QString sheet = StyleSheetText(FRules);
  if (!sheet.isEmpty()) page.Html += QStringLiteral("<style>") + sheet + QStringLiteral("</style>");
  Root();
  const QString body = FRootCss.Declarations();
  page.Html += body.isEmpty() ? QStringLiteral("</head><body>")
                              : QStringLiteral("</head><body style=\"") + body.toHtmlEscaped() + QStringLiteral("\">");
  if (FCut) page.Html += QStringLiteral("<p><i>") + HelpPageCutNotice().toHtmlEscaped() + QStringLiteral("</i></p>");
  page.Html += FBody + QStringLiteral("</body></html>");
  return page;
}

} // namespace

QString HelpPageCutNotice() {
  return QCoreApplication::translate("THelpBrowser", "This topic is too complex to show in full.");
}

QString HelpLinkTarget(QStringView address, const QString& topicPath) {
  QStringView value = address.trimmed();
  if (value.isEmpty()) return {};
  const qsizetype colon = value.indexOf(u':');
  qsizetype nameEnd = 0;
  while (nameEnd < value.size() && (value[nameEnd].isLetterOrNumber() || value[nameEnd] == u'+' ||
                                    value[nameEnd] == u'-' || value[nameEnd] == u'.') &&
         value[nameEnd].unicode() < 128)
    ++nameEnd;
  if (colon > 0 && nameEnd == colon && value[0].isLetter()) {
    const QString scheme = value.left(colon).toString().toLower();
    if (scheme.size() == 1) {
      value = value.sliced(colon + 1); // a Windows drive: an absolute path
    } else if (scheme == u"chm") {
      value = value.sliced(colon + 1);
    } else if (scheme == u"mk" || scheme == u"ms-its" || scheme == u"its") {
      const qsizetype store = value.lastIndexOf(u"::");
      if (store < 0) return {};
      value = value.sliced(store + 2);
    } else {
      return {};
    }
  }
  QString fragment;
  if (const qsizetype hash = value.indexOf(u'#'); hash >= 0) {
    fragment = Token(value.sliced(hash + 1), 128);
    value = value.left(hash);
  }
  if (const qsizetype query = value.indexOf(u'?'); query >= 0) value = value.left(query);
  QString path = QUrl::fromPercentEncoding(value.toUtf8());
  if (path.isEmpty()) return fragment.isEmpty() ? QString() : u'#' + fragment;
  if (!path.startsWith(u'/') && !path.startsWith(u'\\')) path = topicPath.left(topicPath.lastIndexOf(u'/') + 1) + path;
  QUrl url;
  url.setScheme(QStringLiteral("chm"));
  url.setPath(THelpChmFile::NormalizePath(path));
  if (!fragment.isEmpty()) url.setFragment(fragment);
  return url.toString(QUrl::FullyEncoded);
}

THelpPage ReduceHelpPage(QStringView html, const QString& topicPath, const THelpFileSource& files, bool cut) {
  TPageBuilder page(topicPath, files, cut);
  THtmlTokenizer tokens(html);
  for (THtmlToken token; !page.Done() && tokens.Next(&token);) page.Take(token);
  return page.Finish();
}
