/*
 * Edits the crop draft with gestures, then applies or abandons it. Entering the crop tool fills
 * the draft in the editor state, and gestures change that draft while the document's crop and the
 * undo stack stay as they were. A double click inside the draft writes it to the document as one
 * undo step and leaves the tool; Escape leaves without writing.
 */
#include "Editor/Tools/CropTool.h"

#include "Editor/Tools/FakeCanvas.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

struct Press {
    QPointF at;
    int clicks = 1;
};

} // namespace

// A 1000 x 500 image; the draft starts at `draft` (none: as entered, the
// export rectangle) and one gesture edits it.
TEST(CropToolTest, GesturesEditTheDraft) {
    struct Case {
        const char* name;
        std::optional<QRectF> draft;
        std::vector<QPointF> path;
        bool shift;
        std::optional<QRectF> expected;
    };
    const QRectF whole(0, 0, 1000, 500);
    const QRectF inner(100, 100, 200, 100);
    // A dragged edge lands on the pointer and keeps no offset from the press: pressed at 995 and
    // dragged to 900, the right edge ends at 900, not 905. Rounding both points gives (10, 21) and
    // (111, 70), hence 101 x 49. The move asks for (-600, -50), but x stops at 0 while y still
    // goes from 100 to 50. In the flip, the right edge passes the left one at 100 and ends at 50,
    // so the draft spans 50 to 100.
    const Case cases[] = {
        {"a press inside the whole-image draft starts a new one",
         {},
         {{500, 250}, {600, 300}},
         false,
         QRectF(500, 250, 100, 50)},
        {"a press near the image's edge drags that edge",
         {},
         {{995, 250}, {900, 260}},
         false,
         QRectF(0, 0, 900, 500)},
        {"a press near a corner drags the corner", {}, {{5, 5}, {40, 30}}, false, QRectF(40, 30, 960, 470)},
        {"points are rounded first", inner, {{10.4, 20.6}, {110.5, 70.2}}, false, QRectF(10, 21, 101, 49)},
        {"dragged past the right edge", inner, {{700, 100}, {1300, 200}}, false, QRectF(700, 100, 300, 100)},
        {"shift keeps the shorter side", inner, {{100, 400}, {160, 420}}, true, QRectF(100, 400, 20, 20)},
        {"moving stops at the edge without shrinking",
         inner,
         {{200, 150}, {-400, 100}},
         false,
         QRectF(0, 50, 200, 100)},
        {"resizing past the opposite edge flips",
         inner,
         {{300, 150}, {50, 150}},
         false,
         QRectF(50, 100, 50, 100)},
        {"a click outside keeps the draft", inner, {{600, 300}}, false, inner},
        {"a band 3 points high keeps the draft", inner, {{600, 300}, {800, 303}}, false, inner},
        {"a band 4 points high replaces it",
         inner,
         {{600, 300}, {800, 304}},
         false,
         QRectF(600, 300, 200, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(QSize(1000, 500));
        f.state->setTool(ToolKind::crop);
        // Entering the tool must already have set the draft; a case without its own draft edits
        // this one.
        ASSERT_EQ(f.state->cropDraft(), whole);
        if (c.draft)
            f.state->setCropDraft(c.draft);
        f.canvas->gesture(c.path, c.shift ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(f.state->cropDraft(), c.expected);
        EXPECT_EQ(f.state->tool(), ToolKind::crop);
        EXPECT_FALSE(f.state->document().cropRect);
        EXPECT_EQ(f.undoCount(), 0) << "editing the draft is not undoable";
    }
}

TEST(CropToolTest, DoubleClickAppliesAndEscapeLeaves) {
    struct Case {
        const char* name;
        std::optional<QRectF> crop;
        std::optional<QRectF> draft;
        QPointF doubleClick;
        std::optional<QRectF> cropAfter;
        ToolKind toolAfter;
        int undoSteps;
    };
    // A draft covering the whole image is stored as no crop at all, so the last case clears the
    // old rectangle and still counts as an undo step.
    const Case cases[] = {
        {"inside the draft",
         std::nullopt,
         QRectF(100, 100, 200, 100),
         {150, 150},
         QRectF(100, 100, 200, 100),
         ToolKind::arrow,
         1},
        {"outside the draft",
         std::nullopt,
         QRectF(100, 100, 200, 100),
         {500, 400},
         std::nullopt,
         ToolKind::crop,
         0},
        {"inside a whole-image draft removes the crop",
         QRectF(10, 10, 50, 50),
         QRectF(0, 0, 1000, 500),
         {500, 250},
         std::nullopt,
         ToolKind::arrow,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(QSize(1000, 500), 1, {}, c.crop);
        f.state->setTool(ToolKind::crop);
        f.state->setCropDraft(c.draft);
        // A double click arrives as two presses with click counts 1 and 2. The first pair must
        // leave the draft alone, even in the whole-image case where a press inside begins a new
        // band, or the second press would apply something else.
        f.canvas->press(c.doubleClick, {}, 1);
        f.canvas->release(c.doubleClick);
        f.canvas->press(c.doubleClick, {}, 2);
        f.canvas->release(c.doubleClick);
        EXPECT_EQ(f.state->document().cropRect, c.cropAfter);
        EXPECT_EQ(f.state->tool(), c.toolAfter);
        EXPECT_EQ(f.undoCount(), c.undoSteps);
        if (c.undoSteps) {
            EXPECT_EQ(f.undoText(), QStringLiteral("Crop"));
        }
    }

    EditorFixture f(QSize(1000, 500), 1, {}, QRectF(10, 10, 50, 50));
    f.state->setTool(ToolKind::pencil);
    // The pencil comes first so that ending on it shows Escape returning to the previous tool, not
    // to a fixed one.
    f.state->setTool(ToolKind::crop);
    f.canvas->press({500, 250});
    f.canvas->drag({700, 400});
    // One Escape in the middle of a drag drops both the band and the tool, without waiting for the
    // release.
    f.canvas->escape();
    EXPECT_EQ(f.state->tool(), ToolKind::pencil);
    EXPECT_FALSE(f.state->cropDraft());
    EXPECT_EQ(f.state->document().cropRect, QRectF(10, 10, 50, 50));
    EXPECT_EQ(f.undoCount(), 0);
}
