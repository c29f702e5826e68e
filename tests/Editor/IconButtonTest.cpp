/*
 * Renders the button into an image and reads pixels to check which part each state colours: being
 * on recolours the glyph, hovering fills the background, and both can hold at once. The glyph is
 * judged by its most opaque pixel, the background by one pixel outside it. A single button goes
 * through the states in order, so the later checks depend on the on and hover states set before
 * them.
 */
#include "Editor/IconButton.h"

#include "Editor/ToolbarViewStyle.h"
#include "Editor/ToolbarTestSupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QImage look(IconButton& b) {
    return toolbartest::snapshot(&b);
}

// The most opaque colour of the glyph's pixels.
QColor glyphColor(const QImage& img) {
    QColor best(Qt::transparent);
    // The scanned area is 16 x 16 and centred in the 28 x 26 button: (28 - 16) / 2 = 6 and (26 -
    // 16) / 2 = 5.
    for (int y = 5; y < 21; ++y)
        for (int x = 6; x < 22; ++x) {
            const QColor c = QColor::fromRgba(img.pixel(x, y));
            if (c.alpha() > best.alpha())
                best = c;
        }
    return best;
}

} // namespace

TEST(IconButtonTest, OnTintsTheGlyphOnlyAndHoverTheBackground) {
    int clicks = 0;
    IconButton button(QStringLiteral("pin"), QStringLiteral("Pin to Screen"), [&] { ++clicks; });
    EXPECT_EQ(button.size(), QSize(28, 26));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Pin to Screen"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Pin to Screen"));

    EXPECT_EQ(glyphColor(look(button)).rgb(), ToolbarStyle::label(&button, 1).rgb());
    // x = 2 lies left of the glyph area, so this pixel shows the background alone.
    EXPECT_EQ(QColor::fromRgba(look(button).pixel(2, 13)).alpha(), 0);

    button.setOn(true);
    const QImage on = look(button);
    EXPECT_EQ(glyphColor(on).rgb(), ToolbarStyle::accent(&button).rgb());
    EXPECT_EQ(QColor::fromRgba(on.pixel(2, 13)).alpha(), 0) << "on never changes the background";

    // Sent by hand, so hovering does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(&button, &enter);
    const QImage onHovered = look(button);
    EXPECT_EQ(glyphColor(onHovered).rgb(), ToolbarStyle::accent(&button).rgb());
    EXPECT_NEAR(QColor::fromRgba(onHovered.pixel(2, 13)).alphaF(), 0.08, 0.01);

    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 1) << "the margin outside the glyph clicks too";
}
