// torvel-scan as a script sees it: its output byte for byte in each format,
// its exit status, one clear line on stderr for bad input, and the files it
// writes or leaves alone.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "FilePermissions.h"
#include "ReferenceScan.h"
#include "ResultTable.h"

Q_DECLARE_METATYPE(TReferenceSettings)

#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

struct TRun {
    int status = -1;
    QByteArray out, err;
};

TRun Scan(const QStringList& arguments, const QString& outputFile = {},
         const std::function<void()>& inChild = {}, const QString& workingDirectory = {})
{
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(QStringLiteral(TORVEL_SCAN), arguments);
    TRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The same with the arguments as raw bytes, which a QStringList cannot carry
// when they are no UTF-8.
TRun ScanRaw(QList<QByteArray> arguments)
{
    QTemporaryDir dir;
    const QByteArray out = QFile::encodeName(dir.filePath("out"));
    const QByteArray err = QFile::encodeName(dir.filePath("err"));
    std::vector<char*> argv{const_cast<char*>(TORVEL_SCAN)};
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, TORVEL_SCAN, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    TRun run;
    int status = 0;
    if (started != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return run;
    run.status = WEXITSTATUS(status);
    for (auto [name, bytes] : {std::pair{&out, &run.out}, std::pair{&err, &run.err}}) {
        QFile file(QFile::decodeName(*name));
        if (file.open(QIODevice::ReadOnly))
            *bytes = file.readAll();
    }
    return run;
}

// How the tool's stdout is broken before it starts.
enum class TBrokenOut { FullDisk, Closed, SizeLimit, PipeNobodyReads };

struct TBrokenRun {
    QProcess::ExitStatus exit = QProcess::CrashExit;
    int status = -1;  // the exit status, or the signal for a crash
    QByteArray out, err;
};

TBrokenRun ScanInto(TBrokenOut broken, const QStringList& arguments, bool ignoreSigpipe = true,
                    const QString& file = {})
{
    QProcess process;
    if (broken == TBrokenOut::FullDisk)
        process.setStandardOutputFile("/dev/full");
    if (broken == TBrokenOut::SizeLimit)
        process.setStandardOutputFile(file);
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([broken, ignoreSigpipe] {
        ::signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
        if (broken == TBrokenOut::Closed)
            ::close(STDOUT_FILENO);
        if (broken == TBrokenOut::SizeLimit) {
            // 100 bytes: the table's one write stops part-way, the next fails.
            const rlimit limit{100, 100};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
        }
        if (broken == TBrokenOut::PipeNobodyReads) {
            int ends[2];
            if (::pipe(ends) == 0) {
                ::close(ends[0]);
                ::dup2(ends[1], STDOUT_FILENO);
                ::close(ends[1]);
            }
        }
    });
    process.start(QStringLiteral(TORVEL_SCAN), arguments);
    TBrokenRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.exit = process.exitStatus();
    run.status = process.exitCode();
    run.err = process.readAllStandardError();
    if (!file.isEmpty()) {
        QFile written(file);
        if (written.open(QIODevice::ReadOnly))
            run.out = written.readAll();
    }
    return run;
}

// The table the literal transcription of the scan gives for the same
// settings. The expected text is computed on the machine that runs the test,
// not stored: the platform's extended sine, cosine and arctangent differ in the
// last bit between processor makers, and so, now and then, does a printed
// digit of the table.
QByteArray ReferenceTable(const TReferenceSettings& settings)
{
    TBestList list;
    ReferenceCalculate(settings, list);
    return QByteArray::fromStdString(TableText(ResultTableRows(list), "\n"));
}

const QByteArray Header =
    "Normal  \tTwisted \tCircle \tLoops  \tColl Angle x 10^8   \tStability Measure   ";

// The table's cells without their padding, line by line.
QList<QByteArrayList> TrimmedCells(const QByteArray& table)
{
    QList<QByteArrayList> rows;
    for (const QByteArray& line : table.split('\n')) {
        if (line.isEmpty())
            continue;
        QByteArrayList cells;
        for (const QByteArray& cell : line.split('\t'))
            cells << cell.trimmed();
        rows << cells;
    }
    return rows;
}

// The settings of the main window's defaults, as the JSON output names them;
// the extended values' exact decimal expansions worked out by hand (exact
// rational arithmetic) from the nearest 64-bit significands.
QJsonObject DefaultJsonSettings()
{
    return {{"first", 30},          {"last", 180},          {"revs", 40000},        {"threshold", "1000"},
            {"angle_weight", 2},    {"links_weight", 1},    {"time_weight", 2},     {"cycles_weight", 1},
            {"best", 40},
            {"contact_tolerance", "0.3000000000000000000108420217248550443400745280086994171142578125"},
            {"measure_limit", "2000000"}};
}

// Settings under which the list's capacity changes the ranking: a result of
// the forty-item table is dropped from a 1000-item list as a duplicate of one
// the forty-item list had let go (hand-checked with the reference scan).
TReferenceSettings CapacityMatters()
{
    TReferenceSettings settings;
    settings.first = 4;
    settings.last = 60;
    settings.angleWeight = 1;
    settings.linksWeight = 2;
    settings.timeWeight = 0;
    settings.cyclesWeight = 1;
    return settings;
}
const QStringList CapacityMattersArguments{"--first", "4",          "--last", "60", "--angle-weight", "1",
                                           "--links-weight", "2",   "--time-weight", "0",
                                           "--cycles-weight", "1"};

// A Unix socket bound to `path` (left open: the name is what counts).
void BindSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd >= 0 && std::size_t(name.size()) < sizeof address.sun_path) {
        std::copy(name.begin(), name.end(), address.sun_path);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
}

// What --output meets in its folder.
enum class TTarget {
    NewFile,
    ExistingFile,
    LinkToFile,
    Directory,
    Socket,
    NewFileInReadOnlyFolder,
    ExistingFileInReadOnlyFolder,
    ReadOnlyFile,
    MissingFolder,
    LinkToNothing,
    SizeLimit,
};

const QByteArray OldContent = "old content\n";

// Makes the target inside `dir` and returns the path to pass to --output.
QString MakeTarget(TTarget target, const QString& dir)
{
    const auto write = [](const QString& path, QFile::Permissions permissions) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(OldContent);
        file.close();
        file.setPermissions(permissions);
    };
    const QFile::Permissions rw_r = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    const QString file = dir + "/out.txt";
    switch (target) {
    case TTarget::NewFile:
        return file;
    case TTarget::ExistingFile:
    case TTarget::SizeLimit:
        write(file, rw_r);
        return file;
    case TTarget::LinkToFile:
        write(file, rw_r);
        QFile::link("out.txt", dir + "/link");
        return dir + "/link";
    case TTarget::Directory:
        QDir(dir).mkdir("folder");
        return dir + "/folder";
    case TTarget::Socket:
        BindSocket(dir + "/socket");
        return dir + "/socket";
    case TTarget::NewFileInReadOnlyFolder:
    case TTarget::ExistingFileInReadOnlyFolder:
        if (target == TTarget::ExistingFileInReadOnlyFolder)
            write(file, rw_r);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
        return file;
    case TTarget::ReadOnlyFile:
        write(file, QFile::ReadOwner);
        return file;
    case TTarget::MissingFolder:
        return dir + "/missing/out.txt";
    case TTarget::LinkToNothing:
        QFile::link("nowhere", dir + "/link");
        return dir + "/link";
    }
    return file;
}

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Whether the file system of `dir` makes unnamed files (O_TMPFILE).
bool OffersUnnamedFiles(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// A system call the kernel refuses with `error`, as a file system or a
// kernel without the feature would: every call of number `nr`, or (with a
// nonzero `flags`) those whose argument `argument` has one of those bits.
struct TRefusedCall {
    int nr;
    int argument;
    unsigned flags;
    int error;
};

// For a child between fork and exec (system calls only): a seccomp filter
// that refuses the call; returns false where seccomp is not available.
bool InstallRefusal(const TRefusedCall& refused)
{
    const unsigned argumentOffset = offsetof(seccomp_data, args) + refused.argument * sizeof(std::uint64_t);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(refused.nr), 0, 4),
        // The argument's low 32 bits (little-endian), tested for the flags.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentOffset),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, refused.flags, 1, 0),
        // No flags: every call is refused.
        BPF_STMT(BPF_JMP | BPF_JA, refused.flags == 0 ? 0u : 1u),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned(refused.error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

// torvel-scan's command line as bytes, and as the array exec takes (built
// before a fork: the child may only make system calls).
QList<QByteArray> CommandLine(const QStringList& arguments)
{
    QList<QByteArray> bytes{TORVEL_SCAN};
    for (const QString& argument : arguments)
        bytes << QFile::encodeName(argument);
    return bytes;
}
std::vector<char*> Argv(QList<QByteArray>& bytes)
{
    std::vector<char*> argv;
    for (QByteArray& each : bytes)
        argv.push_back(each.data());
    argv.push_back(nullptr);
    return argv;
}

// torvel-scan with the refusal in place: its exit status (-1 when it did
// not end normally) and its stderr. A child of our own fork: QProcess's
// child may share the test's memory until exec, which a sanitizer build's
// bookkeeping of the filter's stack does not survive.
TRun ScanRefusing(const QStringList& arguments, const TRefusedCall& refused)
{
    QTemporaryDir logs;
    const QByteArray errPath = QFile::encodeName(logs.filePath("err"));
    QList<QByteArray> bytes = CommandLine(arguments);
    const std::vector<char*> argv = Argv(bytes);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(err, STDERR_FILENO);
        InstallRefusal(refused);
        ::execv(TORVEL_SCAN, argv.data());
        ::_exit(126);
    }
    TRun run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    QFile err(logs.filePath("err"));
    if (err.open(QIODevice::ReadOnly))
        run.err = err.readAll();
    return run;
}

// A system call, by number, and whether it is the one a killed run stops at.
struct TStopAt {
    int nr;
    bool onlyPastStandardStreams;  // for write: a file the tool opened, not stdout or stderr
};

enum class TKilled { AtCall, NeverReached, NoTracing };

// Runs torvel-scan under ptrace and kills it with SIGKILL on entering the
// first system call `stop` names, so the run ends exactly there, as a run
// killed at that moment would. Only the main thread is traced: it alone
// writes the output.
TKilled KillAtSystemCall(const QStringList& arguments, TStopAt stop)
{
    QList<QByteArray> bytes = CommandLine(arguments);
    const std::vector<char*> argv = Argv(bytes);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(125);
        ::execv(TORVEL_SCAN, argv.data());
        ::_exit(126);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
        return WIFEXITED(status) && WEXITSTATUS(status) == 125 ? TKilled::NoTracing : TKilled::NeverReached;
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(long(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)));
    for (int signal = 0;; ) {
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(long(signal)));
        if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
            return TKilled::NeverReached;
        signal = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
        __ptrace_syscall_info info{};
        if (signal != 0 || ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) <= 0 ||
            info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != std::uint64_t(stop.nr) ||
            (stop.onlyPastStandardStreams && info.entry.args[0] <= 2))
            continue;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? TKilled::AtCall : TKilled::NeverReached;
    }
}

// A pseudo-terminal: the terminal side's name for --output, and what
// arrives on the other side. The terminal is raw, so bytes pass unchanged.
class TTerminal {
public:
    TTerminal()
    {
        FMain = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FMain < 0 || ::grantpt(FMain) != 0 || ::unlockpt(FMain) != 0)
            return;
        FName = QString::fromLocal8Bit(::ptsname(FMain));
        FTerminal = ::open(::ptsname(FMain), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        if (FTerminal >= 0 && ::tcgetattr(FTerminal, &raw) == 0) {
            ::cfmakeraw(&raw);
            ::tcsetattr(FTerminal, TCSANOW, &raw);
        }
    }
    ~TTerminal()
    {
        for (const int fd : {FTerminal, FMain})
            if (fd >= 0)
                ::close(fd);
    }
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;
    QString Name() const { return FTerminal >= 0 ? FName : QString(); }
    // What arrived, waiting up to 10 s for `size` bytes: a terminal passes
    // them on after the writer may have ended.
    QByteArray Read(qsizetype size) const
    {
        QByteArray arrived;
        char buffer[4096];
        for (int waited = 0; arrived.size() < size && waited < 100; ++waited) {
            pollfd ready{FMain, POLLIN, 0};
            if (::poll(&ready, 1, 100) == 1) {
                const ssize_t n = ::read(FMain, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                arrived.append(buffer, n);
            }
        }
        return arrived;
    }

private:
    int FMain = -1, FTerminal = -1;
    QString FName;
};

// The bit of O_TMPFILE that asks for an unnamed file (O_TMPFILE also holds
// O_DIRECTORY).
constexpr unsigned UnnamedFileBit = O_TMPFILE & ~O_DIRECTORY;

enum class TRefusal { Holds, NoSeccomp, Broken };

// Whether the refusal does what it says, tried in a child of its own: an
// unnamed file in `dir` (which the folder would make) or a link between
// two missing names (which would fail otherwise with ENOENT) must fail with
// the refusal's error.
TRefusal RefusalHolds(const TRefusedCall& refused, const QByteArray& dir)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!InstallRefusal(refused))
            ::_exit(2);
        errno = 0;
        const int result = refused.nr == SYS_linkat
                               ? ::linkat(AT_FDCWD, "/nonexistent/a", AT_FDCWD, "/nonexistent/b", 0)
                               : ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        ::_exit(result < 0 && errno == refused.error ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return TRefusal::Broken;
    return WEXITSTATUS(status) == 0 ? TRefusal::Holds
           : WEXITSTATUS(status) == 2 ? TRefusal::NoSeccomp
                                      : TRefusal::Broken;
}

// What --output names besides a regular file.
enum class TStream { Dash, DevStdout, DevNull, LinkToDevNull, PipeWithReader, Terminal, FullDevice, PipeReaderLeaves };

}  // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void prints_the_table_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<TReferenceSettings>("settings");
        TReferenceSettings defaults;
        TReferenceSettings oneLength;
        oneLength.first = oneLength.last = 138;
        TReferenceSettings weightsZero;
        weightsZero.first = 4;
        weightsZero.last = 30;
        weightsZero.angleWeight = weightsZero.linksWeight = weightsZero.timeWeight = weightsZero.cyclesWeight = 0;
        TReferenceSettings weightsOne;
        weightsOne.first = 4;
        weightsOne.last = 60;
        weightsOne.revs = 20000;
        weightsOne.threshold = 5000;
        weightsOne.angleWeight = weightsOne.linksWeight = weightsOne.timeWeight = weightsOne.cyclesWeight = 1;
        QTest::newRow("default settings") << QStringList{} << defaults;
        QTest::newRow("one chain length") << QStringList{"--first", "138", "--last", "138"} << oneLength;
        QTest::newRow("all weights zero")
            << QStringList{"--first", "4", "--last", "30", "--angle-weight", "0",
                           "--links-weight", "0", "--time-weight", "0", "--cycles-weight", "0"}
            << weightsZero;
        QTest::newRow("all weights one, options with =")
            << QStringList{"--first=4", "--last=60", "--revs=20000", "--threshold=5000", "--angle-weight=1",
                           "--links-weight=1", "--time-weight=1", "--cycles-weight=1"}
            << weightsOne;
        QTest::newRow("options abbreviated to unique prefixes")
            << QStringList{"--fir", "4", "--la=30", "--angle", "0", "--lin=0", "--ti", "0", "--cy=0"} << weightsZero;
        QTest::newRow("options ended by --") << QStringList{"--first", "138", "--last=138", "--"} << oneLength;
        QTest::newRow("the last of repeated options counts")
            << QStringList{"--first", "40", "--last", "50", "--first=138", "--la", "138"} << oneLength;
    }
    void prints_the_table()
    {
        QFETCH(QStringList, arguments);
        QFETCH(TReferenceSettings, settings);
        const QByteArray expected = ReferenceTable(settings);
        QVERIFY(expected.count('\n') > 1);
        for (const char* threads : {"1", "2"}) {
            const TRun run = Scan(QStringList{"--threads", threads} + arguments);
            QCOMPARE(run.status, 0);
            QCOMPARE(run.err, QByteArray());
            QCOMPARE(run.out, expected);
        }
        const TRun crlf = Scan(QStringList{"--crlf"} + arguments);
        QCOMPARE(crlf.out, QByteArray(expected).replace("\n", "\r\n"));
    }

    // The default scan's best contact is the one the angle and time constants
    // of the measure were taken from, so its measure is exactly 1000.
    void default_scan_starts_with_the_measures_reference_contact()
    {
        const TRun run = Scan({});
        QCOMPARE(run.status, 0);
        const QList<QByteArray> lines = run.out.split('\n');
        QVERIFY(lines.size() > 2);
        QCOMPARE(lines[1], QByteArray("   138  \t   137  \t       4  \t   74445  \t      0.008087279826  \t"
                                      "         1000.0000  "));
    }

    void no_results_prints_the_header_alone()
    {
        const TRun run = Scan({"--first", "50", "--last", "49"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, Header + "\n");
    }

    void bad_input_is_refused_with_one_line_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("unknown option") << QStringList{"--frist", "30"} << "--frist";
        QTest::newRow("missing value") << QStringList{"--revs"} << "--revs";
        QTest::newRow("no number") << QStringList{"--first", "abc"} << "--first";
        QTest::newRow("fraction for a whole number") << QStringList{"--last", "100.5"} << "--last";
        QTest::newRow("below the range") << QStringList{"--first", "3"} << "--first";
        QTest::newRow("above the range") << QStringList{"--revs", "1000001"} << "--revs";
        QTest::newRow("weight out of range") << QStringList{"--time-weight", "5"} << "--time-weight";
        QTest::newRow("threshold with a comma") << QStringList{"--threshold", "1000,5"} << "--threshold";
        QTest::newRow("threshold below its range") << QStringList{"--threshold", "99.99"} << "--threshold";
        QTest::newRow("threshold that is no number") << QStringList{"--threshold", "inf"} << "--threshold";
        QTest::newRow("value on a flag") << QStringList{"--crlf=yes"} << "--crlf";
        QTest::newRow("value on --version") << QStringList{"--version=2"} << "--version";
        QTest::newRow("huge whole number") << QStringList{"--first", "99999999999999999999999"} << "--first";
        QTest::newRow("abbreviation shared by three options")
            << QStringList{"--t", "3"} << "--threshold, --time-weight, --threads";
        QTest::newRow("value on an abbreviated flag") << QStringList{"--cr=1"} << "--crlf takes no value";
        QTest::newRow("missing value of an abbreviated option") << QStringList{"--fir"} << "--first needs a value";
        QTest::newRow("unknown short option") << QStringList{"-x"} << "'-x'";
        QTest::newRow("a word that is no option") << QStringList{"40"} << "'40'";
        QTest::newRow("an option after --") << QStringList{"--", "--first", "40"} << "'--first'";
        QTest::newRow("unknown format") << QStringList{"--format", "xml"} << "--format needs one of table, csv, json";
        QTest::newRow("format names are exact")
            << QStringList{"--format=CSV"} << "--format needs one of table, csv, json, not 'CSV'";
        QTest::newRow("empty format") << QStringList{"--format="} << "--format needs one of table, csv, json, not ''";
        QTest::newRow("no results kept") << QStringList{"--best", "0"} << "--best needs a whole number from 1 to 10000";
        QTest::newRow("more results than the list may keep")
            << QStringList{"--best", "10001"} << "--best needs a whole number from 1 to 10000";
        QTest::newRow("empty output name") << QStringList{"--output="} << "--output needs a file name";
    }
    void bad_input_is_refused_with_one_line()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        const TRun run = Scan(arguments);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
        QVERIFY2(run.err.contains(named.toUtf8()), run.err.constData());
    }

    // What the user typed comes back in the message, but never as bytes a
    // terminal acts on, and never longer than a line.
    void refused_arguments_are_shown_escaped_and_cut_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<QByteArray>("message");
        const QByteArray first = "torvel-scan: --first needs a whole number from 4 to 1200, not ";
        const QByteArray sixtyFour(64, '9');
        QTest::newRow("escape sequence that would retitle the terminal")
            << QList<QByteArray>{"--first", "\x1b]0;owned\x07"} << first + "'\\x1B]0;owned\\x07'";
        QTest::newRow("line feed in an unknown option")
            << QList<QByteArray>{"--fi\nrst"} << QByteArray("torvel-scan: unknown option '--fi\\nrst' (see --help)");
        QTest::newRow("tab and carriage return")
            << QList<QByteArray>{"--first", "1\t2\r"} << first + "'1\\t2\\r'";
        QTest::newRow("bytes that are no UTF-8")
            << QList<QByteArray>{"--first", "1\xff\xc3"} << first + "'1\\xFF\\xC3'";
        QTest::newRow("overlong encoding of a slash")
            << QList<QByteArray>{"--first", "\xc0\xaf"} << first + "'\\xC0\\xAF'";
        QTest::newRow("C1 control sequence introducer")
            << QList<QByteArray>{"--first", "\xc2\x9b" "2J"} << first + "'\\u009B2J'";
        QTest::newRow("right-to-left override")
            << QList<QByteArray>{"--first", "12\xe2\x80\xae" "3"} << first + "'12\\u202E3'";
        QTest::newRow("Arabic letter mark, a right-to-left mark of its own")
            << QList<QByteArray>{"--first", "12\xd8\x9c" "3"} << first + "'12\\u061C3'";
        QTest::newRow("invisible tag characters")
            << QList<QByteArray>{"--first", "1\xf3\xa0\x81\x81\xf3\xa0\x80\x81"} << first + "'1\\U000E0041\\U000E0001'";
        QTest::newRow("soft hyphen and interlinear annotation")
            << QList<QByteArray>{"--first", "1\xc2\xad" "2\xef\xbf\xb9"} << first + "'1\\u00AD2\\uFFF9'";
        QTest::newRow("backslash doubled, so an escape is never ambiguous")
            << QList<QByteArray>{"--first", "1\\n"} << first + "'1\\\\n'";
        QTest::newRow("printable UTF-8 shown as it is")
            << QList<QByteArray>{"--first", "zw\xc3\xb6lf"} << first + "'zw\xc3\xb6lf'";
        QTest::newRow("64 characters shown whole") << QList<QByteArray>{"--first", sixtyFour} << first + "'" + sixtyFour + "'";
        QTest::newRow("130,000 characters cut after 64")
            << QList<QByteArray>{"--first", QByteArray(130000, '9')} << first + "'" + sixtyFour + "\xe2\x80\xa6'";
        QTest::newRow("long argument cut between characters, not inside one")
            << QList<QByteArray>{"--first", QByteArray("\xc3\xa4").repeated(100)}
            << first + "'" + QByteArray("\xc3\xa4").repeated(64) + "\xe2\x80\xa6'";
        QTest::newRow("escapes count as one character each")
            << QList<QByteArray>{"--first", QByteArray(100, '\x1b')}
            << first + "'" + QByteArray("\\x1B").repeated(64) + "\xe2\x80\xa6'";
    }
    void refused_arguments_are_shown_escaped_and_cut()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(QByteArray, message);
        const TRun run = ScanRaw(arguments);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, message + "\n");
    }

    void threshold_takes_a_real_number()
    {
        const TRun run = Scan({"--first", "90", "--last", "91", "--threshold", "2500.5"});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.startsWith(Header));
    }

    // Whatever the tool prints, a write error is an error.
    void output_errors_end_with_status_1_and_one_line_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("broken");
        QTest::addColumn<QString>("cause");
        const QStringList table{"--first", "138", "--last", "138"};
        const QStringList help{"--help"};
        QTest::newRow("table to a full disk") << table << int(TBrokenOut::FullDisk) << "No space left on device";
        QTest::newRow("help to a full disk") << help << int(TBrokenOut::FullDisk) << "No space left on device";
        QTest::newRow("version to a full disk") << QStringList{"--version"} << int(TBrokenOut::FullDisk)
                                                << "No space left on device";
        QTest::newRow("table to a closed stdout") << table << int(TBrokenOut::Closed) << "Bad file descriptor";
        QTest::newRow("version to a closed stdout") << QStringList{"--version"} << int(TBrokenOut::Closed)
                                                    << "Bad file descriptor";
        QTest::newRow("help to a closed stdout") << help << int(TBrokenOut::Closed) << "Bad file descriptor";
        QTest::newRow("table cut off part-way by a file size limit") << table << int(TBrokenOut::SizeLimit) << "File too large";
        QTest::newRow("help cut off part-way by a file size limit") << help << int(TBrokenOut::SizeLimit) << "File too large";
        QTest::newRow("table into a pipe nobody reads, SIGPIPE ignored")
            << table << int(TBrokenOut::PipeNobodyReads) << "Broken pipe";
    }
    void output_errors_end_with_status_1_and_one_line()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, broken);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = broken == int(TBrokenOut::SizeLimit) ? dir.filePath("out") : QString();
        const TBrokenRun run = ScanInto(TBrokenOut(broken), arguments, true, file);
        QCOMPARE(run.exit, QProcess::NormalExit);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
        QVERIFY2(run.err.startsWith("torvel-scan: ") && run.err.contains(cause.toUtf8()), run.err.constData());
        if (!file.isEmpty()) {
            // What fitted was written: the first 100 bytes of the whole text.
            QCOMPARE(run.out.size(), 100);
            const QByteArray whole = Scan(arguments).out;
            QCOMPARE(run.out, whole.left(100));
        }
    }

    void a_pipe_nobody_reads_ends_the_tool_by_sigpipe()
    {
        const TBrokenRun run = ScanInto(TBrokenOut::PipeNobodyReads, {"--first", "138", "--last", "138"}, false);
        QCOMPARE(run.exit, QProcess::CrashExit);
        QCOMPARE(run.status, SIGPIPE);
        QCOMPARE(run.err, QByteArray());
    }

    void help_describes_the_options()
    {
        const TRun run = Scan({"--help"});
        QCOMPARE(run.status, 0);
        for (const char* option : {"--first", "--last", "--revs", "--threshold", "--angle-weight",
                                   "--links-weight", "--time-weight", "--cycles-weight", "--best", "--format",
                                   "--output", "--crlf", "--threads"})
            QVERIFY2(run.out.contains(option), option);
    }

    // Help and version end the program before any scan: no table follows.
    void help_and_version_answer_alone_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("startsWith");
        QTest::newRow("-h") << QStringList{"-h"} << QByteArray("Usage: torvel-scan [options]\n");
        QTest::newRow("--help after a setting")
            << QStringList{"--first", "40", "--help"} << QByteArray("Usage: torvel-scan [options]\n");
        QTest::newRow("--version")
            << QStringList{"--version"} << QByteArray("torvel-scan (Torvel Chain Calculator) " TORVEL_VERSION "\n");
        QTest::newRow("--version before a bad option")
            << QStringList{"--version", "--frist"} << QByteArray("torvel-scan (Torvel Chain Calculator) " TORVEL_VERSION "\n");
    }
    void help_and_version_answer_alone()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, startsWith);
        const TRun run = Scan(arguments);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        QVERIFY2(run.out.startsWith(startsWith), run.out.constData());
        QVERIFY(!run.out.contains(Header));
        if (arguments.contains("-h"))
            QCOMPARE(run.out, Scan({"--help"}).out);
    }

    void help_and_version_fail_on_a_full_disk_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("help") << "--help";
        QTest::newRow("version") << "--version";
    }
    void help_and_version_fail_on_a_full_disk()
    {
        QFETCH(QString, option);
        const TRun run = Scan({option}, QStringLiteral("/dev/full"));
        QCOMPARE(run.status, 1);
    }

    // ---- Formats ------------------------------------------------------------------

    // Each format holds the table of the literal reference scan: the table
    // byte for byte, the CSV as its cells without padding, the JSON as the
    // same digits in numbers. One of the settings finds nothing.
    void every_format_holds_the_table_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<TReferenceSettings>("settings");
        TReferenceSettings defaults;
        TReferenceSettings nothing;
        nothing.first = 50;
        nothing.last = 49;
        const QStringList none{"--first", "50", "--last", "49"};
        for (const char* format : {"table", "csv", "json"}) {
            QTest::addRow("%s, default settings", format) << format << QStringList{} << defaults;
            QTest::addRow("%s, no results", format) << format << none << nothing;
        }
    }
    void every_format_holds_the_table()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, arguments);
        QFETCH(TReferenceSettings, settings);
        const QByteArray table = ReferenceTable(settings);
        const QList<QByteArrayList> cells = TrimmedCells(table);
        const TRun run = Scan(QStringList{"--format", format} + arguments);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        const TRun crlf = Scan(QStringList{"--crlf", "--format", format} + arguments);
        QCOMPARE(crlf.out, QByteArray(run.out).replace("\n", "\r\n"));

        if (format == "table") {
            QCOMPARE(run.out, table);
            QCOMPARE(Scan(arguments).out, run.out);  // the default format
        } else if (format == "csv") {
            QByteArray csv;
            for (const QByteArrayList& row : cells)
                csv += row.join(',') + "\n";
            QVERIFY(csv.startsWith("Normal,Twisted,Circle,Loops,Coll Angle x 10^8,Stability Measure\n"));
            QCOMPARE(run.out, csv);
        } else {
            QJsonParseError error{};
            const QJsonDocument json = QJsonDocument::fromJson(run.out, &error);
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
            const QJsonObject root = json.object();
            QCOMPARE(root.keys(), (QStringList{"program", "results", "settings", "version"}));
            QCOMPARE(root["program"].toString(), QString("torvel-scan"));
            QCOMPARE(root["version"].toString(), QString(TORVEL_VERSION));
            QJsonObject expected = DefaultJsonSettings();
            expected["first"] = settings.first;
            expected["last"] = settings.last;
            QCOMPARE(root["settings"].toObject(), expected);
            const QJsonArray results = root["results"].toArray();
            QCOMPARE(results.size(), cells.size() - 1);
            // The numbers' text, in order, is the table's cells' text.
            const QStringList keys{"normal", "twisted", "circle", "loops", "coll_angle", "stability"};
            QByteArrayList written;
            static const QRegularExpression number(R"re("(normal|twisted|circle|loops|coll_angle|stability)": ([^,}\s]+))re");
            for (auto match = number.globalMatch(QString::fromUtf8(run.out)); match.hasNext();)
                written << match.next().captured(2).toUtf8();
            QByteArrayList digits;
            for (qsizetype r = 1; r < cells.size(); ++r) {
                digits += cells[r];
                const QJsonObject result = results[r - 1].toObject();
                QCOMPARE(result.keys().size(), 6);
                for (int c = 0; c < 6; ++c)
                    QCOMPARE(result[keys[c]].toDouble(), cells[r][c].toDouble());
            }
            QCOMPARE(written, digits);
        }
    }

    // The settings that made the table, every real one as the exact decimal
    // value of the extended number the scan used.
    void json_holds_the_settings_of_the_scan()
    {
        const TRun run = Scan({"--format=json", "--first=90", "--last=91", "--revs=100", "--threshold=1000.1",
                               "--angle-weight=0", "--links-weight=3", "--time-weight=4", "--cycles-weight=0",
                               "--best=7", "--threads=2"});
        QCOMPARE(run.status, 0);
        QJsonObject expected = DefaultJsonSettings();
        expected["first"] = 90;
        expected["last"] = 91;
        expected["revs"] = 100;
        // 1000.1 rounded to 64 significant bits: 1000.1 - 2^-54 x 0.4 exactly.
        expected["threshold"] = "1000.09999999999999997779553950749686919152736663818359375";
        expected["angle_weight"] = 0;
        expected["links_weight"] = 3;
        expected["time_weight"] = 4;
        expected["cycles_weight"] = 0;
        expected["best"] = 7;
        QCOMPARE(QJsonDocument::fromJson(run.out).object()["settings"].toObject(), expected);
    }

    // ---- More results than forty ------------------------------------------------

    // The list's capacity takes part in the scan (duplicate test against every
    // item held, eviction from a full list), so --best N must give the table
    // the literal reference scan gives with N places, and the first forty of
    // a longer list are not always the forty-item table.
    void best_keeps_as_many_results_as_the_reference_scan_data()
    {
        QTest::addColumn<TReferenceSettings>("settings");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("best");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("firstFortyDiffer");
        QTest::newRow("1") << CapacityMatters() << CapacityMattersArguments << 1 << 1 << false;
        QTest::newRow("40") << CapacityMatters() << CapacityMattersArguments << 40 << 40 << false;
        QTest::newRow("41") << CapacityMatters() << CapacityMattersArguments << 41 << 41 << false;
        QTest::newRow("1000") << CapacityMatters() << CapacityMattersArguments << 1000 << 1000 << true;
        // A full list of 10000 that still changes: the reference scan drops
        // about 4900 contacts as duplicates of items held and lets about
        // 1200 items go for better ones.
        TReferenceSettings wide;
        wide.first = 4;
        wide.last = 8;
        wide.threshold = 100000;
        wide.angleWeight = 1;
        wide.linksWeight = 1;
        wide.timeWeight = 0;
        wide.cyclesWeight = 0;
        const QStringList wideArguments{"--first", "4", "--last", "8", "--threshold", "100000",
                                        "--angle-weight", "1", "--links-weight", "1",
                                        "--time-weight", "0", "--cycles-weight", "0"};
        QTest::newRow("10000, full and changing") << wide << wideArguments << 10000 << 10000 << false;
    }
    void best_keeps_as_many_results_as_the_reference_scan()
    {
        QFETCH(TReferenceSettings, settings);
        QFETCH(QStringList, arguments);
        QFETCH(int, best);
        QFETCH(int, rows);
        QFETCH(bool, firstFortyDiffer);
        settings.capacity = best;
        const QByteArray expected = ReferenceTable(settings);
        QCOMPARE(expected.count('\n'), rows + 1);
        for (const char* threads : {"1", "2"}) {
            const TRun run = Scan(arguments + QStringList{"--best", QString::number(best), "--threads", threads});
            QCOMPARE(run.status, 0);
            QCOMPARE(run.out, expected);
        }

        settings.capacity = 40;
        const QByteArray forty = ReferenceTable(settings);
        if (best == 40)
            QCOMPARE(Scan(arguments).out, forty);  // the default
        const QByteArray firstForty = expected.left(expected.indexOf('\n') + 1) +
                                      expected.split('\n').mid(1, 40).join('\n') + "\n";
        if (best >= 40)
            QCOMPARE(firstForty != forty, firstFortyDiffer);
    }

    // ---- Writing into a file ----------------------------------------------------

    // --output replaces a regular file as a whole or leaves everything as it
    // was: no partial file, no temporary file left beside it, nothing on
    // stdout, and one line on stderr when it fails.
    void output_file_is_replaced_whole_or_left_alone_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("cause");  // empty: written
        QTest::newRow("a new file") << int(TTarget::NewFile) << "";
        QTest::newRow("an existing file, its mode kept") << int(TTarget::ExistingFile) << "";
        QTest::newRow("a symbolic link: the file it leads to") << int(TTarget::LinkToFile) << "";
        QTest::newRow("a directory") << int(TTarget::Directory) << "Is a directory";
        QTest::newRow("a socket") << int(TTarget::Socket)
                                  << "a socket, not a regular file, a character device or a named pipe";
        QTest::newRow("a new file in a read-only folder")
            << int(TTarget::NewFileInReadOnlyFolder) << "cannot create a file in its folder: Permission denied";
        QTest::newRow("an existing file in a read-only folder")
            << int(TTarget::ExistingFileInReadOnlyFolder) << "cannot create a file in its folder: Permission denied";
        QTest::newRow("a read-only file in a writable folder") << int(TTarget::ReadOnlyFile) << "Permission denied";
        QTest::newRow("a folder that does not exist") << int(TTarget::MissingFolder)
                                               << "cannot create a file in its folder: No such file or directory";
        QTest::newRow("a symbolic link that leads nowhere")
            << int(TTarget::LinkToNothing) << "a symbolic link that leads to no file";
        QTest::newRow("a file size limit stops the write part-way") << int(TTarget::SizeLimit) << "File too large";
    }
    void output_file_is_replaced_whole_or_left_alone()
    {
        QFETCH(int, target);
        QFETCH(QString, cause);
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString dir = temporary.path();
        const QString path = MakeTarget(TTarget(target), dir);
        const QStringList before = Entries(dir);
        const QFileInfo old(path);
        const bool wasFile = old.isFile();
        const QFile::Permissions oldMode = old.permissions();
        const QStringList arguments{"--first", "138", "--last", "140", "--format", "csv", "--output", path};
        const TRun run = Scan(arguments, {}, [target] {
            ::umask(022);
            torvel::test::WithoutPermissionOverrideAfterExec();
            if (target == int(TTarget::SizeLimit)) {
                const rlimit limit{100, 100};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
        });
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(Entries(dir), before + (target == int(TTarget::NewFile) ? QStringList{"out.txt"} : QStringList{}));
        if (cause.isEmpty()) {
            QCOMPARE(run.status, 0);
            QCOMPARE(run.err, QByteArray());
            QFile written(path);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), Scan(arguments.mid(0, 6)).out);
            const QFile::Permissions mode = target == int(TTarget::NewFile)
                                                ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther
                                                : oldMode;
            // Owner, group and others; the "user" bits are the owner's again.
            QCOMPARE(written.permissions() & 0x7077, mode & 0x7077);
            QCOMPARE(QFileInfo(path).isSymLink(), target == int(TTarget::LinkToFile));
            return;
        }
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
        QCOMPARE(QString::fromUtf8(run.err), "torvel-scan: cannot write '" + path + "': " + cause + "\n");
        if (wasFile) {
            QFile kept(path);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), OldContent);
        }
        if (target == int(TTarget::Directory))
            QVERIFY(Entries(path).isEmpty());
    }

    // "-" is standard output; a device or a named pipe is written as a
    // shell's ">" writes it (a pipe's reader awaited); a write error there is
    // status 1 and one line on stderr. Nothing is ever made beside it.
    void output_to_devices_and_pipes_data()
    {
        QTest::addColumn<int>("stream");
        QTest::addColumn<QString>("cause");  // empty: written
        QTest::newRow("-, standard output, no file named -") << int(TStream::Dash) << "";
        QTest::newRow("/dev/stdout, a pipe") << int(TStream::DevStdout) << "";
        QTest::newRow("/dev/null") << int(TStream::DevNull) << "";
        QTest::newRow("a symbolic link to /dev/null, left a link") << int(TStream::LinkToDevNull) << "";
        QTest::newRow("a named pipe with a reader") << int(TStream::PipeWithReader) << "";
        QTest::newRow("a terminal") << int(TStream::Terminal) << "";
        QTest::newRow("/dev/full") << int(TStream::FullDevice) << "No space left on device";
        QTest::newRow("a named pipe whose reader leaves unread") << int(TStream::PipeReaderLeaves) << "Broken pipe";
    }
    void output_to_devices_and_pipes()
    {
        QFETCH(int, stream);
        QFETCH(QString, cause);
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString dir = temporary.path();
        TReferenceSettings settings;
        settings.first = settings.last = 138;
        const QByteArray expected = ReferenceTable(settings);
        QStringList arguments{"--first", "138", "--last", "138"};
        // More than a pipe holds (64 kB): the tool is still writing when the
        // reader goes, whenever it goes.
        const bool leaves = TStream(stream) == TStream::PipeReaderLeaves;
        if (leaves)
            arguments = CapacityMattersArguments + QStringList{"--best", "1000"};
        const QString pipe = dir + "/pipe";
        const QString paths[] = {"-", "/dev/stdout", "/dev/null", dir + "/null", pipe, {}, "/dev/full", pipe};
        QString path = paths[stream];
        TTerminal terminal;
        if (TStream(stream) == TStream::Terminal)
            QVERIFY(!(path = terminal.Name()).isEmpty());
        if (TStream(stream) == TStream::LinkToDevNull)
            QVERIFY(QFile::link("/dev/null", path));
        QByteArray read;
        std::atomic<bool> readerDone = false;
        std::thread reader;
        if (path == pipe) {
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
            reader = std::thread([&] {
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_CLOEXEC);
                char buffer[4096];
                for (ssize_t n; !leaves && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                    read.append(buffer, n);
                ::close(fd);
                readerDone = true;
            });
        }
        const QStringList before = Entries(dir);
        const TRun run = Scan(arguments + QStringList{"--output", path}, {}, {}, dir);
        // A reader the tool never came to is let go by a writer of our own.
        while (reader.joinable() && !readerDone) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            QThread::msleep(10);
        }
        if (reader.joinable())
            reader.join();
        QCOMPARE(Entries(dir), before);
        if (!cause.isEmpty()) {
            QCOMPARE(run.status, 1);
            QCOMPARE(QString::fromUtf8(run.err), "torvel-scan: cannot write '" + path + "': " + cause + "\n");
            return;
        }
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.status, 0);
        const bool toStdout = TStream(stream) == TStream::Dash || TStream(stream) == TStream::DevStdout;
        QCOMPARE(run.out, toStdout ? expected : QByteArray());
        if (TStream(stream) == TStream::PipeWithReader)
            QCOMPARE(read, expected);
        if (TStream(stream) == TStream::Terminal)
            QCOMPARE(terminal.Read(expected.size()), expected);
        if (TStream(stream) == TStream::LinkToDevNull)
            QCOMPARE(QFileInfo(path).symLinkTarget(), QString("/dev/null"));
    }

    // A run killed (by SIGKILL, which no program can put off) while it
    // writes, flushes or names the new file leaves the target as it was and
    // nothing beside it: the new file has no name until it is complete.
    void killed_run_leaves_nothing_behind_data()
    {
        QTest::addColumn<int>("nr");
        QTest::addColumn<bool>("onlyPastStandardStreams");
        QTest::addColumn<bool>("existing");
        for (const bool existing : {false, true}) {
            const char* target = existing ? "an existing file" : "a new file";
            QTest::addRow("%s, killed while writing", target) << int(SYS_write) << true << existing;
            QTest::addRow("%s, killed at the flush to disk", target) << int(SYS_fsync) << false << existing;
            QTest::addRow("%s, killed as the file gets a name", target) << int(SYS_linkat) << false << existing;
        }
    }
    void killed_run_leaves_nothing_behind()
    {
        QFETCH(int, nr);
        QFETCH(bool, onlyPastStandardStreams);
        QFETCH(bool, existing);
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString dir = temporary.path();
        if (!OffersUnnamedFiles(dir))
            QSKIP("the temporary folder's file system makes no unnamed files");
        const QString path = dir + "/out.csv";
        if (existing) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(OldContent) == OldContent.size());
        }
        const QStringList before = Entries(dir);
        const TKilled killed = KillAtSystemCall({"--first", "138", "--last", "140", "--format", "csv", "--output", path},
                                                {nr, onlyPastStandardStreams});
        if (killed == TKilled::NoTracing)
            QSKIP("ptrace is not allowed here");
        QCOMPARE(int(killed), int(TKilled::AtCall));
        QCOMPARE(Entries(dir), before);
        if (existing) {
            QFile kept(path);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), OldContent);
        }
    }

    // Where the folder's file system makes no unnamed files, or the kernel
    // will not link one, the file is still replaced whole, its mode kept,
    // through a named temporary file that is gone afterwards.
    void output_file_without_unnamed_files_data()
    {
        QTest::addColumn<int>("nr");
        QTest::addColumn<int>("argument");
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<int>("error");
        QTest::newRow("unnamed files not offered (EOPNOTSUPP)")
            << int(SYS_openat) << 2 << UnnamedFileBit << EOPNOTSUPP;
        QTest::newRow("unnamed files unknown to the kernel (EISDIR)")
            << int(SYS_openat) << 2 << UnnamedFileBit << EISDIR;
        QTest::newRow("unnamed files refused as invalid (EINVAL)")
            << int(SYS_openat) << 2 << UnnamedFileBit << EINVAL;
        QTest::newRow("an unnamed file that cannot be linked (EPERM)") << int(SYS_linkat) << 0 << 0u << EPERM;
    }
    void output_file_without_unnamed_files()
    {
        QFETCH(int, nr);
        QFETCH(int, argument);
        QFETCH(unsigned, flags);
        QFETCH(int, error);
        const TRefusedCall refused{nr, argument, flags, error};
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString dir = temporary.path();
        const TRefusal holds = RefusalHolds(refused, QFile::encodeName(dir));
        if (holds == TRefusal::NoSeccomp)
            QSKIP("no seccomp filters here");
        QCOMPARE(int(holds), int(TRefusal::Holds));
        const QString path = MakeTarget(TTarget::ExistingFile, dir);
        const QFile::Permissions oldMode = QFileInfo(path).permissions();
        TReferenceSettings settings;
        settings.first = settings.last = 138;
        const TRun run = ScanRefusing({"--first", "138", "--last", "138", "--output", path}, refused);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.status, 0);
        QCOMPARE(Entries(dir), QStringList{"out.txt"});
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), ReferenceTable(settings));
        QCOMPARE(written.permissions(), oldMode);
    }

    // Bad input never reaches the file: not created, not replaced.
    void bad_input_writes_no_file()
    {
        QTemporaryDir dir;
        const QString fresh = dir.filePath("fresh.csv");
        const QString existing = dir.filePath("existing.csv");
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(OldContent) == OldContent.size());
        file.close();
        for (const QString& path : {fresh, existing}) {
            QCOMPARE(Scan({"--output", path, "--format", "xml"}).status, 2);
            QCOMPARE(Scan({"--best", "0", "--output", path}).status, 2);
        }
        QVERIFY(!QFileInfo::exists(fresh));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), OldContent);
        QCOMPARE(Entries(dir.path()), QStringList{"existing.csv"});
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
