// The results table as text: one header row and one row per ranked result,
// exactly as the results window shows it and "Copy to Clipboard" copies it,
// and the same table as CSV. The window and the command-line tool both build
// their texts here, so the two can never drift apart.
#pragma once

#include "Extended.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

class TBestList;

// Fixed-point text of x, right-aligned in `width` characters with `decimals`
// digits after a "." (never the locale's separator). The value is first rounded
// to 18 significant digits and only that digit string is rounded half up at the
// last printed decimal, so a value stored just below a half still rounds up
// when its 18-digit form ends in 5.
std::string FormatFixed(Extended x, int width, int decimals);

inline constexpr int ResultColumnCount = 6;

// Header texts in column order; their trailing spaces keep the right-aligned
// text off the cell's edge.
inline constexpr std::array<std::string_view, ResultColumnCount> ResultHeaders = {
    "Normal  ", "Twisted ", "Circle ", "Loops  ", "Coll Angle x 10^8   ", "Stability Measure   "};

using TableRows = std::vector<std::vector<std::string>>;

// Row 0 holds the headers, row i the results item i - 1 in list order.
TableRows ResultTableRows(const TBestList& list);

// Cells joined by TAB, every line (the last included) ended by `lineEnd`.
std::string TableText(const TableRows& rows, std::string_view lineEnd = "\r\n");

// A cell without the spaces that line the table up: the header's name, or the
// value's digits exactly as the table prints them.
std::string_view TrimmedCell(std::string_view cell);

// One CSV field (RFC 4180): the text as it is, or in double quotes, with each
// quote doubled, when it holds a comma, a quote, a CR or an LF.
std::string CsvField(std::string_view text);

// The table as CSV (RFC 4180): every cell trimmed, fields separated by commas,
// every record (the last included) ended by `lineEnd`. The header row gives
// the plain column names ("Normal", ..., "Stability Measure"), the value rows
// the table's own digits.
std::string CsvText(const TableRows& rows, std::string_view lineEnd = "\n");
