// Built as corvilant-heif.so: the only code that calls libheif.
#include "Support/HeifCodec.h"

#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// One deleter with an overload per libheif type, so HeifPtr releases each with its matching call.
// In decode and encode the context is declared before the other handles and is therefore freed
// last.
struct HeifDeleter {
    void operator()(heif_context* p) const { heif_context_free(p); }
    void operator()(heif_encoder* p) const { heif_encoder_release(p); }
    void operator()(heif_image_handle* p) const { heif_image_handle_release(p); }
    void operator()(heif_image* p) const { heif_image_release(p); }
    void operator()(heif_decoding_options* p) const { heif_decoding_options_free(p); }
};
template <typename T> using HeifPtr = std::unique_ptr<T, HeifDeleter>;

// Only a definite, supported match counts; libheif's "maybe" and "unsupported" answers both give
// false.
bool isHeif(const uint8_t* data, int size) {
    return heif_check_filetype(data, size) == heif_filetype_yes_supported;
}

QByteArray exifBlock(const heif_image_handle* handle) {
    // Room for a single id: if the image has several Exif blocks, only the first reported is used.
    heif_item_id id;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1)
        return {};
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    // HEIF puts a four-byte offset before the Exif data, so a block of four bytes or fewer holds
    // nothing. The 16 MiB ceiling keeps a size claimed by the file from driving a huge allocation.
    if (size <= 4 || size > 16 * 1024 * 1024)
        return {};
    QByteArray exif(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(handle, id, exif.data()).code != heif_error_Ok)
        return {};
    return exif;
}

// Reads big-endian fields and boxes of a byte range, answering nothing once
// a read would leave it.
struct Reader {
    const uchar* data;
    // The end of the readable range counted from data, not from at: a reader over one box is given
    // the box's end here and its body as at.
    qint64 size;
    qint64 at = 0;
    bool ok = true;

    // Bytes 01 02 read as two give 258. A zero-byte read gives 0 and stays ok, which the optional
    // iloc fields rely on. A read that does not fit leaves the position alone and clears ok for
    // good, so callers can do several reads and test once.
    quint64 read(int bytes) {
        if (bytes < 0 || bytes > 8 || at + bytes > size) {
            ok = false;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | data[at + i];
        at += bytes;
        return v;
    }
    void skip(qint64 bytes) {
        if (bytes < 0 || at + bytes > size)
            ok = false;
        else
            at += bytes;
    }
};

struct Box {
    quint32 type = 0;
    qint64 body = 0; // offset of the content, after the header
    qint64 end = 0;
};

// Packs four characters as a big-endian box type: "pitm" becomes 0x7069746D. The array of five
// includes the closing null, and the quint8 casts keep a negative char from spilling into the
// higher bytes.
constexpr quint32 fourCC(const char (&s)[5]) {
    return (quint32(quint8(s[0])) << 24) | (quint32(quint8(s[1])) << 16) | (quint32(quint8(s[2])) << 8) |
           quint32(quint8(s[3]));
}

// The boxes within [from, to) of the data.
std::vector<Box> boxes(const uchar* data, qint64 from, qint64 to) {
    std::vector<Box> list;
    Reader r{data, to, from};
    // Lists one level only; callers walk into a box by passing its body and end. The cap bounds
    // the list for a file made of countless tiny boxes.
    while (r.ok && r.at + 8 <= to && list.size() < 100000) {
        Box b;
        const qint64 start = r.at;
        quint64 size = r.read(4);
        b.type = quint32(r.read(4));
        // A size of 1 means that a 64-bit size follows the type, and 0 that the box runs to the
        // end of the range.
        if (size == 1)
            size = r.read(8);
        else if (size == 0)
            size = quint64(to - start);
        b.body = r.at;
        // The size includes the header, so it may not be smaller than what was just read. This
        // also makes every round advance by at least 8 bytes. A bad box ends the walk, but those
        // before it are kept.
        if (!r.ok || size < quint64(b.body - start) || size > quint64(to - start))
            break;
        b.end = start + qint64(size);
        list.push_back(b);
        // Jumps over the content: a box at 0 with size 24 has its body at 8, and the next one
        // starts at 24.
        r.at = b.end;
    }
    return list;
}

// The canvas a derived primary image ('grid' or 'iovl') lays its parts out
// on, as its own data says: libheif allocates that, whatever the image's
// stored size claims. Nothing for a coded image or what cannot be read.
std::optional<QSize> derivedCanvas(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    std::optional<Box> meta;
    for (const Box& b : boxes(data, 0, size)) {
        if (b.type == fourCC("meta"))
            meta = b;
    }
    if (!meta)
        return std::nullopt;
    quint32 primary = 0, type = 0;
    // Only remembered here and parsed after the loop: matching an entry needs the primary id, and
    // pitm may stand after these boxes.
    std::optional<Box> iinf, iloc, idat;
    // The content of meta starts with one version byte and three flag bytes; its child boxes
    // follow them.
    for (const Box& b : boxes(data, meta->body + 4, meta->end)) {
        if (b.type == fourCC("pitm")) {
            Reader r{data, b.end, b.body};
            const auto version = r.read(1);
            r.skip(3);
            primary = quint32(r.read(version == 0 ? 2 : 4));
        } else if (b.type == fourCC("iinf")) {
            iinf = b;
        } else if (b.type == fourCC("iloc")) {
            iloc = b;
        } else if (b.type == fourCC("idat")) {
            idat = b;
        }
    }
    if (!iinf || !iloc)
        return std::nullopt;
    {
        Reader r{data, iinf->end, iinf->body};
        // The width in bytes of the entry count, 2 for version 0 and 4 otherwise. The count itself
        // is skipped, as the walk is bounded by the end of the box.
        const auto count = r.read(1) == 0 ? 2 : 4;
        r.skip(3 + count);
        for (const Box& b : boxes(data, r.at, iinf->end)) {
            Reader e{data, b.end, b.body};
            const auto version = e.read(1);
            e.skip(3);
            // Entries before version 2 carry no four-character item type.
            if (b.type != fourCC("infe") || version < 2)
                continue;
            const quint32 id = quint32(e.read(version == 2 ? 2 : 4));
            // Steps over the protection index between the id and the type.
            e.skip(2);
            if (id == primary && e.ok)
                type = quint32(e.read(4));
        }
    }
    if (type != fourCC("grid") && type != fourCC("iovl"))
        return std::nullopt;

    Reader r{data, iloc->end, iloc->body};
    const auto version = r.read(1);
    r.skip(3);
    const auto sizes = r.read(1), more = r.read(1);
    // Field widths are packed as half bytes: 0x44 means 4-byte offsets and 4-byte lengths. A width
    // above 8 makes the first read that uses it fail, which ends the loop.
    const int offsetSize = int(sizes >> 4), lengthSize = int(sizes & 15), baseSize = int(more >> 4);
    const int indexSize = version >= 1 ? int(more & 15) : 0;
    const quint64 items = r.read(version < 2 ? 2 : 4);
    for (quint64 i = 0; i < items && r.ok; ++i) {
        const quint32 id = quint32(r.read(version < 2 ? 2 : 4));
        // The low four bits say what offsets count from: 0 the start of the file, 1 the content of
        // idat. Version 0 has no such field and always means the file.
        const quint64 method = version >= 1 ? r.read(2) & 15 : 0;
        r.skip(2);
        const quint64 base = r.read(baseSize);
        const quint64 extents = r.read(2);
        std::optional<quint64> start;
        // The canvas size stands at the start of the item, so the first extent gives its position.
        // The others are still read, because the next item begins after them.
        for (quint64 x = 0; x < extents && r.ok; ++x) {
            r.read(indexSize);
            const quint64 offset = r.read(offsetSize);
            r.read(lengthSize);
            if (!start)
                start = base + offset;
        }
        if (id != primary || !start || !r.ok)
            continue;
        // Clamped before the cast to a signed type, so a huge offset ends up at the end of the
        // data, where the reads below fail.
        qint64 at = qint64(std::min<quint64>(*start, quint64(size)));
        if (method == 1) {
            if (!idat)
                return std::nullopt;
            // With idat content at 200 and an item offset of 16, reading starts at 216.
            at = idat->body + qint64(std::min<quint64>(*start, quint64(idat->end - idat->body)));
        } else if (method != 0) {
            return std::nullopt;
        }
        Reader d{data, size, at};
        d.skip(1);
        const bool wide = d.read(1) & 1;
        // After version and flags, a grid has one byte each for rows and columns, an overlay a
        // fill colour of four 16-bit values. Width and height follow, so the grid bytes 00 00 01
        // 01 07 80 04 38 give 1920 by 1080.
        d.skip(type == fourCC("grid") ? 2 : 8);
        const quint64 w = d.read(wide ? 4 : 2), h = d.read(wide ? 4 : 2);
        if (!d.ok)
            return std::nullopt;
        // A 32-bit side can exceed int; without the limit 4294967295 would turn negative and slip
        // under the caller's size checks.
        return QSize(int(std::min<quint64>(w, INT_MAX)), int(std::min<quint64>(h, INT_MAX)));
    }
    return std::nullopt;
}

bool decode(const QByteArray& bytes, int maximumSide, qint64 maximumPixels, QSize* declared,
            HeifCodec::Decoded* out) {
    HeifPtr<heif_context> context(heif_context_alloc());
    // libheif's own limit, checked as it reads the file and lays out a grid.
    if (context)
        heif_context_set_maximum_image_size_limit(context.get(), maximumSide);
    // The context reads straight from bytes instead of copying them, so the array must stay
    // unchanged until the context is freed.
    if (!context || heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                               size_t(bytes.size()), nullptr)
                            .code != heif_error_Ok)
        return false;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return false;
    HeifPtr<heif_image_handle> handle(rawHandle);
    // The decoder allocates the stored size (the 'ispe' box), which a clean
    // aperture or rotation can hide behind a tiny shown size: check both,
    // before anything is decoded.
    const qint64 w = heif_image_handle_get_width(handle.get());
    const qint64 h = heif_image_handle_get_height(handle.get());
    const qint64 storedW = heif_image_handle_get_ispe_width(handle.get());
    const qint64 storedH = heif_image_handle_get_ispe_height(handle.get());
    // A grid or overlay is laid out on the canvas its data names, which its
    // stored size may understate.
    const std::optional<QSize> canvas = derivedCanvas(bytes);
    const qint64 canvasW = canvas ? canvas->width() : 0, canvasH = canvas ? canvas->height() : 0;
    // Filled in before the limits are applied, so a caller also learns the size of an image
    // refused for being too large. Each side is the largest of the three claims: shown 100, stored
    // 8000 and no canvas give 8000. It stays untouched if the file cannot be read.
    if (declared)
        *declared = QSize(int(std::clamp<qint64>(std::max({w, storedW, canvasW}), 0, INT_MAX)),
                          int(std::clamp<qint64>(std::max({h, storedH, canvasH}), 0, INT_MAX)));
    // The sides are tested first, which keeps the products after them small. A missing canvas
    // counts as 0 by 0 and passes.
    if (w <= 0 || h <= 0 || std::max({w, h, storedW, storedH, canvasW, canvasH}) > maximumSide ||
        w * h > maximumPixels || storedW * storedH > maximumPixels || canvasW * canvasH > maximumPixels)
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
    // The limits are applied again to the decoded plane, since its real size, not the declared
    // one, decides what is allocated and copied.
    if (!plane || iw <= 0 || ih <= 0 || iw > maximumSide || ih > maximumSide || qint64(iw) * ih > maximumPixels)
        return false;
    QImage image(iw, ih, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull())
        return false;
    // The plane's stride differs from QImage's row length: copy row by row.
    const qsizetype rowBytes = qsizetype(iw) * (alpha ? 4 : 3);
    // rowBytes counts pixels without padding: three RGB pixels take 9 bytes, while QImage pads the
    // line to 12. A shorter stride would make the copy run into the next row and past the last
    // one.
    if (stride < rowBytes)
        return false;
    for (int y = 0; y < ih; ++y)
        std::copy_n(plane + qsizetype(y) * stride, rowBytes, image.scanLine(y));
    // The output is written only once the pixels are complete. Missing Exif leaves an empty array
    // and does not fail the decode.
    out->image = image;
    out->exif = exifBlock(handle.get());
    return true;
}

// Write callback for libheif; userdata is the QByteArray that encode hands to heif_context_write.
// Appending keeps the result right even if the data comes in several pieces.
heif_error appendToBuffer(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

bool encode(const QImage& pixels, int quality, const QByteArray& exif, QByteArray* out) {
    // Every format other than RGBA8888 is copied as three bytes per pixel, so the caller must
    // convert to RGBA8888 or RGB888 first.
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
    // 8 is the depth of one channel, not of the whole interleaved pixel.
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

    // Exif is attached to an encoded image, so this has to follow the encoding and precede the
    // write. If it fails, the whole encode fails.
    if (heif_context_add_exif_metadata(context.get(), handle.get(), exif.constData(), int(exif.size()))
            .code != heif_error_Ok)
        return false;

    QByteArray bytes;
    // The 1 is the version of libheif's writer structure.
    heif_writer writer{1, &appendToBuffer};
    // Collected in a local array first, so a failed or empty write leaves the caller's buffer as
    // it was.
    if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok || bytes.isEmpty())
        return false;
    *out = bytes;
    return true;
}

constexpr HeifCodec::Functions kFunctions{&isHeif, &decode, &encode};

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by that exact name. The
// table is static: the caller must not free it, nor use it after the module is unloaded.
extern "C" Q_DECL_EXPORT const HeifCodec::Functions* corvilant_heif_functions() {
    return &kFunctions;
}
