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

// Help files whose container is sound but whose topics or contents once
// froze the window for minutes or flooded its memory: tables nested deep,
// a table of 60 x 60 cells inside three others, 256 tables of 4 x 4 cells
// each inside two others inside one of 16 x 16,
// one enormous word, thousands of style rules over deep nesting, 30,000
// <option>s, 10,000 contents entries with paths 256 folders deep, 10,000
// contents entries each named by a letter with 511 accents, pictures
// named by local paths (in `localFolder`: "picture.png" and "pipe", a named
// pipe, which the caller makes; and /dev/tty), pictures of 5600 x 5600
// pixels, 3,990 spans each in a font of its own with words of four
// scripts, 99,000 characters from every part of Unicode, one picture of
// 4096 x 1024 pixels named 200 times, a 16 x 16 PNG with 60 compressed text
// chunks of 7.9 MB each, a 16 x 16 PNG whose pixel data goes on for 1 GB,
// and a progressive JPEG of 2048 x 2048 pixels with 1,000 scans. Every field's context maps to the one topic.
std::vector<TCase> HostileCases(const std::string& localFolder);

// A small sound help file titled "Sound Help", for comparison and as the
// base of some cases.
std::string SoundFile();

// A sound help file of `topics` topics of `topicBytes` bytes each (and the
// contents, context map and system file), with a directory of as many
// listing chunks as that takes under one index chunk. Every field's context
// maps to the first topic. With 19,990 topics it has nearly as many files
// as the help reader hands back; with 19,990 of 3,356 bytes, nearly as many
// bytes too.
std::string LargeFile(int topics, std::size_t topicBytes, const std::string& title = "Large Help");

} // namespace DamagedHelp
