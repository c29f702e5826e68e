/*
 * Pins how colours become hex, rgb and hsl text, how hues and percentages round, and how the
 * formats cycle and are stored by name. Inputs are channel fractions from 0 to 1, so many
 * expectations hinge on rounding.
 */
#include "Support/ColorFormat.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

using namespace ColorFormats;

namespace {
// Dividing by 255.0 keeps the fractions; integer division would turn every channel below 255 into
// 0.
RGBAColor c8(int r, int g, int b) {
    return RGBAColor(r / 255.0, g / 255.0, b / 255.0, 1);
}
} // namespace

TEST(ColorFormat, TextForms) {
    struct Case {
        RGBAColor color;
        const char* hex;
        const char* rgb;
        const char* hsl;
    };
    // Halves round up: 0.5 * 255 = 127.5 gives 128, or 80 in hex. Alpha 0.2 leaves the text
    // unchanged. The last row is almost grey: its tiny differences would give a hue near 207, but
    // 0 is expected.
    const Case cases[] = {
        {RGBAColor::black(), "#000000", "rgb(0, 0, 0)", "hsl(0, 0%, 0%)"},
        {RGBAColor::white(), "#FFFFFF", "rgb(255, 255, 255)", "hsl(0, 0%, 100%)"},
        {RGBAColor(0.5, 0.5, 0.5, 1), "#808080", "rgb(128, 128, 128)", "hsl(0, 0%, 50%)"},
        {RGBAColor::red(), "#FF3B30", "rgb(255, 59, 48)", "hsl(3, 100%, 59%)"},
        {RGBAColor(1, 0, 0.002, 1), "#FF0001", "rgb(255, 0, 1)", "hsl(0, 100%, 50%)"}, // hue 359.88 -> 0
        {RGBAColor(1, 0, 0, 0.2), "#FF0000", "rgb(255, 0, 0)", "hsl(0, 100%, 50%)"},
        {RGBAColor(0.3, 0.300005, 0.300009, 1), "#4D4D4D", "rgb(77, 77, 77)", "hsl(0, 0%, 30%)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(string(ColorFormat::hex, c.color), c.hex);
        EXPECT_EQ(string(ColorFormat::rgb, c.color), c.rgb);
        EXPECT_EQ(string(ColorFormat::hsl, c.color), c.hsl);
    }
}

TEST(ColorFormat, PaletteHues) {
    EXPECT_EQ(hsl(c8(255, 149, 0)), (HSL{35, 100, 50}));
    EXPECT_EQ(hsl(c8(255, 204, 0)), (HSL{48, 100, 50}));
    // Worked through: the spread is 199 - 52 = 147, so the hue is 120 + 60 * 37 / 147 = 135.1 and
    // the saturation 147 / 251 = 58.6%, rounded to 59.
    EXPECT_EQ(hsl(c8(52, 199, 89)), (HSL{135, 59, 49}));
    EXPECT_EQ(hsl(c8(0, 199, 190)), (HSL{177, 100, 39}));
    EXPECT_EQ(hsl(c8(0, 122, 255)), (HSL{211, 100, 50}));
    EXPECT_EQ(hsl(c8(175, 82, 222)), (HSL{280, 68, 60}));
    EXPECT_EQ(hsl(c8(255, 45, 146)), (HSL{331, 100, 59}));
}

TEST(ColorFormat, CycleAndStoredForm) {
    // A next() that returned its argument would pass this loop too; the hex to rgb check below
    // rules that out.
    for (ColorFormat f : all)
        EXPECT_EQ(next(next(next(f))), f);
    EXPECT_EQ(next(ColorFormat::hex), ColorFormat::rgb);
    EXPECT_EQ(fromString("hex"), ColorFormat::hex);
    // Stored names are case-sensitive, and an unknown one gives no value instead of a default
    // format.
    EXPECT_EQ(fromString("HEX"), std::nullopt);
    EXPECT_EQ(toString(ColorFormat::hsl), "hsl");
}
