// TorvelHelpReader: reads a compiled help file for the help viewer, in a
// process of its own. chmlib trusts the offsets and sizes in the file it
// reads, so a damaged file can make it divide by zero, follow a null
// pointer, loop for ever or allocate without end. Here that costs only this
// small process, which runs under a processor-time and memory limit; the
// viewer sees it end early and says so. Only its exit statuses for a file
// it cannot read (HelpReaderProtocol.h) are its word that the file is
// damaged, which the viewer keeps until the file changes; a reader that
// crashed or ran out of time is no verdict, and the next request reads the
// file again. Before chmlib sees a byte, the process confines itself
// (HelpReaderConfine.h): from then on it can read the file it was handed,
// write its answer and end, and nothing else, so even a fault that took
// over chmlib could open no file, reach no network and start no process. The viewer starts it with an empty
// environment, in a process group of its own that it kills as a whole.
//
//   TorvelHelpReader < TorvelAngleHelp.chm > files
#include "HelpReaderConfine.h"
#include "HelpReaderProtocol.h"

#include <chm_lib.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVEL_READER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TORVEL_READER_ASAN 1
#endif

#ifdef TORVEL_READER_ASAN
// AddressSanitizer reserves terabytes of address space, so the address
// limit cannot be used in the sanitizer build; its allocator's own limit
// stands in.
extern "C" const char* __asan_default_options() { return "malloc_limit_mb=512:detect_leaks=0"; }
#endif

namespace {

void Limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  setrlimit(resource, &limit);
}

void LimitThisProcess() {
  Limit(RLIMIT_CPU, HelpReader::CpuSeconds, HelpReader::CpuSeconds + 1);
#ifndef TORVEL_READER_ASAN
  Limit(RLIMIT_AS, HelpReader::AddressSpace, HelpReader::AddressSpace);
#endif
  Limit(RLIMIT_CORE, 0, 0);
  Limit(RLIMIT_NOFILE, 16, 16);
}

struct TListing {
  std::vector<chmUnitInfo> Files;
  std::set<std::string> Seen;
  int Status = HelpReader::Ok;
};

// Every file the viewer can use: topics, pictures, style sheets, the
// contents, and the three system files with the title and context map.
// Search indexes ("/$...") and folders are left out.
bool Wanted(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length < 2 || path[0] != '/' || path[length - 1] == '/') return false;
  if (path[1] == '$') return false;
  if (path[1] == '#')
    return std::strcmp(path, "/#SYSTEM") == 0 || std::strcmp(path, "/#IVB") == 0 ||
           std::strcmp(path, "/#STRINGS") == 0;
  return true;
}

int Collect(chmFile*, chmUnitInfo* info, void* context) {
  auto* listing = static_cast<TListing*>(context);
  if (!Wanted(info->path)) return CHM_ENUMERATOR_CONTINUE;
  // A listing chunk that leads back to itself repeats its names for ever.
  if (!listing->Seen.insert(info->path).second) {
    listing->Status = HelpReader::NotHelpFile;
    return CHM_ENUMERATOR_FAILURE;
  }
  if (listing->Files.size() >= HelpReader::MaxFiles) {
    listing->Status = HelpReader::TooLarge;
    return CHM_ENUMERATOR_FAILURE;
  }
  listing->Files.push_back(*info);
  return CHM_ENUMERATOR_CONTINUE;
}

bool WriteAll(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, p, size);
    if (n <= 0) return false;
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

bool WriteU32(std::uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return WriteAll(b, sizeof b);
}

int WriteFiles(chmFile* file, const std::vector<chmUnitInfo>& files) {
  std::uint64_t total = 0;
  for (const chmUnitInfo& info : files) {
    if (info.length > HelpReader::MaxFileSize || (total += info.length) > HelpReader::MaxTotalSize)
      return HelpReader::TooLarge;
  }
  if (!WriteAll(HelpReader::Magic, std::strlen(HelpReader::Magic))) return HelpReader::OutputFailed;
  std::vector<unsigned char> data;
  for (chmUnitInfo info : files) {
    data.assign(info.length, 0);
    if (info.length > 0 &&
        chm_retrieve_object(file, &info, data.data(), 0, LONGINT64(info.length)) != LONGINT64(info.length))
      return HelpReader::Unreadable;
    const std::size_t pathLength = std::strlen(info.path);
    if (pathLength > HelpReader::MaxPathLength) return HelpReader::TooLarge;
    if (!WriteU32(std::uint32_t(pathLength)) || !WriteAll(info.path, pathLength) ||
        !WriteU32(std::uint32_t(data.size())) || !WriteAll(data.data(), data.size()))
      return HelpReader::OutputFailed;
  }
  return WriteU32(HelpReader::EndMark) ? HelpReader::Ok : HelpReader::OutputFailed;
}

int Usage(const char* self, bool asked) {
  std::fprintf(asked ? stdout : stderr,
               "Usage: %s < FILE.chm\n"
               "Writes every file inside a compiled help file to standard output, for the\n"
               "Torvel Chain Calculator's help viewer. Exit status 0 when the whole file was\n"
               "read, 2 when it is no help file or damaged, 3 when the input is not a regular\n"
               "file, 4 when it is too large, 5 when a file inside cannot be read, 6 when\n"
               "the output cannot be written, 7 when it cannot confine itself.\n",
               self);
  return asked ? 0 : HelpReader::Usage;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("TorvelHelpReader 1.0");
    return 0;
  }
  if (argc != 1) return Usage(argv[0], argc == 2 && std::strcmp(argv[1], "--help") == 0);
  // A viewer that stops listening makes writes fail, not the reader die
  // half-way through a message.
  std::signal(SIGPIPE, SIG_IGN);
  LimitThisProcess();
  struct stat input {};
  if (fstat(STDIN_FILENO, &input) != 0 || !S_ISREG(input.st_mode)) return HelpReader::NotRegular;
  // chmlib closes the descriptor it opened, so it gets a copy of its own.
  HelpReader::InputCopy = dup(STDIN_FILENO);
  if (HelpReader::InputCopy < 0) return HelpReader::NotRegular;
  if (!ConfineHelpReader()) return HelpReader::Unconfined;
  // chmlib opens by name; this name is answered with standard input
  // (HelpReaderOpen.cpp), the very file handed in.
  chmFile* file = chm_open(HelpReader::InputName);
  if (file == nullptr) return HelpReader::NotHelpFile;
  TListing listing;
  if (chm_enumerate(file, CHM_ENUMERATE_ALL, Collect, &listing) == 0 && listing.Status == HelpReader::Ok)
    listing.Status = HelpReader::NotHelpFile;
  const int status = listing.Status != HelpReader::Ok ? listing.Status : WriteFiles(file, listing.Files);
  chm_close(file);
  return status;
}
