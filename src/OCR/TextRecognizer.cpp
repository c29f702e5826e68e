#include "OCR/TextRecognizer.h"

#include "OCR/DiacriticMerger.h"
#include "Support/RectMath.h"

#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace TextRecognizer {

namespace {

bool anyStartsWith(const QStringList& languages, QLatin1String prefix) {
    for (const QString& id : languages) {
        if (id.startsWith(prefix))
            return true;
    }
    return false;
}

// The "+"-joined packs of the identifiers that have one installed, in order;
// English (else the first installed pack) when none has.
QString packsFor(const QStringList& languages) {
    const QStringList installed = OCRLanguages::installedPacks();
    QStringList packs;
    for (const QString& id : languages) {
        const auto pack = OCRLanguages::packName(id);
        if (pack && installed.contains(*pack) && !packs.contains(*pack))
            packs.append(*pack);
    }
    if (packs.isEmpty()) {
        if (installed.contains(QStringLiteral("eng")))
            packs.append(QStringLiteral("eng"));
        else if (!installed.isEmpty())
            packs.append(installed.first());
        else
            throw RecognitionError("no Tesseract language data is installed");
    }
    return packs.join(u'+');
}

QImage toGray(const QImage& image) {
    return flattened(image).convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

namespace {

// Enough threads for the two passes of one call; idle threads, and the
// engines they hold, go after a few minutes. At exit the pool waits for
// running passes before the engines and Tesseract's globals go away.
struct RecognitionPool : QThreadPool {
    RecognitionPool() {
        setMaxThreadCount(std::max(2, std::min(4, QThread::idealThreadCount())));
        setExpiryTimeout(5 * 60 * 1000);
    }
};
Q_GLOBAL_STATIC(RecognitionPool, recognitionPool)

} // namespace

QThreadPool* pool() {
    return recognitionPool();
}

QRect regionRect(const std::optional<QRectF>& region, QSize imageSize) {
    const QRect whole(QPoint(0, 0), imageSize);
    if (!region || imageSize.isEmpty())
        return whole;
    const QRectF r = region->normalized();
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) ||
        !std::isfinite(r.height()))
        return whole;
    // A region that only touches the image has no pixels to read.
    if (!RectMath::intersects(r, QRectF(whole)))
        return whole;
    const QRectF clamped = RectMath::integral(*RectMath::intersection(r, QRectF(whole)));
    return clamped.toRect();
}

QImage flattened(const QImage& image) {
    if (!image.hasAlphaChannel())
        return image;
    QImage out(image.size(), QImage::Format_RGB32);
    if (out.isNull())
        return out;
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    return out;
}

QImage enlarge(const QImage& image, int factor) {
    if (image.isNull() || factor < 1)
        return {};
    return image.scaled(image.width() * factor, image.height() * factor, Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

RecognizedLines recognizeOnce(const PassRequest& request) {
    TesseractEngine& engine = TesseractEngine::forThisThread();
    engine.load(packsFor(request.languages));
    const QRect area = regionRect(request.region, request.image.size());
    const QImage gray = toGray(area == request.image.rect() ? request.image : request.image.copy(area));
    if (gray.isNull() && !request.image.isNull())
        throw RecognitionError("out of memory preparing the image");
    return engine.read(gray, request.dotsPerInch, area.topLeft(), request.cancelled);
}

RecognizedLines recognize(const QImage& image, const QStringList& languages, std::optional<QRectF> region) {
    return recognize(Pass(&recognizeOnce), image, languages, region);
}

RecognizedLines recognize(const Pass& pass, const QImage& image, const QStringList& languages,
                          std::optional<QRectF> region) {
    constexpr int dpi = 96;
    const bool romanian = anyStartsWith(languages, QLatin1String("ro"));
    const bool turkish = anyStartsWith(languages, QLatin1String("tr"));

    // The enlarged pass reads only the region, so only the region is enlarged.
    QFuture<RecognizedLines> second;
    bool hasSecond = false;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    if (romanian) {
        const QRect area = regionRect(region, image.size());
        if (qint64(area.width()) * area.height() <= maxSecondPassPixels) {
            hasSecond = true;
            second = QtConcurrent::run(pool(), [=]() -> RecognizedLines {
                if (cancelled->load())
                    return {};
                const QImage big = enlarge(area == image.rect() ? image : image.copy(area), 2);
                if (big.isNull())
                    throw RecognitionError("out of memory enlarging the image");
                PassRequest request{big, languages, std::nullopt, dpi * 2, cancelled.get()};
                RecognizedLines lines = pass(request);
                for (RecognizedLine& line : lines)
                    line.box.translate(area.x() * 2, area.y() * 2);
                return lines;
            });
        }
    }

    RecognizedLines lines;
    try {
        lines = pass(PassRequest{image, languages, region, dpi, nullptr});
    } catch (...) {
        cancelled->store(true);
        try {
            if (hasSecond)
                second.waitForFinished();
        } catch (...) {
        }
        throw;
    }
    if (!romanian)
        return lines;

    if (hasSecond) {
        try {
            lines = DiacriticMerger::merge(lines, second.result());
        } catch (...) {
            // The enlarged pass only adds diacritics; what the first pass
            // read is still the answer.
        }
    }
    if (!turkish) {
        for (RecognizedLine& line : lines)
            line.text = DiacriticMerger::commaBelow(line.text);
    }
    return lines;
}

QStringList supportedLanguages() {
    return OCRLanguages::supportedIdentifiers();
}

} // namespace TextRecognizer
