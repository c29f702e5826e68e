#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QUuid>

#include <cstdint>
#include <optional>

// The process-wide cache of the expensive pieces of a redraw: blurred and
// pixelated patches of a base image and decoded inserted pictures. A base
// image enters the key by identity (QImage::cacheKey), so every redraw of one
// document shares its patches. Failures are never cached. Safe to call from
// any thread.
namespace EffectCache {

// Keeps at most this many entries, and drops the least recently used ones
// sooner when large patches would hold more than the byte budget; one piece
// larger than the budget is kept on its own.
inline constexpr int countLimit = 64;
inline constexpr qint64 byteBudget = qint64(256) << 20;

// The part of `base` under `rect` (image pixels, clipped to the image) blurred
// with a Gaussian of deviation max(1, radius); only pixels inside the rectangle
// feed the blur, and its edges repeat outwards.
std::optional<QImage> blurred(const QImage& base, const QRect& rect, double radius);
// The part of `base` under `rect` in blocks of max(2, block) pixels from its
// top-left corner, each covering its pixels fully with their mean (colour and
// alpha); the last column and row are cut by the rectangle's edges.
std::optional<QImage> pixelated(const QImage& base, const QRect& rect, double block);
// The first image of encoded picture data, premultiplied, once per data and
// annotation identifier.
std::optional<QImage> decoded(const QByteArray& data, const QUuid& id);
// Stores what decoded() would give for `data` and `id`, for a picture whose
// pixels are at hand already (premultiplied), so that nothing decodes it.
void keepDecoded(const QByteArray& data, const QUuid& id, const QImage& picture);

// Whether the call of the same name would answer from the cache; neither
// a hit nor a miss.
bool hasBlurred(const QImage& base, const QRect& rect, double radius);
bool hasPixelated(const QImage& base, const QRect& rect, double block);
bool hasDecoded(const QByteArray& data, const QUuid& id);

struct Statistics {
    int64_t hits = 0;
    int64_t misses = 0;
    int entries = 0;
};
Statistics statistics();
// Empties the cache and zeroes the counters.
void clear();

} // namespace EffectCache
