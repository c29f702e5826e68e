/*
 * Answers colour, text row and edge queries by reading pixels through PixelBuffer. The dominant
 * colour functions and textRowBounds fill a Histogram and take its fullest bucket; textRowBounds
 * then treats that colour as background and looks for rows that differ from it. snapToEdge
 * compares the brightness of neighbouring pixels instead. Nothing is kept between calls, and
 * floating-point coordinates are range-checked or clamped before they become integers.
 */
#include "Editor/Model/ImageAnalysis.h"

#include "Support/RectMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ImageAnalysis {

namespace {

// Counts carry a weight so that runs of clamped ring pixels (an area far
// beyond the image) are counted in one step instead of one by one.
class Histogram {
public:
    // One bucket for each combination of 4-bit red, green and blue: 16 * 16 * 16 = 4096.
    Histogram() : m_buckets(4096) {}

    void add(PixelBuffer::RGBA p, std::int64_t weight = 1) {
        // The upper four bits of each channel pick the bucket: (255, 128, 0) goes to 15 * 256 + 8
        // * 16 + 0 = 3968. Alpha plays no part. `weight` must be positive, since a count of zero
        // marks a bucket as not yet met.
        const int index = (p.r / 16) * 256 + (p.g / 16) * 16 + (p.b / 16);
        Bucket& b = m_buckets[size_t(index)];
        if (b.count == 0)
            m_order.push_back(index);
        b.count += weight;
        b.r += weight * p.r;
        b.g += weight * p.g;
        b.b += weight * p.b;
    }

    std::optional<RGBAColor> dominant() const {
        const Bucket* best = nullptr;
        for (int index : m_order) {
            const Bucket& b = m_buckets[size_t(index)];
            // The strict comparison leaves a tie with the bucket that was met first.
            if (!best || b.count > best->count)
                best = &b;
        }
        if (!best)
            return std::nullopt;
        // The sums hold the full bytes, so this gives the true mean of the bucket's pixels, not
        // the bucket's centre: reds of 10 and 14 give 24 / 510, which is 12 / 255.
        const double n = double(best->count) * 255.0;
        return RGBAColor(double(best->r) / n, double(best->g) / n, double(best->b) / n, 1);
    }

private:
    struct Bucket {
        std::int64_t count = 0, r = 0, g = 0, b = 0;
    };
    std::vector<Bucket> m_buckets;
    std::vector<int> m_order; // buckets in the order first met
};

// A coordinate as an integer when it is one the image could ever have.
constexpr double coordinateLimit = 1 << 30;

std::optional<int> truncated(double v) {
    // The check must precede the cast, because converting a double beyond the range of int is
    // undefined.
    if (!std::isfinite(v) || std::fabs(v) >= coordinateLimit)
        return std::nullopt;
    return int(v);
}

std::optional<int> rounded(double v) {
    if (!std::isfinite(v) || std::fabs(v) >= coordinateLimit)
        return std::nullopt;
    // Nearest rather than truncated, since a snap looks for a boundary between pixels: 7.6 starts
    // from 8.
    return int(std::lround(v));
}

// Pixels (a..b, y) inclusive, each moved into the buffer.
void addRow(Histogram& h, const PixelBuffer& buf, std::int64_t y, std::int64_t a, std::int64_t b) {
    if (b < a)
        return;
    const int row = int(std::clamp<std::int64_t>(y, 0, buf.height() - 1));
    const std::int64_t last = buf.width() - 1;
    // Positions left of the image all read pixel 0, so they go in as one weight: a = -5 and b = 3
    // give -1 + 5 + 1 = 5 here, and the loop then reads 0 to 3.
    if (a < 0)
        h.add(buf.rgba(0, row), std::min<std::int64_t>(b, -1) - a + 1);
    for (std::int64_t x = std::max<std::int64_t>(a, 0); x <= std::min(b, last); ++x)
        h.add(buf.rgba(int(x), row));
    // Likewise on the right: with a width of 10, a = 4 and b = 12 add pixel 9 with weight 12 - 10
    // + 1 = 3.
    if (b > last)
        h.add(buf.rgba(int(last), row), b - std::max(a, last + 1) + 1);
}

// The counterpart of addRow with the axes swapped: a..b are rows of column x.
void addColumn(Histogram& h, const PixelBuffer& buf, std::int64_t x, std::int64_t a, std::int64_t b) {
    if (b < a)
        return;
    const int column = int(std::clamp<std::int64_t>(x, 0, buf.width() - 1));
    const std::int64_t last = buf.height() - 1;
    if (a < 0)
        h.add(buf.rgba(column, 0), std::min<std::int64_t>(b, -1) - a + 1);
    for (std::int64_t y = std::max<std::int64_t>(a, 0); y <= std::min(b, last); ++y)
        h.add(buf.rgba(column, int(y)));
    if (b > last)
        h.add(buf.rgba(column, int(last)), b - std::max(a, last + 1) + 1);
}

// Weighs the stored sRGB bytes as they are, without the linearising that RGBAColor::luminance
// does; the result runs from 0 to 1.
double luminance(PixelBuffer::RGBA p) {
    return (0.299 * p.r + 0.587 * p.g + 0.114 * p.b) / 255.0;
}

} // namespace

std::optional<RGBAColor> dominantColor(const PixelBuffer& buffer, const std::vector<QPoint>& pixels) {
    Histogram h;
    for (const QPoint& p : pixels) {
        if (buffer.contains(p.x(), p.y()))
            h.add(buffer.rgba(p.x(), p.y()));
    }
    return h.dominant();
}

std::optional<RGBAColor> dominantBorderColor(const PixelBuffer& buffer, const QRectF& rect) {
    const QRectF r = RectMath::integral(rect);
    const double edges[] = {r.left(), r.top(), r.right(), r.bottom()};
    for (double e : edges) {
        if (!std::isfinite(e))
            return std::nullopt;
    }
    // Beyond this the ring only repeats clamped edge pixels; the weights
    // stay exact within 64 bits.
    const auto edge = [](double v) { return std::int64_t(std::clamp(v, -coordinateLimit, coordinateLimit)); };
    const std::int64_t left = edge(r.left()), right = edge(r.right());
    const std::int64_t top = edge(r.top()), bottom = edge(r.bottom());

    Histogram h;
    // right and bottom are already one past the area, so only left and top need the - 1. The rows
    // take the corners and the columns leave them out, so no ring position counts twice: a 2 x 2
    // area gives 4 + 4 + 2 + 2 = 12.
    addRow(h, buffer, top - 1, left - 1, right);
    addRow(h, buffer, bottom, left - 1, right);
    addColumn(h, buffer, left - 1, top, bottom - 1);
    addColumn(h, buffer, right, top, bottom - 1);
    return h.dominant();
}

std::optional<RowRange> textRowBounds(const PixelBuffer& buffer, QPointF point, int halfWidth,
                                      int maxHeight) {
    const auto px = truncated(point.x()), py = truncated(point.y());
    if (!px || !py || !buffer.contains(*px, *py))
        return std::nullopt;
    if (halfWidth < 0 || maxHeight < 0)
        return std::nullopt; // an empty band has no background
    const int x = *px, y = *py, hw = halfWidth, mh = maxHeight;
    // x - hw and the like, without overflowing for huge bands.
    const int x0 = x - std::min(hw, x), x1 = x + std::min(hw, buffer.width() - 1 - x);
    const int y0 = y - std::min(mh, y), y1 = y + std::min(mh, buffer.height() - 1 - y);

    // The background is the dominant colour of every second pixel of the box.
    Histogram samples;
    for (int sy = y0; sy <= y1; sy += 2) {
        for (int sx = x0; sx <= x1; sx += 2)
            samples.add(buffer.rgba(sx, sy));
    }
    const auto background = samples.dominant();
    if (!background)
        return std::nullopt;
    const int R = int(background->r * 255), G = int(background->g * 255), B = int(background->b * 255);

    // A single differing pixel makes a row count. Rows outside the image have no ink, which lets
    // the searches below probe past its edges.
    const auto rowHasInk = [&](int row) {
        if (row < 0 || row >= buffer.height())
            return false;
        for (int cx = x0; cx <= x1; ++cx) {
            const PixelBuffer::RGBA p = buffer.rgba(cx, row);
            // On white, (225, 225, 225) differs by exactly 90 and is not ink; (224, 225, 225) is.
            if (std::abs(p.r - R) + std::abs(p.g - G) + std::abs(p.b - B) > 90)
                return true;
        }
        return false;
    };

    std::optional<int> start;
    // Nearest rows first, the upper one before the lower at equal distance.
    for (int row : {y, y - 1, y + 1, y - 2, y + 2, y - 3, y + 3}) {
        if (rowHasInk(row)) {
            start = row;
            break;
        }
    }
    if (!start)
        return std::nullopt;

    // Grows the band while rows keep ink, bridging gaps of one or two rows
    // (the dot of an i); `best` is always a row with ink.
    const auto extend = [&](int step) {
        int best = *start, current = *start;
        // Ends the walk in a large inked area; ink followed this far already makes the band too
        // tall.
        while (std::abs(current - *start) <= mh) {
            if (rowHasInk(current + step)) {
                best = current = current + step;
            } else if (rowHasInk(current + 2 * step) || rowHasInk(current + 3 * step)) {
                // Moves one row into the gap without touching `best`. From row 10 downwards with
                // ink in 10, 11 and 14, `current` passes 12 and 13, and `best` goes from 11 to 14.
                current += step;
            } else {
                break;
            }
        }
        return best;
    };
    const int top = extend(-1), bottom = extend(+1);
    if (bottom - top + 1 > mh)
        return std::nullopt;
    return RowRange{top, bottom};
}

std::optional<double> snapToEdge(const PixelBuffer& buffer, QPointF point, Axis axis, int radius,
                                 double threshold) {
    const auto px = rounded(point.x()), py = rounded(point.y());
    if (!px || !py)
        return std::nullopt;
    // Only boundaries between two pixels of the image have samples.
    const int along = axis == Axis::horizontal ? *px : *py;
    const int extent = axis == Axis::horizontal ? buffer.width() : buffer.height();
    // Boundary c lies between pixels c - 1 and c, so it runs from 1 to extent - 1.
    const std::int64_t from = std::max<std::int64_t>(std::int64_t(along) - radius, 1);
    const std::int64_t to = std::min<std::int64_t>(std::int64_t(along) + radius, extent - 1);
    std::optional<int> winner;
    double winningStrength = threshold;
    for (std::int64_t position = from; position <= to; ++position) {
        const int c = int(position);
        double sum = 0;
        int pairs = 0;
        // Averages the step over three neighbouring lines, so that one stray pixel weighs only a
        // third. At the image's border a missing pair is left out of the mean, not counted as
        // zero.
        for (int k = -1; k <= 1; ++k) {
            const QPoint first = axis == Axis::horizontal ? QPoint(c - 1, *py + k) : QPoint(*px + k, c - 1);
            const QPoint second = axis == Axis::horizontal ? QPoint(c, *py + k) : QPoint(*px + k, c);
            if (!buffer.contains(first.x(), first.y()) || !buffer.contains(second.x(), second.y()))
                continue;
            sum += std::fabs(luminance(buffer.rgba(second.x(), second.y())) -
                             luminance(buffer.rgba(first.x(), first.y())));
            ++pairs;
        }
        if (pairs == 0)
            continue;
        const double strength = sum / pairs;
        // The margin keeps rounding noise from replacing an earlier, equally strong edge; the
        // first winner must also clear the threshold by it.
        if (strength > winningStrength + 0.0001) {
            winningStrength = strength;
            winner = c;
        }
    }
    if (!winner)
        return std::nullopt;
    return double(*winner);
}

} // namespace ImageAnalysis
