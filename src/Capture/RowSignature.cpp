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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CORVILANT_AVX512_HASH 1
#include <immintrin.h>

// GCC 12 warns about the deliberately undefined source operand inside its own
// AVX-512 intrinsics.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define CORVILANT_AVX512 __attribute__((target("avx512f,avx512dq,avx512vl")))

bool hasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                            __builtin_cpu_supports("avx512vl");
    return has;
}

// Pixels x ... x + 7 of eight rows, turned so that c[j] holds pixel x + j of
// each row.
CORVILANT_AVX512 inline void transpose8(const QRgb* const* rows, int x, __m256i* c) {
    __m256i a[8];
    for (int i = 0; i < 8; ++i)
        a[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + x));
    const __m256i t0 = _mm256_unpacklo_epi32(a[0], a[1]), t1 = _mm256_unpackhi_epi32(a[0], a[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(a[2], a[3]), t3 = _mm256_unpackhi_epi32(a[2], a[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(a[4], a[5]), t5 = _mm256_unpackhi_epi32(a[4], a[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(a[6], a[7]), t7 = _mm256_unpackhi_epi32(a[6], a[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    c[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    c[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    c[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    c[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    c[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    c[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    c[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    c[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// The same FNV-1a chains as hashRows, 32 rows at a time: one 64-bit lane per
// row, four independent vectors so the multiplies overlap.
constexpr int wideGroup = 32;
CORVILANT_AVX512 void hashRows32(const QRgb* const* rows, int width, std::uint64_t* out) {
    constexpr int vectors = wideGroup / 8;
    const __m512i prime = _mm512_set1_epi64(std::int64_t(fnvPrime));
    const __m512i byteMask = _mm512_set1_epi64(0xff);
    __m512i h[vectors];
    for (int v = 0; v < vectors; ++v)
        h[v] = _mm512_set1_epi64(std::int64_t(fnvBasis));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i columns[vectors][8];
        for (int v = 0; v < vectors; ++v)
            transpose8(rows + 8 * v, x, columns[v]);
        for (int j = 0; j < 8; ++j)
            for (int v = 0; v < vectors; ++v) {
                const __m512i p = _mm512_cvtepu32_epi64(columns[v][j]);
                const __m512i r = _mm512_and_si512(_mm512_srli_epi64(p, 16), byteMask);
                const __m512i g = _mm512_and_si512(_mm512_srli_epi64(p, 8), byteMask);
                const __m512i b = _mm512_and_si512(p, byteMask);
                h[v] = _mm512_mullo_epi64(_mm512_xor_si512(h[v], r), prime);
                h[v] = _mm512_mullo_epi64(_mm512_xor_si512(h[v], g), prime);
                h[v] = _mm512_mullo_epi64(_mm512_xor_si512(h[v], b), prime);
            }
    }
    for (int v = 0; v < vectors; ++v)
        _mm512_storeu_si512(out + 8 * v, h[v]);
    for (; x < width; ++x)
        for (int i = 0; i < wideGroup; ++i)
            out[i] = fnvPixel(out[i], rows[i][x]);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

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

    int y = y0;
#ifdef CORVILANT_AVX512_HASH
    if (hasAvx512())
        for (; y + wideGroup <= y1; y += wideGroup) {
            const QRgb* rows[wideGroup];
            for (int i = 0; i < wideGroup; ++i)
                rows[i] = scanLine(y + i);
            hashRows32(rows, width, &sig.hashes[y]);
        }
#endif
    constexpr int group = 8;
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
