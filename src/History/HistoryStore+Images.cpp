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

QString thumbnailKey(const QUuid& id, int maxPixels) {
    return UUIDText::format(id) + u'-' + QString::number(maxPixels);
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
    const QString key = thumbnailKey(id, maxPixels);
    if (const QImage* cached = m_thumbnails.object(key))
        return *cached;
    const auto found = entry(id);
    if (!found)
        return std::nullopt;
    const auto preview = drawPreview(previewSource(id), *found, m_render, maxPixels);
    if (!preview)
        return std::nullopt; // not cached: tried again next time
    cachePreview(key, *preview);
    return preview;
}

std::optional<QImage> HistoryStore::cachedThumbnail(const QUuid& id, int maxPixels) const {
    if (const QImage* cached = m_thumbnails.object(thumbnailKey(id, maxPixels)))
        return *cached;
    return std::nullopt;
}

void HistoryStore::requestThumbnail(const QUuid& id, int maxPixels) {
    const QString key = thumbnailKey(id, maxPixels);
    if (m_thumbnails.contains(key)) {
        QMetaObject::invokeMethod(
            this, [this, id, maxPixels] { emit thumbnailReady(id, maxPixels); }, Qt::QueuedConnection);
        return;
    }
    if (m_previewsDrawing.contains(key))
        return;
    const auto found = entry(id);
    if (!found)
        return;
    m_previewsDrawing.insert(key);
    // The job holds copies only; its answer comes back through the event
    // loop, and the pool is drained before the store goes.
    m_previewPool.start([this, id, maxPixels, generation = previewGeneration(id), source = previewSource(id),
                         entry = *found, render = m_render] {
        const auto preview = drawPreview(source, entry, render, maxPixels);
        QMetaObject::invokeMethod(
            this, [=, this] { previewDrawn(id, maxPixels, generation, preview); }, Qt::QueuedConnection);
    });
}

void HistoryStore::previewDrawn(const QUuid& id, int maxPixels, quint64 generation,
                                const std::optional<QImage>& preview) {
    const QString key = thumbnailKey(id, maxPixels);
    m_previewsDrawing.remove(key);
    if (generation != previewGeneration(id)) {
        // The entry changed while this was drawn: draw what it is now.
        requestThumbnail(id, maxPixels);
        return;
    }
    if (!preview || !entry(id))
        return;
    cachePreview(key, *preview);
    emit thumbnailReady(id, maxPixels);
}

quint64 HistoryStore::previewGeneration(const QUuid& id) const {
    return std::max(m_renderGeneration, m_entryGenerations.value(id));
}

HistoryStore::PreviewSource HistoryStore::previewSource(const QUuid& id) const {
    PreviewSource source;
    const auto pending = m_pendingImages.constFind(id);
    if (pending != m_pendingImages.constEnd())
        source.pending = *pending;
    else
        source.path = imagePath(entryFolder(id));
    return source;
}

std::optional<QImage> HistoryStore::drawPreview(const PreviewSource& source, const HistoryEntry& entry,
                                                const RenderFunction& render, int maxPixels) {
    if (!source.pending && entry.annotations.empty() && !entry.cropRect) {
        // Decoded at the preview's size: a huge entry never exists whole for it.
        const auto scaled = ImageImport::fromOwnFileScaled(
            source.path, [maxPixels](QSize size) { return downscaledSize(size, maxPixels); });
        return scaled ? downscale(*scaled, maxPixels) : std::nullopt;
    }
    const auto full = source.pending ? source.pending : ImageImport::fromOwnFile(source.path);
    if (!full)
        return std::nullopt;
    if (!entry.annotations.empty() || entry.cropRect) {
        // At the preview's size: a huge entry is never flattened whole.
        const Document document = previewDocument(*full, entry);
        const QRect shown = document.exportRect().toAlignedRect();
        const auto rendered = render ? render(document, downscaledSize(shown.size(), maxPixels)) : std::nullopt;
        if (rendered && !rendered->isNull())
            return downscale(*rendered, maxPixels);
    }
    return downscale(*full, maxPixels);
}

void HistoryStore::cachePreview(const QString& key, const QImage& preview) {
    m_thumbnails.insert(key, new QImage(preview), std::max<qsizetype>(1, preview.sizeInBytes()));
}

Document HistoryStore::previewDocument(const QImage& image, const HistoryEntry& entry) {
    // Enough for any picture a person annotates; a hostile entry (ten
    // thousand blurs, a stroke of a million points) draws this much and no
    // more.
    constexpr size_t maxAnnotations = 1000;
    constexpr int maxEffects = 32;  // blur and pixelate filter their whole area
    constexpr int maxPictures = 16; // each is decoded
    constexpr size_t maxPoints = 2000;
    constexpr qsizetype maxText = 2000;

    Document document{image, entry.scale, {}, entry.cropRect};
    int effects = 0, pictures = 0;
    for (const Annotation& stored : entry.annotations) {
        if (document.annotations.size() == maxAnnotations)
            break;
        const bool effect = stored.kind == Annotation::Kind::blur || stored.kind == Annotation::Kind::pixelate;
        const bool picture = stored.kind == Annotation::Kind::image;
        if ((effect && effects == maxEffects) || (picture && pictures == maxPictures))
            continue;
        effects += effect;
        pictures += picture;
        Annotation a = stored;
        if (a.points.size() > maxPoints) {
            if (a.kind == Annotation::Kind::pencil) {
                // Evenly spread, both ends kept: the stroke keeps its shape.
                std::vector<QPointF> sampled(maxPoints);
                const size_t last = a.points.size() - 1;
                for (size_t i = 0; i < maxPoints; ++i)
                    sampled[i] = a.points[i * last / (maxPoints - 1)];
                a.points = std::move(sampled);
            } else {
                a.points.resize(maxPoints); // other kinds draw from their first points
            }
        }
        if (a.text.size() > maxText)
            a.text.truncate(maxText);
        document.annotations.push_back(std::move(a));
    }
    return document;
}

void HistoryStore::setRenderFunction(RenderFunction render) {
    m_render = std::move(render);
    m_thumbnails.clear();
    m_renderGeneration = ++m_previewGeneration;
}

void HistoryStore::forgetThumbnails(const QUuid& id) {
    // Every size, not only the ones the views ask for today: a preview left
    // behind would show the entry as it was before the edit.
    m_entryGenerations.insert(id, ++m_previewGeneration);
    const QString prefix = UUIDText::format(id) + u'-';
    const QList<QString> keys = m_thumbnails.keys();
    for (const QString& key : keys) {
        if (key.startsWith(prefix))
            m_thumbnails.remove(key);
    }
}

QSize HistoryStore::downscaledSize(QSize size, int maxPixels) {
    const qint64 width = std::max(1, size.width());
    const qint64 height = std::max(1, size.height());
    const qint64 longer = std::max(width, height);
    const qint64 bound = std::max(0, maxPixels);
    // Integer arithmetic truncates exactly where a floating factor could
    // land a hair below a whole number.
    const auto side = [&](qint64 length) {
        const qint64 scaled = bound >= longer ? length : length * bound / longer;
        return int(std::max<qint64>(1, scaled));
    };
    return QSize(side(width), side(height));
}

std::optional<QImage> HistoryStore::downscale(const QImage& image, int maxPixels) {
    if (image.isNull())
        return std::nullopt;
    const QSize size = downscaledSize(image.size(), maxPixels);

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
