#include "HelpSitemap.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

QString DecodeEntities(const QString& text) {
  if (!text.contains(u'&')) return text;
  static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|#[xX][0-9A-Fa-f]+|amp|lt|gt|quot|apos);"));
  QString out;
  qsizetype last = 0;
  for (auto it = entity.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    out += text.mid(last, m.capturedStart() - last);
    const QString e = m.captured(1);
    if (e.startsWith(u'#')) {
      bool ok = false;
      const uint code = e.startsWith(QStringLiteral("#x"), Qt::CaseInsensitive) ? e.mid(2).toUInt(&ok, 16)
                                                                                 : e.mid(1).toUInt(&ok, 10);
      const char32_t ch = (ok && code > 0 && code <= 0x10FFFF) ? char32_t(code) : U'\uFFFD';
      out += QString::fromUcs4(&ch, 1);
    } else {
      out += e == u"amp" ? u'&' : e == u"lt" ? u'<' : e == u"gt" ? u'>' : e == u"quot" ? u'"' : u'\'';
    }
    last = m.capturedEnd();
  }
  return out + text.mid(last);
}

QString Attribute(const QString& attributes, const QString& name) {
  static const QRegularExpression attr(QStringLiteral(R"re(([\w-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re"));
  for (auto it = attr.globalMatch(attributes); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(1).compare(name, Qt::CaseInsensitive) != 0) continue;
    for (int group = 2; group <= 4; ++group)
      if (m.capturedStart(group) >= 0) return DecodeEntities(m.captured(group));
  }
  return {};
}

} // namespace

std::vector<THelpSitemapEntry> ParseSitemap(const QString& html) {
  std::vector<THelpSitemapEntry> root;
  // The lists being filled, innermost last. A nested <UL> fills the
  // children of the item added just before it.
  std::vector<std::vector<THelpSitemapEntry>*> levels{&root};
  bool inItem = false;
  THelpSitemapEntry item;

  static const QRegularExpression tag(QStringLiteral(R"re(<\s*(/?)\s*([A-Za-z]+)([^>]*)>)re"));
  for (auto it = tag.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    const bool closing = !m.captured(1).isEmpty();
    const QString name = m.captured(2).toLower();
    const QString attributes = m.captured(3);
    if (name == u"ul") {
      if (!closing) {
        auto* current = levels.back();
        levels.push_back(current->empty() ? current : &current->back().Children);
      } else if (levels.size() > 1) {
        levels.pop_back();
      }
    } else if (name == u"object") {
      if (!closing) {
        inItem = Attribute(attributes, QStringLiteral("type")).compare(u"text/sitemap", Qt::CaseInsensitive) == 0;
        item = {};
      } else if (inItem) {
        inItem = false;
        if (!item.Name.isEmpty() || !item.Local.isEmpty()) {
          if (item.Name.isEmpty()) item.Name = item.Local;
          levels.back()->push_back(std::move(item));
        }
        item = {};
      }
    } else if (name == u"param" && inItem && !closing) {
      const QString param = Attribute(attributes, QStringLiteral("name"));
      const QString value = Attribute(attributes, QStringLiteral("value"));
      if (param.compare(u"Name", Qt::CaseInsensitive) == 0 && item.Name.isEmpty())
        item.Name = value;
      else if (param.compare(u"Local", Qt::CaseInsensitive) == 0 && item.Local.isEmpty())
        item.Local = value;
    }
  }
  return root;
}

QString DecodeHelpHtml(const QByteArray& bytes) {
  QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
  if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
  return decoder.decode(bytes);
}
