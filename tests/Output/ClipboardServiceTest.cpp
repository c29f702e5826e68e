#include "Output/ClipboardService.h"

#include "support/QtPrinting.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage sample(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(0, 0, size.width() / 2, size.height(), QColor(200, 30, 40));
    p.fillRect(size.width() / 2, size.height() / 2, size.width() / 2, size.height() / 2,
               QColor(10, 90, 250, 128));
    return image;
}

QImage decode(const QByteArray& bytes, const char* format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return reader.read();
}

double dpi(const QImage& image) {
    return image.dotsPerMeterX() * 0.0254;
}

} // namespace

TEST(ClipboardServiceTest, WritesPngAndLzwTiffWithTheScaleAsResolution) {
    ClipboardService clipboard;
    for (double scale : {1.0, 2.0, 1.5}) {
        const QImage image = sample({64, 40});
        ASSERT_TRUE(clipboard.copy({image, scale}));

        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(data);
        EXPECT_EQ(data->formats(), (QStringList{"image/png", "image/tiff"}));
        for (const char* format : {"png", "tiff"}) {
            const QImage back = decode(data->data(QStringLiteral("image/") + format), format);
            ASSERT_FALSE(back.isNull()) << format;
            EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), image) << format << " at scale " << scale;
            // The size in logical pixels is what a reader recovers from it.
            EXPECT_NEAR(dpi(back), 72 * scale, 0.05) << format;
            EXPECT_NEAR(back.width() * 72 / dpi(back), 64 / scale, 0.01) << format;
        }
        // LZW: far below the 10 KB of raw pixels for this flat image.
        EXPECT_LT(data->data("image/tiff").size(), 64 * 40 * 4 / 4);
    }
}

TEST(ClipboardServiceTest, ReplacesTextButKeepsOldContentsWhenEncodingFails) {
    ClipboardService clipboard;
    QClipboard* system = QGuiApplication::clipboard();

    system->setText(QStringLiteral("before"));
    EXPECT_FALSE(clipboard.copy({QImage(), 2}));
    EXPECT_EQ(system->text(), QStringLiteral("before"));

    ASSERT_TRUE(clipboard.copy({sample({8, 8}), 1}));
    EXPECT_FALSE(system->mimeData()->hasText());
    EXPECT_TRUE(system->text().isEmpty());
}

// The encoding happens after copy() returns: what is served must still be the
// image as it was copied, whatever the caller does with its image afterwards.
TEST(ClipboardServiceTest, ServesTheImageAsItWasWhenCopied) {
    ClipboardService clipboard;
    QImage image = sample({300, 200});
    const QImage copied = image.copy();
    ASSERT_TRUE(clipboard.copy({image, 1}));
    image.fill(Qt::black);

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    for (const char* format : {"png", "tiff"}) {
        const QByteArray bytes = data->data(QStringLiteral("image/") + format);
        EXPECT_EQ(decode(bytes, format).convertToFormat(QImage::Format_ARGB32), copied) << format;
        // Asked again, the same bytes: each encoding is kept once made.
        EXPECT_TRUE(data->data(QStringLiteral("image/") + format) == bytes) << format;
    }
}

// A 4K capture is 30 MB of pixels: once the PNG is made, the offer keeps only
// its encodings, and still serves every format.
TEST(ClipboardServiceTest, LetsTheBitmapGoOnceThePngIsMade) {
    ClipboardService clipboard;
    const QImage image = sample({300, 200});
    ASSERT_TRUE(clipboard.copy({image, 2}));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    ASSERT_FALSE(data->data(QStringLiteral("image/png")).isEmpty());
    EXPECT_TRUE(image.isDetached());

    const QImage tiff = decode(data->data(QStringLiteral("image/tiff")), "tiff");
    EXPECT_EQ(tiff.convertToFormat(QImage::Format_ARGB32), image);
    EXPECT_NEAR(dpi(tiff), 144, 0.05);
}
