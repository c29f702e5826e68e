/*
 * Plays mouse gestures on a fake canvas and checks what the shape, pencil and text tools leave in
 * the document. A test sets the canvas scale and the tool first, then sends a path of points, then
 * reads the annotations, the undo text and what the canvas recorded. A gesture that draws must
 * give one annotation and one named undo step, while a click, a drag that is too short or an
 * escape must give neither. The text tool adds no annotation here: it asks the canvas to edit or
 * start a text.
 */
#include "Editor/Tools/ShapeTool.h"

#include "Editor/Tools/FakeCanvas.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ShapeToolTest, DragsAndOutcomes) {
    struct Case {
        const char* name;
        ToolKind tool;
        std::vector<QPointF> path;
        bool shift;
        double ppp;
        std::optional<std::vector<QPointF>> points; // none: nothing added
    };
    // With shift, the longer offset gives both sides and the shorter one keeps its direction:
    // (-30, 10) becomes (-30, 30). A zero offset counts as positive, so from (10, 10) to (10, -20)
    // the side is 30 and x ends at 40. The arrow at about 17° turns to 0° and keeps its length.
    // The minimum is a length of 3 * ppp pixels, so 5 pixels at ppp 2 fall short of 6, while
    // exactly 3 at ppp 1 are enough even with no height.
    const Case cases[] = {
        {"shift squares a box on the longer side",
         ToolKind::rectangle,
         {{0, 0}, {-30, 10}},
         true,
         1,
         std::vector<QPointF>{{0, 0}, {-30, 30}}},
        {"shift square with a zero offset",
         ToolKind::blur,
         {{10, 10}, {10, -20}},
         true,
         1,
         std::vector<QPointF>{{10, 10}, {40, -20}}},
        {"shorter than 3 points", ToolKind::rectangle, {{0, 0}, {2, 0}}, false, 1, std::nullopt},
        {"3 points long, zero high",
         ToolKind::rectangle,
         {{0, 0}, {3, 0}},
         false,
         1,
         std::vector<QPointF>{{0, 0}, {3, 0}}},
        {"3 points at 2x is 6 pixels", ToolKind::ellipse, {{0, 0}, {5, 0}}, false, 2, std::nullopt},
        {"shift turns an arrow in 45° steps",
         ToolKind::arrow,
         {{0, 0}, {100, 30}},
         true,
         1,
         std::vector<QPointF>{{0, 0}, {std::hypot(100.0, 30.0), 0}}},
        {"a click adds nothing", ToolKind::ellipse, {{50, 50}}, false, 1, std::nullopt},
        {"the last drag counts",
         ToolKind::line,
         {{0, 0}, {50, 50}, {20, 5}},
         false,
         1,
         std::vector<QPointF>{{0, 0}, {20, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so the counts below belong to this gesture alone.
        EditorFixture f;
        f.canvas->ppp = c.ppp;
        f.state->setTool(c.tool);
        f.canvas->gesture(c.path, c.shift ? Qt::ShiftModifier : Qt::NoModifier);
        // A rejected drag must also leave the undo stack empty, or the user could undo a step that
        // changed nothing.
        if (!c.points) {
            EXPECT_TRUE(f.annotations().empty());
            EXPECT_EQ(f.undoCount(), 0);
            continue;
        }
        // The size checks stop the test before the indexing below can run past the end.
        ASSERT_EQ(f.annotations().size(), 1u);
        const Annotation& a = f.annotations()[0];
        ASSERT_EQ(a.points.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(a.points[i].x(), (*c.points)[i].x(), 1e-9);
            EXPECT_NEAR(a.points[i].y(), (*c.points)[i].y(), 1e-9);
        }
        // The dereference needs a tool that draws: adding select, pan or crop to the table would
        // read an empty optional.
        EXPECT_EQ(a.kind, *ToolKinds::annotationKind(c.tool));
        EXPECT_EQ(f.undoText(), QStringLiteral("Add ") + ToolKinds::title(c.tool));
        EXPECT_FALSE(f.state->selectedID());
    }
}

TEST(ShapeToolTest, EveryShapeToolNamesItsUndoStep) {
    const std::pair<ToolKind, const char*> names[] = {
        {ToolKind::arrow, "Add Arrow"},       {ToolKind::rectangle, "Add Rectangle"},
        {ToolKind::ellipse, "Add Ellipse"},   {ToolKind::line, "Add Line"},
        {ToolKind::blur, "Add Blur"},         {ToolKind::pixelate, "Add Pixelate"},
        {ToolKind::erase, "Add Smart Erase"}, {ToolKind::spotlight, "Add Spotlight"}};
    EditorFixture f;
    for (const auto& [tool, name] : names) {
        f.state->setTool(tool);
        const double y = 20 + 10 * f.undoCount();
        f.canvas->gesture({{300, y}, {360, y}});
        EXPECT_EQ(f.undoText(), QString::fromUtf8(name));
    }
}

TEST(ShapeToolTest, EscapeWhileDrawingLeavesNoStep) {
    EditorFixture f;
    f.state->setTool(ToolKind::line);
    f.canvas->press({10, 10});
    f.canvas->drag({100, 100});
    // Escape comes between the drag and the release, while the line is still unfinished.
    f.canvas->escape();
    EXPECT_TRUE(f.annotations().empty());
    EXPECT_EQ(f.undoCount(), 0);
    // The same path again proves that the cancelled line is gone, since a press on a leftover
    // would grab it, and that the tool still draws.
    f.canvas->gesture({{10, 10}, {100, 100}});
    EXPECT_EQ(f.annotations().size(), 1u);
    EXPECT_EQ(f.undoCount(), 1);
}

TEST(ShapeToolTest, PencilKeepsPointsOneScreenPointApart) {
    struct Case {
        const char* name;
        double ppp, magnification;
        std::vector<QPointF> path;
        std::vector<QPointF> stroke; // empty: nothing added
    };
    // The least distance S is ppp / magnification, here 1 and then 2 / 0.5 = 4. It is measured
    // from the last point kept, not from the last move: after 4 is kept, 7.9 is 3.9 away and
    // dropped, and 8 is kept. A stroke left with its first point alone is not added.
    const Case cases[] = {
        {"a click", 1, 1, {{10, 10}}, {}},
        {"moves under one point", 1, 1, {{10, 10}, {10.5, 10}, {10.9, 10.2}, {10.3, 10.6}}, {}},
        {"one point steps",
         1,
         1,
         {{10, 10}, {10.5, 10}, {11, 10}, {11.5, 10}, {13, 10}},
         {{10, 10}, {11, 10}, {13, 10}}},
        {"S = 4 at 2x and half size",
         2,
         0.5,
         {{0, 0}, {3, 0}, {4, 0}, {7.9, 0}, {8, 0}, {20, 0}},
         {{0, 0}, {4, 0}, {8, 0}, {20, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f;
        f.canvas->ppp = c.ppp;
        f.canvas->mag = c.magnification;
        f.state->setTool(ToolKind::pencil);
        f.canvas->gesture(c.path);
        if (c.stroke.empty()) {
            EXPECT_TRUE(f.annotations().empty());
            EXPECT_EQ(f.undoCount(), 0);
        } else {
            ASSERT_EQ(f.annotations().size(), 1u);
            // Exact equality holds because kept points are stored as they came: the jump from 8 to
            // 20 gets no points in between.
            EXPECT_EQ(f.annotations()[0].points, c.stroke);
            EXPECT_EQ(f.undoText(), QStringLiteral("Add Pencil"));
        }
    }
}

TEST(ShapeToolTest, TextToolOpensTheTopmostTextHitExactly) {
    Annotation text = makeShape(AnnotationKind::text, {{100, 100}});
    text.text = QStringLiteral("Hello");
    text.fontSize = 20;
    const Annotation arrowOverText = makeShape(AnnotationKind::arrow, {{90, 110}, {200, 110}});
    EditorFixture f(QSize(400, 300), 1, {text, arrowOverText});
    f.state->setTool(ToolKind::text);

    // The press is inside the text and 5 pixels off the arrow's shaft, so with no tolerance the
    // arrow above is not hit. The press alone decides: dragging on to (150, 150) does not move the
    // text.
    f.canvas->gesture({{105, 105}, {150, 150}});
    EXPECT_EQ(f.canvas->editedTexts, std::vector<QUuid>{text.id});
    // This press is on the arrow that covers the text. The topmost annotation is not a text, so a
    // new text starts there, just as on the empty spot at (350, 250).
    f.canvas->gesture({{120, 110}});
    f.canvas->gesture({{350, 250}});
    EXPECT_EQ(f.canvas->newTextAt, (std::vector<QPointF>{{120, 110}, {350, 250}}));
    EXPECT_EQ(f.undoCount(), 0);
    EXPECT_EQ(f.annotations().size(), 2u);
}
