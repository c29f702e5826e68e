#include "Output/ClipboardService.h"

#include "Output/ImageEncoder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

ClipboardService::ClipboardService(QClipboard* pasteboard)
    : m_pasteboard(pasteboard ? pasteboard : QGuiApplication::clipboard()) {}

bool ClipboardService::copy(const CapturedImage& image) {
    const std::optional<QByteArray> png = ImageEncoder::png(image);
    if (!png || !m_pasteboard)
        return false;
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), *png);
    if (const std::optional<QByteArray> tiff = ImageEncoder::tiffLZW(image))
        data->setData(QStringLiteral("image/tiff"), *tiff);
    // Replaces everything the clipboard offered before, text included.
    m_pasteboard->setMimeData(data, QClipboard::Clipboard);
    return true;
}
