#include "Capture/WindowComposer.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

QImage windowImage(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb(x & 255, y & 255, 128));
    return img;
}

} // namespace

TEST(WindowComposer, MarginFollowsTheWindowSize) {
    struct Case {
        QSize pixels;
        double scale;
        int margin;
    };
    const Case cases[] = {
        {{400, 300}, 1, 44},     // 24 raised to 44
        {{1600, 1000}, 2, 96},   // 48 points
        {{3000, 2000}, 1, 80},   // 180 capped at 80
        {{1000, 1400}, 1.5, 84}, // 56 points by the height
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowComposer::margin(c.pixels, c.scale), c.margin) << c.pixels.width() << "@" << c.scale;
}

TEST(WindowComposer, WindowSitsOnItsMarginWithTheShadowBelow) {
    const QImage window = windowImage({400, 300});
    const auto out = WindowComposer::compose(window, 1, WindowComposer::Backdrop::none());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), QSize(488, 388));
    EXPECT_EQ(out->format(), QImage::Format_ARGB32_Premultiplied);
    for (const QPoint p : {QPoint(0, 0), QPoint(399, 0), QPoint(123, 200), QPoint(399, 299)})
        EXPECT_EQ(out->pixel(p + QPoint(44, 44)), window.pixel(p)) << p.x() << "," << p.y();

    // The drop falls towards larger y: more shadow under the window than over it.
    const int cx = 244;
    for (const int d : {4, 12, 30}) {
        const int below = qAlpha(out->pixel(cx, 44 + 300 + d)), above = qAlpha(out->pixel(cx, 44 - d));
        EXPECT_GT(below, above) << d;
    }
    EXPECT_GT(qAlpha(out->pixel(cx, 44 + 300 + 12)), 40);
    EXPECT_EQ(qAlpha(out->pixel(0, 0)), 0);
    // The contact shadow hugs the window's sides too.
    EXPECT_GT(qAlpha(out->pixel(43, 200)), qAlpha(out->pixel(30, 200)));
}

TEST(WindowComposer, BackdropsFillTheCanvas) {
    const QImage window = windowImage({400, 400});
    const auto coloured =
        WindowComposer::compose(window, 1, WindowComposer::Backdrop::withColor(RGBAColor(0.2, 0.4, 0.6, 1)));
    ASSERT_TRUE(coloured);
    EXPECT_EQ(coloured->pixel(0, 0), qRgb(51, 102, 153));

    // A 16:9 picture on a square canvas fills its height and loses equal parts left and right.
    QImage wide(160, 90, QImage::Format_RGB32);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x)
            wide.setPixel(x, y, qRgb(x, 0, 159 - x));
    const auto pictured = WindowComposer::compose(window, 1, WindowComposer::Backdrop::withImage(wide));
    ASSERT_TRUE(pictured);
    ASSERT_EQ(pictured->size(), QSize(488, 488));
    // 488 / 90 = 5.42: the picture is 867 wide, so 189.6 pixels (35 source columns) go on each side.
    const QRgb left = pictured->pixel(0, 2), right = pictured->pixel(487, 2);
    EXPECT_NEAR(qRed(left), 35, 2);
    EXPECT_NEAR(qBlue(right), 35, 2);
    EXPECT_NEAR(qRed(left) + qRed(right), 159, 2);
}
