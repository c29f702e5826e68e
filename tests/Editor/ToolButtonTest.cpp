/*
 * Checks a single tool button in isolation: its fixed size, texts and click area, and what it
 * paints when plain, hovered and selected. The painting tests render the button to an image and
 * read pixels from it, so they depend on the button's geometry. Hovering is simulated with events
 * sent straight to the widget.
 */
#include "Editor/ToolButton.h"

#include "Editor/ToolbarViewStyle.h"
#include "Editor/ToolbarTestSupport.h"

#include <QEnterEvent>

#include <gtest/gtest.h>

namespace {

// Sending the events directly makes the result independent of where the real pointer is. An enter
// must be followed by a leave to clear the hovered state.
void hover(QWidget* w, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)));
        QApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
}

QColor corner(QWidget* w) {
    // Inside the rounded background, clear of the glyph.
    return QColor::fromRgba(toolbartest::snapshot(w).pixel(4, 13));
}

} // namespace

TEST(ToolButtonTest, SizeTooltipAndClickAnywhere) {
    toolbartest::useKnownFont();
    int clicks = 0;
    ToolButton button(ToolKind::rectangle, false, [&] { ++clicks; });
    EXPECT_EQ(button.size(), QSize(27, 26));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Rectangle (R)"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Rectangle"));
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus) << "keys stay with the canvas";
    // Two points near opposite corners and one in the middle of the 27 by 26 button: the empty
    // margin has to react like the glyph.
    for (QPoint at : {QPoint(1, 1), QPoint(25, 24), QPoint(13, 13)})
        QTest::mouseClick(&button, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicks, 3);
}

TEST(ToolButtonTest, SelectionWinsOverHover) {
    ToolButton button(ToolKind::arrow, false, [] {});
    const QColor clear = corner(&button);
    EXPECT_EQ(clear.alpha(), 0);

    hover(&button, true);
    EXPECT_TRUE(button.isHovered());
    const QColor hovered = corner(&button);
    // rgb() leaves out the alpha, so the colour is compared here and the 8 percent opacity
    // separately below.
    EXPECT_EQ(hovered.rgb(), ToolbarStyle::label(&button, 1).rgb());
    EXPECT_NEAR(hovered.alphaF(), 0.08, 0.01);

    button.setSelected(true);
    EXPECT_EQ(corner(&button), ToolbarStyle::accent(&button)) << "selected and hovered: accent";
    hover(&button, false);
    EXPECT_FALSE(button.isHovered());
    EXPECT_EQ(corner(&button), ToolbarStyle::accent(&button));
}

TEST(ToolButtonTest, HighlighterGlyphIsTheYellowBar) {
    toolbartest::useKnownFont();
    struct Seen {
        double barAlpha = 0; // the most opaque marker-yellow pixel
        int white = 0;       // pixels of white letters
        int dark = 0;        // pixels of dark letters
    };
    // Paints a fresh button in the given state and sorts its pixels by colour. A pixel may match
    // none of the groups, such as the accent fill or a blended edge.
    auto look = [](bool selected) {
        ToolButton button(ToolKind::highlighter, selected, [] {});
        const QImage img = toolbartest::snapshot(&button);
        Seen seen;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = QColor::fromRgba(img.pixel(x, y));
                // Tested on the colour as painted, after any blending. The highest alpha is kept
                // because the edges of the bar can be fainter than its inside.
                if (c.redF() > 0.9 && c.greenF() > 0.75 && c.greenF() < 0.9 && c.blueF() < 0.12)
                    seen.barAlpha = std::max(seen.barAlpha, double(c.alphaF()));
                if (c.alpha() == 255 && c.redF() > 0.97 && c.greenF() > 0.97 && c.blueF() > 0.97)
                    ++seen.white;
                if (c.alpha() > 150 && c.value() < 60)
                    ++seen.dark;
            }
        return seen;
    };
    const Seen plain = look(false);
    EXPECT_NEAR(plain.barAlpha, 0.85, 0.01);
    EXPECT_EQ(plain.white, 0);
    EXPECT_GT(plain.dark, 10);
    // Selected: over the accent fill, a more opaque bar and white letters.
    const Seen selected = look(true);
    // The alpha rises from 0.85 to 1 with the selection, and the letters turn from dark to white,
    // so no dark pixel may remain.
    EXPECT_NEAR(selected.barAlpha, 1.0, 0.01);
    EXPECT_GT(selected.white, 10);
    EXPECT_EQ(selected.dark, 0);
}
