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

#include <algorithm>
#include <climits>
#include <cmath>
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
// what gets decoded.
QSize largestIcon(QIODevice& device) {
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
    // Refused before decoding where the header names the size; checked
    // again on the result, and the allocation limit stops what a header hides.
    const QSize declared = reader.size();
    if (declared.isValid() && !withinBudget(declared, tooLarge))
        return std::nullopt;
    // A GIF's frames are drawn on its logical screen, whose size the reader
    // does not report; an icon holds pictures of their own size.
    if (format == "gif" && head.size() >= 10 &&
        !withinBudget(
            QSize(quint8(head[6]) | (quint8(head[7]) << 8), quint8(head[8]) | (quint8(head[9]) << 8)),
            tooLarge))
        return std::nullopt;
    if ((format == "ico" || format == "cur") && !withinBudget(largestIcon(device), tooLarge))
        return std::nullopt;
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
