#include "HelpPicture.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QImageReader>
#include <QPainter>
#include <QScopeGuard>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// The format of a picture by its signature; empty for any other.
QByteArray FormatOf(const QByteArray& data) {
  if (data.startsWith("\x89PNG\r\n\x1a\n")) return QByteArrayLiteral("png");
  if (data.startsWith("\xFF\xD8\xFF")) return QByteArrayLiteral("jpeg");
  if (data.startsWith("GIF87a") || data.startsWith("GIF89a")) return QByteArrayLiteral("gif");
  if (data.startsWith("BM")) return QByteArrayLiteral("bmp");
  return {};
}

const unsigned char* Bytes(const QByteArray& data) { return reinterpret_cast<const unsigned char*>(data.constData()); }

quint32 BigEndian32(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A marker that starts a frame: SOF0 to SOF15 but for the tables and the
// reserved one among them.
bool IsFrameMarker(unsigned marker) { return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC; }

// Where the entropy-coded data that starts at `at` ends: at the next 0xFF
// that is neither a stuffed data byte (0xFF 0x00) nor a restart marker.
qsizetype EndOfScanData(const unsigned char* p, qsizetype at, qsizetype size) {
  while (at < size) {
    const void* mark = std::memchr(p + at, 0xFF, std::size_t(size - at));
    if (mark == nullptr) return size;
    at = static_cast<const unsigned char*>(mark) - p;
    if (at + 1 < size && (p[at + 1] == 0x00 || (p[at + 1] >= 0xD0 && p[at + 1] <= 0xD7))) {
      at += 2;
      continue;
    }
    return at;
  }
  return size;
}

// The bytes of a PNG's pixel data inflated, from its 13 header bytes: the
// rows of the picture, or of the seven passes of an interlaced one, each
// with its filter byte. Nothing for a kind of pixel there is not.
std::optional<qint64> PngRowBytes(const unsigned char* header) {
  const qint64 width = BigEndian32(header), height = BigEndian32(header + 4);
  const int depth = header[8], colour = header[9];
  static constexpr int channels[] = {1, 0, 3, 1, 2, 0, 4}; // by colour type; 0: none
  if (colour > 6 || channels[colour] == 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16))
    return std::nullopt;
  const qint64 bits = qint64(channels[colour]) * depth;
  const auto rows = [bits](qint64 across, qint64 down) { return across == 0 ? 0 : down * (1 + (across * bits + 7) / 8); };
  if (header[12] == 0) return rows(width, height);
  struct TPass {
    int X, Y, StepX, StepY;
  };
  static constexpr TPass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  qint64 total = 0;
  for (const TPass& pass : passes)
    total += rows(std::max<qint64>(0, (width - pass.X + pass.StepX - 1) / pass.StepX),
                  std::max<qint64>(0, (height - pass.Y + pass.StepY - 1) / pass.StepY));
  return total;
}

// Whether the picture's encoding, read before any decoder sees it, keeps
// decoding within bounds; `*bytes` is then what the decoder is given.
bool FitForDecoding(const QByteArray& format, const QByteArray& data, QByteArray* bytes) {
  if (format == "png") {
    auto kept = PngPictureChunks(data);
    if (!kept) return false;
    *bytes = std::move(*kept);
    return true;
  }
  if (format == "jpeg") {
    const auto scans = JpegScans(data);
    if (!scans || scans->Scans > HelpPicture::MaxJpegScans ||
        scans->Scans * scans->Pixels > HelpPicture::MaxJpegScanPixels)
      return false;
  }
  *bytes = data;
  return true;
}

// The picture at no more than MaxShownSide a side, scaled once.
QImage Shown(QImage image) {
  const int longest = std::max(image.width(), image.height());
  if (longest <= HelpPicture::MaxShownSide) return image;
  const auto side = [longest](int length) {
    return std::max(1, int(qint64(length) * HelpPicture::MaxShownSide / longest));
  };
  return image.scaled(side(image.width()), side(image.height()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

std::optional<QByteArray> PngPictureChunks(const QByteArray& png) {
  constexpr qsizetype signature = 8, frame = 12; // a chunk's length, type and checksum
  if (!png.startsWith("\x89PNG\r\n\x1a\n")) return std::nullopt;
  const unsigned char* p = Bytes(png);
  QByteArray kept = png.left(signature);
  bool pixels = false;
  qsizetype at = signature;
  for (int chunk = 0; chunk < HelpPicture::MaxPngChunks; ++chunk) {
    if (png.size() - at < frame) return std::nullopt;
    const quint32 length = BigEndian32(p + at);
    const unsigned char* type = p + at + 4;
    if (length > quint32(png.size() - at - frame) || !std::all_of(type, type + 4, IsLetter)) return std::nullopt;
    const QByteArrayView name(type, 4);
    const bool header = name == "IHDR";
    if ((chunk == 0) != header || (header && length != 13)) return std::nullopt;
    const bool needed = header || name == "PLTE" || name == "tRNS" || name == "IDAT" || name == "IEND";
    // A critical chunk (capital first letter) no decoder may pass over.
    if (!needed && type[0] < 'a') return std::nullopt;
    if (needed) kept.append(png.constData() + at, frame + qsizetype(length));
    pixels = pixels || name == "IDAT";
    at += frame + qsizetype(length);
    if (name == "IEND") return pixels ? std::optional(kept) : std::nullopt;
  }
  return std::nullopt;
}

bool PngDataFitsHeader(const QByteArray& png) {
  constexpr qsizetype signature = 8, frame = 12;
  const unsigned char* p = Bytes(png);
  const auto expected = png.size() >= signature + frame + 13 ? PngRowBytes(p + signature + 8) : std::nullopt;
  z_stream stream{};
  if (!expected || inflateInit(&stream) != Z_OK) return false;
  const auto end = qScopeGuard([&stream] { inflateEnd(&stream); });
  unsigned char scratch[1 << 16];
  qint64 inflated = 0;
  int status = Z_OK;
  for (qsizetype at = signature; png.size() - at >= frame && status == Z_OK;) {
    const quint32 length = BigEndian32(p + at);
    if (QByteArrayView(p + at + 4, 4) == "IDAT") {
      stream.next_in = const_cast<unsigned char*>(p + at + 8);
      stream.avail_in = length;
      while (stream.avail_in > 0 && status == Z_OK) {
        stream.next_out = scratch;
        stream.avail_out = sizeof scratch;
        status = inflate(&stream, Z_NO_FLUSH);
        inflated += qint64(sizeof scratch - stream.avail_out);
        if (inflated > *expected) return false;
      }
    }
    at += frame + qsizetype(length);
  }
  return status == Z_OK || status == Z_STREAM_END;
}

std::optional<TJpegScans> JpegScans(const QByteArray& jpeg) {
  const unsigned char* p = Bytes(jpeg);
  const qsizetype size = jpeg.size();
  if (size < 4 || p[0] != 0xFF || p[1] != 0xD8) return std::nullopt;
  TJpegScans scans;
  bool frame = false;
  for (qsizetype at = 2; at < size;) {
    if (p[at] != 0xFF) return std::nullopt;
    while (at < size && p[at] == 0xFF) ++at; // fill bytes
    if (at == size) break;
    const unsigned marker = p[at++];
    if (marker == 0xD9) break; // end of picture
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // markers without a length
    if (marker == 0x00 || marker == 0xD8 || size - at < 2) return std::nullopt;
    const qsizetype length = qsizetype(p[at]) << 8 | p[at + 1];
    if (length < 2 || length > size - at) return std::nullopt;
    if (IsFrameMarker(marker)) {
      if (frame || length < 8) return std::nullopt;
      frame = true;
      scans.Pixels = qint64(p[at + 3] << 8 | p[at + 4]) * qint64(p[at + 5] << 8 | p[at + 6]);
    }
    at += length;
    if (marker != 0xDA) continue;
    if (!frame) return std::nullopt;
    ++scans.Scans;
    at = EndOfScanData(p, at, size);
  }
  if (!frame) return std::nullopt;
  return scans;
}

std::optional<QImage> DecodeHelpPicture(const QByteArray& data, qint64* budget) {
  const QByteArray format = FormatOf(data);
  QByteArray bytes;
  if (format.isEmpty() || !FitForDecoding(format, data, &bytes)) return std::nullopt;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > HelpPicture::MaxSide || size.height() > HelpPicture::MaxSide)
    return std::nullopt;
  const qint64 decoded = qint64(size.width()) * size.height() * 4;
  if (decoded > *budget || (format == "png" && !PngDataFitsHeader(bytes))) return std::nullopt;
  // The header may lie about the size; the reader then refuses to allocate
  // beyond what the header promised.
  reader.setAllocationLimit(int(decoded >> 20) + 1);
  QImage image = reader.read();
  if (image.isNull() || image.size() != size) return std::nullopt;
  *budget -= std::max<qint64>(decoded, image.sizeInBytes());
  return Shown(std::move(image));
}

QImage HelpPicturePlaceholder() {
  static const QImage placeholder = [] {
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.drawRect(QRectF(0.5, 0.5, 23, 23));
    painter.drawLine(QPointF(6, 6), QPointF(18, 18));
    painter.drawLine(QPointF(18, 6), QPointF(6, 18));
    return image;
  }();
  return placeholder;
}
