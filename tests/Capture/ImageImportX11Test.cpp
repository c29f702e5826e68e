#include "Capture/ImageImport.h"

#include "support/QtPrinting.h"

#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QByteArray png(int w, int h, double dpi) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Another client owns the clipboard with one target, as an image viewer or
// file manager would; stopped by its own pid.
class ForeignClipboard {
public:
    ForeignClipboard(const QString& target, const QString& file) {
        m_process.start("xclip", {"-quiet", "-selection", "clipboard", "-t", target, "-i", file});
        m_started = m_process.waitForStarted(5000);
        // Wait until the selection is ours no longer and the target is offered.
        const QDeadlineTimer deadline(5000);
        while (m_started && !deadline.hasExpired()) {
            const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
            if (mime && mime->formats().contains(target))
                return;
            QTest::qWait(20);
        }
        m_started = false;
    }
    ~ForeignClipboard() {
        m_process.terminate();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    bool ready() const { return m_started; }

private:
    QProcess m_process;
    bool m_started = false;
};

} // namespace

TEST(ImageImportX11, ReadsImagesOtherClientsCopied) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("shot.png");
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png(60, 40, 144));
    }
    {
        ForeignClipboard owner("image/png", picture);
        ASSERT_TRUE(owner.ready()) << "xclip did not take the clipboard";
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        EXPECT_TRUE(ImageImport::canRead(mime));
        const auto image = ImageImport::fromPasteboard(mime);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->image.size(), QSize(60, 40));
        EXPECT_EQ(image->scale, 2);
    }
    {
        const QString list = dir.filePath("uris");
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QUrl::fromLocalFile(picture).toEncoded() + "\r\n");
        f.close();
        ForeignClipboard owner("text/uri-list", list);
        ASSERT_TRUE(owner.ready());
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        EXPECT_TRUE(ImageImport::canRead(mime));
        const auto image = ImageImport::fromPasteboard(mime);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->image.size(), QSize(60, 40));
    }
}

// Another client offering only SVG: Qt's clipboard would decode it through its
// plugin as an "image object"; the import refuses it.
TEST(ImageImportX11, RefusesVectorImagesOtherClientsCopied) {
    QTemporaryDir dir;
    const QString svg = dir.filePath("picture.svg");
    {
        QFile f(svg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" fill="red"/></svg>)");
    }
    ForeignClipboard owner("image/svg+xml", svg);
    ASSERT_TRUE(owner.ready()) << "xclip did not take the clipboard";
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    EXPECT_FALSE(ImageImport::fromPasteboard(mime));
    EXPECT_FALSE(ImageImport::canRead(mime));
}
