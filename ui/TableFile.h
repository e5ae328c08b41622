// A results table saved as a file: CSV, tab-separated text or the JSON
// report with the settings of its scan, exactly as torvel-scan prints them
// (--format csv, --format table, --format json), written whole or not at all.
#pragma once

#include <QString>

#include <stdexcept>

#include "ResultTable.h"
#include "RunSettings.h"

enum class TTableFileFormat { Csv, TabSeparated, Json };

// Raised when the table cannot be saved; the message names the file and the
// cause in one line.
class ETableFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file's bytes, each with LF line ends: the engine's CSV, the clipboard's
// cells and tabs, or the JSON report of the rows and the settings they came
// from (which only the report holds).
QByteArray TableFileText(const TableRows& rows, const TRunSettings& settings, TTableFileFormat format);

// The extension a file of the format gets when its name has none.
QString TableFileSuffix(TTableFileFormat format);

// Writes the table to path through a temporary file that replaces the target
// only once it is complete (QSaveFile), so a full disk or a refused write
// leaves the target as it was. Only a regular file is replaced: a directory,
// a device or a pipe is refused before anything is made. Throws
// ETableFileError.
void WriteTableFile(const QString& path, const TableRows& rows, const TRunSettings& settings,
                    TTableFileFormat format);
