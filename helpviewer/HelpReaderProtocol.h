// What the help reader process (TorvelHelpReader) hands the viewer, and the
// limits it keeps. The reader opens the compiled help file it is given on
// standard input and writes every file inside to standard output:
//
//   "TorvelHelpFiles 1\n"
//   per file: u32 path length, path (UTF-8, starts with "/"), u32 data length, data
//   u32 0xFFFFFFFF                       (the end; nothing follows)
//
// numbers little-endian. Its exit status says why it stopped early.
#pragma once

#include <cstdint>

namespace HelpReader {

inline constexpr char Magic[] = "TorvelHelpFiles 1\n";
inline constexpr std::uint32_t EndMark = 0xFFFFFFFFu;

// A help file is a few dozen topics of a few kilobytes each; these leave a
// wide margin and still keep a damaged file from costing the viewer more
// than a little memory.
inline constexpr std::uint32_t MaxFiles = 20000;
inline constexpr std::uint32_t MaxPathLength = 1024;
inline constexpr std::uint64_t MaxFileSize = 16u << 20;
inline constexpr std::uint64_t MaxTotalSize = 64u << 20;

// The name the reader gives chmlib for the help file on its standard input
// (see HelpReaderOpen.cpp); no such file is ever looked for on disk.
inline constexpr char InputName[] = "<help file on standard input>";
// The descriptor open() hands chmlib for that name (in the reader only).
extern int InputCopy;

// Limits of the reader process: processor time (seconds) and address space.
// A valid help file within the limits above needs at most 0.7 s of
// processor time and 4.1 s from start to end on a busy 2-core machine (see
// the README); the limits leave room beyond that, so that only a reader in
// trouble meets them.
inline constexpr unsigned CpuSeconds = 4;
inline constexpr std::uint64_t AddressSpace = 512u << 20;
// How long the viewer waits for the reader at most (milliseconds).
inline constexpr int WallMilliseconds = 15000;

enum ExitStatus : int {
  Ok = 0,
  Usage = 1,
  NotHelpFile = 2,   // the container cannot be opened or its directory is broken
  NotRegular = 3,    // standard input is no regular file
  TooLarge = 4,      // more files or bytes than the limits above
  Unreadable = 5,    // a file inside cannot be read back in full
  OutputFailed = 6,  // standard output could not be written
  Unconfined = 7,    // the system-call filter could not be installed
};

} // namespace HelpReader
