// How the help reader process is contained: what its system-call filter
// forbids and allows, and how the viewer starts it (empty environment, a
// process group of its own) and ends it (the whole group killed, also what
// it left behind; at once when the viewer gives up on it); what the way it
// ends says of the file; and that help files as large as it reads are
// read whole.
#include "HelpReadJob.h"
#include "HelpReader.h"
#include "HelpReaderConfine.h"
#include "HelpReaderProtocol.h"
#include "DamagedHelp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <linux/seccomp.h>
#include <unistd.h>

namespace {

const QString FakeReader = QStringLiteral(TORVEL_FAKE_HELP_READER);
const QString RealReader = QStringLiteral(TORVEL_HELP_READER);

// What a confined process tries, and whether it survives it.
enum class TTry { ReadInput, WriteOutput, Allocate, OpenFile, Socket, Fork, Execute, ExecutableMemory,
                  SignalOther, WriteOtherDescriptor, ChangeFilter };

void Attempt(TTry what) {
  char byte = 0;
  switch (what) {
  case TTry::ReadInput: syscall(SYS_read, STDIN_FILENO, &byte, 1); break;
  case TTry::WriteOutput: syscall(SYS_write, STDOUT_FILENO, "", 0); break;
  case TTry::Allocate: {
    void* memory = mmap(nullptr, 64 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) _exit(3);
    static_cast<volatile char*>(memory)[1 << 20] = 1;
    munmap(memory, 64 << 20);
    break;
  }
  case TTry::OpenFile: syscall(SYS_openat, AT_FDCWD, "/etc/hostname", O_RDONLY); break;
  case TTry::Socket: syscall(SYS_socket, AF_INET, SOCK_STREAM, 0); break;
  case TTry::Fork: syscall(SYS_fork); break;
  case TTry::Execute: {
    const char* argv[] = {"/bin/true", nullptr};
    syscall(SYS_execve, "/bin/true", argv, nullptr);
    break;
  }
  case TTry::ExecutableMemory:
    syscall(SYS_mmap, nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    break;
  case TTry::SignalOther: syscall(SYS_kill, getppid(), 0); break;
  case TTry::WriteOtherDescriptor: syscall(SYS_write, 3, "", 0); break;
  case TTry::ChangeFilter: syscall(SYS_seccomp, SECCOMP_SET_MODE_STRICT, 0, nullptr); break;
  }
}

// Runs `what` in a confined child; its wait status.
int Confined(TTry what) {
  const pid_t child = fork();
  if (child == 0) {
    const int input = open("/dev/null", O_RDONLY), other = open("/dev/null", O_WRONLY);
    dup2(input, STDIN_FILENO);
    dup2(other, 3);
    if (!ConfineHelpReader()) _exit(2);
    Attempt(what);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// The state letter of a process in /proc, or 0 when it is gone.
char ProcessState(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close >= 0 && close + 2 < text.size() ? text[close + 2] : 0;
}

} // namespace

Q_DECLARE_METATYPE(THelpReadStatus)

class THelpReaderTest : public QObject {
  Q_OBJECT

  QTemporaryDir FDir;

  QString Command(const char* command) {
    const QString path = FDir.filePath(QString::fromLatin1(command));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(command) + '\n');
    return path;
  }
  QString Written(const QString& name, const std::string& bytes) {
    const QString path = FDir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
      return {};
    return path;
  }
  static QByteArray FileOf(const THelpReadResult& result, const QString& name) {
    for (const auto& [path, data] : result.Files)
      if (path == name) return data;
    return {};
  }

private slots:
  void confinementAllowsOnlyWhatReadingNeeds_data() {
    QTest::addColumn<int>("attempt");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("read standard input") << int(TTry::ReadInput) << true;
    QTest::newRow("write standard output") << int(TTry::WriteOutput) << true;
    QTest::newRow("allocate 64 MB") << int(TTry::Allocate) << true;
    QTest::newRow("open a file") << int(TTry::OpenFile) << false;
    QTest::newRow("make a socket") << int(TTry::Socket) << false;
    QTest::newRow("start a process") << int(TTry::Fork) << false;
    QTest::newRow("run a program") << int(TTry::Execute) << false;
    QTest::newRow("map executable memory") << int(TTry::ExecutableMemory) << false;
    QTest::newRow("signal another process") << int(TTry::SignalOther) << false;
    QTest::newRow("write another descriptor") << int(TTry::WriteOtherDescriptor) << false;
    QTest::newRow("change its own filter") << int(TTry::ChangeFilter) << false;
  }
  void confinementAllowsOnlyWhatReadingNeeds() {
    QFETCH(int, attempt);
    QFETCH(bool, allowed);
    const int status = Confined(TTry(attempt));
    if (allowed) {
      QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QString::number(status, 16)));
    } else {
      QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS, qPrintable(QString::number(status, 16)));
    }
  }

  // The reader gets nothing of the user's environment and runs in a
  // process group of its own.
  void readerStartsWithAnEmptyEnvironmentInItsOwnGroup() {
    qputenv("TORVEL_SECRET", "not for the reader");
    const THelpReadResult result = ReadHelpFile(Command("environment"), FakeReader);
    QCOMPARE(result.Status, THelpReadStatus::Ok);
    QCOMPARE(FileOf(result, QStringLiteral("/environment")), QByteArray("LIBC_FATAL_STDERR_=1\n"));
    const QList<QByteArray> group = FileOf(result, QStringLiteral("/group")).split(' ');
    QCOMPARE(group.size(), 2);
    QCOMPARE(group[0], group[1]);
    QVERIFY(group[1].toLongLong() != getpgrp());
  }

  // A reader that answers and ends, leaving a process behind that holds its
  // output open, is not waited for; what it left is killed with its group.
  void whatTheReaderLeavesBehindIsKilled() {
    QElapsedTimer clock;
    clock.start();
    const THelpReadResult result = ReadHelpFile(Command("linger"), FakeReader);
    QCOMPARE(result.Status, THelpReadStatus::Ok);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    const pid_t child = pid_t(FileOf(result, QStringLiteral("/child")).toLongLong());
    QVERIFY(child > 1);
    QTRY_VERIFY_WITH_TIMEOUT(ProcessState(child) == 0 || ProcessState(child) == 'Z', 5000);
  }

  // Only the reader's own word makes a file damaged; a reader that did not
  // finish in time, or ended some other way, says nothing of the file.
  void readerEndsAreToldApart_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("wall"); // milliseconds, 0 for the usual time
    QTest::addColumn<THelpReadStatus>("status");
    using S = THelpReadStatus;
    QTest::newRow("not finished in time") << "hang" << 300 << S::TimedOut;
    QTest::newRow("output closed, not ended in time") << "quiet-hang" << 300 << S::TimedOut;
    QTest::newRow("stopped by someone else") << "stop" << 0 << S::ReaderEnded;
    QTest::newRow("crashed") << "crash" << 0 << S::ReaderEnded;
    QTest::newRow("out of processor time") << "cpu-limit" << 0 << S::ReaderEnded;
    QTest::newRow("killed") << "killed" << 0 << S::ReaderEnded;
    QTest::newRow("could not write its answer") << "exit 6" << 0 << S::ReaderEnded;
    QTest::newRow("an exit status it never gives") << "exit 42" << 0 << S::ReaderEnded;
    QTest::newRow("says: no help file") << "exit 2" << 0 << S::Damaged;
    QTest::newRow("says: more than the limits") << "exit 4" << 0 << S::Damaged;
    QTest::newRow("says: a file inside cannot be read") << "exit 5" << 0 << S::Damaged;
    QTest::newRow("cannot confine itself") << "exit 7" << 0 << S::NoReader;
    QTest::newRow("half an answer, status 0") << "half" << 0 << S::Malformed;
  }
  void readerEndsAreToldApart() {
    QFETCH(QString, command);
    QFETCH(int, wall);
    QFETCH(THelpReadStatus, status);
    if (wall > 0) SetHelpReaderWallTime(wall);
    const THelpReadResult result = ReadHelpFile(Command(qPrintable(command)), FakeReader);
    SetHelpReaderWallTime(HelpReader::WallMilliseconds);
    QCOMPARE(result.Status, status);
    QVERIFY(result.Files.empty());
  }

  // Sound help files with as many files and bytes as the reader hands back
  // are read whole; one topic more than it hands back is its verdict.
  void filesWithinTheLimitsAreReadWhole_data() {
    QTest::addColumn<int>("topics");
    QTest::addColumn<int>("topicBytes");
    QTest::addColumn<THelpReadStatus>("status");
    // Besides the topics: the contents, the system file and the context
    // map's two files.
    constexpr int others = 4;
    const int most = int(HelpReader::MaxFiles) - others;
    const int widest = int((HelpReader::MaxTotalSize - 64 * 1024) / std::uint64_t(most));
    QTest::newRow("as many files as handed back") << most << 200 << THelpReadStatus::Ok;
    QTest::newRow("as many files and bytes as handed back") << most << widest << THelpReadStatus::Ok;
    QTest::newRow("one file more") << most + 1 << 200 << THelpReadStatus::Damaged;
  }
  void filesWithinTheLimitsAreReadWhole() {
    QFETCH(int, topics);
    QFETCH(int, topicBytes);
    QFETCH(THelpReadStatus, status);
    const QString path = Written(QStringLiteral("large.chm"), DamagedHelp::LargeFile(topics, std::size_t(topicBytes)));
    QVERIFY(!path.isEmpty());
    const THelpReadResult result = ReadHelpFile(path, RealReader);
    QFile::remove(path);
    QCOMPARE(result.Status, status);
    if (status != THelpReadStatus::Ok) return;
    QCOMPARE(qsizetype(result.Files.size()), qsizetype(topics + 4));
    QCOMPARE(FileOf(result, QStringLiteral("/t/00000.htm")).size(), qsizetype(topicBytes));
    const QString last = QStringLiteral("/t/%1.htm").arg(topics - 1, 5, 10, QLatin1Char('0'));
    QCOMPARE(FileOf(result, last).size(), qsizetype(topicBytes));
  }

  // A reading given up on (the viewer closed, another file chosen) stops
  // the reader at once, whatever it is doing.
  void aReadingGivenUpOnStopsAtOnce() {
    const int before = QDir(QStringLiteral("/proc/self/task")).count();
    auto job = std::make_unique<THelpReadJob>(Command("hang"), FakeReader, std::nullopt);
    bool finished = false;
    connect(job.get(), &THelpReadJob::Finished, this, [&] { finished = true; });
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    job.reset();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCoreApplication::processEvents();
    QVERIFY(!finished);
    QCOMPARE(QDir(QStringLiteral("/proc/self/task")).count(), before);
    // And without a job, through the descriptor it watches.
    int cancel[2];
    QVERIFY(pipe(cancel) == 0);
    QVERIFY(write(cancel[1], "x", 1) == 1);
    clock.restart();
    QCOMPARE(ReadHelpFile(Command("hang"), FakeReader, std::nullopt, cancel[0]).Status, THelpReadStatus::Cancelled);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    close(cancel[0]);
    close(cancel[1]);
  }
};

QTEST_GUILESS_MAIN(THelpReaderTest)
#include "HelpReaderTest.moc"
