#include "HelpFonts.h"

#include <algorithm>

namespace {

// Characters every font a page may name has: Latin letters with their
// accents, and the common punctuation. The engine finds them in the font
// itself, without searching the others.
bool IsBasic(char32_t c) {
  return c < 0x180 || (c >= 0x2010 && c <= 0x2027) || c == 0x20AC || c == 0x2122;
}

bool IsStrong(int script) { return script > QChar::Script_Common; }

quint32 PairKey(int font, int script) { return quint32(font) << 16 | quint32(script); }

} // namespace

bool HasOwnFont(const QString& name) {
  static const QSet<QString> styled{
      QStringLiteral("h1"),   QStringLiteral("h2"),  QStringLiteral("h3"),   QStringLiteral("h4"),
      QStringLiteral("h5"),   QStringLiteral("b"),   QStringLiteral("strong"), QStringLiteral("th"),
      QStringLiteral("i"),    QStringLiteral("em"),  QStringLiteral("var"),  QStringLiteral("code"),
      QStringLiteral("tt"),   QStringLiteral("kbd"), QStringLiteral("samp"), QStringLiteral("pre"),
      QStringLiteral("small"), QStringLiteral("big"), QStringLiteral("sub"),  QStringLiteral("sup")};
  return styled.contains(name);
}

THelpFontState THelpFontState::Inside(const QString& name, const THelpFont& css) const {
  THelpFontState s = *this;
  // As the text engine styles these elements by itself, before their style.
  if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'5') {
    s.Weight = QStringLiteral("bold");
    s.SizeStep = QString::number(u'4' - name[1].unicode());
  } else if (name == u"b" || name == u"strong" || name == u"th") {
    s.Weight = QStringLiteral("bold");
  } else if (name == u"i" || name == u"em" || name == u"var") {
    s.Style = QStringLiteral("italic");
  } else if (name == u"code" || name == u"tt" || name == u"kbd" || name == u"samp" || name == u"pre") {
    s.Family = QStringLiteral("monospace");
  } else if (name == u"big" || name == u"small") {
    s.SizeStep = name == u"big" ? QStringLiteral("1") : QStringLiteral("-1");
  } else if (name == u"sub" || name == u"sup") {
    s.Position = name; // drawn in a smaller font of its own
  }
  if (!css.Family.isEmpty()) s.Family = css.Family;
  if (css.Size.endsWith(u"pt")) s.PointSize = css.Size;
  else if (css.Size.endsWith(u"px")) s.PixelSize = css.Size;
  else if (!css.Size.isEmpty()) s.SizeStep = css.Size;
  if (!css.Weight.isEmpty()) s.Weight = css.Weight;
  if (!css.Style.isEmpty()) s.Style = css.Style;
  if (!css.Position.isEmpty()) s.Position = css.Position;
  return s;
}

QString THelpFontState::Key() const {
  return QStringList{Family, PointSize, PixelSize, SizeStep, Weight, Style, Position}.join(u'|');
}

int THelpFontBudget::Font(const THelpFontState& state) {
  const QString key = state.Key();
  if (const auto it = FFonts.constFind(key); it != FFonts.constEnd()) return *it;
  if (FFonts.size() >= HelpPage::MaxFonts) return -1;
  const int number = int(FFonts.size());
  FFonts.insert(key, number);
  return number;
}

void THelpFontBudget::Boundary() {
  if (IsStrong(FRun)) FBefore = FRun;
  FRun = QChar::Script_Common;
}

// Adds to `*needed` the pair of `font` and `script` when it counts and is
// new: every pair of a font with a script other than Latin, and with Latin
// or none when a character is not basic.
bool THelpFontBudget::Pair(int font, int script, bool basic, TNeeded* needed) const {
  if (basic && (script == QChar::Script_Latin || !IsStrong(script))) return true;
  const quint32 key = PairKey(font, script);
  if (FPairs.contains(key) || std::find(needed->begin(), needed->end(), key) != needed->end()) return true;
  needed->push_back(key);
  return FPairs.size() + qsizetype(needed->size()) <= HelpPage::MaxFontScripts;
}

bool THelpFontBudget::Admit(int font, char32_t c) {
  const bool basic = IsBasic(c);
  if (!basic && FOthers >= HelpPage::MaxOtherCharacters) return false;
  const QChar::Category category = QChar::category(c);
  const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                    category == QChar::Mark_Enclosing;
  int script = QChar::script(c);
  // A mark belongs to its letter's run; a character of no script (digits,
  // punctuation, symbols) to the run it stands in, or, before the first
  // letter of a paragraph, to that letter's.
  if (mark && IsStrong(FRun)) script = QChar::Script_Common;
  // Latin letters and punctuation in plain Latin text, by far the most of
  // every topic, need no pair.
  const bool latinRun = FRun == QChar::Script_Latin || (!IsStrong(FRun) && FBefore <= QChar::Script_Latin);
  if (basic && latinRun && (!IsStrong(script) || script == FRun)) {
    if (!IsStrong(FRun)) Pending(font, true);
    return true;
  }
  TNeeded needed;
  bool fits = true;
  if (!IsStrong(script)) {
    if (IsStrong(FRun)) {
      fits = Pair(font, FRun, basic, &needed);
    } else {
      fits = Pair(font, QChar::Script_Common, basic, &needed) && (!IsStrong(FBefore) || Pair(font, FBefore, basic, &needed));
    }
  } else {
    fits = Pair(font, script, basic, &needed);
    if (!IsStrong(FRun))
      for (const auto& [pending, anyNotBasic] : FPending) fits = fits && Pair(pending, script, !anyNotBasic, &needed);
  }
  if (!fits) return false;
  FOthers += basic ? 0 : 1;
  for (const quint32 key : needed) FPairs.insert(key);
  if (IsStrong(script) && script != FRun) {
    FRun = script;
    FPending.clear();
  } else if (!IsStrong(FRun)) {
    Pending(font, basic);
  }
  return true;
}

void THelpFontBudget::Pending(int font, bool basic) {
  auto it = std::find_if(FPending.begin(), FPending.end(), [font](const auto& p) { return p.first == font; });
  if (it == FPending.end()) FPending.emplace_back(font, !basic);
  else it->second = it->second || !basic;
}
