/*
 * Copies an image through ClipboardService and reads it back with the xclip program, so the bytes
 * cross the X11 selection instead of staying inside one process. The test waits until the TIFF has
 * joined the PNG, then compares what Qt reports with what xclip receives, and last looks at the
 * list of targets on offer. It needs a reachable X display and xclip on the path.
 */
#include "Output/ClipboardService.h"

#include "Platform/X11Connection.h"
#include "support/QtPrinting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Reads the clipboard through another X client. It must not be waited for
// synchronously: its request is served by our own event loop.
QByteArray readWithXclip(const QString& target) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", target, "-o"});
    if (!xclip.waitForStarted(5000))
        return {};
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000)) {
        // A process still running after ten seconds is killed and reaped here, before the QProcess
        // goes out of scope.
        xclip.kill();
        xclip.waitForFinished();
        return {};
    }
    return xclip.exitCode() == 0 ? xclip.readAllStandardOutput() : QByteArray();
}

} // namespace

TEST(ClipboardServiceX11Test, AnotherClientReadsThePng) {
    ASSERT_TRUE(X11Connection::available());
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(30, 160, 90));
    ClipboardService clipboard;
    // The spy has to exist before the copy, or an early change signal would be missed.
    QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::dataChanged);
    ASSERT_TRUE(clipboard.copy({image, 2}));
    // The PNG is offered first, the TIFF joins it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return !changed.isEmpty() && data && data->hasFormat(QStringLiteral("image/tiff"));
        },
        20000));

    const QByteArray offered = QGuiApplication::clipboard()->mimeData()->data("image/png");
    const QByteArray read = readWithXclip(QStringLiteral("image/png"));
    EXPECT_EQ(read, offered);
    const QImage back = QImage::fromData(read, "png");
    EXPECT_EQ(back.size(), QSize(120, 80));
    // Scale 2 is stored as 2 * 72 = 144 dots per inch.
    EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 144, 0.05);

    const QImage tiff = QImage::fromData(readWithXclip(QStringLiteral("image/tiff")), "tiff");
    EXPECT_EQ(tiff.convertToFormat(QImage::Format_RGB32), image);

    // TARGETS is the selection's own list of formats, which xclip prints one to a line.
    const QByteArrayList targets = readWithXclip(QStringLiteral("TARGETS")).split('\n');
    EXPECT_TRUE(targets.contains("image/png"));
    EXPECT_TRUE(targets.contains("image/tiff"));
    EXPECT_FALSE(targets.contains("UTF8_STRING"));

    QGuiApplication::clipboard()->clear();
}
