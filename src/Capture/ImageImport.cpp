#include "Capture/ImageImport.h"

#include "Capture/CaptureLog.h"
#include "Support/ExifResolution.h"
#include "Support/HeifCodec.h"
#include "Support/RegularFile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QMimeData>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

namespace ImageImport {

namespace {

// Tall scrolling captures (3000 x 20000 is 240 MB decoded) exceed Qt's
// default 128 MB. Raised to the pixel budget at eight bytes a pixel (16-bit
// channels), no more: it stops what a header hides.
constexpr int allocationLimitMB = int(pixelBudget * 8 / (1024 * 1024));

void raiseAllocationLimit() {
    if (QImageReader::allocationLimit() < allocationLimitMB)
        QImageReader::setAllocationLimit(allocationLimitMB);
}

std::unique_ptr<QFile> openRegularFile(const QString& path) {
    return RegularFile::open(path);
}

// Pixels only. Vector formats (SVG through Qt's plugin) can draw local files
// named inside them into the picture, and a few bytes of one can ask for any
// size; HEIC goes through libheif below.
bool isRasterFormat(const QByteArray& format) {
    static const QByteArray raster[] = {"png", "jpeg", "jpg", "tiff", "tif", "bmp", "gif",
                                        "webp", "ico", "cur", "ppm", "pgm", "pbm"};
    return std::find(std::begin(raster), std::end(raster), format.toLower()) != std::end(raster);
}

bool isHeif(const QByteArray& head) {
    return HeifCodec::isHeif(head);
}

// The history keeps what is imported and reads back nothing larger than a
// capture: a bigger picture would be an entry that can never open.
bool fitsHistory(QSize size, bool* tooLarge) {
    if (size.width() <= largestCapture.width() && size.height() <= largestCapture.height())
        return true;
    qCWarning(lcCapture, "Not importing an image of %d x %d pixels: larger than the history keeps (%d x %d)",
              size.width(), size.height(), largestCapture.width(), largestCapture.height());
    if (tooLarge)
        *tooLarge = true;
    return false;
}

// Within what the import may decode: sizes a header names, or what a decode
// made of them.
bool withinBudget(QSize size, bool* tooLarge) {
    if (!fitsHistory(size, tooLarge))
        return false;
    if (qint64(size.width()) * size.height() <= pixelBudget)
        return true;
    qCWarning(lcCapture, "Not importing an image of %d x %d pixels: more than it may take to decode",
              size.width(), size.height());
    if (tooLarge)
        *tooLarge = true;
    return false;
}

quint32 le32(const QByteArray& b, int at) {
    return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8) | (quint32(quint8(b[at + 2])) << 16) |
           (quint32(quint8(b[at + 3])) << 24);
}

quint32 be32(const QByteArray& b, int at) {
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
           (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}

// The largest picture an icon holds. Its directory names at most 256 x 256,
// but each entry is a PNG or a bitmap with a header of its own, and that is
// what gets decoded. `pngs` gets where each PNG starts.
QSize largestIcon(QIODevice& device, std::vector<qint64>& pngs) {
    const qint64 at = device.pos();
    if (!device.seek(0))
        return {};
    const QByteArray header = device.read(6);
    const int count = header.size() < 6 ? 0 : quint8(header[4]) | (quint8(header[5]) << 8);
    const QByteArray directory = header + device.read(16 * qint64(count));
    QSize largest;
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= directory.size(); ++i) {
        const qint64 offset = le32(directory, 6 + 16 * i + 12);
        if (offset <= 0 || offset > device.size() - 24 || !device.seek(offset))
            continue;
        const QByteArray entry = device.read(24);
        QSize size;
        if (entry.startsWith("\x89PNG") && entry.mid(12, 4) == "IHDR") {
            pngs.push_back(offset);
            size = QSize(int(std::min<quint32>(be32(entry, 16), INT_MAX)),
                         int(std::min<quint32>(be32(entry, 20), INT_MAX)));
        } else if (entry.size() >= 12) {
            // A bitmap's info header; its height counts the mask's rows too.
            const qint32 w = qint32(le32(entry, 4)), h = qint32(le32(entry, 8));
            size = QSize(w == INT_MIN ? INT_MAX : std::abs(w), h == INT_MIN ? INT_MAX : std::abs(h) / 2);
        }
        largest = largest.expandedTo(size);
    }
    device.seek(at);
    return largest;
}

// Reads a device from a given offset in blocks, for walking a file's
// structure without holding all of it; the device is left where it was.
class ByteReader {
public:
    ByteReader(QIODevice& device, qint64 at, qint64 end)
        : m_device(device), m_at(at), m_end(end), m_start(device.pos()) {}
    ~ByteReader() { m_device.seek(m_start); }
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    bool atEnd() const { return m_at >= m_end; }
    // The next byte, -1 at the end.
    int get() {
        if (m_at >= m_end)
            return -1;
        if (m_at < m_blockAt || m_at >= m_blockAt + m_block.size()) {
            if (!m_device.seek(m_at))
                return -1;
            m_block = m_device.read(std::min<qint64>(64 * 1024, m_end - m_at));
            m_blockAt = m_at;
            if (m_block.isEmpty())
                return -1;
        }
        return quint8(m_block[m_at++ - m_blockAt]);
    }
    // Moves just past the next `byte`; false when there is none.
    bool skipPast(char byte) {
        while (m_at < m_end) {
            if (m_at < m_blockAt || m_at >= m_blockAt + m_block.size()) {
                if (get() < 0)
                    return false;
                if (m_block[m_at - 1 - m_blockAt] == byte)
                    return true;
                continue;
            }
            const char* from = m_block.constData() + (m_at - m_blockAt);
            const qint64 left = std::min(m_blockAt + m_block.size(), m_end) - m_at;
            if (const void* hit = std::memchr(from, byte, size_t(left))) {
                m_at += static_cast<const char*>(hit) - from + 1;
                return true;
            }
            m_at += left;
        }
        return false;
    }
    // Up to `count` bytes, fewer at the end.
    QByteArray read(qint64 count) {
        QByteArray bytes;
        count = std::min(count, m_end - m_at);
        if (count <= 0)
            return bytes;
        if (m_at >= m_blockAt && m_at + count <= m_blockAt + m_block.size()) {
            bytes = m_block.mid(m_at - m_blockAt, count);
        } else if (m_device.seek(m_at)) {
            bytes = m_device.read(count);
        }
        m_at += bytes.size();
        return bytes;
    }
    void skip(qint64 count) { m_at = std::min(m_end, m_at + std::max<qint64>(count, 0)); }

private:
    QIODevice& m_device;
    qint64 m_at, m_end, m_start;
    QByteArray m_block;
    qint64 m_blockAt = 0;
};

// Refuses an image for what decoding it would cost (logged).
bool refuse(bool* tooLarge) {
    if (tooLarge)
        *tooLarge = true;
    return false;
}

// What a PNG decoder reads whole, besides the image data, may hold: text
// (whose compressed forms it inflates to megabytes), profiles, Exif,
// palettes. A few bytes can claim gigabytes of them, and each megabyte of
// text costs a quarter of a second to read. Private chunks are skipped unread.
constexpr qint64 pngMetadataLimit = 2 * 1024 * 1024;

// Bytes a zlib stream inflates to, counted up to `limit` (then limit + 1).
qint64 inflatedSize(const QByteArray& compressed, qint64 limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    z.avail_in = uInt(compressed.size());
    QByteArray sink(64 * 1024, Qt::Uninitialized);
    const uInt room = uInt(sink.size());
    qint64 total = 0;
    int status = Z_OK;
    while (status == Z_OK && total <= limit) {
        z.next_out = reinterpret_cast<Bytef*>(sink.data());
        z.avail_out = room;
        status = inflate(&z, Z_NO_FLUSH);
        total += qint64(room - z.avail_out);
        if (status == Z_OK && z.avail_out == room)
            break;
    }
    inflateEnd(&z);
    return std::min(total, limit + 1);
}

// Walks the chunks of the PNG in [at, end) before any decoder does.
bool pngChunksWithinLimits(QIODevice& device, qint64 at, qint64 end, bool* tooLarge) {
    ByteReader in(device, at + 8, end);
    qint64 metadata = 0;
    while (!in.atEnd()) {
        const QByteArray header = in.read(8);
        if (header.size() < 8)
            break;
        const quint32 length = be32(header, 0);
        const QByteArray type = header.mid(4, 4);
        if (type == "IEND")
            break;
        // Image data streams through the decoder; a private chunk (lower-case
        // second letter) is one it does not know.
        const bool counted = type != "IDAT" && (quint8(type[1]) & 0x20) == 0;
        if (counted) {
            metadata += length;
            if (metadata <= pngMetadataLimit && (type == "zTXt" || type == "iTXt")) {
                // Keyword, NUL, then the compression method (zTXt) or the
                // compression flag and method, language and translated
                // keyword (iTXt), then the text.
                const QByteArray body = in.read(length);
                qsizetype text = body.indexOf('\0') + 1;
                bool compressed = text > 0;
                if (compressed && type == "zTXt") {
                    text += 1;
                } else if (compressed) {
                    const qsizetype language = body.indexOf('\0', text + 2);
                    const qsizetype translated = language < 0 ? -1 : body.indexOf('\0', language + 1);
                    compressed = text < body.size() && body[text] != 0 && translated >= 0;
                    text = translated + 1;
                }
                if (compressed && text < body.size())
                    metadata += inflatedSize(body.mid(text), pngMetadataLimit - metadata);
                in.skip(4);
            } else {
                in.skip(qint64(length) + 4);
            }
            if (metadata > pngMetadataLimit) {
                qCWarning(lcCapture, "Not importing a PNG whose chunks besides the image data hold over %lld bytes",
                          pngMetadataLimit);
                return refuse(tooLarge);
            }
        } else {
            in.skip(qint64(length) + 4);
        }
    }
    return true;
}

// libjpeg-turbo's own limit: a progressive JPEG can hold tens of thousands of
// scans, each a pass over every block of the image.
constexpr int jpegScanLimit = 500;
// Scans times pixels: a decoder's passes over the image. Ordinary progressive
// files take ten or so scans; a scan made to be slow costs 35 ms at 64
// megapixels.
constexpr qint64 jpegScanWorkLimit = 16 * pixelBudget;

// Counts a JPEG's scans from its markers, up to the end of its first image.
bool jpegScansWithinLimits(QIODevice& device, bool* tooLarge) {
    ByteReader in(device, 0, device.size());
    if (in.get() != 0xff || in.get() != 0xd8)
        return true;
    qint64 pixels = 0;
    int scans = 0;
    int c = in.get();
    while (c >= 0) {
        if (c != 0xff && !in.skipPast(char(0xff)))
            break;
        int marker = in.get();
        while (marker == 0xff)
            marker = in.get();
        if (marker < 0 || marker == 0xd9)
            break;
        if (marker == 0x00 || marker == 0x01 || marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7)) {
            c = 0; // within entropy-coded data
            continue;
        }
        const int high = in.get(), low = in.get();
        if (low < 0)
            break;
        const qint64 length = (high << 8 | low) - 2;
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            const QByteArray sof = in.read(5);
            if (sof.size() == 5)
                pixels =
                    qint64(quint8(sof[1]) << 8 | quint8(sof[2])) * (quint8(sof[3]) << 8 | quint8(sof[4]));
            in.skip(length - 5);
        } else {
            in.skip(length);
        }
        if (marker == 0xda) {
            ++scans;
            if (scans > jpegScanLimit || scans * pixels > jpegScanWorkLimit) {
                qCWarning(lcCapture,
                          "Not importing a JPEG of %lld pixels with more than %d scans: more than it "
                          "may take to decode",
                          pixels, scans - 1);
                return refuse(tooLarge);
            }
        }
        // Entropy-coded data follows a scan; the next marker ends it.
        c = in.get();
    }
    return true;
}

// The first frame of a GIF, the one decoded: where it lies, and how many
// pixels its codes emit, counted without decoding them. Its rectangle may
// reach beyond the logical screen, which the decoder then grows to hold it,
// and its codes may emit thousands of pixels a byte long after the frame
// is full, all of which the decoder works through.
bool gifFrameWithinLimits(QIODevice& device, bool* tooLarge) {
    ByteReader in(device, 0, device.size());
    const QByteArray header = in.read(13);
    if (header.size() < 13 || !header.startsWith("GIF"))
        return true;
    const auto le16 = [](const QByteArray& b, int at) { return int(quint8(b[at]) | quint8(b[at + 1]) << 8); };
    const QSize screen(le16(header, 6), le16(header, 8));
    if (!withinBudget(screen, tooLarge))
        return false;
    const auto skipTable = [&](int flags) {
        if (flags & 0x80)
            in.skip(3 * (2 << (flags & 7)));
    };
    const auto skipBlocks = [&] {
        for (int size = in.get(); size > 0; size = in.get())
            in.skip(size);
    };
    skipTable(quint8(header[10]));
    int block = in.get();
    while (block == 0x21) {
        in.get();
        skipBlocks();
        block = in.get();
    }
    const QByteArray descriptor = in.read(9);
    if (block != 0x2c || descriptor.size() < 9)
        return true;
    const QRect frame(le16(descriptor, 0), le16(descriptor, 2), le16(descriptor, 4), le16(descriptor, 6));
    if (!withinBudget(QSize(std::max(screen.width(), frame.x() + frame.width()),
                            std::max(screen.height(), frame.y() + frame.height())),
                      tooLarge))
        return false;
    skipTable(quint8(descriptor[8]));
    const int minimum = in.get();
    if (minimum < 1 || minimum > 11)
        return true;

    // LZW as GIF has it: codes of 3 to 12 bits, first bit first; a table
    // entry is the previous code's string and one more pixel.
    const qint64 area = qint64(frame.width()) * frame.height();
    const qint64 limit = 2 * area + 4096;
    const int clear = 1 << minimum, end = clear + 1;
    std::vector<quint16> lengths(4096, 1);
    int width = minimum + 1, next = clear + 2, previous = 0;
    qint64 pixels = 0;
    quint32 bits = 0;
    int count = 0;
    for (int size = in.get(); size > 0; size = in.get()) {
        const QByteArray data = in.read(size);
        for (const char byte : data) {
            bits |= quint32(quint8(byte)) << count;
            count += 8;
            while (count >= width) {
                const int code = int(bits & ((1u << width) - 1));
                bits >>= width;
                count -= width;
                if (code == clear) {
                    width = minimum + 1;
                    next = clear + 2;
                    previous = 0;
                    continue;
                }
                if (code == end)
                    return true;
                int length = 4096; // a code the table cannot hold yet: the most any can emit
                if (code < clear || (code > end && code < next))
                    length = lengths[size_t(code)];
                else if (code == next && previous > 0)
                    length = std::min(previous + 1, 4096);
                pixels += length;
                if (pixels > limit) {
                    qCWarning(lcCapture,
                              "Not importing a GIF whose first frame of %d x %d pixels codes over %lld "
                              "pixels: more than it may take to decode",
                              frame.width(), frame.height(), limit);
                    return refuse(tooLarge);
                }
                if (previous > 0 && next < 4096) {
                    lengths[size_t(next++)] = quint16(std::min(previous + 1, 4096));
                    if (next == 1 << width && width < 12)
                        ++width;
                }
                previous = length;
            }
        }
    }
    return true;
}

enum class StoredResolution { present, absent, unknown };

// Whether a PNG carries a pHYs chunk in metres; it must come before the
// first IDAT. Qt cannot tell us: it fills in its own default.
StoredResolution pngResolution(const QByteArray& head) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!head.startsWith(signature))
        return StoredResolution::unknown;
    qsizetype at = 8;
    while (at + 8 <= head.size()) {
        const quint32 length = (quint32(quint8(head[at])) << 24) | (quint32(quint8(head[at + 1])) << 16) |
                               (quint32(quint8(head[at + 2])) << 8) | quint32(quint8(head[at + 3]));
        const QByteArray type = head.mid(at + 4, 4);
        if (type == "IDAT")
            return StoredResolution::absent;
        if (type == "pHYs")
            return length == 9 && at + 17 <= head.size() && head[at + 16] == 1 ? StoredResolution::present
                                                                               : StoredResolution::absent;
        at += 12 + qsizetype(length);
    }
    return StoredResolution::unknown;
}

// Qt hands images without a stored resolution its own default (the
// screen's), which must not count as the file's; where the format is not
// known to say, that default is taken for "none".
double dotsPerInch(const QImage& image, StoredResolution stored) {
    const int dpm = image.dotsPerMeterX();
    if (stored == StoredResolution::absent || dpm <= 0)
        return 72;
    const QImage unset(1, 1, QImage::Format_RGB32);
    if (stored == StoredResolution::unknown && dpm == unset.dotsPerMeterX() &&
        image.dotsPerMeterY() == unset.dotsPerMeterY())
        return 72;
    return dpm * 0.0254;
}

// One pixel layout for everything imported: what the renderer draws fastest
// and the pixel buffer reads in place. Colours are sRGB throughout.
QImage normalised(QImage image) {
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace::SRgb);
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

std::optional<CapturedImage> finish(const QImage& decoded, double dpi, bool* tooLarge) {
    if (decoded.isNull() || !withinBudget(decoded.size(), tooLarge))
        return std::nullopt;
    QImage image = normalised(decoded);
    if (image.isNull())
        return std::nullopt;
    return CapturedImage{image, scaleForResolution(dpi)};
}

std::optional<CapturedImage> decodeHeif(const QByteArray& bytes, bool* tooLarge) {
    // libheif's limit is one for both sides.
    const int side = std::min(largestCapture.width(), largestCapture.height());
    QSize declared;
    const auto decoded = HeifCodec::decode(bytes, side, pixelBudget, &declared);
    if (!decoded) {
        if (!declared.isEmpty() && fitsHistory(declared, tooLarge) &&
            (std::max(declared.width(), declared.height()) > side ||
             qint64(declared.width()) * declared.height() > pixelBudget)) {
            qCWarning(lcCapture, "Not importing a HEIC image of %d x %d pixels: more than it may take to decode",
                      declared.width(), declared.height());
            if (tooLarge)
                *tooLarge = true;
        }
        return std::nullopt;
    }
    // Four bytes of offset to the TIFF header come first.
    std::optional<double> dpi;
    if (decoded->exif.size() > 4)
        dpi = ExifResolution::dotsPerInch(decoded->exif.mid(4));
    return finish(decoded->image, dpi.value_or(72), tooLarge);
}

std::optional<CapturedImage> decode(QIODevice& device, bool* tooLarge) {
    raiseAllocationLimit();
    const QByteArray head = device.peek(256 * 1024);
    if (isHeif(head))
        return decodeHeif(device.readAll(), tooLarge);
    QImageReader reader(&device);
    reader.setAutoTransform(false);
    // Asked once: the reader forgets it once it has read the header.
    const QByteArray format = reader.format().toLower();
    if (!isRasterFormat(format))
        return std::nullopt;
    // Within the budget, what some formats hold besides the pixels can still
    // cost minutes or gigabytes: walked before the reader reads further than
    // the signature (a PNG's text before the image data is read with its
    // size). A GIF's frames are drawn on its logical screen, whose size the
    // reader does not report.
    if (format == "png" && !pngChunksWithinLimits(device, 0, device.size(), tooLarge))
        return std::nullopt;
    if ((format == "jpeg" || format == "jpg") && !jpegScansWithinLimits(device, tooLarge))
        return std::nullopt;
    if (format == "gif" && !gifFrameWithinLimits(device, tooLarge))
        return std::nullopt;
    // Refused before decoding where the header names the size; checked
    // again on the result, and the allocation limit stops what a header hides.
    const QSize declared = reader.size();
    if (declared.isValid() && !withinBudget(declared, tooLarge))
        return std::nullopt;
    // An icon holds pictures of their own size.
    if (format == "ico" || format == "cur") {
        std::vector<qint64> pngs;
        if (!withinBudget(largestIcon(device, pngs), tooLarge))
            return std::nullopt;
        for (const qint64 at : pngs) {
            if (!pngChunksWithinLimits(device, at, device.size(), tooLarge))
                return std::nullopt;
        }
    }
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    return finish(image, dotsPerInch(image, pngResolution(head)), tooLarge);
}

bool isImageFile(const QString& path) {
    const auto file = openRegularFile(path);
    if (!file)
        return false;
    return isHeif(file->peek(64)) || isRasterFormat(QImageReader::imageFormat(file.get()));
}

std::vector<QString> localFiles(const QList<QUrl>& urls) {
    std::vector<QString> paths;
    for (const QUrl& url : urls) {
        if (paths.size() == size_t(clipboardFileLimit))
            break;
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile());
    }
    return paths;
}

bool isImageMimeType(const QString& format) {
    return format.startsWith(QLatin1String("image/"));
}

// An encoded image type this import decodes: a raster format of Qt's, or HEIC.
bool isReadableMimeType(const QString& format) {
    if (!isImageMimeType(format))
        return false;
    if (format == QLatin1String("image/heic") || format == QLatin1String("image/heif"))
        return true;
    const QList<QByteArray> names = QImageReader::imageFormatsForMimeType(format.toLatin1());
    return std::any_of(names.begin(), names.end(), isRasterFormat);
}

} // namespace

QString fileDialogFilter() {
    QStringList patterns;
    // Only what an import takes: Qt's plugins also read vector and other
    // formats that would only be refused once chosen.
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        if (isRasterFormat(format))
            patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    // Decoded through libheif, not a Qt plugin.
    patterns << QStringLiteral("*.heic") << QStringLiteral("*.heif");
    patterns.removeDuplicates();
    return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

double scaleForResolution(double dpi) {
    if (!std::isfinite(dpi))
        return 1;
    return std::clamp(std::round(dpi / 72), 1.0, 3.0);
}

std::optional<CapturedImage> fromFile(const QString& path, bool* tooLarge) {
    const auto file = openRegularFile(path);
    if (!file)
        return std::nullopt;
    return decode(*file, tooLarge);
}

namespace {

// Opens a file the app wrote itself and, when its header names a size up to
// `largestCapture`, lets `read` decode it with the reader and that size.
std::optional<QImage> readOwnFile(const QString& path,
                                  const std::function<bool(QImageReader&, QSize, QImage&)>& read) {
    const auto file = openRegularFile(path);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get());
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isEmpty() || size.width() > largestCapture.width() || size.height() > largestCapture.height())
        return std::nullopt;
    QImage image;
    if (!read(reader, size, image))
        return std::nullopt;
    image = normalised(std::move(image));
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

std::optional<QImage> fromOwnFile(const QString& path) {
    return readOwnFile(path, [](QImageReader& reader, QSize size, QImage& image) {
        const QImage::Format format = reader.imageFormat();
        if (format == QImage::Format_Invalid)
            return false;
        // A bitmap of exactly the size and format the decoder wants is used
        // as it is, without the reader's global allocation limit: the header's
        // size, already checked, decides. Changing that limit instead would
        // race other readers.
        image = QImage(size, format);
        return !image.isNull() && reader.read(&image) && !image.isNull();
    });
}

std::optional<QImage> fromOwnFileScaled(const QString& path, const std::function<QSize(QSize)>& fit) {
    return readOwnFile(path, [&fit](QImageReader& reader, QSize size, QImage& image) {
        const QSize scaled = fit(size);
        if (scaled.isEmpty() || scaled.width() > size.width() || scaled.height() > size.height())
            return false;
        // The PNG reader scales row by row as it decodes.
        reader.setScaledSize(scaled);
        return reader.read(&image);
    });
}

std::optional<QSize> headerSize(const QString& path) {
    const auto file = openRegularFile(path);
    if (!file)
        return std::nullopt;
    // A PNG names its size in the first chunk: read it there, without the
    // reader's format probing (the history reads one per cropped entry at
    // start-up).
    const QByteArray head = file->peek(24);
    static const QByteArray signature("\x89PNG\r\n\x1a\nXXXXIHDR", 16);
    if (head.size() == 24 && head.left(8) == signature.left(8) && head.mid(12, 4) == "IHDR") {
        const auto be32 = [&](int at) {
            return (quint32(quint8(head[at])) << 24) | (quint32(quint8(head[at + 1])) << 16) |
                   (quint32(quint8(head[at + 2])) << 8) | quint32(quint8(head[at + 3]));
        };
        const quint32 w = be32(16), h = be32(20);
        if (w == 0 || h == 0 || w > quint32(INT_MAX) || h > quint32(INT_MAX))
            return std::nullopt;
        return QSize(int(w), int(h));
    }
    const QSize size = QImageReader(file.get()).size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size;
}

std::optional<CapturedImage> fromURL(const QUrl& url, bool* tooLarge) {
    if (!url.isLocalFile())
        return std::nullopt;
    return fromFile(url.toLocalFile(), tooLarge);
}

std::optional<CapturedImage> fromData(const QByteArray& data, bool* tooLarge) {
    if (data.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decode(buffer, tooLarge);
}

namespace {

std::vector<PasteboardOffer> offers(const QStringList& formats, const QList<QUrl>& urls,
                                    bool hasImageObject) {
    std::vector<PasteboardOffer> offers;
    using Kind = PasteboardOffer::Kind;
    for (const QString& path : localFiles(urls))
        offers.push_back({Kind::file, path, {}, {}});
    for (const QString& type : {QStringLiteral("image/png"), QStringLiteral("image/tiff")}) {
        if (formats.contains(type))
            offers.push_back({Kind::data, type, {}, {}});
    }
    // Any other image: an image object first, then other encoded types. Only
    // an object handed over as such: for encoded data Qt would decode any
    // format it has a plugin for (SVG too), so that goes through fromData.
    const bool encoded = std::any_of(formats.begin(), formats.end(), isImageMimeType);
    if (!encoded && hasImageObject)
        offers.push_back({Kind::object, {}, {}, {}});
    for (const QString& format : formats) {
        if (isImageMimeType(format) && format != QLatin1String("image/png") &&
            format != QLatin1String("image/tiff"))
            offers.push_back({Kind::data, format, {}, {}});
    }
    return offers;
}

} // namespace

std::vector<PasteboardOffer> pasteboardOffers(const QMimeData* mime) {
    if (!mime)
        return {};
    const QStringList formats = mime->formats();
    const bool encoded = std::any_of(formats.begin(), formats.end(), isImageMimeType);
    return offers(formats, mime->urls(), !encoded && mime->hasImage());
}

std::vector<PasteboardOffer> pasteboardOffers(const QStringList& formats, const QList<QUrl>& urls) {
    return offers(formats, urls, false);
}

PasteboardOffer take(const QMimeData* mime, PasteboardOffer offer) {
    if (!mime)
        return offer;
    switch (offer.kind) {
    case PasteboardOffer::Kind::file:
        break;
    case PasteboardOffer::Kind::data:
        offer.data = mime->data(offer.name);
        break;
    case PasteboardOffer::Kind::object:
        offer.object = qvariant_cast<QImage>(mime->imageData());
        break;
    }
    return offer;
}

std::optional<CapturedImage> fromOffer(const PasteboardOffer& offer, bool* tooLarge) {
    switch (offer.kind) {
    case PasteboardOffer::Kind::file:
        return fromFile(offer.name, tooLarge);
    case PasteboardOffer::Kind::data:
        return fromData(offer.data, tooLarge);
    case PasteboardOffer::Kind::object:
        if (offer.object.isNull())
            return std::nullopt;
        if (auto result = finish(offer.object, 72, tooLarge)) {
            result->scale = std::clamp(std::round(offer.object.devicePixelRatio()), 1.0, 3.0);
            return result;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<CapturedImage> fromPasteboard(const QMimeData* mime, bool* tooLarge) {
    for (const PasteboardOffer& offer : pasteboardOffers(mime)) {
        if (auto image = fromOffer(take(mime, offer), tooLarge))
            return image;
    }
    return std::nullopt;
}

bool canRead(const QMimeData* mime) {
    if (!mime)
        return false;
    const QStringList formats = mime->formats();
    if (std::any_of(formats.begin(), formats.end(), isReadableMimeType))
        return true;
    // An image object counts only when handed over as such (see fromPasteboard).
    if (!std::any_of(formats.begin(), formats.end(), isImageMimeType) && mime->hasImage())
        return true;
    return canRead(QStringList(), mime->urls());
}

bool canRead(const QStringList& formats, const QList<QUrl>& urls) {
    if (std::any_of(formats.begin(), formats.end(), isReadableMimeType))
        return true;
    const auto paths = localFiles(urls);
    return std::any_of(paths.begin(), paths.end(), isImageFile);
}

} // namespace ImageImport
