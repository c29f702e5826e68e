#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QUuid>

#include <optional>

class HistoryStore;

// Makes the history window's previews off the GUI thread: decoding a
// capture and drawing its annotations takes far longer than a frame. Results
// go into the store's preview cache, so the tray menu and the window share
// them, and a preview of an entry edited meanwhile is thrown away.
class HistoryThumbnailLoader : public QObject {
    Q_OBJECT
public:
    explicit HistoryThumbnailLoader(HistoryStore& history, QObject* parent = nullptr);
    ~HistoryThumbnailLoader() override;

    // The cached preview at once, or nothing while it is made (then
    // thumbnailReady follows) or when it cannot be made.
    std::optional<QImage> thumbnail(const QUuid& id, int maxPixels);

    // Blocks until every preview being made is done (tests, shutdown).
    void waitForDone();

signals:
    void thumbnailReady(const QUuid& id);

private:
    HistoryStore& m_history;
    QThreadPool m_pool;
    QSet<QString> m_running;
    // Entries whose image could not be had; tried again once the list changes.
    QSet<QString> m_failed;
};
