#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>

// HEIC reading and writing. libheif and its codecs load with the module
// corvilant-heif.so on first use.
namespace HeifCodec {

struct Decoded {
    QImage image;      // RGB888, or RGBA8888 with alpha
    QByteArray exif;   // the Exif block as stored, empty when absent
};

// Whether these first bytes of a file start a HEIF image libheif reads.
bool isHeif(const QByteArray& head);
// The primary image, unrotated; none when a side exceeds `maximumSide`, its
// shown, stored or laid-out size holds more than `maximumPixels`, or anything
// fails. Sizes are checked before anything is decoded; `declared` is set to
// the largest of them once the file's header was read.
std::optional<Decoded> decode(const QByteArray& bytes, int maximumSide, qint64 maximumPixels,
                              QSize* declared = nullptr);
// RGB888 or RGBA8888 pixels as HEVC at `quality` percent, with `exif` attached.
std::optional<QByteArray> encode(const QImage& pixels, int quality, const QByteArray& exif);

// What the module exports, as corvilant_heif_functions().
struct Functions {
    bool (*isHeif)(const uint8_t* data, int size);
    bool (*decode)(const QByteArray& bytes, int maximumSide, qint64 maximumPixels, QSize* declared,
                   Decoded* out);
    bool (*encode)(const QImage& pixels, int quality, const QByteArray& exif, QByteArray* out);
};

} // namespace HeifCodec
