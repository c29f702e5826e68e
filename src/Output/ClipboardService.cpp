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
// and only when a client wants it (X11 serves selections on request). Once
// encoded, the PNG is all it keeps: a bitmap of a whole 4K screen is
// 30 MB more for as long as the copy stays on the clipboard.
class ImageMimeData : public QMimeData {
public:
    explicit ImageMimeData(const CapturedImage& image) : m_scale(image.scale) {
        m_png = QtConcurrent::run([image = CapturedImage(image)]() mutable {
            std::optional<QByteArray> png = ImageEncoder::png(image);
            image = {};
            return png;
        });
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
                m_tiff = tiff();
            return *m_tiff;
        }
        return {};
    }

private:
    // From the PNG, which holds the pixels losslessly.
    QByteArray tiff() const {
        const std::optional<QByteArray> png = m_png.result();
        if (!png)
            return {};
        const QImage pixels = QImage::fromData(*png, "PNG");
        if (pixels.isNull())
            return {};
        return ImageEncoder::tiffLZW(CapturedImage{pixels, m_scale}).value_or(QByteArray());
    }

    double m_scale;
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
