/*
 * Builds image files in memory, from ordinary encodings to tiny files that claim enormous
 * pictures, and feeds them to the importer as bytes, as files and as clipboard contents. The
 * helpers at the top produce the bytes, and the fixture writes them to a temporary directory.
 * Where the cost of an import matters, the fixture runs it in a separate program and parses the
 * answer, peak memory and time it prints. The tests check the scale taken from the stored
 * resolution, which input is refused and whether as too large, and the order in which clipboard
 * contents are tried.
 */
#include "Capture/ImageImport.h"

#include "Support/ExifResolution.h"
#include "support/DecodeBombs.h"
#include "support/OversizedBmp.h"
#include "support/QtPrinting.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>

#include <libheif/heif.h>
#include <zlib.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <iostream>
#include <limits>

namespace {

// The one red pixel at the origin lets a test check an exact position after a lossless round trip,
// besides the plain fill.
QImage picture(int w, int h, QColor color = QColor(30, 120, 200)) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    return image;
}

QByteArray encoded(QImage image, const char* format, std::optional<double> dpi, int quality = -1) {
    if (dpi) {
        // Qt keeps resolution in whole dots per metre, so 144 dpi is stored as 5669 and reads back
        // as about 143.99. The scale has to come out right in spite of that loss.
        image.setDotsPerMeterX(int(std::lround(*dpi / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(*dpi / 0.0254)));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A quality of -1 leaves the choice to the format's writer. The callers below pass 100 to get
    // lossless WebP and 1 to get a very small JPEG.
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// Qt always writes a pHYs chunk; cut it out for a PNG without resolution.
QByteArray withoutPhys(QByteArray png) {
    // The search finds the chunk's type, which its four-byte length precedes. Length, type, nine
    // bytes of data and four of checksum go together, 21 bytes in all, so the chunks around them
    // still join up.
    const qsizetype at = png.indexOf("pHYs");
    EXPECT_GT(at, 4);
    return png.remove(at - 4, 4 + 4 + 9 + 4);
}

// Encodes one picture with libheif into memory. The order matters: Exif is attached to the handle
// that encoding returns, so it comes after the encode and before the write. The four libheif
// objects made here are released by hand at the end, after the bytes have been copied out.
QByteArray heic(const QImage& source, std::optional<double> dpi, const QByteArray& profile = {}) {
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Rows are copied one at a time because the two sides pad them differently: QImage aligns rows
    // to four bytes, while libheif reports its own stride.
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(rgb.constScanLine(y), rgb.width() * 3, plane + y * stride);
    // The profile bytes need not be a real profile. A test uses them to reserve a box of a known
    // size that it later overwrites with another one.
    if (!profile.isEmpty())
        heif_image_set_raw_color_profile(image, "prof", profile.constData(), size_t(profile.size()));
    heif_image_handle* handle = nullptr;
    heif_context_encode_image(context, image, encoder, nullptr, &handle);
    if (dpi) {
        const QByteArray exif = ExifResolution::block(*dpi);
        heif_context_add_exif_metadata(context, handle, exif.constData(), int(exif.size()));
    }
    QByteArray out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    // libheif takes a plain function pointer, so the lambda can capture nothing and gets the
    // output array through userdata. It appends, so output arriving in several pieces would still
    // join up.
    writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
        static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    heif_context_write(context, &writer, &out);
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}

// High byte first. Bits above the lowest 16 are dropped, so callers must keep sizes and ids within
// 65535.
QByteArray be16(quint32 v) {
    const char b[2] = {char(v >> 8), char(v)};
    return QByteArray(b, 2);
}

QByteArray be32(quint32 v) {
    return be16(v >> 16) + be16(v & 0xffff);
}

// Wraps a body in a HEIF box: a size that counts its own eight header bytes, the four-letter type,
// then the body. A version of 0 or more adds one version byte and three flag bytes in front of the
// body; mid(1) drops the top byte of the four that be32 yields. The default of -1 leaves both out.
QByteArray box(const char* type, const QByteArray& body, int version = -1, quint32 flags = 0) {
    const QByteArray full = version < 0 ? body : char(version) + be32(flags).mid(1) + body;
    return be32(quint32(8 + full.size())) + QByteArray(type, 4) + full;
}

// A HEIC 'grid' image of `columns` x `rows` tiles of one small coded picture,
// laid out as an image of `output` pixels, whose stored size (its 'ispe') says
// `declared` (the output when empty). The tiles are one item referenced over
// and over, which is how a few hundred bytes ask for gigapixels, or, as in a
// camera's file, items of their own (here all over the same coded bytes).
QByteArray heicGrid(int columns, int rows, QSize output, QSize declared = {}, bool distinctTiles = false) {
    const int tile = 512;
    // Only one small picture is ever encoded. Its decoder configuration and its coded data are
    // lifted out of that file, and the boxes around them are written by hand below.
    const QByteArray coded = heic(picture(tile, tile), std::nullopt);
    // The search lands on the box's type, and the box starts four bytes earlier at its size. A
    // type that is not found gives -5, which the checks below catch.
    const qsizetype hvcC = coded.indexOf("hvcC") - 4;
    const qsizetype mdat = coded.indexOf("mdat") - 4;
    EXPECT_GT(hvcC, 0);
    EXPECT_GT(mdat, hvcC);
    // Reads a box's big-endian size. Each byte goes through quint8 first, because a plain char may
    // be signed and would spread its sign bit over the higher bytes.
    const auto size = [&](qsizetype at) {
        return qsizetype((quint32(quint8(coded[at])) << 24) | (quint32(quint8(coded[at + 1])) << 16) |
                         (quint32(quint8(coded[at + 2])) << 8) | quint32(quint8(coded[at + 3])));
    };
    const QByteArray tileData = coded.mid(mdat + 8, size(mdat) - 8);
    if (declared.isEmpty())
        declared = output;

    // Ids and counts are written in 16 bits, so the number of cells plus one must fit there. The
    // largest grid used here, 40 x 40 with tiles of their own, has tile ids 1 to 1600 and 1601 for
    // the grid.
    const quint32 count = quint32(columns * rows);
    const quint32 tiles = distinctTiles ? count : 1;
    const quint32 grid = tiles + 1; // item ids: the tiles from 1, then the grid
    const auto ispe = [](QSize s) { return box("ispe", be32(quint32(s.width())) + be32(quint32(s.height())), 0); };
    const QByteArray ftyp = box("ftyp", QByteArray("heic") + be32(0) + "mif1heic");
    // Builds the whole meta box for a given position of the grid's layout in the file. The
    // position is a parameter because the box has to state offsets that depend on its own length.
    const auto meta = [&](quint32 gridOffset) {
        // The media data begins with the eight bytes of grid layout, and the coded tile follows
        // directly. With tiles of their own, each item still points at this same offset.
        const quint32 tileOffset = gridOffset + 8;
        QByteArray locations = be16(tiles + 1), items = be16(tiles + 1), references, associations = be32(tiles + 1);
        for (quint32 id = 1; id <= tiles; ++id) {
            locations += be16(id) + be16(0) + be16(1) + be32(tileOffset) + be32(quint32(tileData.size()));
            // The flag 1 marks the tile as hidden, so that it counts as a part of the grid and not
            // as a picture to show. The grid's own entry below goes without it.
            items += box("infe", be16(id) + be16(0) + "hvc1" + QByteArray(1, 0), 2, 1);
            // Properties are numbered by their place in ipco below: 1 is the decoder
            // configuration, 2 the tile's size, 3 the grid's stored size. The top bit in 0x81
            // marks the configuration as essential for decoding. Reordering ipco would mean
            // changing these numbers too.
            associations += be16(id) + char(2) + char(0x81) + char(0x02);
        }
        locations += be16(grid) + be16(0) + be16(1) + be32(gridOffset) + be32(8);
        items += box("infe", be16(grid) + be16(0) + "grid" + QByteArray(1, 0), 2);
        associations += be16(grid) + char(1) + char(0x03);
        // The grid needs one reference for each cell, even where they all name tile 1: 12 x 76
        // tiles take 912 references of two bytes each, which is most of such a file's growth.
        for (quint32 i = 0; i < count; ++i)
            references += be16(distinctTiles ? i + 1 : 1);
        const QByteArray ipco = box("ipco", coded.mid(hvcC, size(hvcC)) + ispe(QSize(tile, tile)) + ispe(declared));
        // The grid is named as the primary item, so a reader opening the file gets the assembled
        // picture and reaches the tiles through the dimg reference.
        return box("meta",
                   box("hdlr", be32(0) + "pict" + be32(0) + be32(0) + be32(0) + QByteArray(1, 0), 0) +
                       box("pitm", be16(grid), 0) + box("iloc", QByteArray("\x44\x00", 2) + locations, 0) +
                       box("iinf", items, 0) + box("iref", box("dimg", be16(grid) + be16(count) + references), 0) +
                       box("iprp", ipco + box("ipma", associations, 0)),
                   0);
    };
    // A first pass with offset 0 measures the meta box. Offsets take four bytes whatever their
    // value, so the second pass has the same length and the position computed here stays right.
    // The last 8 skips the header of the mdat box.
    const quint32 gridOffset = quint32(ftyp.size() + meta(0).size() + 8);
    // Rows and columns are stored less one in a byte each, so a grid has 1 to 256 of either. The
    // output size takes 16 bits a side, and the whole layout comes to the eight bytes counted on
    // above.
    const QByteArray layout = QByteArray(2, 0) + char(rows - 1) + char(columns - 1) +
                              be16(quint32(output.width())) + be16(quint32(output.height()));
    return ftyp + meta(gridOffset) + box("mdat", layout + tileData);
}

// Computes the checksum PNG chunks use, one bit at a time. Subtracting the lowest bit from 0 gives
// a mask of all ones or all zeros, so the polynomial is applied only when a 1 is shifted out.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffff;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Headers that claim hundreds of megapixels in a few bytes (a few kilobytes
// where the format needs a row code for each row), each decoding to that size.
namespace bombs {

QByteArray le16(quint32 v) {
    const char b[2] = {char(v), char(v >> 8)};
    return QByteArray(b, 2);
}

QByteArray le32(quint32 v) {
    return le16(v & 0xffff) + le16(v >> 16);
}

// A 1-bit grey PNG of zeros, deflated row by row.
QByteArray png(int width, int height) {
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&](const char* type, const QByteArray& data) {
        // The checksum covers type and data but not the length in front. The leading :: selects
        // zlib's function, which the one-argument crc32 above would otherwise hide in this
        // namespace.
        const QByteArray body = QByteArray(type, 4) + data;
        out += be32(quint32(data.size())) + body +
               be32(quint32(::crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    };
    chunk("IHDR", be32(quint32(width)) + be32(quint32(height)) + QByteArray("\x01\x00\x00\x00\x00", 5));
    // One zero filter byte, then a bit a pixel rounded up to whole bytes: a width of 18579 gives 1
    // + 2323 bytes. This one row serves for the whole picture.
    const QByteArray row(1 + (width + 7) / 8, 0);
    z_stream z{};
    // Rows go through a single zlib stream one after another, so the full raw picture is never
    // held in memory, only its compressed form.
    deflateInit(&z, 9);
    QByteArray buffer(1 << 16, Qt::Uninitialized), data;
    for (int y = 0; y < height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        z.avail_in = uInt(row.size());
        const int flush = y == height - 1 ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled buffer may mean that more output is waiting, so deflate is called
        // until it leaves some room. On the last row, with Z_FINISH, that also carries the stream
        // to its end.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            data += buffer.left(buffer.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IDAT", data);
    chunk("IEND", {});
    return out;
}

// 35 bytes: a logical screen of that size around one pixel.
QByteArray gif(int width, int height) {
    return QByteArray("GIF89a") + le16(quint32(width)) + le16(quint32(height)) +
           QByteArray("\x80\x00\x00", 3) + QByteArray("\x00\x00\x00\xff\xff\xff", 6) +
           QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10) +
           QByteArray("\x02\x02\x44\x01\x00\x3b", 6);
}

// 64 bytes of 8-bit RLE: headers, two palette colours, the end of the bitmap.
QByteArray bmp(int width, int height) {
    // The pixel data starts at 14 + 40 + 8 = 62 and consists of the two-byte end mark alone, which
    // makes up the 64 stated as the file size. Adding or removing a field means changing both
    // numbers.
    return QByteArray("BM") + le32(64) + le32(0) + le32(14 + 40 + 8) + le32(40) + le32(quint32(width)) +
           le32(quint32(height)) + le16(1) + le16(8) + le32(1) + le32(2) + le32(2835) + le32(2835) + le32(2) +
           le32(0) + QByteArray("\x00\x00\x00\x00\xff\xff\xff\x00", 8) + QByteArray("\x00\x01", 2);
}

// A small grey JPEG whose frame header names that size; the missing scan
// data decodes as grey.
QByteArray jpeg(int width, int height) {
    QImage small(8, 8, QImage::Format_Grayscale8);
    small.fill(128);
    QByteArray bytes = encoded(small, "jpeg", std::nullopt, 1);
    // The marker takes two bytes, the segment length two and the sample precision one, so the
    // dimensions start five bytes on. A JPEG frame header puts the height before the width.
    const qsizetype sof = bytes.indexOf("\xff\xc0");
    EXPECT_GT(sof, 0);
    return bytes.replace(sof + 5, 4, be16(quint32(height)) + be16(quint32(width)));
}

// A lossless WebP of one colour: its codes take no bits a pixel, so any size
// fits in a few bytes.
QByteArray webp(int width, int height) {
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::white);
    QByteArray bytes = encoded(small, "webp", std::nullopt, 100);
    const qsizetype at = bytes.indexOf("VP8L");
    EXPECT_GT(at, 0);
    // A lossless WebP packs width less one and height less one into 14 bits each, so 16384 is the
    // longest side. The four bits above them are kept as the encoder wrote them. The word starts
    // nine bytes after the name's first letter: four of name, four of chunk size, one of
    // signature.
    const quint32 bits =
        quint32(width - 1) | (quint32(height - 1) << 14) | (quint32(quint8(bytes[at + 12])) >> 4 << 28);
    return bytes.replace(at + 9, 4, le32(bits));
}

// A CCITT G4 TIFF of white rows: one bit a row.
QByteArray tiff(int width, int height) {
    // G4 codes a row that equals the one above as a single 1 bit, and the row above the first
    // counts as white. So each 0xff stands for eight white rows, and 11085 rows take 1386 bytes.
    const QByteArray data =
        QByteArray((height + 7) / 8, char(0xff)) + QByteArray("\x00\x10\x01\x00\x10\x01", 6);
    // A directory entry is always twelve bytes. A value of type 3 has 16 bits and sits in the
    // first half of the four-byte value field, so it is padded behind; type 4 fills the field.
    const auto entry = [](quint32 tag, quint32 type, quint32 value) {
        return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(value) + le16(0) : le32(value));
    };
    // The pixel data follows the directory at 8 + 2 + 9 x 12 + 4 = 122. The count has to match the
    // number of entry calls below, which stay in ascending order of their tags as TIFF requires.
    const quint32 ifd = 8;
    const quint32 entries = 9;
    const quint32 dataAt = ifd + 2 + entries * 12 + 4;
    return QByteArray("II*\x00", 4) + le32(ifd) + le16(entries) + entry(256, 4, quint32(width)) +
           entry(257, 4, quint32(height)) + entry(258, 3, 1) + entry(259, 3, 4) + entry(262, 3, 0) +
           entry(273, 4, dataAt) + entry(277, 3, 1) + entry(278, 4, quint32(height)) +
           entry(279, 4, quint32(data.size())) + le32(0) + data;
}

// An icon whose directory says 256 x 256 and which holds a PNG of that size.
QByteArray ico(int width, int height) {
    const QByteArray picture = png(width, height);
    // A side of 0 in an icon's directory stands for 256. The picture's offset of 22 is the
    // six-byte header plus one entry of sixteen bytes.
    return QByteArray("\x00\x00\x01\x00\x01\x00", 6) + QByteArray("\x00\x00\x00\x00", 4) + le16(1) +
           le16(32) + le32(quint32(picture.size())) + le32(22) + picture;
}

} // namespace bombs

// Gives each test a temporary directory that disappears with the fixture, so files and pipes of
// one test cannot reach another. An import whose cost matters runs through importAlone, because
// memory already used by this process would blur the peak.
class ImageImportTest : public ::testing::Test {
protected:
    // Writing to a name again replaces the earlier content, which the loops below rely on when
    // they reuse one name for every case. The file is closed on return, so a reader sees all of
    // it.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Nobody writes to this pipe, so opening it in the ordinary way to read would block. The .png
    // ending makes sure the name gives no reason to refuse it. Call it once a test: mkfifo fails
    // on a path that exists.
    QString fifo() {
        const QString path = dir.filePath("fifo.png");
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }
    // An import in a process of its own, to see its peak memory: what it
    // gave ("none" or WxH), its peak, its time and whether it was too large.
    struct Alone {
        // The too-large answer is kept as the whole printed line, such as "tooLarge 1", and
        // compared in that form.
        QByteArray answer, tooLarge;
        long peakMB = 0, ms = 0;
    };
    // Gives nothing if the program fails to start, runs longer than two minutes or prints fewer
    // than four lines, so callers assert on the result before they look at the numbers.
    static std::optional<Alone> importAlone(const QString& path) {
        QProcess process;
        process.start(QStringLiteral(TEST_BINARY_DIR "/image_import"), {path});
        if (!process.waitForFinished(120000))
            return std::nullopt;
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        if (lines.size() < 4)
            return std::nullopt;
        // The program prints the answer, the peak, the time and the too-large line in that order.
        // Labels of seven and three characters are cut off the two numbers, and the peak is
        // divided by 1024 to give megabytes. A number that cannot be parsed becomes 0.
        return Alone{lines[0], lines[3], lines[1].mid(7).toLong() / 1024, lines[2].mid(3).toLong()};
    }
    // Prints the cost even when the check passes, so that a slow rise shows in the test log before
    // it reaches the limit.
    static void report(const char* name, const QByteArray& bytes, const Alone& alone) {
        std::cout << name << " (" << bytes.size() << " bytes): " << alone.ms << " ms, peak " << alone.peakMB
                  << " MB\n";
#ifndef __SANITIZE_ADDRESS__
        EXPECT_LT(alone.peakMB, 100) << "MB at most";
#endif
    }
    QTemporaryDir dir;
};

} // namespace

TEST(ImageImportScale, RoundsResolutionOver72WithinOneToThree) {
    // The ratio to 72 is rounded with halves going up, then held between 1 and 3: 107.9 / 72 =
    // 1.499 gives 1, 108 / 72 = 1.5 gives 2, 180 / 72 = 2.5 gives 3, and 35 / 72 = 0.49 would give
    // 0 but is raised to 1. Infinity gives 1, unlike the merely huge 1e9, which gives 3.
    const struct {
        double dpi, scale;
    } cases[] = {{72, 1},
                 {96, 1},
                 {107.9, 1},
                 {108, 2},
                 {144, 2},
                 {143.99, 2},
                 {180, 3},
                 {216, 3},
                 {300, 3},
                 {36, 1},
                 {35, 1},
                 {0, 1},
                 {-144, 1},
                 {1e9, 3},
                 {std::numeric_limits<double>::quiet_NaN(), 1},
                 {std::numeric_limits<double>::infinity(), 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ImageImport::scaleForResolution(c.dpi), c.scale) << c.dpi;
}

TEST_F(ImageImportTest, ScaleComesFromTheStoredResolution) {
    const QImage image = picture(64, 48);
    // The formats store resolution in different places and units, so each gets a row of its own.
    // At 300 dpi the ratio is 4.17, which the upper bound brings down to 3.
    const struct {
        const char* name;
        QByteArray bytes;
        double scale;
    } cases[] = {
        {"PNG at 144 dpi", encoded(image, "png", 144), 2},
        {"PNG at 72 dpi", encoded(image, "png", 72), 1},
        {"PNG at 108 dpi", encoded(image, "png", 108), 2},
        {"PNG at 96 dpi", encoded(image, "png", 96), 1},
        {"PNG at 300 dpi", encoded(image, "png", 300), 3},
        {"PNG without resolution", withoutPhys(encoded(image, "png", 144)), 1},
        {"JPEG at 144 dpi", encoded(image, "jpeg", 144, 90), 2},
        {"TIFF at 216 dpi", encoded(image, "tiff", 216), 3},
        {"HEIC at 144 dpi", heic(image, 144), 2},
        {"HEIC without resolution", heic(image, std::nullopt), 1},
    };
    for (const auto& c : cases) {
        // Both ways in must agree on the same bytes. The file is named without an extension, so
        // its format has to be found from the content.
        for (bool viaFile : {false, true}) {
            const auto result = viaFile ? ImageImport::fromURL(QUrl::fromLocalFile(file("image", c.bytes)))
                                        : ImageImport::fromData(c.bytes);
            ASSERT_TRUE(result) << c.name << (viaFile ? " (file)" : " (data)");
            EXPECT_EQ(result->scale, c.scale) << c.name;
            EXPECT_EQ(result->image.size(), QSize(64, 48)) << c.name;
            // Whatever the format stored, the pixels come out in one of two 32-bit layouts, one
            // without alpha and one with premultiplied alpha.
            EXPECT_TRUE(result->image.format() == QImage::Format_RGB32 ||
                        result->image.format() == QImage::Format_ARGB32_Premultiplied)
                << c.name;
        }
    }
    const auto png = ImageImport::fromData(encoded(image, "png", 72));
    EXPECT_EQ(png->image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(png->image.pixel(5, 5), qRgb(30, 120, 200));
    // HEVC at quality 90 is lossy, so the blue of 200 may be off by up to 8, while the PNG above
    // must match exactly.
    const auto fromHeic = ImageImport::fromData(heic(image, 144));
    EXPECT_NEAR(qBlue(fromHeic->image.pixel(30, 30)), 200, 8);
}

TEST_F(ImageImportTest, KeepsAlphaAndStoredOrientation) {
    QImage translucent(8, 8, QImage::Format_ARGB32);
    translucent.fill(QColor(255, 0, 0, 128));
    const auto alpha = ImageImport::fromData(encoded(translucent, "png", 72));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_NEAR(qAlpha(alpha->image.pixel(3, 3)), 128, 1);

    // An Exif orientation of 6 (rotate 90) is not applied: the pixels come
    // as stored.
    QByteArray jpeg = encoded(picture(40, 20), "jpeg", std::nullopt, 90);
    const QByteArray tiff("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);
    // The segment goes right behind the two-byte start marker. Its length of 0x22 = 34 counts
    // itself (2), the Exif mark (6) and the TIFF block (26).
    jpeg.insert(2, QByteArray("\xff\xe1\0\x22"
                              "Exif\0\0",
                              10) +
                       tiff);
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::ReadOnly);
    // Confirms that Qt does see the rotation. Without this, a block that nobody could read would
    // also leave the picture at 40 x 20 and the check below would prove nothing.
    ASSERT_EQ(QImageReader(&buffer).transformation(), QImageIOHandler::TransformationRotate90);
    EXPECT_EQ(ImageImport::fromData(jpeg)->image.size(), QSize(40, 20));
}

TEST_F(ImageImportTest, BadInputIsNoImage) {
    const QByteArray png = encoded(picture(64, 48), "png", 72);
    const QByteArray heif = heic(picture(64, 64), 144);
    // A well-formed header claiming 100000 x 100000 pixels.
    QByteArray huge = png.left(33);
    // Eight bytes of signature and eight of chunk length and type come before the width, and
    // 0x000186a0 is 100000. The checksum is then made anew over type and data, 17 bytes from 12
    // on, and stored at 29, so that the size and not a bad checksum is what stands out.
    huge.replace(16, 8, QByteArray("\0\x01\x86\xa0\0\x01\x86\xa0", 8));
    const quint32 crc = crc32(huge.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        huge[29 + i] = char(crc >> (24 - 8 * i));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"text", "just some text, not a picture"},
        {"PNG signature only", png.left(8)},
        {"PNG cut after the header", png.left(40)},
        {"PNG header claiming a huge size", huge},
        {"HEIC cut in half", heif.left(heif.size() / 2)},
        {"HEIC header only", heif.left(40)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ImageImport::fromData(c.bytes)) << c.name;
        EXPECT_FALSE(ImageImport::fromFile(file("bad", c.bytes))) << c.name;
    }
    // This Qt setting holds for the whole process and counts megabytes; Qt will not allocate an
    // image that needs more.
    EXPECT_GE(QImageReader::allocationLimit(), 1024) << "tall scrolling captures must open";
}

// Vector images are not imported: an SVG can pull local files into the picture
// and a few bytes of it can ask for gigabytes of pixels.
TEST_F(ImageImportTest, VectorImagesAreRefused) {
    const QString local = file("secret.png", encoded(picture(8, 8), "png", 72));
    // A plain drawing, one that pulls in a local file and one of enormous size. The plain one must
    // fail as well, so the refusal has to go by the kind of file and not by what this one
    // contains.
    const QByteArray svgs[] = {
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" fill="red"/></svg>)",
        QString(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="8" height="8"><image href="%1" xlink:href="%1" width="8" height="8"/></svg>)")
            .arg(local)
            .toUtf8(),
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="16000" height="16000"/>)",
    };
    ASSERT_FALSE(QImage::fromData(svgs[0], "svg").isNull()) << "with the SVG plugin the test means something";
    for (const QByteArray& svg : svgs) {
        SCOPED_TRACE(svg.toStdString());
        EXPECT_FALSE(ImageImport::fromData(svg));
        const QString path = file("picture.svg", svg);
        EXPECT_FALSE(ImageImport::fromFile(path));
        QMimeData mime;
        mime.setData("image/svg+xml", svg);
        EXPECT_FALSE(ImageImport::fromPasteboard(&mime));
        // canRead has to agree with the import, both for data offered as SVG and for a file that
        // holds it.
        EXPECT_FALSE(ImageImport::canRead(&mime));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(path)});
        EXPECT_FALSE(ImageImport::canRead(&files));
        EXPECT_FALSE(ImageImport::fromPasteboard(&files));
    }
}

// A tiny HEIC whose header asks for 30000 x 24000 pixels (2.7 GB), shown
// through a clean aperture of one pixel, is refused before decoding.
TEST_F(ImageImportTest, HeicIsRefusedByTheSizeItsHeaderAsksFor) {
    // The 28 filler bytes make a profile box of 40: eight of header, four of profile type and the
    // filler. The clean aperture box that replaces it is also 40, eight of header and eight
    // numbers of four bytes.
    QByteArray bytes = heic(picture(64, 64), std::nullopt, QByteArray(28, 'x'));
    // The file imports before it is patched, so the refusal at the end comes from the patched
    // boxes.
    ASSERT_TRUE(ImageImport::fromData(bytes));
    const qsizetype colr = bytes.indexOf("colrprof") - 4;
    const qsizetype ispe = bytes.indexOf("ispe") - 4;
    ASSERT_GT(colr, 0);
    ASSERT_GT(ispe, 0);
    const auto be32 = [](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    // Old and new box must be equally long, or every later offset and enclosing size in the file
    // would be wrong.
    ASSERT_EQ(bytes.mid(colr, 4), be32(40));
    QByteArray clap = be32(40) + "clap";
    // Four fractions: a width of 1/1, a height of 1/1 and offsets of 0/1 each way, which leaves
    // one visible pixel.
    for (const quint32 v : {1u, 1u, 1u, 1u, 0u, 1u, 0u, 1u})
        clap += be32(v);
    bytes.replace(colr, 40, clap);
    // Size, type and version with flags take four bytes each, so the stored width begins twelve
    // bytes into the box and the height follows it.
    bytes.replace(ispe + 12, 8, be32(30000) + be32(24000));
    EXPECT_FALSE(ImageImport::fromData(bytes));
    EXPECT_FALSE(ImageImport::fromFile(file("huge.heic", bytes)));
}

// A grid of one small tile repeated, the usual HEIC bomb: a few kilobytes
// that decode to 6026 x 38404 pixels (over 2 GB while decoding) are refused
// before the decode, by the size the file declares, whether its stored size
// says so or hides it. Real photos, a 100-megapixel one too, still import. Run
// in a process of their own to see what each import cost.
TEST_F(ImageImportTest, HeicGridsAreDecodedOnlyWithinAPixelBudget) {
    // 12 x 76 tiles of 512 cover 6144 x 38912 pixels, enough for the output of 6026 x 38404, which
    // is about 231 megapixels.
    const QByteArray bomb = heicGrid(12, 76, QSize(6026, 38404));
    EXPECT_LT(bomb.size(), 8 * 1024);
    // Where the stored size says 512 x 512, the large size stands only in the grid's own layout,
    // so a check of the stored size alone would let it through. The last case is really decoded
    // and therefore gets a far higher memory limit than the others.
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray answer;
        long maxRssMB;
    } cases[] = {
        {"4 x 3 tiles, 2000 x 1500", heicGrid(4, 3, QSize(2000, 1500), {}, true), "2000x1500", 200},
        {"a grid of 6026 x 38404", bomb, "none", 200},
        {"a grid of 6026 x 38404 stored as 512 x 512", heicGrid(12, 76, QSize(6026, 38404), QSize(512, 512)),
         "none", 200},
        {"tiles of their own, 6026 x 38404", heicGrid(12, 76, QSize(6026, 38404), {}, true), "none", 200},
        {"tiles of their own, 20000 x 20000 stored as 512 x 512",
         heicGrid(40, 40, QSize(20000, 20000), QSize(512, 512), true), "none", 200},
        {"100 megapixels", heicGrid(20, 20, QSize(10000, 10000), {}, true), "10000x10000", 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Alone> alone = importAlone(file("grid.heic", c.bytes));
        ASSERT_TRUE(alone);
        EXPECT_EQ(alone->answer, c.answer);
#ifndef __SANITIZE_ADDRESS__
        // Under AddressSanitizer the shadow and quarantine swell every peak.
        EXPECT_LT(alone->peakMB, c.maxRssMB) << "MB at most";
#endif
    }
    // Repeating one tile is no reason for refusal by itself: the same construction imports when
    // its output is small.
    EXPECT_EQ(ImageImport::fromData(heicGrid(4, 3, QSize(2000, 1500)))->image.size(), QSize(2000, 1500));
    EXPECT_FALSE(ImageImport::fromData(bomb));
}

// Whatever is imported goes into the history, which reads back nothing
// larger than a capture: a larger image is refused, before it is decoded
// where its header says, and reported as too large, unlike a broken one.
TEST_F(ImageImportTest, NothingLargerThanACaptureIsImported) {
    // One bit a pixel keeps the sources small: 1200 x 70000 takes about 10.5 MB. The first is to
    // fail by its rows and the second by its columns, with only two rows, while the third has
    // exactly the greatest height and must pass.
    QImage tall(1200, 70000, QImage::Format_Mono);
    tall.fill(0);
    QImage wide(32768, 2, QImage::Format_Mono);
    wide.fill(0);
    QImage largest(1, ImageImport::largestCapture.height(), QImage::Format_Mono);
    largest.fill(1);
    const QByteArray bmp = oversizedBmp();
    ASSERT_EQ(bmp.size(), 357);
    ASSERT_EQ(QImageReader(file("claim.bmp", bmp)).size(), QSize(23, 262161)) << "the header names the size";

    const struct {
        const char* name;
        QByteArray bytes;
        bool imported;
    } cases[] = {
        {"PNG of 1200 x 70000", encoded(tall, "png", 72), false},
        {"PNG of 32768 x 2", encoded(wide, "png", 72), false},
        {"BMP claiming 23 x 262161", bmp, false},
        {"PNG of 1 x 60000", encoded(largest, "png", 72), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool tooLarge = false;
        EXPECT_EQ(ImageImport::fromFile(file("image", c.bytes), &tooLarge).has_value(), c.imported);
        EXPECT_EQ(tooLarge, !c.imported);
        // Cleared again so that the answer from the file import cannot pass for one from the
        // clipboard.
        tooLarge = false;
        QMimeData mime;
        // The same bytes go in under both names, so one of the two labels is wrong in each case.
        // The result must not depend on which is tried first.
        mime.setData("image/png", c.bytes);
        mime.setData("image/bmp", c.bytes);
        EXPECT_EQ(ImageImport::fromPasteboard(&mime, &tooLarge).has_value(), c.imported);
        EXPECT_EQ(tooLarge, !c.imported);
    }
    // An image object handed over as such, and data that is no image at all.
    QMimeData object;
    // One row more than the tallest PNG accepted above. An image object has no header to read, so
    // here the limit applies to the picture itself.
    object.setImageData(QImage(2, 60001, QImage::Format_RGB32));
    bool tooLarge = false;
    EXPECT_FALSE(ImageImport::fromPasteboard(&object, &tooLarge));
    EXPECT_TRUE(tooLarge);
    tooLarge = false;
    EXPECT_FALSE(ImageImport::fromData("not an image", &tooLarge));
    EXPECT_FALSE(tooLarge);
}

// One pixel budget for every format, checked from the header before any
// decode: each of these small files claims 200 to 270 megapixels and would
// decode at that size, for seconds and gigabytes. Each is refused at once, as
// too large, in a process of its own to see its peak memory.
TEST_F(ImageImportTest, EveryFormatIsDecodedOnlyWithinThePixelBudget) {
    // About 206 megapixels, roughly twice the 100-megapixel grid that another test still imports.
    // WebP and the icon use sides of about 16384 instead, some 268 megapixels.
    const int w = 18579, h = 11085;
    const struct {
        const char* name;
        QByteArray bytes;
        QSize claimed;
    } cases[] = {
        {"PNG", bombs::png(w, h), {w, h}},
        {"JPEG", bombs::jpeg(w, h), {w, h}},
        // The reader reports the frame's size, not the screen's.
        {"GIF", bombs::gif(w, h), {1, 1}},
        {"BMP", bombs::bmp(w, h), {w, h}},
        {"WebP", bombs::webp(16383, 16383), {16383, 16383}},
        {"TIFF", bombs::tiff(w, h), {w, h}},
        {"ICO", bombs::ico(16384, 16384), {256, 256}},
        {"HEIC", heicGrid(12, 76, QSize(6026, 38404)), {6026, 38404}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), 40 * 1024);
        const QString path = file(QStringLiteral("bomb"), c.bytes);
        // For the GIF and the icon the reader names a harmless 1 x 1 and 256 x 256, while the
        // screen or the PNG inside is huge. Those two can therefore not be refused on the reader's
        // size alone.
        if (qstrcmp(c.name, "HEIC") != 0) {
            EXPECT_EQ(QImageReader(path).size(), c.claimed) << "the header names the size";
        }
        const std::optional<Alone> alone = importAlone(path);
        ASSERT_TRUE(alone);
        EXPECT_EQ(alone->answer, "none");
        // libheif refuses a grid before it names a size.
        if (qstrcmp(c.name, "HEIC") != 0) {
            EXPECT_EQ(alone->tooLarge, "tooLarge 1");
        }
        report(c.name, c.bytes, *alone);
    }
}

// Files inside the pixel budget whose decode would still cost minutes or
// gigabytes: a chunk a PNG decoder reads whole, the scans of a progressive
// JPEG, a GIF frame beyond its screen or coding far more pixels than it
// holds. Each is refused as too large before it is decoded, in a process of
// its own to see its peak memory; ordinary files of each kind still import.
TEST_F(ImageImportTest, DecodeBombsInsideThePixelBudgetAreRefused) {
    using namespace decodeBombs;
    // One chunk of each ordinary kind, which must not cause a refusal: plain text, compressed
    // text, international text and a private chunk of 3 MB. qCompress puts four bytes of length
    // before the zlib stream, and mid(4) takes them off because PNG expects the bare stream.
    const QByteArray text =
        pngChunk("tEXt", QByteArray("Title") + '\0' + "A page") +
        pngChunk("zTXt", QByteArray("Comment") + '\0' + '\0' + qCompress("words").mid(4)) +
        pngChunk("iTXt", QByteArray("XML:com.adobe.xmp") + '\0' + '\1' + '\0' + "en" + '\0' + '\0' +
                             qCompress(QByteArray(100 * 1024, ' ')).mid(4)) +
        pngChunk("prVt", QByteArray(3 * 1024 * 1024, 'x'));
    // 8000 x 8000 is 64 megapixels, less than the grid of 100 that imports, so these need a check
    // beyond size. Even 64 x 64 is refused with 600 scans, and 8000 x 8000 already with 100. The
    // last three rows are the ordinary counterparts that must still open.
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray answer;
    } cases[] = {
        {"PNG with a text chunk claiming 2 GB", pngClaimingText(), "none"},
        {"PNG with 100 compressed texts of 8 MB each", pngInflatingTexts(100), "none"},
        {"icon holding a PNG with a text chunk claiming 2 GB", icoOf(pngClaimingText()), "none"},
        {"progressive JPEG of 8000 x 8000 with 20000 scans", progressiveJpeg(8000, 8000, 20000), "none"},
        {"progressive JPEG of 64 x 64 with 600 scans", progressiveJpeg(64, 64, 600), "none"},
        {"progressive JPEG of 8000 x 8000 with 100 scans", progressiveJpeg(8000, 8000, 100), "none"},
        {"GIF of 100 x 100 with a frame of 65535 x 65535", gif(100, 100, 65535, 65535, longestCodes(10000)),
         "none"},
        {"GIF frame of 100 x 100 coding 41 million pixels", gif(100, 100, 100, 100, longestCodes(10000)),
         "none"},
        {"PNG with text and a private chunk of 3 MB", png(text), "8x8"},
        {"progressive JPEG of 1000 x 1000", progressiveJpeg(1000, 1000, 0), "1000x1000"},
        {"GIF of 200 x 100", gif(200, 100, 200, 100, plainCodes(200 * 100)), "200x100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty file would give no image either, so this makes sure that the builder produced
        // something to refuse.
        ASSERT_FALSE(c.bytes.isEmpty());
        const std::optional<Alone> alone = importAlone(file(QStringLiteral("bomb"), c.bytes));
        ASSERT_TRUE(alone);
        EXPECT_EQ(alone->answer, c.answer);
        EXPECT_EQ(alone->tooLarge, c.answer == "none" ? "tooLarge 1" : "tooLarge 0");
        report(c.name, c.bytes, *alone);
    }
}

TEST_F(ImageImportTest, OnlyRegularFilesAreOpened) {
    const QString image = file("a.png", encoded(picture(8, 8), "png", 72));
    const QString link = dir.filePath("link.png");
    ASSERT_TRUE(QFile::link(image, link));
    const QString fifoLink = dir.filePath("fifo-link.png");
    // The check has to look at what a link leads to: the link to the picture opens, the link to
    // the pipe does not.
    ASSERT_TRUE(QFile::link(fifo(), fifoLink));

    EXPECT_TRUE(ImageImport::fromFile(image));
    EXPECT_TRUE(ImageImport::fromFile(link));
    // None of these may block or read forever.
    for (const QString& path : {dir.filePath("fifo.png"), fifoLink, QStringLiteral("/dev/zero"), dir.path(),
                                dir.filePath("missing.png"), QString()})
        EXPECT_FALSE(ImageImport::fromFile(path)) << path.toStdString();
    // A web address gives no image; only local files are read through a URL.
    EXPECT_FALSE(ImageImport::fromURL(QUrl("https://example.com/a.png")));
}

TEST_F(ImageImportTest, PasteboardOrder) {
    // Every source has a size of its own, 30 x 20 for the file, 50 x 40 for the PNG, 70 x 60 for
    // the TIFF and so on, so the size of the result tells which one was taken.
    const QString jpeg = file("photo.jpg", encoded(picture(30, 20), "jpeg", 72, 90));
    const QString text = file("notes.txt", "hello");
    const QString brokenImage = file("broken.png", "not really");
    const QString pipe = fifo();
    const QByteArray png144 = encoded(picture(50, 40), "png", 144);
    const QByteArray tiff144 = encoded(picture(70, 60), "tiff", 144);
    const QByteArray otherJpeg = encoded(picture(90, 80), "jpeg", 72, 90);
    // Names that start with http become web addresses and all others local files, so that a case
    // can mix both in one list.
    const auto urls = [](std::initializer_list<QString> paths) {
        QList<QUrl> list;
        for (const QString& p : paths)
            list.append(p.startsWith("http") ? QUrl(p) : QUrl::fromLocalFile(p));
        return list;
    };

    QImage object(40, 30, QImage::Format_ARGB32_Premultiplied);
    object.fill(Qt::green);
    // The pixel ratio of 2 must come back as the scale, while the size stays at the stored 40 x 30
    // pixels.
    object.setDevicePixelRatio(2);

    // An empty size means that no image is expected, and the scale of such a case is not looked
    // at.
    struct Case {
        const char* name;
        QList<QUrl> urls;
        QList<std::pair<QString, QByteArray>> data;
        QImage imageObject;
        std::optional<QSize> size;
        double scale;
    };
    const Case cases[] = {
        {"file beats PNG data", urls({jpeg}), {{"image/png", png144}}, {}, QSize(30, 20), 1},
        {"first decodable file", urls({text, pipe, brokenImage, jpeg}), {}, {}, QSize(30, 20), 1},
        {"remote URL ignored",
         urls({"https://example.com/a.png"}),
         {{"image/png", png144}},
         {},
         QSize(50, 40),
         2},
        {"undecodable files fall through to PNG",
         urls({text, pipe}),
         {{"image/png", png144}},
         {},
         QSize(50, 40),
         2},
        {"PNG beats TIFF", {}, {{"image/tiff", tiff144}, {"image/png", png144}}, {}, QSize(50, 40), 2},
        {"broken PNG falls through to TIFF",
         {},
         {{"image/png", "junk"}, {"image/tiff", tiff144}},
         {},
         QSize(70, 60),
         2},
        {"TIFF only at 144 dpi", {}, {{"image/tiff", tiff144}}, {}, QSize(70, 60), 2},
        {"image object drawn at half size", {}, {}, object, QSize(40, 30), 2},
        {"any other image type", {}, {{"image/jpeg", otherJpeg}}, {}, QSize(90, 80), 1},
        {"text only", {}, {{"text/plain", "hello"}}, {}, std::nullopt, 0},
        {"nothing", {}, {}, {}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        QMimeData mime;
        // Only what a case names is set. An empty list or image would otherwise still be announced
        // as a type and change what is being tested.
        if (!c.urls.isEmpty())
            mime.setUrls(c.urls);
        for (const auto& [type, bytes] : c.data)
            mime.setData(type, bytes);
        if (!c.imageObject.isNull())
            mime.setImageData(c.imageObject);
        const auto result = ImageImport::fromPasteboard(&mime);
        ASSERT_EQ(result.has_value(), c.size.has_value()) << c.name;
        if (result) {
            EXPECT_EQ(result->image.size(), *c.size) << c.name;
            EXPECT_EQ(result->scale, c.scale) << c.name;
        }
    }
    EXPECT_FALSE(ImageImport::fromPasteboard(nullptr));
}

// Data whose types are fetched one by one, as another client converts its
// image to each type it is asked for; it records what was fetched.
class FetchRecordingMime : public QMimeData {
public:
    // Mutable because Qt asks for content through a const function, which has to note each request
    // here.
    mutable QStringList fetched;

protected:
    // QMimeData's accessors for data, URLs and images read their content through this function,
    // while listing the formats does not, so the record holds real fetches and not mere questions
    // about types.
    QVariant retrieveData(const QString& type, QMetaType meta) const override {
        fetched << type;
        return QMimeData::retrieveData(type, meta);
    }
};

// The clipboard is read on the GUI thread and decoded elsewhere: its offers
// are listed by name in the order fromPasteboard tries them, each one's
// content is fetched only when taken, and a taken offer decodes anywhere.
TEST_F(ImageImportTest, PasteboardOffersAreListedInOrderAndTakenOneByOne) {
    using Kind = ImageImport::PasteboardOffer::Kind;
    const QString jpeg = file("photo.jpg", encoded(picture(30, 20), "jpeg", 72, 90));
    const QByteArray png144 = encoded(picture(50, 40), "png", 144);
    const QByteArray tiff = encoded(picture(70, 60), "tiff", 72);
    FetchRecordingMime mime;
    // The types are set in a different order from the one expected below, so the list cannot
    // simply repeat it. The plain text and the web address have to drop out.
    mime.setData("image/jpeg", encoded(picture(90, 80), "jpeg", 72, 90));
    mime.setData("image/tiff", tiff);
    mime.setData("text/plain", "words");
    mime.setData("image/png", png144);
    mime.setUrls({QUrl::fromLocalFile(jpeg), QUrl("https://example.com/a.png")});

    const std::vector<ImageImport::PasteboardOffer> offers = ImageImport::pasteboardOffers(&mime);
    std::vector<std::pair<Kind, QString>> listed;
    for (const auto& offer : offers) {
        listed.emplace_back(offer.kind, offer.name);
        EXPECT_TRUE(offer.data.isEmpty() && offer.object.isNull()) << "nothing fetched yet";
    }
    const std::vector<std::pair<Kind, QString>> expected = {{Kind::file, jpeg},
                                                            {Kind::data, "image/png"},
                                                            {Kind::data, "image/tiff"},
                                                            {Kind::data, "image/jpeg"}};
    EXPECT_EQ(listed, expected);
    // Listing may read the URL list, since the file names come from it, but no image content.
    EXPECT_EQ(mime.fetched, QStringList{"text/uri-list"});

    mime.fetched.clear();
    // Offer 2 is the TIFF. Taking it must fetch that type alone and leave the PNG and the JPEG
    // unread.
    const ImageImport::PasteboardOffer taken = ImageImport::take(&mime, offers[2]);
    EXPECT_EQ(mime.fetched, QStringList{"image/tiff"});
    EXPECT_EQ(taken.data, tiff);

    // An image object, offered only where no encoded image is.
    QMimeData object;
    object.setImageData(picture(40, 30));
    const auto objectOffers = ImageImport::pasteboardOffers(&object);
    ASSERT_EQ(objectOffers.size(), 1u);
    EXPECT_EQ(objectOffers[0].kind, Kind::object);
    EXPECT_EQ(ImageImport::take(&object, objectOffers[0]).object.size(), QSize(40, 30));
    EXPECT_TRUE(ImageImport::pasteboardOffers(nullptr).empty());

    // Makes an offer that looks already taken, with no clipboard behind it. The type always says
    // PNG, even around the BMP used below, so decoding has to go by the bytes.
    const auto data = [](const QByteArray& bytes) {
        return ImageImport::PasteboardOffer{Kind::data, "image/png", bytes, {}};
    };
    // A file offer carries only its path and is read when it is decoded. An offer whose bytes were
    // never fetched gives no image and is not reported as too large.
    const struct {
        const char* name;
        ImageImport::PasteboardOffer offer;
        std::optional<QSize> size;
        bool tooLarge;
    } cases[] = {
        {"PNG at 144 dpi", data(png144), QSize(50, 40), false},
        {"a file", {Kind::file, jpeg, {}, {}}, QSize(30, 20), false},
        {"an image object", ImageImport::take(&object, objectOffers[0]), QSize(40, 30), false},
        {"garbage", data("not an image at all"), std::nullopt, false},
        {"not taken", data({}), std::nullopt, false},
        {"too large for the history", data(oversizedBmp()), std::nullopt, true},
    };
    for (const auto& c : cases) {
        bool tooLarge = false;
        const auto image = ImageImport::fromOffer(c.offer, &tooLarge);
        // Comparing optionals checks in one step that an image came out where one is expected and
        // that it has the right size.
        EXPECT_EQ(image ? std::optional(image->image.size()) : std::nullopt, c.size) << c.name;
        EXPECT_EQ(tooLarge, c.tooLarge) << c.name;
    }
    EXPECT_EQ(ImageImport::fromOffer(data(png144))->scale, 2);
}

TEST_F(ImageImportTest, CanRead) {
    const QString image = file("shot.png", encoded(picture(8, 8), "png", 72));
    // The endings of this file and of notes.png below contradict their contents, so the answers
    // for files have to come from what is inside.
    const QString misnamed = file("shot.txt", encoded(picture(8, 8), "png", 72));
    const QString heicFile = file("shot.heic", heic(picture(64, 64), std::nullopt));
    const QString text = file("notes.png", "hello");
    const QString pipe = fifo();
    const struct {
        const char* name;
        QList<QUrl> urls;
        const char* type;
        bool readable;
    } cases[] = {
        {"image file", {QUrl::fromLocalFile(image)}, nullptr, true},
        {"image content under another name", {QUrl::fromLocalFile(misnamed)}, nullptr, true},
        {"HEIC file", {QUrl::fromLocalFile(heicFile)}, nullptr, true},
        {"text file after a text file",
         {QUrl::fromLocalFile(text), QUrl::fromLocalFile(image)},
         nullptr,
         true},
        {"text file named like an image", {QUrl::fromLocalFile(text)}, nullptr, false},
        {"FIFO", {QUrl::fromLocalFile(pipe)}, nullptr, false},
        {"directory", {QUrl::fromLocalFile(dir.path())}, nullptr, false},
        {"device", {QUrl::fromLocalFile("/dev/zero")}, nullptr, false},
        {"remote URL", {QUrl("https://example.com/a.png")}, nullptr, false},
        {"PNG data", {}, "image/png", true},
        {"TIFF data", {}, "image/tiff", true},
        {"text only", {}, "text/plain", false},
    };
    for (const auto& c : cases) {
        QMimeData mime;
        if (!c.urls.isEmpty())
            mime.setUrls(c.urls);
        // The content is no image at all, yet PNG and TIFF count as readable: for data the answer
        // goes by the type's name, and only files have their content looked at.
        if (c.type)
            mime.setData(c.type, "bytes");
        EXPECT_EQ(ImageImport::canRead(&mime), c.readable) << c.name;
    }
    QMimeData object;
    object.setImageData(picture(4, 4));
    EXPECT_TRUE(ImageImport::canRead(&object));
    EXPECT_FALSE(ImageImport::canRead(nullptr));
}

// A file manager's copy of a whole folder lists thousands of files: only the
// first few are looked at, by the check and by the import alike, and only
// files count among them.
TEST_F(ImageImportTest, OnlyTheFirstFewCopiedFilesAreLookedAt) {
    const QUrl image = QUrl::fromLocalFile(file("shot.png", encoded(picture(8, 8), "png", 72)));
    const QUrl text = QUrl::fromLocalFile(file("notes.txt", "hello"));
    const QUrl missing = QUrl::fromLocalFile(dir.filePath("gone.png"));
    const QUrl web("https://example.com/a.png");
    const auto many = [](const QUrl& url) { return QList<QUrl>(2000, url); };
    // Two unusable files in front still leave room for the picture, while 2000 do not, so the
    // bound lies somewhere between. Missing files use it up just as text files do, but 2000 web
    // addresses do not.
    const struct {
        const char* name;
        QList<QUrl> urls;
        bool readable;
    } cases[] = {
        {"an image after a few text files", {text, text, image}, true},
        {"an image after a few missing files", {missing, missing, image}, true},
        {"many text files", many(text), false},
        {"an image after many text files", many(text) << image, false},
        {"an image after many missing files", many(missing) << image, false},
        {"an image after many web addresses", many(web) << image, true},
    };
    for (const auto& c : cases) {
        QMimeData mime;
        mime.setUrls(c.urls);
        EXPECT_EQ(ImageImport::canRead(&mime), c.readable) << c.name;
        // The overload that takes the type names and URLs directly has to give the same answer as
        // the one that reads them from the clipboard object, and the import below must match both.
        EXPECT_EQ(ImageImport::canRead(QStringList{"text/uri-list"}, c.urls), c.readable) << c.name;
        EXPECT_EQ(ImageImport::fromPasteboard(&mime).has_value(), c.readable) << c.name;
    }
}
