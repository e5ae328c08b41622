#include "HelpChmFile.h"

#include <algorithm>
#include <cstring>

namespace {

// A context target or contents entry longer than this names no topic: a
// stored path is at most a few hundred characters.
constexpr qsizetype kMaxTargetLength = 4096;

QString& ReaderOverride() {
  static QString path;
  return path;
}

quint32 U32At(const QByteArray& data, qsizetype at) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 U16At(const QByteArray& data, qsizetype at) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
  return quint16(p[0] | p[1] << 8);
}

// The NUL-terminated text at `at`, or an empty string if `at` lies outside
// or no NUL ends it within kMaxTargetLength bytes.
QString TextAt(const QByteArray& data, qsizetype at) {
  if (at < 0 || at >= data.size()) return {};
  const qsizetype span = std::min(data.size() - at, kMaxTargetLength + 1);
  const void* end = std::memchr(data.constData() + at, '\0', std::size_t(span));
  const qsizetype length = end != nullptr ? static_cast<const char*>(end) - (data.constData() + at) : span;
  if (length > kMaxTargetLength) return {};
  return QString::fromUtf8(data.constData() + at, length);
}

} // namespace

void THelpChmFile::SetReaderProgram(const QString& path) { ReaderOverride() = path; }

QString THelpChmFile::ReaderProgram() {
  return ReaderOverride().isEmpty() ? DefaultHelpReader() : ReaderOverride();
}

bool THelpChmFile::Open(const QString& path) {
  return Accept(path, ReadHelpFile(path, ReaderProgram(), KnownDamaged(path)));
}

std::optional<THelpFileIdentity> THelpChmFile::KnownDamaged(const QString& path) const {
  return path == FPath ? FDamaged : std::nullopt;
}

bool THelpChmFile::Accept(const QString& path, THelpReadResult result) {
  if (path != FPath) FDamaged.reset();
  Close();
  FPath = path;
  FError = result.Status;
  if (result.Status != THelpReadStatus::Ok) {
    if (result.Status == THelpReadStatus::Damaged) FDamaged = result.Identity;
    return false;
  }
  FDamaged.reset();
  Load(path, std::move(result.Files));
  FIdentity = result.Identity;
  return true;
}

void THelpChmFile::Load(const QString& path, std::vector<std::pair<QString, QByteArray>> files) {
  Close();
  FPath = path;
  for (auto& [name, data] : files) {
    const QString normal = NormalizePath(name);
    if (normal == u"/") continue;
    FFiles.insert(normal.toLower(), {name, std::move(data)});
  }
  FOpen = true;
  IndexTails();
  ReadSystemFile();
}

void THelpChmFile::IndexTails() {
  FTails.assign(1, {});
  for (auto it = FFiles.cbegin(); it != FFiles.cend(); ++it) {
    const QStringList parts = it.key().split(u'/', Qt::SkipEmptyParts);
    int node = 0;
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
      auto next = FTails[std::size_t(node)].Next.constFind(parts[i]);
      if (next == FTails[std::size_t(node)].Next.constEnd()) {
        FTails.push_back({});
        next = FTails[std::size_t(node)].Next.insert(parts[i], int(FTails.size() - 1));
      }
      node = *next;
    }
    FTails[std::size_t(node)].Path = NormalizePath(it->first);
  }
}

void THelpChmFile::Close() {
  FOpen = false;
  FError = THelpReadStatus::Ok;
  FIdentity = {};
  FFiles.clear();
  FTails.clear();
  FContentsFile.clear();
  FDefaultTopic.clear();
  FTitle.clear();
}

QString THelpChmFile::NormalizePath(const QString& path) {
  // One pass, without a list of components: contents and context targets
  // may name paths hundreds of folders deep, ten thousand times over.
  QString out;
  out.reserve(path.size() + 1);
  std::vector<qsizetype> starts; // where each component kept so far starts in `out`
  const auto isSlash = [](QChar c) { return c == u'/' || c == u'\\'; };
  for (qsizetype at = 0; at < path.size();) {
    while (at < path.size() && isSlash(path[at])) ++at;
    qsizetype end = at;
    while (end < path.size() && !isSlash(path[end])) ++end;
    const QStringView part = QStringView(path).sliced(at, end - at);
    if (part == u"..") {
      if (!starts.empty()) {
        out.truncate(starts.back());
        starts.pop_back();
      }
    } else if (!part.isEmpty() && part != u".") {
      starts.push_back(out.size());
      out += u'/';
      out += part;
    }
    at = end;
  }
  return out.isEmpty() ? QStringLiteral("/") : out;
}

QString THelpChmFile::Key(const QString& internalPath) { return NormalizePath(internalPath).toLower(); }

std::optional<QByteArray> THelpChmFile::Read(const QString& internalPath) const {
  const auto it = FFiles.constFind(Key(internalPath));
  if (it == FFiles.constEnd()) return std::nullopt;
  return it->second;
}

bool THelpChmFile::Contains(const QString& internalPath) const { return FFiles.contains(Key(internalPath)); }

QStringList THelpChmFile::Files() const {
  QStringList files;
  for (const auto& [name, data] : FFiles)
    if (!name.startsWith(QStringLiteral("/#"))) files.append(name);
  files.sort(Qt::CaseInsensitive);
  return files;
}

QMap<quint32, QString> THelpChmFile::ContextTargets() const {
  QMap<quint32, QString> targets;
  const auto ivb = Read(QStringLiteral("/#IVB"));
  const auto strings = Read(QStringLiteral("/#STRINGS"));
  if (!ivb || !strings || ivb->size() < 4) return targets;
  // A byte count, then pairs of (context number, offset into /#STRINGS).
  const qsizetype end = std::min<qsizetype>(ivb->size(), 4 + qsizetype(U32At(*ivb, 0)));
  for (qsizetype at = 4; at + 8 <= end; at += 8) {
    const QString target = TextAt(*strings, qsizetype(U32At(*ivb, at + 4)));
    if (!target.isEmpty()) targets.insert(U32At(*ivb, at), target);
  }
  return targets;
}

QString THelpChmFile::ResolveTarget(const QString& target) const {
  if (target.size() > kMaxTargetLength) return {};
  QString path = target;
  QString fragment;
  if (const qsizetype hash = path.indexOf(u'#'); hash >= 0) {
    fragment = path.mid(hash);
    path.truncate(hash);
  }
  // "mk:@MSITStore:file.chm::/topic.htm" and "C:\dir\topic.htm" forms.
  if (const qsizetype store = path.lastIndexOf(QStringLiteral("::")); store >= 0) path = path.mid(store + 2);
  if (path.size() >= 2 && path[1] == u':' && path[0].isLetter()) path = path.mid(2);
  if (FTails.empty()) return {};
  // The deepest node reached that ends a stored path is the longest tail;
  // the walk stops at the first component no stored path has there.
  const QString key = Key(path);
  QString found;
  int node = 0;
  for (qsizetype end = key.size(); end > 0;) {
    const qsizetype slash = key.lastIndexOf(u'/', end - 1);
    const auto next = FTails[std::size_t(node)].Next.constFind(key.sliced(slash + 1, end - slash - 1));
    if (next == FTails[std::size_t(node)].Next.constEnd()) break;
    node = *next;
    if (!FTails[std::size_t(node)].Path.isEmpty()) found = FTails[std::size_t(node)].Path;
    end = slash;
  }
  return found.isEmpty() ? QString() : found + fragment;
}

QString THelpChmFile::TopicForContext(quint32 context) const {
  const auto ivb = Read(QStringLiteral("/#IVB"));
  const auto strings = Read(QStringLiteral("/#STRINGS"));
  if (!ivb || !strings || ivb->size() < 4) return {};
  const qsizetype end = std::min<qsizetype>(ivb->size(), 4 + qsizetype(U32At(*ivb, 0)));
  for (qsizetype at = 4; at + 8 <= end; at += 8) {
    if (U32At(*ivb, at) != context) continue;
    const QString target = TextAt(*strings, qsizetype(U32At(*ivb, at + 4)));
    if (!target.isEmpty()) return ResolveTarget(target);
  }
  return {};
}

std::vector<THelpSitemapEntry> THelpChmFile::Contents() const {
  const auto bytes = FContentsFile.isEmpty() ? std::nullopt : Read(FContentsFile);
  if (!bytes) return {};
  std::vector<THelpSitemapEntry> entries = ParseSitemap(DecodeHelpHtml(*bytes));
  for (THelpSitemapEntry& entry : entries)
    if (!entry.Local.isEmpty()) entry.Local = ContentsTopic(entry.Local);
  return entries;
}

QString THelpChmFile::ContentsTopic(const QString& local) const {
  // Topics in the contents are written relative to the contents file's
  // folder; they are resolved like a context target, so absolute build
  // paths work here too.
  const QString base = FContentsFile.left(FContentsFile.lastIndexOf(u'/') + 1);
  QString topic = ResolveTarget(base + local);
  if (topic.isEmpty() && !base.isEmpty()) topic = ResolveTarget(local);
  return topic.isEmpty() ? NormalizePath(base + local) : topic;
}

void THelpChmFile::ReadSystemFile() {
  if (const auto system = Read(QStringLiteral("/#SYSTEM"))) {
    // A version number, then records of (code, length, data).
    qsizetype at = 4;
    while (at + 4 <= system->size()) {
      const quint16 code = U16At(*system, at);
      const quint16 length = U16At(*system, at + 2);
      at += 4;
      if (at + length > system->size()) break;
      const QByteArray data = system->mid(at, length);
      switch (code) {
      case 0: FContentsFile = NormalizePath(TextAt(data, 0)); break;
      case 2: FDefaultTopic = TextAt(data, 0); break;
      case 3: FTitle = TextAt(data, 0); break;
      default: break;
      }
      at += length;
    }
  }
  if (FContentsFile == u"/") FContentsFile.clear();
  if (FContentsFile.isEmpty() || !Contains(FContentsFile)) {
    FContentsFile.clear();
    for (const QString& file : Files())
      if (file.endsWith(QStringLiteral(".hhc"), Qt::CaseInsensitive)) {
        FContentsFile = file;
        break;
      }
  }
}
