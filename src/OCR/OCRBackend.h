#pragma once

#include "OCR/RecognizedLine.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <optional>

// A text line found by layout analysis, in the analysed image's pixels, with
// the index of its block (paragraph) in reading order.
struct LayoutLine {
    QRect box;
    int block = 0;
};

// What layout analysis found: text lines, the rules (table borders,
// separators, frame edges) and the lines of pictures it told apart from text.
struct PageLayoutLines {
    QList<LayoutLine> lines;
    QList<QRect> rules;
    QList<QRect> pictures;
};

// One recognised word and the engine's confidence in it (0-100).
struct OCRWord {
    QString text;
    float confidence = 0;

    // The text of a line from its words, without what the engine scored as
    // noise: words below 30 % go, and a line left shorter than three
    // characters stays only when it is letters or digits read with at least
    // 90 % (an icon, a bullet or a frame corner reads as one or two marks,
    // "E", "|", "E]", at less). Empty when nothing is left.
    static QString lineText(const QList<OCRWord>& words, float lineConfidence) {
        QStringList kept;
        for (const OCRWord& w : words) {
            const QString t = w.text.trimmed();
            if (!t.isEmpty() && w.confidence >= 30)
                kept.append(t);
        }
        const QString text = kept.join(u' ');
        if (text.size() < 3) {
            const bool plain =
                std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
            if (!plain || lineConfidence < 90)
                return {};
        }
        return text;
    }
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
    virtual PageLayoutLines layout(const QImage& gray, int dotsPerInch) = 0;
};
