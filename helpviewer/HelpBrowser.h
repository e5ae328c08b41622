// The topic pane of the help viewer: a QTextBrowser whose pages, images and
// style sheets all come from the open help file.
#pragma once

#include <QTextBrowser>

class THelpChmFile;

class THelpBrowser : public QTextBrowser {
  Q_OBJECT
public:
  // The scheme of every address inside the help file: "chm:/topics/a.htm".
  static constexpr const char* Scheme = "chm";
  // Topics whose elements nest deeper than this, or that are larger, are
  // not shown.
  static constexpr int MaxTopicNesting = 256;
  static constexpr qsizetype MaxTopicBytes = 2 << 20;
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

  QVariant loadResource(int type, const QUrl& name) override;

signals:
  // A link or request named a topic the help file does not hold.
  void TopicMissing(const QUrl& url);

protected:
  void doSetSource(const QUrl& url, QTextDocument::ResourceType type) override;

private:
  const THelpChmFile* FFile = nullptr;
  QString FMessage;
};
