#include "Capture/ImportQueue.h"

#include "Platform/ClipboardOffers.h"
#include "Support/FutureContinuation.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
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
    // Another client's clipboard, asked through ClipboardOffers.
    ClipboardOffers* foreign = nullptr;
    // An answer from it is awaited; the jobs behind wait too.
    bool waiting = false;
    quint64 clipboardChanges = 0;
    bool tooLarge = false;
};

ImportQueue::ImportQueue(QObject* parent) : QObject(parent) {
    if (!qGuiApp)
        return;
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ++m_clipboardChanges; });
    // From the start, so that what the clipboard offers is known when first asked.
    ClipboardOffers::shared();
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
    ClipboardOffers* foreign = qGuiApp ? ClipboardOffers::shared() : nullptr;
    if (foreign && !QGuiApplication::clipboard()->ownsClipboard()) {
        job->foreign = foreign;
        job->waiting = true;
        foreign->whenKnown(this, [this, job](ClipboardOffers::Contents contents) {
            job->offers = ImageImport::pasteboardOffers(contents.formats, contents.urls);
            job->waiting = false;
            if (job->clipboardChanges == m_clipboardChanges)
                takeNext(job);
            pump();
        });
        enqueue(std::move(job));
        return;
    }
    // The clipboard lives on this thread; what it holds now is what was asked for.
    const QMimeData* mime = qGuiApp ? QGuiApplication::clipboard()->mimeData() : nullptr;
    job->offers = ImageImport::pasteboardOffers(mime);
    takeNext(job);
    enqueue(std::move(job));
}

void ImportQueue::takeNext(const std::shared_ptr<Job>& job) {
    if (job->next >= job->offers.size())
        return;
    const ImageImport::PasteboardOffer& offer = job->offers[job->next++];
    if (!job->foreign) {
        job->taken = ImageImport::take(qGuiApp ? QGuiApplication::clipboard()->mimeData() : nullptr, offer);
        return;
    }
    if (offer.kind != ImageImport::PasteboardOffer::Kind::data) {
        job->taken = offer; // a file: nothing to ask the owner
        return;
    }
    job->waiting = true;
    job->foreign->fetch(offer.name, ImageImport::largestEncoding, this,
                        [this, job, offer = offer](std::optional<QByteArray> data) mutable {
                            job->waiting = false;
                            // An owner that fell silent (or offered more than any image) is
                            // asked nothing more: each type could cost another second.
                            if (data && !data->isEmpty()) {
                                offer.data = std::move(*data);
                                job->taken = std::move(offer);
                            } else if (data && job->clipboardChanges == m_clipboardChanges) {
                                takeNext(job); // refused: the next type
                            }
                            pump();
                        });
}

void ImportQueue::enqueue(std::shared_ptr<Job> job) {
    m_jobs.push_back(std::move(job));
    pump();
}

void ImportQueue::pump() {
    QPointer<ImportQueue> self(this);
    while (self && !m_decoding) {
        // An import waiting for another client's clipboard holds up none
        // behind it: that client may take long to answer, or never do.
        const auto next = std::find_if(m_jobs.begin(), m_jobs.end(),
                                       [](const std::shared_ptr<Job>& job) { return !job->waiting; });
        if (next == m_jobs.end())
            return;
        const std::shared_ptr<Job> job = *next;
        if (job->taken) {
            m_decoding = job;
            continueLater(QtConcurrent::run([offer = std::move(*job->taken)] {
                              Result result;
                              result.image = ImageImport::fromOffer(offer, &result.tooLarge);
                              return result;
                          }),
                          this, [this](Result result) { decoded(std::move(result)); });
            job->taken.reset();
            return;
        }
        m_jobs.erase(next);
        // The handler may ask for more, or take the queue with it.
        job->done(Result{std::nullopt, job->tooLarge});
    }
}

void ImportQueue::decoded(Result result) {
    const std::shared_ptr<Job> job = std::move(m_decoding);
    m_decoding.reset();
    job->tooLarge = job->tooLarge || result.tooLarge;
    if (result.image) {
        m_jobs.erase(std::find(m_jobs.begin(), m_jobs.end(), job));
        QPointer<ImportQueue> self(this);
        job->done(Result{std::move(result.image), job->tooLarge});
        if (self)
            pump();
        return;
    }
    // The next offer, from the clipboard it was listed from only.
    if (!job->fromClipboard || job->clipboardChanges == m_clipboardChanges)
        takeNext(job);
    pump();
}
