#include "HelpViewer.h"

#include "HelpBrowser.h"
#include "HelpBrowserAccessible.h"
#include "HelpContext.h"
#include "HelpReadJob.h"
#include "HtmlTokens.h"
#include "ui_HelpViewer.h"

#include <QDir>
#include <QScrollBar>
#include <QShortcut>
#include <QTreeWidgetItemIterator>

namespace {
constexpr int TopicRole = Qt::UserRole;
// How long a read may take before the window shows "Loading…".
constexpr int LoadingDelayMilliseconds = 250;
// How many characters of the contents' names the pane is fitted to.
// Measuring shapes the text on the window's thread, about a microsecond a
// character; a contents file may hold 10,000 names of 512 characters.
// Real contents stay well below.
constexpr qsizetype MaxMeasuredCharacters = 200000;

QString PageOf(const QString& topic) { return topic.section(u'#', 0, 0).toLower(); }
} // namespace

THelpViewer::THelpViewer(QWidget* parent) : QMainWindow(parent), FUi(std::make_unique<Ui::THelpViewer>()) {
  // The topic's browser reads to screen readers as a document; the viewer
  // installs that, so the browser needs nothing of its accessible side.
  InstallHelpBrowserAccessible();
  FUi->setupUi(this);
  setWindowFlag(Qt::Window, true);
  FUi->browserTopic->SetHelpFile(&FFile);
  FUi->splitter->setStretchFactor(0, 0);
  FUi->splitter->setStretchFactor(1, 1);
  FUi->splitter->setSizes({240, 620});
  auto open = [this](QTreeWidgetItem* item) {
    const QString topic = item->data(0, TopicRole).toString();
    if (topic.isEmpty()) return;
    FUi->treeContents->setCurrentItem(item);
    FUi->browserTopic->ShowTopic(topic);
  };
  connect(FUi->treeContents, &QTreeWidget::itemActivated, this, open);
  connect(FUi->treeContents, &QTreeWidget::itemClicked, this, open);
  connect(FUi->browserTopic, &QTextBrowser::sourceChanged, this, &THelpViewer::FollowTopic);
  connect(FUi->browserTopic, &THelpBrowser::TopicMissing, this, [this] { FollowTopic(QUrl()); });
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
  FLoadingDelay.setSingleShot(true);
  FLoadingDelay.setInterval(LoadingDelayMilliseconds);
  connect(&FLoadingDelay, &QTimer::timeout, this, &THelpViewer::ShowLoading);
  FDefaultTitle = FTitle = windowTitle();
}

THelpViewer::~THelpViewer() = default;

void THelpViewer::SetHelpFile(const QString& path) {
  if (path == FHelpFile) return;
  FHelpFile = path;
  FJob.reset();
  FLoadingDelay.stop();
  setWindowTitle(FTitle = FDefaultTitle);
  FFile.Close();
  ClearContents();
}

void THelpViewer::ShowContext(int context) { Request(TRequest::Context, context); }

bool THelpViewer::ShowHelpFor(const QWidget* focused) {
  const int context = FindHelpContext(focused);
  if (context == 0) return false;
  ShowContext(context);
  return true;
}

void THelpViewer::ShowContents() { Request(TRequest::Contents, 0); }

// The newest request is the one answered; the file is read first when it
// is not open, on the reader's own thread. An open file is first checked
// to be still the version that was read: one replaced, changed, cut short
// or removed since is read again (or its loss reported).
void THelpViewer::Request(TRequest request, int context) {
  FRequest = request;
  FContext = context;
  FAnswerPending = true;
  if (FFile.IsOpen() && HelpFileIdentity(FHelpFile) != FFile.Identity()) ForgetFile();
  if (FFile.IsOpen()) {
    Answer();
    return;
  }
  if (FJob != nullptr) return;
  FJob = std::make_unique<THelpReadJob>(FHelpFile, THelpChmFile::ReaderProgram(), FFile.KnownDamaged(FHelpFile));
  connect(FJob.get(), &THelpReadJob::Finished, this, &THelpViewer::ReadingDone);
  if (isVisible()) ShowLoading();
  else FLoadingDelay.start();
}

// Lets go of a file whose version on disk is no longer the one read. The
// page shown goes too, so that a topic of the same name is shown afresh
// from the file read next.
void THelpViewer::ForgetFile() {
  FFile.Close();
  ClearContents();
  setWindowTitle(FTitle = FDefaultTitle);
  ShowLoadingPage();
}

void THelpViewer::ShowLoadingPage() {
  ShowMessage(tr("Loading…"), tr("Reading the help file \"%1\".").arg(QDir::toNativeSeparators(FHelpFile)));
}

// The title says it too, for whoever sees only the window's title.
void THelpViewer::ShowLoading() {
  ShowLoadingPage();
  setWindowTitle(tr("Loading… - %1").arg(FTitle));
  Present();
}

// Closed while the file is read: the request is dropped, so the answer
// does not bring the window back.
void THelpViewer::closeEvent(QCloseEvent* event) {
  FAnswerPending = false;
  FLoadingDelay.stop();
  QMainWindow::closeEvent(event);
}

void THelpViewer::ReadingDone(const std::shared_ptr<THelpReading>& reading) {
  // The job is in the middle of emitting; it goes once that is over.
  FJob.release()->deleteLater();
  FLoadingDelay.stop();
  FFile = std::move(reading->File);
  if (FFile.IsOpen()) {
    if (!FFile.Title().isEmpty()) FTitle = CleanHelpLine(FFile.Title(), 256);
    FillContents(reading->Contents);
  }
  setWindowTitle(FTitle);
  if (FAnswerPending) Answer();
}

void THelpViewer::Answer() {
  if (!FFile.IsOpen()) {
    ClearContents();
    ShowMessage(tr("Help is not available"), OpenErrorText());
  } else if (FRequest == TRequest::Context) {
    AnswerContext();
  } else {
    AnswerContents();
  }
  FAnswerPending = false;
  Present();
  emit Answered();
}

void THelpViewer::AnswerContext() {
  const QString topic = FContext > 0 ? FFile.TopicForContext(quint32(FContext)) : QString();
  if (topic.isEmpty()) {
    ShowMessage(tr("Topic not found"), tr("The help file \"%1\" has no topic for help context %2.")
                                           .arg(QDir::toNativeSeparators(FHelpFile))
                                           .arg(FContext));
    return;
  }
  FUi->browserTopic->ShowTopic(topic);
}

// "Help" always starts at the overview, whatever was read before.
void THelpViewer::AnswerContents() {
  if (FUi->treeContents->topLevelItemCount() == 0) {
    ShowMessage(tr("No table of contents"),
                tr("The help file \"%1\" has no table of contents.").arg(QDir::toNativeSeparators(FHelpFile)));
    return;
  }
  QString topic = FFile.ResolveTarget(FFile.DefaultTopic());
  if (topic.isEmpty()) topic = FUi->treeContents->topLevelItem(0)->data(0, TopicRole).toString();
  if (!topic.isEmpty()) FUi->browserTopic->ShowTopic(topic);
  FUi->treeContents->setFocus();
}

void THelpViewer::ShowMessage(const QString& heading, const QString& text) {
  FUi->browserTopic->ShowMessage(heading, text);
  FollowTopic(QUrl());
}

// Says why the file could not be opened, in one or two sentences. A read
// that took too long or whose reader ended early says nothing about the
// file, and the next request reads it again: the message says so.
QString THelpViewer::OpenErrorText() const {
  QString why;
  bool again = false;
  switch (FFile.Error()) {
  case THelpReadStatus::Missing: why = tr("it is missing"); break;
  case THelpReadStatus::NotRegular: why = tr("it is not a regular file"); break;
  case THelpReadStatus::Unreadable: why = tr("it cannot be read"); break;
  case THelpReadStatus::NoReader:
    why = tr("the help reader \"%1\" could not be started")
              .arg(QDir::toNativeSeparators(THelpChmFile::ReaderProgram()));
    break;
  case THelpReadStatus::TimedOut:
    why = tr("reading it took too long (the computer may be busy)");
    again = true;
    break;
  case THelpReadStatus::ReaderEnded:
    why = tr("the help reader stopped before it had finished");
    again = true;
    break;
  case THelpReadStatus::Ok:
  case THelpReadStatus::Cancelled:
  case THelpReadStatus::Malformed:
  case THelpReadStatus::Damaged: why = tr("it is damaged or not a compiled help file"); break;
  }
  const QString text =
      tr("The help file \"%1\" could not be opened: %2.").arg(QDir::toNativeSeparators(FHelpFile), why);
  return again ? text + u' ' + tr("Press F1 or \"Help\" again to try once more.") : text;
}

QString THelpViewer::CurrentTopic() const { return FUi->browserTopic->CurrentTopic(); }

QString THelpViewer::CurrentTitle() const { return FUi->browserTopic->documentTitle(); }

QString THelpViewer::Message() const { return FUi->browserTopic->Message(); }

void THelpViewer::Present() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void THelpViewer::ClearContents() {
  FUi->treeContents->clear();
  FEntryByTopic.clear();
  FEntryByPage.clear();
}

void THelpViewer::FillContents(const std::vector<THelpSitemapEntry>& contents) {
  ClearContents();
  // The items open at each depth, outermost first; an entry hangs below
  // the nearest item less deep than itself.
  std::vector<QTreeWidgetItem*> open;
  QList<QTreeWidgetItem*> topLevel;
  for (const THelpSitemapEntry& entry : contents) {
    open.resize(std::min<std::size_t>(open.size(), std::size_t(entry.Depth)));
    auto* item = new QTreeWidgetItem(QStringList(entry.Name));
    if (open.empty()) topLevel << item;
    else open.back()->addChild(item);
    // An entry too long for the pane is cut with "…"; the whole name
    // shows when the pointer rests on it.
    item->setToolTip(0, entry.Name);
    if (!entry.Local.isEmpty()) {
      item->setData(0, TopicRole, entry.Local);
      // The first entry of a topic stands for it.
      if (!FEntryByTopic.contains(entry.Local.toLower())) FEntryByTopic.insert(entry.Local.toLower(), item);
      if (!FEntryByPage.contains(PageOf(entry.Local))) FEntryByPage.insert(PageOf(entry.Local), item);
    }
    open.push_back(item);
  }
  // Handed to the tree in one go: one by one, each would update the view.
  FUi->treeContents->addTopLevelItems(topLevel);
  FUi->treeContents->expandAll();
  FitContents();
}

// Widens the contents pane to its widest entry, up to half the window.
// The entries are measured in order until one needs that much or their
// names come to MaxMeasuredCharacters; a longer name is cut with "…" and
// shown whole in its tool tip.
void THelpViewer::FitContents() {
  QTreeWidget* tree = FUi->treeContents;
  const QFontMetrics metrics(tree->font());
  const int margins = 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width() +
                      metrics.averageCharWidth() * 2;
  const int total = std::max(FUi->splitter->width(), width());
  const int most = std::max(tree->minimumWidth(), total / 2);
  int widest = 0;
  qsizetype measured = 0;
  for (QTreeWidgetItemIterator it(tree); *it != nullptr && widest + margins < most; ++it) {
    const QString name = (*it)->text(0);
    measured += name.size();
    if (measured > MaxMeasuredCharacters) break;
    int depth = 1;
    for (const QTreeWidgetItem* p = (*it)->parent(); p != nullptr; p = p->parent()) ++depth;
    widest = std::max(widest, depth * tree->indentation() + metrics.horizontalAdvance(name));
  }
  const int pane = std::clamp(widest + margins, tree->minimumWidth(), most);
  FUi->splitter->setSizes({pane, std::max(1, total - pane)});
}

// The contents mark the entry of the topic shown, and none while a message
// or a topic without an entry is shown. Called as the page changes (the
// browser's own source is not yet updated then).
void THelpViewer::FollowTopic(const QUrl& source) {
  QTreeWidget* tree = FUi->treeContents;
  const QSignalBlocker block(tree);
  if (source.scheme() != QLatin1String(THelpBrowser::Scheme)) {
    tree->setCurrentItem(nullptr);
    tree->clearSelection();
    return;
  }
  const QString page = THelpChmFile::NormalizePath(source.path()).toLower();
  const QString topic = source.hasFragment() ? page + u'#' + source.fragment().toLower() : page;
  QTreeWidgetItem* entry = FEntryByTopic.value(topic);
  // The entry the reader picked stays picked while its page is shown, even
  // where several entries lead to one page.
  QTreeWidgetItem* picked = tree->currentItem();
  if (entry == nullptr && picked != nullptr && PageOf(picked->data(0, TopicRole).toString()) == page) entry = picked;
  if (entry == nullptr) entry = FEntryByPage.value(page);
  tree->setCurrentItem(entry);
  if (entry == nullptr) tree->clearSelection();
  else tree->scrollToItem(entry);
}
