// The program's help viewer: an ordinary, non-modal window that shows the
// topics of a compiled HTML help file (.chm) with its table of contents.
//
//   THelpViewer viewer(mainWindow);
//   viewer.SetHelpFile(dir + "TorvelAngleHelp.chm");
//   viewer.ShowHelpFor(QApplication::focusWidget());  // F1
//   viewer.ShowContents();                             // "Help"
//
// A help file or topic that is missing or damaged is said plainly in the
// window; the calls never throw and never open a dialog. The file is read
// by a separate reader process (see HelpReader.h) on a thread of its own,
// so no content of it can take the program down and the window goes on
// answering while it is read: a request made before the file is open is
// answered once it is (the window shows "Loading…" if that takes a
// moment). Esc closes the window.
#pragma once

#include "HelpChmFile.h"
#include "HelpSitemap.h"

#include <QHash>
#include <QMainWindow>
#include <QTimer>

#include <memory>

class QTreeWidgetItem;
class THelpReadJob;
struct THelpReading;
namespace Ui {
class THelpViewer;
}

class THelpViewer : public QMainWindow {
  Q_OBJECT
public:
  // With a parent the viewer is still a window of its own (and goes when
  // the parent goes).
  explicit THelpViewer(QWidget* parent = nullptr);
  ~THelpViewer() override;

  // The help file to read. It is opened on the next request (and again on
  // later requests while it cannot be opened), so a file that appears later
  // is still found; a file the reader found damaged is read again only once
  // it has changed, one whose reading took too long or whose reader ended
  // early at the next request. An open file is read again at the next
  // request once it has been replaced, changed, cut short or removed.
  void SetHelpFile(const QString& path);
  QString HelpFile() const { return FHelpFile; }

  // Shows the window with the topic that `context` is mapped to, or a plain
  // message when the file or the topic is missing.
  void ShowContext(int context);
  // F1: the help context of `focused` or its nearest parent that has one
  // (see FindHelpContext). Does nothing and returns false when there is none.
  bool ShowHelpFor(const QWidget* focused);
  // "Help": shows the window with the table of contents beside the help
  // file's overview (its default topic), or a message when the file is
  // missing or has no contents.
  void ShowContents();

  // True while the help file is being read for a request; Answered() is
  // emitted when the last request has been answered. Closing the window
  // meanwhile drops the request.
  bool IsLoading() const { return FJob != nullptr; }

  // What the window shows: the internal path of the topic ("" while a
  // message is shown), the topic's title, and the message text ("" while a
  // topic is shown).
  QString CurrentTopic() const;
  QString CurrentTitle() const;
  QString Message() const;

signals:
  void Answered();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  enum class TRequest { Context, Contents };
  void Request(TRequest request, int context);
  void ReadingDone(const std::shared_ptr<THelpReading>& reading);
  void ShowLoading();
  void ShowLoadingPage();
  void ForgetFile();
  void Answer();
  void AnswerContext();
  void AnswerContents();
  void ShowMessage(const QString& heading, const QString& text);
  void FillContents(const std::vector<THelpSitemapEntry>& contents);
  void ClearContents();
  void FitContents();
  QString OpenErrorText() const;
  void FollowTopic(const QUrl& source);
  void Present();

  std::unique_ptr<Ui::THelpViewer> FUi;
  THelpChmFile FFile;
  QString FHelpFile;
  std::unique_ptr<THelpReadJob> FJob;
  // Shows the window with "Loading…" when reading takes more than a moment
  // (a quick read shows the answer straight away, without a flash).
  QTimer FLoadingDelay;
  TRequest FRequest = TRequest::Contents;
  int FContext = 0;
  bool FAnswerPending = false;
  QString FTitle, FDefaultTitle; // the window's title when no file is being read
  // Contents entries by the topic they open (lower case), with and without
  // its "#fragment": the entry of the topic shown is found in one step.
  QHash<QString, QTreeWidgetItem*> FEntryByTopic, FEntryByPage;
};
