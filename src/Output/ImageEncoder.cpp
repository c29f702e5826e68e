/*
 * Turns a captured bitmap into the bytes of a PNG, TIFF, JPEG or HEIC file that records the
 * capture's scale as its resolution. PNG and HEIC pass the dots per inch to their codecs, while
 * TIFF and JPEG put the figure on the image itself, as dots per metre, for Qt's writer to pick up.
 * No state is kept here between calls, and a failure comes back as an empty optional.
 */
#include "Output/ImageEncoder.h"

#include "Support/ExifResolution.h"
#include "Support/HeifCodec.h"
#include "Support/PNGCodec.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace ImageEncoder {

namespace {

constexpr double metresPerInch = 0.0254;

// NaN is replaced first because std::clamp would let it through and it cannot be rounded to an
// integer. 0.9 gives 90 and 1.7 gives 100.
int percent(double quality) {
    if (std::isnan(quality))
        quality = 0.9;
    return int(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
}

// A negative quality or compression leaves the writer's own default in place.
std::optional<QByteArray> writeWithQt(const QImage& image, const char* format, int quality, int compression) {
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

} // namespace

double dotsPerInch(double scale) {
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1;
    return 72 * scale;
}

QImage withResolution(const QImage& image, double scale) {
    // Scale 2 means 144 dpi, and 144 / 0.0254 = 5669.29, stored as 5669.
    const int dpm = int(std::lround(dotsPerInch(scale) / metresPerInch));
    if (image.isNull() || (image.dotsPerMeterX() == dpm && image.dotsPerMeterY() == dpm))
        return image;
    QImage copy = image;
    // The setter detaches the copy, so the caller's image keeps its resolution.
    copy.setDotsPerMeterX(dpm);
    copy.setDotsPerMeterY(dpm);
    return copy;
}

std::optional<QByteArray> png(const CapturedImage& image) {
    return PNGCodec::data(image.image, dotsPerInch(image.scale));
}

std::optional<QByteArray> tiffLZW(const CapturedImage& image) {
    // The TIFF writer's compression 1 is LZW.
    return writeWithQt(withResolution(image.image, image.scale), "tiff", -1, 1);
}

std::optional<QByteArray> jpeg(const CapturedImage& image, double quality) {
    return writeWithQt(withResolution(image.image, image.scale), "jpeg", percent(quality), -1);
}

std::optional<QByteArray> heic(const CapturedImage& captured, double quality) {
    const QImage& source = captured.image;
    if (source.isNull())
        return std::nullopt;
    const bool alpha = source.hasAlphaChannel();
    const QImage pixels = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    return HeifCodec::encode(pixels, percent(quality), ExifResolution::block(dotsPerInch(captured.scale)));
}

std::optional<QByteArray> encode(const CapturedImage& image, ImageFormat format, double quality) {
    switch (format) {
    case ImageFormat::png:
        return png(image);
    case ImageFormat::jpeg:
        return jpeg(image, quality);
    case ImageFormat::heic:
        return heic(image, quality);
    }
    return std::nullopt;
}

} // namespace ImageEncoder
