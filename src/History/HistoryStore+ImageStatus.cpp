// Loading an entry's bitmap with the reason when it fails, and the preview
// cache as seen by loaders that work off the GUI thread.
#include "History/HistoryStore.h"

#include "Capture/ImageImport.h"
#include "Support/UUIDText.h"

#include <QFileInfo>

#include <algorithm>

HistoryStore::ImageLoad HistoryStore::loadImage(const QUuid& id) const {
    if (const auto held = heldImage(id))
        return {held, ImageStatus::available};
    const QString path = entryFolder(id) + QStringLiteral("/image.png");
    if (!QFileInfo::exists(path))
        return {std::nullopt, ImageStatus::gone};
    const auto decoded = ImageImport::fromFile(path);
    if (!decoded || decoded->image.isNull())
        return {std::nullopt, ImageStatus::unreadable};
    return {decoded->image, ImageStatus::available};
}

std::optional<QImage> HistoryStore::heldImage(const QUuid& id) const {
    const auto pending = m_pendingImages.constFind(id);
    if (pending == m_pendingImages.constEnd())
        return std::nullopt;
    return *pending;
}

std::optional<QImage> HistoryStore::cachedThumbnail(const QUuid& id, int maxPixels) const {
    const QString key = UUIDText::format(id) + u'-' + QString::number(maxPixels);
    if (const QImage* cached = m_thumbnails.object(key))
        return *cached;
    return std::nullopt;
}

void HistoryStore::cacheThumbnail(const QUuid& id, int maxPixels, const QImage& preview) {
    if (preview.isNull() || !entry(id))
        return;
    const QString key = UUIDText::format(id) + u'-' + QString::number(maxPixels);
    m_thumbnails.insert(key, new QImage(preview), std::max<qsizetype>(1, preview.sizeInBytes()));
}
