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

struct Encodings {
    std::optional<QByteArray> png;
    std::optional<QByteArray> tiff;
};

// Both from the bitmap itself, side by side: a tall capture's TIFF takes
// about as long as its PNG.
Encodings encode(CapturedImage image) {
    QFuture<std::optional<QByteArray>> tiff =
        QtConcurrent::run([image] { return ImageEncoder::tiffLZW(image); });
    Encodings done;
    done.png = ImageEncoder::png(image);
    done.tiff = tiff.result();
    return done;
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
    continueLater(QtConcurrent::run(encode, image), &m_context, [this, generation](const Encodings& done) {
        if (generation != m_generation || !done.png)
            return;
        // Replaces everything the clipboard offered before, text included.
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), *done.png);
        if (done.tiff)
            mime->setData(QStringLiteral("image/tiff"), *done.tiff);
        m_offering = true;
        m_pasteboard->setMimeData(mime, QClipboard::Clipboard);
        m_offering = false;
    });
    return true;
}
