#include "Support/GaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// `src` extended by r copies of its first and last pixel on either side.
template <int C> void extend(const uint8_t* src, int n, int r, std::vector<uint8_t>& ext) {
    ext.resize(size_t(n + 2 * r) * C);
    uint8_t* e = ext.data();
    for (int i = 0; i < r; ++i)
        std::memcpy(e + size_t(i) * C, src, C);
    std::memcpy(e + size_t(r) * C, src, size_t(n) * C);
    for (int i = 0; i < r; ++i)
        std::memcpy(e + size_t(r + n + i) * C, src + size_t(n - 1) * C, C);
}

template <int C> void boxLine(const uint8_t* src, uint8_t* dst, int n, int r, std::vector<uint8_t>& ext) {
    extend<C>(src, n, r, ext);
    const uint8_t* e = ext.data();
    const int width = 2 * r + 1;
    // sum × mul / 65536 stays below 2^32 for any width.
    const uint32_t mul = uint32_t((65536u + uint32_t(width) / 2) / uint32_t(width));
    uint32_t sum[C] = {};
    for (int k = 0; k < width; ++k)
        for (int c = 0; c < C; ++c)
            sum[c] += e[k * C + c];
    for (int x = 0; x < n; ++x) {
        for (int c = 0; c < C; ++c)
            dst[x * C + c] = uint8_t(std::min<uint32_t>(255u, (sum[c] * mul + 32768u) >> 16));
        if (x + 1 < n) {
            const uint8_t* in = e + size_t(x + width) * C;
            const uint8_t* out = e + size_t(x) * C;
            for (int c = 0; c < C; ++c)
                sum[c] += uint32_t(in[c]) - uint32_t(out[c]);
        }
    }
}

template <int C>
void kernelLine(const uint8_t* src, uint8_t* dst, int n, const std::vector<uint32_t>& w,
                std::vector<uint8_t>& ext) {
    const int r = int(w.size() / 2);
    extend<C>(src, n, r, ext);
    const uint8_t* e = ext.data();
    for (int x = 0; x < n; ++x) {
        uint32_t acc[C] = {};
        for (size_t k = 0; k < w.size(); ++k) {
            const uint8_t* p = e + (size_t(x) + k) * C;
            for (int c = 0; c < C; ++c)
                acc[c] += p[c] * w[k];
        }
        for (int c = 0; c < C; ++c)
            dst[x * C + c] = uint8_t(std::min<uint32_t>(255u, (acc[c] + 32768u) >> 16));
    }
}

// Blurs every row of a packed rows × n buffer from `a`, ping-ponging with `b`;
// the result ends in `a`.
template <int C>
void blurRows(std::vector<uint8_t>& a, std::vector<uint8_t>& b, int rows, int n, double sigma,
              std::vector<uint8_t>& ext) {
    const size_t stride = size_t(n) * C;
    if (sigma < kKernelLimit) {
        const std::vector<uint32_t> w = kernel(sigma);
        for (int y = 0; y < rows; ++y)
            kernelLine<C>(a.data() + y * stride, b.data() + y * stride, n, w, ext);
        a.swap(b);
        return;
    }
    for (const int r : boxRadii(sigma)) {
        if (r <= 0)
            continue;
        for (int y = 0; y < rows; ++y)
            boxLine<C>(a.data() + y * stride, b.data() + y * stride, n, r, ext);
        a.swap(b);
    }
}

template <int C> void transpose(const uint8_t* src, uint8_t* dst, int rows, int cols) {
    constexpr int block = 32;
    for (int y0 = 0; y0 < rows; y0 += block) {
        for (int x0 = 0; x0 < cols; x0 += block) {
            const int y1 = std::min(rows, y0 + block), x1 = std::min(cols, x0 + block);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    std::memcpy(dst + (size_t(x) * rows + y) * C, src + (size_t(y) * cols + x) * C, C);
        }
    }
}

template <int C> void blurImage(QImage& image, double sigma) {
    const int w = image.width(), h = image.height();
    const size_t rowBytes = size_t(w) * C;
    std::vector<uint8_t> a(rowBytes * size_t(h)), b(a.size()), ext;
    for (int y = 0; y < h; ++y)
        std::memcpy(a.data() + y * rowBytes, image.constScanLine(y), rowBytes);
    blurRows<C>(a, b, h, w, sigma, ext);
    transpose<C>(a.data(), b.data(), h, w);
    a.swap(b);
    blurRows<C>(a, b, w, h, sigma, ext);
    transpose<C>(a.data(), b.data(), w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), b.data() + y * rowBytes, rowBytes);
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
