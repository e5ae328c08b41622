// libFuzzer target for reading help files, the way the help viewer reads
// them. An input that starts like a compiled help file goes through the
// whole path: written to disk, read by the reader process (whose crashes
// and hangs inside the CHM library are expected and must only make the file
// "damaged"), then searched as the viewer does. Any other input is split
// into the files the viewer parses itself (system file, context map,
// contents, a topic) and the reader's output format. Either way the topics
// are then reduced and laid out and drawn by the viewer's own topic pane
// (offscreen), so the text engine's layout is fuzzed too. Broken properties
// abort with a message.
#include "HelpBrowser.h"
#include "HelpBrowserAccessible.h"
#include "HelpChmFile.h"
#include "HelpPage.h"
#include "HelpReader.h"
#include "HelpSitemap.h"
#include "HtmlTokens.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what, const QString& detail) {
  std::fprintf(stderr, "broken: %s [%s]\n", what, detail.toUtf8().constData());
  std::abort();
}

void CheckPath(const QString& path) {
  const QString normal = THelpChmFile::NormalizePath(path);
  if (!normal.startsWith(u'/')) Fail("normalised path does not start with /", normal);
  if (THelpChmFile::NormalizePath(normal) != normal) Fail("normalising twice changes the path", path);
  for (const QString& part : normal.split(u'/').mid(1))
    if ((part.isEmpty() && normal != u"/") || part == u"." || part == u".." || part.contains(u'\\'))
      Fail("normalised path has a bad component", normal);
}

void CheckSitemap(const QString& html) {
  const auto entries = ParseSitemap(html);
  if (entries.size() > MaxSitemapEntries) Fail("too many contents entries", QString::number(entries.size()));
  int previous = -1;
  for (const auto& entry : entries) {
    if (entry.Depth < 0 || entry.Depth > MaxSitemapDepth || entry.Depth > previous + 1)
      Fail("contents entry at an impossible depth", QString::number(entry.Depth));
    if (entry.Name.isEmpty()) Fail("contents entry without a name", entry.Local);
    if (entry.Name.size() > MaxSitemapName) Fail("contents entry name too long", entry.Name.left(80));
    previous = entry.Depth;
  }
}

// What the viewer asks of an open file; every answer must name a file inside.
void CheckOpenFile(const THelpChmFile& file) {
  auto inside = [&](const QString& topic, const char* what) {
    if (!topic.isEmpty() && !file.Contains(topic.section(u'#', 0, 0))) Fail(what, topic);
  };
  const auto targets = file.ContextTargets();
  for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
    inside(file.TopicForContext(it.key()), "context topic not in the file");
    inside(file.ResolveTarget(it.value()), "resolved target not in the file");
  }
  inside(file.ResolveTarget(file.DefaultTopic()), "default topic not in the file");
  if (!file.ContentsFile().isEmpty()) {
    if (!file.Contains(file.ContentsFile())) Fail("contents file not in the file", file.ContentsFile());
    if (const auto bytes = file.Read(file.ContentsFile())) {
      const QString html = DecodeHelpHtml(*bytes);
      CheckSitemap(html);
      for (const auto& entry : ParseSitemap(html)) inside(file.ResolveTarget(entry.Local), "contents topic not in the file");
    }
  }
  for (const QString& name : file.Files()) {
    CheckPath(name);
    if (!file.Read(name)) Fail("listed file cannot be read", name);
  }
}

// A reduced page is well formed and within the bounds, whatever it came from.
void CheckReducedPage(const THelpPage& page) {
  std::vector<QString> open;
  int elements = 0;
  std::size_t deepest = 0;
  THtmlTokenizer tokens(page.Html);
  for (THtmlToken token; tokens.Next(&token);) {
    if (token.Kind == THtmlToken::Start) {
      ++elements;
      if (token.Name != u"br" && token.Name != u"hr" && token.Name != u"img" && token.Raw.isNull()) open.push_back(token.Name);
      deepest = std::max(deepest, open.size());
    } else if (token.Kind == THtmlToken::End) {
      if (open.empty() || open.back() != token.Name) Fail("reduced page not well formed", token.Name);
      open.pop_back();
    }
  }
  if (!open.empty()) Fail("reduced page leaves elements open", open.back());
  // html, body and the notice's two elements come on top of the topic's own.
  if (deepest > std::size_t(HelpPage::MaxDepth) + 4) Fail("reduced page nested too deep", QString::number(deepest));
  if (elements > HelpPage::MaxElements + 8) Fail("reduced page has too many elements", QString::number(elements));
}

// Lays out and draws the topic at `path` as the viewer does; the text a
// screen reader gets has none of the characters it must not.
void LayOut(const THelpChmFile& file, const QString& path) {
  const auto bytes = file.Read(path);
  if (!bytes) return;
  CheckReducedPage(ReduceHelpPage(DecodeHelpHtml(bytes->left(HelpPage::MaxSourceBytes)), path,
                                  [&file](const QString& p) { return file.Read(p); }));
  THelpBrowser browser;
  browser.resize(320, 240);
  browser.SetHelpFile(&file);
  browser.ShowTopic(path);
  QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  browser.render(&painter);
  const QString text = HelpDocumentText(*browser.document());
  for (const QChar c : text)
    if (c != u'\n' && c.unicode() != 0x200B && IsForbiddenInHelpText(c.unicode()) && !c.isSurrogate())
      Fail("a forbidden character in the topic's text", QString::number(c.unicode(), 16));
}

void LayOutTopics(const THelpChmFile& file) {
  int shown = 0;
  for (const QString& name : file.Files())
    if (name.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive) ||
        name.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive)) {
      LayOut(file, name);
      if (++shown == 4) break;
    }
}

QString TempFile() {
  static const QString path = [] {
    char name[] = "/tmp/torvel-help-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) Fail("cannot make a temporary file", QString());
    close(fd);
    return QString::fromLatin1(name);
  }();
  return path;
}

void ThroughReader(const uint8_t* data, size_t size) {
  QFile out(TempFile());
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
    Fail("cannot write the temporary file", TempFile());
  out.close();
  THelpChmFile file;
  if (file.Open(TempFile())) {
    CheckOpenFile(file);
    LayOutTopics(file);
  } else if (const THelpReadStatus why = file.Error();
             why != THelpReadStatus::Damaged && why != THelpReadStatus::Malformed &&
             why != THelpReadStatus::ReaderEnded && why != THelpReadStatus::TimedOut) {
    // A damaged file may also crash the reader or keep it busy past its limits.
    Fail("a regular file that fails to open must be damaged", QString::number(int(why)));
  }
}

void FromParts(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::pair<QString, QByteArray>> files;
  auto part = [&](const char* name) {
    const std::string bytes = input.ConsumeRandomLengthString(4096);
    files.emplace_back(QString::fromLatin1(name), QByteArray(bytes.data(), qsizetype(bytes.size())));
  };
  for (const char* name : {"/#SYSTEM", "/#IVB", "/#STRINGS", "/toc.hhc", "/topics/a.html"}) part(name);
  const std::string extraName = input.ConsumeRandomLengthString(64);
  files.emplace_back(QString::fromStdString(extraName), QByteArray());
  const std::string rest = input.ConsumeRemainingBytesAsString();
  const QByteArray restBytes(rest.data(), qsizetype(rest.size()));
  CheckPath(QString::fromStdString(extraName));
  CheckSitemap(QString::fromUtf8(restBytes));
  CheckReducedPage(ReduceHelpPage(QString::fromUtf8(restBytes), QStringLiteral("/topics/a.html"), {}));

  THelpChmFile file;
  if (files.back().first.startsWith(u'/')) file.Load(QStringLiteral("fuzz.chm"), files);
  else file.Load(QStringLiteral("fuzz.chm"), {files.begin(), files.end() - 1});
  CheckOpenFile(file);
  LayOut(file, QStringLiteral("/topics/a.html"));
  if (const auto parsed = ParseHelpReaderOutput(restBytes)) {
    THelpChmFile other;
    other.Load(QStringLiteral("fuzz.chm"), *parsed);
    CheckOpenFile(other);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(*argc, *argv);
  THelpChmFile::SetReaderProgram(QStringLiteral(TORVEL_HELP_READER));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 4 && std::string(reinterpret_cast<const char*>(data), 4) == "ITSF")
    ThroughReader(data, size);
  else
    FromParts(data, size);
  return 0;
}
