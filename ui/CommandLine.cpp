#include "CommandLine.h"

#include "TorvelVersion.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace torvel {

const char* const WindowProgramUsage = R"(Usage: torvel-chain-calculator [--help | --version]

Opens the Torvel Chain Calculator: it scans chains of revolving torvels for
contacts with a small collision angle, ranks them by a weighted stability
measure and shows the best forty in a results table that copies to the
clipboard as tab-separated text.

Every setting is made in the window, so the program takes no other arguments
and ignores any it is given. Press F1 in an input field for help on it, or
click "Help" for the help's table of contents. torvel-scan runs the same scan
from the command line.

Options:
  --help     show this text and exit
  --version  show the version and exit
)";

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    std::string text;
    for (int i = 1; i < argc && text.empty(); ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help")
            text = WindowProgramUsage;
        else if (arg == "--version")
            text = VersionText(CommandName);
    }
    if (text.empty())
        return std::nullopt;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        const int error = errno;
        std::fprintf(err, "%s: cannot write to standard output: %s\n", CommandName, std::strerror(error));
        return 1;
    }
    return 0;
}

}  // namespace torvel
