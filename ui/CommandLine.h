// The window program's command line. It answers `--help` and `--version` on
// standard output and then ends; everything else on the command line is left
// unread, Qt's own options (-style, -platform, -qwindowtitle, ...) included,
// since every setting of the program is made in its window.
#pragma once

#include <cstdio>
#include <optional>

namespace torvel {

// When the arguments ask for the help text or the version, writes it to
// `out` and returns the exit status (1 when the text could not be written, with
// a line on `err`); otherwise writes nothing and returns no status.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// What the window program prints for `--help`.
extern const char* const WindowProgramUsage;

}  // namespace torvel
