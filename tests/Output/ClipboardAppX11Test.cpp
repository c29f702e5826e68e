// The clipboard of the real application as another program reads it.
#include "Platform/Shortcut.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Decoded into a bitmap of the size the header names, past Qt's allocation
// limit, as any other program would read it.
QImage decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image(reader.size(), reader.imageFormat());
    if (image.isNull() || !reader.read(&image))
        return {};
    return image;
}

} // namespace

// A tall scrolling capture kept in the history, opened in the editor and
// copied: every image type the clipboard offers holds the whole picture.
TEST(ClipboardAppX11, EveryOfferedTypeOfATallCaptureDecodes) {
    AppHarness app;
    QImage tall(1800, 20600, QImage::Format_RGB32);
    tall.fill(QColor(240, 240, 236));
    QPainter painter(&tall);
    for (int y = 0; y < tall.height(); y += 400)
        painter.fillRect(100, y, 1600, 120, QColor(20 + y % 200, 90, 160));
    painter.end();
    app.addToHistory(tall);
    const Shortcut showApp = *Shortcut::fromQt(Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    app.configure([](AppSettings&) {}, {{QStringLiteral("showApp"), showApp}});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();

    // The newest entry opens in the editor, which takes the keyboard.
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+j")));
    ASSERT_TRUE(AppHarness::waitFor([&] {
        const auto active = AppHarness::activeWindow();
        return active && app.visibleWindowIds(QStringLiteral("^Corvilant$")).contains(*active);
    })) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+c")));
    // The PNG comes first, the TIFF joins it.
    QStringList images;
    ASSERT_TRUE(AppHarness::waitFor(
        [&] {
            images = AppHarness::clipboardTypes().filter(QRegularExpression(QStringLiteral("^image/")));
            return images.contains(QStringLiteral("image/tiff"));
        },
        60000))
        << app.log().toStdString();
    images.sort();
    EXPECT_EQ(images, (QStringList{QStringLiteral("image/png"), QStringLiteral("image/tiff")}));
    for (const QString& type : images) {
        const QImage read = decode(AppHarness::clipboard(type));
        EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), tall) << type.toStdString();
    }
    ASSERT_TRUE(app.terminate());
}
