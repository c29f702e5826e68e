/*
 * Checks which tool gets a mouse gesture when several could take it: the chosen tool, the select
 * tool for a press on something already drawn, a transient tool, or panning while space is held.
 * The tests drive the router through the fake canvas and read the result from the undo text, the
 * annotations and the selection. A handover lasts for one gesture and leaves the chosen tool as it
 * was. The thresholds are in screen points, so the canvas scale and magnification have to be set
 * before the gesture.
 */
#include "Editor/Tools/ToolRouter.h"

#include "Editor/Tools/AreaSelectionTool.h"
#include "Editor/Tools/FakeCanvas.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

struct Outcome {
    QString undoName; // "Move", "Resize", "Add …"; empty: nothing registered
    // Index into the case's annotations. Empty means that none of them may change and that the
    // gesture draws a new one.
    std::optional<int> movedIndex;
};

} // namespace

// A press of a drawing tool on what was drawn hands the gesture to the select
// tool; effect regions, the inside of outlines and the text tool never grab.
TEST(ToolRouterTest, DrawingToolsGrabExistingAnnotations) {
    struct Case {
        const char* name;
        ToolKind tool;
        std::vector<Annotation> annotations;
        std::optional<int> selected;
        QPointF press;
        double ppp;
        Outcome expected;
    };
    const auto outline = makeShape(AnnotationKind::rectangle, {{100, 100}, {300, 300}}, false, 4);
    const auto filled = makeShape(AnnotationKind::rectangle, {{100, 100}, {300, 300}}, true, 4);
    const auto ellipse = makeShape(AnnotationKind::ellipse, {{100, 100}, {300, 200}}, false, 2);
    const auto arrow = makeShape(AnnotationKind::arrow, {{50, 50}, {350, 50}});
    const auto blur = makeShape(AnnotationKind::blur, {{100, 100}, {300, 300}});
    // The outline's left edge runs at x = 100 and is 4 pixels wide, so its outer side is at 98. A
    // press at 92 is 6 pixels outside, which is 3 points at ppp 2 and still a hit. The ellipse's
    // top is at y = 100, so 103 is near its line while 150 is its empty middle. In the last case
    // (106, 200) is 6 pixels from the handle in the middle of the selected outline's left edge,
    // and the handle wins over moving either rectangle.
    const Case cases[] = {
        {"arrow under the rectangle tool", ToolKind::rectangle, {arrow}, {}, {200, 52}, 1, {"Move", 0}},
        {"blur region", ToolKind::rectangle, {blur}, {}, {200, 200}, 1, {"Add Rectangle", {}}},
        {"3 points outside a 4 px outline at 2x",
         ToolKind::rectangle,
         {outline},
         {},
         {92, 200},
         2,
         {"Move", 0}},
        {"middle of an outline", ToolKind::rectangle, {outline}, 0, {200, 200}, 2, {"Add Rectangle", {}}},
        {"inside a filled rectangle", ToolKind::arrow, {filled}, {}, {200, 200}, 1, {"Move", 0}},
        {"on an ellipse outline", ToolKind::line, {ellipse}, {}, {200, 103}, 1, {"Move", 0}},
        {"centre of an ellipse", ToolKind::line, {ellipse}, {}, {200, 150}, 1, {"Add Line", {}}},
        {"handle of the selection over another annotation",
         ToolKind::pencil,
         {filled, outline},
         1,
         {106, 200},
         1,
         {"Resize", 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(QSize(400, 400), 1, c.annotations);
        f.canvas->ppp = c.ppp;
        f.state->setTool(c.tool);
        if (c.selected)
            f.state->setSelectedID(c.annotations[size_t(*c.selected)].id);
        // The drag is 50 pixels long, far above the 3 points a shape needs, so a press that grabs
        // nothing is sure to draw.
        f.canvas->gesture({c.press, c.press + QPointF(30, 40)});

        EXPECT_EQ(f.undoText(), c.expected.undoName);
        // The select tool only borrows the gesture; the user's tool stays chosen for the next one.
        EXPECT_EQ(f.state->tool(), c.tool);
        // New drawings go to the end of the list, so the original annotations keep their indices.
        for (size_t i = 0; i < c.annotations.size(); ++i) {
            const bool moved = f.annotations()[i].points != c.annotations[i].points;
            // An empty movedIndex equals no index, so in those cases every annotation must be
            // unmoved.
            EXPECT_EQ(moved, c.expected.movedIndex == int(i)) << "annotation " << i;
        }
        if (c.expected.movedIndex) {
            EXPECT_EQ(f.annotations().size(), c.annotations.size());
            EXPECT_EQ(f.state->selectedID(), c.annotations[size_t(*c.expected.movedIndex)].id);
        } else {
            EXPECT_EQ(f.annotations().size(), c.annotations.size() + 1);
            EXPECT_FALSE(f.state->selectedID()) << "drawing clears the selection and selects nothing";
        }
    }
}

// Where annotations overlap, a drawing tool's press grabs the topmost one, the
// same one the select tool itself picks.
TEST(ToolRouterTest, AGrabTakesTheTopmostOfOverlappingAnnotations) {
    struct Case {
        const char* name;
        ToolKind tool;
        Annotation below, above;
        QPointF press;
    };
    Annotation text = makeShape(AnnotationKind::text, {{150, 180}, {250, 220}});
    text.text = "Label";
    text.fontSize = 20;
    text.hasBackground = true;
    Annotation picture = makeShape(AnnotationKind::image, {{100, 100}, {300, 300}});
    const Case cases[] = {
        {"arrow over a filled rectangle", ToolKind::rectangle,
         makeShape(AnnotationKind::rectangle, {{100, 100}, {300, 300}}, true),
         makeShape(AnnotationKind::arrow, {{50, 200}, {350, 200}}), {200, 200}},
        {"line over a filled rectangle", ToolKind::rectangle,
         makeShape(AnnotationKind::rectangle, {{100, 100}, {300, 300}}, true),
         makeShape(AnnotationKind::line, {{50, 200}, {350, 200}}), {200, 200}},
        {"counter over text", ToolKind::counter, text, makeCounter("1", {200, 200}), {200, 200}},
        {"arrow over an inserted image", ToolKind::ellipse, picture,
         makeShape(AnnotationKind::arrow, {{50, 200}, {350, 200}}), {200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(QSize(400, 400), 1, {c.below, c.above});
        // The reference for the grab: the lookup at the press with a tolerance of 5 must already
        // give the upper one. Otherwise the case would not test an overlap.
        ASSERT_EQ(f.state->annotation(c.press, 5)->id, c.above.id);
        f.state->setTool(c.tool);
        f.canvas->gesture({c.press, c.press + QPointF(10, 20)});
        EXPECT_EQ(f.undoText(), "Move");
        ASSERT_EQ(f.annotations().size(), 2u);
        // The lower annotation stays equal in all its fields, and the upper one moves by the full
        // drag of (10, 20), with nothing lost to a starting threshold.
        EXPECT_EQ(f.annotations()[0], c.below);
        EXPECT_EQ(f.annotations()[1], c.above.translated(QSizeF(10, 20)));
        EXPECT_EQ(f.state->selectedID(), c.above.id);
    }
}

TEST(ToolRouterTest, TextToolNeverGrabs) {
    EditorFixture f(QSize(400, 400), 1, {makeShape(AnnotationKind::rectangle, {{0, 0}, {100, 100}}, true)});
    f.state->setTool(ToolKind::text);
    // The press is inside a filled rectangle, which the arrow tool would grab. The text goes to
    // the press at (50, 50), not to the release at (80, 80).
    f.canvas->gesture({{50, 50}, {80, 80}});
    EXPECT_EQ(f.canvas->newTextAt, std::vector<QPointF>{QPointF(50, 50)});
    EXPECT_EQ(f.undoCount(), 0);
}

TEST(ToolRouterTest, HandleAndHitThresholdsAreScreenPoints) {
    struct Case {
        double ppp, magnification, distance;
        QString undoName;
    };
    // A selected line's end handle at (200, 100); the press lies on the line.
    const Case cases[] = {{2, 1, 15.9, "Resize"},
                          {2, 1, 16.1, "Move"},
                          {2, 4, 3.9, "Resize"},
                          {2, 4, 4.1, "Move"},
                          {1, 0.5, 15.9, "Resize"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        const auto line = makeShape(AnnotationKind::line, {{0, 100}, {200, 100}});
        EditorFixture f(QSize(400, 400), 1, {line});
        f.state->setTool(ToolKind::select);
        f.state->setSelectedID(line.id);
        f.canvas->ppp = c.ppp;
        f.canvas->mag = c.magnification;
        // Pressing on the line itself means that a missed handle still hits the body, so the two
        // outcomes are "Resize" and "Move", never an empty step.
        f.canvas->gesture({{200 - c.distance, 100}, {200 - c.distance, 150}});
        EXPECT_EQ(f.undoText(), c.undoName);
    }
}

TEST(ToolRouterTest, EscapeCancelsTheGestureOrTheTransientTool) {
    EditorFixture f(QSize(400, 400));
    f.state->setTool(ToolKind::rectangle);
    f.canvas->press({10, 10});
    f.canvas->drag({100, 100});
    // The unfinished shape is already in the annotations during the drag, so cancelling has to
    // take it out again.
    ASSERT_EQ(f.annotations().size(), 1u);
    EXPECT_TRUE(f.canvas->escape());
    // The button is still down after escape. The rest of this gesture has to be ignored, or the
    // rectangle would come back and be registered at the release.
    f.canvas->drag({120, 120});
    f.canvas->release({120, 120});
    EXPECT_TRUE(f.annotations().empty());
    EXPECT_EQ(f.undoCount(), 0);
    EXPECT_EQ(f.state->tool(), ToolKind::rectangle);

    f.canvas->gesture({{10, 10}, {100, 100}});
    EXPECT_EQ(f.undoText(), QStringLiteral("Add Rectangle"));
    EXPECT_FALSE(f.canvas->escape()) << "nothing left to cancel";

    bool called = false;
    // A transient tool takes precedence over the chosen one until it is finished or cancelled.
    f.canvas->router.setTransientTool(std::make_shared<AreaSelectionTool>([&](QRectF) { called = true; }));
    EXPECT_EQ(f.canvas->router.currentTool(f.state->tool(), false).cursor().shape(), Qt::CrossCursor);
    EXPECT_TRUE(f.canvas->escape());
    EXPECT_FALSE(f.canvas->router.transientTool());
    // The count covers the whole test: dropping the transient tool refreshes the cursor, and
    // cancelling the rectangle before did not.
    EXPECT_EQ(f.canvas->cursorRefreshes, 1);
    // Cancelling must not report an area; the callback is for a completed selection.
    EXPECT_FALSE(called);
}

TEST(ToolRouterTest, SpacePansWithAnyToolAndDrawsNothing) {
    EditorFixture f(QSize(400, 400));
    f.state->setTool(ToolKind::rectangle);
    f.canvas->origin = QPointF(100, 100);
    f.canvas->spaceHeld = true;
    EXPECT_EQ(f.canvas->router.currentTool(f.state->tool(), true).cursor().shape(), Qt::OpenHandCursor);
    f.canvas->gesture({{50, 50}, {80, 60}});
    // The origin moves against the pointer, so the content follows it: a drag of (30, 10) takes
    // (100, 100) to (70, 90).
    EXPECT_EQ(f.canvas->origin, QPointF(70, 90));
    EXPECT_TRUE(f.annotations().empty());
    // The same drag without space draws, which shows that space alone made the difference.
    f.canvas->spaceHeld = false;
    EXPECT_EQ(f.canvas->router.currentTool(f.state->tool(), false).cursor().shape(), Qt::CrossCursor);
    f.canvas->gesture({{50, 50}, {80, 60}});
    EXPECT_EQ(f.annotations().size(), 1u);
}

TEST(ToolRouterTest, ConstraintToFortyFiveDegrees) {
    struct Case {
        QPointF pointer, expected;
    };
    // The pointer's distance is kept and its angle goes to the nearest multiple of 45°. (10, 4) is
    // at 21.8°, below the turning point of 22.5°, so it becomes (10.770, 0). (10, 6) is at 31°, so
    // its length of 11.662 is spread as 8.246 on both axes. A zero offset has no direction and
    // stays zero.
    const Case cases[] = {{{10, 4}, {10.770, 0}},
                          {{10, 6}, {8.246, 8.246}},
                          {{0, 0}, {0, 0}},
                          {{-3, -100}, {0, -100.045}},
                          {{-10, 10.1}, {-10.05, 10.05}}};
    for (const Case& c : cases) {
        const QPointF p = ToolGeometry::constrainedTo45(QPointF(0, 0), c.pointer);
        // The expected values are rounded to three decimals, hence the tolerance.
        EXPECT_NEAR(p.x(), c.expected.x(), 1e-3) << c.pointer.x() << "," << c.pointer.y();
        EXPECT_NEAR(p.y(), c.expected.y(), 1e-3) << c.pointer.x() << "," << c.pointer.y();
    }
}
