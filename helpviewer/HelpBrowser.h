// The topic pane of the help viewer: a QTextBrowser whose pages and
// pictures all come from the open help file. Pages are reduced first (see
// HelpPage.h) and pictures decoded under a budget (HelpPicture.h), so that
// no topic costs the window more than a fraction of a second or more than
// a bounded amount of memory, and nothing is ever read from anywhere else.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QTextBrowser>

class THelpChmFile;

class THelpBrowser : public QTextBrowser {
  Q_OBJECT
public:
  // The scheme of every address inside the help file: "chm:/topics/a.htm".
  static constexpr const char* Scheme = "chm";
  static QUrl TopicUrl(const QString& internalPath);

  explicit THelpBrowser(QWidget* parent = nullptr);

  void SetHelpFile(const THelpChmFile* file) { FFile = file; }

  // The internal path of the topic shown, or empty while a message is shown.
  QString CurrentTopic() const;

  // Shows the topic at `internalPath` ("/topics/a.htm#part"), or a message
  // saying it is missing.
  void ShowTopic(const QString& internalPath);

  // Shows a plain message in place of a topic.
  void ShowMessage(const QString& heading, const QString& text);
  QString Message() const { return FMessage; }

  // Decoded picture bytes the topic shown may still use.
  qint64 PictureBudgetLeft() const { return FPictureBudget; }

  QVariant loadResource(int type, const QUrl& name) override;

signals:
  // A link or request named a topic the help file does not hold.
  void TopicMissing(const QUrl& url);

protected:
  void doSetSource(const QUrl& url, QTextDocument::ResourceType type) override;

private:
  QVariant LoadPage(const QUrl& name) const;
  QVariant LoadPicture(const QUrl& name);
  // Starts a new topic's pictures: none decoded, the whole budget left.
  void ForgetPictures();

  const THelpChmFile* FFile = nullptr;
  QString FMessage;
  qint64 FPictureBudget = 0;
  // The pictures of the topic shown, by the help file's key of their path: each
  // file is decoded and made a pixmap once, whatever the names it is given
  // and however often the text engine asks (it would convert a decoded
  // image again at every layout and paint of every reference).
  QHash<QString, QPixmap> FPictures;
};
