/*
 * Tests the selection controller without a window system's focus or real screenshots: displays are
 * generated images and the focus source is a fake. A test calls begin() with snapshots and a
 * completion, then plays the part of an overlay by calling the selectorViewDid... methods
 * directly. The completion writes into an Outcome, which shows how often it ran, with what result,
 * and which previous window the controller held at that moment.
 */
#include "Selector/AreaSelectorController.h"

#include "support/QtPrinting.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Reads the active window through a pointer to the fixture's field, so a test can change the
// answer after the controller has taken ownership of this object. Activations are only recorded,
// in order.
class FakeFocus : public WindowFocus {
public:
    explicit FakeFocus(std::optional<quint32>* active) : active_(active) {}
    std::optional<quint32> activeForeignWindow() override { return *active_; }
    void activate(quint32 window) override { activated.push_back(window); }
    std::vector<quint32> activated;

private:
    std::optional<quint32>* active_;
};

DisplaySnapshot display(QRectF frame, double scale) {
    DisplaySnapshot s;
    s.displayID = QStringLiteral("TEST-%1").arg(frame.x());
    s.image = QImage((frame.size() * scale).toSize(), QImage::Format_RGB32);
    // Red follows x and green follows y, so a crop taken a few pixels off compares unequal. The
    // pattern repeats every 256 pixels.
    for (int y = 0; y < s.image.height(); ++y)
        for (int x = 0; x < s.image.width(); ++x)
            s.image.setPixel(x, y, qRgb(x & 255, y & 255, 7));
    s.cgFrame = s.windowFrame = frame;
    return s;
}

struct Outcome {
    int calls = 0;
    std::optional<SelectorResult> result;
    std::optional<quint32> previousSeen;
};

class AreaSelectorControllerTest : public ::testing::Test {
protected:
    AreaSelectorControllerTest() {
        auto f = std::make_unique<FakeFocus>(&active);
        // The raw pointer is taken before the move, because the controller owns the fake from then
        // on. It stays valid as long as the controller lives.
        focus = f.get();
        controller = std::make_unique<AreaSelectorController>(std::move(f));
    }
    // The Outcome is captured by reference and must outlive the selection.
    AreaSelectorController::Completion record(Outcome& o) {
        return [this, &o](std::optional<SelectorResult> r) {
            ++o.calls;
            o.result = std::move(r);
            // Read inside the callback, since the previous window has to be in place already when
            // the completion runs.
            o.previousSeen = controller->previousApp();
        };
    }
    std::optional<quint32> active = 42;
    FakeFocus* focus = nullptr;
    std::unique_ptr<AreaSelectorController> controller;
};

} // namespace

TEST_F(AreaSelectorControllerTest, AreaOnAnOffsetDisplayBecomesGlobal) {
    Outcome o;
    const DisplaySnapshot left = display(QRectF(-1440, 0, 400, 300), 2);
    controller->begin({display(QRectF(0, 0, 300, 200), 1), left}, {}, {}, record(o));
    ASSERT_EQ(controller->windows().size(), 2);
    SelectorOverlayView* second = controller->windows()[1];
    controller->selectorViewDidSelect(second, QRectF(10, 20, 30.5, 40));
    ASSERT_EQ(o.calls, 1);
    ASSERT_TRUE(o.result && o.result->asArea());
    const SelectorResult::Area& area = *o.result->asArea();
    // The view's rectangle is local to its display: x is -1440 + 10 = -1430, while y stays 20
    // because the display starts at 0.
    EXPECT_EQ(area.globalRect, QRectF(-1430, 20, 30.5, 40));
    EXPECT_EQ(area.image.scale, 2);
    // Scale 2 doubles every value of the local rectangle: 10, 20, 30.5, 40 becomes 20, 40, 61, 80.
    EXPECT_EQ(area.image.image, left.image.copy(20, 40, 61, 80));
    EXPECT_FALSE(controller->isSelecting());
    // Late calls from an overlay of the ended selection change nothing.
    controller->selectorViewDidCancel(second);
    EXPECT_EQ(o.calls, 1);
}

TEST_F(AreaSelectorControllerTest, EachEndingCallsTheCompletionOnce) {
    struct Case {
        const char* name;
        std::function<void(AreaSelectorController&, SelectorOverlayView*)> end;
        bool area;
        std::optional<quint32> window;
    };
    // The last case is 0.4 wide at scale 1, less than one pixel, so it ends like a cancel, with no
    // result.
    const Case cases[] = {
        {"cancel", [](auto& c, auto* v) { c.selectorViewDidCancel(v); }, false, std::nullopt},
        {"window", [](auto& c, auto* v) { c.selectorViewDidPickWindow(v, 77); }, false, 77},
        {"under a pixel", [](auto& c, auto* v) { c.selectorViewDidSelect(v, QRectF(5, 5, 0.4, 9)); }, false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        Outcome o;
        controller->begin({display(QRectF(0, 0, 300, 200), 1)}, {}, {}, record(o));
        c.end(*controller, controller->windows().first());
        // Ending again after the selection is over must not run the completion a second time,
        // whatever view is passed.
        c.end(*controller, nullptr);
        EXPECT_EQ(o.calls, 1) << c.name;
        EXPECT_EQ(o.result.has_value(), c.window.has_value()) << c.name;
        if (c.window) {
            ASSERT_TRUE(o.result->asWindow()) << c.name;
            EXPECT_EQ(o.result->asWindow()->id, *c.window) << c.name;
        }
        EXPECT_FALSE(controller->isSelecting()) << c.name;
    }
}

TEST_F(AreaSelectorControllerTest, PreviousWindowBelongsToTheCallThatStarted) {
    Outcome first;
    controller->begin({display(QRectF(0, 0, 300, 200), 1)}, {}, {}, record(first));
    EXPECT_EQ(controller->previousApp(), 42u);

    // A second call while one runs is answered at once with nothing, and sees no
    // window to give focus back to; the running selection keeps its own.
    active = 7;
    Outcome refused;
    controller->begin({display(QRectF(0, 0, 300, 200), 1)}, {}, {}, record(refused));
    EXPECT_EQ(refused.calls, 1);
    EXPECT_FALSE(refused.result);
    EXPECT_FALSE(refused.previousSeen);
    EXPECT_EQ(controller->previousApp(), 42u);

    controller->selectorViewDidCancel(controller->windows().first());
    EXPECT_EQ(first.previousSeen, 42u);
    controller->activatePreviousApp();
    // The active window is 7 by now, but focus goes to 42, the one noted when the selection began.
    EXPECT_EQ(focus->activated, std::vector<quint32>{42});

    // A call without snapshots starts nothing and forgets the earlier window,
    // so a later cancel cannot bring a stale one forward.
    Outcome empty;
    controller->begin({}, {}, {}, record(empty));
    EXPECT_EQ(empty.calls, 1);
    EXPECT_FALSE(empty.previousSeen);
    EXPECT_FALSE(controller->previousApp());
    controller->activatePreviousApp();
    // The count stays at the one activation from before: with no window remembered, the call does
    // nothing.
    EXPECT_EQ(focus->activated.size(), 1u);

    // Our own window in front: nothing to go back to.
    active.reset();
    Outcome own;
    controller->begin({display(QRectF(0, 0, 300, 200), 1)}, {}, {}, record(own));
    EXPECT_FALSE(controller->previousApp());
    controller->selectorViewDidCancel(controller->windows().first());
}

TEST_F(AreaSelectorControllerTest, FirstPaintIsReported) {
    Outcome o;
    // Negative means not reported yet, as a reported time of 0 ms is valid too.
    double shown = -1;
    QObject::connect(controller.get(), &AreaSelectorController::overlayShown, [&](double ms) { shown = ms; });
    controller->begin({display(QRectF(0, 0, 300, 200), 1), display(QRectF(300, 0, 300, 200), 1)}, {}, {},
                      record(o));
    // One report covers both displays, so by then each overlay must have painted, not just the
    // first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown >= 0; }, 3000));
    for (SelectorOverlayView* v : controller->windows())
        EXPECT_TRUE(v->hasPainted());
    controller->selectorViewDidCancel(controller->windows().first());
}
