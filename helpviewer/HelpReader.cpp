#include "HelpReader.h"

#include "ExecutablePath.h"
#include "HelpReaderProtocol.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Closes a descriptor when it goes out of scope.
struct TFd {
  int Fd = -1;
  explicit TFd(int fd = -1) : Fd(fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Reset(); }
  void Reset(int fd = -1) {
    if (Fd >= 0) close(Fd);
    Fd = fd;
  }
};

THelpFileIdentity IdentityOf(const struct stat& st) {
  return {quint64(st.st_dev), quint64(st.st_ino), quint64(st.st_size), qint64(st.st_mtim.tv_sec),
          qint64(st.st_mtim.tv_nsec)};
}

quint32 U32At(const QByteArray& data, qsizetype at) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// Starts the reader with the help file as its standard input, a pipe as
// its standard output and `errors` (the CHM library's complaints about a
// damaged file are no news to the user) as its standard error; the child's
// pid, or -1.
pid_t StartReader(int reader, int input, int output, int errors) {
  char name[] = "TorvelHelpReader";
  char* argv[] = {name, nullptr};
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Only async-signal-safe calls from here: the parent has other threads.
  // Every descriptor is first moved out of the way of 0, 1 and 2 (which a
  // program started with closed standard streams may have given to them).
  const int in = fcntl(input, F_DUPFD_CLOEXEC, 10), out = fcntl(output, F_DUPFD_CLOEXEC, 10);
  const int err = fcntl(errors, F_DUPFD_CLOEXEC, 10), exe = fcntl(reader, F_DUPFD_CLOEXEC, 10);
  if (in < 0 || out < 0 || err < 0 || exe < 0) _exit(127);
  if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
  // Nothing else of the program's (its display connection, its files)
  // reaches the reader; the reader's own descriptor is needed to start it.
  close_range(3, unsigned(exe) - 1, 0);
  close_range(unsigned(exe) + 1, ~0u, 0);
  signal(SIGPIPE, SIG_DFL);
  fexecve(exe, argv, environ);
  _exit(127);
}

// Collects the reader's output until it closes it, the output grows past
// what a valid answer can hold, or the time is up. False on the last two.
bool Drain(int pipe, QByteArray* output) {
  constexpr qsizetype limit = qsizetype(HelpReader::MaxTotalSize) +
                              qsizetype(HelpReader::MaxFiles) * (HelpReader::MaxPathLength + 8) + 64;
  QElapsedTimer clock;
  clock.start();
  char buffer[65536];
  for (;;) {
    const qint64 left = HelpReader::WallMilliseconds - clock.elapsed();
    if (left <= 0) return false;
    pollfd p{pipe, POLLIN, 0};
    const int ready = poll(&p, 1, int(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = read(pipe, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    if (output->size() + n > limit) return false;
    output->append(buffer, n);
  }
}

// The reader's exit status once it has ended, waiting a little for it;
// -1 when it was killed or ended by a signal.
int Reap(pid_t pid, bool kill) {
  if (kill) ::kill(pid, SIGKILL);
  int status = 0;
  for (int tries = 0;; ++tries) {
    const pid_t done = waitpid(pid, &status, kill || tries >= 200 ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
    if (done == 0) {
      if (tries == 199) ::kill(pid, SIGKILL);
      usleep(10000);
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::optional<std::vector<std::pair<QString, QByteArray>>> ParseHelpReaderOutput(const QByteArray& output) {
  const QByteArray magic(HelpReader::Magic);
  if (!output.startsWith(magic)) return std::nullopt;
  std::vector<std::pair<QString, QByteArray>> files;
  qsizetype at = magic.size();
  for (;;) {
    if (output.size() - at < 4) return std::nullopt;
    const quint32 pathLength = U32At(output, at);
    at += 4;
    if (pathLength == HelpReader::EndMark) break;
    if (pathLength == 0 || pathLength > HelpReader::MaxPathLength || output.size() - at < qsizetype(pathLength) + 4)
      return std::nullopt;
    const QByteArray path = output.mid(at, pathLength);
    at += pathLength;
    const quint32 size = U32At(output, at);
    at += 4;
    if (size > HelpReader::MaxFileSize || output.size() - at < qsizetype(size) || files.size() >= HelpReader::MaxFiles)
      return std::nullopt;
    if (!path.startsWith('/') || path.contains('\0')) return std::nullopt;
    files.emplace_back(QString::fromUtf8(path), output.mid(at, size));
    at += size;
  }
  if (at != output.size()) return std::nullopt;
  return files;
}

THelpReadResult ReadHelpFile(const QString& helpFile, const QString& reader,
                             const std::optional<THelpFileIdentity>& knownDamaged) {
  THelpReadResult result;
  // Non-blocking, so that a named pipe cannot hold the open.
  TFd input(OpenLongPath(helpFile, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (input.Fd < 0) {
    result.Status = errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? THelpReadStatus::Missing
                    : errno == ENXIO                                            ? THelpReadStatus::NotRegular
                                                                                : THelpReadStatus::Unreadable;
    return result;
  }
  struct stat st {};
  if (fstat(input.Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.Status = THelpReadStatus::NotRegular;
    return result;
  }
  result.Identity = IdentityOf(st);
  if (knownDamaged && *knownDamaged == result.Identity) return result;
  // The reader reads with ordinary blocking calls.
  fcntl(input.Fd, F_SETFL, fcntl(input.Fd, F_GETFL) & ~O_NONBLOCK);

  TFd program(OpenLongPath(reader, O_PATH));
  int ends[2];
  if (program.Fd < 0 || pipe2(ends, O_CLOEXEC) != 0) {
    result.Status = THelpReadStatus::NoReader;
    return result;
  }
  TFd readEnd(ends[0]), writeEnd(ends[1]);
  TFd quiet(open("/dev/null", O_WRONLY | O_CLOEXEC));
  const pid_t pid = StartReader(program.Fd, input.Fd, writeEnd.Fd, quiet.Fd >= 0 ? quiet.Fd : STDERR_FILENO);
  writeEnd.Reset();
  if (pid < 0) {
    result.Status = THelpReadStatus::NoReader;
    return result;
  }
  QByteArray output;
  const bool drained = Drain(readEnd.Fd, &output);
  readEnd.Reset();
  const int status = Reap(pid, !drained);
  if (status == 127) {
    result.Status = THelpReadStatus::NoReader;
    return result;
  }
  if (status == HelpReader::Ok) {
    if (auto files = ParseHelpReaderOutput(output)) {
      result.Status = THelpReadStatus::Ok;
      result.Files = std::move(*files);
    }
  }
  return result;
}

QString DefaultHelpReader() { return ExecutableDirectory() + QStringLiteral("/TorvelHelpReader"); }
