#include "JsonReport.h"


#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keys of the table's columns, in its column order.
constexpr std::string_view ResultKeys[ResultColumnCount] = {"normal", "twisted",    "circle",
                                                            "loops",  "coll_angle", "stability"};

// A string's JSON form: quotes, backslashes and control characters escaped.
std::string JsonString(std::string_view text)
{
    std::string json = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            json += escape;
        } else {
            json += c;
        }
    }
    return json + '"';
}

// Whether a text is a number as JSON writes one:
// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view text)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    const std::size_t start = i;
    const std::size_t whole = digits();
    if (whole == 0 || (whole > 1 && text[start] == '0'))
        return false;
    if (i < text.size() && text[i] == '.' && (++i, digits() == 0))
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == text.size();
}

// A table cell as a JSON number with the table's digits; null for the texts
// the table gives a value that is no finite number ("Nan", "+Inf"), which
// JSON cannot hold and which no accepted setting produces.
std::string JsonNumber(std::string_view cell)
{
    const std::string_view digits = TrimmedCell(cell);
    return IsJsonNumber(digits) ? std::string(digits) : "null";
}

// Cell c of a row; a row the caller built shorter has empty cells there.
std::string_view Cell(const std::vector<std::string>& row, std::size_t c)
{
    return c < row.size() ? std::string_view(row[c]) : std::string_view();
}

std::string SettingsObject(const TRunSettings& settings, std::string_view lineEnd)
{
    const std::vector<std::pair<std::string_view, std::string>> members = {
        {"first", std::to_string(settings.StartLoops)},
        {"last", std::to_string(settings.FinishLoops)},
        {"revs", std::to_string(settings.RevTestCount)},
        {"threshold", JsonString(ExactDecimal(settings.AngleThreshold))},
        {"angle_weight", std::to_string(settings.AngleWeight)},
        {"links_weight", std::to_string(settings.LinksWeight)},
        {"time_weight", std::to_string(settings.TimeWeight)},
        {"cycles_weight", std::to_string(settings.CyclesWeight)},
        {"best", std::to_string(settings.BestCapacity)},
        {"contact_tolerance", JsonString(ExactDecimal(settings.ContactTolerance))},
        {"measure_limit", JsonString(ExactDecimal(settings.MeasureLimit))},
    };
    std::string json = "{";
    for (std::size_t i = 0; i < members.size(); ++i)
        json += std::string(i == 0 ? "" : ",") + std::string(lineEnd) + "    " + JsonString(members[i].first) +
                ": " + members[i].second;
    return json + std::string(lineEnd) + "  }";
}

std::string ResultsArray(const TableRows& rows, std::string_view lineEnd)
{
    if (rows.size() <= 1)
        return "[]";
    std::string json = "[";
    for (std::size_t r = 1; r < rows.size(); ++r) {
        json += std::string(r == 1 ? "" : ",") + std::string(lineEnd) + "    {";
        for (std::size_t c = 0; c < ResultColumnCount; ++c)
            json += std::string(c == 0 ? "" : ", ") + JsonString(ResultKeys[c]) + ": " + JsonNumber(Cell(rows[r], c));
        json += "}";
    }
    return json + std::string(lineEnd) + "  ]";
}

}  // namespace

std::string ExactDecimal(Extended value)
{
    if (!torvel::IsFinite(value))
        return FormatFixed(value, 0, 0);
    return torvel::ExactDecimalDigits(value);
}

std::string JsonReport(const TRunSettings& settings, const TableRows& rows, std::string_view version,
                       std::string_view lineEnd)
{
    const std::string end(lineEnd);
    return "{" + end + "  \"program\": \"torvel-scan\"," + end + "  \"version\": " + JsonString(version) + "," +
           end + "  \"settings\": " + SettingsObject(settings, lineEnd) + "," + end +
           "  \"results\": " + ResultsArray(rows, lineEnd) + end + "}" + end;
}
