#include "ResultTable.h"

#include "BestList.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

// The extended value nearest to 10^-m (read as strtold reads it: correctly rounded), cached.
Extended NegativePowerOfTen(int m)
{
    static std::mutex mutex;
    static std::map<int, Extended> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(m);
    if (it != cache.end())
        return it->second;
    char text[16];
    std::snprintf(text, sizeof text, "1e-%d", m);
    const Extended value = torvel::ParseExtended(text);
    cache.emplace(m, value);
    return value;
}

// The rounded digit string of a value a in [1, 16): a carry digit and 18
// digits, the carry being 1 when a x 10^17 reaches 10^18.
struct TDigits {
    int carry = 0;
    std::string digits;  // "0".."9", 18 of them before cutting
};

TDigits DigitString(Extended a)
{
    constexpr std::uint64_t e18 = 1000000000000000000ULL;
    const Extended scaled = a * 1e17L;
    std::uint64_t n = static_cast<std::uint64_t>(torvel::LlRint(scaled));
    TDigits d;
    if (n >= e18) {
        d.carry = 1;
        n -= e18;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%018llu", static_cast<unsigned long long>(n));
    d.digits = text;
    return d;
}

// Keeps n digits (n >= 1), padding with zeros or rounding half up at digit n
// with the carry running as far as the carry digit.
void Cut(TDigits& d, int n)
{
    const int have = static_cast<int>(d.digits.size());
    if (n >= have) {
        d.digits.append(static_cast<std::size_t>(n - have), '0');
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(n)] >= '5';
    d.digits.resize(static_cast<std::size_t>(n));
    if (!up)
        return;
    for (int i = n - 1; i >= 0; --i) {
        char& c = d.digits[static_cast<std::size_t>(i)];
        if (c != '9') {
            ++c;
            return;
        }
        c = '0';
    }
    d.carry += 1;
}

std::string PadLeft(std::string text, int width)
{
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

}  // namespace

std::string FormatFixed(Extended x, int width, int decimals)
{
    width = std::clamp(width, 0, 255);
    decimals = std::clamp(decimals, 0, 216);

    if (torvel::IsNaN(x))
        return PadLeft("Nan", width);
    if (torvel::IsInf(x))
        return PadLeft(x > 0 ? "+Inf" : "-Inf", width);

    const bool negative = torvel::SignBitOf(x);
    Extended a = torvel::Fabs(x);

    // Scale into [1, 16) by powers of ten estimated from the binary exponent
    // (19728 / 65536 is just below log10 2, so the estimate never overshoots).
    int k = 0;
    if (a >= 10) {
        for (;;) {
            const int e = torvel::ILogB(a);
            const int m = static_cast<int>((static_cast<std::int64_t>(e) * 19728) >> 16);
            if (m == 0)
                break;
            a = a * NegativePowerOfTen(m);
            k += m;
        }
    }

    if (k > 35) {
        const int significant = std::clamp(width - 8, 2, 18);
        TDigits d = DigitString(a);
        Cut(d, significant);
        std::string text = negative ? "-" : " ";
        if (d.carry == 1) {
            text += '1';
            text += '.';
            text += d.digits.substr(0, static_cast<std::size_t>(significant - 1));
        } else {
            text += d.digits[0];
            text += '.';
            text += d.digits.substr(1, static_cast<std::size_t>(significant - 1));
        }
        char exponent[16];
        std::snprintf(exponent, sizeof exponent, "E+%04d", d.carry == 1 ? k + 1 : k);
        text += exponent;
        return PadLeft(text, width);
    }

    TDigits d = DigitString(a);
    Cut(d, k + 1 + decimals);
    std::string text = negative ? "-" : "";
    if (d.carry == 1)
        text += '1';
    text.append(d.digits, 0, static_cast<std::size_t>(k + 1));
    if (decimals > 0) {
        text += '.';
        text.append(d.digits, static_cast<std::size_t>(k + 1), static_cast<std::size_t>(decimals));
    }
    return PadLeft(text, width);
}

namespace {

struct TColumn {
    Extended TBestItem::*field;
    int width;
    int decimals;
};

// Column order of the table; Circle comes before Loops here although the
// record holds them the other way round.
constexpr TColumn Columns[ResultColumnCount] = {
    {&TBestItem::Normal, 6, 0},     {&TBestItem::Twisted, 6, 0},
    {&TBestItem::Circle, 8, 0},     {&TBestItem::Loops, 8, 0},
    {&TBestItem::CollAngle, 20, 12}, {&TBestItem::Stability, 18, 4},
};

}  // namespace

TableRows ResultTableRows(const TBestList& list)
{
    TableRows rows;
    rows.reserve(static_cast<std::size_t>(list.Count()) + 1);
    rows.emplace_back(ResultHeaders.begin(), ResultHeaders.end());
    for (int i = 0; i < list.Count(); ++i) {
        const TBestItem& item = list.Items(i);
        std::vector<std::string> row;
        row.reserve(ResultColumnCount);
        for (const TColumn& column : Columns)
            row.push_back(FormatFixed(item.*column.field, column.width, column.decimals) + "  ");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string TableText(const TableRows& rows, std::string_view lineEnd)
{
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                text += '\t';
            text += row[c];
        }
        text += lineEnd;
    }
    return text;
}

std::string_view TrimmedCell(std::string_view cell)
{
    const std::size_t first = cell.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return cell.substr(first, cell.find_last_not_of(' ') - first + 1);
}

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string CsvText(const TableRows& rows, std::string_view lineEnd)
{
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                text += ',';
            text += CsvField(TrimmedCell(row[c]));
        }
        text += lineEnd;
    }
    return text;
}
