#include "History/HistoryStore.h"

#include "Capture/ImageImport.h"
#include "Editor/Model/Renderer.h"

#include "Support/PNGCodec.h"
#include "Support/RectMath.h"
#include "Support/RegularFile.h"
#include "Support/SerialQueue.h"
#include "Support/UUIDText.h"
#include "Support/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

// Screenshots hold secrets: the history is for the user's eyes only.
constexpr QFile::Permissions privateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Generous for previews of a few hundred pixels; QCache frees the least
// recently used ones beyond it.
constexpr qsizetype thumbnailBudgetBytes = 128 * 1024 * 1024;

// A record is a few kilobytes; inserted pictures ride along in it as Base64,
// so leave room for many of those.
constexpr qint64 maxRecordBytes = qint64(256) * 1024 * 1024;

bool writeWhole(const QString& path, const QByteArray& data, QString* error = nullptr) {
    return WholeFile::write(path, data, error) == WholeFile::Result::written;
}

bool writeImage(const QString& folder, const QImage& image, QString* error) {
    // No resolution chunk: the capture's scale lives in "entry.json".
    const std::optional<QByteArray> png = PNGCodec::data(image);
    return png && writeWhole(folder + QStringLiteral("/image.png"), *png, error);
}

// A number that is not finite fails the encoding: nothing is written then.
bool writeJSON(const HistoryEntry& entry, const QString& folder, QString* error = nullptr) {
    const auto data = entry.encoded();
    return data && writeWhole(folder + QStringLiteral("/entry.json"), *data, error);
}

bool makeEntryFolder(const QString& directory, const QString& folder, QString* error) {
    const QDir root;
    if (!QFileInfo(directory).isDir()) {
        root.mkpath(QFileInfo(directory).absolutePath());
        root.mkdir(directory, privateFolder);
    }
    if (QFileInfo(folder).isDir())
        return true;
    // The system's reason for the notice (a file in the way, no permission).
    if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0) {
        const int code = errno;
        if (QFileInfo(folder).isDir())
            return true;
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    }
    return true;
}

void removeItem(const QString& path) {
    const QFileInfo info(path);
    // A link is removed itself: its target may lie outside the history.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(path);
}

// A stored crop as every user of the entry sees it: within the image, and
// none where nothing of a whole pixel is left (an export then shows the whole
// image). Left as stored when the image's size cannot be read.
std::optional<QRectF> clippedCrop(const QRectF& crop, std::optional<QSize> imageSize) {
    if (!imageSize)
        return crop;
    const auto clipped = RectMath::intersection(crop, QRectF(QPointF(0, 0), QSizeF(*imageSize)));
    if (!clipped)
        return std::nullopt;
    const QRectF pixels = RectMath::integral(*clipped);
    if (!(pixels.width() >= 1 && pixels.height() >= 1))
        return std::nullopt;
    return clipped;
}

bool holds(const QString& folder, const QString& name) {
    const QFileInfo file(folder + u'/' + name);
    return file.exists() || file.isSymLink();
}

// What an add killed before its image was written leaves: a folder named like
// an entry (a link is never one) with neither file, at most an unfinished
// temporary one. A record without its image stays: it holds the user's
// annotations, and the image may come back from a backup.
bool isEntryFolderLeftByAKill(const QString& folder, const QString& name) {
    const auto id = UUIDText::parse(name);
    if (!id || UUIDText::format(*id) != name)
        return false;
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink())
        return false;
    return !holds(folder, QStringLiteral("image.png")) && !holds(folder, QStringLiteral("entry.json"));
}

} // namespace

QString HistoryStore::defaultDirectory() {
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Corvilant/History");
}

HistoryStore::HistoryStore(const QString& directory, Limit limit, QObject* parent)
    : QObject(parent), m_directory(directory), m_limit(std::move(limit)), m_thumbnails(thumbnailBudgetBytes),
      m_queue(std::make_unique<SerialQueue>("history")) {
    m_render = [](const Document& document, QSize size) { return Renderer::render(document, size); };
    // One preview at a time: each holds the entry's full bitmap.
    m_previewPool.setMaxThreadCount(1);
    std::vector<QString> debris;
    m_entries = loadEntries(m_directory, debris);
    for (const QString& folder : debris)
        m_queue->submit([folder] { removeItem(folder); });
}

HistoryStore::~HistoryStore() {
    // Previews not started are dropped, the running one finished: its
    // report then dies with this object.
    m_previewPool.clear();
    m_previewPool.waitForDone();
    // Runs what is queued, then stops the worker; its reports to this
    // object die with it.
    m_queue.reset();
}

QString HistoryStore::entryFolder(const QUuid& id) const {
    return m_directory + u'/' + UUIDText::format(id);
}

std::vector<HistoryEntry> HistoryStore::loadEntries(const QString& directory, std::vector<QString>& debris) {
    std::vector<HistoryEntry> entries;
    const QStringList names = QDir(directory).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    entries.reserve(size_t(names.size()));
    for (const QString& name : names) {
        const QString folder = directory + u'/' + name;
        if (isEntryFolderLeftByAKill(folder, name)) {
            debris.push_back(folder);
            continue;
        }
        // A FIFO would block start-up, a device or a huge file eat memory.
        const auto data = RegularFile::read(folder + QStringLiteral("/entry.json"), maxRecordBytes);
        if (!data)
            continue;
        if (!QFileInfo::exists(folder + QStringLiteral("/image.png")))
            continue;
        auto entry = HistoryEntry::decode(*data);
        // Every later access goes to the folder named by the id: a copied or
        // renamed folder could never be opened, and removing it would delete
        // another one. Left on disk as it is.
        if (!entry || UUIDText::format(entry->id) != name)
            continue;
        if (entry->cropRect)
            entry->cropRect = clippedCrop(*entry->cropRect, ImageImport::headerSize(folder + QStringLiteral("/image.png")));
        entries.push_back(std::move(*entry));
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.date > b.date; });
    return entries;
}

QUuid HistoryStore::add(const CapturedImage& capture, const QDateTime& date) {
    HistoryEntry entry{QUuid::createUuid(), date, capture.scale, {}, std::nullopt};
    const QUuid id = entry.id;
    m_entries.insert(m_entries.begin(), entry);
    m_pendingImages.insert(id, capture.image);
    // Only now: a view redrawing on the signal asks for the bitmap at once.
    emit entriesChanged();

    m_queue->submit([this, id, directory = m_directory, folder = entryFolder(id), image = capture.image,
                     entry = std::move(entry)] {
        QString error;
        const bool stored = makeEntryFolder(directory, folder, &error) && writeImage(folder, image, &error) &&
                            writeJSON(entry, folder, &error);
        // Half an entry is no entry (a full disk): nothing of it stays on disk.
        if (!stored)
            removeItem(folder);
        // The store outlives its queue, and a report still queued when it
        // goes is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, id, stored, error] { imageWritten(id, stored, error); }, Qt::QueuedConnection);
    });
    prune();
    return id;
}

void HistoryStore::imageWritten(const QUuid& id, bool stored, const QString& error) {
    // Without its file the bitmap stays the only copy: keep it so the capture
    // can still be opened and saved this session.
    if (stored)
        m_pendingImages.remove(id);
    else
        emit entryNotSaved(id, error);
}

void HistoryStore::prune() {
    const size_t keep = size_t(std::max(1, m_limit ? m_limit() : 1));
    if (m_entries.size() <= keep)
        return;
    const std::optional<QUuid> open = m_openEntry ? m_openEntry() : std::nullopt;
    const std::vector<HistoryEntry> snapshot = m_entries;
    for (size_t i = keep; i < snapshot.size(); ++i) {
        if (snapshot[i].id != open)
            remove(snapshot[i].id);
    }
}

void HistoryStore::remove(const QUuid& id) {
    std::optional<QUuid> neighbor;
    if (entry(id)) {
        if (const auto older = this->neighbor(id, +1))
            neighbor = older->id;
        else if (const auto newer = this->neighbor(id, -1))
            neighbor = newer->id;
    }
    const auto erased = std::erase_if(m_entries, [&](const HistoryEntry& e) { return e.id == id; });
    forgetThumbnails(id);
    m_pendingImages.remove(id);
    m_unsavedEdits.remove(id);
    if (erased > 0) {
        emit entriesChanged();
        emit entryRemoved(id, neighbor);
    }
    m_queue->submit([folder = entryFolder(id)] { removeItem(folder); });
}

void HistoryStore::updateAnnotations(std::vector<Annotation> annotations, std::optional<QRectF> cropRect,
                                     const QUuid& id) {
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const HistoryEntry& e) { return e.id == id; });
    if (it == m_entries.end())
        return;
    if (it->annotations == annotations && sameCropRect(it->cropRect, cropRect))
        return;
    it->annotations = std::move(annotations);
    it->cropRect = cropRect;
    const HistoryEntry copy = *it;
    // The stale previews go before anyone hears of the change.
    forgetThumbnails(id);
    emit entriesChanged();
    // Never recreates a folder deleted from outside: the change then lives
    // in memory only.
    m_queue->submit([this, id, folder = entryFolder(id), copy] {
        if (!QFileInfo(folder).isDir())
            return;
        // The record before the edit stays whole when this one does not fit.
        QString error;
        const bool stored = writeJSON(copy, folder, &error);
        QMetaObject::invokeMethod(
            this, [this, id, stored, error] { annotationsWritten(id, stored, error); }, Qt::QueuedConnection);
    });
}

void HistoryStore::annotationsWritten(const QUuid& id, bool stored, const QString& error) {
    // Told once, not at every stroke of an edit the disk keeps refusing; a
    // record written again ends it.
    if (stored)
        m_unsavedEdits.remove(id);
    else if (entry(id) && !m_unsavedEdits.contains(id)) {
        m_unsavedEdits.insert(id);
        emit entryNotSaved(id, error);
    }
}

std::optional<HistoryEntry> HistoryStore::entry(const QUuid& id) const {
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const HistoryEntry& e) { return e.id == id; });
    if (it == m_entries.end())
        return std::nullopt;
    return *it;
}

std::optional<HistoryEntry> HistoryStore::neighbor(const std::optional<QUuid>& id, int offset) const {
    if (m_entries.empty())
        return std::nullopt;
    const auto it = id ? std::find_if(m_entries.begin(), m_entries.end(),
                                      [&](const HistoryEntry& e) { return e.id == *id; })
                       : m_entries.end();
    if (it == m_entries.end())
        return m_entries.front();
    const qint64 position = qint64(it - m_entries.begin()) + offset;
    if (position < 0 || position >= qint64(m_entries.size()))
        return std::nullopt;
    return m_entries[size_t(position)];
}

void HistoryStore::flush() {
    m_queue->flush();
}
