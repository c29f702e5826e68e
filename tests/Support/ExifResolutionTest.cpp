#include "Support/ExifResolution.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ExifResolutionTest, BlockRoundTrips) {
    for (double dpi : {72.0, 144.0, 90.0, 108.0, 216.0}) {
        const auto read = ExifResolution::dotsPerInch(ExifResolution::block(dpi));
        ASSERT_TRUE(read) << dpi;
        EXPECT_NEAR(*read, dpi, 1e-3);
    }
    // A HEIF Exif item carries a four-byte offset word before the block.
    const QByteArray item = QByteArray("\0\0\0\6", 4) + ExifResolution::block(144);
    EXPECT_NEAR(ExifResolution::dotsPerInch(item).value_or(0), 144, 1e-3);
}

TEST(ExifResolutionTest, ReadsLittleEndianAndCentimetres) {
    // II header, IFD at 8 with XResolution 100/1 per centimetre.
    QByteArray b("II*\0\x08\0\0\0", 8);
    b += QByteArray("\x02\0", 2);
    b += QByteArray("\x1a\x01\x05\0\x01\0\0\0\x26\0\0\0", 12); // 282, rational, 1, at 38
    b += QByteArray("\x28\x01\x03\0\x01\0\0\0\x03\0\0\0", 12); // 296, short, 1, cm
    b += QByteArray("\0\0\0\0", 4);
    b += QByteArray("\x64\0\0\0\x01\0\0\0", 8);
    EXPECT_NEAR(ExifResolution::dotsPerInch(b).value_or(0), 254, 1e-9);
}

TEST(ExifResolutionTest, MalformedBlocksGiveNothing) {
    const QByteArray good = ExifResolution::block(144);
    QByteArray zeroDenominator = good;
    zeroDenominator.replace(good.size() - 12, 4, QByteArray(4, '\0')); // XResolution's denominator
    QByteArray farIfd = good;
    farIfd[6 + 4] = '\x7f'; // IFD offset far past the end
    const QByteArray samples[] = {
        {},
        QByteArray("Exif\0\0", 6),
        good.left(20),
        good.left(good.size() - 12),
        zeroDenominator,
        farIfd,
        QByteArray("not exif at all, no tiff header here"),
    };
    for (const QByteArray& sample : samples)
        EXPECT_FALSE(ExifResolution::dotsPerInch(sample)) << sample.toHex().toStdString();
}
