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
// Beyond this the result is the flat mean of the image anyway; the bound keeps
// box sums within 32 bits.
constexpr double kMaximumSigma = 100000;

// Fixed-point weights (sum 256) of a sampled Gaussian, centre first, then one
// weight per distance; tails that round to nothing are dropped. Eight bits per
// weight keep every sum within 16 bits (255 × 256), twice as many lanes per
// vector as 32-bit sums.
std::vector<uint16_t> kernel(double sigma) {
    const int r = std::max(1, int(std::ceil(3.0 * sigma)));
    std::vector<double> w(size_t(r + 1));
    double total = 0;
    for (int i = 0; i <= r; ++i) {
        w[size_t(i)] = std::exp(-(i * i) / (2.0 * sigma * sigma));
        total += i == 0 ? w[0] : 2 * w[size_t(i)];
    }
    std::vector<uint16_t> fixed;
    int sum = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        const auto f = uint16_t(std::lround(w[i] / total * 256.0));
        if (i > 0 && f == 0)
            break;
        fixed.push_back(f);
        sum += i == 0 ? f : 2 * f;
    }
    fixed[0] = uint16_t(fixed[0] + 256 - sum); // exact unit sum keeps flat areas flat
    return fixed;
}

// A packed buffer of `rows` rows of `len` bytes.
struct Plane {
    std::vector<uint8_t> a, b; // the data, and room for the next pass
    int rows = 0;
    size_t len = 0;
    const uint8_t* row(int y) const { return a.data() + size_t(std::clamp(y, 0, rows - 1)) * len; }
};

void addRow(uint32_t* __restrict acc, const uint8_t* __restrict src, size_t len, uint32_t times) {
    for (size_t i = 0; i < len; ++i)
        acc[i] += src[i] * times;
}

// Vertical passes: whole rows at a time, so the inner loops run over
// contiguous memory and vectorise; no transposition needed.
void blurColumns(Plane& p, double sigma) {
    const size_t len = p.len;
    if (sigma < kKernelLimit) {
        const std::vector<uint16_t> w = kernel(sigma);
        const int r = int(w.size()) - 1;
        // Short stretches keep the accumulators in the first-level cache.
        constexpr size_t chunk = 2048;
        uint16_t a[chunk];
        for (int y = 0; y < p.rows; ++y) {
            uint8_t* __restrict dst = p.b.data() + size_t(y) * len;
            for (size_t i0 = 0; i0 < len; i0 += chunk) {
                const size_t n = std::min(chunk, len - i0);
                const uint8_t* __restrict centre = p.row(y) + i0;
                for (size_t i = 0; i < n; ++i)
                    a[i] = uint16_t(128 + centre[i] * w[0]);
                // The kernel is symmetric: one multiply per pair of rows.
                for (int k = 1; k <= r; ++k) {
                    const uint8_t* __restrict above = p.row(y - k) + i0;
                    const uint8_t* __restrict below = p.row(y + k) + i0;
                    const uint16_t wk = w[size_t(k)];
                    for (size_t i = 0; i < n; ++i)
                        a[i] = uint16_t(a[i] + uint16_t(above[i] + below[i]) * wk);
                }
                for (size_t i = 0; i < n; ++i)
                    dst[i0 + i] = uint8_t(a[i] >> 8);
            }
        }
        p.a.swap(p.b);
        return;
    }
    std::vector<uint32_t> sum(len);
    for (const int r : GaussianBlur::boxRadii(sigma)) {
        if (r <= 0)
            continue;
        // A float reciprocal stays exact for every width; a 16-bit one drifts
        // enough for wide boxes to push a flat 255 past 8 bits.
        const float inverse = 1.0f / float(2 * r + 1);
        std::fill(sum.begin(), sum.end(), 0u);
        // Restricted pointers: byte pointers may alias anything, which would
        // keep these loops from vectorising.
        uint32_t* __restrict acc = sum.data();
        // The window around row 0: the edge row repeated r + 1 times, then the
        // rows below it, the last one repeated where the window passes it.
        const int last = p.rows - 1;
        addRow(acc, p.row(0), len, uint32_t(r) + 1);
        for (int k = 1; k <= std::min(r, last); ++k)
            addRow(acc, p.row(k), len, 1);
        if (r > last)
            addRow(acc, p.row(last), len, uint32_t(r - last));
        for (int y = 0; y < p.rows; ++y) {
            uint8_t* __restrict dst = p.b.data() + size_t(y) * len;
            const uint8_t* __restrict in = p.row(y + r + 1);
            const uint8_t* __restrict out = p.row(y - r);
            for (size_t i = 0; i < len; ++i) {
                dst[i] = uint8_t(int(float(acc[i]) * inverse + 0.5f));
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
    radius = std::min(radius, kMaximumSigma);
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

// Box widths whose three passes give about the deviation `sigma` (each odd).
std::vector<int> boxRadii(double sigma) {
    constexpr int n = 3;
    sigma = sigma > 0 ? std::min(sigma, kMaximumSigma) : 0; // NaN too
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // In double throughout: n × lower² passes 32 bits from a deviation of
    // about 13,380.
    const double w = lower;
    const double mIdeal = (12.0 * sigma * sigma - n * w * w - 4.0 * n * w - 3.0 * n) / (-4.0 * w - 4.0);
    const long m = std::lround(mIdeal);
    std::vector<int> radii;
    for (int i = 0; i < n; ++i)
        radii.push_back(((i < m ? lower : upper) - 1) / 2);
    return radii;
}

} // namespace GaussianBlur
