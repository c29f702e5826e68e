#pragma once

#include "OCR/RecognizedLine.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

#include <atomic>
#include <optional>

// A text line found by layout analysis, in the analysed image's pixels, with
// the index of its block (paragraph) in reading order.
struct LayoutLine {
    QRect box;
    int block = 0;
};

// How much of the page one read treats as text: a whole page with its own
// layout analysis, one text line, or one line taken raw (no baseline and
// x-height normalisation of its own).
enum class OCRSegmentation { page, line, rawLine };

// One Tesseract engine, made by the module corvilant-ocr.so
// (corvilant_ocr_create()) so that Tesseract loads on first use only.
class OCRBackend {
public:
    virtual ~OCRBackend() = default;
    // False when Tesseract cannot load `languages` ("ron+eng") from `tessdata`.
    virtual bool init(const QByteArray& tessdata, const QByteArray& languages) = 0;
    // As TesseractEngine's; none when recognition fails or is cancelled.
    virtual std::optional<RecognizedLines> read(const QImage& gray, int dotsPerInch, QPoint offset,
                                                const std::atomic_bool* cancelled,
                                                OCRSegmentation segmentation) = 0;
    virtual QList<LayoutLine> layout(const QImage& gray, int dotsPerInch) = 0;
};
