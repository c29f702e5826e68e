#include "Capture/RowSignature.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::uint64_t fnvBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t fnvPrime = 0x100000001b3ULL;

inline std::uint64_t fnvPixel(std::uint64_t h, QRgb p) {
    h = (h ^ ((p >> 16) & 0xff)) * fnvPrime;
    h = (h ^ ((p >> 8) & 0xff)) * fnvPrime;
    return (h ^ (p & 0xff)) * fnvPrime;
}

// Hashes `count` rows at once: each row's FNV chain is serial, so interleaving
// independent rows keeps the multiplier busy instead of waiting on latency.
template <int count> void hashRows(const QRgb* const* rows, int width, std::uint64_t* out) {
    std::uint64_t h[count];
    for (int i = 0; i < count; ++i)
        h[i] = fnvBasis;
    for (int x = 0; x < width; ++x)
        for (int i = 0; i < count; ++i)
            h[i] = fnvPixel(h[i], rows[i][x]);
    for (int i = 0; i < count; ++i)
        out[i] = h[i];
}

using BucketStarts = std::array<int, RowSignature::profileLength + 1>;

// Where the compiler can build it, an AVX2 copy is chosen at load time for
// CPUs that have it: this loop is half the signature's cost.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define CORVILANT_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CORVILANT_VECTOR_CLONES
#endif

// The profile and the uniform flag of one row. Luma is the integer
// (299 R + 587 G + 114 B) / 1000, truncated: the weighted sum is exact in
// float and the scaled quotient never comes within 0.0005 below an integer it
// does not reach, so this equals the integer division for every colour while
// the loop vectorises. `luma` is scratch space of `width` bytes.
CORVILANT_VECTOR_CLONES
void rowStats(const QRgb* row, int width, const BucketStarts& bucketStart, std::uint8_t* luma,
              RowSignature::Profile& profile, std::uint8_t& uniform) {
    for (int x = 0; x < width; ++x) {
        const QRgb p = row[x];
        const float sum =
            float((p >> 16) & 0xff) * 299.f + float((p >> 8) & 0xff) * 587.f + float(p & 0xff) * 114.f;
        luma[x] = static_cast<std::uint8_t>(static_cast<int>(sum * 0.001f + 0.0005f));
    }
    std::uint8_t lo = 255, hi = 0;
    for (int x = 0; x < width; ++x) {
        lo = std::min(lo, luma[x]);
        hi = std::max(hi, luma[x]);
    }
    for (int k = 0; k < RowSignature::profileLength; ++k) {
        const int begin = bucketStart[k], end = bucketStart[k + 1];
        std::uint32_t sum = 0;
        for (int x = begin; x < end; ++x)
            sum += luma[x];
        profile[k] = end > begin ? static_cast<std::uint8_t>(sum / std::uint32_t(end - begin)) : 0;
    }
    uniform = hi - lo < 3;
}

void signRows(const QImage& image, const BucketStarts& bucketStart, int y0, int y1, RowSignature& sig) {
    const int width = image.width();
    const auto scanLine = [&](int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); };

    constexpr int group = 8;
    int y = y0;
    for (; y + group <= y1; y += group) {
        const QRgb* rows[group];
        for (int i = 0; i < group; ++i)
            rows[i] = scanLine(y + i);
        hashRows<group>(rows, width, &sig.hashes[y]);
    }
    for (; y < y1; ++y) {
        const QRgb* row = scanLine(y);
        hashRows<1>(&row, width, &sig.hashes[y]);
    }

    std::vector<std::uint8_t> luma(width);
    for (y = y0; y < y1; ++y)
        rowStats(scanLine(y), width, bucketStart, luma.data(), sig.profiles[y], sig.uniform[y]);
}

} // namespace

std::optional<RowSignature> RowSignature::fromImage(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;

    // Screen grabs arrive as RGB32 and are read in place; anything else is
    // brought to premultiplied ARGB once, which is what drawing it over black
    // would give.
    QImage converted;
    const QImage* source = &image;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied) {
        converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (converted.isNull())
            return std::nullopt;
        source = &converted;
    }

    const int width = source->width();
    const int height = source->height();

    // Bucket k holds the columns x with x * 32 / width == k.
    BucketStarts bucketStart{};
    for (int k = 0; k <= profileLength; ++k)
        bucketStart[k] =
            static_cast<int>((static_cast<qint64>(k) * width + profileLength - 1) / profileLength);

    RowSignature sig;
    sig.hashes.resize(height);
    sig.profiles.resize(height);
    sig.uniform.resize(height);

    // Rows are independent, so a large frame is cut into bands signed in
    // parallel: this runs between the scroll steps of a capture, and every
    // millisecond here delays the next frame.
    constexpr qint64 minBandPixels = 1 << 18;
    const qint64 pixels = qint64(width) * height;
    const int bands = int(std::clamp<qint64>(
        std::min<qint64>(pixels / minBandPixels, QThreadPool::globalInstance()->maxThreadCount()), 1,
        height));
    if (bands <= 1) {
        signRows(*source, bucketStart, 0, height, sig);
        return sig;
    }
    std::vector<std::pair<int, int>> ranges;
    for (int b = 0; b < bands; ++b)
        ranges.emplace_back(int(qint64(height) * b / bands), int(qint64(height) * (b + 1) / bands));
    QtConcurrent::blockingMap(ranges, [&](const std::pair<int, int>& range) {
        signRows(*source, bucketStart, range.first, range.second, sig);
    });
    return sig;
}

int RowSignature::profileDistance(const Profile& a, const Profile& b) {
    int d = 0;
    for (int k = 0; k < profileLength; ++k)
        d += std::abs(int(a[k]) - int(b[k]));
    return d;
}

bool RowSignature::sameRow(const RowSignature& a, const RowSignature& b, int row) {
    return a.hashes[row] == b.hashes[row] ||
           profileDistance(a.profiles[row], b.profiles[row]) <= 3 * profileLength;
}
