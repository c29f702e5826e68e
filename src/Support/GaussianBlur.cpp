#include "Support/GaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Below this deviation three boxes approximate the bell poorly; a sampled
// kernel of radius 3σ is still short there.
constexpr double kKernelLimit = 2.0;

// Box widths whose three passes give about the deviation `sigma` (each odd).
std::vector<int> boxRadii(double sigma) {
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double mIdeal =
        (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const long m = std::lround(mIdeal);
    std::vector<int> radii;
    for (int i = 0; i < n; ++i)
        radii.push_back(((i < m ? lower : upper) - 1) / 2);
    return radii;
}

// Fixed-point weights (sum 65536) of a sampled Gaussian of radius ceil(3σ).
std::vector<uint32_t> kernel(double sigma) {
    const int r = std::max(1, int(std::ceil(3.0 * sigma)));
    std::vector<double> w(size_t(2 * r + 1));
    double total = 0;
    for (int i = -r; i <= r; ++i)
        total += w[size_t(i + r)] = std::exp(-(i * i) / (2.0 * sigma * sigma));
    std::vector<uint32_t> fixed(w.size());
    uint32_t sum = 0;
    for (size_t i = 0; i < w.size(); ++i)
        sum += fixed[i] = uint32_t(std::lround(w[i] / total * 65536.0));
    fixed[size_t(r)] += 65536u - sum; // exact unit sum keeps flat areas flat
    return fixed;
}

// A packed buffer of `rows` rows of `len` bytes.
struct Plane {
    std::vector<uint8_t> a, b; // the data, and room for the next pass
    int rows = 0;
    size_t len = 0;
    const uint8_t* row(int y) const { return a.data() + size_t(std::clamp(y, 0, rows - 1)) * len; }
};

// Vertical passes: whole rows at a time, so the inner loops run over
// contiguous memory and vectorise; no transposition needed.
void blurColumns(Plane& p, double sigma) {
    const size_t len = p.len;
    if (sigma < kKernelLimit) {
        const std::vector<uint32_t> w = kernel(sigma);
        const int r = int(w.size() / 2);
        // Short stretches keep the accumulators in the first-level cache.
        constexpr size_t chunk = 1024;
        uint32_t a[chunk];
        for (int y = 0; y < p.rows; ++y) {
            uint8_t* __restrict dst = p.b.data() + size_t(y) * len;
            for (size_t i0 = 0; i0 < len; i0 += chunk) {
                const size_t n = std::min(chunk, len - i0);
                std::fill(a, a + n, 32768u);
                for (int k = -r; k <= r; ++k) {
                    const uint8_t* __restrict src = p.row(y + k) + i0;
                    const uint32_t wk = w[size_t(k + r)];
                    for (size_t i = 0; i < n; ++i)
                        a[i] += src[i] * wk;
                }
                for (size_t i = 0; i < n; ++i)
                    dst[i0 + i] = uint8_t(a[i] >> 16);
            }
        }
        p.a.swap(p.b);
        return;
    }
    std::vector<uint32_t> sum(len);
    for (const int r : boxRadii(sigma)) {
        if (r <= 0)
            continue;
        const int width = 2 * r + 1;
        const uint32_t mul = (65536u + uint32_t(width) / 2) / uint32_t(width);
        std::fill(sum.begin(), sum.end(), 0u);
        // Restricted pointers: byte pointers may alias anything, which would
        // keep these loops from vectorising.
        uint32_t* __restrict acc = sum.data();
        for (int k = -r; k <= r; ++k) {
            const uint8_t* __restrict src = p.row(k);
            for (size_t i = 0; i < len; ++i)
                acc[i] += src[i];
        }
        for (int y = 0; y < p.rows; ++y) {
            uint8_t* __restrict dst = p.b.data() + size_t(y) * len;
            const uint8_t* __restrict in = p.row(y + r + 1);
            const uint8_t* __restrict out = p.row(y - r);
            for (size_t i = 0; i < len; ++i) {
                dst[i] = uint8_t((acc[i] * mul + 32768u) >> 16);
                acc[i] += uint32_t(in[i]) - uint32_t(out[i]);
            }
        }
        p.a.swap(p.b);
    }
}

// Pixels of C bytes from a rows × cols buffer into a cols × rows one.
template <int C> void transpose(const uint8_t* src, uint8_t* dst, int rows, int cols) {
    using Pixel = std::conditional_t<C == 4, uint32_t, uint8_t>;
    static_assert(sizeof(Pixel) == C);
    constexpr int block = 64;
    for (int y0 = 0; y0 < rows; y0 += block) {
        for (int x0 = 0; x0 < cols; x0 += block) {
            const int y1 = std::min(rows, y0 + block), x1 = std::min(cols, x0 + block);
            for (int y = y0; y < y1; ++y) {
                const auto* s = reinterpret_cast<const Pixel*>(src) + size_t(y) * cols;
                auto* d = reinterpret_cast<Pixel*>(dst) + y;
                for (int x = x0; x < x1; ++x)
                    d[size_t(x) * rows] = s[x];
            }
        }
    }
}

// Both directions run as a vertical pass over whole rows, the horizontal one on
// the transposed image, so every inner loop walks contiguous memory.
template <int C> void blurImage(QImage& image, double sigma) {
    const int w = image.width(), h = image.height();
    Plane p;
    p.rows = h;
    p.len = size_t(w) * C;
    p.a.resize(p.len * size_t(h));
    p.b.resize(p.a.size());
    for (int y = 0; y < h; ++y)
        std::memcpy(p.a.data() + y * p.len, image.constScanLine(y), p.len);
    blurColumns(p, sigma);
    transpose<C>(p.a.data(), p.b.data(), h, w);
    p.a.swap(p.b);
    p.rows = w;
    p.len = size_t(h) * C;
    blurColumns(p, sigma);
    transpose<C>(p.a.data(), p.b.data(), w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), p.b.data() + y * size_t(w) * C, size_t(w) * C);
}

} // namespace

namespace GaussianBlur {

void blur(QImage& image, double radius) {
    if (image.isNull() || !(radius > 0) || !std::isfinite(radius))
        return;
    switch (image.format()) {
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB32:
        blurImage<4>(image, radius);
        break;
    case QImage::Format_Alpha8:
    case QImage::Format_Grayscale8:
        blurImage<1>(image, radius);
        break;
    default:
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        blurImage<4>(image, radius);
        break;
    }
}

QImage blurred(QImage image, double radius) {
    blur(image, radius);
    return image;
}

} // namespace GaussianBlur
