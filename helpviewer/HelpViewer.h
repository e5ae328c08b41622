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
// by a separate reader process (see HelpReader.h), so no content of it can
// take the program down.
#pragma once

#include "HelpChmFile.h"
#include "HelpSitemap.h"

#include <QMainWindow>

#include <memory>

class QTreeWidgetItem;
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
  // is still found; a file found damaged is read again only once it has
  // changed.
  void SetHelpFile(const QString& path);
  QString HelpFile() const { return FHelpFile; }

  // Shows the window with the topic that `context` is mapped to. False (and
  // a plain message in the window) when the file or the topic is missing.
  bool ShowContext(int context);
  // F1: the help context of `focused` or its nearest parent that has one
  // (see FindHelpContext). Does nothing and returns false when there is none.
  bool ShowHelpFor(const QWidget* focused);
  // Shows the window with the table of contents beside a topic (the topic
  // already shown, else the file's default topic). False when the file is
  // missing or has no contents.
  bool ShowContents();

  // What the window shows: the internal path of the topic ("" while a
  // message is shown), the topic's title, and the message text ("" while a
  // topic is shown).
  QString CurrentTopic() const;
  QString CurrentTitle() const;
  QString Message() const;

private:
  bool EnsureOpen();
  void FillContents();
  QString ContentsTopic(const QString& local) const;
  QString OpenErrorText() const;
  QString ContentsBase() const;
  void SelectCurrentInContents(const QUrl& source);
  void Present();

  std::unique_ptr<Ui::THelpViewer> FUi;
  THelpChmFile FFile;
  QString FHelpFile;
};
