/*
 * Checks the colour readout against the editor state it is built on. The tests change the state's
 * format or hover position, or click the view, and then compare the view's text, size and colour
 * chip with what the state holds. The format also travels on to the settings, from which a
 * reopened editor takes it.
 */
#include "Editor/PixelColorView.h"

#include "Editor/ToolbarTestSupport.h"
#include "support/QtPrinting.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace toolbartest;

namespace {

// The left half is #FF3B30 and the right half, from x = 20, is #007AFF. The temporary painter is
// gone at the end of its statement, before the image is returned.
QImage twoColours() {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(255, 59, 48));
    QPainter(&image).fillRect(QRect(20, 0, 20, 20), QColor(0, 122, 255));
    return image;
}

} // namespace

TEST(PixelColorViewTest, PlaceholderPerFormatAndBoxWidth) {
    EditorFixture editor;
    PixelColorView view(*editor.state);
    EXPECT_EQ(view.toolTip(),
              QStringLiteral("Color under the pointer \u2014 Tab copies it, click changes the format"));
    struct Case {
        ColorFormat format;
        QString placeholder;
        int box;
    };
    const Case cases[] = {{ColorFormat::hex, QStringLiteral("#\u2014\u2014\u2014\u2014\u2014\u2014"), 58},
                          {ColorFormat::rgb, QStringLiteral("rgb(\u2014)"), 124},
                          {ColorFormat::hsl, QStringLiteral("hsl(\u2014)"), 124}};
    for (const Case& c : cases) {
        editor.state->setColorFormat(c.format);
        EXPECT_EQ(view.displayText(), c.placeholder);
        EXPECT_EQ(view.textBoxWidth(), c.box);
        // Beside the text box the view takes 18 pixels, so the width goes from 76 for hex to 142
        // for the longer formats.
        EXPECT_EQ(view.sizeHint().width(), 12 + 6 + c.box);
    }
}

TEST(PixelColorViewTest, ClicksCycleTheFormatAndRememberIt) {
    EditorFixture editor;
    // Sets the start of the cycle explicitly; the expected order below holds only from hex.
    editor.state->setColorFormat(ColorFormat::hex);
    PixelColorView view(*editor.state);
    const ColorFormat expected[] = {ColorFormat::rgb, ColorFormat::hsl, ColorFormat::hex};
    for (ColorFormat next : expected) {
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_EQ(editor.state->colorFormat(), next);
        EXPECT_EQ(editor.settings.settings().colorFormat, next) << "the next editor opens with it";
    }
    // The clicks ended on hex, so finding rgb after reopening shows that a format set without a
    // click is remembered too.
    editor.state->setColorFormat(ColorFormat::rgb);
    editor.reopen();
    EXPECT_EQ(editor.state->colorFormat(), ColorFormat::rgb);
}

// The readout shows exactly the text the canvas's Tab copies.
TEST(PixelColorViewTest, ShowsTheTextThatIsCopied) {
    EditorFixture editor(QSize(), 1, {}, std::nullopt, twoColours());
    PixelColorView view(*editor.state);
    struct Case {
        QPointF at;
        ColorFormat format;
        const char* text;
    };
    // For (255, 59, 48) the hue is 60 * (59 - 48) / (255 - 48) = 3.19, shown as 3, and the
    // lightness (255 + 48) / 510 = 0.594, shown as 59%.
    const Case cases[] = {{{5, 5}, ColorFormat::hex, "#FF3B30"},
                          {{25, 5}, ColorFormat::hex, "#007AFF"},
                          {{25, 5}, ColorFormat::rgb, "rgb(0, 122, 255)"},
                          {{5, 5}, ColorFormat::hsl, "hsl(3, 100%, 59%)"}};
    for (const Case& c : cases) {
        editor.state->setColorFormat(c.format);
        editor.state->updateHover(c.at);
        EXPECT_EQ(view.displayText(), QString::fromLatin1(c.text));
        EXPECT_EQ(editor.state->hoverColorString(), view.displayText());
    }
    // With the pointer gone the placeholder returns, in hsl because the last case left that format
    // set.
    editor.state->updateHover(std::nullopt);
    EXPECT_EQ(view.displayText(), QStringLiteral("hsl(\u2014)"));
}

TEST(PixelColorViewTest, ChipShowsTheColourOrStaysClear) {
    EditorFixture editor(QSize(), 1, {}, std::nullopt, twoColours());
    PixelColorView view(*editor.state);
    view.resize(view.sizeHint());
    auto chipMiddle = [&] {
        // The point is the middle of the 12 pixels at the left edge once the view has its hinted
        // size. fromRgba keeps the alpha, which the plain QColor constructor for a QRgb would
        // drop, and the first check depends on it.
        return QColor::fromRgba(snapshot(&view).pixel(6, 11));
    };
    EXPECT_EQ(chipMiddle().alpha(), 0);
    editor.state->updateHover(QPointF(25, 5));
    EXPECT_EQ(chipMiddle(), QColor(0, 122, 255));
}
