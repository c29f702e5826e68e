/*
 * Checks the colour value type: its luminance, JSON form, palette and conversions to and from
 * QColor. Equality compares the channels exactly, so a conversion has to land on the same double,
 * n / 255 for an 8-bit value n, or a converted palette colour would no longer equal the original.
 */
#include "Editor/Model/RGBAColor.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

TEST(RGBAColor, LuminanceEndsAndThreshold) {
    EXPECT_EQ(RGBAColor::white().luminance(), 1.0);
    EXPECT_EQ(RGBAColor::black().luminance(), 0.0);
    EXPECT_EQ(RGBAColor(1, 1, 1, 0).luminance(), 1.0); // alpha ignored
    // 0.04045 takes the linear branch.
    EXPECT_DOUBLE_EQ(RGBAColor(0.04045, 0, 0, 1).luminance(), 0.2126 * (0.04045 / 12.92));
    // Full red gives 0.2126; the green of 59/255 adds about 0.031 and the blue of 48/255 about
    // 0.002.
    EXPECT_NEAR(RGBAColor::red().luminance(), 0.246, 0.001);
}

TEST(RGBAColor, JsonRoundTripAndStrictDecoding) {
    const QJsonObject red = RGBAColor::red().toJson();
    EXPECT_EQ(red.value("g").toDouble(), 0.23137254901960785);
    EXPECT_EQ(red.value("a").toDouble(), 1.0);
    EXPECT_EQ(RGBAColor::fromJson(red), RGBAColor::red());

    auto parse = [](const char* json) { return RGBAColor::fromJson(QJsonDocument::fromJson(json).object()); };
    // Key order does not matter, but a missing alpha gets no default and the string "1" is not
    // taken as a number.
    EXPECT_EQ(parse(R"({"a":1,"b":0,"g":0,"r":1})"), RGBAColor(1, 0, 0, 1));
    EXPECT_FALSE(parse(R"({"r":1,"g":0,"b":0})"));
    EXPECT_FALSE(parse(R"({"r":1,"g":0,"b":0,"a":"1"})"));
    EXPECT_FALSE(RGBAColor::fromJson(QJsonValue(3)));
}

TEST(RGBAColor, ExactEqualityAndPalette) {
    EXPECT_EQ(RGBAColor(255 / 255.0, 59 / 255.0, 48 / 255.0, 1), RGBAColor::red());
    EXPECT_NE(RGBAColor(1, 0.2314, 0.1882, 1), RGBAColor::red());
    const auto& p = RGBAColor::palette();
    ASSERT_EQ(p.size(), 10u);
    EXPECT_EQ(p.front(), RGBAColor::red());
    EXPECT_EQ(p[8], RGBAColor::black());
    EXPECT_EQ(p[9], RGBAColor::white());
    EXPECT_EQ(p[2].g, 0.8); // 204/255 is exactly 0.8
    // Equal colours must hash alike to work as QHash keys.
    EXPECT_EQ(qHash(RGBAColor::red()), qHash(RGBAColor(1, 59 / 255.0, 48 / 255.0, 1)));
}

TEST(RGBAColor, QColorConversions) {
    EXPECT_EQ(RGBAColor(QColor()), RGBAColor::black());
    const RGBAColor c(QColor(255, 0, 0, 255));
    EXPECT_EQ(c, RGBAColor(1, 0, 0, 1));
    EXPECT_EQ(RGBAColor::red().qColor().red(), 255);
    EXPECT_EQ(RGBAColor::red().qColor().green(), 59);
}

// A colour chosen in a picker must equal the palette colour it shows, and
// every 8-bit channel value must come back as exactly n/255.
TEST(RGBAColor, QColorConversionIsExactForEightBitValues) {
    EXPECT_EQ(RGBAColor(QColor(255, 59, 48)), RGBAColor::red());
    for (const RGBAColor& c : RGBAColor::palette()) {
        EXPECT_EQ(RGBAColor(c.qColor()), c) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(RGBAColor(QColor(qRound(c.r * 255), qRound(c.g * 255), qRound(c.b * 255))), c);
    }
    // QColor keeps 16 bits per channel and stores n as n * 257: 59 becomes 15163, and 15163 /
    // 65535 is 59 / 255 again.
    for (int n = 0; n <= 255; ++n) {
        const RGBAColor c(QColor(n, n, n, n));
        const double expected = n / 255.0;
        ASSERT_EQ(c, RGBAColor(expected, expected, expected, expected)) << n;
    }
}
