#pragma once

#include "Capture/CapturedImage.h"
#include "Capture/ImageImport.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

// Imports images off the GUI thread: a large photo takes seconds and over a
// gigabyte to decode, and every window of the app must keep answering
// meanwhile. A queue decodes one image at a time and hands each result to its
// handler on the GUI thread in the order the imports were asked for (an
// import that needs no decoding, behind none that does, is handed over at
// once), except that one waiting for another client's clipboard lets those
// behind it go first. Nothing is handed over once the queue is gone.
class ImportQueue final : public QObject {
    Q_OBJECT

public:
    struct Result {
        std::optional<CapturedImage> image;
        // An image was refused for its size (see ImageImport).
        bool tooLarge = false;
    };
    using Handler = std::function<void(Result)>;

    explicit ImportQueue(QObject* parent = nullptr);
    ~ImportQueue() override;

    void importFile(const QString& path, Handler done);
    // The clipboard's image as ImageImport::fromPasteboard finds it. Its
    // first offer is taken now; a later one, needed when the first does not
    // decode, only while the clipboard still holds what it held now. Another
    // client's clipboard is asked without waiting on it (ClipboardOffers):
    // an owner that does not answer within about a second, or offers more
    // than any image within the pixel budget, holds no image.
    void importClipboard(Handler done);

private:
    struct Job;
    void enqueue(std::shared_ptr<Job> job);
    void takeNext(const std::shared_ptr<Job>& job);
    void pump();
    void decoded(Result result);

    std::deque<std::shared_ptr<Job>> m_jobs;
    // The import being decoded.
    std::shared_ptr<Job> m_decoding;
    quint64 m_clipboardChanges = 0;
};
