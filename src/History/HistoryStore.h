#pragma once

#include "Capture/CapturedImage.h"
#include "Editor/Model/Document.h"
#include "History/HistoryEntry.h"

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SerialQueue;

// The capture history, newest first, and its folder on disk: one sub-folder
// per entry, named by its upper-case id, holding "image.png" (the capture as
// taken) and "entry.json". Lives on the GUI thread; every file write and
// deletion runs on one private worker, in submission order, so the caller
// never waits for the disk. An entry whose files could not be written whole
// leaves nothing on disk and is reported (entryNotSaved); it stays listed
// (its bitmap kept in memory) until the application quits.
class HistoryStore final : public QObject {
    Q_OBJECT

public:
    using Limit = std::function<int()>;
    // The entry that is open somewhere (the editor's), if any.
    using OpenEntry = std::function<std::optional<QUuid>()>;
    // Flattens a document's export rectangle with its annotations into a
    // bitmap of the size given; nothing when it cannot.
    using RenderFunction = std::function<std::optional<QImage>(const Document&, QSize)>;

    // ~/.local/share/Corvilant/History (the XDG data home).
    static QString defaultDirectory();

    // Reads every entry in `directory` before returning. The folder itself
    // is only created with the first entry written. `limit` is asked at
    // every pruning.
    HistoryStore(const QString& directory, Limit limit, QObject* parent = nullptr);
    // Finishes the pending disk work first.
    ~HistoryStore() override;

    const std::vector<HistoryEntry>& entries() const { return m_entries; }
    const QString& directory() const { return m_directory; }

    // Lists a new entry at the front at once and writes its files later;
    // trims the list to the limit (at least one). Returns the new id.
    QUuid add(const CapturedImage& capture, const QDateTime& date);
    // Takes every entry with that id out of the list and deletes the folder
    // of that name, listed or not.
    void remove(const QUuid& id);
    // Stores new annotations and crop when they differ; rewrites
    // "entry.json" only while the entry's folder exists.
    void updateAnnotations(std::vector<Annotation> annotations, std::optional<QRectF> cropRect,
                           const QUuid& id);

    std::optional<HistoryEntry> entry(const QUuid& id) const;
    // The entry `offset` places from `id` (+1 older, -1 newer), nothing past
    // either end; the newest entry when `id` is absent or not listed.
    std::optional<HistoryEntry> neighbor(const std::optional<QUuid>& id, int offset) const;

    // Blocks until every disk job submitted before the call has run.
    void flush();

    // The entry's full bitmap without annotations: the one in memory while
    // its file is missing, else "image.png" decoded.
    std::optional<QImage> image(const QUuid& id) const;
    // The size in pixels as shown: the whole-pixel crop when cropped, else
    // the bitmap's (read from the file header, not decoded).
    std::optional<QSizeF> pixelSize(const QUuid& id) const;
    // A preview with annotations and crop applied whose longer side is at
    // most `maxPixels`; cached per entry and size until the entry changes.
    // Drawn on the calling thread when not cached: views use
    // requestThumbnail() instead.
    std::optional<QImage> thumbnail(const QUuid& id, int maxPixels);
    // The cached preview only; never draws.
    std::optional<QImage> cachedThumbnail(const QUuid& id, int maxPixels) const;
    // Draws the preview on a worker thread and caches it; thumbnailReady
    // follows (also when it was cached already, never from within this call).
    // A preview of an entry edited meanwhile is drawn again. Nothing follows
    // for an entry that goes or whose preview cannot be drawn.
    void requestThumbnail(const QUuid& id, int maxPixels);

    // Whether an entry's bitmap can be had, and if not, whether the entry may
    // go: `gone` only when "image.png" is not on disk and no bitmap of it is
    // held in memory; a file that exists but cannot be read now (permissions,
    // a passing I/O error, a damaged file) is `unreadable` and keeps its entry.
    enum class ImageStatus { available, gone, unreadable };
    struct ImageLoad {
        std::optional<QImage> image; // set when available
        ImageStatus status = ImageStatus::gone;
    };
    ImageLoad loadImage(const QUuid& id) const;

    // What a preview draws: the entry over `image`, its annotations within
    // bounds so that one preview's work is limited whatever the entry holds
    // (counts of annotations, effects and pictures, points per stroke, text
    // length).
    static Document previewDocument(const QImage& image, const HistoryEntry& entry);

    // Pruning leaves the open entry alone (its edits still need its folder);
    // it goes at the first pruning after it was let go. Asked at every pruning.
    void setOpenEntry(OpenEntry openEntry) { m_openEntry = std::move(openEntry); }

    // Replaces how previews with annotations are flattened (by default the
    // renderer), always at the preview's size. Called on worker threads too.
    void setRenderFunction(RenderFunction render);

    // `image` reduced so that its longer side is at most `maxPixels` (never
    // enlarged; sides truncated, at least 1), as premultiplied ARGB32 sRGB.
    static std::optional<QImage> downscale(const QImage& image, int maxPixels);
    // The size downscale() gives an image of `size`.
    static QSize downscaledSize(QSize size, int maxPixels);

    // The folder of an entry's files.
    QString entryFolder(const QUuid& id) const;

signals:
    // After every change of the list: an add, a removal that took something
    // out, an update that changed something.
    void entriesChanged();
    // An entry was taken out of the list; `neighbor` is the one listed next
    // to it at that moment (the older one, else the newer), if any.
    void entryRemoved(const QUuid& id, const std::optional<QUuid>& neighbor);
    // A new entry's files, or an edited entry's record, could not be
    // written whole (a full disk, an unwritable folder); `error` says why
    // when known. An edit that keeps failing is reported once, until its
    // record is written again; the record before it stays on disk.
    void entryNotSaved(const QUuid& id, const QString& error);
    // A preview asked for with requestThumbnail() is in the cache.
    void thumbnailReady(const QUuid& id, int maxPixels);

private:
    // Entry folders that hold neither file go to `debris`.
    static std::vector<HistoryEntry> loadEntries(const QString& directory, std::vector<QString>& debris);
    void prune();
    void forgetThumbnails(const QUuid& id);
    void imageWritten(const QUuid& id, bool stored, const QString& error);
    void annotationsWritten(const QUuid& id, bool stored, const QString& error);
    struct PreviewSource {
        std::optional<QImage> pending; // the bitmap while its file is missing
        QString path;                  // else "image.png"
    };
    PreviewSource previewSource(const QUuid& id) const;
    static std::optional<QImage> drawPreview(const PreviewSource& source, const HistoryEntry& entry,
                                             const RenderFunction& render, int maxPixels);
    void cachePreview(const QString& key, const QImage& preview);
    void previewDrawn(const QUuid& id, int maxPixels, quint64 generation, const std::optional<QImage>& preview);

    QString m_directory;
    Limit m_limit;
    OpenEntry m_openEntry;
    RenderFunction m_render;
    std::vector<HistoryEntry> m_entries;
    // Bitmaps of entries whose "image.png" is not (yet) on disk.
    QHash<QUuid, QImage> m_pendingImages;
    // Entries whose last edit could not be written, already reported.
    QSet<QUuid> m_unsavedEdits;
    QCache<QString, QImage> m_thumbnails;
    // Previews being drawn, by cache key; a generation per edit, so a preview
    // of what an entry was is never cached.
    QSet<QString> m_previewsDrawing;
    quint64 m_previewGeneration = 0; // bumped by every change below
    quint64 m_renderGeneration = 0;  // at the last setRenderFunction()
    QHash<QUuid, quint64> m_entryGenerations; // at the entry's last change
    quint64 previewGeneration(const QUuid& id) const;
    QThreadPool m_previewPool;
    std::unique_ptr<SerialQueue> m_queue;
};
