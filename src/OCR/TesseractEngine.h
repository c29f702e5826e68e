#pragma once

#include "OCR/OCRBackend.h"
#include "OCR/RecognitionError.h"
#include "OCR/RecognizedLine.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

// Language identifiers as the settings store them ("ro-RO", "en-US") and the
// Tesseract language packs that read them ("ron", "eng").
namespace OCRLanguages {

// The pack for an identifier, by exact identifier, else by its language.
std::optional<QString> packName(const QString& identifier);
// The folder holding the installed packs, empty when none is found.
QString tessdataPath();
// Installed packs, without the script and orientation helpers.
QStringList installedPacks();
// The identifiers whose packs are installed, in the table's order.
QStringList supportedIdentifiers();

} // namespace OCRLanguages

// A loaded Tesseract engine, from the module corvilant-ocr.so. Loading
// costs about 0.3 s, so each worker thread keeps its own (`forThisThread`)
// and reuses it across calls; it keeps the last two sets of packs loaded, as
// a Romanian reading and a re-reading in the user's languages take turns.
class TesseractEngine {
public:
    TesseractEngine();
    ~TesseractEngine();
    TesseractEngine(const TesseractEngine&) = delete;
    TesseractEngine& operator=(const TesseractEngine&) = delete;

    static TesseractEngine& forThisThread();

    // Loads `packs` ("ron+eng") unless already loaded; throws RecognitionError.
    void load(const QString& packs);
    using Segmentation = OCRSegmentation;

    // Reads the lines of an 8-bit grey image; boxes are moved by `offset`.
    // Throws RecognitionError, also when `cancelled` turns true on the way.
    OCRLines read(const QImage& gray, int dotsPerInch, QPoint offset,
                  const std::atomic_bool* cancelled = nullptr,
                  Segmentation segmentation = Segmentation::page);
    // The text lines of an 8-bit grey image in reading order, and its rules,
    // by layout analysis alone (no recognition). Throws RecognitionError.
    PageLayoutLines layout(const QImage& gray, int dotsPerInch);

private:
    std::unique_ptr<OCRBackend> m_api;
    QString m_packs;
    std::unique_ptr<OCRBackend> m_previous; // the packs loaded before, kept for the next turn
    QString m_previousPacks;
};
