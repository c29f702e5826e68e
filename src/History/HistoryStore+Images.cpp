// The read side of the history: full bitmaps, pixel sizes and cached previews.
#include "History/HistoryStore.h"

#include "Capture/ImageImport.h"
#include "Support/RectMath.h"
#include "Support/UUIDText.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace {

QString imagePath(const QString& folder) {
    return folder + QStringLiteral("/image.png");
}

} // namespace

std::optional<QImage> HistoryStore::image(const QUuid& id) const {
    const auto pending = m_pendingImages.constFind(id);
    if (pending != m_pendingImages.constEnd())
        return *pending;
    // Our own file: a tall scrolling capture is read whole.
    return ImageImport::fromOwnFile(imagePath(entryFolder(id)));
}

std::optional<QSizeF> HistoryStore::pixelSize(const QUuid& id) const {
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const HistoryEntry& e) { return e.id == id; });
    if (it == m_entries.end())
        return std::nullopt;
    if (it->cropRect)
        return RectMath::integral(*it->cropRect).size();
    const auto pending = m_pendingImages.constFind(id);
    if (pending != m_pendingImages.constEnd())
        return QSizeF(pending->size());
    // The header only: the menu asks for every row each time it opens.
    const auto size = ImageImport::headerSize(imagePath(entryFolder(id)));
    if (!size)
        return std::nullopt;
    return QSizeF(*size);
}

std::optional<QImage> HistoryStore::thumbnail(const QUuid& id, int maxPixels) {
    const QString key = UUIDText::format(id) + u'-' + QString::number(maxPixels);
    if (const QImage* cached = m_thumbnails.object(key))
        return *cached;
    const auto found = entry(id);
    if (!found)
        return std::nullopt;
    const auto full = image(id);
    if (!full)
        return std::nullopt;

    QImage source = *full;
    if (!found->annotations.empty() || found->cropRect) {
        const Document document{*full, found->scale, found->annotations, found->cropRect};
        const auto rendered = m_render ? m_render(document) : std::nullopt;
        if (rendered && !rendered->image.isNull())
            source = rendered->image;
    }
    const auto preview = downscale(source, maxPixels);
    if (!preview)
        return std::nullopt; // not cached: tried again next time
    m_thumbnails.insert(key, new QImage(*preview), std::max<qsizetype>(1, preview->sizeInBytes()));
    return preview;
}

void HistoryStore::setRenderFunction(RenderFunction render) {
    m_render = std::move(render);
    m_thumbnails.clear();
}

void HistoryStore::forgetThumbnails(const QUuid& id) {
    // Every size, not only the ones the views ask for today: a preview left
    // behind would show the entry as it was before the edit.
    const QString prefix = UUIDText::format(id) + u'-';
    const QList<QString> keys = m_thumbnails.keys();
    for (const QString& key : keys) {
        if (key.startsWith(prefix))
            m_thumbnails.remove(key);
    }
}

std::optional<QImage> HistoryStore::downscale(const QImage& image, int maxPixels) {
    if (image.isNull())
        return std::nullopt;
    const qint64 width = image.width();
    const qint64 height = image.height();
    const qint64 longer = std::max(width, height);
    const qint64 bound = std::max(0, maxPixels);
    // Integer arithmetic truncates exactly where a floating factor could
    // land a hair below a whole number.
    const auto side = [&](qint64 length) {
        const qint64 scaled = bound >= longer ? length : length * bound / longer;
        return int(std::max<qint64>(1, scaled));
    };
    const QSize size(side(width), side(height));

    QImage source = image;
    const QColorSpace space = source.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        source.convertToColorSpace(QColorSpace::SRgb);
    QImage scaled =
        size == source.size() ? source : source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage preview = scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (preview.isNull())
        return std::nullopt;
    preview.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return preview;
}
