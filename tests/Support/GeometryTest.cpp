/*
 * Pins down the rectangle arithmetic with worked numbers: bounds of points, a rectangle dragged
 * out between two points, moves held inside bounds, and the edge rules of RectMath. A short PNG
 * round trip checks exact pixels along the way.
 */
#include "Support/Geometry.h"
#include "Support/PNGCodec.h"
#include "Support/RectMath.h"

#include <QImage>

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

TEST(Geometry, BoundingRect) {
    EXPECT_EQ(Geometry::boundingRect({}), QRectF(0, 0, 0, 0));
    EXPECT_EQ(Geometry::boundingRect({{5, 7}}), QRectF(5, 7, 0, 0));
    EXPECT_EQ(Geometry::boundingRect({{10, 2}, {4, 8}}), QRectF(4, 2, 6, 6));
}

TEST(Geometry, SelectionRect) {
    EXPECT_EQ(Geometry::selectionRect({10, 10}, {4, 30}, false), QRectF(4, 10, 6, 20));
    // The square takes the shorter side, min(6, 20) = 6, and keeps the first point as its corner:
    // x runs from 10 back to 4, y from 10 to 16. With no width at all the side is 0.
    EXPECT_EQ(Geometry::selectionRect({10, 10}, {4, 30}, true), QRectF(4, 10, 6, 6));
    EXPECT_EQ(Geometry::selectionRect({10, 10}, {10, 30}, true), QRectF(10, 10, 0, 0));
    EXPECT_EQ(Geometry::selectionRect({10, 10}, {0, 0}, false), QRectF(0, 0, 10, 10));
}

TEST(Geometry, Translate) {
    const QRectF bounds(0, 0, 100, 100);
    // 90 + 15 = 105 would stick out, so x stops at 100 - 20 = 80. A rectangle wider than the
    // bounds cannot fit and is held at their left edge.
    EXPECT_EQ(Geometry::translate({90, 10, 20, 20}, {15, 0}, bounds), QRectF(80, 10, 20, 20));
    EXPECT_EQ(Geometry::translate({10, 10, 150, 20}, {5, 5}, bounds), QRectF(0, 15, 150, 20));
    EXPECT_EQ(Geometry::translate({5, 5, 10, 10}, {-20, -20}, bounds), QRectF(0, 0, 10, 10));
}

TEST(PNGCodec, RoundTripsExactPixels) {
    QImage one(1, 1, QImage::Format_ARGB32);
    one.setPixel(0, 0, qRgba(12, 200, 77, 255));
    QImage semi(2, 1, QImage::Format_ARGB32);
    semi.setPixel(0, 0, qRgba(255, 0, 0, 128));
    semi.setPixel(1, 0, qRgba(10, 20, 30, 0));
    for (const QImage& img : {one, semi}) {
        const auto png = PNGCodec::data(img);
        ASSERT_TRUE(png);
        EXPECT_TRUE(png->startsWith("\x89PNG"));
        const QImage back = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(back.size(), img.size());
        EXPECT_EQ(back.pixel(0, 0), img.pixel(0, 0));
    }
    EXPECT_FALSE(PNGCodec::data(QImage()));
}

TEST(RectMath, OtherPlatformSemantics) {
    // Touching rectangles meet in a zero-size rectangle; disjoint ones do not meet.
    EXPECT_EQ(RectMath::intersection({0, 0, 10, 10}, {10, 0, 5, 5}), QRectF(10, 0, 0, 5));
    EXPECT_EQ(RectMath::intersection({0, 0, 10, 10}, {11, 0, 5, 5}), std::nullopt);
    EXPECT_FALSE(RectMath::intersects({0, 0, 10, 10}, {10, 0, 5, 5}));
    EXPECT_TRUE(RectMath::intersects({0, 0, 10, 10}, {9, 0, 5, 5}));
    EXPECT_TRUE(RectMath::contains({0, 0, 10, 10}, {0, 0}));
    EXPECT_FALSE(RectMath::contains({0, 0, 10, 10}, {10, 5}));
    // Grows outwards to whole numbers: x 0.5 to 2.5 becomes 0 to 3, y 1.2 to 3.2 becomes 1 to 4.
    EXPECT_EQ(RectMath::integral({0.5, 1.2, 2, 2}), QRectF(0, 1, 3, 3));
    // Each edge is rounded, not the size: 20.4 and 21.2 give 20 and 21, a width of 1.
    EXPECT_EQ(RectMath::roundedEdges({20.4, 10, 0.8, 6}), QRect(20, 10, 1, 6));
    EXPECT_EQ(RectMath::roundedEdges({0.5, -0.5, 1, 1}), QRect(1, -1, 1, 2)); // halves away from zero
}
