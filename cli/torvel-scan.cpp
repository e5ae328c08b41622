// torvel-scan: the scan engine's headless front end for scripts and batch
// runs. It takes the main window's settings as options and prints the results
// table exactly as "Copy to Clipboard" puts it on the clipboard.

#include "ResultTable.h"
#include "TorvelAngleCalc.h"
#include "TorvelVersion.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

const char* const Usage = R"(Usage: torvel-scan [options]

Scans chains of revolving torvels for contacts with a small collision angle
and prints the best forty, ranked by stability measure, as tab-separated text
(header line first).

The options carry the calculator's main window's defaults and ranges.

Options:
  --first N          First Untwisted Chain Length, 4..1200 (30)
  --last N           Last Untwisted Chain Length, 3..2000 (180)
  --revs N           Revolutions Test Count, 100..1000000 (40000)
  --threshold X      Threshold Collision Angle (x10^-8), 100..100000 (1000),
                     a real number with "." as decimal point
  --angle-weight N   weighting factor of the collision angle, 0..4 (2)
  --links-weight N   weighting factor of the links in the untwisted chain, 0..4 (1)
  --time-weight N    weighting factor of the elapsed time between contacts, 0..4 (2)
  --cycles-weight N  weighting factor of the revolutions between contacts, 0..4 (1)
  --threads N        threads for the scan, 1..1024 (default: one per core;
                     the table is the same for every count)
  --crlf             end lines with CR LF instead of LF
  -h, --help         show this text and exit
  --version          show the version and exit

Exit status: 0 on success, 1 when the scan fails or the output cannot be
written, 2 on bad input.
)";

struct TBadInput {
    std::string message;
};

struct TIntegerOption {
    std::string_view name;
    long long low, high;
    std::int32_t value;
};

// Plain digits with an optional sign; anything else is no whole number.
std::optional<long long> ParseWholeNumber(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        if (value > 1'000'000'000'000LL)
            return std::nullopt;  // far beyond every range; stop before overflow
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// A decimal number with "." as decimal point and an optional exponent,
// rounded to the nearest extended value.
std::optional<long double> ParseReal(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    const std::string copy(text);
    errno = 0;
    const long double value = std::strtold(copy.c_str(), nullptr);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string Quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// Every byte the tool prints on stdout goes through here, once, at the end:
// the table, --help, any other text an option prints. A write error of any
// kind (a full disk, a closed stdout, a write that fails part-way, a broken
// pipe when SIGPIPE is ignored) gives one line on stderr naming the cause and
// exit status 1. With SIGPIPE at its default a broken pipe ends the tool as
// it ends any other.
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

}  // namespace

int main(int argc, char** argv)
{
    // The numbers are read and written with "." whatever the user's locale.
    std::setlocale(LC_ALL, "C");

    TIntegerOption first{"--first", 4, 1200, 30};
    TIntegerOption last{"--last", 3, 2000, 180};
    TIntegerOption revs{"--revs", 100, 1000000, 40000};
    TIntegerOption angleWeight{"--angle-weight", 0, 4, 2};
    TIntegerOption linksWeight{"--links-weight", 0, 4, 1};
    TIntegerOption timeWeight{"--time-weight", 0, 4, 2};
    TIntegerOption cyclesWeight{"--cycles-weight", 0, 4, 1};
    TIntegerOption threads{"--threads", 1, 1024, 0};
    TIntegerOption* integers[] = {&first,      &last,        &revs,         &angleWeight,
                                  &linksWeight, &timeWeight, &cyclesWeight, &threads};
    long double threshold = 1000;
    bool crlf = false;

    try {
        for (int i = 1; i < argc; ++i) {
            std::string_view arg = argv[i];
            std::optional<std::string_view> inlineValue;
            if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
            auto valueOf = [&](std::string_view name) -> std::string_view {
                if (inlineValue)
                    return *inlineValue;
                if (i + 1 >= argc)
                    throw TBadInput{std::string(name) + " needs a value"};
                return argv[++i];
            };
            auto noValue = [&] {
                if (inlineValue)
                    throw TBadInput{std::string(arg) + " takes no value"};
            };

            if (arg == "--help" || arg == "-h") {
                noValue();
                return PrintAndClose(Usage);
            }
            if (arg == "--version") {
                noValue();
                return PrintAndClose(torvel::VersionText("torvel-scan"));
            }
            if (arg == "--crlf") {
                noValue();
                crlf = true;
                continue;
            }
            if (arg == "--threshold") {
                const std::string_view text = valueOf(arg);
                const auto value = ParseReal(text);
                if (!value || *value < 100 || *value > 100000)
                    throw TBadInput{"--threshold needs a number from 100 to 100000 (with \".\" as "
                                    "decimal point), not " + Quoted(text)};
                threshold = *value;
                continue;
            }
            bool known = false;
            for (TIntegerOption* option : integers) {
                if (arg != option->name)
                    continue;
                known = true;
                const std::string_view text = valueOf(arg);
                const auto value = ParseWholeNumber(text);
                if (!value || *value < option->low || *value > option->high)
                    throw TBadInput{std::string(option->name) + " needs a whole number from " +
                                    std::to_string(option->low) + " to " +
                                    std::to_string(option->high) + ", not " + Quoted(text)};
                option->value = static_cast<std::int32_t>(*value);
            }
            if (!known)
                throw TBadInput{"unknown option " + Quoted(arg) + " (see --help)"};
        }
    } catch (const TBadInput& bad) {
        std::fprintf(stderr, "torvel-scan: %s\n", bad.message.c_str());
        return 2;
    }

    TTorvelCalc calc;
    calc.SetRevTestCount(revs.value);
    calc.SetStartLoops(first.value);
    calc.SetFinishLoops(last.value);
    calc.SetAngleThreshold(threshold);
    calc.SetMeasureLimit(2000000);
    calc.SetBestCapacity(40);
    calc.SetContactTolerance(0.3L);
    calc.SetLinksWeight(linksWeight.value);
    calc.SetAngleWeight(angleWeight.value);
    calc.SetCyclesWeight(cyclesWeight.value);
    calc.SetTimeWeight(timeWeight.value);
    calc.SetScanThreads(threads.value);

    TBestList list;
    calc.FBestList = &list;
    try {
        calc.Calculate();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "torvel-scan: %s\n", error.what());
        return 1;
    }

    return PrintAndClose(TableText(ResultTableRows(list), crlf ? "\r\n" : "\n"));
}
