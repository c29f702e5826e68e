/*
 * Recognises an image on a worker thread, codes before text, and can put the result on the
 * clipboard. recognize() reads the options on the calling thread, hands run() to the recognizer's
 * pool and continues in the context of this object. recognizeAndCopy() chains a second step onto
 * that future, which writes the clipboard only if no newer copy was requested meanwhile.
 */
#include "OCR/RecognitionService.h"

#include "Settings/SettingsStore.h"

#include "OCR/QRDecoder.h"
#include "OCR/TextAssembler.h"
#include "OCR/TextRecognizer.h"
#include "Support/FutureContinuation.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>

RecognitionService::Engines RecognitionService::Engines::real() {
    return {
        [](const QImage& image, std::optional<QRectF> region) { return QRDecoder::decode(image, region); },
        [](const QImage& image, const QStringList& languages, std::optional<QRectF> region) {
            return TextRecognizer::recognize(image, languages, region);
        }};
}

RecognitionService::RecognitionService(std::function<RecognitionOptions()> options, QObject* parent)
    : RecognitionService(std::move(options), Engines::real(), parent) {}

RecognitionOptions RecognitionOptions::from(const AppSettings& settings) {
    return RecognitionOptions{settings.ocrLanguages, settings.ocrJoinLines};
}

// The lambda holds a reference to the store, not a copy, so the store must outlive every call to
// recognize().
RecognitionService::RecognitionService(const SettingsStore& store, QObject* parent)
    : RecognitionService([&store] { return RecognitionOptions::from(store.settings()); }, parent) {}

RecognitionService::RecognitionService(std::function<RecognitionOptions()> options, Engines engines,
                                       QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_engines(std::move(engines)) {}

RecognitionResult RecognitionService::run(const Engines& engines, const QImage& image,
                                          std::optional<QRectF> region, const RecognitionOptions& options) {
    try {
        QList<DecodedBarcode> codes = engines.decodeCodes(image, region);
        if (!codes.isEmpty())
            return RecognitionResult::codes(std::move(codes));
    } catch (...) {
        // A failed detection counts as no codes: the text may still be read.
    }

    RecognizedLines lines;
    try {
        lines = engines.recognizeText(image, options.languages, region);
    } catch (...) {
        // A failed read and an image without text look the same to the caller; the error message
        // ends here.
        return RecognitionResult::nothingFound();
    }
    if (lines.isEmpty())
        return RecognitionResult::nothingFound();
    QString text = TextAssembler::text(lines, options.joinLines);
    if (text.isEmpty())
        return RecognitionResult::nothingFound();
    // Rows are counted from the recognised lines and not from the assembled string, so the
    // joinLines option does not enter into the number shown in the confirmation.
    return RecognitionResult::recognizedText(std::move(text), int(TextAssembler::rows(lines).size()));
}

QFuture<RecognitionResult> RecognitionService::recognize(const QImage& image, std::optional<QRectF> region) {
    // Read once, before anything else: later changes do not affect this call.
    const RecognitionOptions options = m_options ? m_options() : RecognitionOptions{};
    // The local copy is what [=] captures below. Naming m_engines in the lambda would capture
    // `this` instead, and the worker would read a member of an object that may be gone by then.
    const Engines engines = m_engines;
    return continueLater(
        QtConcurrent::run(TextRecognizer::pool(), [=] { return run(engines, image, region, options); }), this,
        [](RecognitionResult result) { return result; });
}

QFuture<RecognitionResult> RecognitionService::recognizeAndCopy(const QImage& image,
                                                                std::optional<QRectF> region) {
    // Two calls take the numbers 1 and 2; if 1 finishes last, it finds the counter at 2 and
    // returns its result without writing. This holds even when run 2 found nothing, so the
    // clipboard then stays as it was.
    const quint64 run = ++m_newestCopy;
    return continueLater(recognize(image, region), this, [this, run](RecognitionResult result) {
        // An older run that finishes after a newer one must not replace its result.
        if (run != m_newestCopy)
            return result;
        if (const auto text = result.clipboardString()) {
            auto* data = new QMimeData;
            data->setText(*text);
            // The clipboard takes ownership of the data, so it is not deleted here.
            QGuiApplication::clipboard()->setMimeData(data);
        }
        return result;
    });
}
