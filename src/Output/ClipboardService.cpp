#include "Output/ClipboardService.h"

#include "Output/ImageEncoder.h"

#include <QClipboard>
#include <QFuture>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>

namespace {

const QString pngType = QStringLiteral("image/png");
const QString tiffType = QStringLiteral("image/tiff");

// The image's clipboard offer. The clipboard asks for data on the GUI thread
// and only when a client wants it (X11 serves selections on request).
class ImageMimeData : public QMimeData {
public:
    explicit ImageMimeData(const CapturedImage& image) : m_image(image) {
        m_png = QtConcurrent::run([image] { return ImageEncoder::png(image); });
        static const bool tiffWriter = QImageWriter::supportedImageFormats().contains("tiff");
        if (tiffWriter)
            m_formats = QStringList{pngType, tiffType};
        else
            m_formats = QStringList{pngType};
    }

    QStringList formats() const override { return m_formats; }

    bool hasFormat(const QString& mimeType) const override { return m_formats.contains(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        if (mimeType == pngType)
            return m_png.result().value_or(QByteArray());
        if (mimeType == tiffType && m_formats.contains(tiffType)) {
            if (!m_tiff)
                m_tiff = ImageEncoder::tiffLZW(m_image).value_or(QByteArray());
            return *m_tiff;
        }
        return {};
    }

private:
    CapturedImage m_image;
    QStringList m_formats;
    QFuture<std::optional<QByteArray>> m_png;
    mutable std::optional<QByteArray> m_tiff;
};

} // namespace

ClipboardService::ClipboardService(QClipboard* pasteboard)
    : m_pasteboard(pasteboard ? pasteboard : QGuiApplication::clipboard()) {}

bool ClipboardService::copy(const CapturedImage& image) {
    // A null image is the one thing the PNG encoder refuses before it starts;
    // what it accepts it encodes.
    if (image.image.isNull() || !m_pasteboard)
        return false;
    // Replaces everything the clipboard offered before, text included.
    m_pasteboard->setMimeData(new ImageMimeData(image), QClipboard::Clipboard);
    return true;
}
