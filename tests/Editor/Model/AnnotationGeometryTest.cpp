/*
 * Pins down the geometry of annotations as tables of exact numbers: the frame derived from the
 * points, hit testing, the handles offered, and what dragging a handle or moving the whole does to
 * the points. The frame is the base for the rest, since box handles sit on it and box resizing
 * maps the points from the old frame to the new one. Line-like kinds work on their two end points
 * instead. Resizing and translating return a new annotation and leave the source as it was, which
 * lets one constant serve a whole table.
 */
#include "Editor/Model/Annotation.h"
#include "Editor/Model/TextLayout.h"

#include "RendererTestSupport.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

using K = AnnotationKind;
using H = AnnotationHandle;

// Each call creates a new identifier, so two annotations made from equal arguments still compare
// unequal. Comparisons therefore use the points, or an annotation and its own result.
Annotation make(K kind, std::vector<QPointF> points, double lineWidth = 0, double fontSize = 0) {
    Annotation a;
    a.kind = kind;
    a.points = std::move(points);
    a.lineWidth = lineWidth;
    a.fontSize = fontSize;
    return a;
}

std::vector<QPointF> pointsOf(const Annotation& a) {
    return a.points;
}

class AnnotationGeometry : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because text frames depend on the font they
    // are measured with.
    static void SetUpTestSuite() { useDejaVuSans(); }
};

} // namespace

TEST_F(AnnotationGeometry, FrameByKind) {
    struct Case {
        const char* name;
        Annotation a;
        QRectF frame;
    };
    // A counter is a square centred on its first point with a side of 1.75 times the font size,
    // rounded: 16 gives 28, so 100 - 14 = 86, and 10 gives 17.5, rounded to 18, so 100 - 9 = 91.
    // The other kinds take the bounding box of their points, whatever their order. Without points
    // the frame is empty at the origin.
    const Case cases[] = {
        {"counter 16", make(K::counter, {{100, 100}}, 0, 16), QRectF(86, 86, 28, 28)},
        {"counter 10 rounds 17.5 up", make(K::counter, {{100, 100}}, 0, 10), QRectF(91, 91, 18, 18)},
        {"counter uses the first point", make(K::counter, {{10, 10}, {500, 500}}, 0, 16),
         QRectF(-4, -4, 28, 28)},
        {"counter without points", make(K::counter, {}, 0, 16), QRectF(0, 0, 0, 0)},
        {"text without points", make(K::text, {}, 0, 20), QRectF(0, 0, 0, 0)},
        {"rectangle, width not included", make(K::rectangle, {{30, 5}, {10, 25}}, 8), QRectF(10, 5, 20, 20)},
        {"pencil bounding box", make(K::pencil, {{5, 5}, {9, 1}, {7, 12}}), QRectF(5, 1, 4, 11)},
        {"one point", make(K::blur, {{3, 4}}), QRectF(3, 4, 0, 0)},
        {"no points", make(K::image, {}), QRectF(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.frame(), c.frame) << c.name;
}

TEST_F(AnnotationGeometry, TextFrameIsTheMeasuredTextWithInsets) {
    Annotation a = make(K::text, {{40, 30}}, 0, 20);
    a.text = QStringLiteral("Hello world");
    // Measured at run time instead of written as a number, since text widths vary with the font
    // engine. Only the insets and the rounding up are fixed by the test.
    const QSizeF measured = TextLayout::attributed(a.text, 20, Qt::black).size();
    ASSERT_GT(measured.width(), 50);
    // round(0.4 * 20) = 8 and round(0.18 * 20) = 4 on each side.
    EXPECT_EQ(a.frame(), QRectF(40, 30, std::ceil(measured.width()) + 16, std::ceil(measured.height()) + 8));

    // Empty text is measured as a single space, so a text box just created still has a line's
    // height and some width beyond the 16 of its insets.
    Annotation empty = a;
    empty.text.clear();
    Annotation space = a;
    space.text = QStringLiteral(" ");
    EXPECT_EQ(empty.frame(), space.frame());
    EXPECT_GT(empty.frame().width(), 16);
    EXPECT_TRUE(empty.handles().empty());
}

TEST_F(AnnotationGeometry, HitTest) {
    struct Case {
        const char* name;
        Annotation a;
        double tolerance;
        QPointF point;
        bool hit;
    };
    // Bends at (100, 0). With width 4 and tolerance 0 its reach is 2 from either segment, so the
    // point (50, 50) inside the corner misses by far.
    const Annotation bent = make(K::line, {{0, 0}, {100, 0}, {100, 100}}, 4);
    // Strokes are hit up to half their width plus the tolerance, the limit included: width 4 and
    // tolerance 3 reach 2 + 3 = 5, so y = 5 hits and 5.01 does not. Beyond an end the distance to
    // the end point counts, so x = 104 hits and 106 does not. Boxes grow by the same amount and
    // are hit inside too, but their right edge is excluded: -5 hits, 105 does not. Blur grows by
    // the tolerance alone.
    const Case cases[] = {
        {"line near its middle", make(K::line, {{0, 0}, {100, 0}}, 4), 3, {50, 5}, true},
        {"line just beyond reach", make(K::line, {{0, 0}, {100, 0}}, 4), 3, {50, 5.01}, false},
        {"line beyond its end", make(K::arrow, {{0, 0}, {100, 0}}, 4), 3, {106, 0}, false},
        {"line end cap within reach", make(K::arrow, {{0, 0}, {100, 0}}, 4), 3, {104, 0}, true},
        {"three-point line, first segment", bent, 0, {50, 1}, true},
        {"three-point line, second segment", bent, 0, {101, 50}, true},
        {"three-point line, inside the corner", bent, 0, {50, 50}, false},
        {"single-point pencil within reach", make(K::pencil, {{10, 10}}, 2), 4, {15, 10}, true},
        {"single-point pencil out of reach", make(K::pencil, {{10, 10}}, 2), 4, {15.1, 10}, false},
        {"pencil without points", make(K::pencil, {}, 50), 50, {0, 0}, false},
        {"repeated points", make(K::ruler, {{5, 5}, {5, 5}}, 2), 0, {5, 6}, true},
        {"outlined rectangle in its empty middle",
         make(K::rectangle, {{0, 0}, {100, 100}}, 2),
         0,
         {50, 50},
         true},
        {"rectangle grown by half the width", make(K::ellipse, {{0, 0}, {100, 100}}, 4), 3, {-5, 50}, true},
        {"grown rectangle excludes its right edge",
         make(K::rectangle, {{0, 0}, {100, 100}}, 4),
         3,
         {105, 50},
         false},
        {"blur ignores the line width", make(K::blur, {{0, 0}, {100, 100}}, 20), 3, {-4, 50}, false},
        {"blur within tolerance", make(K::blur, {{0, 0}, {100, 100}}, 20), 3, {-3, 50}, true},
        {"counter box", make(K::counter, {{100, 100}}, 0, 16), 0, {86, 86}, true},
        {"counter box right edge", make(K::counter, {{100, 100}}, 0, 16), 0, {114, 100}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.hitTest(c.point, c.tolerance), c.hit) << c.name;
}

TEST_F(AnnotationGeometry, HandlesByKind) {
    const Annotation box = make(K::rectangle, {{10, 10}, {110, 60}});
    // The order is part of the contract: clockwise from the top left. It decides which handle wins
    // when several are in reach.
    const std::vector<Annotation::HandlePoint> eight{
        {H::topLeft, {10, 10}},      {H::top, {60, 10}},    {H::topRight, {110, 10}},  {H::right, {110, 35}},
        {H::bottomRight, {110, 60}}, {H::bottom, {60, 60}}, {H::bottomLeft, {10, 60}}, {H::left, {10, 35}},
    };
    EXPECT_EQ(box.handles(), eight);
    for (K k : {K::ellipse, K::pencil, K::blur, K::pixelate, K::erase, K::spotlight, K::image})
        EXPECT_EQ(make(k, box.points).handles().size(), 8u) << AnnotationKinds::toString(k).toStdString();

    const std::vector<Annotation::HandlePoint> ends{{H::start, {1, 2}}, {H::end, {3, 4}}};
    // Line-like kinds have handles only with exactly two points; with one or three there are none.
    for (K k : {K::line, K::arrow, K::highlighter, K::ruler}) {
        EXPECT_EQ(make(k, {{1, 2}, {3, 4}}).handles(), ends);
        EXPECT_TRUE(make(k, {{1, 2}, {3, 4}, {5, 6}}).handles().empty());
        EXPECT_TRUE(make(k, {{1, 2}}).handles().empty());
    }
    EXPECT_TRUE(make(K::counter, {{100, 100}}, 0, 16).handles().empty());

    // The distance to the right handle at (110, 35) is measured in a straight line: offsets 3 and
    // 4 give 5, just in reach, while 4 and 4 give about 5.66.
    EXPECT_EQ(box.handle({113, 39}, 5), H::right);
    EXPECT_EQ(box.handle({114, 39}, 5), std::nullopt);
    // In a tiny frame the handles overlap; the first in order wins.
    EXPECT_EQ(make(K::rectangle, {{0, 0}, {2, 2}}).handle({2, 1}, 3), H::topLeft);
}

TEST_F(AnnotationGeometry, ResizeByBoxHandles) {
    // The frame runs from (10, 10) to (110, 60), so it is 100 wide and 50 high. The middle point
    // lies at neither centre nor edge and shows whether inner points are scaled.
    Annotation a = make(K::pencil, {{10, 10}, {35, 20}, {110, 60}});
    struct Case {
        const char* name;
        H handle;
        QPointF to;
        std::vector<QPointF> points;
    };
    // Each point is scaled about the edge or corner opposite the handle. Dragging right to x = 0
    // gives (0 - 10) / 100 = -0.1, so 35 becomes 10 + 25 * -0.1 = 7.5 and the shape is mirrored.
    // Edge handles ignore the other coordinate of the target, as the 99 in the first case shows.
    const Case cases[] = {
        {"right past the left edge mirrors", H::right, {0, 99}, {{10, 10}, {7.5, 20}, {0, 60}}},
        {"right outwards", H::right, {210, 0}, {{10, 10}, {60, 20}, {210, 60}}},
        {"top edge", H::top, {0, 35}, {{10, 35}, {35, 40}, {110, 60}}},
        {"bottom-left corner", H::bottomLeft, {60, 110}, {{60, 10}, {72.5, 30}, {110, 110}}},
        {"top-left past both edges", H::topLeft, {210, 110}, {{210, 110}, {185, 100}, {110, 60}}},
        {"collapse to zero width", H::left, {110, 0}, {{110, 10}, {110, 20}, {110, 60}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointsOf(a.resized(c.handle, c.to)), c.points) << c.name;

    // Zero-width frames keep their points at the moved edge.
    const Annotation flat = make(K::rectangle, {{10, 10}, {10, 50}});
    // A width of 0 gives no ratio to scale by, so the points go to the left edge of the new frame:
    // 10 for a frame from 10 to 30, and -30 for one from -30 to 10.
    EXPECT_EQ(pointsOf(flat.resized(H::right, {30, 0})), (std::vector<QPointF>{{10, 10}, {10, 50}}));
    EXPECT_EQ(pointsOf(flat.resized(H::left, {-30, 0})), (std::vector<QPointF>{{-30, 10}, {-30, 50}}));
}

TEST_F(AnnotationGeometry, ResizeImagesKeepsProportionsAtCorners) {
    const Annotation image = make(K::image, {{0, 0}, {200, 100}});
    struct Case {
        const char* name;
        H handle;
        QPointF to;
        std::vector<QPointF> points;
    };
    // A corner uses the smaller of the two ratios: dragging to (100, 300) gives 0.5 and 3, so 200
    // x 100 becomes 100 x 50. The corner opposite the handle stays fixed. After a flip the first
    // point is again the top left one, unlike the pencil's points, which keep their order and end
    // up mirrored.
    const Case cases[] = {
        {"height kept, width fitted", H::bottomRight, {300, 100}, {{0, 0}, {200, 100}}},
        {"width kept, height fitted", H::bottomRight, {100, 300}, {{0, 0}, {100, 50}}},
        {"flat drag gives at least 1 x 1", H::bottomRight, {50, 0}, {{0, 0}, {1, 1}}},
        {"past the anchor flips", H::bottomRight, {-100, -100}, {{-100, -50}, {0, 0}}},
        {"top-left anchors bottom-right", H::topLeft, {100, 0}, {{100, 50}, {200, 100}}},
        {"edges do not keep proportions", H::top, {0, 50}, {{0, 50}, {200, 100}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointsOf(image.resized(c.handle, c.to)), c.points) << c.name;

    // A zero-height picture resizes freely.
    const Annotation flat = make(K::image, {{0, 0}, {200, 0}});
    // The width follows the drag from 200 to 100, while both points stay on the frame's top edge
    // because there is no height to scale.
    EXPECT_EQ(pointsOf(flat.resized(H::bottomRight, {100, 40})), (std::vector<QPointF>{{0, 0}, {100, 0}}));
}

TEST_F(AnnotationGeometry, EndsAndTranslation) {
    const Annotation arrow = make(K::arrow, {{0, 0}, {10, 10}}, 3);
    // An end handle moves its own point to the target and leaves the other alone.
    EXPECT_EQ(pointsOf(arrow.resized(H::end, {20, 5})), (std::vector<QPointF>{{0, 0}, {20, 5}}));
    EXPECT_EQ(pointsOf(arrow.resized(H::start, {-1, -2})), (std::vector<QPointF>{{-1, -2}, {10, 10}}));
    const Annotation lonely = make(K::arrow, {{4, 4}});
    // With one point there is no start or end to drag, so the result equals the source, identifier
    // included.
    EXPECT_EQ(lonely.resized(H::start, {9, 9}), lonely);

    // Moving keeps the identifier, so the result still counts as the same annotation.
    const Annotation moved = arrow.translated(QSizeF(5, -2));
    EXPECT_EQ(pointsOf(moved), (std::vector<QPointF>{{5, -2}, {15, 8}}));
    EXPECT_EQ(moved.id, arrow.id);
    EXPECT_EQ(moved.lineWidth, 3);
}
