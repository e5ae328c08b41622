#include "HelpBrowser.h"

#include "HelpChmFile.h"
#include "HelpPage.h"
#include "HelpPicture.h"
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
  // What follows a message (a topic of another help file, perhaps) starts
  // afresh.
  ForgetPictures();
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
  // a page links to. Pages link no style sheets once reduced (theirs are
  // taken into the page), so those requests come only from elsewhere. What
  // is refused comes back empty but not null: for a null answer the
  // document would go and read a local file itself.
  if (type == QTextDocument::ImageResource) return LoadPicture(name);
  if (type == QTextDocument::HtmlResource) return LoadPage(name);
  return QVariant(QString());
}

QVariant THelpBrowser::LoadPage(const QUrl& name) const {
  const auto data = FFile != nullptr && name.scheme() == QLatin1String(Scheme) ? FFile->Read(name.path())
                                                                               : std::nullopt;
  if (!data) return QVariant(QString());
  // Megabytes of text would take the engine seconds; no real topic comes
  // near the bound.
  const bool cut = data->size() > HelpPage::MaxSourceBytes;
  const QString html = DecodeHelpHtml(cut ? data->left(HelpPage::MaxSourceBytes) : *data);
  const THelpChmFile* file = FFile;
  return ReduceHelpPage(html, THelpChmFile::NormalizePath(name.path()),
                        [file](const QString& path) { return file->Read(path); }, cut)
      .Html;
}

QVariant THelpBrowser::LoadPicture(const QUrl& name) {
  // Every answer is a real picture: for an empty or broken one the text
  // engine would load the address from the disk itself.
  if (FFile == nullptr || name.scheme() != QLatin1String(Scheme)) return QPixmap::fromImage(HelpPicturePlaceholder());
  const QString key = THelpChmFile::Key(name.path());
  if (const auto known = FPictures.constFind(key); known != FPictures.constEnd()) return *known;
  const auto data = FFile->Read(name.path());
  auto image = data ? DecodeHelpPicture(*data, &FPictureBudget) : std::nullopt;
  const QPixmap picture = QPixmap::fromImage(image ? std::move(*image) : HelpPicturePlaceholder());
  FPictures.insert(key, picture);
  return picture;
}

void THelpBrowser::ForgetPictures() {
  FPictures.clear();
  FPictureBudget = HelpPicture::TopicBudget;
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
  // A new page has a budget of its own for its pictures (the document
  // keeps only the current page's).
  if (url.adjusted(QUrl::RemoveFragment) != source().adjusted(QUrl::RemoveFragment) || document()->isEmpty())
    ForgetPictures();
  // Every topic is HTML, whatever its name ends in.
  Q_UNUSED(type);
  QTextBrowser::doSetSource(url, QTextDocument::HtmlResource);
}
