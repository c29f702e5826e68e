#pragma once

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

namespace tesseract {
class TessBaseAPI;
}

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

// A text line found by layout analysis, in the analysed image's pixels, with
// the index of its block (paragraph) in reading order.
struct LayoutLine {
    QRect box;
    int block = 0;
};

// One loaded Tesseract engine. Loading costs about 0.3 s, so each worker
// thread keeps its own (`forThisThread`) and reuses it across calls.
class TesseractEngine {
public:
    TesseractEngine();
    ~TesseractEngine();
    TesseractEngine(const TesseractEngine&) = delete;
    TesseractEngine& operator=(const TesseractEngine&) = delete;

    static TesseractEngine& forThisThread();

    // Loads `packs` ("ron+eng") unless already loaded; throws RecognitionError.
    void load(const QString& packs);
    // How much of the page one read treats as text: a whole page with its
    // own layout analysis, one text line, or one line taken raw (no baseline
    // and x-height normalisation of its own).
    enum class Segmentation { page, line, rawLine };

    // Reads the lines of an 8-bit grey image; boxes are moved by `offset`.
    // Throws RecognitionError, also when `cancelled` turns true on the way.
    RecognizedLines read(const QImage& gray, int dotsPerInch, QPoint offset,
                         const std::atomic_bool* cancelled = nullptr,
                         Segmentation segmentation = Segmentation::page);
    // The text lines of an 8-bit grey image in reading order, by layout
    // analysis alone (no recognition). Throws RecognitionError.
    QList<LayoutLine> layout(const QImage& gray, int dotsPerInch);

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    QString m_packs;
};
