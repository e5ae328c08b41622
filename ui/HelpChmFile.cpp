#include "HelpChmFile.h"

#include <QFile>

#include <chm_lib.h>

#include <cstring>

namespace {

// Internal files larger than this are not read: a help topic is a few
// kilobytes, and a damaged directory entry must not make the viewer try to
// allocate gigabytes.
constexpr LONGUINT64 kMaxInternalFileSize = 64ull * 1024 * 1024;

quint32 U32At(const QByteArray& data, qsizetype at) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 U16At(const QByteArray& data, qsizetype at) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
  return quint16(p[0] | p[1] << 8);
}

// The NUL-terminated text at `at`, or an empty string if `at` lies outside.
QString TextAt(const QByteArray& data, qsizetype at) {
  if (at < 0 || at >= data.size()) return {};
  const qsizetype end = data.indexOf('\0', at);
  return QString::fromUtf8(data.mid(at, (end < 0 ? data.size() : end) - at));
}

int CollectFile(chmFile*, chmUnitInfo* ui, void* context) {
  const QString path = QString::fromUtf8(ui->path);
  if (path.startsWith(u'/') && !path.endsWith(u'/')) static_cast<QStringList*>(context)->append(path);
  return CHM_ENUMERATOR_CONTINUE;
}

} // namespace

THelpChmFile::~THelpChmFile() { Close(); }

bool THelpChmFile::Open(const QString& path) {
  Close();
  FPath = path;
  FHandle = chm_open(QFile::encodeName(path).constData());
  if (FHandle == nullptr) return false;
  ReadSystemFile();
  return true;
}

void THelpChmFile::Close() {
  if (FHandle != nullptr) chm_close(FHandle);
  FHandle = nullptr;
  FContentsFile.clear();
  FDefaultTopic.clear();
  FTitle.clear();
}

QString THelpChmFile::NormalizePath(const QString& path) {
  QString p = path;
  p.replace(u'\\', u'/');
  QStringList parts;
  for (const QString& part : p.split(u'/', Qt::SkipEmptyParts)) {
    if (part == u".") continue;
    if (part == u"..") {
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts.append(part);
  }
  return u'/' + parts.join(u'/');
}

std::optional<QByteArray> THelpChmFile::Read(const QString& internalPath) const {
  if (FHandle == nullptr) return std::nullopt;
  const QByteArray name = NormalizePath(internalPath).toUtf8();
  if (name.size() > CHM_MAX_PATHLEN || name.endsWith('/')) return std::nullopt;
  chmUnitInfo ui;
  if (chm_resolve_object(FHandle, name.constData(), &ui) != CHM_RESOLVE_SUCCESS) return std::nullopt;
  if (ui.length > kMaxInternalFileSize) return std::nullopt;
  QByteArray data(qsizetype(ui.length), Qt::Uninitialized);
  if (ui.length == 0) return data;
  const LONGINT64 got = chm_retrieve_object(FHandle, &ui, reinterpret_cast<unsigned char*>(data.data()), 0,
                                            LONGINT64(ui.length));
  if (got != LONGINT64(ui.length)) return std::nullopt;
  return data;
}

bool THelpChmFile::Contains(const QString& internalPath) const {
  if (FHandle == nullptr) return false;
  const QByteArray name = NormalizePath(internalPath).toUtf8();
  if (name.size() > CHM_MAX_PATHLEN || name == "/") return false;
  chmUnitInfo ui;
  return chm_resolve_object(FHandle, name.constData(), &ui) == CHM_RESOLVE_SUCCESS;
}

QStringList THelpChmFile::Files() const {
  QStringList files;
  if (FHandle != nullptr) chm_enumerate(FHandle, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, CollectFile, &files);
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
    const quint32 offset = U32At(*ivb, at + 4);
    const QString target = TextAt(*strings, qsizetype(offset));
    if (!target.isEmpty()) targets.insert(U32At(*ivb, at), target);
  }
  return targets;
}

QString THelpChmFile::ResolveTarget(const QString& target) const {
  QString path = target;
  QString fragment;
  if (const qsizetype hash = path.indexOf(u'#'); hash >= 0) {
    fragment = path.mid(hash);
    path.truncate(hash);
  }
  // "mk:@MSITStore:file.chm::/topic.htm" and "C:\dir\topic.htm" forms.
  if (const qsizetype store = path.lastIndexOf(QStringLiteral("::")); store >= 0) path = path.mid(store + 2);
  if (path.size() >= 2 && path[1] == u':' && path[0].isLetter()) path = path.mid(2);
  const QStringList parts = NormalizePath(path).split(u'/', Qt::SkipEmptyParts);
  for (qsizetype first = 0; first < parts.size(); ++first) {
    const QString candidate = u'/' + parts.mid(first).join(u'/');
    if (Contains(candidate)) return candidate + fragment;
  }
  return {};
}

QString THelpChmFile::TopicForContext(quint32 context) const {
  const QMap<quint32, QString> targets = ContextTargets();
  const auto it = targets.constFind(context);
  return it == targets.constEnd() ? QString() : ResolveTarget(*it);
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
