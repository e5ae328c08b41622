// Damaged compiled help files, made here byte by byte: each one shows a way
// a help file beside the program can be broken (by a disk error, a partial
// copy or on purpose) that once took the viewer down. Used by the viewer's
// tests, the end-to-end test and as seeds for the help fuzz target.
#pragma once

#include <string>
#include <vector>

namespace DamagedHelp {

struct TCase {
  std::string Name; // also a usable file name
  std::string Bytes;
};

// Every field's help context maps to the one topic of these files.
std::vector<TCase> Cases();

// A small sound help file titled "Sound Help", for comparison and as the
// base of some cases.
std::string SoundFile();

} // namespace DamagedHelp
