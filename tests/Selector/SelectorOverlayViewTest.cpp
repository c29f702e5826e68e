/*
 * Builds overlay views over plain grey snapshots held in memory and checks what they report: size
 * text, snapped pointer position, loupe placement and the windows clipped to the display. Frames
 * are given in global logical coordinates, while results come back in the view's own coordinates
 * or in image pixels. Pointer cases go in through setInitialCursor, and each case gets a new view
 * so no position carries over.
 */
#include "Selector/SelectorOverlayView.h"
#include "Selector/MagnifierView.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

// The image measures the frame times the scale, so a 400 by 300 frame at scale 2 gets 800 by 600
// pixels.
DisplaySnapshot display(QRectF frame, double scale) {
    DisplaySnapshot s;
    s.displayID = QStringLiteral("TEST-1");
    s.image = QImage((frame.size() * scale).toSize(), QImage::Format_RGB32);
    s.image.fill(Qt::gray);
    s.cgFrame = s.windowFrame = frame;
    return s;
}

SelectorOptions options(AppSettings::DimensionUnit unit, bool magnifier = false) {
    SelectorOptions o;
    o.unit = unit;
    o.showMagnifier = magnifier;
    return o;
}

} // namespace

TEST(SelectorOverlayView, SizeLabelInPixelsOrPoints) {
    EXPECT_EQ(SelectorOverlayView::format(120), "120");
    EXPECT_EQ(SelectorOverlayView::format(120.5), "120.5");
    // Only a whole number drops its decimal: 120.04 rounds to one place and keeps the zero.
    EXPECT_EQ(SelectorOverlayView::format(120.04), "120.0");

    struct Case {
        double scale;
        AppSettings::DimensionUnit unit;
        QRectF rect;
        const char* label;
    };
    // At scale 2 a width of 100.5 points is 201 pixels. In the third case 390 to 420 is cut at 400
    // and 290 to 320 at 300, which leaves 10 each way.
    const Case cases[] = {
        {2, AppSettings::DimensionUnit::pixels, QRectF(10, 10, 100.5, 50), "201 \u00D7 100"},
        {2, AppSettings::DimensionUnit::points, QRectF(10, 10, 100.5, 50), "100.5 \u00D7 50"},
        {1, AppSettings::DimensionUnit::pixels, QRectF(390, 290, 30, 30),
         "10 \u00D7 10"},                                                              // clipped to the image
        {1, AppSettings::DimensionUnit::pixels, QRectF(500, 500, 5, 5), "0 \u00D7 0"}, // off the image
    };
    for (const Case& c : cases) {
        SelectorOverlayView view(display(QRectF(0, 0, 400, 300), c.scale), {}, options(c.unit));
        EXPECT_EQ(view.sizeLabel(c.rect), QString::fromUtf8(c.label)) << c.label;
    }
}

TEST(SelectorOverlayView, PointerSnapsToDevicePixels) {
    struct Case {
        double scale;
        QPointF global, local;
    };
    // The frame's left edge is subtracted, then the position rounds to a device pixel: at scale 2,
    // 100.3 becomes 200.6, rounds to 201 and gives 100.5.
    const Case cases[] = {
        {1, QPointF(-1440 + 100.3, 20.6), QPointF(100, 21)},
        {2, QPointF(-1440 + 100.3, 20.6), QPointF(100.5, 20.5)},
        {2, QPointF(-1440 + 100.2, 20.74), QPointF(100, 20.5)},
    };
    for (const Case& c : cases) {
        SelectorOverlayView view(display(QRectF(-1440, 0, 400, 300), c.scale), {}, {});
        view.setInitialCursor(c.global);
        EXPECT_EQ(view.cursorPosition(), c.local) << "scale " << c.scale;
    }
    // Only a pointer on this display counts; the right and bottom edges are outside.
    for (QPointF outside : {QPointF(-1040, 10), QPointF(-1440, 300), QPointF(0, 0)}) {
        SelectorOverlayView view(display(QRectF(-1440, 0, 400, 300), 1), {}, {});
        view.setInitialCursor(outside);
        EXPECT_FALSE(view.cursorPosition()) << outside.x() << "," << outside.y();
    }
}

TEST(SelectorOverlayView, MagnifierFollowsThePointerAndStaysOnScreen) {
    struct Case {
        QPointF pointer;
        QPoint origin;
        QPoint centre;
    };
    // The loupe sits 18 from the pointer, below and right, and each axis flips on its own when it
    // would not fit. At x 900, 900 + 18 + 120 passes 1000, so it moves left to 762, while y 10
    // still fits at 28. The last case gives 861.5 and 635.5, which round up.
    const Case cases[] = {
        {QPointF(100, 100), QPoint(118, 118), QPoint(200, 200)},
        {QPointF(900, 700), QPoint(900 - 18 - 120, 700 - 18 - 146), QPoint(1800, 1400)}, // above and left
        {QPointF(900, 10), QPoint(900 - 18 - 120, 28), QPoint(1800, 20)},
        {QPointF(999.5, 799.5), QPoint(862, 636), QPoint(1999, 1599)}, // the last device pixel
    };
    for (const Case& c : cases) {
        SelectorOverlayView view(display(QRectF(0, 0, 1000, 800), 2), {},
                                 options(AppSettings::DimensionUnit::pixels, true));
        ASSERT_TRUE(view.magnifier());
        EXPECT_TRUE(view.magnifier()->isHidden());
        view.setInitialCursor(c.pointer);
        // isHidden reads the widget's own flag, so this holds although the parent view is never
        // shown; isVisible would need a shown parent.
        EXPECT_FALSE(view.magnifier()->isHidden());
        EXPECT_EQ(view.magnifier()->pos(), c.origin) << c.pointer.x();
        EXPECT_EQ(view.magnifier()->centerPixel(), c.centre) << c.pointer.x();
    }
    // No loupe in window mode.
    SelectorOptions window = options(AppSettings::DimensionUnit::pixels, true);
    // The magnifier option stays on, so the mode alone must keep the loupe hidden.
    window.mode = SelectorOptions::Mode::window;
    SelectorOverlayView view(display(QRectF(0, 0, 1000, 800), 1), {}, window);
    view.setInitialCursor(QPointF(100, 100));
    EXPECT_TRUE(view.magnifier()->isHidden());
}

TEST(SelectorOverlayView, WindowsAreClippedToTheDisplay) {
    const QList<WindowInfo> windows{
        {1, 10, QRectF(-1500, 50, 200, 100), {}}, // partly on the display at x -1440
        {2, 10, QRectF(-3000, 0, 300, 300), {}},  // on another display
        {3, 10, QRectF(-1100, 300, 50, 50), {}},  // touches the bottom edge only
        {4, 10, QRectF(-1400, 40, 40, 40), {}},
    };
    SelectorOverlayView view(display(QRectF(-1440, 0, 400, 300), 1), windows, {});
    // Window 1 spans -1500 to -1300; cutting it at -1440 leaves 140 from local x 0. The survivors
    // keep their ids and their input order.
    const QList<SelectorOverlayView::LocalWindow> want{{1, QRectF(0, 50, 140, 100)},
                                                       {4, QRectF(40, 40, 40, 40)}};
    EXPECT_EQ(view.localWindows(), want);
}
