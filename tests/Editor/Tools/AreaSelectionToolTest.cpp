/*
 * Runs the area selection and pan tools through the router of a fake canvas. An area selection is
 * installed as the transient tool with a callback: drags show its band as the state's selection
 * draft, and the release hands the rectangle over or drops a band that is too small, then returns
 * the mouse to the current tool. Panning is an ordinary tool that moves the canvas's scroll
 * origin.
 */
#include "Editor/Tools/AreaSelectionTool.h"
#include "Editor/Tools/PanTool.h"

#include "Editor/Tools/FakeCanvas.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

TEST(AreaSelectionToolTest, BandsAreClippedSizedAndHandedOverOnce) {
    struct Case {
        const char* name;
        std::optional<QRectF> crop;
        std::vector<QPointF> path;
        bool shift;
        double ppp;
        QRectF band;                    // while dragging
        std::optional<QRectF> received; // on release
    };
    // The square takes the shorter of 30 and 40 and grows from the press towards the pointer, so
    // it spans x 20 to 50. Making a band integral grows it outwards: 10.2 to 40.3 becomes 10 to
    // 41. At 2 pixels per point a band 4 pixels wide is 2 points, too narrow to hand over, though
    // it is still drafted during the drag.
    const Case cases[] = {
        {"shift squares to the shorter side",
         std::nullopt,
         {{50, 50}, {20, 90}},
         true,
         1,
         QRectF(20, 50, 30, 30),
         QRectF(20, 50, 30, 30)},
        {"clipped to the crop",
         QRectF(0, 0, 100, 100),
         {{50, 50}, {150, 180}},
         false,
         1,
         QRectF(50, 50, 50, 50),
         QRectF(50, 50, 50, 50)},
        {"made integral",
         std::nullopt,
         {{10.2, 10.7}, {40.3, 30.7}},
         false,
         1,
         QRectF(10.2, 10.7, 30.1, 20),
         QRectF(10, 10, 31, 21)},
        {"2 x 40 screen points at 2x",
         std::nullopt,
         {{10, 10}, {14, 90}},
         false,
         2,
         QRectF(10, 10, 4, 80),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(QSize(400, 300), 1, {}, c.crop);
        f.canvas->ppp = c.ppp;
        std::vector<QRectF> received;
        f.canvas->router.setTransientTool(
            std::make_shared<AreaSelectionTool>([&](QRectF r) { received.push_back(r); }));
        // Choosing a tool after installing the transient one must not displace it: the press below
        // still starts a selection.
        f.state->setTool(ToolKind::rectangle);
        f.canvas->press(c.path.front(), c.shift ? Qt::ShiftModifier : Qt::NoModifier);
        for (size_t i = 1; i < c.path.size(); ++i)
            f.canvas->drag(c.path[i], c.shift ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_TRUE(f.state->selectionDraft());
        EXPECT_NEAR(f.state->selectionDraft()->width(), c.band.width(), 1e-9);
        EXPECT_EQ(f.state->selectionDraft()->topLeft(), c.band.topLeft());
        // No Shift here even in the squared case, so the square handed over is the one from the
        // last drag.
        f.canvas->release(c.path.back());

        EXPECT_EQ(received, c.received ? std::vector<QRectF>{*c.received} : std::vector<QRectF>{});
        EXPECT_FALSE(f.state->selectionDraft());
        EXPECT_FALSE(f.canvas->router.transientTool());
        EXPECT_EQ(f.canvas->cursorRefreshes, 1);
        EXPECT_TRUE(f.annotations().empty());

        // The next press belongs to the current tool again.
        f.canvas->gesture({{200, 200}, {250, 250}});
        EXPECT_EQ(f.annotations().size(), 1u);
        EXPECT_EQ(received.size(), c.received ? 1u : 0u);
    }
}

TEST(AreaSelectionToolTest, EscapeDuringTheDragCallsNothing) {
    EditorFixture f;
    bool called = false;
    f.canvas->router.setTransientTool(std::make_shared<AreaSelectionTool>([&](QRectF) { called = true; }));
    f.canvas->press({10, 10});
    f.canvas->drag({100, 100});
    EXPECT_TRUE(f.canvas->escape());
    // The band is 90 x 90 and would be handed over if this release still reached the selection.
    f.canvas->release({100, 100});
    EXPECT_FALSE(called);
    EXPECT_FALSE(f.state->selectionDraft());
    EXPECT_FALSE(f.canvas->router.transientTool());
}

TEST(PanToolTest, DragsScrollFromThePressPosition) {
    EditorFixture f;
    f.canvas->mag = 2;
    f.canvas->origin = QPointF(300, 200);
    f.state->setTool(ToolKind::pan);
    f.canvas->press({500, 500});
    EXPECT_EQ(f.canvas->shownCursor, Qt::ClosedHandCursor);
    f.canvas->drag({600, 500});
    // The content follows the pointer: 100 to the right at magnification 2 lowers the origin by
    // 50.
    EXPECT_EQ(f.canvas->origin, QPointF(250, 200));
    f.canvas->drag({550, 440});
    EXPECT_EQ(f.canvas->origin, QPointF(275, 230)) << "measured from the press, not the last drag";
    f.canvas->drag({-900, 500});
    EXPECT_EQ(f.canvas->origin, QPointF(1000, 200)) << "stopped by the scroll limits";
    f.canvas->release({-900, 500});
    EXPECT_EQ(f.canvas->shownCursor, Qt::OpenHandCursor);

    f.canvas->origin.reset(); // no scroll area: nothing to pan
    f.canvas->gesture({{0, 0}, {50, 50}});
    // The fake's scrollTo would fill the origin, so an empty one shows that it was not called.
    EXPECT_FALSE(f.canvas->origin);
}
