/*
 * Checks Renderer by drawing small documents and probing the pixels that come out. Two routes are
 * exercised: Renderer::render turns a Document into a finished bitmap with crop and downscaling,
 * while the paint helper calls Renderer::draw over a base image. One test holds the two routes
 * against each other, so findings made through paint carry over to exported images. The static
 * helpers for arrow heads and smoothed strokes are checked as plain geometry, without painting.
 * Flat colours and probes away from antialiased edges let most comparisons be exact.
 */
#include "Editor/Model/Renderer.h"

#include "Editor/Model/EffectCache.h"
#include "RendererTestSupport.h"
#include "support/QtPrinting.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using Kind = AnnotationKind;

// Opaque and pure, so full coverage can be compared with qRgb(0, 0, 255) exactly.
const RGBAColor blue(0, 0, 1, 1);

class RendererTest : public RendererFixture {};

// Fields not listed here keep the defaults of Annotation; tests that need text, a background,
// rounding or picture data set them on the result.
Annotation make(Kind kind, std::vector<QPointF> points, double lineWidth = 4, RGBAColor color = blue) {
    Annotation a;
    a.kind = kind;
    a.points = std::move(points);
    a.lineWidth = lineWidth;
    a.color = color;
    return a;
}

// What the canvas does: the base, then the annotations over it.
QImage paint(const std::vector<Annotation>& annotations, const QImage& base, double scale = 1) {
    // For a base already in this format the conversion returns an image sharing its pixels. The
    // detach gives the output its own, because the untouched base is still passed to
    // Renderer::draw below.
    QImage out = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    out.detach();
    QPainter p(&out);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    Renderer::draw(annotations, base, scale, p);
    return out;
}

// Encodes into memory what an image annotation carries as imageData. PNG is lossless, so pixels
// can be compared exactly after the round trip.
QByteArray png(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// For neutral colours qGray returns the channel value itself, so (57, 57, 57) gives 57; other
// colours are weighted, and pure red gives 87.
int gray(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y));
}

} // namespace

TEST_F(RendererTest, RenderSizeAndScale) {
    struct Case {
        const char* name;
        QSize image;
        double scale;
        std::optional<QRectF> crop;
        bool downscale;
        QSize size;
        double resultScale;
    };
    // Downscaling divides by the scale and rounds each side: 3 / 2 = 1.5 becomes 2, and 1 / 3 is
    // held at 1. In the cropped and downscaled case the crop spans 10.5 to 310.7, which touches
    // pixels 10 up to 311, 301 of them; 150.5 becomes 151, and 101 / 2 = 50.5 becomes 51. The
    // resulting scale is 1 after downscaling and stays the document's otherwise.
    const Case cases[] = {
        {"2x downscaled", {2000, 1000}, 2, {}, true, {1000, 500}, 1},
        {"2x kept", {2000, 1000}, 2, {}, false, {2000, 1000}, 2},
        {"1x is already standard", {2000, 1000}, 1, {}, true, {2000, 1000}, 1},
        {"cropped", {2000, 1000}, 1, QRectF(100, 50, 300, 200), false, {300, 200}, 1},
        {"odd width rounds half up", {3, 8}, 2, {}, true, {2, 4}, 1},
        {"never smaller than a pixel", {1, 1}, 3, {}, true, {1, 1}, 1},
        {"cropped then downscaled", {400, 300}, 2, QRectF(10.5, 10, 300.2, 101), true, {151, 51}, 1},
        {"3x downscaled", {90, 30}, 3, {}, true, {30, 10}, 1},
    };
    for (const Case& c : cases) {
        const Document d{filled(c.image.width(), c.image.height(), Qt::gray), c.scale, {}, c.crop};
        const auto out = Renderer::render(d, c.downscale);
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(out->image.size(), c.size) << c.name;
        EXPECT_EQ(out->scale, c.resultScale) << c.name;
        EXPECT_EQ(out->image.format(), QImage::Format_ARGB32_Premultiplied) << c.name;
    }
    // A document without an image yields no result at all, rather than an empty bitmap.
    EXPECT_FALSE(Renderer::render(Document{}, false));
}

TEST_F(RendererTest, CropShowsOnlyItsPartAndCutsAnnotations) {
    QImage base(500, 400, QImage::Format_RGB32);
    // Each pixel gets a colour of its own: red and green repeat after 256, and blue tells the four
    // tiles apart with 0, 50, 100 or 150. A crop taken from the wrong place therefore fails, and
    // since blue never reaches 255, no base pixel can be mistaken for magenta.
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x)
            base.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 100 + (y / 256) * 50));
    const RGBAColor magenta(1, 0, 1, 1);
    // The first patch straddles the crop's top left corner at (100, 50), and the second lies
    // wholly beyond its right and bottom edges at 400 and 250. Annotation points are in
    // coordinates of the full image, not of the crop.
    const Document d{base,
                     1,
                     {make(Kind::erase, {{90, 40}, {110, 60}}, 0, magenta),
                      make(Kind::erase, {{450, 350}, {470, 370}}, 0, magenta)},
                     QRectF(100, 50, 300, 200)};
    const QImage out = Renderer::render(d, false)->image;
    ASSERT_EQ(out.size(), QSize(300, 200));
    int magentaPixels = 0;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            // Whatever is not magenta must be the base pixel at the same place, shifted by the
            // crop's origin. This also catches a blended edge around the patch.
            if (out.pixel(x, y) == qRgb(255, 0, 255))
                ++magentaPixels;
            else
                ASSERT_EQ(out.pixel(x, y), base.pixel(x + 100, y + 50)) << x << "," << y;
        }
    }
    EXPECT_EQ(magentaPixels, 10 * 10); // only the part of the first patch inside the crop
}

// With an odd export size the bitmap is not exactly 1/scale of it; each axis
// is stretched on its own so the last column and row are covered too.
TEST_F(RendererTest, DownscaledOddSizesCoverEveryPixel) {
    struct Case {
        int w, h;
        double scale;
        std::optional<QRectF> crop;
    };
    // At 2x, 301 columns become 151, but a plain factor of 1/2 would fill only 150.5 of them and
    // leave the last one half covered. In the 7 x 5 case the sides become 2 and 2, so the factors
    // are 2/7 across and 2/5 down instead of 1/3 for both.
    const Case cases[] = {
        {301, 301, 2, {}}, {301, 4, 2, {}}, {7, 5, 3, {}}, {400, 300, 2, QRectF(0, 0, 201, 99)}};
    const RGBAColor green(0, 1, 0, 1);
    for (const Case& c : cases) {
        const QImage base = filled(c.w, c.h, QColor(200, 100, 50));
        // The first pass checks the stretched base alone. The second lays a patch over the entire
        // image, so a border where annotations are scaled differently from the base would let the
        // brown show through.
        for (const bool covered : {false, true}) {
            std::vector<Annotation> list;
            if (covered)
                list.push_back(make(Kind::erase, {{0, 0}, {double(c.w), double(c.h)}}, 0, green));
            const QImage out = Renderer::render(Document{base, c.scale, list, c.crop}, true)->image;
            const QRgb expected = covered ? qRgb(0, 255, 0) : qRgb(200, 100, 50);
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    ASSERT_EQ(out.pixel(x, y), expected) << c.w << "x" << c.h << " at " << x << "," << y;
        }
    }
}

// A clipboard image keeps its device pixel ratio; the base is still drawn in
// image pixels, so every output pixel is the image's own.
TEST_F(RendererTest, BaseIsDrawnInImagePixelsWhateverItsRatio) {
    // Neighbouring pixels differ, so a shift by one pixel or any resampling shows up as a
    // mismatch.
    QImage base(900, 700, QImage::Format_RGB32);
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x)
            base.setPixel(x, y, qRgb(x % 251, y % 241, (x + y) % 239));
    struct Case {
        double ratio;
        std::optional<QRectF> crop;
    };
    const Case cases[] = {{2, {}}, {0.5, {}}, {1.5, QRectF(101, 50, 400, 300)}, {3, QRectF(0, 0, 899, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        QImage image = base;
        // Set on a copy, so base keeps a ratio of 1 and serves as the reference. QPainter normally
        // draws an image at its size divided by this ratio, which would shrink a ratio of 2 to a
        // quarter of the area.
        image.setDevicePixelRatio(c.ratio);
        const auto out = Renderer::render(Document{image, 1, {}, c.crop}, false);
        ASSERT_TRUE(out);
        const QRect r = c.crop ? c.crop->toRect() : base.rect();
        ASSERT_EQ(out->image.size(), r.size());
        for (int y = 0; y < out->image.height(); ++y)
            for (int x = 0; x < out->image.width(); ++x)
                ASSERT_EQ(out->image.pixel(x, y), base.pixel(x + r.x(), y + r.y())) << x << "," << y;
        // Downscaled: a flat image stays flat and opaque everywhere.
        QImage flat = filled(901, 703, QColor(10, 200, 30));
        flat.setDevicePixelRatio(c.ratio);
        const auto small = Renderer::render(Document{flat, 2, {}, {}}, true);
        ASSERT_TRUE(small);
        // 901 / 2 = 450.5 and 703 / 2 = 351.5, both rounded up; the ratio must have no part in
        // this.
        ASSERT_EQ(small->image.size(), QSize(451, 352));
        for (int y = 0; y < small->image.height(); ++y)
            for (int x = 0; x < small->image.width(); ++x)
                ASSERT_EQ(small->image.pixel(x, y), qRgb(10, 200, 30)) << x << "," << y;
    }
}

TEST_F(RendererTest, RenderMatchesTheCanvas) {
    QImage base = filled(120, 80, Qt::white);
    // Mixes strokes, the dimming layer and an effect that reads the image, in an order where they
    // overlap. The documents has no crop and a scale of 1, so both routes must agree in each
    // pixel, not just nearly.
    const std::vector<Annotation> list = {
        make(Kind::arrow, {{10, 10}, {100, 60}}, 5), make(Kind::ellipse, {{20, 20}, {70, 70}}, 3),
        make(Kind::spotlight, {{30, 10}, {90, 50}}), make(Kind::pixelate, {{0, 0}, {40, 40}}, 6)};
    const Document d{base, 1, list, {}};
    EXPECT_EQ(Renderer::render(d, false)->image, paint(list, base));
}

// All spotlights share one dimming layer, laid at the place of the first one in the list. Later
// spotlights only add holes to it, so what stands between them is drawn over the layer and keeps
// its full brightness.
TEST_F(RendererTest, SpotlightLayerDimsWhatLiesBeforeTheFirstSpotlight) {
    const QImage base = filled(160, 160, QColor(128, 128, 128));
    const RGBAColor white = RGBAColor::white();
    const std::vector<Annotation> list = {
        make(Kind::erase, {{0, 0}, {10, 10}}, 0, white),
        make(Kind::erase, {{10, 0}, {20, 10}}, 0, white),
        make(Kind::spotlight, {{40, 40}, {80, 80}}),
        make(Kind::erase, {{20, 0}, {30, 10}}, 0, white),
        make(Kind::erase, {{30, 0}, {40, 10}}, 0, white),
        make(Kind::spotlight, {{70, 70}, {100, 100}}), // overlaps the first hole
        make(Kind::spotlight, {{120, 10}, {120, 50}}), // no width: no hole
    };
    const QImage out = paint(list, base);
    // The layer leaves 45% of the brightness: 255 becomes 114 and 128 becomes 57. A second layer
    // would take the base down to about 26, far outside the tolerance of 2 used below.
    const int dimWhite = int(255 * 0.45), dimBase = int(128 * 0.45);
    struct Probe {
        const char* name;
        QPoint at;
        int gray;
    };
    // The point (75, 75) lies in both holes and is expected dim again, as with an even-odd fill:
    // the outer rectangle and two holes make three, an odd count. The white patches sit in the top
    // row, clear of the holes, so only their order in the list decides their brightness.
    const Probe probes[] = {
        {"first, under the layer", {5, 5}, dimWhite}, {"second, under the layer", {15, 5}, dimWhite},
        {"fourth, over the layer", {25, 5}, 255},     {"fifth, over the layer", {35, 5}, 255},
        {"inside the first hole", {50, 50}, 128},     {"where the holes overlap", {75, 75}, dimBase},
        {"inside the second hole", {90, 90}, 128},    {"zero-width spotlight", {120, 30}, dimBase},
        {"outside every hole", {150, 150}, dimBase},
    };
    for (const Probe& p : probes)
        EXPECT_NEAR(gray(out, p.at.x(), p.at.y()), p.gray, 2) << p.name;

    const QImage alone = paint({make(Kind::spotlight, {{10, 10}, {10, 10}})}, base);
    EXPECT_NEAR(gray(alone, 10, 10), dimBase, 2) << "a spotlight without area still lays the layer";
}

TEST_F(RendererTest, ArrowGeometry) {
    struct Case {
        const char* name;
        QPointF from, to;
        double width;
        Renderer::ArrowGeometry expected;
    };
    // The head is 4.2 times the line width long, but no longer than the arrow, and each corner
    // stands out by 0.42 of that length. For width 5 and length 100 this gives 21, so the shaft
    // ends at 79 and the corners lie 8.82 to either side. With length 10 the head takes all 10 and
    // the corners lie at 4.2. Corner A is on the positive y side of an arrow pointing right and on
    // the negative x side of one pointing down.
    const Case cases[] = {
        {"head longer than the arrow takes all of it",
         {0, 0},
         {10, 0},
         5,
         {{0, 0}, {0, 4.2}, {0, -4.2}, {10, 0}}},
        {"long arrow", {0, 0}, {100, 0}, 5, {{79, 0}, {79, 8.82}, {79, -8.82}, {100, 0}}},
        {"downwards", {0, 0}, {0, 100}, 2, {{0, 91.6}, {-3.528, 91.6}, {3.528, 91.6}, {0, 100}}},
        {"zero length", {5, 5}, {5, 5}, 4, {{5, 5}, {5, 5}, {5, 5}, {5, 5}}},
    };
    // A NaN fails this comparison too, so the zero-length case also proves that no direction was
    // computed by dividing by zero.
    auto near = [](QPointF a, QPointF b) {
        return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
    };
    for (const Case& c : cases) {
        const auto g = Renderer::arrowGeometry(c.from, c.to, c.width);
        EXPECT_PRED2(near, g.shaftEnd, c.expected.shaftEnd) << c.name;
        EXPECT_PRED2(near, g.cornerA, c.expected.cornerA) << c.name;
        EXPECT_PRED2(near, g.cornerB, c.expected.cornerB) << c.name;
        EXPECT_PRED2(near, g.tip, c.expected.tip) << c.name;
    }
}

TEST_F(RendererTest, SmoothPathRunsThroughTheMidpoints) {
    // No points give an empty path, not a move to the origin.
    EXPECT_EQ(Renderer::smoothPath({}).elementCount(), 0);

    // Qt keeps no zero-length line: a click is a lone point (drawn as a dot).
    const QPainterPath dot = Renderer::smoothPath({{3, 4}});
    ASSERT_EQ(dot.elementCount(), 1);
    EXPECT_EQ(QPointF(dot.elementAt(0)), QPointF(3, 4));

    const QPainterPath line = Renderer::smoothPath({{0, 0}, {10, 5}});
    ASSERT_EQ(line.elementCount(), 2);
    EXPECT_TRUE(line.elementAt(1).isLineTo());
    EXPECT_EQ(QPointF(line.elementAt(1)), QPointF(10, 5));

    // Quadratic pieces become cubic ones: a move, two curves of three
    // elements each, and the closing line.
    const std::vector<QPointF> p = {{0, 0}, {10, 0}, {10, 10}, {20, 10}};
    // Inner points steer the curve without lying on it: the first piece runs from (0, 0) to the
    // midpoint (10, 5) with (10, 0) as its control, the second on to (15, 10) with (10, 10). A
    // straight line then reaches the last point.
    const QPainterPath curve = Renderer::smoothPath(p);
    ASSERT_EQ(curve.elementCount(), 8);
    EXPECT_EQ(QPointF(curve.elementAt(0)), p[0]);
    EXPECT_TRUE(curve.elementAt(1).isCurveTo());
    // The first control point lies two thirds of the way to point 1.
    EXPECT_EQ(QPointF(curve.elementAt(1)), p[0] + (p[1] - p[0]) * 2.0 / 3.0);
    // Each curve takes three elements, two controls and an end, so the ends are at indices 3 and
    // 6.
    EXPECT_EQ(QPointF(curve.elementAt(3)), (p[1] + p[2]) / 2);
    EXPECT_EQ(QPointF(curve.elementAt(6)), (p[2] + p[3]) / 2);
    EXPECT_TRUE(curve.elementAt(7).isLineTo());
    EXPECT_EQ(QPointF(curve.elementAt(7)), p[3]);
}

TEST_F(RendererTest, StrokesOfNoLengthShowADot) {
    struct Case {
        const char* name;
        Annotation annotation;
    };
    const QPointF c(10, 10);
    const Case cases[] = {
        {"line", make(Kind::line, {c, c}, 6)},
        {"pencil click", make(Kind::pencil, {c}, 6)},
        {"pencil that never moved", make(Kind::pencil, {c, c, c, c}, 6)},
        {"arrow shows its tail", make(Kind::arrow, {c, c}, 6)},
    };
    const QImage base = filled(30, 30, Qt::white);
    for (const Case& k : cases) {
        const QImage out = paint({k.annotation}, base);
        EXPECT_EQ(out.pixel(10, 10), qRgb(0, 0, 255)) << k.name;
        EXPECT_EQ(out.pixel(9, 9), qRgb(0, 0, 255)) << k.name;
        EXPECT_EQ(out.pixel(14, 10), qRgb(255, 255, 255)) << k.name;
    }
}

TEST_F(RendererTest, RectangleCorners) {
    const QImage base = filled(60, 220, Qt::transparent);
    // Inside this lambda, filled is the flag and hides the image helper of the same name.
    auto rect = [](std::vector<QPointF> points, bool rounded, bool filled) {
        Annotation a = make(Kind::rectangle, std::move(points), 4);
        a.rounded = rounded;
        a.hasBackground = filled;
        return a;
    };
    struct Case {
        const char* name;
        Annotation annotation;
        QPoint probe;
        bool painted;
    };
    // 20 x 200 with width 4: radius min(16, 5, 50) = 5.
    const Case cases[] = {
        {"rounded corner is cut", rect({{0, 0}, {20, 200}}, true, true), {0, 0}, false},
        {"rounded corner by its radius only", rect({{0, 0}, {20, 200}}, true, true), {2, 2}, true},
        {"square corner", rect({{0, 0}, {20, 200}}, false, true), {0, 0}, true},
        {"outline has mitred corners", rect({{10, 10}, {50, 50}}, false, false), {8, 8}, true},
        {"outline leaves the middle", rect({{10, 10}, {50, 50}}, false, false), {30, 30}, false},
    };
    for (const Case& c : cases) {
        const QImage out = paint({c.annotation}, base);
        // Alpha has to be exactly full or zero, so a new probe must keep clear of antialiased
        // edges.
        EXPECT_EQ(qAlpha(out.pixel(c.probe.x(), c.probe.y())), c.painted ? 255 : 0) << c.name;
    }
}

TEST_F(RendererTest, TextOnAPlateContrastsWithIt) {
    const QImage base = filled(300, 100, QColor(128, 128, 128));
    struct Case {
        const char* name;
        RGBAColor color;
        bool plate;
        QRgb plateColor;
        bool darkText;
    };
    // The text colour on a plate is chosen by the plate's brightness, and the annotation's own
    // colour goes to the plate: 0.85 * 255 = 216.75 shows as 217. Without a plate the base's gray
    // is expected at the probe instead.
    const Case cases[] = {
        {"yellow plate, black text", RGBAColor(1, 0.85, 0, 1), true, qRgb(255, 217, 0), true},
        {"red plate, white text", RGBAColor(1, 0, 0, 1), true, qRgb(255, 0, 0), false},
        {"no plate, text in its colour", RGBAColor(1, 1, 1, 1), false, qRgb(128, 128, 128), false},
    };
    for (const Case& c : cases) {
        Annotation a = make(Kind::text, {{10, 10}}, 0, c.color);
        a.text = "HHHH";
        a.fontSize = 40;
        a.hasBackground = c.plate;
        const QImage out = paint({a}, base);
        const QRect frame = a.frame().toRect();
        // Three pixels in from the left edge at mid height lies in the margin before the first
        // letter, so the probe meets the plate and no glyph.
        EXPECT_EQ(out.pixel(frame.left() + 3, frame.center().y()), c.plateColor) << c.name;
        int dark = 0, light = 0;
        for (int y = frame.top(); y <= frame.bottom(); ++y) {
            for (int x = frame.left(); x <= frame.right(); ++x) {
                // Neither plate counts as dark or light itself: pure red has a gray of 87, above
                // 40, and both plates have no blue. Letter edges blended with their background
                // stay out of the opposite count too, which is why that count can be required to
                // be zero.
                dark += gray(out, x, y) < 40;
                light += qRed(out.pixel(x, y)) > 240 && qGreen(out.pixel(x, y)) > 240 &&
                         qBlue(out.pixel(x, y)) > 240;
            }
        }
        EXPECT_GT(c.darkText ? dark : light, 100) << c.name;
        EXPECT_EQ(c.darkText ? light : dark, 0) << c.name;
    }
}

TEST_F(RendererTest, PictureIsStretchedToItsFrame) {
    QImage picture = filled(2, 2, Qt::red);
    // The corners are given bottom right first, so the frame has to be normalised to 10..30 by
    // 10..20. The probes lie just inside and just outside of it.
    Annotation a = make(Kind::image, {{30, 20}, {10, 10}});
    a.imageData = png(picture);
    const QImage out = paint({a}, filled(40, 40, Qt::white));
    EXPECT_EQ(out.pixel(11, 11), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(28, 18), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(31, 15), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(20, 21), qRgb(255, 255, 255));

    // At its own size it lands pixel for pixel.
    QImage checker = filled(2, 2, Qt::black);
    checker.setPixel(0, 0, qRgb(255, 255, 255));
    checker.setPixel(1, 1, qRgb(10, 200, 30));
    a.points = {{5, 5}, {7, 7}};
    a.imageData = png(checker);
    const QImage exact = paint({a}, filled(10, 10, Qt::gray));
    // Equality of QImages includes the format; both sides are premultiplied ARGB. Smooth scaling
    // must not blend the four pixels when the frame is exactly 2 x 2.
    EXPECT_EQ(exact.copy(5, 5, 2, 2), checker);
}

// Covers too few or too many points, missing text, picture bytes that are absent or undecodable,
// and an effect wholly outside the image. Apart from that last one, the points given lie within
// the 60 x 60 base, so stray paint would show.
TEST_F(RendererTest, UnsuitableAnnotationsDrawNothing) {
    const std::vector<QPointF> one = {{10, 10}}, three = {{10, 10}, {30, 30}, {50, 10}};
    Annotation emptyText = make(Kind::text, {{10, 10}});
    emptyText.fontSize = 20;
    // Asks for a plate, yet without text not even the plate may appear.
    emptyText.hasBackground = true;
    Annotation noData = make(Kind::image, {{0, 0}, {40, 40}});
    Annotation badData = noData;
    badData.imageData = QByteArray("not a picture");
    Annotation noPlace = make(Kind::counter, {});
    noPlace.text = "1";
    noPlace.fontSize = 20;
    const std::vector<Annotation> cases = {
        make(Kind::line, one),
        make(Kind::line, three),
        make(Kind::arrow, one),
        make(Kind::arrow, three),
        make(Kind::highlighter, one),
        make(Kind::highlighter, three),
        make(Kind::ruler, one),
        make(Kind::ruler, three),
        emptyText,
        noData,
        badData,
        noPlace,
        make(Kind::pencil, {}),
        make(Kind::blur, {{100, 100}, {200, 200}}, 4),
    };
    const QImage base = filled(60, 60, Qt::white);
    // The base already has the format paint returns, so whole images can be compared.
    for (const Annotation& a : cases)
        EXPECT_EQ(paint({a}, base), base)
            << AnnotationKinds::toString(a.kind).toStdString() << " with " << a.points.size() << " points";
}
