#include "HelpReader.h"

#include "ExecutablePath.h"
#include "HelpReaderProtocol.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The reader's whole environment: nothing of the user's. The one entry
// makes the C library write a fatal error to standard error instead of
// opening the terminal for it.
char* const* ReaderEnvironment() {
  static char fatalToStderr[] = "LIBC_FATAL_STDERR_=1";
  static char* const environment[] = {fatalToStderr, nullptr};
  return environment;
}

// Starts the reader in a process group of its own, with the help file as
// its standard input, a pipe as its standard output and `errors` (a pipe
// nobody reads: the CHM library's complaints about a damaged file are no
// news to the user) as its standard error; the child's pid, or -1.
pid_t StartReader(int reader, int input, int output, int errors) {
  char name[] = "TorvelHelpReader";
  char* argv[] = {name, nullptr};
  const pid_t pid = fork();
  if (pid != 0) {
    // Set from both sides, so the group exists whichever runs first.
    if (pid > 0) setpgid(pid, pid);
    return pid;
  }
  // Only async-signal-safe calls from here: the parent has other threads.
  setpgid(0, 0);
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
  // A write to the unread error pipe fails instead of ending the reader.
  signal(SIGPIPE, SIG_IGN);
  fexecve(exe, argv, ReaderEnvironment());
  _exit(127);
}

std::atomic<int>& WallTime() {
  static std::atomic<int> milliseconds{HelpReader::WallMilliseconds};
  return milliseconds;
}

// True when the reader has been stopped (a stop signal from someone else):
// it would not go on before its time is up, so it is not waited for.
bool Stopped(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, id_t(pid), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid &&
         info.si_code == CLD_STOPPED;
}

enum class TDrained { Whole, TooMuch, TimeUp, Stopped, Failed, Cancelled };

// Collects the reader's output until it closes it (or has ended and left
// nothing more to read: a process it left behind may hold the pipe open),
// the output grows past what a valid answer can hold, the time is up, the
// reader is stopped or `cancel` becomes readable.
TDrained Drain(pid_t pid, int pipe, int ended, int cancel, qint64 wall, const QElapsedTimer& clock,
               QByteArray* output) {
  constexpr qsizetype limit = qsizetype(HelpReader::MaxTotalSize) +
                              qsizetype(HelpReader::MaxFiles) * (HelpReader::MaxPathLength + 8) + 64;
  // How often a reader that writes nothing is looked at for being stopped.
  constexpr qint64 lookEvery = 100;
  char buffer[65536];
  bool readerEnded = false;
  for (;;) {
    const qint64 left = wall - clock.elapsed();
    if (left <= 0) return TDrained::TimeUp;
    pollfd p[3] = {{pipe, POLLIN, 0}, {cancel, POLLIN, 0}, {readerEnded ? -1 : ended, POLLIN, 0}};
    const int ready = poll(p, 3, readerEnded ? 0 : int(std::min(left, lookEvery)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return TDrained::Failed;
    if (p[1].revents != 0) return TDrained::Cancelled;
    if (p[2].revents != 0) readerEnded = true;
    if (p[0].revents == 0) {
      if (ready == 0 && readerEnded) return TDrained::Whole;
      if (ready == 0 && Stopped(pid)) return TDrained::Stopped;
      continue;
    }
    const ssize_t n = read(pipe, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? TDrained::Whole : TDrained::Failed;
    if (output->size() + n > limit) return TDrained::TooMuch;
    output->append(buffer, n);
  }
}

struct TEnd {
  int Status = -1;         // the wait status, or -1 when it cannot be had
  bool Overstayed = false; // killed because its time was up
};

// Waits (until the deadline) for the reader to end, killing its whole
// process group first when `kill` is set or it overstays; then kills
// whatever it left behind in its group and reaps it.
TEnd Finish(pid_t pid, int ended, bool kill, qint64 wall, const QElapsedTimer& clock) {
  const auto killGroup = [pid] {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL); // should the group not have been made
  };
  if (kill) killGroup();
  TEnd end;
  siginfo_t info{};
  for (;;) {
    // WNOWAIT leaves it a zombie, so its pid (the group's id) cannot be
    // taken by another process before the group is killed below.
    info.si_pid = 0;
    const int waited = waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | WNOHANG);
    if (waited == 0 && info.si_pid == pid) break;
    if (waited != 0 && errno != EINTR) return end;
    const qint64 left = wall - clock.elapsed();
    if (left <= 0 && !end.Overstayed) {
      killGroup();
      end.Overstayed = !kill;
    }
    pollfd p{ended, POLLIN, 0};
    if (ended >= 0) poll(&p, 1, int(std::clamp<qint64>(left, 1, 100)));
    else usleep(10000);
  }
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  end.Status = status;
  return end;
}

// What the reader's end says of the file. Only its own exit statuses for a
// file it could not read are a verdict on the file.
THelpReadStatus Verdict(TDrained drained, const TEnd& end) {
  switch (drained) {
  case TDrained::Cancelled: return THelpReadStatus::Cancelled;
  case TDrained::TimeUp: return THelpReadStatus::TimedOut;
  case TDrained::Stopped:
  case TDrained::Failed: return THelpReadStatus::ReaderEnded;
  case TDrained::TooMuch: return THelpReadStatus::Malformed;
  case TDrained::Whole: break;
  }
  if (end.Overstayed) return THelpReadStatus::TimedOut;
  if (end.Status < 0 || !WIFEXITED(end.Status)) return THelpReadStatus::ReaderEnded;
  switch (WEXITSTATUS(end.Status)) {
  case HelpReader::Ok: return THelpReadStatus::Ok; // once its answer is checked
  case HelpReader::NotHelpFile:
  case HelpReader::TooLarge:
  case HelpReader::Unreadable: return THelpReadStatus::Damaged;
  case HelpReader::NotRegular: return THelpReadStatus::NotRegular;
  case HelpReader::Usage:
  case HelpReader::Unconfined:
  case 127: return THelpReadStatus::NoReader; // could not be run at all
  default: return THelpReadStatus::ReaderEnded;
  }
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
                             const std::optional<THelpFileIdentity>& knownDamaged, int cancel) {
  THelpReadResult result;
  // Non-blocking, so that a named pipe cannot hold the open.
  TFd input(OpenLongPath(helpFile, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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

  TFd program(OpenLongPath(reader, O_PATH | O_CLOEXEC));
  int ends[2], errors[2];
  if (program.Fd < 0 || pipe2(ends, O_CLOEXEC) != 0) {
    result.Status = THelpReadStatus::NoReader;
    return result;
  }
  TFd readEnd(ends[0]), writeEnd(ends[1]);
  if (pipe2(errors, O_CLOEXEC) != 0) {
    result.Status = THelpReadStatus::NoReader;
    return result;
  }
  TFd errorsRead(errors[0]), errorsWrite(errors[1]);
  const qint64 wall = HelpReaderWallTime();
  QElapsedTimer clock;
  clock.start();
  const pid_t pid = StartReader(program.Fd, input.Fd, writeEnd.Fd, errorsWrite.Fd);
  writeEnd.Reset();
  errorsRead.Reset();
  errorsWrite.Reset();
  if (pid < 0) {
    result.Status = THelpReadStatus::NoReader;
    return result;
  }
  // Tells when the reader has ended without waiting for it (no pidfd on
  // kernels before 5.3: then only the pipe and the clock are watched).
  TFd ended(int(syscall(SYS_pidfd_open, pid, 0)));
  QByteArray output;
  const TDrained drained = Drain(pid, readEnd.Fd, ended.Fd, cancel, wall, clock, &output);
  readEnd.Reset();
  result.Status = Verdict(drained, Finish(pid, ended.Fd, drained != TDrained::Whole, wall, clock));
  if (result.Status == THelpReadStatus::Ok) {
    if (auto files = ParseHelpReaderOutput(output)) result.Files = std::move(*files);
    else result.Status = THelpReadStatus::Malformed;
  }
  return result;
}

std::optional<THelpFileIdentity> HelpFileIdentity(const QString& path) {
  TFd file(OpenLongPath(path, O_PATH | O_CLOEXEC));
  struct stat st {};
  if (file.Fd < 0 || fstat(file.Fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return IdentityOf(st);
}

void SetHelpReaderWallTime(int milliseconds) { WallTime() = milliseconds; }

int HelpReaderWallTime() { return WallTime(); }

QString DefaultHelpReader() { return ExecutableDirectory() + QStringLiteral("/TorvelHelpReader"); }
