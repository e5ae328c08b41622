#include "DamagedHelp.h"

#include "ChmWriter.h"
#include "HelpTopicMap.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace DamagedHelp {
namespace {

constexpr std::uint32_t kChunk = 0x1000;

void U16(std::string& out, std::uint32_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}
void U32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
void U64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
void EncInt(std::string& out, std::uint64_t v) {
  std::string groups;
  do {
    groups.insert(groups.begin(), char(v & 0x7F));
    v >>= 7;
  } while (v != 0);
  for (std::size_t i = 0; i + 1 < groups.size(); ++i) groups[i] = char(groups[i] | 0x80);
  out += groups;
}

struct TEntry {
  std::string Name;
  int Section = 0;
  std::uint64_t Offset = 0, Length = 0;
};

// A container laid out like the help compiler's, but with every directory
// field under the caller's control.
struct TRawFile {
  std::vector<TEntry> Entries; // sorted by the caller, case-insensitively
  std::string Section0;
  std::int32_t ListingNext = -1;   // the listing chunk's "next chunk"
  bool IndexToItself = false;      // adds an index chunk whose one entry is itself

  std::uint64_t Add(const std::string& name, const std::string& data) {
    Entries.push_back({name, 0, Section0.size(), data.size()});
    Section0 += data;
    return Entries.back().Offset;
  }

  // The listing chunks: as many as the entries need, each linked to the
  // next (the last to ListingNext); with the first name of each.
  std::vector<std::pair<std::string, std::string>> Listings() const {
    std::vector<std::string> lists(1), firsts(1);
    std::vector<std::uint32_t> counts(1, 0);
    for (const TEntry& e : Entries) {
      std::string entry;
      EncInt(entry, e.Name.size());
      entry += e.Name;
      EncInt(entry, std::uint64_t(e.Section));
      EncInt(entry, e.Offset);
      EncInt(entry, e.Length);
      if (lists.back().size() + entry.size() > kChunk - 0x14 - 2 && counts.back() > 0) {
        lists.emplace_back();
        firsts.emplace_back();
        counts.push_back(0);
      }
      if (counts.back() == 0) firsts.back() = e.Name;
      lists.back() += entry;
      ++counts.back();
    }
    std::vector<std::pair<std::string, std::string>> chunks;
    for (std::size_t i = 0; i < lists.size(); ++i) {
      std::string pmgl = "PMGL";
      U32(pmgl, std::uint32_t(kChunk - 0x14 - lists[i].size()));
      U32(pmgl, 0);
      U32(pmgl, i == 0 ? 0xFFFFFFFF : std::uint32_t(i - 1));
      U32(pmgl, i + 1 < lists.size() ? std::uint32_t(i + 1) : std::uint32_t(ListingNext));
      pmgl += lists[i];
      pmgl.resize(kChunk - 2, '\0');
      U16(pmgl, counts[i]);
      chunks.emplace_back(std::move(pmgl), firsts[i]);
    }
    return chunks;
  }

  // An index chunk over several listing chunks: the first name of each.
  static std::string IndexOver(const std::vector<std::pair<std::string, std::string>>& listings) {
    std::string entries;
    for (std::size_t i = 0; i < listings.size(); ++i) {
      EncInt(entries, listings[i].second.size());
      entries += listings[i].second;
      EncInt(entries, i);
    }
    std::string pmgi = "PMGI";
    U32(pmgi, std::uint32_t(kChunk - 8 - entries.size()));
    pmgi += entries;
    pmgi.resize(kChunk - 2, '\0');
    U16(pmgi, std::uint32_t(listings.size()));
    return pmgi;
  }

  std::string Serialize() const {
    const auto listings = Listings();
    const std::uint32_t count = std::uint32_t(listings.size());
    std::string chunks;
    for (const auto& [chunk, first] : listings) chunks += chunk;
    const bool indexed = IndexToItself || count > 1;
    if (IndexToItself) {
      std::string entry;
      EncInt(entry, 1);
      entry += "#";
      EncInt(entry, 1); // chunk 1: this very index chunk
      std::string pmgi = "PMGI";
      U32(pmgi, std::uint32_t(kChunk - 8 - entry.size()));
      pmgi += entry;
      pmgi.resize(kChunk - 2, '\0');
      U16(pmgi, 1);
      chunks += pmgi;
    } else if (count > 1) {
      chunks += IndexOver(listings);
    }
    std::string itsp = "ITSP";
    U32(itsp, 1);
    U32(itsp, 0x54);
    U32(itsp, 0x0A);
    U32(itsp, kChunk);
    U32(itsp, 2);
    U32(itsp, indexed ? 2 : 1);                // index depth
    U32(itsp, indexed ? count : 0xFFFFFFFF);   // index root: the chunk after the listings
    U32(itsp, 0);                              // first listing chunk
    U32(itsp, count - 1);                      // last listing chunk
    U32(itsp, 0xFFFFFFFF);
    U32(itsp, indexed ? count + 1 : count);    // chunks in all
    U32(itsp, 0x409);
    itsp.append(16, '\x6A');
    U32(itsp, 0x54);
    for (int i = 0; i < 3; ++i) U32(itsp, 0xFFFFFFFF);
    itsp += chunks;

    const std::uint64_t directory = 0x60 + 0x18;
    const std::uint64_t content = directory + itsp.size();
    std::string out = "ITSF";
    U32(out, 3);
    U32(out, 0x60);
    U32(out, 1);
    U32(out, 0);
    U32(out, 0x409);
    out.append(32, '\x10');
    U64(out, 0x60);
    U64(out, 0x18);
    U64(out, directory);
    U64(out, itsp.size());
    U64(out, content);
    U32(out, 0x01FE);
    U32(out, 0);
    U64(out, content + Section0.size());
    U32(out, 0);
    U32(out, 0);
    return out + itsp + Section0;
  }
};

std::string Page(const std::string& title, const std::string& body) {
  return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

std::vector<ChmWriter::TContextTarget> EveryField(const std::string& target);

// /#IVB mapping every field to the first string of /#STRINGS after the
// empty one (at offset 1).
std::string MakeIvb() {
  std::string pairs;
  for (const auto& entry : EveryField("")) {
    U32(pairs, entry.Context);
    U32(pairs, 1);
  }
  std::string ivb;
  U32(ivb, std::uint32_t(pairs.size()));
  return ivb + pairs;
}

std::vector<ChmWriter::TContextTarget> EveryField(const std::string& target) {
  std::vector<ChmWriter::TContextTarget> map;
  for (int context : {HelpTopicMap::IDH_FIRST_UNTWISTED_CHAIN_LENGTH, HelpTopicMap::IDH_LAST_UNTWISTED_CHAIN_LENGTH,
                      HelpTopicMap::IDH_REVOLUTIONS_TEST_COUNT, HelpTopicMap::IDH_THRESHOLD_COLLISION_ANGLE,
                      HelpTopicMap::IDH_LINKS_IN_UNTWISTED_CHAIN, HelpTopicMap::IDH_COLLISION_ANGLE,
                      HelpTopicMap::IDH_ELAPSED_TIME_BETWEEN_CONTACT,
                      HelpTopicMap::IDH_TORVEL_REVOLUTIONS_BETWEEN_CONTACT})
    map.push_back({std::uint32_t(context), target});
  return map;
}

// A help file from the compiler's writer: one topic, contents, context map,
// and any further files.
std::string Compiled(const std::string& topic, const std::string& contents, const std::string& target,
                     const std::string& title = "Damaged",
                     const std::vector<std::pair<std::string, std::string>>& more = {}) {
  ChmWriter::TChmArchive archive;
  for (const auto& [name, data] : more) archive.AddFile(name, data);
  archive.AddFile("/topic.html", topic);
  archive.AddFile("/toc.hhc", contents);
  archive.AddFile("/#SYSTEM", ChmWriter::MakeSystemFile("toc.hhc", "topic.html", title, 0x409));
  const auto [ivb, strings] = ChmWriter::MakeContextMap(EveryField(target));
  archive.AddFile("/#IVB", ivb);
  archive.AddFile("/#STRINGS", strings);
  return archive.Serialize();
}

std::string Contents(const std::string& lists) { return "<html><body>" + lists + "</body></html>"; }
std::string Item(const std::string& name, const std::string& local) {
  return "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"" + name +
         "\"><param name=\"Local\" value=\"" + local + "\"></object>";
}

// The LZX control data and reset table of a compressed section; the
// arguments are the fields a damaged file gets wrong.
std::string ControlData(std::uint32_t windowSize, std::uint32_t windowsPerReset) {
  std::string out;
  U32(out, 6);
  out += "LZXC";
  U32(out, 2);          // version 2: sizes in units of 0x8000 bytes
  U32(out, std::max<std::uint32_t>(windowSize, 2)); // reset interval: one window
  U32(out, windowSize);
  U32(out, windowsPerReset);
  U32(out, 0);
  return out;
}
std::string ResetTable(std::uint64_t blockLength) {
  std::string out;
  U32(out, 2);          // version
  U32(out, 1);          // one block
  U32(out, 8);
  U32(out, 0x28);       // where the block offsets start
  U64(out, 0x8000);     // uncompressed length
  U64(out, 64);         // compressed length
  U64(out, blockLength);
  U64(out, 0);          // block 0 at offset 0
  return out;
}

// A file whose topic lies in the compressed section, with the given LZX
// parameters.
std::string Compressed(std::uint32_t windowSize, std::uint32_t windowsPerReset, std::uint64_t blockLength) {
  TRawFile file;
  const std::string storage = "::DataSpace/Storage/MSCompressed/";
  file.Add("/", "");
  file.Entries.push_back({"/topic.html", 1, 0, 200});
  file.Add(storage + "Content", std::string(64, '\0'));
  file.Add(storage + "ControlData", ControlData(windowSize, windowsPerReset));
  file.Add(storage + "Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable",
           ResetTable(blockLength));
  return file.Serialize();
}

// A sound directory of a few small files, with the listing or index fields
// given by `damage`.
template <class Damage>
std::string Directory(Damage damage) {
  TRawFile file;
  file.Add("/", "");
  file.Add("/#SYSTEM", ChmWriter::MakeSystemFile("", "topic.html", "Damaged", 0x409));
  file.Add("/a.html", Page("A", "<p>a</p>"));
  file.Add("/b.html", Page("B", "<p>b</p>"));
  file.Add("/topic.html", Page("Topic", "<p>topic</p>"));
  damage(file);
  return file.Serialize();
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * std::size_t(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::uint32_t Crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void BigEndian32(std::string& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

void PngChunk(std::string& out, const char* type, const std::string& data) {
  BigEndian32(out, std::uint32_t(data.size()));
  const std::string typed = type + data;
  out += typed;
  BigEndian32(out, Crc32(typed));
}

// A black picture of `width` x `height` pixels, RGB or (`alpha`) RGBA,
// with `beforeData` chunks ahead of its pixel data: a small file (its rows
// of zeros compress to almost nothing) that decodes to four bytes a pixel.
std::string BlackPng(std::uint32_t width, std::uint32_t height, bool alpha = false, const std::string& beforeData = {}) {
  std::string header;
  BigEndian32(header, width);
  BigEndian32(header, height);
  // 8 bits, RGB or RGBA, deflate, no filter, not interlaced
  header += std::string(alpha ? "\x08\x06\x00\x00\x00" : "\x08\x02\x00\x00\x00", 5);
  const QByteArray rows(qsizetype(height) * (1 + (alpha ? 4 : 3) * qsizetype(width)), '\0');
  const QByteArray zlib = qCompress(rows, 9).mid(4); // without Qt's own length prefix
  std::string png = "\x89PNG\r\n\x1a\n";
  PngChunk(png, "IHDR", header);
  png += beforeData;
  PngChunk(png, "IDAT", std::string(zlib.constData(), std::size_t(zlib.size())));
  PngChunk(png, "IEND", "");
  return png;
}

// `count` compressed text chunks of 7.9 MB of text each, 7.7 KB in the file.
std::string CompressedTextChunks(int count) {
  const QByteArray zlib = qCompress(QByteArray(7900000, 'A'), 9).mid(4);
  std::string chunks;
  for (int i = 0; i < count; ++i) {
    std::string text = std::to_string(i); // keyword, its end and the compression method
    text.insert(text.begin(), 'k');
    text.append(2, '\0');
    text.append(zlib.constData(), std::size_t(zlib.size()));
    PngChunk(chunks, "zTXt", text);
  }
  return chunks;
}

// Deflate data, least significant bit first; Huffman codes go most
// significant bit first.
struct TDeflateBits {
  std::string Out;
  unsigned Byte = 0;
  int Count = 0;
  void Put(unsigned value, int bits) {
    for (int i = 0; i < bits; ++i) {
      Byte |= ((value >> i) & 1u) << Count;
      if (++Count < 8) continue;
      Out.push_back(char(Byte));
      Byte = 0;
      Count = 0;
    }
  }
  void Code(unsigned code, int bits) {
    for (int i = bits - 1; i >= 0; --i) Put((code >> i) & 1u, 1);
  }
  // A block of the fixed codes: `literal` zero bytes first, then `copies`
  // copies of the 258 bytes before (length 285, 8 bits, distance 1, 5 bits).
  void FixedBlock(bool last, int literal, int copies) {
    Put(last ? 1 : 0, 1);
    Put(1, 2);
    for (int i = 0; i < literal; ++i) Code(0x30, 8);
    for (int i = 0; i < copies; ++i) {
      Code(0xC5, 8);
      Code(0, 5);
    }
    Code(0, 7); // end of block
  }
};

// A zlib stream of `blocks` times 2 MB of zero bytes (and a few more) in
// 13 KB each: deflate blocks of 8,190 copies of the 258 bytes before, each
// block a whole number of bytes long, so one block's bytes are repeated.
std::string ZerosDeflated(int blocks) {
  TDeflateBits first;
  first.FixedBlock(false, 1, 6); // 96 bits
  TDeflateBits middle;
  middle.FixedBlock(false, 0, 8190); // 106,480 bits
  TDeflateBits last;
  last.FixedBlock(true, 0, 0);
  last.Put(0, 6);
  std::string zlib = "\x78\x01" + first.Out + Repeat(middle.Out, blocks) + last.Out;
  zlib.append(4, '\0'); // no checksum: nothing reads that far
  return zlib;
}

// A 16 x 16 black RGBA PNG whose pixel data goes on for 1 GB after its rows.
std::string PngOfAGigabyte() {
  std::string header;
  BigEndian32(header, 16);
  BigEndian32(header, 16);
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n";
  PngChunk(png, "IHDR", header);
  PngChunk(png, "IDAT", ZerosDeflated(512));
  PngChunk(png, "IEND", "");
  return png;
}

// Bits of entropy-coded JPEG data, most significant first, a 0xFF byte
// followed by the 0 that tells it from a marker.
struct TJpegBits {
  std::string Out;
  unsigned Byte = 0;
  int Count = 0;
  void Put(unsigned value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      Byte = (Byte << 1) | ((value >> i) & 1u);
      if (++Count < 8) continue;
      Out.push_back(char(Byte));
      if (Byte == 0xFF) Out.push_back('\0');
      Byte = 0;
      Count = 0;
    }
  }
  std::string Flush() {
    while (Count != 0) Put(1, 1);
    return Out;
  }
};

std::string JpegSegment(unsigned marker, const std::string& data) {
  std::string out{'\xFF', char(marker), char((data.size() + 2) >> 8), char((data.size() + 2) & 0xFF)};
  out += data;
  return out;
}

// A grey progressive JPEG of `side` x `side` pixels whose first scan sets
// every block's DC to zero, followed by `refinements` AC scans of the whole
// picture, each a few bytes of runs of empty blocks: every scan costs the
// decoder a pass over every block, and takes next to nothing in the file.
std::string ProgressiveJpeg(unsigned side, int refinements) {
  const unsigned blocks = ((side + 7) / 8) * ((side + 7) / 8);
  std::string frame{'\x08'};
  for (unsigned v : {side, side}) frame += {char(v >> 8), char(v & 0xFF)};
  frame += std::string("\x01\x01\x11\x00", 4); // one component, no subsampling, table 0
  std::string quantisers(65, '\x01');
  quantisers[0] = '\0';
  std::string out{'\xFF', '\xD8'};
  out += JpegSegment(0xDB, quantisers);
  out += JpegSegment(0xC2, frame);
  // DC table 0: one code "0" for category 0; AC table 0: one code "0" for
  // a run of 2^14 + (14 bits) empty blocks.
  std::string table(18, '\0');
  table[1] = '\x01';
  out += JpegSegment(0xC4, table);
  table[0] = '\x10';
  table[17] = '\xE0';
  out += JpegSegment(0xC4, table);
  TJpegBits dc;
  for (unsigned i = 0; i < blocks; ++i) dc.Put(0, 1);
  out += JpegSegment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6));
  out += dc.Flush();
  TJpegBits ac;
  for (unsigned left = blocks; left > 0;) {
    const unsigned run = std::min(left, 32767u);
    ac.Put(0, 1);
    ac.Put(run - 16384, 14);
    left -= run;
  }
  std::string scan = JpegSegment(0xDA, std::string("\x01\x01\x00\x01\x3F\x10", 6));
  scan += ac.Flush();
  out += Repeat(scan, refinements);
  out += "\xFF\xD9";
  return out;
}

std::string Pictures(int count, std::vector<std::pair<std::string, std::string>>* files) {
  const std::string png = BlackPng(5600, 5600);
  std::string body = "<p>";
  for (int i = 0; i < count; ++i) {
    const std::string name = "pictures/p" + std::to_string(i) + ".png";
    files->emplace_back("/" + name, png);
    body += "<img src=\"" + name + "\"> ";
  }
  return body + "</p>";
}

// Contents of 10,000 entries, each naming a path 256 folders deep that is
// not in the file, beside one stored path 256 components deep (as long as
// chmlib's names may be).
std::string DeepContents() {
  TRawFile file;
  const std::string deep = Repeat("a/", 255);
  std::string items;
  for (int i = 0; i < 10000; ++i) items += Item("Entry", deep + "a/missing" + std::to_string(i) + ".html");
  file.Add("/", "");
  file.Add("/#IVB", MakeIvb());
  file.Add("/#STRINGS", std::string(1, '\0') + "topic.html" + std::string(1, '\0'));
  file.Add("/#SYSTEM", ChmWriter::MakeSystemFile("toc.hhc", "topic.html", "Deep", 0x409));
  file.Add("/" + deep + "t", Page("Deep", "<p>deep</p>"));
  file.Add("/toc.hhc", Contents("<ul>" + items + "</ul>"));
  file.Add("/topic.html", Page("Topic", "<p>topic</p>"));
  return file.Serialize();
}

void Utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// 3,990 spans, each in a font of its own (one of the common families, a
// size with a fraction of a point, a weight and a style), each with words
// of four scripts: every span made the text engine search the system's
// fonts for each script again.
std::string FontsEachTheirOwn() {
  static const char* const families[] = {
      "Tahoma", "Verdana", "Arial", "Helvetica", "Times New Roman", "Times", "Courier New", "Courier",
      "Georgia", "Trebuchet MS", "Segoe UI", "MS Sans Serif", "Microsoft Sans Serif", "Lucida Console",
      "Consolas", "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans", "Liberation Serif",
      "Liberation Mono", "sans-serif", "serif", "monospace"};
  static const char* const words[] = {
      "Latin \u00e9t\u00e9", "\u03a9\u03bb\u03c6\u03b1", "\u0416\u0438\u0437\u043d\u044c", "\u05d0\u05d1\u05d2",
      "\u0639\u0631\u0628\u064a", "\u0939\u093f\u0928\u094d\u0926\u0940", "\u0e44\u0e17\u0e22", "\u4e2d\u6587\u5b57",
      "\ud55c\uad6d\uc5b4", "\u10e5\u10d0\u10e0", "\u0531\u0532\u0533", "\u1200\u1201\u1202", "\u0995\u09be\u0982",
      "\u0b95\u0bbe", "\u3042\u3044\u30a2"};
  static const char* const styles[] = {"italic", "oblique", "normal"};
  std::string body = "<p>";
  for (int i = 0; i < 3990; ++i) {
    const int hundredths = 500 + i * 37 % 3100;
    body += std::string("<span style=\"font-family: ") + families[i % 24] + "; font-size: " +
            std::to_string(hundredths / 100) + "." + std::to_string(hundredths % 100) + "pt; font-weight: " +
            std::to_string(100 * (1 + i / 7 % 9)) + "; font-style: " + styles[i % 3] + "\">";
    for (int k = 0; k < 4; ++k) body += std::string(words[(i + k * 4) % 15]) + " ";
    body += "</span>";
  }
  return body + "</p>";
}

// About 99,000 characters from every part of Unicode (every eleventh code
// point, assigned or not, but for controls, surrogates and markup), in
// words of 20: a font for every script there is.
std::string EveryScript() {
  std::string body = "<p>";
  int count = 0;
  for (char32_t c = 0x21; count < 99000; c += 11) {
    if (c > 0x10FFFF) c = 0x21 + c % 11 + 1;
    if ((c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c <= 0xDFFF) || c == '<' || c == '&' || c == '>') continue;
    Utf8(body, c);
    if (++count % 20 == 0) body += ' ';
  }
  return body + "</p>";
}

} // namespace

std::string SoundFile() {
  return Compiled(Page("Sound Topic", "<p>A sound topic.</p>"), Contents("<ul>" + Item("Topic", "topic.html") + "</ul>"),
                  "topic.html", "Sound Help");
}

std::string LargeFile(int topics, std::size_t topicBytes, const std::string& title) {
  auto name = [](int i) {
    std::string digits = std::to_string(i);
    return "t/" + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits + ".htm";
  };
  TRawFile file;
  const auto [ivb, strings] = ChmWriter::MakeContextMap(EveryField(name(0)));
  // In the order of their names, capitals and small letters alike.
  file.Add("/", "");
  file.Add("/#IVB", ivb);
  file.Add("/#STRINGS", strings);
  file.Add("/#SYSTEM", ChmWriter::MakeSystemFile("toc.hhc", name(0), title, 0x409));
  const std::string words = "The chain turns once more and the torvels meet again. ";
  for (int i = 0; i < topics; ++i) {
    const std::string head = "<html><head><title>Topic " + std::to_string(i) + "</title></head><body><p>";
    const std::string tail = "</p></body></html>";
    std::string text;
    while (head.size() + text.size() + tail.size() < topicBytes) text += words;
    text.resize(topicBytes > head.size() + tail.size() ? topicBytes - head.size() - tail.size() : 0);
    file.Add("/" + name(i), head + text + tail);
  }
  file.Add("/toc.hhc", Contents("<ul>" + Item("First topic", name(0)) + Item("Last topic", name(topics - 1)) + "</ul>"));
  return file.Serialize();
}

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  auto add = [&](const std::string& name, std::string bytes) { cases.push_back({name, std::move(bytes)}); };
  add("lzx-window-size-0", Compressed(0, 1, 0x8000));
  add("lzx-reset-block-length-0", Compressed(2, 1, 0));
  add("lzx-no-windows-per-reset", Compressed(2, 0, 0x8000));
  add("lzx-4mb-window", Compressed(128, 1, 0x8000));
  add("index-chunk-points-to-itself", Directory([](TRawFile& f) { f.IndexToItself = true; }));
  add("listing-chunk-next-is-itself", Directory([](TRawFile& f) { f.ListingNext = 0; }));
  add("contents-nested-30000-levels",
      Compiled(Page("Topic", "<p>topic</p>"),
               Contents(Repeat("<ul>" + Item("Deeper", "topic.html"), 30000) + Repeat("</ul>", 30000)), "topic.html"));
  add("context-target-20000-components",
      Compiled(Page("Topic", "<p>topic</p>"), Contents(""), Repeat("a/", 20000) + "topic.html"));
  add("topic-reads-local-files",
      Compiled(Page("Topic", "<link rel=\"stylesheet\" href=\"/etc/passwd\"><link rel=\"stylesheet\" "
                             "href=\"file:///dev/zero\"><p><img src=\"file:///dev/zero\"> <img src=\"/dev/zero\"> "
                             "<img src=\"local.png\"> <img src=\"../../../../../../dev/zero\"></p>"),
               Contents("<ul>" + Item("Topic", "topic.html") + "</ul>"), "topic.html"));
  add("topic-nested-30000-levels",
      Compiled(Page("Topic", Repeat("<table><tr><td>", 30000) + "deep"), Contents(""), "topic.html"));
  add("topic-of-3-megabytes", Compiled(Page("Topic", Repeat("<p>Text of a very long topic.</p>", 100000)), Contents(""),
                                       "topic.html"));
  add("contents-tag-never-closed", Compiled(Page("Topic", "<p>topic</p>"),
                                            Contents("<ul>" + Repeat("<li <param name=\"", 20000)), "topic.html"));
  const std::string sound = SoundFile();
  add("truncated", sound.substr(0, sound.size() / 2));
  add("header-only", sound.substr(0, 0x60));
  add("empty", "");
  add("text", "this is not a compiled help file\n");
  return cases;
}

// A table of `rows` x `columns` cells of a few words, inside `levels` tables
// of one row of two cells whose first cell is half the page wide: the text
// engine lays the inner table out again for each pass over every table
// around it.
std::string TableInTables(int rows, int columns, int levels) {
  std::string table = "<table border=1>";
  for (int r = 0; r < rows; ++r) {
    table += "<tr>";
    for (int c = 0; c < columns; ++c) table += "<td>word" + std::to_string(r * columns + c) + " xx</td>";
    table += "</tr>";
  }
  table += "</table>";
  for (int i = 0; i < levels; ++i)
    table = "<table border=1 width=\"100%\"><tr><td width=\"50%\">" + table + "</td><td>side text here</td></tr></table>";
  return table;
}

// Tables of `rows` x `columns` cells each holding TableInTables(4, 4, levels).
std::string TablesSideBySide(int rows, int columns, int levels) {
  const std::string inner = TableInTables(4, 4, levels);
  std::string table = "<table border=1>";
  for (int r = 0; r < rows; ++r)
    table += "<tr>" + Repeat("<td>" + inner + "</td>", columns) + "</tr>";
  return table + "</table>";
}

std::vector<TCase> HostileCases(const std::string& localFolder) {
  std::vector<TCase> cases;
  auto add = [&](const std::string& name, const std::string& body,
                 const std::vector<std::pair<std::string, std::string>>& more = {}) {
    cases.push_back({name, Compiled(Page("Topic", body), Contents("<ul>" + Item("Topic", "topic.html") + "</ul>"),
                                    "topic.html", "Hostile", more)});
  };
  for (int depth : {16, 20, 250})
    add("tables-nested-" + std::to_string(depth),
        Repeat("<table><tr><td>", depth) + "deep" + Repeat("</td></tr></table>", depth));
  add("table-60x60-in-3-tables", TableInTables(60, 60, 3));
  add("tables-4-deep-side-by-side-16x16", TablesSideBySide(16, 16, 2));
  add("word-of-256-kilobytes", "<p>" + std::string(256 << 10, 'w') + "</p>");
  add("word-of-2-megabytes", "<p>" + std::string((2 << 20) - 200, 'w') + "</p>");
  std::string rules, divs;
  for (int i = 0; i < 2000; ++i)
    rules += "div.c" + std::to_string(i % 5) + " div.c" + std::to_string((i + 1) % 5) + " { margin-left: 1px }\n";
  for (int i = 0; i < 200; ++i) divs += "<div class=\"c" + std::to_string(i % 5) + "\">d";
  add("style-rules-2000-over-200-divs", "<style>" + rules + "</style>" + divs + Repeat("</div>", 200));
  add("options-30000", Repeat("<option>choice</option>", 30000));
  cases.push_back({"contents-10000-entries-deep-paths", DeepContents()});
  // As long as a contents name may be: a letter with 511 accents, each
  // taking the text engine a microsecond to measure.
  const std::string accented = "a" + Repeat("\xCC\x81", 511);
  cases.push_back({"contents-10000-names-of-combining-marks",
                   Compiled(Page("Topic", "<p>topic</p>"), Contents("<ul>" + Repeat(Item(accented, "topic.html"), 10000) + "</ul>"),
                            "topic.html", "Hostile")});
  add("fonts-3990-spans-each-its-own", FontsEachTheirOwn());
  add("text-of-every-script", EveryScript());
  const std::string& d = localFolder;
  add("pictures-from-the-disk", "<p><img src=\"" + d + "/picture.png\"> <img src=\"picture.png\"> <img src=\"file://" + d +
                                    "/picture.png\"> <img src=\"" + d + "/pipe\"> <img src=\"/dev/tty\"> "
                                    "<img src=\"file:///dev/tty\"> <img src=\"../../../../../../../../" + d +
                                    "/picture.png\"></p><link rel=\"stylesheet\" href=\"" + d + "/pipe\">");
  for (int count : {8, 40}) {
    std::vector<std::pair<std::string, std::string>> pictures;
    const std::string body = Pictures(count, &pictures);
    add("pictures-5600-square-" + std::to_string(count), body, pictures);
  }
  // One picture as large as a topic's budget, wider than it is shown,
  // named 200 times: half of them by one name, the others each
  // spelt in other capitals (one file all the same); half of either drawn 8
  // pixels square.
  std::string body;
  for (int i = 0; i < 200; ++i) {
    std::string name = "pictures/big.png";
    if (i % 4 >= 2)
      for (std::size_t letter = 0; letter < 8; ++letter)
        if ((i >> letter) & 1) name[letter] = char(std::toupper(static_cast<unsigned char>(name[letter])));
    body += "<img src=\"" + name + "\"" + (i % 2 != 0 ? " width=\"8\" height=\"8\"" : "") + "> ";
  }
  add("picture-4096-by-1024-named-200-times", "<p>" + body + "</p>", {{"/pictures/big.png", BlackPng(4096, 1024, true)}});
  add("png-with-60-text-chunks-of-8-megabytes", "<p><img src=\"small.png\"> after</p>",
      {{"/small.png", BlackPng(16, 16, true, CompressedTextChunks(60))}});
  add("png-with-a-gigabyte-after-its-pixels", "<p><img src=\"long.png\"> after</p>", {{"/long.png", PngOfAGigabyte()}});
  add("jpeg-progressive-2048-square-1000-scans", "<p><img src=\"scans.jpg\"> after</p>",
      {{"/scans.jpg", ProgressiveJpeg(2048, 1000)}});
  return cases;
}

} // namespace DamagedHelp
