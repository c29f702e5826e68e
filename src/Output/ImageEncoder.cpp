#include "Output/ImageEncoder.h"

#include "Support/ExifResolution.h"
#include "Support/PNGCodec.h"

#include <QBuffer>
#include <QImageWriter>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace ImageEncoder {

namespace {

constexpr double metresPerInch = 0.0254;

int percent(double quality) {
    if (std::isnan(quality))
        quality = 0.9;
    return int(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
}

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

struct HeifDeleter {
    void operator()(heif_context* p) const { heif_context_free(p); }
    void operator()(heif_encoder* p) const { heif_encoder_release(p); }
    void operator()(heif_image* p) const { heif_image_release(p); }
    void operator()(heif_image_handle* p) const { heif_image_handle_release(p); }
};

template <typename T> using HeifPtr = std::unique_ptr<T, HeifDeleter>;

heif_error appendToBuffer(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

} // namespace

double dotsPerInch(double scale) {
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1;
    return 72 * scale;
}

QImage withResolution(const QImage& image, double scale) {
    const int dpm = int(std::lround(dotsPerInch(scale) / metresPerInch));
    if (image.isNull() || (image.dotsPerMeterX() == dpm && image.dotsPerMeterY() == dpm))
        return image;
    QImage copy = image;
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
    const int width = pixels.width();
    const int height = pixels.height();

    heif_context* rawContext = heif_context_alloc();
    if (!rawContext)
        return std::nullopt;
    HeifPtr<heif_context> context(rawContext);

    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code !=
        heif_error_Ok)
        return std::nullopt;
    HeifPtr<heif_encoder> encoder(rawEncoder);
    if (heif_encoder_set_lossy_quality(encoder.get(), percent(quality)).code != heif_error_Ok)
        return std::nullopt;

    heif_image* rawImage = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage)
            .code != heif_error_Ok)
        return std::nullopt;
    HeifPtr<heif_image> image(rawImage);
    if (heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8).code != heif_error_Ok)
        return std::nullopt;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (!plane)
        return std::nullopt;
    // The plane's stride differs from the QImage's bytes per line.
    const size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
    for (int y = 0; y < height; ++y)
        std::memcpy(plane + size_t(y) * size_t(stride), pixels.constScanLine(y), rowBytes);

    heif_image_handle* rawHandle = nullptr;
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &rawHandle).code !=
        heif_error_Ok)
        return std::nullopt;
    HeifPtr<heif_image_handle> handle(rawHandle);

    const QByteArray exif = ExifResolution::block(dotsPerInch(captured.scale));
    if (heif_context_add_exif_metadata(context.get(), handle.get(), exif.constData(), int(exif.size()))
            .code != heif_error_Ok)
        return std::nullopt;

    QByteArray bytes;
    heif_writer writer{1, &appendToBuffer};
    if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok || bytes.isEmpty())
        return std::nullopt;
    return bytes;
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
