#include "Support/GaussianBlur.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double sigmas[] = {0.75, 1.5, 2.5, 7, 28};

int channel(const QImage& img, int x, int y) {
    return img.format() == QImage::Format_Alpha8 ? img.constScanLine(y)[x] : qAlpha(img.pixel(x, y));
}

} // namespace

TEST(GaussianBlur, FlatImagesStayFlatUpToTheEdges) {
    // The last two deviations make boxes far wider than the image.
    for (const double sigma : {0.75, 1.5, 2.5, 7.0, 28.0, 600.0, 1e9}) {
        for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_Alpha8}) {
            QImage img(37, 23, format);
            img.fill(format == QImage::Format_Alpha8 ? QColor(0, 0, 0, 180) : QColor(30, 60, 90, 180));
            const QImage before = img;
            GaussianBlur::blur(img, sigma);
            ASSERT_EQ(img.format(), format);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    ASSERT_EQ(img.pixel(x, y), before.pixel(x, y)) << sigma << " at " << x << "," << y;
        }
    }
}

TEST(GaussianBlur, ImpulseSpreadsWithTheGivenDeviation) {
    for (const double sigma : sigmas) {
        // A block of full alpha, large enough for the 8-bit result to keep its mass.
        const int half = std::max(2, int(sigma));
        const int size = int(std::ceil(sigma * 10) + 4 * half) | 1;
        const int c = size / 2;
        QImage img(size, size, QImage::Format_Alpha8);
        img.fill(0);
        for (int y = c - half; y <= c + half; ++y)
            for (int x = c - half; x <= c + half; ++x)
                img.scanLine(y)[x] = 255;
        GaussianBlur::blur(img, sigma);
        double mass = 0, varX = 0, varY = 0, meanX = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const double v = channel(img, x, y);
                mass += v;
                meanX += v * x;
                varX += v * (x - c) * (x - c);
                varY += v * (y - c) * (y - c);
            }
        }
        const double blockVar = (half * (half + 1)) / 3.0; // a flat block of width 2·half+1
        const double blockMass = 255.0 * (2 * half + 1) * (2 * half + 1);
        EXPECT_NEAR(mass, blockMass, blockMass * 0.03) << sigma;
        EXPECT_NEAR(meanX / mass, c, 0.05) << sigma;
        EXPECT_NEAR(varX / mass - blockVar, sigma * sigma, sigma * sigma * 0.12 + 0.15) << sigma;
        EXPECT_NEAR(varY / mass, varX / mass, 0.05 * varX / mass) << sigma;
    }
}

TEST(GaussianBlur, OddShapesAndFormats) {
    QImage line(1, 9, QImage::Format_ARGB32);
    line.fill(Qt::transparent);
    line.setPixel(0, 4, qRgba(255, 0, 0, 255));
    GaussianBlur::blur(line, 2);
    EXPECT_EQ(line.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_GT(qAlpha(line.pixel(0, 3)), 0);
    EXPECT_EQ(qAlpha(line.pixel(0, 3)), qAlpha(line.pixel(0, 5)));

    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(qRgb(1, 2, 3));
    EXPECT_EQ(GaussianBlur::blurred(one, 30).pixel(0, 0), qRgb(1, 2, 3));

    QImage untouched(5, 5, QImage::Format_Alpha8);
    untouched.fill(9);
    for (const double sigma : {0.0, -1.0, std::nan("")})
        EXPECT_EQ(GaussianBlur::blurred(untouched, sigma), untouched);
}

// Three boxes whose variances add up to sigma squared, at every deviation the
// blur accepts: the arithmetic must not overflow for the largest ones (a
// stored blur annotation can ask for any radius).
TEST(GaussianBlur, BoxRadiiMatchTheDeviationUpToTheLargest) {
    for (const double sigma : {2.0, 7.5, 100.0, 13379.0, 13380.0, 20000.0, 46341.0, 99999.5, 100000.0}) {
        SCOPED_TRACE(sigma);
        const std::vector<int> radii = GaussianBlur::boxRadii(sigma);
        ASSERT_EQ(radii.size(), 3u);
        double variance = 0;
        for (const int r : radii) {
            EXPECT_GE(r, 0);
            const double width = 2.0 * r + 1;
            variance += (width * width - 1) / 12;
        }
        // Widths move in steps of two: the sum lies within one such step.
        const double width = 2.0 * radii.back() + 1;
        EXPECT_NEAR(variance, sigma * sigma, (width + 1) * 4 / 12);
        // Narrower boxes first, the wider ones one pixel wider in radius.
        EXPECT_LE(radii.front(), radii.back());
        EXPECT_LE(radii.back() - radii.front(), 1);
    }
    // Where 3 × width² passes 32 bits: two narrower boxes, then one wider.
    EXPECT_EQ(GaussianBlur::boxRadii(13380), (std::vector<int>{13379, 13379, 13380}));
    EXPECT_EQ(GaussianBlur::boxRadii(20000), (std::vector<int>{19999, 19999, 20000}));
    EXPECT_EQ(GaussianBlur::boxRadii(100000), (std::vector<int>{99999, 99999, 100000}));
    // Beyond what the blur accepts the result is the image's mean anyway.
    const std::vector<int> capped = GaussianBlur::boxRadii(1e12);
    EXPECT_EQ(capped, GaussianBlur::boxRadii(100000));
    QImage flat(5, 3, QImage::Format_ARGB32_Premultiplied);
    flat.fill(qRgba(40, 80, 120, 255));
    EXPECT_EQ(GaussianBlur::blurred(flat, 1e300), flat);
}
