#include "Editor/Model/EffectCache.h"

#include "Capture/ImageImport.h"
#include "Support/GaussianBlur.h"

#include <QCache>
#include <QHashFunctions>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Costs are in KiB. Every entry costs at least its share of the budget, so
// the count limit holds too.
constexpr qsizetype budgetKiB = qsizetype(EffectCache::byteBudget >> 10);
constexpr qsizetype minimumCost = budgetKiB / EffectCache::countLimit;

struct Store {
    QMutex mutex;
    QCache<QString, QImage> cache{budgetKiB};
    int64_t hits = 0;
    int64_t misses = 0;
};

Store& store() {
    static Store s;
    return s;
}

std::optional<QImage> lookup(const QString& key) {
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    if (const QImage* image = s.cache.object(key)) {
        ++s.hits;
        return *image;
    }
    ++s.misses;
    return std::nullopt;
}

void insert(const QString& key, const QImage& image) {
    Store& s = store();
    // A piece larger than the whole budget is kept alone rather than not at
    // all: it would otherwise be made again at every frame that shows it.
    const qsizetype cost = std::clamp(qsizetype(image.sizeInBytes() >> 10), minimumCost, budgetKiB);
    QMutexLocker lock(&s.mutex);
    s.cache.insert(key, new QImage(image), cost);
}

bool contains(const QString& key) {
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    return s.cache.contains(key);
}

QString decodedKey(const QByteArray& data, const QUuid& id) {
    return QStringLiteral("image|%1|%2|%3")
        .arg(id.toString(QUuid::WithoutBraces))
        .arg(data.size())
        .arg(qHash(data, size_t(0x9e3779b97f4a7c15ull)));
}

QString rectKey(const QRect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString key(const char* kind, const QImage& base, const QRect& rect, double value) {
    return QStringLiteral("%1|%2|%3|%4")
        .arg(QLatin1String(kind))
        .arg(base.cacheKey())
        .arg(rectKey(rect))
        .arg(QString::number(value, 'g', 17));
}

// The rectangle within the image, or nothing when less than a pixel remains.
std::optional<QRect> clipped(const QImage& base, const QRect& rect) {
    const QRect r = rect.intersected(base.rect());
    if (base.isNull() || r.width() < 1 || r.height() < 1)
        return std::nullopt;
    return r;
}

// A copy of the area in a four-byte format the pixel loops understand.
QImage crop(const QImage& base, const QRect& r) {
    QImage patch = base.copy(r);
    if (patch.format() != QImage::Format_RGB32 && patch.format() != QImage::Format_ARGB32_Premultiplied)
        patch.convertTo(QImage::Format_ARGB32_Premultiplied);
    return patch;
}

// The far end keeps a hostile stored radius from asking for boxes wider than
// any image; the result is the same flat mean long before that.
constexpr double maximumSigma = 100000;

// Block means over the grid that starts at the top-left pixel. Pixel x belongs
// to the block under its centre, so blocks of a fractional size alternate
// between the two nearest widths, and the last one is cut by the edge.
QImage blockMeans(const QImage& source, double block) {
    const int w = source.width(), h = source.height();
    const int columns = std::max(1, int(std::min<double>(std::ceil(w / block), w)));
    const int rows = std::max(1, int(std::min<double>(std::ceil(h / block), h)));
    auto cellOf = [block](int i, int cells) { return std::min(cells - 1, int((i + 0.5) / block)); };

    std::vector<int> columnOf(size_t(w), 0);
    std::vector<int> columnWidth(size_t(columns), 0);
    for (int x = 0; x < w; ++x)
        ++columnWidth[size_t(columnOf[size_t(x)] = cellOf(x, columns))];

    QImage out(w, h, source.format());
    const bool opaqueFormat = source.format() == QImage::Format_RGB32;
    std::vector<uint64_t> sums(size_t(columns) * 4);
    std::vector<uint32_t> means(static_cast<size_t>(columns));
    int y = 0;
    for (int row = 0; row < rows && y < h; ++row) {
        const int y0 = y;
        while (y < h && cellOf(y, rows) == row)
            ++y;
        std::fill(sums.begin(), sums.end(), 0);
        for (int yy = y0; yy < y; ++yy) {
            const auto* in = reinterpret_cast<const uint32_t*>(source.constScanLine(yy));
            for (int x = 0; x < w; ++x) {
                const uint32_t p = in[x];
                uint64_t* s = &sums[size_t(columnOf[size_t(x)]) * 4];
                s[0] += p & 0xff;
                s[1] += (p >> 8) & 0xff;
                s[2] += (p >> 16) & 0xff;
                s[3] += p >> 24;
            }
        }
        for (int c = 0; c < columns; ++c) {
            const uint64_t count = uint64_t(columnWidth[size_t(c)]) * uint64_t(y - y0);
            // A fractional block size can leave the last cell without a pixel.
            if (count == 0)
                continue;
            const uint64_t* s = &sums[size_t(c) * 4];
            uint32_t mean = 0;
            for (int channel = 0; channel < 4; ++channel)
                mean |= uint32_t((s[channel] + count / 2) / count) << (8 * channel);
            means[size_t(c)] = opaqueFormat ? mean | 0xff000000u : mean;
        }
        for (int yy = y0; yy < y; ++yy) {
            auto* line = reinterpret_cast<uint32_t*>(out.scanLine(yy));
            for (int x = 0; x < w; ++x)
                line[x] = means[size_t(columnOf[size_t(x)])];
        }
    }
    return out;
}

} // namespace

namespace EffectCache {

std::optional<QImage> blurred(const QImage& base, const QRect& rect, double radius) {
    const auto r = clipped(base, rect);
    if (!r)
        return std::nullopt;
    const QString k = key("blur", base, *r, radius);
    if (auto hit = lookup(k))
        return hit;
    // NaN falls to the smallest deviation, infinity to the largest.
    const double sigma = std::isnan(radius) ? 1.0 : std::clamp(radius, 1.0, maximumSigma);
    QImage patch = crop(base, *r);
    // Blurs only the area's own pixels with its edges repeated, so nothing
    // outside bleeds in and the borders do not darken.
    GaussianBlur::blur(patch, sigma);
    if (patch.isNull())
        return std::nullopt;
    insert(k, patch);
    return patch;
}

std::optional<QImage> pixelated(const QImage& base, const QRect& rect, double block) {
    const auto r = clipped(base, rect);
    if (!r)
        return std::nullopt;
    const QString k = key("pixelate", base, *r, block);
    if (auto hit = lookup(k))
        return hit;
    const double b = std::isnan(block) ? 2.0 : std::max(2.0, block);
    const QImage patch = blockMeans(crop(base, *r), b);
    if (patch.isNull())
        return std::nullopt;
    insert(k, patch);
    return patch;
}

bool hasBlurred(const QImage& base, const QRect& rect, double radius) {
    const auto r = clipped(base, rect);
    return r && contains(key("blur", base, *r, radius));
}

bool hasPixelated(const QImage& base, const QRect& rect, double block) {
    const auto r = clipped(base, rect);
    return r && contains(key("pixelate", base, *r, block));
}

bool hasDecoded(const QByteArray& data, const QUuid& id) {
    return contains(decodedKey(data, id));
}

std::optional<QImage> decoded(const QByteArray& data, const QUuid& id) {
    const QString k = decodedKey(data, id);
    if (auto hit = lookup(k))
        return hit;
    const auto captured = ImageImport::fromData(data);
    if (!captured || captured.value().image.isNull())
        return std::nullopt;
    const QImage picture = captured.value().image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    insert(k, picture);
    return picture;
}

void keepDecoded(const QByteArray& data, const QUuid& id, const QImage& picture) {
    if (!picture.isNull())
        insert(decodedKey(data, id), picture);
}

Statistics statistics() {
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    return {s.hits, s.misses, int(s.cache.count())};
}

void clear() {
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    s.cache.clear();
    s.hits = 0;
    s.misses = 0;
}

} // namespace EffectCache
