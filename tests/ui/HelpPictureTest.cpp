// What a help topic's picture costs before and while it is decoded: a PNG
// reaches the decoder with only the chunks of its picture, a JPEG's scans
// are counted from its markers before any decoding, and a decoded picture
// is charged to the topic's budget and scaled down once to what is shown.
// The files are written here, chunk by chunk and marker by marker.
#include "HelpPicture.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtTest>

namespace {

// Appends `v` as four bytes, most significant first, the byte order PNG uses for chunk lengths,
// header fields and CRCs.
void BigEndian32(QByteArray& out, quint32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.append(char((v >> shift) & 0xFF));
}

quint32 Crc32(const QByteArray& data) {
  // The PNG chunk CRC. The register starts all ones and is inverted at the end. Each bit is
  // shifted out least significant first; `0u - (crc & 1u)` is all ones when that bit is set, so
  // the reflected polynomial is XORed in only then.
  quint32 crc = 0xFFFFFFFFu;
  for (const char c : data) {
    crc ^= quint8(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

QByteArray Chunk(const char* type, const QByteArray& data = {}) {
  QByteArray out;
  BigEndian32(out, quint32(data.size()));
  // The CRC covers the four type letters and the data but not the length, so the type is joined to
  // the data before both are appended and checked.
  const QByteArray typed = type + data;
  out += typed;
  BigEndian32(out, Crc32(typed));
  return out;
}

// The eight signature bytes, given with an explicit length because the literal holds no
// terminating zero but does hold control characters.
const QByteArray PngSignature("\x89PNG\r\n\x1a\n", 8);

// A PNG whose header says `width` x `height` pixels of `depth` bits and
// colour type `colour` (interlaced or not), and whose pixel data inflates to
// `inflated` zero bytes, cut into IDAT chunks of at most `piece` bytes.
QByteArray PngOfData(quint32 width, quint32 height, int depth, int colour, bool interlaced, qsizetype inflated,
                     qsizetype piece = 1 << 20) {
  QByteArray header;
  BigEndian32(header, width);
  BigEndian32(header, height);
  header += char(depth);
  header += char(colour);
  header += QByteArray(2, '\0');
  header += char(interlaced ? 1 : 0);
  QByteArray png = PngSignature + Chunk("IHDR", header);
  // qCompress puts a four-byte uncompressed length ahead of the zlib stream. Dropping it leaves
  // the bare zlib stream that IDAT data is.
  const QByteArray zlib = qCompress(QByteArray(inflated, '\0'), 9).mid(4);
  // The stream is cut every `piece` bytes, so a small `piece` spreads the same stream over several
  // IDAT chunks. The checker must then count inflated bytes across chunks.
  for (qsizetype at = 0; at < zlib.size(); at += piece) png += Chunk("IDAT", zlib.mid(at, piece));
  return png + Chunk("IEND");
}

// An IHDR whose body has the 13 bytes the header must have. The "header of another length" row
// uses 12 instead.
QByteArray Header() { return Chunk("IHDR", QByteArray("\0\0\0\x03\0\0\0\x02\x08\x06\0\0\0", 13)); }

QByteArray Encoded(const QImage& image, const char* format, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setProgressiveScanWrite(progressive);
  writer.write(image);
  return bytes;
}

// A PNG written by Qt with `before` inserted ahead of its first IDAT chunk.
QByteArray WithChunksBeforeData(const QByteArray& png, const QByteArray& before) {
  QByteArray out = png;
  // `indexOf("IDAT")` finds the type letters; four bytes back is the start of that chunk's length
  // field, where a whole chunk can go in.
  out.insert(out.indexOf("IDAT") - 4, before);
  return out;
}

// A JPEG with its last scan repeated until it has `scans` of them.
QByteArray WithScans(const QByteArray& jpeg, int scans) {
  QByteArray out = jpeg;
  const qsizetype last = jpeg.lastIndexOf("\xFF\xDA");
  // Takes everything from the last scan marker up to the final two bytes, which are the
  // end-of-picture marker.
  const QByteArray scan = jpeg.mid(last, jpeg.size() - 2 - last);
  const int has = int(jpeg.count("\xFF\xDA"));
  // Each copy goes in just before the end-of-picture marker. The file keeps its ending and gains
  // one scan per pass until there are `scans`.
  for (int i = has; i < scans; ++i) out.insert(out.size() - 2, scan);
  return out;
}

QImage Gradient(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgba(x * 255 / width, y * 255 / height, 90, 200));
  return image;
}

} // namespace

class THelpPictureTest : public QObject {
  Q_OBJECT

private slots:
  void pngKeepsOnlyThePicturesChunks_data() {
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<QByteArray>("kept");
    // "pixels" is not deflate data. These rows test only which chunks are kept by type and order,
    // and nothing is inflated.
    const QByteArray data = Chunk("IDAT", "pixels"), end = Chunk("IEND");
    // The zTXt body is a keyword, its terminating zero and a compression-method byte, followed by
    // the text.
    const QByteArray text = Chunk("zTXt", QByteArray("k\0\0", 3) + "compressed");
    QTest::newRow("text, profile, time and animation left out")
        << PngSignature + Header() + text + Chunk("iCCP", "profile") + Chunk("acTL", "12345678") + data +
               Chunk("tIME", "1234567") + Chunk("iTXt", "more") + end
        << PngSignature + Header() + data + end;
    QTest::newRow("palette, transparency and pixel data in pieces kept")
        << PngSignature + Header() + Chunk("PLTE", "rgb") + Chunk("tRNS", "a") + data + data + end
        << PngSignature + Header() + Chunk("PLTE", "rgb") + Chunk("tRNS", "a") + data + data + end;
    QTest::newRow("nothing read after the end") << PngSignature + Header() + data + end + text + "junk"
                                                << PngSignature + Header() + data + end;
    // Header and end count as chunks too: MaxPngChunks - 2 data chunks plus those two make exactly
    // MaxPngChunks.
    QTest::newRow("as many chunks as allowed")
        << PngSignature + Header() + QByteArray(data).repeated(HelpPicture::MaxPngChunks - 2) + end
        << PngSignature + Header() + QByteArray(data).repeated(HelpPicture::MaxPngChunks - 2) + end;
    // Refused.
    QTest::newRow("one chunk too many")
        << PngSignature + Header() + QByteArray(data).repeated(HelpPicture::MaxPngChunks - 1) + end << QByteArray();
    QTest::newRow("no signature") << Header() + data + end << QByteArray();
    QTest::newRow("header not first") << PngSignature + text + Header() + data + end << QByteArray();
    QTest::newRow("header of another length")
        << PngSignature + Chunk("IHDR", QByteArray(12, '\1')) + data + end << QByteArray();
    QTest::newRow("two headers") << PngSignature + Header() + Header() + data + end << QByteArray();
    // An upper-case first letter marks a chunk as critical. An unknown critical chunk cannot be
    // dropped the way ancillary ones are, so the whole file is refused.
    QTest::newRow("a critical chunk no decoder may skip")
        << PngSignature + Header() + Chunk("ABCD", "x") + data + end << QByteArray();
    QTest::newRow("type not of letters") << PngSignature + Header() + Chunk("t3Xt", "x") + data + end << QByteArray();
    QTest::newRow("no pixel data") << PngSignature + Header() + end << QByteArray();
    QTest::newRow("no end") << PngSignature + Header() + data << QByteArray();
    QByteArray beyond = PngSignature + Header() + data + end;
    // Eight signature bytes plus the 25-byte IHDR chunk (4 + 4 + 13 + 4) put the IDAT length at
    // offset 33. Byte 36 is its lowest byte: the length 6 becomes 127, longer than what follows.
    beyond[8 + 25 + 3] = char(0x7F); // the IDAT chunk's length, past the file
    QTest::newRow("length beyond the file") << beyond << QByteArray();
    QByteArray huge = PngSignature + Header() + data + end;
    // Byte 33 is the highest byte of that length, so 6 becomes 0xFF000006. A reader adding it to
    // an offset in 32 bits would wrap around.
    huge[8 + 25] = char(0xFF); // a length of 4 GB less a few bytes
    QTest::newRow("length of 4 GB") << huge << QByteArray();
    // The end chunk is 12 bytes. Chopping 6 removes its CRC and half of its type.
    QTest::newRow("cut inside a chunk") << (PngSignature + Header() + data + end).chopped(6) << QByteArray();
  }
  void pngKeepsOnlyThePicturesChunks() {
    QFETCH(QByteArray, png);
    QFETCH(QByteArray, kept);
    // A refusal comes back empty and matches the empty `kept` of the refused rows.
    QCOMPARE(PngPictureChunks(png).value_or(QByteArray()), kept);
  }

  // The rows a header promises, counted by hand: each with a filter byte
  // and its pixels' bits rounded up to whole bytes; an interlaced picture's
  // rows are those of its passes that have pixels (3 x 2: 1 + 1 + 1 + 3
  // pixels in four rows).
  void pngPixelDataWithinItsRows_data() {
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<bool>("fits");
    // Each row is a filter byte plus 3 pixels of 4 bytes, 13 bytes in all. Two rows make 26.
    QTest::newRow("RGBA 3 x 2, its rows") << PngOfData(3, 2, 8, 6, false, 2 * 13) << true;
    QTest::newRow("RGBA 3 x 2, a byte more") << PngOfData(3, 2, 8, 6, false, 2 * 13 + 1) << false;
    // Too little data is left for the decoder to report, so only an excess fails the check.
    QTest::newRow("RGBA 3 x 2, fewer (the decoder says so)") << PngOfData(3, 2, 8, 6, false, 20) << true;
    QTest::newRow("RGBA 3 x 2 in chunks of 3 bytes") << PngOfData(3, 2, 8, 6, false, 26, 3) << true;
    QTest::newRow("RGBA 3 x 2 in chunks of 3 bytes, a byte more") << PngOfData(3, 2, 8, 6, false, 27, 3) << false;
    // 9 one-bit pixels take 2 bytes, plus the filter byte, 3 per row. Three rows make 9.
    QTest::newRow("1-bit grey 9 x 3") << PngOfData(9, 3, 1, 0, false, 3 * 3) << true;
    QTest::newRow("1-bit grey 9 x 3, a byte more") << PngOfData(9, 3, 1, 0, false, 3 * 3 + 1) << false;
    // 5 pixels of 8 bytes (four 16-bit samples) plus the filter byte make 41.
    QTest::newRow("16-bit RGBA 5 x 1") << PngOfData(5, 1, 16, 6, false, 41) << true;
    QTest::newRow("16-bit RGBA 5 x 1, a byte more") << PngOfData(5, 1, 16, 6, false, 42) << false;
    QTest::newRow("palette 4 bits 3 x 1") << PngOfData(3, 1, 4, 3, false, 3) << true;
    // The three one-pixel rows take 1 + 4 = 5 bytes each, and the three-pixel row takes 13, for 28
    // in all.
    QTest::newRow("interlaced RGBA 3 x 2") << PngOfData(3, 2, 8, 6, true, 5 + 5 + 5 + 13) << true;
    QTest::newRow("interlaced RGBA 3 x 2, a byte more") << PngOfData(3, 2, 8, 6, true, 29) << false;
    // Only the first pass holds the single pixel: a filter byte and one grey byte.
    QTest::newRow("interlaced grey 1 x 1") << PngOfData(1, 1, 8, 0, true, 2) << true;
    QTest::newRow("interlaced grey 1 x 1, a byte more") << PngOfData(1, 1, 8, 0, true, 3) << false;
    // 65 bytes per row (1 + 16 * 4) over 16 rows, then 16 MB more. Zeros compress so well that the
    // excess costs the file almost nothing.
    QTest::newRow("16 MB of zeros after 16 x 16 pixels") << PngOfData(16, 16, 8, 6, false, 16 * 65 + (16 << 20))
                                                         << false;
    QTest::newRow("no such colour type") << PngOfData(3, 2, 8, 5, false, 26) << false;
    QTest::newRow("no such depth") << PngOfData(3, 2, 3, 0, false, 2) << false;
    QByteArray damaged = PngOfData(3, 2, 8, 6, false, 26);
    // Past the IDAT length and type (8 bytes) and the two-byte zlib header, so the damage lands in
    // the deflate stream itself.
    damaged[8 + 25 + 8 + 2] = char(0xFF); // inside the deflate data
    QTest::newRow("damaged deflate data") << damaged << false;
  }
  void pngPixelDataWithinItsRows() {
    QFETCH(QByteArray, png);
    QFETCH(bool, fits);
    QCOMPARE(PngDataFitsHeader(png), fits);
  }

  void jpegScansCountedFromMarkers_data() {
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("scans"); // -1: refused
    QTest::addColumn<qint64>("pixels");
    const QByteArray start("\xFF\xD8", 2), end("\xFF\xD9", 2);
    const QByteArray tables = QByteArray("\xFF\xDB\x00\x04\x00\x01", 6) + QByteArray("\xFF\xC4\x00\x03\x00", 5);
    // 3 pixels high, 5 wide, one component
    const QByteArray frame("\xFF\xC2\x00\x0B\x08\x00\x03\x00\x05\x01\x01\x11\x00", 13);
    const QByteArray scan("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    // Entropy-coded bytes: a stuffed 0xFF and a restart marker are data.
    const QByteArray coded("\x12\xFF\x00\x34\xFF\xD3\x56", 7);
    // The frame promises 3 rows of 5 pixels, so Pixels is 15 whatever the number of scans.
    QTest::newRow("one scan") << start + tables + frame + scan + coded + end << 1 << qint64(15);
    QTest::newRow("three scans with tables between")
        << start + frame + scan + coded + tables + scan + coded + scan + end << 3 << qint64(15);
    // JPEG allows any run of 0xFF fill bytes before a marker, and they must not be taken as
    // markers or as stray bytes.
    QTest::newRow("fill bytes before markers")
        << start + QByteArray("\xFF\xFF", 2) + frame + scan + coded + QByteArray("\xFF\xFF\xFF", 3) + scan + end
        << 2 << qint64(15);
    // The application segment's length covers the two scan-marker look-alikes. They are skipped
    // with the segment and not counted.
    QTest::newRow("an application segment holding scan markers")
        << start + QByteArray("\xFF\xE1\x00\x06\xFF\xDA\xFF\xDA", 8) + frame + scan + end << 1 << qint64(15);
    QTest::newRow("no end of picture") << start + frame + scan + coded << 1 << qint64(15);
    QTest::newRow("nothing read after the end") << start + frame + scan + end + scan + scan << 1 << qint64(15);
    QTest::newRow("200 scans") << start + frame + QByteArray(scan + coded).repeated(200) + end << 200 << qint64(15);
    // 65535 * 65535 = 4294836225 exceeds 32 bits, so the product must be formed in 64 bits to
    // match.
    QTest::newRow("largest frame")
        << start + QByteArray("\xFF\xC0\x00\x0B\x08\xFF\xFF\xFF\xFF\x01\x01\x11\x00", 13) + scan + end << 1
        << qint64(65535) * 65535;
    // Refused.
    QTest::newRow("scan before any frame") << start + scan + frame + end << -1 << qint64(0);
    QTest::newRow("two frames") << start + frame + scan + frame + scan + end << -1 << qint64(0);
    QTest::newRow("no frame") << start + tables + end << -1 << qint64(0);
    // One byte outside any segment, where only a marker may stand, refuses the file.
    QTest::newRow("bytes between segments") << start + frame + QByteArray("x") + scan + end << -1 << qint64(0);
    QTest::newRow("segment longer than the file") << start + frame + QByteArray("\xFF\xDA\x10\x00\x01", 5) << -1
                                                  << qint64(0);
    QTest::newRow("segment length below 2") << start + QByteArray("\xFF\xE0\x00\x01", 4) + frame + scan + end << -1
                                            << qint64(0);
    QTest::newRow("second start of picture") << start + frame + start + scan + end << -1 << qint64(0);
    QTest::newRow("frame too short") << start + QByteArray("\xFF\xC0\x00\x04\x08\x00", 6) + scan + end << -1
                                     << qint64(0);
  }
  void jpegScansCountedFromMarkers() {
    QFETCH(QByteArray, jpeg);
    QFETCH(int, scans);
    QFETCH(qint64, pixels);
    const auto counted = JpegScans(jpeg);
    // A refused file has no counts to compare, so the rest runs only when counting succeeded.
    QCOMPARE(counted.has_value(), scans >= 0);
    if (!counted) return;
    QCOMPARE(counted->Scans, scans);
    QCOMPARE(counted->Pixels, pixels);
  }

  // Pictures as encoders write them decode to their pixels; those whose
  // decoding would cost too much, or more than the budget left, do not,
  // and leave the budget as it was.
  void decodingWithinBounds_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QSize>("shown"); // empty: refused
    QTest::addColumn<qint64>("charged");
    const QImage small = Gradient(30, 20);
    const QByteArray png = Encoded(small, "png");
    const qint64 all = HelpPicture::TopicBudget;
    // The charge is 4 bytes per decoded pixel: 30 * 20 * 4 = 2400.
    QTest::newRow("PNG") << png << all << QSize(30, 20) << qint64(30 * 20 * 4);
    // The megabyte of text in each ancillary chunk is dropped before decoding. The charge stays
    // that of the pixels alone.
    QTest::newRow("PNG with text and a colour profile")
        << WithChunksBeforeData(png, Chunk("zTXt", QByteArray("k\0\0", 3) + qCompress(QByteArray(1 << 20, 'A')).mid(4)) +
                                         Chunk("iCCP", QByteArray("p\0\0", 3) + qCompress(QByteArray(1 << 20, 'B')).mid(4)))
        << all << QSize(30, 20) << qint64(30 * 20 * 4);
    QTest::newRow("PNG just within the budget") << png << qint64(30 * 20 * 4) << QSize(30, 20) << qint64(30 * 20 * 4);
    // One byte short of the 2400 needed: refused, and `left` keeps its whole budget.
    QTest::newRow("PNG beyond the budget") << png << qint64(30 * 20 * 4 - 1) << QSize() << qint64(0);
    // 20 rows of 1 + 30 * 4 = 121 bytes are what the header allows. The extra megabyte refuses the
    // picture before anything is charged.
    QTest::newRow("PNG with a megabyte more than its rows") << PngOfData(30, 20, 8, 6, false, 20 * 121 + (1 << 20))
                                                            << all << QSize() << qint64(0);
    // The charge is for the pixels decoded, 4096 * 64, not for the smaller picture shown.
    QTest::newRow("PNG wider than shown") << Encoded(Gradient(4096, 64), "png") << all
                                          << QSize(HelpPicture::MaxShownSide, 32) << qint64(4096 * 64 * 4);
    // Scaled to the largest side shown, the single column stays one pixel wide instead of rounding
    // to nothing.
    QTest::newRow("PNG taller than shown, one pixel wide")
        << Encoded(Gradient(1, 8192), "png") << all << QSize(1, HelpPicture::MaxShownSide) << qint64(8192 * 4);
    const QByteArray progressive = Encoded(Gradient(300, 200).convertToFormat(QImage::Format_RGB32), "jpeg", true);
    QTest::newRow("progressive JPEG") << progressive << all << QSize(300, 200) << qint64(300 * 200 * 4);
    QTest::newRow("JPEG of as many scans as allowed")
        << WithScans(progressive, HelpPicture::MaxJpegScans) << all << QSize(300, 200) << qint64(300 * 200 * 4);
    QTest::newRow("JPEG of a scan too many") << WithScans(progressive, HelpPicture::MaxJpegScans + 1) << all << QSize()
                                             << qint64(0);
    // 1024 x 1024 pixels: 64 scans are all the pixels allow.
    const QByteArray square = Encoded(Gradient(1024, 1024).convertToFormat(QImage::Format_RGB32), "jpeg", true);
    // The scan bound depends on the picture's size. 1024 * 1024 takes 64 scans, and the same 64
    // over one row more, 1024 * 1025, are refused.
    QTest::newRow("JPEG of as many scans as its pixels allow")
        << WithScans(square, 64) << all << QSize(1024, 1024) << qint64(1024 * 1024 * 4);
    const QByteArray wide = Encoded(Gradient(1024, 1025).convertToFormat(QImage::Format_RGB32), "jpeg", true);
    QTest::newRow("JPEG of a pixel row too many for its scans") << WithScans(wide, 64) << all << QSize() << qint64(0);
    QTest::newRow("BMP") << Encoded(small, "bmp") << all << QSize(30, 20) << qint64(30 * 20 * 4);
    // Not a picture kind the decoder knows: refused with nothing charged.
    QTest::newRow("unknown kind") << QByteArray("<svg/>") << all << QSize() << qint64(0);
  }
  void decodingWithinBounds() {
    QFETCH(QByteArray, data);
    QFETCH(qint64, budget);
    QFETCH(QSize, shown);
    QFETCH(qint64, charged);
    // The budget passes by pointer and is lowered only on success. Refused rows expect it
    // unchanged (`charged` 0).
    qint64 left = budget;
    const auto image = DecodeHelpPicture(data, &left);
    QCOMPARE(image.has_value(), shown.isValid());
    QCOMPARE(left, budget - charged);
    if (image) QCOMPARE(image->size(), shown);
  }

  // Leaving out the chunks does not change a pixel.
  void pngWithoutItsTextDecodesTheSame() {
    const QImage picture = Gradient(30, 20);
    const QByteArray png = Encoded(picture, "png");
    const QByteArray withText = WithChunksBeforeData(png, Chunk("tEXt", QByteArray("Comment\0hello", 13)));
    qint64 budget = HelpPicture::TopicBudget;
    const auto decoded = DecodeHelpPicture(withText, &budget);
    QVERIFY(decoded);
    // The decoded image may come back in another pixel format. Converting to the format `Gradient`
    // made lets the comparison go pixel by pixel.
    QCOMPARE(decoded->convertToFormat(QImage::Format_ARGB32), picture);
  }
};

QTEST_GUILESS_MAIN(THelpPictureTest)
#include "HelpPictureTest.moc"
