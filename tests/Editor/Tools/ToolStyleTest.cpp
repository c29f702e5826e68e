/*
 * Checks a tool's style on its way through JSON, to a drawing and back from it. Reading replaces
 * unusable values one by one and keeps a size step as it is, even out of range; the step is
 * clamped when a size is taken from the table of the annotation kind. Applying a style multiplies
 * that size by the scale, and reading it back divides by the scale and takes the nearest step.
 * Both depend on the kind, which decides the fields that count.
 */
#include "Editor/Tools/ToolStyle.h"

#include "Editor/Tools/ToolKind.h"
#include "support/QtPrinting.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The style-bearing fields of an annotation record.
struct Drawing {
    // ToolStyle::applied and ToolStyle::of accept this local type, so they work by field name:
    // renaming a field here or in the style code breaks the build.
    AnnotationKind kind = AnnotationKind::rectangle;
    RGBAColor color = RGBAColor::black();
    double lineWidth = 1;
    double fontSize = 0;
    bool hasBackground = false;
    // Empty means that nothing was recorded. It reads back as not rounded, but equality tells it
    // from false.
    std::optional<bool> rounded;
    friend bool operator==(const Drawing&, const Drawing&) = default;
};

std::optional<ToolStyle> read(const char* json) {
    // QJsonDocument takes an array or an object at the top level. The array around the text lets a
    // bare 3 or null through as a value as well.
    return ToolStyle::fromJson(QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0));
}

const RGBAColor blue(0, 0, 1, 1);

} // namespace

TEST(ToolStyle, ReadingIsTolerantKeyByKey) {
    struct Case {
        const char* json;
        ToolStyle expected;
    };
    // A boolean "filled" wins, even when false; otherwise "textBackground" is used. A colour
    // without "a" is rejected as a whole and becomes red. "sizeIndex" must be a whole number: 9
    // and -2.0 are kept unclamped, while 2.5 and "2" give the default of 1. The number 1 is not
    // accepted for "rounded".
    const Case cases[] = {
        {R"({})", ToolStyle{}},
        {R"({"color": {"r": 0, "g": 0, "b": 1, "a": 1}, "textBackground": true})",
         ToolStyle{blue, 1, true, false}},
        {R"({"filled": "yes", "textBackground": true})", ToolStyle{RGBAColor::red(), 1, true, false}},
        {R"({"filled": false, "textBackground": true})", ToolStyle{RGBAColor::red(), 1, false, false}},
        {R"({"color": {"r": 0, "g": 0, "b": 1}, "sizeIndex": 3, "rounded": true})",
         ToolStyle{RGBAColor::red(), 3, false, true}},
        {R"({"sizeIndex": 9, "rounded": 1})", ToolStyle{RGBAColor::red(), 9, false, false}},
        {R"({"sizeIndex": -2.0})", ToolStyle{RGBAColor::red(), -2, false, false}},
        {R"({"sizeIndex": 2.5, "filled": null})", ToolStyle{}},
        {R"({"sizeIndex": "2"})", ToolStyle{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto style = read(c.json);
        ASSERT_TRUE(style.has_value());
        EXPECT_EQ(*style, c.expected);
    }
    // An empty object is a style with all defaults, but a value that is no object gives no style
    // at all.
    for (const char* notObject : {"[1]", "3", "\"rectangle\"", "null"})
        EXPECT_FALSE(read(notObject).has_value()) << notObject;
}

TEST(ToolStyle, WritesTheFourKeysOnly) {
    // The style comes from the "textBackground" key and must be written as "filled", so reading
    // and saving moves a record to the current key.
    const ToolStyle style = *read(R"({"color": {"r": 0, "g": 0, "b": 1, "a": 1}, "textBackground": true})");
    const auto o = style.toJson();
    ASSERT_TRUE(o.has_value());
    // QJsonObject returns its keys sorted, hence the alphabetical list.
    EXPECT_EQ(o->keys(), (QStringList{"color", "filled", "rounded", "sizeIndex"}));
    EXPECT_EQ(o->value("color").toObject(), blue.toJson());
    EXPECT_EQ(o->value("sizeIndex").toInt(), 1);
    EXPECT_TRUE(o->value("filled").toBool());
    EXPECT_EQ(ToolStyle::fromJson(*o), style);
    // JSON has no NaN, so a colour that cannot be written makes the whole result empty.
    EXPECT_FALSE((ToolStyle{RGBAColor(0, 0, std::nan(""), 1), 1, false, false}).toJson().has_value());
}

TEST(ToolStyle, SizeTablesAndClamping) {
    using K = AnnotationKind;
    EXPECT_EQ(ToolStyle::sizes(K::arrow), (ToolStyle::SizeTable{2, 3.5, 5, 8, 12}));
    EXPECT_EQ(ToolStyle::sizes(K::text), (ToolStyle::SizeTable{13, 17, 22, 30, 42}));
    EXPECT_EQ(ToolStyle::sizes(K::highlighter), (ToolStyle::SizeTable{12, 16, 20, 26, 34}));
    EXPECT_EQ(ToolStyle::sizes(K::counter), (ToolStyle::SizeTable{10, 13, 16, 20, 26}));
    EXPECT_EQ(ToolStyle::sizes(K::blur), (ToolStyle::SizeTable{3, 5, 8, 12, 18}));
    EXPECT_EQ(ToolStyle::sizes(K::pixelate), (ToolStyle::SizeTable{4, 6, 9, 13, 18}));
    // These kinds have no steps, and neither does a missing kind.
    for (auto none : {std::optional(K::ruler), std::optional(K::erase), std::optional(K::spotlight),
                      std::optional(K::image), std::optional<K>()})
        EXPECT_FALSE(ToolStyle::sizes(none).has_value());

    struct Case {
        int sizeIndex;
        K kind;
        double scale;
        double size;
    };
    // The step is clamped to 0 to 4 and the table value is multiplied by the scale: step 9 of a
    // rectangle becomes 4 and gives 12 * 2 = 24, step 2 of a text gives 22 * 1.5 = 33. A kind
    // without a table gets 2 * scale whatever the step, so a spotlight at scale 3 gives 6. The
    // INT_MAX and INT_MIN rows check that extreme steps are clamped too.
    const Case cases[] = {
        {9, K::rectangle, 2, 24}, {-3, K::rectangle, 2, 4},  {2, K::text, 1.5, 33},
        {4, K::counter, 1, 26},   {1, K::ruler, 2, 4},       {-7, K::spotlight, 3, 6},
        {0, K::pixelate, 2, 8},   {INT_MAX, K::blur, 1, 18}, {INT_MIN, K::pencil, 1, 2},
    };
    for (const Case& c : cases) {
        ToolStyle style;
        style.sizeIndex = c.sizeIndex;
        EXPECT_DOUBLE_EQ(style.size(c.kind, c.scale), c.size)
            << AnnotationKinds::toString(c.kind).toStdString();
    }
}

TEST(ToolStyle, AppliedChangesOnlyWhatTheKindUses) {
    const ToolStyle style{blue, 4, true, true};
    const double scale = 2;
    using K = AnnotationKind;
    struct Case {
        K kind;
        bool color;
        std::optional<double> lineWidth;
        std::optional<double> fontSize;
        bool background;
        bool rounded;
    };
    // Step 4 at scale 2 gives 12 * 2 = 24 for lines, 42 * 2 = 84 for text, 26 * 2 = 52 for
    // counters and 18 * 2 = 36 for blur and pixelate. The highlighter takes the colour alone
    // although it has a size table.
    const Case cases[] = {
        {K::rectangle, true, 24, {}, true, true},    {K::ellipse, true, 24, {}, true, false},
        {K::line, true, 24, {}, false, false},       {K::arrow, true, 24, {}, false, false},
        {K::pencil, true, 24, {}, false, false},     {K::text, true, {}, 84, true, false},
        {K::counter, true, {}, 52, false, false},    {K::highlighter, true, {}, {}, false, false},
        {K::ruler, true, {}, {}, false, false},      {K::blur, false, 36, {}, false, false},
        {K::pixelate, false, 36, {}, false, false},  {K::erase, false, {}, {}, false, false},
        {K::spotlight, false, {}, {}, false, false}, {K::image, false, {}, {}, false, false},
    };
    // One row per annotation kind, so a new kind fails here until its row is added.
    ASSERT_EQ(std::size(cases), AnnotationKinds::all.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(AnnotationKinds::toString(c.kind).toStdString());
        Drawing before;
        before.kind = c.kind;
        // 7 and 11 are not among the sizes expected above, so a field that should have been left
        // alone shows up when it is overwritten.
        before.lineWidth = 7;
        before.fontSize = 11;
        Drawing expected = before;
        if (c.color)
            expected.color = blue;
        if (c.lineWidth)
            expected.lineWidth = *c.lineWidth;
        if (c.fontSize)
            expected.fontSize = *c.fontSize;
        expected.hasBackground = c.background;
        // For other kinds the field must stay empty, not become false, although the style is
        // rounded.
        if (c.rounded)
            expected.rounded = true;
        EXPECT_EQ(style.applied(before, scale), expected);
    }
    // Applying an unfilled, square style clears both on a rectangle.
    Drawing filled{AnnotationKind::rectangle, blue, 3, 0, true, true};
    EXPECT_EQ(ToolStyle{}.applied(filled, 1).rounded, std::optional(false));
    EXPECT_FALSE(ToolStyle{}.applied(filled, 1).hasBackground);
}

TEST(ToolStyle, ReadBackFromAnAnnotation) {
    using K = AnnotationKind;
    struct Case {
        K kind;
        double lineWidth;
        double fontSize;
        double scale;
        int sizeIndex;
    };
    // Text and counters are read from the font size, other kinds with a table from the line width:
    // 44 / 2 = 22 is step 2 of a text. Sizes beyond the table go to its nearest end, so 100 gives
    // 4 and 0 gives 0. Kinds without a table give step 1 whatever their width.
    const Case cases[] = {
        {K::rectangle, 8.5, 0, 2, 1}, // 4.25 lies halfway between 3.5 and 5: the lower step
        {K::rectangle, 8.5, 0, 1, 3}, {K::rectangle, 100, 0, 1, 4}, {K::arrow, 0, 0, 1, 0},
        {K::text, 2, 44, 2, 2},       {K::counter, 0, 40, 2, 3},    {K::highlighter, 32, 0, 2, 1},
        {K::blur, 36, 0, 2, 4},       {K::pixelate, 9, 0, 1, 2},    {K::ruler, 30, 30, 1, 1},
        {K::erase, 0.5, 0, 1, 1},     {K::spotlight, 99, 0, 1, 1},  {K::image, 2, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AnnotationKinds::toString(c.kind).toStdString());
        // Colour and background are read back for all kinds, even those that applying a style
        // leaves unchanged, such as an image.
        const Drawing d{c.kind, blue, c.lineWidth, c.fontSize, true, std::nullopt};
        EXPECT_EQ(ToolStyle::of(d, c.scale), (ToolStyle{blue, c.sizeIndex, true, false}));
    }
    const Drawing rounded{K::rectangle, blue, 5, 0, false, true};
    EXPECT_EQ(ToolStyle::of(rounded, 1), (ToolStyle{blue, 2, false, true}));
}

TEST(ToolStyle, AppliedThenReadBackKeepsTheStyle) {
    for (ToolKind tool : ToolKinds::all) {
        // Tools that draw nothing have an empty kind, which has to be tested before it is
        // dereferenced.
        const auto kind = ToolKinds::annotationKind(tool);
        // The highlighter's band height is set while drawing, not by its style.
        if (!kind || !ToolStyle::sizes(*kind) || *kind == AnnotationKind::highlighter)
            continue;
        for (int step = 0; step < 5; ++step) {
            const ToolStyle style{blue, step, false, false};
            Drawing d;
            // Set before applying, because the kind selects both the size table and the field that
            // receives the size.
            d.kind = *kind;
            EXPECT_EQ(ToolStyle::of(style.applied(d, 1.5), 1.5).sizeIndex, step)
                << ToolKinds::toString(tool).toStdString();
        }
    }
}
