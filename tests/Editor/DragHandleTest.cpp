/*
 * Checks the toolbar's drag handle without a real drag: the size of its drag image, its look under
 * the pointer, and when it asks for a file. The two callbacks passed to it are a file maker and an
 * end notice, and the last test counts their calls.
 */
#include "Editor/DragHandle.h"

#include "Editor/ToolbarTestSupport.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

TEST(DragHandleTest, DragImageSize) {
    // The width becomes 120 and the height follows the proportions: 500 * 120 / 2000 is 30. A tall
    // image may exceed 120 in height, and an empty size falls back to a square.
    EXPECT_EQ(DragHandle::dragImageSize(QSize(2000, 500)), QSizeF(120, 30));
    EXPECT_EQ(DragHandle::dragImageSize(QSize(500, 1000)), QSizeF(120, 240));
    EXPECT_EQ(DragHandle::dragImageSize(QSize(0, 0)), QSizeF(120, 120));
}

TEST(DragHandleTest, LookAndNames) {
    DragHandle handle({}, {});
    EXPECT_EQ(handle.size(), QSize(28, 26));
    EXPECT_EQ(handle.toolTip(), QStringLiteral("Drag the image into another app"));
    EXPECT_EQ(handle.accessibleName(), QStringLiteral("Drag image"));
    EXPECT_EQ(handle.cursor().shape(), Qt::OpenHandCursor);

    // Takes a fresh snapshot on each call, so it shows the current hover state.
    auto corner = [&] {
        return QColor::fromRgba(toolbartest::snapshot(&handle).pixel(3, 13));
    };
    EXPECT_EQ(corner().alpha(), 0);
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(&handle, &enter);
    EXPECT_TRUE(handle.isHovered());
    // Alpha is stored in 8 bits, so 0.08 comes back as about 20 / 255; the tolerance allows for
    // that.
    EXPECT_NEAR(corner().alphaF(), 0.08, 0.01);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&handle, &leave);
    EXPECT_FALSE(handle.isHovered());
    EXPECT_EQ(corner().alpha(), 0);
}

TEST(DragHandleTest, AClickWithoutMovementMakesNoFile) {
    int made = 0;
    std::vector<bool> ends;
    DragHandle handle(
        [&]() -> std::optional<QUrl> {
            ++made;
            return std::nullopt;
        },
        [&](bool dropped) { ends.push_back(dropped); });
    QTest::mouseClick(&handle, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(made, 0);
    // Moving with the button held asks for the file; none, so no drag starts.
    QTest::mousePress(&handle, Qt::LeftButton, {}, QPoint(5, 5));
    // The pointer travels 20 px across and 15 down, well past Qt's default drag distance of 10.
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 20), QPointF(25, 20), handle.mapToGlobal(QPointF(25, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&handle, &move);
    QTest::mouseRelease(&handle, Qt::LeftButton, {}, QPoint(25, 20));
    // One call in total: the plain click before added none.
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(ends.empty()) << "no drag, no end";
}
