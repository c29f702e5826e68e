/*
 * Checks what is tied to a tool: its name, title, symbol, shortcut key, the annotation kind it
 * draws, its tooltip, its default style and its place in the groups. Names, keys and annotation
 * kinds are also looked up in reverse, and the round trip must end at the same tool. The functions
 * are called without any object or setup, so the tests do not depend on one another.
 */
#include "Editor/Tools/ToolKind.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

TEST(ToolKind, AttributesFollowTheCaseTable) {
    struct Row {
        ToolKind tool;
        const char* name;
        const char* title;
        const char* symbol;
        char key;
        // Empty for the tools that draw no annotation: select, pan and crop.
        std::optional<AnnotationKind> draws;
    };
    using K = AnnotationKind;
    // The rows stand in the order of ToolKinds::all, because the loop compares them by index. A
    // new tool needs its row at the same position, not just at the end.
    const Row rows[] = {
        {ToolKind::select, "select", "Select and Move", "cursorarrow", 'v', std::nullopt},
        {ToolKind::pan, "pan", "Pan", "hand.raised", 'h', std::nullopt},
        {ToolKind::arrow, "arrow", "Arrow", "arrow.up.right", 'a', K::arrow},
        {ToolKind::rectangle, "rectangle", "Rectangle", "rectangle", 'r', K::rectangle},
        {ToolKind::ellipse, "ellipse", "Ellipse", "circle", 'o', K::ellipse},
        {ToolKind::line, "line", "Line", "line.diagonal", 'l', K::line},
        {ToolKind::pencil, "pencil", "Pencil", "pencil.and.scribble", 'p', K::pencil},
        {ToolKind::text, "text", "Text", "textformat", 't', K::text},
        {ToolKind::highlighter, "highlighter", "Highlighter", "highlighter", 'i', K::highlighter},
        {ToolKind::counter, "counter", "Counter", "1.circle", 'n', K::counter},
        {ToolKind::blur, "blur", "Blur", "drop", 'b', K::blur},
        {ToolKind::pixelate, "pixelate", "Pixelate", "checkerboard.rectangle", 'x', K::pixelate},
        {ToolKind::erase, "erase", "Smart Erase", "eraser", 'e', K::erase},
        {ToolKind::spotlight, "spotlight", "Spotlight", "light.max", 'f', K::spotlight},
        {ToolKind::ruler, "ruler", "Ruler", "ruler", 'm', K::ruler},
        {ToolKind::crop, "crop", "Crop", "crop", 'c', std::nullopt},
    };
    // Equal lengths make the shared index valid for both lists, and a tool without a row fails
    // here.
    ASSERT_EQ(std::size(rows), ToolKinds::all.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ToolKinds::all[i], r.tool);
        EXPECT_EQ(ToolKinds::toString(r.tool), r.name);
        EXPECT_EQ(ToolKinds::fromString(r.name), r.tool);
        EXPECT_EQ(ToolKinds::title(r.tool), r.title);
        EXPECT_EQ(ToolKinds::symbol(r.tool), r.symbol);
        EXPECT_EQ(ToolKinds::key(r.tool), QChar(r.key));
        // The way back from the key also proves that no two tools share a letter, since one of
        // them would then come back as the other.
        EXPECT_EQ(ToolKinds::fromKey(QChar(r.key)), r.tool);
        EXPECT_EQ(ToolKinds::annotationKind(r.tool), r.draws);
        // Without a kind there is nothing to look up, and dereferencing the empty optional would
        // be undefined.
        if (r.draws) {
            EXPECT_EQ(ToolKinds::forAnnotationKind(*r.draws), r.tool);
        }
    }
}

TEST(ToolKind, LookupsThatFindNothing) {
    // No tool draws an image, and this lookup has no empty result: it falls back to select, while
    // the key and name lookups return an empty optional.
    EXPECT_EQ(ToolKinds::forAnnotationKind(AnnotationKind::image), ToolKind::select);
    EXPECT_FALSE(ToolKinds::fromKey(QChar('z')).has_value());
    // Keys match in lower case only: 'r' finds the rectangle tool, 'R' finds nothing, so a caller
    // has to lower the letter first.
    EXPECT_FALSE(ToolKinds::fromKey(QChar('R')).has_value());
    // Names must match exactly, with neither case folding nor trimming.
    EXPECT_FALSE(ToolKinds::fromString("Crop").has_value());
    EXPECT_FALSE(ToolKinds::fromString(" crop").has_value());
}

TEST(ToolKind, Tooltips) {
    // The tooltip is the title with the key in upper case, although the key itself is stored as
    // 'r'. Select is the tool here with a sentence added after that.
    EXPECT_EQ(ToolKinds::tooltip(ToolKind::rectangle), "Rectangle (R)");
    EXPECT_EQ(ToolKinds::tooltip(ToolKind::erase), "Smart Erase (E)");
    EXPECT_EQ(ToolKinds::tooltip(ToolKind::select),
              QString::fromUtf8(
                  "Select and Move (V) \u2014 move, resize, restyle or delete what you drew. With any "
                  "tool, clicking a drawing selects it too."));
}

TEST(ToolKind, DefaultStylesAndGroups) {
    // Turns channels of 0 to 255 into the 0 to 1 range of RGBAColor, with full opacity: 255
    // becomes 1 and 59 about 0.231.
    auto rgb = [](int r, int g, int b) { return RGBAColor(r / 255.0, g / 255.0, b / 255.0, 1); };
    for (ToolKind tool : ToolKinds::all) {
        const ToolStyle style = ToolKinds::defaultStyle(tool);
        SCOPED_TRACE(ToolKinds::toString(tool).toStdString());
        EXPECT_FALSE(style.filled);
        EXPECT_FALSE(style.rounded);
        switch (tool) {
        case ToolKind::highlighter:
            // The fields are colour, size step, filled and rounded, in this order.
            EXPECT_EQ(style, (ToolStyle{rgb(255, 214, 10), 1, false, false}));
            break;
        case ToolKind::ruler:
            EXPECT_EQ(style, (ToolStyle{rgb(0, 199, 190), 1, false, false}));
            break;
        case ToolKind::blur:
        case ToolKind::pixelate:
            // These two start one size step higher than the other tools, at step 2 instead of 1.
            EXPECT_EQ(style, (ToolStyle{rgb(255, 59, 48), 2, false, false}));
            break;
        default:
            EXPECT_EQ(style, (ToolStyle{rgb(255, 59, 48), 1, false, false}));
        }
    }
    using T = ToolKind;
    // The order of the groups and of the tools within them counts. Pan is in no group, so the
    // groups hold 15 of the 16 tools, and code that needs all of them must use ToolKinds::all.
    const std::vector<std::vector<ToolKind>> expected{
        {T::select},
        {T::arrow, T::rectangle, T::ellipse, T::line, T::pencil, T::text, T::highlighter, T::counter},
        {T::blur, T::pixelate, T::erase, T::spotlight},
        {T::ruler, T::crop}};
    EXPECT_EQ(ToolKinds::groups(), expected);
}
