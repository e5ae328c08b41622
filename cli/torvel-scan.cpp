// torvel-scan: the scan engine's headless front end for scripts and batch
// runs. It takes the main window's settings as options and prints the results
// table exactly as "Copy to Clipboard" puts it on the clipboard, or as CSV or
// JSON, on stdout or into a file.

#include "JsonReport.h"
#include "OutputFile.h"
#include "Quoted.h"
#include "CpuFeatures.h"
#include "ResultTable.h"
#include "TorvelAngleCalc.h"
#include "TorvelVersion.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <getopt.h>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const char* const Usage = R"(Usage: torvel-scan [options]

Scans chains of revolving torvels for contacts with a small collision angle
and prints the best forty (or --best N), ranked by stability measure, as
tab-separated text (header line first), as CSV or as JSON.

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
  --best N           results kept, 1..10000 (40); the scan runs with a list of
                     N places, so the first forty of a longer list can differ
                     from the forty of the default (see below)
  --format F         table (the default), csv or json (see below)
  --output FILE      write into FILE instead of standard output ("-" is
                     standard output): a regular file is replaced as a whole,
                     or left as it was on any error; a device (/dev/null, a
                     terminal) or a named pipe is written as ">" would
  --threads N        threads for the scan, 1..1024 (default: one per core;
                     the output is the same for every count)
  --crlf             end lines with CR LF instead of LF
  -h, --help         show this text and exit
  --version          show the version and exit

Formats:
  table  the results window's cells, padded as the window shows them, a TAB
         between cells, as "Copy to Clipboard" copies them
  csv    RFC 4180: a header row with the column names, then the same digits
         without the padding, a comma between cells
  json   one object: "program", "version", "settings" (every setting of the
         scan; the threshold, contact tolerance and measure limit as their
         exact decimal value, in a string) and "results", an array of objects
         with "normal", "twisted", "circle", "loops", "coll_angle" and
         "stability" as numbers with the table's digits

More results than forty: the list takes part in the scan. A contact whose
collision angle lies within 1e-7 of the angle of a result the list holds is
dropped, and a full list gives up its last result for a better one. A longer
list still holds results a shorter one has given up, and these can drop later
contacts, so the first forty of --best 100 are not always the forty of
--best 40.

Exit status: 0 on success, 1 when the scan fails or the output cannot be
written, 2 on bad input.
)";

enum class TFormat { Table, Csv, Json };

// What the command line sets, starting from the main window's defaults (the
// engine's own torvel::TScanSettings is what one chain scan is told).
struct TScanOptions {
    std::int32_t first = 30, last = 180, revs = 40000;
    std::int32_t angleWeight = 2, linksWeight = 1, timeWeight = 2, cyclesWeight = 1;
    std::int32_t best = torvel::FixedBestCapacity;  // the result list's capacity
    std::int32_t threads = 0;  // 0: one per core
    Extended threshold = 1000;
    TFormat format = TFormat::Table;
    std::optional<std::string> output;  // none: stdout
    bool crlf = false;
    // Set by --help and --version: print this instead of scanning.
    std::optional<std::string> answer;
};

struct TBadInput {
    std::string message;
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
std::optional<Extended> ParseReal(std::string_view text)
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
    const Extended value = torvel::ParseExtended(copy.c_str());
    if (!torvel::IsFinite(value))
        return std::nullopt;
    return value;
}

// --- Options ---------------------------------------------------------------------
// One row per option. getopt_long reads the command line from this table, so
// a new option is one row here and one line in Usage.

using TApply = void (*)(TScanOptions& settings, std::string_view name, const char* value);

struct TOption {
    const char* name;  // the long name, without "--"
    int hasValue;      // no_argument or required_argument
    char shortName;    // 0 when there is none
    TApply apply;      // what the option does; `name` is its long form
};

template <std::int32_t TScanOptions::*Field, long long Low, long long High>
void SetWhole(TScanOptions& settings, std::string_view name, const char* text)
{
    const auto value = ParseWholeNumber(text);
    if (!value || *value < Low || *value > High)
        throw TBadInput{std::string(name) + " needs a whole number from " + std::to_string(Low) + " to " +
                        std::to_string(High) + ", not " + Quoted(text)};
    settings.*Field = static_cast<std::int32_t>(*value);
}

void SetThreshold(TScanOptions& settings, std::string_view, const char* text)
{
    const auto value = ParseReal(text);
    if (!value || *value < 100 || *value > 100000)
        throw TBadInput{"--threshold needs a number from 100 to 100000 (with \".\" as decimal point), not " +
                        Quoted(text)};
    settings.threshold = *value;
}

void SetFormat(TScanOptions& settings, std::string_view, const char* text)
{
    static constexpr std::pair<std::string_view, TFormat> Formats[] = {
        {"table", TFormat::Table}, {"csv", TFormat::Csv}, {"json", TFormat::Json}};
    for (const auto& [name, format] : Formats)
        if (name == text) {
            settings.format = format;
            return;
        }
    throw TBadInput{"--format needs one of table, csv, json, not " + Quoted(text)};
}

void SetOutput(TScanOptions& settings, std::string_view, const char* text)
{
    if (*text == '\0')
        throw TBadInput{"--output needs a file name, not ''"};
    // "-" is standard output, as for GNU tools; "./-" names a file "-".
    if (std::string_view(text) == "-")
        settings.output.reset();
    else
        settings.output = text;
}

const TOption Options[] = {
    {"first", required_argument, 0, SetWhole<&TScanOptions::first, 4, 1200>},
    {"last", required_argument, 0, SetWhole<&TScanOptions::last, 3, 2000>},
    {"revs", required_argument, 0, SetWhole<&TScanOptions::revs, 100, 1000000>},
    {"threshold", required_argument, 0, SetThreshold},
    {"angle-weight", required_argument, 0, SetWhole<&TScanOptions::angleWeight, 0, 4>},
    {"links-weight", required_argument, 0, SetWhole<&TScanOptions::linksWeight, 0, 4>},
    {"time-weight", required_argument, 0, SetWhole<&TScanOptions::timeWeight, 0, 4>},
    {"cycles-weight", required_argument, 0, SetWhole<&TScanOptions::cyclesWeight, 0, 4>},
    {"best", required_argument, 0, SetWhole<&TScanOptions::best, 1, 10000>},
    {"format", required_argument, 0, SetFormat},
    {"output", required_argument, 0, SetOutput},
    {"threads", required_argument, 0, SetWhole<&TScanOptions::threads, 1, 1024>},
    {"crlf", no_argument, 0, [](TScanOptions& settings, std::string_view, const char*) { settings.crlf = true; }},
    {"help", no_argument, 'h', [](TScanOptions& settings, std::string_view, const char*) { settings.answer = Usage; }},
    {"version", no_argument, 0,
     [](TScanOptions& settings, std::string_view, const char*) {
         settings.answer = torvel::VersionText("torvel-scan");
     }},
};

// getopt_long reports option i as FirstOptionValue + i, above every
// character a short option could be.
constexpr int FirstOptionValue = 256;

const TOption* OptionOf(int value)
{
    if (value >= FirstOptionValue && value - FirstOptionValue < int(std::size(Options)))
        return &Options[value - FirstOptionValue];
    for (const TOption& option : Options)
        if (option.shortName != 0 && option.shortName == value)
            return &option;
    return nullptr;
}

std::string LongName(const TOption& option)
{
    return std::string("--") + option.name;
}

// What getopt_long refused, as the message says it. `word` is the argument
// it stopped at, `value` the option it recognised there (0 for none).
std::string Refusal(std::string_view word, int value)
{
    if (const TOption* option = OptionOf(value))
        return LongName(*option) + " takes no value";
    if (value != 0)
        return "unknown option " + Quoted(std::string{'-', char(value)}) + " (see --help)";
    const std::string_view name = word.substr(0, word.find('='));
    std::string candidates;
    for (const TOption& option : Options)
        if (LongName(option).starts_with(name))
            candidates += (candidates.empty() ? "" : ", ") + LongName(option);
    if (candidates.find(',') != std::string::npos)
        return "ambiguous option " + Quoted(name) + " (could be " + candidates + ")";
    return "unknown option " + Quoted(name) + " (see --help)";
}

// The command line as GNU tools read it: options in any order, long names
// abbreviated to any unique prefix, values as "--opt value" or "--opt=value",
// "--" ending the options. --help and --version answer at once, whatever
// follows them.
TScanOptions ParseOptions(int argc, char** argv)
{
    std::vector<option> longOptions;
    std::string shortOptions = ":";  // ':' reports a missing value apart
    for (const TOption& each : Options) {
        longOptions.push_back({each.name, each.hasValue, nullptr, FirstOptionValue + int(&each - Options)});
        if (each.shortName != 0)
            shortOptions += std::string(1, each.shortName) + (each.hasValue == required_argument ? ":" : "");
    }
    longOptions.push_back({});
    opterr = 0;  // the messages below replace getopt's own
    TScanOptions settings;
    for (int value; !settings.answer &&
                    (value = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr)) != -1;) {
        if (value == ':')
            throw TBadInput{LongName(*OptionOf(optopt)) + " needs a value"};
        if (value == '?')
            throw TBadInput{Refusal(argv[optind - 1], optopt)};
        const TOption& option = *OptionOf(value);
        option.apply(settings, LongName(option), optarg);
    }
    if (!settings.answer && optind < argc)
        throw TBadInput{"unexpected argument " + Quoted(argv[optind]) + " (see --help)"};
    return settings;
}

// The calculator as the settings set it up, with the main window's three
// fixed settings.
TTorvelCalc Calculator(const TScanOptions& settings)
{
    TTorvelCalc calc;
    calc.SetRevTestCount(settings.revs);
    calc.SetStartLoops(settings.first);
    calc.SetFinishLoops(settings.last);
    calc.SetAngleThreshold(settings.threshold);
    calc.SetMeasureLimit(torvel::FixedMeasureLimit);
    calc.SetBestCapacity(settings.best);
    calc.SetContactTolerance(torvel::FixedContactTolerance);
    calc.SetLinksWeight(settings.linksWeight);
    calc.SetAngleWeight(settings.angleWeight);
    calc.SetCyclesWeight(settings.cyclesWeight);
    calc.SetTimeWeight(settings.timeWeight);
    calc.SetScanThreads(settings.threads);
    return calc;
}

// The text the settings ask for, of the scanned list.
std::string Report(const TScanOptions& settings, const TTorvelCalc& calc, const TBestList& list)
{
    const std::string_view lineEnd = settings.crlf ? "\r\n" : "\n";
    switch (settings.format) {
    case TFormat::Csv:
        return CsvText(ResultTableRows(list), lineEnd);
    case TFormat::Json:
        return JsonReport(RunSettingsOf(calc), ResultTableRows(list), torvel::Version, lineEnd);
    case TFormat::Table:
        break;
    }
    return TableText(ResultTableRows(list), lineEnd);
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything the build's instruction set may run in.
    if (const char* missing = torvel::MissingBaseline()) {
        std::fprintf(stderr, "torvel-scan: %s\n", missing);
        return 1;
    }
    // The numbers are read and written with "." whatever the user's locale.
    std::setlocale(LC_ALL, "C");

    TScanOptions settings;
    try {
        settings = ParseOptions(argc, argv);
    } catch (const TBadInput& bad) {
        std::fprintf(stderr, "torvel-scan: %s\n", bad.message.c_str());
        return 2;
    }
    if (settings.answer)
        return PrintAndClose(*settings.answer);

    TTorvelCalc calc = Calculator(settings);
    TBestList list;
    calc.FBestList = &list;
    try {
        calc.Calculate();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "torvel-scan: %s\n", error.what());
        return 1;
    }
    const std::string text = Report(settings, calc, list);
    return settings.output ? WriteOutputFile(*settings.output, text) : PrintAndClose(text);
}
