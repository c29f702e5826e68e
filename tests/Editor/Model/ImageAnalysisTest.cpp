/*
 * Draws small images with known pixels, wraps them in a PixelBuffer and compares what the
 * ImageAnalysis functions find with tables of expected results. The functions pick the dominant
 * colour among points or around a rectangle, the rows of a piece of text, and an edge near a
 * point. Each answers with an optional, and the tests include inputs that must leave it empty,
 * such as points outside the image.
 */
#include "Editor/Model/ImageAnalysis.h"

#include "support/QtPrinting.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

using namespace ImageAnalysis;

namespace ImageAnalysis {
// GoogleTest finds PrintTo through the namespace of its argument, so this must stay beside
// RowRange and not in the unnamed namespace.
void PrintTo(const RowRange& r, std::ostream* os) {
    *os << r.first << "..." << r.last;
}
} // namespace ImageAnalysis

namespace {

// Dereferences the result of create() unchecked, so it takes only non-empty images.
PixelBuffer buffer(const QImage& image) {
    return *PixelBuffer::create(image);
}

QImage filled(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

RGBAColor rgb(double r, double g, double b) {
    return RGBAColor(r / 255, g / 255, b / 255, 1);
}

// The ASSERT guards the dereferences after it. On failure it leaves just this helper, so a
// caller's loop goes on with its next case.
void expectColor(const std::optional<RGBAColor>& actual, const RGBAColor& expected, const char* name) {
    ASSERT_TRUE(actual) << name;
    EXPECT_NEAR(actual->r, expected.r, 1e-9) << name;
    EXPECT_NEAR(actual->g, expected.g, 1e-9) << name;
    EXPECT_NEAR(actual->b, expected.b, 1e-9) << name;
    EXPECT_EQ(actual->a, 1) << name;
}

// White page, black ink in the columns 90..109 over the given rows.
QImage page(std::initializer_list<std::pair<int, int>> inkRows, int height = 200) {
    QImage image = filled(200, height, Qt::white);
    QPainter p(&image);
    // Both row numbers are inclusive: {50, 79} becomes a bar 79 - 50 + 1 = 30 pixels high.
    for (auto [first, last] : inkRows)
        p.fillRect(QRect(90, first, 20, last - first + 1), Qt::black);
    return image;
}

} // namespace

TEST(ImageAnalysis, DominantColor) {
    QImage image = filled(8, 1, Qt::black);
    const QRgb colors[] = {qRgb(250, 10, 10), qRgb(250, 10, 10), qRgb(250, 10, 10), qRgb(10, 250, 10),
                           qRgb(10, 250, 10), qRgb(240, 0, 0),   qRgb(0, 0, 255),   qRgb(0, 255, 0)};
    for (int x = 0; x < 8; ++x)
        image.setPixel(x, 0, colors[x]);
    const PixelBuffer b = buffer(image);
    struct Case {
        const char* name;
        std::vector<QPoint> pixels;
        RGBAColor expected;
    };
    // The first and sixth colours differ but share a bucket, and the answer is their mean: (250 +
    // 240) / 2 = 245 and (10 + 0) / 2 = 5. In the fourth case one green pixel is left once the
    // four points off the 8 x 1 image are dropped.
    const Case cases[] = {
        {"three red over two green", {{0, 0}, {3, 0}, {1, 0}, {4, 0}, {2, 0}}, rgb(250, 10, 10)},
        {"one bucket gives its mean", {{0, 0}, {5, 0}}, rgb(245, 5, 5)},
        {"a pixel listed twice counts twice", {{3, 0}, {0, 0}, {0, 0}}, rgb(250, 10, 10)},
        {"outside pixels are skipped", {{3, 0}, {-1, 0}, {8, 0}, {0, 1}, {0, 1}}, rgb(10, 250, 10)},
        {"ties go to the bucket met first", {{6, 0}, {7, 0}}, rgb(0, 0, 255)},
        {"ties go to the bucket met first, reversed", {{7, 0}, {6, 0}}, rgb(0, 255, 0)},
    };
    for (const Case& c : cases)
        expectColor(dominantColor(b, c.pixels), c.expected, c.name);
    EXPECT_FALSE(dominantColor(b, {}));
    EXPECT_FALSE(dominantColor(b, {{-1, -1}, {0, 5}}));

    QImage transparent(1, 1, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    expectColor(dominantColor(buffer(transparent), {{0, 0}}), RGBAColor(0, 0, 0, 1), "alpha ignored");
}

TEST(ImageAnalysis, DominantBorderColorSamplesTheRingOutside) {
    // Every pixel in one red bucket with its own value, so the mean shows
    // exactly which pixels were counted and how often.
    QImage image(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgb(240 + x * 4 + y, 0, 0));
    const PixelBuffer b = buffer(image);
    // Mean over the listed pixels, where repeating one adds its weight again. For the ring around
    // (1, 1) the values average 240 + 4 + 1 = 245.
    const auto red = [&](std::initializer_list<QPoint> pixels) {
        double sum = 0;
        for (QPoint p : pixels)
            sum += 240 + p.x() * 4 + p.y();
        return rgb(sum / double(pixels.size()), 0, 0);
    };
    struct Case {
        const char* name;
        QRectF rect;
        RGBAColor expected;
    };
    // The ring runs one pixel outside the area, corners included, and coordinates beyond the image
    // are clamped to it. For the whole 4 x 3 image the top and bottom rows span x = -1 to 4, which
    // gives 0, 0, 1, 2, 3, 3 each; with three pixels on either side that makes 18 samples.
    const Case cases[] = {
        {"1 x 1 area: eight ring pixels", QRectF(1, 1, 1, 1),
         red({{0, 0}, {1, 0}, {2, 0}, {0, 2}, {1, 2}, {2, 2}, {0, 1}, {2, 1}})},
        {"fractional rect made integral", QRectF(1.5, 1.2, 0.2, 0.5),
         red({{0, 0}, {1, 0}, {2, 0}, {0, 2}, {1, 2}, {2, 2}, {0, 1}, {2, 1}})},
        {"left edge: the first column stands in", QRectF(0, 1, 2, 1),
         red({{0, 0}, {0, 0}, {1, 0}, {2, 0}, {0, 2}, {0, 2}, {1, 2}, {2, 2}, {0, 1}, {2, 1}})},
        {"whole image: edges clamped", QRectF(0, 0, 4, 3),
         red({{0, 0},
              {0, 0},
              {1, 0},
              {2, 0},
              {3, 0},
              {3, 0},
              {0, 2},
              {0, 2},
              {1, 2},
              {2, 2},
              {3, 2},
              {3, 2},
              {0, 0},
              {0, 1},
              {0, 2},
              {3, 0},
              {3, 1},
              {3, 2}})},
    };
    for (const Case& c : cases)
        expectColor(dominantBorderColor(b, c.rect), c.expected, c.name);

    // Far beyond the image the ring is all clamped corners and edges; it is
    // counted, not walked.
    EXPECT_TRUE(dominantBorderColor(b, QRectF(-1e12, -1e12, 3e12, 3e12)));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(dominantBorderColor(b, QRectF(nan, 0, 1, 1)));
}

TEST(ImageAnalysis, TextRowBounds) {
    struct Case {
        const char* name;
        QImage image;
        QPointF point;
        std::optional<RowRange> expected;
    };
    // The last argument, 112, is the largest height accepted: rows 20 to 131 are exactly 112, rows
    // 20 to 150 are 131 and give nothing. Empty rows 44 and 45 are bridged, while 44 to 46
    // separate two pieces of ink. At x = 9 the ink, which starts at column 90, is 81 columns away.
    const Case cases[] = {
        {"a row of 30 pixels", page({{50, 79}}), {100.7, 60.9}, RowRange{50, 79}},
        {"ink three rows below the point", page({{50, 79}}), {100, 47}, RowRange{50, 79}},
        {"ink four rows away", page({{50, 79}}), {100, 46}, std::nullopt},
        {"plain background", page({}), {100, 100}, std::nullopt},
        {"ink beyond the column band", page({{50, 79}}), {9, 60}, std::nullopt},
        {"two-row gap bridged (dot of an i)", page({{40, 43}, {46, 60}}), {100, 50}, RowRange{40, 60}},
        {"three-row gap splits", page({{40, 43}, {47, 60}}), {100, 50}, RowRange{47, 60}},
        {"taller than the maximum: a picture", page({{20, 150}}), {100, 60}, std::nullopt},
        {"exactly the maximum height", page({{20, 131}}), {100, 60}, RowRange{20, 131}},
        {"row at the top border", page({{0, 9}}), {100, 0}, RowRange{0, 9}},
        {"point outside the image", page({{50, 79}}), {100, 200}, std::nullopt},
        {"negative point", page({{0, 9}}), {-0.5, 5}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textRowBounds(buffer(c.image), c.point, 80, 112), c.expected) << c.name;

    // Dark page, light text: the background is what dominates, not white.
    QImage dark = page({{50, 79}});
    dark.invertPixels();
    // Braces do not shield a comma from the preprocessor, so the expected RowRange needs its own
    // parentheses.
    EXPECT_EQ(textRowBounds(buffer(dark), {100, 60}, 80, 112), (RowRange{50, 79}));
    EXPECT_FALSE(
        textRowBounds(buffer(page({{50, 79}})), {std::numeric_limits<double>::infinity(), 60}, 80, 112));
}

TEST(ImageAnalysis, SnapToEdge) {
    // Black left of x = 53, white from there on; a grey horizontal boundary
    // at y = 20 in the other image.
    QImage columns = filled(100, 100, Qt::black);
    QPainter(&columns).fillRect(QRect(53, 0, 47, 100), Qt::white);
    QImage rows = filled(100, 100, Qt::white);
    QPainter(&rows).fillRect(QRect(0, 20, 100, 80), QColor(128, 128, 128));
    // White covers columns 45 to 54, which puts equal steps at 45 and 55, both 5 away from x = 50.
    QImage twoEdges = filled(100, 100, Qt::black);
    QPainter(&twoEdges).fillRect(QRect(45, 0, 10, 100), Qt::white);

    struct Case {
        const char* name;
        const QImage& image;
        QPointF point;
        Axis axis;
        int radius;
        double threshold;
        std::optional<double> expected;
    };
    // The axis is the direction searched: Axis::horizontal moves along x and finds upright edges.
    // The point at 40.5 rounds to 41, and 41 + 12 just reaches 53, while 40 + 12 would not. With
    // the largest int as radius, adding it to a coordinate unchecked would overflow.
    const Case cases[] = {
        {"edge 3 pixels right", columns, {50, 50}, Axis::horizontal, 12, 0.12, 53},
        {"threshold above any step", columns, {50, 50}, Axis::horizontal, 12, 1.0, std::nullopt},
        {"edge beyond the radius", columns, {30, 50}, Axis::horizontal, 12, 0.12, std::nullopt},
        {"point rounded half away from zero", columns, {40.5, 50}, Axis::horizontal, 12, 0.12, 53},
        {"wrong axis finds nothing", columns, {50, 50}, Axis::vertical, 12, 0.12, std::nullopt},
        {"horizontal edge on the vertical axis", rows, {10, 25}, Axis::vertical, 6, 0.12, 20},
        {"equal edges: the lowest offset wins", twoEdges, {50, 50}, Axis::horizontal, 12, 0.12, 45},
        {"near the border only inner offsets", columns, {50, 99}, Axis::horizontal, 12, 0.12, 53},
        {"point just below the image", columns, {50, 100}, Axis::horizontal, 12, 0.12, 53},
        {"point far outside", columns, {500, 50}, Axis::horizontal, 12, 0.12, std::nullopt},
        {"huge radius", columns, {50, 50}, Axis::horizontal, std::numeric_limits<int>::max(), 0.12, 53},
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapToEdge(buffer(c.image), c.point, c.axis, c.radius, c.threshold), c.expected) << c.name;
}
