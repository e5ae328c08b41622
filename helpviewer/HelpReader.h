// Runs the help reader process (TorvelHelpReader) on a compiled help file
// and takes the files it hands back. Whatever the file holds, this returns
// within a few seconds with a bounded amount of memory: the reader runs
// confined and under limits, in a process group of its own that is killed
// as a whole when it overstays (and once it has ended, with whatever it
// left behind), and its output is checked. It blocks while it waits: the
// viewer runs it on a thread of its own (HelpReadJob.h).
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

enum class THelpReadStatus {
  Ok,
  Missing,      // no such file
  NotRegular,   // a folder, a pipe, a device...
  Unreadable,   // the file exists but cannot be opened for reading
  Damaged,      // the reader found it no compiled help file, or a damaged one
  Malformed,    // the reader's answer was not well formed (or longer than any valid one)
  NoReader,     // the reader program cannot be started (or cannot confine itself)
  TimedOut,     // the reader had not finished when its time was up, and was stopped
  ReaderEnded,  // the reader ended before it had answered: killed, crashed, out of
                // processor time, or stopped by someone else
  Cancelled,    // given up on before the reader had answered
};

// Tells one version of a file from another without reading it again.
struct THelpFileIdentity {
  quint64 Device = 0, Inode = 0, Size = 0;
  qint64 ModifiedSeconds = 0, ModifiedNanoseconds = 0;
  bool operator==(const THelpFileIdentity&) const = default;
};

struct THelpReadResult {
  THelpReadStatus Status = THelpReadStatus::Damaged;
  THelpFileIdentity Identity;
  std::vector<std::pair<QString, QByteArray>> Files; // internal path, bytes
};

// Reads `helpFile` with the reader program `reader`. When the file is still
// the very version `knownDamaged` names, the reader is not run again and the
// result is Damaged at once. A byte written to `cancel` (a descriptor to
// watch, or -1) stops the reader at once and makes the result Cancelled.
// Only Damaged is the file's own fault: TimedOut and ReaderEnded say
// nothing about the file, and another reading may well succeed.
THelpReadResult ReadHelpFile(const QString& helpFile, const QString& reader,
                             const std::optional<THelpFileIdentity>& knownDamaged = std::nullopt,
                             int cancel = -1);

// The identity of the file `path` names now (following links), found
// without opening it for reading; nothing when it is missing or is no
// regular file. Takes a few system calls, whatever the file holds.
std::optional<THelpFileIdentity> HelpFileIdentity(const QString& path);

// How long a reading waits for the reader (milliseconds); by default
// HelpReader::WallMilliseconds. Tests shorten it to see a reader overstay.
void SetHelpReaderWallTime(int milliseconds);
int HelpReaderWallTime();

// Checks and unpacks what the reader wrote; nothing when it is not complete
// and well formed.
std::optional<std::vector<std::pair<QString, QByteArray>>> ParseHelpReaderOutput(const QByteArray& output);

// The reader program beside the running executable.
QString DefaultHelpReader();
