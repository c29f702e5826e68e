/*
 * Checks how a QImage becomes a PixelBuffer and what the buffer then reads back. create() turns
 * away empty images, takes the two 32-bit capture formats without copying and presents other
 * formats as premultiplied RGBA bytes. rgba() gives those bytes, while color() gives the pixel as
 * fractions and an empty optional outside the image.
 */
#include "Editor/Model/PixelBuffer.h"

#include "support/QtPrinting.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <vector>

TEST(PixelBuffer, EmptyImagesHaveNoBuffer) {
    EXPECT_FALSE(PixelBuffer::create(QImage()));
    EXPECT_FALSE(PixelBuffer::create(QImage(0, 5, QImage::Format_RGB32)));
}

TEST(PixelBuffer, ColorIsBoundsCheckedAndTopRowFirst) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(0, 1, qRgb(0, 0, 255));
    const auto buffer = PixelBuffer::create(image);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width(), 3);
    EXPECT_EQ(buffer->height(), 2);
    EXPECT_EQ(buffer->color(0, 0), RGBAColor(1, 0, 0, 1));
    EXPECT_EQ(buffer->color(0, 1), RGBAColor(0, 0, 1, 1));
    // One step past each edge: x = 3 and y = 2 are the first values outside a 3 x 2 image.
    for (QPoint outside : {QPoint(3, 0), QPoint(-1, 0), QPoint(0, 2), QPoint(0, -1)})
        EXPECT_FALSE(buffer->color(outside.x(), outside.y())) << outside.x() << "," << outside.y();
}

TEST(PixelBuffer, ReadsCapturesInPlace) {
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        QImage image(40, 30, format);
        image.fill(Qt::green);
        const auto buffer = PixelBuffer::create(image);
        ASSERT_TRUE(buffer);
        // constBits() does not detach, so equal pointers mean the pixels were neither copied nor
        // converted.
        EXPECT_EQ(buffer->image().constBits(), image.constBits()) << format;
    }
}

TEST(PixelBuffer, OtherFormatsReadAsPremultipliedBytes) {
    struct Case {
        const char* name;
        QImage::Format format;
        QColor color;
        PixelBuffer::RGBA expected;
    };
    // Premultiplying scales each channel by alpha / 255: white at alpha 128 becomes 128
    // throughout, and transparent red loses its red.
    const Case cases[] = {
        {"half-transparent white", QImage::Format_ARGB32, QColor(255, 255, 255, 128), {128, 128, 128, 128}},
        {"RGBA bytes", QImage::Format_RGBA8888, QColor(200, 100, 0, 255), {200, 100, 0, 255}},
        {"24-bit", QImage::Format_RGB888, QColor(10, 20, 30), {10, 20, 30, 255}},
        {"grey", QImage::Format_Grayscale8, QColor(77, 77, 77), {77, 77, 77, 255}},
        {"fully transparent", QImage::Format_ARGB32, QColor(255, 0, 0, 0), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        QImage image(2, 2, c.format);
        image.fill(c.color);
        const auto buffer = PixelBuffer::create(image);
        ASSERT_TRUE(buffer) << c.name;
        EXPECT_EQ(buffer->rgba(1, 1), c.expected) << c.name;
    }
    QImage half(1, 1, QImage::Format_ARGB32);
    half.fill(QColor(255, 255, 255, 128));
    // color() stays premultiplied too: red is 128 / 255, about 0.5, not the 1 of the original
    // white.
    const RGBAColor color = *PixelBuffer::create(half)->color(0, 0);
    EXPECT_NEAR(color.r, 0.5, 0.01);
    EXPECT_NEAR(color.a, 0.5, 0.01);
}

TEST(PixelBuffer, PaddingByteOfOpaqueImagesIsNotAlpha) {
    // X servers leave the fourth byte of depth-24 pixels as 0x00 or 0xff.
    std::vector<quint32> pixels{0x00112233, 0xff445566};
    // This constructor wraps the memory without copying, so pixels must outlive the image and the
    // buffer.
    const QImage wrapped(reinterpret_cast<const uchar*>(pixels.data()), 2, 1, QImage::Format_RGB32);
    const auto buffer = PixelBuffer::create(wrapped);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->rgba(0, 0), (PixelBuffer::RGBA{0x11, 0x22, 0x33, 255}));
    EXPECT_EQ(buffer->rgba(1, 0), (PixelBuffer::RGBA{0x44, 0x55, 0x66, 255}));
}

TEST(PixelBuffer, ConvertsOtherColourSpacesToSRGB) {
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    // setColorSpace() only relabels the pixels; the values change when create() converts them.
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const PixelBuffer::RGBA p = PixelBuffer::create(image)->rgba(0, 0);
    EXPECT_GT(p.r, 200); // P3's red lies outside sRGB's
    EXPECT_LT(p.g, 40);
}
