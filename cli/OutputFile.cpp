#include "OutputFile.h"

#include "Quoted.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

int PrintAndClose(std::string_view text)
{
    errno = 0;
    int error = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0 ||
        std::ferror(stdout))
        error = errno != 0 ? errno : EIO;
    // Closing reports what a last write may still have kept back.
    if (std::fclose(stdout) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    if (error == 0)
        return 0;
    std::fprintf(stderr, "torvel-scan: cannot write the output: %s\n", std::strerror(error));
    return 1;
}

namespace {

struct TWriteError {
    std::string cause;
};

TWriteError ErrnoError(const char* what = nullptr)
{
    const std::string cause = std::strerror(errno != 0 ? errno : EIO);
    return {what ? std::string(what) + ": " + cause : cause};
}

// A file descriptor, closed when the object goes, unless Close has closed it
// already and reported what closing found.
class TFile {
public:
    explicit TFile(int fd) : FFd(fd) {}
    ~TFile()
    {
        if (FFd >= 0)
            close(FFd);
    }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    int Fd() const { return FFd; }
    void Close()
    {
        const int fd = FFd;
        FFd = -1;
        if (close(fd) != 0)
            throw ErrnoError();
    }

private:
    int FFd;
};

// One signal ignored while the object lives.
class TSignalIgnored {
public:
    explicit TSignalIgnored(int signal) : FSignal(signal)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(FSignal, &ignore, &FBefore);
    }
    ~TSignalIgnored() { sigaction(FSignal, &FBefore, nullptr); }
    TSignalIgnored(const TSignalIgnored&) = delete;
    TSignalIgnored& operator=(const TSignalIgnored&) = delete;

private:
    int FSignal;
    struct sigaction FBefore {};
};

// While a temporary file has a name, the signals that would end the tool
// wait until it is renamed or removed, so that an interrupt leaves no
// temporary file behind.
class TInterruptsHeld {
public:
    TInterruptsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &FBefore);
    }
    ~TInterruptsHeld() { sigprocmask(SIG_SETMASK, &FBefore, nullptr); }
    TInterruptsHeld(const TInterruptsHeld&) = delete;
    TInterruptsHeld& operator=(const TInterruptsHeld&) = delete;

private:
    sigset_t FBefore;
};

// --- What the name is -----------------------------------------------------------

enum class TKind {
    NewFile,      // nothing of that name yet: a regular file is made
    RegularFile,  // replaced as a whole
    Stream,       // a character device or a named pipe: written directly
};

struct TTarget {
    TKind kind;
    // For a regular file reached through a symbolic link, the file it leads
    // to: that is the file replaced, the link stays.
    std::string path;
    struct stat existing {};  // a regular file's, for its mode and owner
};

// The refusal of a kind of file that is not written.
TWriteError Refusal(mode_t mode)
{
    if (S_ISDIR(mode))
        return {std::strerror(EISDIR)};
    const char* kind = S_ISSOCK(mode) ? "a socket" : S_ISBLK(mode) ? "a block device" : "a special file";
    return {std::string(kind) + ", not a regular file, a character device or a named pipe"};
}

TTarget ResolveTarget(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            throw ErrnoError();
        return {TKind::NewFile, path};
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link && stat(path.c_str(), &st) != 0)
        throw errno == ENOENT ? TWriteError{"a symbolic link that leads to no file"} : ErrnoError();
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        return {TKind::Stream, path};
    if (!S_ISREG(st.st_mode))
        throw Refusal(st.st_mode);
    TTarget target{TKind::RegularFile, path, st};
    if (link) {
        const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
        if (!resolved)
            throw ErrnoError();
        target.path = resolved.get();
    }
    // Renaming needs only the folder's permission; the file's own decides,
    // as it would for a redirection.
    if (faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
        throw ErrnoError();
    return target;
}

void WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw ErrnoError();
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// --- A device or a named pipe ---------------------------------------------------

// Opened as a shell's ">" opens it, without truncating (which a device or a
// pipe has no use for) and without becoming the tool's controlling terminal.
void WriteStream(const std::string& path, std::string_view text)
{
    TFile file(open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (file.Fd() < 0)
        throw ErrnoError();
    // The name may have been replaced since it was looked at: what is open
    // decides, and a regular file is never written over in place.
    struct stat st {};
    if (fstat(file.Fd(), &st) != 0)
        throw ErrnoError();
    if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode))
        throw TWriteError{"replaced by another kind of file while it was opened"};
    // The user named the pipe: a reader that goes away is a failed write to
    // report, not a signal that ends the tool in silence.
    const TSignalIgnored brokenPipe(SIGPIPE);
    WriteAll(file.Fd(), text);
    file.Close();
}

// --- A regular file -------------------------------------------------------------

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Permission bits of the new file: the replaced file's, or what creating it
// would have given. Owner and group follow the replaced file where the user
// may set them (root may; others keep their own).
void SetMode(int fd, const TTarget& target)
{
    if (target.kind == TKind::RegularFile) {
        if (fchown(fd, target.existing.st_uid, target.existing.st_gid) != 0) {
            // Not allowed: the file becomes the user's own, as a new one would.
        }
        if (fchmod(fd, target.existing.st_mode & 0777) != 0)
            throw ErrnoError();
        return;
    }
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0)
        throw ErrnoError();
}

// The new file's mode and text, on the disk: a file system may report a full
// disk only when the data reaches it.
void Fill(int fd, const TTarget& target, std::string_view text)
{
    SetMode(fd, target);
    WriteAll(fd, text);
    if (fsync(fd) != 0 && errno != EINVAL)
        throw ErrnoError();
}

// Moves the complete temporary file over the target, or removes it.
void RenameOver(const std::string& temporary, const std::string& target)
{
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        const TWriteError error = ErrnoError();
        unlink(temporary.c_str());
        throw error;
    }
}

// The named way, for file systems without unnamed files: the temporary file
// has its name from the start, and the interrupts wait until it is gone.
void ReplaceThroughNamedFile(const TTarget& target, std::string_view text)
{
    const TInterruptsHeld held;
    std::string temporary = FolderOf(target.path) + "/.torvel-scan-XXXXXX";
    TFile file(mkostemp(temporary.data(), O_CLOEXEC));
    if (file.Fd() < 0)
        throw ErrnoError("cannot create a file in its folder");
    try {
        Fill(file.Fd(), target, text);
        file.Close();
    } catch (...) {
        unlink(temporary.c_str());
        throw;
    }
    RenameOver(temporary, target.path);
}

// A temporary name in the folder that no file is likely to have:
// ".torvel-scan-" and six random letters and digits, as mkostemp makes them.
std::string TemporaryName(const std::string& folder)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) {
        // Too early in the system's start for random bytes: a taken name
        // is only tried again.
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        bits = (std::uint64_t(now.tv_sec) << 32 ^ std::uint64_t(now.tv_nsec) ^ std::uint64_t(getpid()) << 20) *
               0x9E3779B97F4A7C15ull;
    }
    std::string name = folder + "/.torvel-scan-";
    for (int i = 0; i < 6; ++i, bits /= sizeof Letters - 1)
        name += Letters[bits % (sizeof Letters - 1)];
    return name;
}

// An unnamed file in the folder (O_TMPFILE), or none where its file system
// (or an older kernel, with EISDIR) offers no such files.
std::optional<int> OpenUnnamed(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
        return std::nullopt;
    throw ErrnoError("cannot create a file in its folder");
}

// Gives the unnamed file a temporary name in the folder, by way of its link
// in /proc/self/fd; linking the descriptor itself (AT_EMPTY_PATH) needs
// CAP_DAC_READ_SEARCH, so it is only the second try, for a system without
// /proc. Returns the name, or none where neither way is open.
std::optional<std::string> LinkUnnamed(int fd, const std::string& folder)
{
    const std::string byNumber = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(folder);
        if (linkat(AT_FDCWD, byNumber.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno == EEXIST)
            continue;
        if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
            return name;
        if (errno != EEXIST)
            return std::nullopt;
    }
    throw TWriteError{"no free temporary name in its folder"};
}

// The unnamed way: the new file has no name while it is written and flushed,
// so a run that ends then, even by SIGKILL, leaves nothing behind. Once
// complete it gets a temporary name and is at once renamed over the target;
// a run killed between the link and the rename (SIGKILL, a power loss: the
// interrupts wait) is the one way a temporary file can stay behind. Returns
// false, having made nothing, where the folder's file system offers no
// unnamed files or they cannot be linked here.
bool ReplaceThroughUnnamedFile(const TTarget& target, std::string_view text)
{
    const std::string folder = FolderOf(target.path);
    const std::optional<int> fd = OpenUnnamed(folder);
    if (!fd)
        return false;
    TFile file(*fd);
    Fill(file.Fd(), target, text);
    const TInterruptsHeld held;
    const std::optional<std::string> temporary = LinkUnnamed(file.Fd(), folder);
    if (!temporary)
        return false;
    try {
        file.Close();
    } catch (...) {
        unlink(temporary->c_str());
        throw;
    }
    RenameOver(*temporary, target.path);
    return true;
}

void ReplaceRegularFile(const TTarget& target, std::string_view text)
{
    // A file size limit makes the write fail instead of ending the tool.
    const TSignalIgnored sizeLimit(SIGXFSZ);
    if (!ReplaceThroughUnnamedFile(target, text))
        ReplaceThroughNamedFile(target, text);
}

}  // namespace

int WriteOutputFile(const std::string& path, std::string_view text)
{
    try {
        const TTarget target = ResolveTarget(path);
        if (target.kind == TKind::Stream)
            WriteStream(target.path, text);
        else
            ReplaceRegularFile(target, text);
        return 0;
    } catch (const TWriteError& error) {
        std::fprintf(stderr, "torvel-scan: cannot write %s: %s\n", Quoted(path).c_str(), error.cause.c_str());
        return 1;
    }
}
