#pragma once

#include "OCR/RecognizedLine.h"
#include "OCR/TesseractEngine.h"

#include <QImage>
#include <QRect>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

class QThreadPool;

// Reads the text lines of an image, or of a rectangle of it, in the given
// language identifiers. With Romanian among them, a second pass over a copy
// enlarged two times restores the diacritics the normal pass missed, and
// (without Turkish) cedilla ş/ţ become the Romanian comma-below ș/ț.
namespace TextRecognizer {

// One pass over `image`: read the area `region` (pixels of `image`) in
// `languages` and return lines in the image's pixels. Throws on failure.
struct PassRequest {
    QImage image;
    QStringList languages;
    std::optional<QRectF> region;
    int dotsPerInch = 96;
    const std::atomic_bool* cancelled = nullptr;
};
using Pass = std::function<RecognizedLines(const PassRequest&)>;

// Blocks; run it off the GUI thread. The two passes run in parallel on
// `pool()`. Throws RecognitionError when the first pass fails; a failing
// second pass leaves the first pass's lines.
RecognizedLines recognize(const QImage& image, const QStringList& languages,
                          std::optional<QRectF> region = std::nullopt);
// The same with another pass function (tests).
RecognizedLines recognize(const Pass& pass, const QImage& image, const QStringList& languages,
                          std::optional<QRectF> region);
// One Tesseract pass on this thread's engine.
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

// Worker threads that keep their engines loaded between calls.
QThreadPool* pool();

// Second pass only up to this many pixels (its copy holds four times as many).
inline constexpr qint64 maxSecondPassPixels = 10'000'000;

} // namespace TextRecognizer
