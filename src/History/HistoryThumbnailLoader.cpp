/*
 * Turns a request for a preview into a job on a small thread pool and brings the result back to
 * the loader's own thread. thumbnail() answers from the store's cache or starts one job per entry
 * and size; the job works on values captured beforehand and does not touch the store. Its result
 * is posted back and is there cached, dropped or noted as failed. Since m_running and m_failed
 * change on the loader's thread alone, they need no lock.
 */
#include "History/HistoryThumbnailLoader.h"

#include "Capture/ImageImport.h"
#include "Editor/Model/Renderer.h"
#include "History/HistoryStore.h"
#include "Support/UUIDText.h"

#include <QCoreApplication>

namespace {

QString keyOf(const QUuid& id, int maxPixels) {
    return UUIDText::format(id) + u'-' + QString::number(maxPixels);
}

} // namespace

HistoryThumbnailLoader::HistoryThumbnailLoader(HistoryStore& history, QObject* parent)
    : QObject(parent), m_history(history) {
    // Two workers keep a few previews coming without starving the GUI.
    m_pool.setMaxThreadCount(2);
    connect(&m_history, &HistoryStore::entriesChanged, this, [this] { m_failed.clear(); });
}

// clear() drops the jobs that have not started, so only the running ones are waited for; they hold
// a raw pointer to this object.
HistoryThumbnailLoader::~HistoryThumbnailLoader() {
    m_pool.clear();
    m_pool.waitForDone();
}

void HistoryThumbnailLoader::waitForDone() {
    m_pool.waitForDone();
    // Finished jobs leave their results as queued calls, which are delivered here instead of at
    // the next turn of the event loop.
    QCoreApplication::sendPostedEvents(this);
}

std::optional<QImage> HistoryThumbnailLoader::thumbnail(const QUuid& id, int maxPixels) {
    if (auto cached = m_history.cachedThumbnail(id, maxPixels))
        return cached;
    const QString key = keyOf(id, maxPixels);
    if (m_running.contains(key) || m_failed.contains(key))
        return std::nullopt;
    const auto entry = m_history.entry(id);
    if (!entry)
        return std::nullopt;
    m_running.insert(key);
    const std::optional<QImage> held = m_history.heldImage(id);
    const QString path = m_history.entryFolder(id) + QStringLiteral("/image.png");
    // The destructor waits for the workers, and a result posted to a loader
    // that is gone is dropped with it.
    m_pool.start([self = this, id, maxPixels, key, held, path, entry = *entry] {
        std::optional<QImage> preview;
        QImage full = held ? *held : QImage();
        if (full.isNull()) {
            if (const auto decoded = ImageImport::fromFile(path))
                full = decoded->image;
        }
        if (!full.isNull()) {
            QImage source = full;
            if (!entry.annotations.empty() || entry.cropRect) {
                const Document document{full, entry.scale, entry.annotations, entry.cropRect};
                if (const auto rendered = Renderer::render(document, false); rendered && !rendered->image.isNull())
                    source = rendered->image;
            }
            preview = HistoryStore::downscale(source, maxPixels);
        }
        QMetaObject::invokeMethod(
            self,
            [self, id, maxPixels, key, entry, preview] {
                // Comes before the early returns below: a key left in the set would block every
                // later request for this preview.
                self->m_running.remove(key);
                const auto now = self->m_history.entry(id);
                if (!now)
                    return;
                // Edited while it was drawn: that preview shows the old state.
                if (now->annotations != entry.annotations || !sameCropRect(now->cropRect, entry.cropRect)) {
                    // Nothing was cached, so a receiver that asks again through thumbnail() starts
                    // a new job with the entry's present state.
                    emit self->thumbnailReady(id);
                    return;
                }
                if (!preview) {
                    self->m_failed.insert(key);
                    return;
                }
                self->m_history.cacheThumbnail(id, maxPixels, *preview);
                emit self->thumbnailReady(id);
            },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}
