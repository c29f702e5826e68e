#pragma once

#include "Editor/Model/PixelBuffer.h"
#include "Editor/Model/RGBAColor.h"

#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

// Pixel questions the editor asks of the document image: the colour around
// an area, the text row under the pointer, the edge nearest a ruler end.
// Coordinates are image pixels; pixel (x, y) covers (x, y)..(x + 1, y + 1).
namespace ImageAnalysis {

// The direction a snap searches in: `horizontal` moves along x and finds
// vertical edges, `vertical` the other way round.
enum class Axis { horizontal, vertical };

// A closed range of pixel rows.
struct RowRange {
    int first;
    int last;
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

// The mean colour of the fullest bucket of a coarse (4 bits per channel)
// histogram of the listed pixels, opaque; pixels outside the buffer are
// skipped, a pixel listed twice counts twice. Nothing when none is inside.
// Ties go to the bucket met first in list order.
std::optional<RGBAColor> dominantColor(const PixelBuffer& buffer, const std::vector<QPoint>& pixels);

// The dominant colour of the one-pixel ring just outside the integral
// rectangle, each ring pixel moved into the buffer (at the image's border the
// edge pixels stand in).
std::optional<RGBAColor> dominantBorderColor(const PixelBuffer& buffer, const QRectF& rect);

// The band of rows holding the text under `point`: ink is what differs from
// the local background by more than 90 (sum of channel differences) within
// `halfWidth` columns either side. Gaps of up to two empty rows are bridged.
// Nothing without ink within three rows or when the band is taller than
// `maxHeight`.
std::optional<RowRange> textRowBounds(const PixelBuffer& buffer, QPointF point, int halfWidth, int maxHeight);

// The strongest luminance edge within `radius` pixels of `point` along
// `axis` whose mean step exceeds `threshold`, as the coordinate of the
// boundary (the left or top edge of the pixel after it). The lowest offset
// wins among equal edges.
std::optional<double> snapToEdge(const PixelBuffer& buffer, QPointF point, Axis axis, int radius,
                                 double threshold);

} // namespace ImageAnalysis
