// Loading an entry's bitmap with the reason when it fails.
#include "History/HistoryStore.h"

#include <QFileInfo>

HistoryStore::ImageLoad HistoryStore::loadImage(const QUuid& id) const {
    // A bitmap held in memory (its file not written) counts as there.
    if (!m_pendingImages.contains(id) && !QFileInfo::exists(entryFolder(id) + QStringLiteral("/image.png")))
        return {std::nullopt, ImageStatus::gone};
    std::optional<QImage> read = image(id);
    if (!read || read->isNull())
        return {std::nullopt, ImageStatus::unreadable};
    return {std::move(read), ImageStatus::available};
}
