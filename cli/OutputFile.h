// Where torvel-scan's text goes: standard output, a device or a pipe written
// as a shell redirection would, or a regular file replaced as a whole.
// Either way the text is written once, at the end, and a write error of any
// kind is one line on stderr and exit status 1.
#pragma once

#include <string>
#include <string_view>

// Writes text to stdout and closes it; returns the exit status (0, or 1 after
// the line on stderr). With SIGPIPE at its default a broken pipe ends the
// tool as it ends any other.
int PrintAndClose(std::string_view text);

// Writes text into the file `path` names and returns the exit status, as
// above. What happens depends on what the name is (a symbolic link counts as
// what it leads to):
// - a character device (/dev/null, a terminal) or a named pipe is opened for
//   writing as a shell redirection opens it (waiting for a pipe's reader) and
//   written directly; a reader that goes away is a write error, not SIGPIPE;
// - a regular file, or no file yet, is replaced as a whole: the text goes
//   into a new file in the same folder, which is renamed over the target once
//   complete, so the target holds either its old content or the whole text.
//   Where the file system allows it, the new file has no name until it is
//   complete, so a run killed while writing leaves nothing behind. A file the
//   user may not write is refused, as a redirection would refuse it; a
//   replaced file keeps its permission bits (and its owner and group where
//   the user may set them), a new one gets 0666 less the umask;
// - a directory, a socket or a block device is refused before anything is
//   made, as is a name in a folder that does not exist.
int WriteOutputFile(const std::string& path, std::string_view text);
