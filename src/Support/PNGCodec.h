#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// PNG encoding for everything the app writes as PNG. The rows are filtered
// and compressed in bands on all cores; the bands are independent deflate
// segments joined into one zlib stream, so any decoder reads the file.
//
// Pixels are written as 8-bit RGB for opaque formats, 8-bit RGBA (not
// premultiplied) for formats with alpha and 8-bit grey for Grayscale8, with
// the image's colour space as an ICC profile when it has one.
namespace PNGCodec {

// PNG bytes of `image` without a resolution chunk; nothing when encoding
// fails (a null image, no memory).
std::optional<QByteArray> data(const QImage& image);

// The same with a pHYs chunk of `dotsPerInch` (a value that is not a positive
// finite number writes none).
std::optional<QByteArray> data(const QImage& image, double dotsPerInch);

// Drops the buffers kept for the next encode (a few MB); encodes under way
// keep theirs.
void releaseIdleMemory();

} // namespace PNGCodec
