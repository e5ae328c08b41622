#include "HelpViewer.h"

#include "HelpBrowser.h"
#include "HelpContext.h"
#include "ui_HelpViewer.h"

#include <QDir>
#include <QTreeWidgetItemIterator>

namespace {
constexpr int TopicRole = Qt::UserRole;
}

THelpViewer::THelpViewer(QWidget* parent) : QMainWindow(parent), FUi(std::make_unique<Ui::THelpViewer>()) {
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
  connect(FUi->browserTopic, &QTextBrowser::sourceChanged, this, &THelpViewer::SelectCurrentInContents);
}

THelpViewer::~THelpViewer() = default;

void THelpViewer::SetHelpFile(const QString& path) {
  if (path == FHelpFile) return;
  FHelpFile = path;
  FFile.Close();
  FUi->treeContents->clear();
}

bool THelpViewer::EnsureOpen() {
  if (FFile.IsOpen()) return true;
  if (!FFile.Open(FHelpFile)) {
    FUi->treeContents->clear();
    FUi->browserTopic->ShowMessage(tr("Help is not available"), OpenErrorText());
    return false;
  }
  if (!FFile.Title().isEmpty()) setWindowTitle(FFile.Title());
  FillContents();
  return true;
}

QString THelpViewer::OpenErrorText() const {
  QString why;
  switch (FFile.Error()) {
  case THelpReadStatus::Missing: why = tr("it is missing"); break;
  case THelpReadStatus::NotRegular: why = tr("it is not a regular file"); break;
  case THelpReadStatus::Unreadable: why = tr("it cannot be read"); break;
  case THelpReadStatus::NoReader:
    why = tr("the help reader \"%1\" could not be started")
              .arg(QDir::toNativeSeparators(THelpChmFile::ReaderProgram()));
    break;
  case THelpReadStatus::Ok:
  case THelpReadStatus::Damaged: why = tr("it is damaged or not a compiled help file"); break;
  }
  return tr("The help file \"%1\" could not be opened: %2.").arg(QDir::toNativeSeparators(FHelpFile), why);
}

bool THelpViewer::ShowContext(int context) {
  Present();
  if (!EnsureOpen()) return false;
  const QString topic = context > 0 ? FFile.TopicForContext(quint32(context)) : QString();
  if (topic.isEmpty()) {
    FUi->browserTopic->ShowMessage(
        tr("Topic not found"),
        tr("The help file \"%1\" has no topic for help context %2.")
            .arg(QDir::toNativeSeparators(FHelpFile))
            .arg(context));
    return false;
  }
  FUi->browserTopic->ShowTopic(topic);
  return Message().isEmpty();
}

bool THelpViewer::ShowHelpFor(const QWidget* focused) {
  const int context = FindHelpContext(focused);
  return context != 0 && ShowContext(context);
}

bool THelpViewer::ShowContents() {
  Present();
  if (!EnsureOpen()) return false;
  FUi->treeContents->show();
  if (CurrentTopic().isEmpty()) {
    QString topic = FFile.ResolveTarget(FFile.DefaultTopic());
    if (topic.isEmpty() && FUi->treeContents->topLevelItemCount() > 0)
      topic = FUi->treeContents->topLevelItem(0)->data(0, TopicRole).toString();
    if (!topic.isEmpty()) FUi->browserTopic->ShowTopic(topic);
  }
  if (FUi->treeContents->topLevelItemCount() == 0) {
    FUi->browserTopic->ShowMessage(tr("No table of contents"),
                                   tr("The help file \"%1\" has no table of contents.")
                                       .arg(QDir::toNativeSeparators(FHelpFile)));
    return false;
  }
  FUi->treeContents->setFocus();
  return true;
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

// Topics in the contents are written relative to the contents file's folder.
QString THelpViewer::ContentsBase() const {
  const QString contents = FFile.ContentsFile();
  return contents.left(contents.lastIndexOf(u'/') + 1);
}

void THelpViewer::FillContents() {
  FUi->treeContents->clear();
  const QString contents = FFile.ContentsFile();
  if (contents.isEmpty()) return;
  const auto bytes = FFile.Read(contents);
  if (!bytes) return;
  // The items open at each depth, outermost first; an entry hangs below
  // the nearest item less deep than itself.
  std::vector<QTreeWidgetItem*> open;
  for (const THelpSitemapEntry& entry : ParseSitemap(DecodeHelpHtml(*bytes))) {
    open.resize(std::min<std::size_t>(open.size(), std::size_t(entry.Depth)));
    auto* item = open.empty() ? new QTreeWidgetItem(FUi->treeContents) : new QTreeWidgetItem(open.back());
    item->setText(0, entry.Name);
    if (!entry.Local.isEmpty()) item->setData(0, TopicRole, ContentsTopic(entry.Local));
    open.push_back(item);
  }
  FUi->treeContents->expandAll();
}

QString THelpViewer::ContentsTopic(const QString& local) const {
  // Resolve like a context target, so absolute build paths work here too.
  QString topic = FFile.ResolveTarget(ContentsBase() + local);
  if (topic.isEmpty()) topic = FFile.ResolveTarget(local);
  return topic.isEmpty() ? THelpChmFile::NormalizePath(ContentsBase() + local) : topic;
}

// Called as the page changes (the browser's own source is not yet updated then).
void THelpViewer::SelectCurrentInContents(const QUrl& source) {
  if (source.scheme() != QLatin1String(THelpBrowser::Scheme) || !Message().isEmpty()) return;
  const QString current = THelpChmFile::NormalizePath(source.path());
  // The entry the reader picked stays picked while its page is shown, even
  // where several entries lead to one page.
  if (const QTreeWidgetItem* picked = FUi->treeContents->currentItem();
      picked != nullptr &&
      picked->data(0, TopicRole).toString().section(u'#', 0, 0).compare(current, Qt::CaseInsensitive) == 0)
    return;
  const QString withFragment = source.hasFragment() ? current + u'#' + source.fragment() : current;
  QTreeWidgetItem* best = nullptr;
  for (QTreeWidgetItemIterator it(FUi->treeContents); *it != nullptr; ++it) {
    const QString topic = (*it)->data(0, TopicRole).toString();
    if (topic.compare(withFragment, Qt::CaseInsensitive) == 0) {
      best = *it;
      break;
    }
    if (best == nullptr && topic.section(u'#', 0, 0).compare(current, Qt::CaseInsensitive) == 0) best = *it;
  }
  if (best != nullptr) {
    const QSignalBlocker block(FUi->treeContents);
    FUi->treeContents->setCurrentItem(best);
  }
}
