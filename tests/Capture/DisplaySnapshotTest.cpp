/*
 * Checks how a snapshot maps a rectangle in its own coordinates to pixels: the scale, rounding,
 * clipping and copying.
 */
#include "Capture/DisplaySnapshot.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {
DisplaySnapshot snapshot(int w, int h, QRectF frame) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, 7));
    return DisplaySnapshot{"A", img, frame, frame};
}
} // namespace

TEST(DisplaySnapshot, CropRoundsEachEdgeAtScale2) {
    const DisplaySnapshot s = snapshot(200, 100, QRectF(0, 0, 100, 50));
    EXPECT_EQ(s.scale(), 2.0);
    // Left edge 10.2 x 2 = 20.4 becomes 20 and right edge 10.6 x 2 = 21.2 becomes 21: one column.
    // Below, 20.2 and 20.4 both become 20, so nothing is left.
    const auto one = s.crop(QRectF(10.2, 5, 0.4, 3));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), QSize(1, 6));
    EXPECT_EQ(one->pixel(0, 0), qRgb(20, 10, 7));
    EXPECT_FALSE(s.crop(QRectF(10.1, 5, 0.1, 3)));
}

TEST(DisplaySnapshot, CropClipsAndDetaches) {
    const DisplaySnapshot s = snapshot(200, 100, QRectF(1920, 0, 100, 50));
    // Measured from the snapshot's corner, not from 1920; ten units stay inside, 20 pixels.
    EXPECT_EQ(s.crop(QRectF(90, 40, 20, 20))->size(), QSize(20, 20));
    EXPECT_FALSE(s.crop(QRectF(150, 0, 10, 10)));
    const auto whole = s.crop(QRectF(0, 0, 100, 50));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), QSize(200, 100));
    EXPECT_NE(whole->constBits(), s.image.constBits());

    const DisplaySnapshot zero = snapshot(10, 10, QRectF(0, 0, 0, 10));
    EXPECT_EQ(zero.scale(), 1.0);
}
