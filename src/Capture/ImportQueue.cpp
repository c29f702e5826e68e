#include "Capture/ImportQueue.h"

#include "Support/FutureContinuation.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QtConcurrent>

#include <utility>
#include <vector>

struct ImportQueue::Job {
    Handler done;
    std::vector<ImageImport::PasteboardOffer> offers;
    // Offers before this one were taken.
    size_t next = 0;
    // The offer to decode next; none when there is nothing left to try.
    std::optional<ImageImport::PasteboardOffer> taken;
    bool fromClipboard = false;
    quint64 clipboardChanges = 0;
    bool tooLarge = false;
};

ImportQueue::ImportQueue(QObject* parent) : QObject(parent) {
    if (qGuiApp)
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                [this] { ++m_clipboardChanges; });
}

ImportQueue::~ImportQueue() = default;

void ImportQueue::importFile(const QString& path, Handler done) {
    auto job = std::make_shared<Job>();
    job->done = std::move(done);
    job->taken = ImageImport::PasteboardOffer{ImageImport::PasteboardOffer::Kind::file, path, {}, {}};
    enqueue(std::move(job));
}

void ImportQueue::importClipboard(Handler done) {
    auto job = std::make_shared<Job>();
    job->done = std::move(done);
    job->fromClipboard = true;
    job->clipboardChanges = m_clipboardChanges;
    // The clipboard lives on this thread; what it holds now is what was asked for.
    const QMimeData* mime = qGuiApp ? QGuiApplication::clipboard()->mimeData() : nullptr;
    job->offers = ImageImport::pasteboardOffers(mime);
    if (!job->offers.empty())
        job->taken = ImageImport::take(mime, job->offers[job->next++]);
    enqueue(std::move(job));
}

void ImportQueue::enqueue(std::shared_ptr<Job> job) {
    m_jobs.push_back(std::move(job));
    pump();
}

void ImportQueue::pump() {
    QPointer<ImportQueue> self(this);
    while (self && !m_decoding && !m_jobs.empty()) {
        const std::shared_ptr<Job> job = m_jobs.front();
        if (job->taken) {
            m_decoding = true;
            continueLater(QtConcurrent::run([offer = std::move(*job->taken)] {
                              Result result;
                              result.image = ImageImport::fromOffer(offer, &result.tooLarge);
                              return result;
                          }),
                          this, [this](Result result) { decoded(std::move(result)); });
            job->taken.reset();
            return;
        }
        m_jobs.pop_front();
        // The handler may ask for more, or take the queue with it.
        job->done(Result{std::nullopt, job->tooLarge});
    }
}

void ImportQueue::decoded(Result result) {
    m_decoding = false;
    const std::shared_ptr<Job> job = m_jobs.front();
    job->tooLarge = job->tooLarge || result.tooLarge;
    if (result.image) {
        m_jobs.pop_front();
        QPointer<ImportQueue> self(this);
        job->done(Result{std::move(result.image), job->tooLarge});
        if (self)
            pump();
        return;
    }
    // The next offer, from the clipboard it was listed from only.
    if (job->next < job->offers.size() &&
        (!job->fromClipboard || job->clipboardChanges == m_clipboardChanges))
        job->taken = ImageImport::take(QGuiApplication::clipboard()->mimeData(), job->offers[job->next++]);
    pump();
}
