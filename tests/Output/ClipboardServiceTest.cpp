#include "Output/ClipboardService.h"

#include "support/QtPrinting.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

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

// Into a bitmap of the size the header names, which Qt's allocation limit
// does not apply to: the test reads what any client could.
QImage decode(const QByteArray& bytes, const char* format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    QImage image(reader.size(), reader.imageFormat());
    if (image.isNull() || !reader.read(&image))
        return {};
    return image;
}

// Waits until the clipboard changed and offers its TIFF too: the last of a
// copy's types to arrive.
bool offered(const QSignalSpy& changed) {
    return QTest::qWaitFor(
        [&] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return !changed.isEmpty() && data && data->hasFormat(QStringLiteral("image/tiff"));
        },
        20000);
}

// Copies and waits until the clipboard holds the copy in every type.
const QMimeData* copied(ClipboardService& clipboard, const CapturedImage& image) {
    QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::dataChanged);
    if (!clipboard.copy(image) || !offered(changed))
        return nullptr;
    return QGuiApplication::clipboard()->mimeData();
}

double dpi(const QImage& image) {
    return image.dotsPerMeterX() * 0.0254;
}

} // namespace

TEST(ClipboardServiceTest, WritesPngAndLzwTiffWithTheScaleAsResolution) {
    ClipboardService clipboard;
    for (double scale : {1.0, 2.0, 1.5}) {
        const QImage image = sample({64, 40});
        const QMimeData* data = copied(clipboard, {image, scale});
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

    ASSERT_TRUE(copied(clipboard, {sample({8, 8}), 1}));
    EXPECT_FALSE(system->mimeData()->hasText());
    EXPECT_TRUE(system->text().isEmpty());
}

// The encoding happens after copy() returns: what is served must still be the
// image as it was copied, whatever the caller does with its image afterwards.
TEST(ClipboardServiceTest, ServesTheImageAsItWasWhenCopied) {
    ClipboardService clipboard;
    QImage image = sample({300, 200});
    const QImage before = image.copy();
    QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::dataChanged);
    ASSERT_TRUE(clipboard.copy({image, 1}));
    image.fill(Qt::black);
    ASSERT_TRUE(offered(changed));

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    for (const char* format : {"png", "tiff"}) {
        const QByteArray bytes = data->data(QStringLiteral("image/") + format);
        EXPECT_EQ(decode(bytes, format).convertToFormat(QImage::Format_ARGB32), before) << format;
        // Asked again, the same bytes: each encoding is kept once made.
        EXPECT_TRUE(data->data(QStringLiteral("image/") + format) == bytes) << format;
    }
}

// A 4K capture is 30 MB of pixels: once offered, the copy keeps only its
// encodings, and serves every format.
TEST(ClipboardServiceTest, LetsTheBitmapGoOnceOffered) {
    ClipboardService clipboard;
    const QImage image = sample({300, 200});
    const QMimeData* data = copied(clipboard, {image, 2});
    ASSERT_TRUE(data);
    ASSERT_FALSE(data->data(QStringLiteral("image/png")).isEmpty());
    EXPECT_TRUE(image.isDetached());

    const QImage tiff = decode(data->data(QStringLiteral("image/tiff")), "tiff");
    EXPECT_EQ(tiff.convertToFormat(QImage::Format_ARGB32), image);
    EXPECT_NEAR(dpi(tiff), 144, 0.05);
}

// A tall scrolling capture is more than Qt's default allocation limit of
// 128 MB: every format offered still holds the whole image, whatever that
// limit is in the process.
TEST(ClipboardServiceTest, OffersEveryFormatOfATallCapture) {
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(128);
    ClipboardService clipboard;
    const QImage image = sample({1800, 20600});
    const QMimeData* data = copied(clipboard, {image, 1});
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), (QStringList{"image/png", "image/tiff"}));
    for (const QString& type : data->formats()) {
        const QImage back = decode(data->data(type), type.mid(6).toLatin1().constData());
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), image) << type.toStdString();
    }
    QImageReader::setAllocationLimit(limit);
}

// The encoding finishes after copy() returned: what reached the clipboard
// meanwhile (a later copy, another owner's text) is newer and stays.
TEST(ClipboardServiceTest, WhatReachesTheClipboardMeanwhileWins) {
    ClipboardService clipboard;
    QClipboard* system = QGuiApplication::clipboard();
    const QImage big = sample({1600, 1200});

    ASSERT_TRUE(clipboard.copy({big, 1}));
    system->setText(QStringLiteral("later"));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(system->text(), QStringLiteral("later"));

    ASSERT_TRUE(clipboard.copy({big, 1}));
    const QMimeData* data = copied(clipboard, {sample({30, 20}), 1});
    ASSERT_TRUE(data);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(decode(system->mimeData()->data(QStringLiteral("image/png")), "png").size(), QSize(30, 20));
}
