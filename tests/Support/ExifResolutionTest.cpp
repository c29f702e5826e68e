/*
 * Checks that ExifResolution::dotsPerInch reads back what ExifResolution::block writes, and that
 * it copes with a hand-built little-endian block, with or without a unit. Damaged, headerless or
 * empty input must give no value.
 */
#include "Support/ExifResolution.h"

#include <gtest/gtest.h>

namespace {
// A little-endian block with XResolution 300/1 and the given unit.
QByteArray littleEndian(quint16 unit, bool withUnit = true) {
    QByteArray b("II*\0\x08\0\0\0", 8);
    const auto u16 = [&](quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)), u16(quint16(v >> 16)); };
    u16(withUnit ? 2 : 1);
    // The rational sits after the header, the entry count, two 12-byte entries and the
    // next-directory link: 8 + 2 + 24 + 4 = 38. Without a unit the count says one entry, but a
    // second is still written, so 38 stays right.
    u16(0x011A), u16(5), u32(1), u32(8 + 2 + 24 + 4);
    if (withUnit)
        u16(0x0128), u16(3), u32(1), u16(unit), u16(0);
    else
        u16(0x0100), u16(3), u32(1), u32(64); // image width, not a resolution
    u32(0);
    u32(300), u32(1);
    return b;
}
} // namespace

TEST(ExifResolution, ReadsResolutionInEitherByteOrder) {
    // Unit 3 counts per centimetre, so 300 becomes 300 × 2.54 = 762.
    const struct {
        const char* name;
        QByteArray block;
        std::optional<double> dpi;
    } cases[] = {
        {"written block", ExifResolution::block(144), 144},
        {"fractional", ExifResolution::block(108.5), 108.5},
        {"with Exif prefix", QByteArray("Exif\0\0", 6) + ExifResolution::block(216), 216},
        {"little endian inches", littleEndian(2), 300},
        {"no unit means inches", littleEndian(0, false), 300},
        {"centimetres", littleEndian(3), 762},
        {"unit none", littleEndian(1), std::nullopt},
        {"cut short", ExifResolution::block(144).left(40), std::nullopt},
        {"IFD offset beyond the end", QByteArray("MM\0*\0\0\xff\xff", 8), std::nullopt},
        {"no header", QByteArray("garbage"), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExifResolution::dotsPerInch(c.block), c.dpi) << c.name;
}
