// The JSON report of one scan: the program and its version, every setting
// the scan ran with, and the results, each value with the digits the table
// prints. torvel-scan prints it (--format json) and the results window saves
// it; both build it here, so the two files cannot differ. Text only: the
// callers write it, and name the version, which the engine does not know.
#pragma once

#include "ResultTable.h"
#include "RunSettings.h"

#include <string>
#include <string_view>

// One JSON object (RFC 8259), lines ended by `lineEnd`:
//   "program" ("torvel-scan", the report's origin and format), "version":
//     strings;
//   "settings": first, last, revs, angle_weight, links_weight, time_weight,
//     cycles_weight and best as whole numbers; threshold, contact_tolerance
//     and measure_limit as the exact decimal value of their extended number,
//     in a string (a JSON reader would round a number to a double);
//   "results": one object per value row of `rows` (row 0 is the header), in
//     its order, with normal, twisted, circle, loops, coll_angle and
//     stability as numbers written with the table's own digits.
std::string JsonReport(const TRunSettings& settings, const TableRows& rows, std::string_view version,
                       std::string_view lineEnd);

// The exact decimal value of a finite extended number: a binary fraction, so
// its expansion ends. No exponent, no trailing zeros after the point.
std::string ExactDecimal(Extended value);
