#include "HelpBrowser.h"

#include "HelpChmFile.h"
#include "HelpSitemap.h"

THelpBrowser::THelpBrowser(QWidget* parent) : QTextBrowser(parent) {
  // Links are followed here; nothing is handed to an outside browser.
  setOpenLinks(true);
  setOpenExternalLinks(false);
}

QUrl THelpBrowser::TopicUrl(const QString& internalPath) {
  QString path = internalPath;
  QString fragment;
  if (const qsizetype hash = path.indexOf(u'#'); hash >= 0) {
    fragment = path.mid(hash + 1);
    path.truncate(hash);
  }
  QUrl url;
  url.setScheme(QString::fromLatin1(Scheme));
  url.setPath(THelpChmFile::NormalizePath(path));
  if (!fragment.isEmpty()) url.setFragment(fragment);
  return url;
}

QString THelpBrowser::CurrentTopic() const {
  const QUrl url = source();
  if (!FMessage.isEmpty() || url.scheme() != QLatin1String(Scheme)) return {};
  return THelpChmFile::NormalizePath(url.path());
}

void THelpBrowser::ShowMessage(const QString& heading, const QString& text) {
  FMessage = text;
  setHtml(QStringLiteral("<html><head><title>%1</title></head><body><h2>%1</h2><p>%2</p></body></html>")
              .arg(heading.toHtmlEscaped(), text.toHtmlEscaped()));
}

void THelpBrowser::ShowTopic(const QString& internalPath) {
  const bool wasMessage = !FMessage.isEmpty();
  setSource(TopicUrl(internalPath));
  // A message replaces the page without changing the browser's source, so
  // asking again for the page that was shown before it must force a load.
  if (wasMessage && FMessage.isEmpty()) reload();
}

QVariant THelpBrowser::loadResource(int type, const QUrl& name) {
  // Only the help file is ever read: no local files, no network, whatever
  // a page links to. What is refused comes back empty but not null: for a
  // null answer the document would go and read a local file itself.
  const QVariant nothing = type == QTextDocument::ImageResource ? QVariant(QByteArray()) : QVariant(QString());
  if (name.scheme() != QLatin1String(Scheme) || FFile == nullptr) return nothing;
  const auto data = FFile->Read(name.path());
  if (!data) return nothing;
  if (type == QTextDocument::HtmlResource) {
    const QString html = DecodeHelpHtml(*data);
    // Laying out elements nested thousands deep takes the text engine's
    // stack with it, and megabytes of text take it seconds; no real topic
    // comes near either.
    if (data->size() > MaxTopicBytes || HtmlNestingDepth(html) > MaxTopicNesting)
      return QStringLiteral("<html><body><p>%1</p></body></html>")
          .arg(tr("The help topic \"%1\" is damaged.").arg(name.path()).toHtmlEscaped());
    return html;
  }
  if (type == QTextDocument::StyleSheetResource) return DecodeHelpHtml(*data);
  if (type == QTextDocument::ImageResource) return *data;
  return nothing;
}

void THelpBrowser::doSetSource(const QUrl& url, QTextDocument::ResourceType type) {
  if (url.isEmpty()) {
    QTextBrowser::doSetSource(url, type);
    return;
  }
  if (url.scheme() != QLatin1String(Scheme) || FFile == nullptr || !FFile->Contains(url.path())) {
    const QString where = url.scheme() == QLatin1String(Scheme) ? url.path() : url.toString();
    ShowMessage(tr("Topic not found"),
                tr("The help topic \"%1\" is not in the help file.").arg(where));
    emit TopicMissing(url);
    return;
  }
  FMessage.clear();
  // Every topic is HTML, whatever its name ends in.
  Q_UNUSED(type);
  QTextBrowser::doSetSource(url, QTextDocument::HtmlResource);
}
