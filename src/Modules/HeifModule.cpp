// Built as corvilant-heif.so: the only code that calls libheif.
#include "Support/HeifCodec.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct HeifDeleter {
    void operator()(heif_context* p) const { heif_context_free(p); }
    void operator()(heif_encoder* p) const { heif_encoder_release(p); }
    void operator()(heif_image_handle* p) const { heif_image_handle_release(p); }
    void operator()(heif_image* p) const { heif_image_release(p); }
    void operator()(heif_decoding_options* p) const { heif_decoding_options_free(p); }
};
template <typename T> using HeifPtr = std::unique_ptr<T, HeifDeleter>;

bool isHeif(const uint8_t* data, int size) {
    return heif_check_filetype(data, size) == heif_filetype_yes_supported;
}

QByteArray exifBlock(const heif_image_handle* handle) {
    heif_item_id id;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1)
        return {};
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size <= 4 || size > 16 * 1024 * 1024)
        return {};
    QByteArray exif(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(handle, id, exif.data()).code != heif_error_Ok)
        return {};
    return exif;
}

bool decode(const QByteArray& bytes, int maximumSide, qint64 byteLimit, HeifCodec::Decoded* out) {
    HeifPtr<heif_context> context(heif_context_alloc());
    if (context)
        heif_context_set_maximum_image_size_limit(context.get(), maximumSide);
    if (!context || heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                               size_t(bytes.size()), nullptr)
                            .code != heif_error_Ok)
        return false;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return false;
    HeifPtr<heif_image_handle> handle(rawHandle);
    // The decoder allocates the stored size (the 'ispe' box), which a clean
    // aperture or rotation can hide behind a tiny shown size: check both.
    const qint64 w = heif_image_handle_get_width(handle.get());
    const qint64 h = heif_image_handle_get_height(handle.get());
    const qint64 storedW = heif_image_handle_get_ispe_width(handle.get());
    const qint64 storedH = heif_image_handle_get_ispe_height(handle.get());
    if (w <= 0 || h <= 0 || w * h * 4 > byteLimit || storedW * storedH * 4 > byteLimit)
        return false;

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    HeifPtr<heif_decoding_options> options(heif_decoding_options_alloc());
    options->ignore_transformations = 1; // as for every other format: no automatic rotation
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get())
            .code != heif_error_Ok)
        return false;
    HeifPtr<heif_image> decoded(rawImage);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const int iw = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int ih = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    if (!plane || iw <= 0 || ih <= 0)
        return false;
    QImage image(iw, ih, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull())
        return false;
    // The plane's stride differs from QImage's row length: copy row by row.
    const qsizetype rowBytes = qsizetype(iw) * (alpha ? 4 : 3);
    if (stride < rowBytes)
        return false;
    for (int y = 0; y < ih; ++y)
        std::copy_n(plane + qsizetype(y) * stride, rowBytes, image.scanLine(y));
    out->image = image;
    out->exif = exifBlock(handle.get());
    return true;
}

heif_error appendToBuffer(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

bool encode(const QImage& pixels, int quality, const QByteArray& exif, QByteArray* out) {
    const bool alpha = pixels.format() == QImage::Format_RGBA8888;
    const int width = pixels.width();
    const int height = pixels.height();

    heif_context* rawContext = heif_context_alloc();
    if (!rawContext)
        return false;
    HeifPtr<heif_context> context(rawContext);

    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code !=
        heif_error_Ok)
        return false;
    HeifPtr<heif_encoder> encoder(rawEncoder);
    if (heif_encoder_set_lossy_quality(encoder.get(), quality).code != heif_error_Ok)
        return false;

    heif_image* rawImage = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage)
            .code != heif_error_Ok)
        return false;
    HeifPtr<heif_image> image(rawImage);
    if (heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8).code != heif_error_Ok)
        return false;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (!plane)
        return false;
    // The plane's stride differs from the QImage's bytes per line.
    const size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
    for (int y = 0; y < height; ++y)
        std::memcpy(plane + size_t(y) * size_t(stride), pixels.constScanLine(y), rowBytes);

    heif_image_handle* rawHandle = nullptr;
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &rawHandle).code !=
        heif_error_Ok)
        return false;
    HeifPtr<heif_image_handle> handle(rawHandle);

    if (heif_context_add_exif_metadata(context.get(), handle.get(), exif.constData(), int(exif.size()))
            .code != heif_error_Ok)
        return false;

    QByteArray bytes;
    heif_writer writer{1, &appendToBuffer};
    if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok || bytes.isEmpty())
        return false;
    *out = bytes;
    return true;
}

constexpr HeifCodec::Functions kFunctions{&isHeif, &decode, &encode};

} // namespace

extern "C" Q_DECL_EXPORT const HeifCodec::Functions* corvilant_heif_functions() {
    return &kFunctions;
}
