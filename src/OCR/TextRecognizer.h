#pragma once

#include "OCR/RecognizedLine.h"
#include "OCR/TesseractEngine.h"

#include <QImage>
#include <QRect>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

// Reads the text lines of an image, or of a rectangle of it, in the given
// language identifiers, in their order. With Romanian among other languages
// each line is read in Romanian alone first; a line with a word it is unsure
// of is read again in all the languages, and the Romanian reading's
// diacritics are put into the plain letters of that reading. With Romanian
// (and without Turkish) cedilla ş/ţ become the Romanian comma-below ș/ț.
//
// Tesseract reads small screen text poorly at its own size, so layout
// analysis first finds the text lines (once per call), then each line is
// brought to the text height Tesseract reads best and read on its own, the
// lines on all cores. Only what layout analysis takes for text is read:
// rules are erased first, and pictures (icons) are left out. Both work on a
// grey copy where text on dark or coloured ground is dark on white, and
// words layout analysis passed over (inside a row, or standing alone) are
// read too.
namespace TextRecognizer {

// One pass over `image`: read the area `region` (pixels of `image`) in
// `languages`, and return lines in the image's pixels. Throws on failure.
struct PassRequest {
    QImage image;
    QStringList languages;
    std::optional<QRectF> region;
    const std::atomic_bool* cancelled = nullptr;
};
using Pass = std::function<RecognizedLines(const PassRequest&)>;

// Blocks; run it off the GUI thread. The lines are read in parallel on
// `pool()`. Throws RecognitionError when the pass fails.
RecognizedLines recognize(const QImage& image, const QStringList& languages,
                          std::optional<QRectF> region = std::nullopt);
// The same with another pass function (tests).
RecognizedLines recognize(const Pass& pass, const QImage& image, const QStringList& languages,
                          std::optional<QRectF> region);
// One Tesseract pass: layout on this thread's engine, lines on the pool's.
RecognizedLines recognizeOnce(const PassRequest& request);

// Identifiers whose language packs are installed ("en-US", "ro-RO", …).
QStringList supportedLanguages();

// The pixels to read: the region made integral and clamped to the image, or
// the whole image without a region or when the region has no area inside it.
QRect regionRect(const std::optional<QRectF>& region, QSize imageSize);
// The image without transparency, drawn over white.
QImage flattened(const QImage& image);

// Worker threads, one per core, that keep their engines loaded between calls.
QThreadPool* pool();

// The height of a text line's box, in pixels, that Tesseract read best on the
// benchmark pages (13-16 px screen text, so lines of 13-19 px); smaller text
// is enlarged to it, larger text is read at its own size.
inline constexpr double bestLineHeight = 24;

} // namespace TextRecognizer
