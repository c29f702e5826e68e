/*
 * Plays scripted mouse events against a fixed scene and compares points, selection and undo
 * history. A press picks an annotation or a handle, drags move or resize it in the live document,
 * and the release turns the whole gesture into at most one undo step. Alt works on a copy, Escape
 * restores what was there before the press, and a double click on a text hands it to the canvas
 * for editing.
 */
#include "Editor/Tools/SelectTool.h"

#include "Editor/Tools/FakeCanvas.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

enum class Step { press, drag, release, escape };

// A release written without a position happens at (0, 0). The expected points still match the last
// drag, so the release position must not move anything.
struct Event {
    Step step;
    QPointF at{};
    Qt::KeyboardModifiers modifiers{};
    int clicks = 1;
};

// Index 0 a rectangle, 1 a line, 2 a text, over a 400 x 300 image.
std::vector<Annotation> scene() {
    Annotation text = makeShape(AnnotationKind::text, {{300, 200}});
    text.text = QStringLiteral("Note");
    text.fontSize = 20;
    return {makeShape(AnnotationKind::rectangle, {{100, 100}, {200, 150}}, true),
            makeShape(AnnotationKind::line, {{20, 20}, {80, 20}}), text};
}

} // namespace

TEST(SelectToolTest, GesturesAndOutcomes) {
    struct Case {
        const char* name;
        std::optional<int> selectedBefore;
        std::vector<Event> events;
        // First points of every annotation afterwards (a copy appends one).
        std::vector<std::vector<QPointF>> points;
        std::optional<int> selectedAfter;
        QString undoName;
    };
    // The scene's own points, with those of expected copies appended at the end, where a copy is
    // placed on top of the others.
    const auto original = [](std::vector<std::vector<QPointF>> extra = {}) {
        std::vector<std::vector<QPointF>> p{{{100, 100}, {200, 150}}, {{20, 20}, {80, 20}}, {{300, 200}}};
        p.insert(p.end(), extra.begin(), extra.end());
        return p;
    };
    const auto withRect = [&](std::vector<QPointF> rect) {
        auto p = original();
        p[0] = std::move(rect);
        return p;
    };
    const auto withLine = [&](std::vector<QPointF> line) {
        auto p = original();
        p[1] = std::move(line);
        return p;
    };
    const Qt::KeyboardModifiers alt = Qt::AltModifier, shift = Qt::ShiftModifier;
    // Moves are measured from the press: (150, 120) to (-150, 420) shifts the rectangle by (-300,
    // 300), and the drag between them adds nothing. The line end at (120, 35) lies about 8.5° off
    // level from the fixed end, so Shift turns it to 0° and keeps the length hypot(100, 15). In
    // the flip the second point's x goes from 200 to 60 while the first stays at 100. The drag
    // sent after Escape must be ignored, and so must the one after a text was opened.
    const Case cases[] = {
        {"click selects", {}, {{Step::press, {150, 120}}, {Step::release, {150, 120}}}, original(), 0, ""},
        {"click on empty canvas deselects",
         0,
         {{Step::press, {390, 10}}, {Step::release, {390, 10}}},
         original(),
         {},
         ""},
        {"drag moves, off the image too",
         {},
         {{Step::press, {150, 120}}, {Step::drag, {160, 130}}, {Step::drag, {-150, 420}}, {Step::release}},
         withRect({{-200, 400}, {-100, 450}}),
         0,
         "Move"},
        {"drag back to the start",
         {},
         {{Step::press, {150, 120}}, {Step::drag, {190, 130}}, {Step::drag, {150, 120}}, {Step::release}},
         original(),
         0,
         ""},
        {"alt-drag moves a copy",
         {},
         {{Step::press, {150, 120}, alt}, {Step::drag, {160, 140}, alt}, {Step::release, {}, alt}},
         original({{{110, 120}, {210, 170}}}),
         3,
         "Move"},
        {"alt-click leaves an exact copy on top",
         {},
         {{Step::press, {150, 120}, alt}, {Step::release, {}, alt}},
         original({{{100, 100}, {200, 150}}}),
         3,
         "Move"},
        {"shift turns a line end in 45° steps",
         1,
         {{Step::press, {80, 20}}, {Step::drag, {120, 35}, shift}, {Step::release}},
         withLine({{20, 20}, {20 + std::hypot(100.0, 15.0), 20}}),
         1,
         "Resize"},
        {"right handle past the left edge flips",
         0,
         {{Step::press, {200, 125}}, {Step::drag, {60, 125}}, {Step::release}},
         withRect({{100, 100}, {60, 150}}), // mirrored, not reordered
         0,
         "Resize"},
        {"double click on a text opens it",
         {},
         {{Step::press, {310, 210}, {}, 2}, {Step::drag, {350, 250}}, {Step::release}},
         original(),
         {},
         ""},
        {"double click on a line selects and moves it",
         {},
         {{Step::press, {50, 20}, {}, 2}, {Step::drag, {50, 30}}, {Step::release}},
         withLine({{20, 30}, {80, 30}}),
         1,
         "Move"},
        {"escape puts a moved annotation back",
         {},
         {{Step::press, {150, 120}},
          {Step::drag, {190, 180}},
          {Step::escape},
          {Step::drag, {10, 10}},
          {Step::release}},
         original(),
         0,
         ""},
        {"escape drops an alt copy",
         {},
         {{Step::press, {150, 120}, alt}, {Step::drag, {190, 180}, alt}, {Step::escape}},
         original(),
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept outside the fixture so that the ids are known when a case selects an annotation by
        // index.
        const auto annotations = scene();
        EditorFixture f(QSize(400, 300), 1, annotations);
        f.state->setTool(ToolKind::select);
        if (c.selectedBefore)
            f.state->setSelectedID(annotations[size_t(*c.selectedBefore)].id);
        for (const Event& e : c.events) {
            switch (e.step) {
            case Step::press:
                f.canvas->press(e.at, e.modifiers, e.clicks);
                break;
            case Step::drag:
                f.canvas->drag(e.at, e.modifiers);
                break;
            case Step::release:
                f.canvas->release(e.at, e.modifiers);
                break;
            case Step::escape:
                f.canvas->escape();
                break;
            }
        }
        // The sizes are asserted, here and for every point list, because the loops below index
        // both sides in step.
        ASSERT_EQ(f.annotations().size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) {
            ASSERT_EQ(f.annotations()[i].points.size(), c.points[i].size()) << i;
            for (size_t k = 0; k < c.points[i].size(); ++k) {
                EXPECT_NEAR(f.annotations()[i].points[k].x(), c.points[i][k].x(), 1e-9) << i << "/" << k;
                EXPECT_NEAR(f.annotations()[i].points[k].y(), c.points[i][k].y(), 1e-9) << i << "/" << k;
            }
        }
        // The index refers to the annotations after the gesture, so 3 means the copy, whose id is
        // not known beforehand.
        const std::optional<QUuid> expected =
            c.selectedAfter ? std::optional(f.annotations()[size_t(*c.selectedAfter)].id) : std::nullopt;
        EXPECT_EQ(f.state->selected() ? std::optional(f.state->selected()->id) : std::nullopt, expected);
        EXPECT_EQ(f.undoText(), c.undoName);
        // An empty name means that nothing was recorded: a drag that returns to its start must
        // leave no step, and a move made of several drags leaves one.
        EXPECT_EQ(f.undoCount(), c.undoName.isEmpty() ? 0 : 1);
    }
}

TEST(SelectToolTest, CopiesAreUndoneAndTextsOpenForEditing) {
    const auto annotations = scene();
    EditorFixture f(QSize(400, 300), 1, annotations);
    f.state->setTool(ToolKind::select);
    f.canvas->gesture({{150, 120}, {170, 130}}, Qt::AltModifier);
    // Taken by value because the undo below removes the copy from the document.
    const Annotation copy = f.annotations().back();
    EXPECT_NE(copy.id, annotations[0].id);
    EXPECT_EQ(copy.color, annotations[0].color);
    f.state->undoStack().undo();
    // Copy and move were one step, so a single undo restores the scene exactly and leaves no
    // selection pointing at the removed copy.
    EXPECT_EQ(f.annotations(), annotations);
    EXPECT_FALSE(f.state->selectedID());

    // The text opens on the second press itself, before any release.
    f.canvas->press({310, 210}, {}, 2);
    EXPECT_EQ(f.canvas->editedTexts, std::vector<QUuid>{annotations[2].id});
    EXPECT_EQ(f.state->editingID(), annotations[2].id);

    // Drags that reach the tool without a selection do nothing.
    SelectTool tool;
    f.state->setSelectedID(std::nullopt);
    // These events go straight to a fresh tool, bypassing the router, so it has seen no press and
    // must cope with having nothing to move.
    tool.mouseDragged(FakeCanvas::event({0, 0}), *f.canvas);
    tool.mouseUp(FakeCanvas::event({0, 0}), *f.canvas);
    EXPECT_EQ(f.annotations(), annotations);
}
