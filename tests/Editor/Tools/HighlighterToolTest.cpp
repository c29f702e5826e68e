/*
 * Draws highlights and rulers over images painted for the purpose, since both tools read the
 * pixels under the gesture. A highlight takes its height and vertical position from the dark row
 * near the press and stays level. A ruler straightens nearly level or plumb lines and pulls its
 * ends to nearby edges. Modifiers relax or change this, and gestures that come out too short leave
 * neither an annotation nor an undo step.
 */
#include "Editor/Tools/HighlighterTool.h"
#include "Editor/Tools/RulerTool.h"

#include "Editor/Tools/FakeCanvas.h"
#include "support/QtPrinting.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A white image with one black bar standing in for a row of text.
QImage textRow(int top, int height) {
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The painter is a temporary, so it has finished with the image by the end of this statement,
    // before the image is returned.
    QPainter(&image).fillRect(50, top, 300, height, Qt::black);
    return image;
}

} // namespace

TEST(HighlighterToolTest, BandsSnapToTheTextRowUnderThePress) {
    struct Case {
        double scale;
        int top, height;
        QPointF press;
        double startY, lineWidth;
    };
    // The band is centred on the row: top 100 and height 13 give 106.5. Its width is the row's
    // height plus a margin on both sides, the larger of twice the image scale and a fifth of the
    // height, rounded. Without ink the width grows with the scale, 16 at 1x and 32 at 2x.
    const Case cases[] = {
        {2, 100, 20, {150, 105}, 110, 28},   // 20 + 2 × max(4, 4)
        {1, 100, 30, {150, 110}, 115, 42},   // 30 + 2 × max(2, 6)
        {1, 100, 12, {150, 101}, 106, 16},   // 0.2 × 12 = 2.4 rounds to 2
        {1, 100, 13, {150, 110}, 106.5, 19}, // 2.6 rounds to 3
        {1, 100, 12, {150, 300}, 300, 16},   // no ink nearby: the press point and the style's width
        {2, 100, 12, {500, 300}, 300, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const QImage image = textRow(c.top, c.height);
        EditorFixture f(image.size(), c.scale, {}, std::nullopt, image);
        f.state->setTool(ToolKind::highlighter);
        // The pointer also drifts down by 37, which must not show in the band: both ends share
        // startY.
        f.canvas->gesture({c.press, c.press + QPointF(100, 37)});
        ASSERT_EQ(f.annotations().size(), 1u);
        const Annotation& band = f.annotations()[0];
        EXPECT_EQ(band.points,
                  (std::vector<QPointF>{{c.press.x(), c.startY}, {c.press.x() + 100, c.startY}}));
        EXPECT_EQ(band.lineWidth, c.lineWidth);
        EXPECT_EQ(f.undoText(), QStringLiteral("Add Highlight"));
    }
}

TEST(HighlighterToolTest, AltFreesTheAngleAndClicksLeaveNothing) {
    EditorFixture f;
    f.state->setTool(ToolKind::highlighter);
    f.canvas->gesture({{10, 10}, {60, 90}}, Qt::AltModifier);
    EXPECT_EQ(f.annotations()[0].points, (std::vector<QPointF>{{10, 10}, {60, 90}}));
    // The band stays level, so its length is the 1 pixel across, not the 50 down.
    f.canvas->gesture({{200, 200}, {201, 250}});
    EXPECT_EQ(f.annotations().size(), 1u) << "a vertical wobble is no length";
    f.canvas->ppp = 2;
    // 5 pixels at 2 pixels per point are 2.5 points, just under the minimum of 3.
    f.canvas->gesture({{200, 200}, {205, 200}});
    EXPECT_EQ(f.annotations().size(), 1u) << "3 screen points at 2x are 6 pixels";
    EXPECT_EQ(f.undoCount(), 1);
}

TEST(RulerToolTest, RulersStraightenAndSnapToEdges) {
    // A dark box with vertical sides at x = 50 and x = 150 and horizontal ones at y = 40 and y = 120.
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(50, 40, 100, 80, QColor(20, 20, 20));
    struct Case {
        const char* name;
        QPointF from, to;
        Qt::KeyboardModifiers modifiers;
        QPointF start, end; // none for start/end equal: discarded
    };
    // Straightening depends on the angle: 7 over 90 is about 4.4° and is levelled, 10 over 90 is
    // about 6.3° and is kept. It keeps the pointer's x, so the level ruler ends at 290, whereas
    // Shift keeps the length: hypot(100, 30) is about 104.4, turned from 16.7° to 0°. Snapping
    // moves the ends by 3 or 4 pixels here, 47 to 50 and 36 to 40. Alt turns off the snapping but
    // not the straightening, so y 62 still becomes 60.
    const Case cases[] = {
        {"nearly level becomes level", {200, 150}, {290, 157}, {}, {200, 150}, {290, 150}},
        {"steeper stays slanted", {200, 150}, {290, 160}, {}, {200, 150}, {290, 160}},
        {"nearly plumb becomes plumb", {200, 10}, {208, 100}, {}, {200, 10}, {200, 100}},
        {"shift gives 45° steps",
         {180, 140},
         {280, 170},
         Qt::ShiftModifier,
         {180, 140},
         {180 + std::hypot(100.0, 30.0), 140}},
        {"ends snap to the box's sides", {47, 60}, {153, 62}, {}, {50, 60}, {150, 60}},
        {"vertical ends snap to top and bottom", {100, 36}, {101, 123}, {}, {100, 40}, {100, 120}},
        {"alt measures where the pointer went", {47, 60}, {153, 62}, Qt::AltModifier, {47, 60}, {153, 60}},
        {"shorter than 3 points", {200, 150}, {202, 150}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(image.size(), 1, {}, std::nullopt, image);
        f.state->setTool(ToolKind::ruler);
        f.canvas->gesture({c.from, c.to}, c.modifiers);
        if (c.start == c.end) {
            EXPECT_TRUE(f.annotations().empty());
            EXPECT_EQ(f.undoCount(), 0);
            continue;
        }
        ASSERT_EQ(f.annotations().size(), 1u);
        const auto& p = f.annotations()[0].points;
        EXPECT_NEAR(p[0].x(), c.start.x(), 1e-9);
        EXPECT_NEAR(p[0].y(), c.start.y(), 1e-9);
        EXPECT_NEAR(p[1].x(), c.end.x(), 1e-9);
        EXPECT_NEAR(p[1].y(), c.end.y(), 1e-9);
        EXPECT_EQ(f.undoText(), QStringLiteral("Add Ruler"));
    }
}
