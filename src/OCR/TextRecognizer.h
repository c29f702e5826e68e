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
// language identifiers. With Romanian among them, a second pass over a copy
// enlarged two times restores the diacritics the normal pass missed, and
// (without Turkish) cedilla ş/ţ become the Romanian comma-below ș/ț.
//
// Tesseract reads small screen text poorly at its own size, so a pass first
// finds the text lines (once per call, shared by both passes), brings them to
// the text height Tesseract reads best, and reads the lines on all cores.
namespace TextRecognizer {

// The layout of the area one call reads, found once by whichever pass needs
// it first.
struct PageLayout;

// One pass over `image`: read the area `region` (pixels of `image`) in
// `languages`, enlarged `enlargement` times beyond the size the text is read
// best at, and return lines in the image's pixels. Throws on failure.
struct PassRequest {
    QImage image;
    QStringList languages;
    std::optional<QRectF> region;
    int enlargement = 1;
    const std::atomic_bool* cancelled = nullptr;
    std::shared_ptr<PageLayout> layout; // null: the pass finds its own
};
using Pass = std::function<RecognizedLines(const PassRequest&)>;

// Blocks; run it off the GUI thread. The two passes, and the lines of each,
// run in parallel on `pool()`. Throws RecognitionError when the first pass fails; a failing
// second pass leaves the first pass's lines.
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
// The image scaled by a whole factor with smooth interpolation; null on failure.
QImage enlarge(const QImage& image, int factor);

// Worker threads, one per core, that keep their engines loaded between calls.
QThreadPool* pool();

// The height of a text line's box, in pixels, that Tesseract read best on the
// benchmark pages (13-16 px screen text, so lines of 13-19 px); smaller text
// is enlarged to it, larger text is read at its own size.
inline constexpr double bestLineHeight = 24;

// Second pass only up to this many pixels (its copy holds four times as many).
inline constexpr qint64 maxSecondPassPixels = 10'000'000;

} // namespace TextRecognizer
