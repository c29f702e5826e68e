/*
 * Paints annotations onto plain, two-tone or noise images and reads the pixels back to check
 * highlighters, counter badges, rulers, blur and pixelate. make() builds an annotation and paint()
 * draws it over a copy of the base, which stays available for comparison. Ruler tests locate the
 * label plate as the pixels with a grey value below 90, which works because page and strokes are
 * lighter. Blur is also tested directly through EffectCache.
 */
#include "Editor/Model/EffectCache.h"
#include "Editor/Model/Renderer.h"

#include "RendererTestSupport.h"
#include "support/ProportionalDigits.h"
#include "support/QtPrinting.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using Kind = AnnotationKind;

class RendererEffectsTest : public RendererFixture {};

// lineWidth means what the kind makes of it: the bar's thickness for a highlighter, the block size
// for pixelate. Text and font size are left for the caller to set.
Annotation make(Kind kind, std::vector<QPointF> points, double lineWidth,
                RGBAColor color = RGBAColor::red()) {
    Annotation a;
    a.kind = kind;
    a.points = std::move(points);
    a.lineWidth = lineWidth;
    a.color = color;
    return a;
}

// draw() gets the base besides a painter on a deep copy, so drawing cannot alter its own source.
// The scale enlarges a ruler's label and clearances, not the points, which stay in image pixels.
QImage paint(const std::vector<Annotation>& annotations, const QImage& base, double scale = 1) {
    QImage out = base.copy();
    QPainter p(&out);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    Renderer::draw(annotations, base, scale, p);
    return out;
}

// The fixed seed makes the pixels the same on every run. The mask clears the top byte before it is
// set to opaque.
QImage noise(int w, int h, quint32 seed) {
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, 0xff000000u | (random.generate() & 0xffffff));
    return image;
}

} // namespace

// Multiplied into the image at half strength whatever the colour's alpha: a
// white page takes the tint and dark text stays dark.
TEST_F(RendererEffectsTest, HighlighterMultipliesAtHalfStrength) {
    QImage base = filled(100, 40, Qt::white);
    QPainter(&base).fillRect(50, 0, 50, 40, Qt::black);
    for (const double alpha : {1.0, 0.2}) {
        const QImage out =
            paint({make(Kind::highlighter, {{0, 20}, {100, 20}}, 10, RGBAColor(1, 1, 0, alpha))}, base);
        // Yellow keeps red and green at 255. Blue would multiply to 0 and at half strength ends
        // midway, 255 / 2, about 128; the second pass shows that an alpha of 0.2 changes nothing.
        const QRgb tinted = out.pixel(25, 20);
        EXPECT_EQ(qRed(tinted), 255) << alpha;
        EXPECT_EQ(qGreen(tinted), 255) << alpha;
        EXPECT_NEAR(qBlue(tinted), 128, 1) << alpha;
        EXPECT_EQ(out.pixel(75, 20), qRgb(0, 0, 0)) << alpha;
        EXPECT_EQ(out.pixel(25, 10), qRgb(255, 255, 255)) << "butt ends, bar of the given thickness";
    }
}

TEST_F(RendererEffectsTest, CounterDigitsContrastWithTheBadge) {
    const QImage base = filled(60, 60, QColor(40, 120, 40));
    for (const bool whiteBadge : {true, false}) {
        Annotation a = make(Kind::counter, {{30, 30}}, 0, whiteBadge ? RGBAColor::white() : RGBAColor::red());
        a.text = "8";
        a.fontSize = 24;
        const QImage out = paint({a}, base, 1);
        // Inside the ring (side 42, radius 21): the digit's own pixels.
        int dark = 0, white = 0;
        // The 24 x 24 square around (30, 30) has its corners about 17 from the centre, inside the
        // radius of 21.
        for (int y = 18; y < 42; ++y) {
            for (int x = 18; x < 42; ++x) {
                const QRgb p = out.pixel(x, y);
                // The red badge has a grey value of about 124 and the green base 80, so neither
                // counts as dark. Each comparison adds 0 or 1.
                dark += qGray(p) < 60;
                white += qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235;
            }
        }
        EXPECT_GT(whiteBadge ? dark : white, 20) << whiteBadge;
        EXPECT_EQ(whiteBadge ? 0 : dark, 0) << whiteBadge;
    }
}

TEST_F(RendererEffectsTest, RulerLabel) {
    struct Case {
        std::vector<QPointF> points;
        QString label;
    };
    // Lengths are rounded to whole pixels with halves going up, so 2.5 gives 3. Two coinciding
    // points still measure 0, while one or three points give an empty label.
    const Case cases[] = {
        {{{0, 0}, {300, 400}}, "500 px"},
        {{{0, 0}, {0.4, 0}}, "0 px"},
        {{{0, 0}, {2.5, 0}}, "3 px"},
        {{{10, 10}, {10, 10}}, "0 px"},
        {{{0, 0}}, ""},
        {{{0, 0}, {1, 1}, {2, 2}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Renderer::rulerLabel(make(Kind::ruler, c.points, 0)), c.label) << c.points.size();
}

// The label plate sits on the side of smaller y whichever way the ruler was
// drawn; a vertical one has it on its left going down and on its right going
// up. Only the plate is this dark: halo and green stroke are lighter.
TEST_F(RendererEffectsTest, RulerLabelSide) {
    struct Case {
        const char* name;
        QPointF start, end;
        QPointF side; // direction from the midpoint to the plate
    };
    const Case cases[] = {
        {"left to right", {40, 100}, {160, 100}, {0, -1}},
        {"right to left", {160, 100}, {40, 100}, {0, -1}},
        {"downwards", {100, 40}, {100, 160}, {-1, 0}},
        {"upwards", {100, 160}, {100, 40}, {1, 0}},
        {"a single point", {100, 100}, {100, 100}, {0, -1}},
    };
    const QImage base = filled(200, 200, Qt::white);
    for (const Case& c : cases) {
        const QImage out = paint({make(Kind::ruler, {c.start, c.end}, 30, RGBAColor(0, 1, 0, 1))}, base);
        const QPointF mid = (c.start + c.end) / 2;
        int onSide = 0, opposite = 0;
        for (int y = 0; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x) {
                // Pure green has a grey value of 127, so the stroke is passed over along with the
                // white page.
                if (qGray(out.pixel(x, y)) >= 90)
                    continue;
                // Half a pixel is added to measure from the pixel's centre. A positive dot product
                // lies on the expected side of the midpoint; zero counts as opposite.
                const QPointF d = QPointF(x + 0.5, y + 0.5) - mid;
                (QPointF::dotProduct(d, c.side) > 0 ? onSide : opposite) += 1;
            }
        }
        EXPECT_GT(onSide, 150) << c.name;
        EXPECT_LT(opposite * 2, onSide) << c.name;
    }
}

// The plate stands beside the line at every angle, clear of the stroke and its
// halo, so the ruler it labels stays visible.
TEST_F(RendererEffectsTest, RulerLabelNeverCoversTheLine) {
    // The ruler is 240 long around the middle of a 400 x 400 page, so its ends keep at least 80
    // pixels from the edges and the plate has room on either side.
    const QPointF mid(200, 200);
    for (const double scale : {1.0, 2.0}) {
        for (const int degrees : {0, 30, 45, 60, 80, 90, 100, 135, 180, 225, 270, 315}) {
            SCOPED_TRACE(testing::Message() << degrees << " degrees at scale " << scale);
            const double angle = degrees * M_PI / 180;
            const QPointF half(std::cos(angle) * 120, std::sin(angle) * 120);
            const QPointF s = mid - half, e = mid + half;
            const QImage out = paint({make(Kind::ruler, {s, e}, 30, RGBAColor(0, 1, 0, 1))},
                                     filled(400, 400, Qt::white), scale);
            const QPointF u = (e - s) / 240;
            int plate = 0;
            double nearest = 1e9;
            for (int y = 0; y < out.height(); ++y) {
                for (int x = 0; x < out.width(); ++x) {
                    if (qGray(out.pixel(x, y)) >= 90)
                        continue;
                    ++plate;
                    const QPointF d = QPointF(x + 0.5, y + 0.5) - s;
                    // u has length 1, so the dot product is the position along the ruler and the
                    // cross product the distance from it. For a ruler along x, u = (1, 0) leaves
                    // |d.y|. Pixels past either end are ignored.
                    const double along = QPointF::dotProduct(d, u);
                    if (along > 0 && along < 240)
                        nearest = std::min(nearest, std::fabs(d.x() * u.y() - d.y() * u.x()));
                }
            }
            // Without dark pixels nearest would keep its 1e9 and pass the next check, so the plate
            // has to be there.
            EXPECT_GT(plate, 150);
            EXPECT_GE(nearest, 3 * scale);
        }
    }
}

// Along the image's edges the plate stays whole: on the other side of the
// line where its own side is cut off, moved inside at a corner where both are.
TEST_F(RendererEffectsTest, RulerLabelStaysWholeAtTheImageEdges) {
    struct Case {
        const char* name;
        QPointF start, end;
        // False for the corner cases, where the plate is moved inside the image and may lie over
        // the short ruler; just its size is checked there.
        bool clearOfTheLine;
    };
    const Case cases[] = {
        {"left edge, downwards", {1, 40}, {1, 200}, true},
        {"left edge, upwards", {1, 200}, {1, 40}, true},
        {"right edge, downwards", {299, 40}, {299, 200}, true},
        {"right edge, upwards", {299, 200}, {299, 40}, true},
        {"top edge", {40, 1}, {260, 1}, true},
        {"top edge, right to left", {260, 1}, {40, 1}, true},
        {"bottom edge", {40, 239}, {260, 239}, true},
        {"short, in the top left corner", {1, 1}, {1, 11}, false},
        {"short, in the bottom right corner", {289, 239}, {299, 239}, false},
    };
    // Bounding box of the dark pixels. Uniting with an empty QRect gives the other rectangle, so
    // the first hit starts the box and a page without hits returns it empty.
    const auto plateOf = [](const QImage& out) {
        QRect plate;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                if (qGray(out.pixel(x, y)) < 90)
                    plate |= QRect(x, y, 1, 1);
        return plate;
    };
    for (const double scale : {1.0, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale);
            const Annotation ruler = make(Kind::ruler, {c.start, c.end}, 3, RGBAColor(0, 1, 0, 1));
            // The same ruler far from every edge shows the whole plate.
            Annotation away = ruler;
            for (QPointF& p : away.points)
                p += QPointF(400, 400);
            // The shifted points lie between 401 and 699, at least 400 from every edge of the
            // page. Shifting by whole pixels keeps the antialiasing alike, so the sizes can be
            // compared.
            const QRect whole = plateOf(paint({away}, filled(1100, 1100, Qt::white), scale));
            ASSERT_FALSE(whole.isEmpty());

            const QImage out = paint({ruler}, filled(300, 240, Qt::white), scale);
            const QRect plate = plateOf(out);
            EXPECT_NEAR(plate.width(), whole.width(), 1);
            EXPECT_NEAR(plate.height(), whole.height(), 1);
            if (!c.clearOfTheLine)
                continue;
            const QPointF u =
                (c.end - c.start) / std::hypot(c.end.x() - c.start.x(), c.end.y() - c.start.y());
            double nearest = 1e9;
            // Takes the whole box, not just dark pixels, because the light label text belongs to
            // the plate as well.
            for (int y = plate.top(); y <= plate.bottom(); ++y)
                for (int x = plate.left(); x <= plate.right(); ++x) {
                    const QPointF d = QPointF(x + 0.5, y + 0.5) - c.start;
                    nearest = std::min(nearest, std::fabs(d.x() * u.y() - d.y() * u.x()));
                }
            EXPECT_GE(nearest, 3 * scale);
        }
    }
}

// The label's digits are tabular: "111 px" gets the plate of "888 px", in a
// font whose own digits differ, and its text sits inside the plate's padding.
TEST_F(RendererEffectsTest, RulerLabelKeepsItsPlateAsTheDigitsChange) {
    const std::optional<QFont> proportional = fontWithProportionalDigits(11);
    if (!proportional)
        GTEST_SKIP() << "no font here has proportional digits";
    ScopedAppFont font(*proportional);
    for (const double scale : {1.0, 2.0}) {
        std::vector<int> widths;
        for (const double length : {111.0, 888.0}) {
            SCOPED_TRACE(testing::Message() << length << " px at scale " << scale);
            const QImage out =
                paint({make(Kind::ruler, {{50, 150}, {50 + length, 150}}, 3, RGBAColor(0, 1, 0, 1))},
                      filled(1000, 200, Qt::white), scale);
            // Only the plate is this dark; the text is white on it.
            QRect plate;
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    if (qGray(out.pixel(x, y)) < 90)
                        plate |= QRect(x, y, 1, 1);
            ASSERT_FALSE(plate.isEmpty());
            widths.push_back(plate.width());
            // The search starts inside the plate's box, away from page pixels at its border, yet
            // still within the padding: at scale 1 from column left + 3, while text may begin at
            // left + 5 at the earliest. Text that strays into the padding is therefore seen.
            const int padding = int(6 * scale);
            int left = out.width(), right = -1;
            for (int y = plate.top() + padding / 3; y <= plate.bottom() - padding / 3; ++y)
                for (int x = plate.left() + padding / 2; x <= plate.right() - padding / 2; ++x)
                    if (qGray(out.pixel(x, y)) > 200) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            // With no text found, left stays at 1000 and right at -1, which fails here instead of
            // passing the checks below.
            ASSERT_GE(right, left);
            EXPECT_GE(left, plate.left() + padding - 1);
            EXPECT_LE(right, plate.right() - padding + 1);
        }
        EXPECT_NEAR(widths[0], widths[1], 1) << "at scale " << scale; // placed at other fractions of a pixel
    }
}

// Only the area's own pixels feed the blur and its edges repeat outwards: no
// colour bleeds in from outside and the borders do not darken.
TEST_F(RendererEffectsTest, BlurStaysInsideItsArea) {
    QImage base = filled(100, 60, Qt::white);
    QPainter(&base).fillRect(0, 0, 50, 60, Qt::black);

    // The white half starts at x = 50, just 5 pixels past this area, and would lighten it if
    // outside pixels were read.
    const QImage inBlack = paint({make(Kind::blur, {{10, 10}, {45, 50}}, 4)}, base);
    EXPECT_EQ(inBlack, base);

    const QImage acrossEdge = paint({make(Kind::blur, {{30, 10}, {70, 50}}, 3)}, base);
    EXPECT_EQ(acrossEdge.pixel(31, 11), qRgb(0, 0, 0));
    EXPECT_EQ(acrossEdge.pixel(69, 49), qRgb(255, 255, 255));
    // Unblurred, the pixels at 49 and 50 are 0 and 255; here both have moved towards grey.
    EXPECT_GT(qGray(acrossEdge.pixel(49, 30)), 60);
    EXPECT_LT(qGray(acrossEdge.pixel(50, 30)), 195);
    EXPECT_EQ(acrossEdge.pixel(49, 9), qRgb(0, 0, 0)) << "outside the area";

    const QImage partly = paint({make(Kind::blur, {{80, -20}, {130, 20}}, 3)}, base);
    EXPECT_EQ(partly, base) << "a flat area stays flat, also where cut by the image";

    // The deviation is at least 1.
    const QRect area(30, 10, 40, 40);
    // Pixels are compared, not pointers. The check after it is needed as well: if the deviation
    // were ignored, this one would still hold.
    EXPECT_EQ(*EffectCache::blurred(base, area, 0.5), *EffectCache::blurred(base, area, 1));
    EXPECT_NE(*EffectCache::blurred(base, area, 1), *EffectCache::blurred(base, area, 2));
}

// Each block is the mean of exactly the pixels it covers and covers them
// fully, the last column and row included.
TEST_F(RendererEffectsTest, PixelateBlocksHoldTheirMean) {
    struct Case {
        const char* name;
        QRect area;
        double block;
        std::vector<int> columns; // block widths from the left
        std::vector<int> rows;
    };
    // Blocks start at the area's corner and boundaries are cut down to whole pixels: with 2.5 they
    // fall at 2, 5, 7 and 10, hence widths 2, 3, 2, 3. A block larger than the area shrinks to the
    // area's size.
    const Case cases[] = {
        {"10 x 10 by 4", {5, 7, 10, 10}, 4, {4, 4, 2}, {4, 4, 2}},
        {"block 1 means 2", {0, 0, 5, 3}, 1, {2, 2, 1}, {2, 1}},
        {"fractional blocks alternate", {3, 3, 10, 5}, 2.5, {2, 3, 2, 3}, {2, 3}},
        {"block larger than the area", {20, 20, 7, 5}, 30, {7}, {5}},
    };
    const QImage base = noise(40, 40, 7);
    for (const Case& c : cases) {
        // bottomRight() is the last pixel inside the QRect, so one is added to reach the outer
        // edge: left 5 and width 10 give 14, then 15.
        const QImage out = paint(
            {make(Kind::pixelate, {c.area.topLeft(), c.area.bottomRight() + QPoint(1, 1)}, c.block)}, base);
        int y0 = c.area.top();
        for (const int h : c.rows) {
            int x0 = c.area.left();
            for (const int w : c.columns) {
                long sums[3] = {0, 0, 0};
                for (int y = y0; y < y0 + h; ++y) {
                    for (int x = x0; x < x0 + w; ++x) {
                        sums[0] += qRed(base.pixel(x, y));
                        sums[1] += qGreen(base.pixel(x, y));
                        sums[2] += qBlue(base.pixel(x, y));
                    }
                }
                const long n = long(w) * h;
                // Adding n / 2 first rounds the integer division to the nearest: a sum of 40 over
                // 16 pixels gives 48 / 16 = 3, not 2.
                const QRgb mean =
                    qRgb(int((sums[0] + n / 2) / n), int((sums[1] + n / 2) / n), int((sums[2] + n / 2) / n));
                for (int y = y0; y < y0 + h; ++y)
                    for (int x = x0; x < x0 + w; ++x)
                        ASSERT_EQ(out.pixel(x, y), mean) << c.name << " at " << x << "," << y;
                x0 += w;
            }
            y0 += h;
        }
        // Nothing around the area changes.
        for (int x = c.area.left() - 1; x <= c.area.right() + 1; ++x) {
            for (const int y : {c.area.top() - 1, c.area.bottom() + 1}) {
                // The area at (0, 0) is bordered by row and column -1, where there is no pixel to
                // compare.
                if (base.valid(x, y)) {
                    EXPECT_EQ(out.pixel(x, y), base.pixel(x, y)) << c.name;
                }
            }
        }
    }
}

TEST_F(RendererEffectsTest, EffectsOutsideTheImageDrawNothing) {
    const QImage base = noise(30, 30, 3);
    for (const Kind kind : {Kind::blur, Kind::pixelate}) {
        // Beyond the image, touching its left edge without overlap, of zero width, and a single
        // point.
        for (const std::vector<QPointF>& points : std::vector<std::vector<QPointF>>{
                 {{40, 40}, {60, 60}}, {{-20, 0}, {0, 30}}, {{5, 5}, {5, 25}}, {{10, 10}}}) {
            EXPECT_EQ(paint({make(kind, points, 4)}, base), base)
                << AnnotationKinds::toString(kind).toStdString();
        }
    }
    // Areas with nothing to show must not leave entries in the cache either.
    EXPECT_EQ(EffectCache::statistics().entries, 0);
}
