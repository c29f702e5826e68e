#include "Platform/X11Connection.h"
#include "Platform/X11SyntheticInput.h"
#include "support/QtPrinting.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(X11SyntheticInput, PointerRoundTrip) {
    ASSERT_TRUE(X11Connection::available());
    X11SyntheticInput input;
    for (const QPointF p : {QPointF(123, 77), QPointF(0, 0), QPointF(1500, 900)}) {
        input.warpPointer(p);
        EXPECT_TRUE(QTest::qWaitFor([&] { return input.pointerPosition() == p; }, 2000))
            << p.x() << "," << p.y();
    }
}

// Notches land on the window under the point, wherever the pointer is:
// negative ones towards the end of the page, positive ones back; one notch
// moves a Qt scroll area 3 lines. The pointer stays put.
TEST(X11SyntheticInput, WheelNotchesScrollTheWindowUnderThePointer) {
    X11SyntheticInput input;
    QScrollArea area;
    area.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    auto* content = new QLabel;
    content->setFixedSize(200, 2000);
    area.setWidget(content);
    area.setGeometry(300, 300, 220, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    input.warpPointer(QPointF(40, 40));
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.pointerPosition() == QPointF(40, 40); }, 2000));
    QScrollBar* bar = area.verticalScrollBar();
    const int notch = 3 * bar->singleStep();

    struct Case {
        int notches;
        int value;
    };
    for (const Case& c : {Case{-2, 2 * notch}, Case{1, notch}, Case{-3, 4 * notch}}) {
        SCOPED_TRACE(c.notches);
        ASSERT_TRUE(input.scrollWheel(c.notches, QPointF(400, 400)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == c.value; }, 2000)) << bar->value();
        EXPECT_EQ(input.pointerPosition(), QPointF(40, 40));
    }
    EXPECT_FALSE(input.scrollWheel(0, QPointF(400, 400)));
}

} // namespace
