// Pictures of help topics, decoded under a budget. A picture is only ever
// decoded from the bytes of the help file; every picture that cannot be
// shown (missing, from outside the file, of an unknown kind, damaged, too
// large, too costly to decode) is answered with a placeholder, a real
// picture, because for an empty answer the text engine would go and load
// the address itself.
//
// Decoding runs on the window's thread, when the text engine first lays
// out the picture: the bounds below keep it to a fraction of a second a
// topic, which is simpler than decoding elsewhere and showing pictures as
// they come, and no slower for any picture a help file really holds.
#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace HelpPicture {
// Decoded pixels of one topic, at four bytes a pixel: four million pixels,
// a few screenshots. Decoding them takes the window's thread 0.15 to 0.25 s
// (PNG, the slowest, with the check of its pixel data, on a loaded
// machine), scaling down a picture that is too wide 0.06 to 0.1 s more.
inline constexpr qint64 TopicBudget = 16ll << 20;
// Neither side of a picture may exceed this.
inline constexpr int MaxSide = 8192;
// A larger picture is scaled down once, when decoded, to have no side
// longer than this (wider than a help window is shown), so that the text
// engine never lays out or draws more.
inline constexpr int MaxShownSide = 2048;
// Chunks a PNG may have: 16,384 pixel data chunks of the 8 KB encoders
// usually write hold twice the budget, compressed.
inline constexpr int MaxPngChunks = 16384;
// Scans a JPEG may have (progressive files have 6 to 12), and scans times
// pixels: each scan costs the decoder a pass over the picture, up to 2 ns a
// pixel. A picture of the whole budget may have 16 scans, one of a million
// pixels 64.
inline constexpr int MaxJpegScans = 64;
inline constexpr qint64 MaxJpegScanPixels = 64ll << 20;
} // namespace HelpPicture

// A PNG kept to the chunks that make its picture: header, palette,
// transparency, pixel data and end. Text, colour profiles and the like are
// left out, because the decoder inflates them (hundreds of megabytes from a
// few kilobytes) before it says how large the picture is. Nothing when the
// chunks are malformed, too many, or of a kind a decoder must understand
// that is not one of those.
std::optional<QByteArray> PngPictureChunks(const QByteArray& png);

// Whether a PNG's pixel data, kept as PngPictureChunks() keeps it, holds
// no more than the rows its header promises once inflated. The decoder
// inflates whatever follows them in the same stream (gigabytes from a
// megabyte) and throws it away; this inflates at most the rows, once.
bool PngDataFitsHeader(const QByteArray& png);

// The number of scans of a JPEG and the pixels of its frame, from one pass
// over its markers (entropy-coded data skipped); nothing when the markers
// are malformed or there is more than one frame.
struct TJpegScans {
  int Scans = 0;
  qint64 Pixels = 0;
};
std::optional<TJpegScans> JpegScans(const QByteArray& jpeg);

// Decodes a PNG, JPEG, GIF (its first frame) or BMP picture (told by its
// first bytes, not by its name) when its decoded size fits `*budget`,
// which it then takes from the budget, and scales it down to at most
// MaxShownSide a side. Nothing for any other picture, or one that does not
// fit or would take too long to decode.
std::optional<QImage> DecodeHelpPicture(const QByteArray& data, qint64* budget);

// What stands in for a picture that cannot be shown: a small framed cross
// in a grey that reads on light and dark backgrounds.
QImage HelpPicturePlaceholder();
