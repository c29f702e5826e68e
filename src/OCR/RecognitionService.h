#pragma once

#include "OCR/DecodedBarcode.h"
#include "OCR/RecognitionError.h"
#include "OCR/RecognitionResult.h"
#include "OCR/RecognizedLine.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <optional>

class QClipboard;
class SettingsStore;
struct AppSettings;

// The settings one recognition reads, once, when it starts.
struct RecognitionOptions {
    QStringList languages{QStringLiteral("ro-RO"), QStringLiteral("en-US")};
    bool joinLines = false;

    static RecognitionOptions from(const AppSettings& settings);
};

// The one entry point of text and code recognition: codes first and, only
// when there are none, text. Lives on the GUI thread; the work runs on the
// recognizer's worker threads and the result comes back here.
class RecognitionService : public QObject {
    Q_OBJECT
public:
    // The recognition steps; both block and throw on failure. Tests swap them.
    struct Engines {
        std::function<QList<DecodedBarcode>(const QImage&, std::optional<QRectF>)> decodeCodes;
        std::function<RecognizedLines(const QImage&, const QStringList&, std::optional<QRectF>)>
            recognizeText;
        static Engines real();
    };

    explicit RecognitionService(std::function<RecognitionOptions()> options, QObject* parent = nullptr);
    // Reads the languages and line joining from the store at every call.
    explicit RecognitionService(const SettingsStore& store, QObject* parent = nullptr);
    RecognitionService(std::function<RecognitionOptions()> options, Engines engines,
                       QObject* parent = nullptr);

    // Never fails: errors end in codes-less text recognition or nothing found.
    // The future finishes on the GUI thread. No region means the whole image.
    QFuture<RecognitionResult> recognize(const QImage& image, std::optional<QRectF> region = std::nullopt);
    // The same, then the result's text replaces the clipboard as plain text;
    // with nothing found the clipboard stays as it was. Only the newest call
    // writes: an older one that finishes later leaves the clipboard alone.
    QFuture<RecognitionResult> recognizeAndCopy(const QImage& image,
                                                std::optional<QRectF> region = std::nullopt);

    // The whole recognition on the calling thread.
    static RecognitionResult run(const Engines& engines, const QImage& image, std::optional<QRectF> region,
                                 const RecognitionOptions& options);

private:
    std::function<RecognitionOptions()> m_options;
    Engines m_engines;
    quint64 m_newestCopy = 0;
};
