#include "ExecutablePath.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int OpenFolderOf(const QByteArray& path, QByteArray* name) {
  const qsizetype slash = path.lastIndexOf('/');
  *name = path.mid(slash + 1);
  if (slash < 0) return OpenLongPath(QByteArrayLiteral("."), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return OpenLongPath(slash == 0 ? QByteArrayLiteral("/") : path.left(slash), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// True when `path` names the very file `self` (not a link to it).
bool IsFile(const QByteArray& path, const struct stat& self) {
  QByteArray name;
  const int folder = OpenFolderOf(path, &name);
  if (folder < 0) return false;
  struct stat st {};
  const bool same = !name.isEmpty() && fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    st.st_dev == self.st_dev && st.st_ino == self.st_ino;
  close(folder);
  return same;
}

// The kernel's link /proc/self/exe cannot be read when the path is longer
// than a page; its memory map still names the file in full.
QList<QByteArray> MappedPathsOf(const struct stat& self) {
  QList<QByteArray> paths;
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return paths;
  const QByteArray inode = QByteArray::number(quint64(self.st_ino));
  for (const QByteArray& line : maps.readAll().split('\n')) {
    // address perms offset device inode path
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 6 || fields[4] != inode) continue;
    const QByteArray path = line.mid(line.indexOf('/'));
    if (path.startsWith('/') && !paths.contains(path)) paths.append(path);
  }
  return paths;
}

QString FindExecutableDirectory() {
  struct stat self {};
  if (stat("/proc/self/exe", &self) != 0) return QCoreApplication::applicationDirPath();
  QList<QByteArray> candidates;
  if (QCoreApplication::instance() != nullptr)
    candidates.append(QFile::encodeName(QCoreApplication::applicationFilePath()));
  candidates += MappedPathsOf(self);
  for (const QByteArray& candidate : candidates)
    if (candidate.startsWith('/') && IsFile(candidate, self))
      return QFile::decodeName(candidate.left(std::max<qsizetype>(candidate.lastIndexOf('/'), 1)));
  // The file was replaced while running (an upgrade): Qt's answer is the
  // best there is.
  return QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QString();
}

} // namespace

int OpenLongPath(const QByteArray& path, int flags) {
  if (path.isEmpty() || path.contains('\0')) {
    errno = ENOENT;
    return -1;
  }
  if (path.size() < PATH_MAX) return open(path.constData(), flags | O_CLOEXEC);
  int folder = open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const QList<QByteArray> parts = path.split('/');
  for (qsizetype i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
    if (parts[i].isEmpty()) continue;
    const int next = openat(folder, parts[i].constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int saved = errno;
    close(folder);
    errno = saved;
    folder = next;
  }
  if (folder < 0) return -1;
  const QByteArray last = parts.last().isEmpty() ? QByteArrayLiteral(".") : parts.last();
  const int fd = openat(folder, last.constData(), flags | O_CLOEXEC);
  const int saved = errno;
  close(folder);
  errno = saved;
  return fd;
}

int OpenLongPath(const QString& path, int flags) { return OpenLongPath(QFile::encodeName(path), flags); }

QString ExecutableDirectory() {
  static const QString directory = FindExecutableDirectory();
  return directory;
}
