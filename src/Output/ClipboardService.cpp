#include "Output/ClipboardService.h"

#include "Output/ImageEncoder.h"
#include "Support/FutureContinuation.h"

#include <QClipboard>
#include <QFuture>
#include <QGuiApplication>
#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace {

// Replaces everything the clipboard offered before, text included.
QMimeData* imageData(const QByteArray& png, const std::optional<QByteArray>& tiff) {
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), png);
    if (tiff)
        mime->setData(QStringLiteral("image/tiff"), *tiff);
    return mime;
}

// Lets go of the bitmap before the result is reported: once offered, a copy
// holds only its encodings.
std::optional<QByteArray> encoded(CapturedImage image,
                                  std::optional<QByteArray> (*encoder)(const CapturedImage&)) {
    std::optional<QByteArray> bytes = encoder(image);
    image = {};
    return bytes;
}

} // namespace

ClipboardService::ClipboardService(QClipboard* pasteboard)
    : m_pasteboard(pasteboard ? pasteboard : QGuiApplication::clipboard()) {
    if (!m_pasteboard)
        return;
    // Whatever reaches the clipboard after a copy was asked for is newer
    // than that copy.
    QObject::connect(m_pasteboard, &QClipboard::changed, &m_context, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !m_offering)
            ++m_generation;
    });
}

bool ClipboardService::copy(const CapturedImage& image) {
    // A null image is the one thing the PNG encoder refuses before it starts;
    // what it accepts it encodes.
    if (image.image.isNull() || !m_pasteboard)
        return false;
    const quint64 generation = ++m_generation;
    // Both from the bitmap itself, side by side. The PNG goes to the
    // clipboard as soon as it is made; the TIFF, which takes several times
    // longer, joins it when ready.
    QFuture<std::optional<QByteArray>> tiff = QtConcurrent::run(encoded, image, ImageEncoder::tiffLZW);
    QFuture<std::optional<QByteArray>> png = QtConcurrent::run(encoded, image, ImageEncoder::png);
    continueLater(png, &m_context, [this, generation, tiff](const std::optional<QByteArray>& png) {
        if (generation != m_generation || !png)
            return;
        offer(imageData(*png, std::nullopt));
        continueLater(tiff, &m_context, [this, generation, png = *png](const std::optional<QByteArray>& tiff) {
            if (generation == m_generation && tiff)
                offer(imageData(png, tiff));
        });
    });
    return true;
}

void ClipboardService::offer(QMimeData* data) {
    m_offering = true;
    m_pasteboard->setMimeData(data, QClipboard::Clipboard);
    m_offering = false;
}
