/*
 * Checks two rules of the document: the export rectangle is the crop widened to whole pixels and
 * clipped to the image, and equality compares the image by identity and the rest by value. A crop
 * that leaves no usable area falls back to the whole image, so an export rectangle is never empty
 * in these cases.
 */
#include "Editor/Model/Document.h"

#include "Support/PNGCodec.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Document, ExportRectIsTheIntegralCropWithinTheImage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::optional<QRectF> crop;
        QRectF expected;
    };
    const QRectF whole(0, 0, 200, 100);
    // Edges are rounded outwards, not the size: 10.4 + 100.2 = 110.6 goes up to 111 and 10.4 down
    // to 10, giving a width of 101. A strip from 199.5 clipped at 200 therefore keeps one full
    // pixel, while a crop that only touches the edge at 200 has no area and is dropped.
    const Case cases[] = {
        {"no crop", std::nullopt, whole},
        {"fractional edges grow outwards", QRectF(10.4, 10.6, 100.2, 50.1), QRectF(10, 10, 101, 51)},
        {"clipped to the image", QRectF(150.5, 80, 100, 100), QRectF(150, 80, 50, 20)},
        {"entirely outside", QRectF(300, 0, 50, 50), whole},
        {"touching the right edge only", QRectF(200, 0, 10, 10), whole},
        {"thinner than a pixel after clipping", QRectF(199.5, -20, 40, 200), QRectF(199, 0, 1, 100)},
        {"zero height", QRectF(10, 10, 50, 0), whole},
        {"negative size normalises", QRectF(60, 60, -50, -50), QRectF(10, 10, 50, 50)},
        {"not a number", QRectF(nan, 0, 10, 10), whole},
    };
    for (const Case& c : cases) {
        const Document d{QImage(200, 100, QImage::Format_ARGB32_Premultiplied), 1, {}, c.crop};
        EXPECT_EQ(d.exportRect(), c.expected) << c.name;
    }
}

TEST(Document, EqualityUsesImageIdentity) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const Annotation a;
    const Document d = Document::fromCaptured(CapturedImage{image, 2}, {a}, QRectF(1, 1, 2, 2));
    // A copied QImage shares the data and identity of its source, so the copy is equal without
    // comparing pixels.
    Document copy = d;
    EXPECT_TRUE(copy == d);

    copy.cropRect = QRectF(1, 1, 2, 2.000000000001);
    EXPECT_FALSE(copy == d);
    copy = d;
    copy.cropRect.reset();
    EXPECT_FALSE(copy == d);
    copy = d;
    copy.annotations.push_back(Annotation{});
    EXPECT_FALSE(copy == d);

    // Two decodings of the same picture are different images.
    const QByteArray png = *PNGCodec::data(image);
    const Document first{QImage::fromData(png), 1, {}, {}};
    const Document second{QImage::fromData(png), 1, {}, {}};
    // The pixels match, so only the separate identity makes the documents differ.
    EXPECT_EQ(first.image, second.image);
    EXPECT_FALSE(first == second);
}
