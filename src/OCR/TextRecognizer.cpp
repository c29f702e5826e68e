#include "OCR/TextRecognizer.h"

#include "OCR/DiacriticMerger.h"
#include "Support/RectMath.h"

#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

namespace TextRecognizer {

namespace {

bool anyStartsWith(const QStringList& languages, QLatin1String prefix) {
    for (const QString& id : languages) {
        if (id.startsWith(prefix))
            return true;
    }
    return false;
}

// The "+"-joined packs of the identifiers that have one installed, in the
// user's order; English (else the first installed pack) when none has.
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

// The pack that reads each line first when Romanian is among other
// languages, empty otherwise. Loaded with other packs, the engine reads again
// in them every word it is unsure of and can take their reading of Romanian
// words, without diacritics ("invatasera" for "învățaseră"); the Romanian
// pack alone keeps the diacritics and reads most English words too, at half
// the work. Lines it is unsure of are read again in all the user's languages
// (`doubtfulWord`), and the Romanian reading's diacritics are put into that
// reading's plain letters.
QString romanianPackFor(const QString& packs) {
    const QStringList list = packs.split(u'+');
    return list.size() > 1 && list.contains(QStringLiteral("ron")) ? QStringLiteral("ron") : QString();
}

// A word scored below this makes the Romanian reading of its line doubtful.
constexpr float doubtfulWord = 50;

bool doubtful(const OCRLines& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const OCRLine& l) { return l.leastWordConfidence < doubtfulWord; });
}

RecognizedLines recognizedLines(const OCRLines& lines) {
    RecognizedLines out;
    out.reserve(lines.size());
    for (const OCRLine& l : lines)
        out.append(l.line);
    return out;
}

QImage toGray(const QImage& image) {
    return flattened(image).convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

namespace {

// One thread per core: the lines of both passes are spread over all of them.
// Idle threads, and the engines they hold, go after a few minutes. At exit
// the pool waits for running passes before the engines and Tesseract's
// globals go away.
struct RecognitionPool : QThreadPool {
    RecognitionPool() {
        setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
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

namespace {

// Layout analysis at screen sizes sometimes splits one line into two boxes
// side by side (the last word apart), or adds a box over part of a line: read
// apart, they cut words and repeat text. Boxes on one row that overlap or
// stand closer than a line's height become one line.
QList<LayoutLine> joinedRows(const QList<LayoutLine>& lines) {
    QList<LayoutLine> kept;
    for (const LayoutLine& line : lines) {
        bool joined = false;
        for (LayoutLine& row : kept) {
            const QRect a = row.box, b = line.box;
            const int minHeight = std::min(a.height(), b.height());
            const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
            const int gap = std::max(a.left(), b.left()) - std::min(a.right(), b.right()) - 1;
            if (overlap * 2 >= minHeight && gap <= minHeight) {
                row.box = a.united(b);
                joined = true;
                break;
            }
        }
        if (!joined)
            kept.append(line);
    }
    return kept;
}

// Marks at the end of a line (a final "i?" in a wide face) can come out of
// layout analysis as a picture of their own: one no taller than the row and
// touching it ends that row. Other pictures are not read.
QList<LayoutLine> withTrailingMarks(QList<LayoutLine> rows, const QList<QRect>& pictures) {
    for (const QRect& b : pictures) {
        for (LayoutLine& row : rows) {
            const QRect a = row.box;
            const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
            const int gap = std::max(a.left(), b.left()) - std::min(a.right(), b.right()) - 1;
            if (b.height() * 2 <= a.height() * 3 && overlap * 2 >= b.height() && gap <= a.height() / 2) {
                row.box = a.united(b);
                break;
            }
        }
    }
    return rows;
}

} // namespace

namespace {

// The grey value most pixels of `rect` have: the background behind its text.
int background(const QImage& gray, const QRect& rect) {
    std::array<int, 256> counts{};
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[row[x]];
    }
    return int(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// Rules drawn over, so that a line read next to a table border or separator
// does not read it as "|", "l" or "_". The box layout analysis gives a rule
// is wider than the rule and can reach into the text beside it, so only a
// run of rows (or columns) up to 4 px thick that stands out from the rows on
// both sides of it along nearly its whole length is the rule; it takes the
// mean of those two rows, which keeps gradients and text crossing it.
void eraseRules(QImage& gray, const QList<QRect>& rules) {
    const QRect bounds = gray.rect();
    for (const QRect& rule : rules) {
        const QRect r = rule.intersected(bounds);
        if (r.isEmpty())
            continue;
        const bool horizontal = r.width() >= r.height();
        const int lanes = horizontal ? r.height() : r.width();
        const int length = horizontal ? r.width() : r.height();
        const int firstLane = horizontal ? r.top() : r.left();
        const int laneLimit = horizontal ? bounds.height() : bounds.width();
        const auto pixel = [&](int lane, int i) -> uchar& {
            return horizontal ? gray.scanLine(lane)[r.left() + i] : gray.scanLine(r.top() + i)[lane];
        };
        for (int lane = firstLane; lane < firstLane + lanes; ++lane) {
            for (int thickness = 1; thickness <= 4; ++thickness) {
                const int before = lane - 1, after = lane + thickness;
                if (before < 0 || after >= laneLimit)
                    break;
                int standsOut = 0;
                for (int i = 0; i < length; ++i) {
                    const int a = pixel(before, i), b = pixel(after, i);
                    bool all = std::abs(a - b) <= 24;
                    for (int l = lane; all && l < after; ++l) {
                        const int v = pixel(l, i);
                        all = std::abs(v - a) > 24 && std::abs(v - b) > 24;
                    }
                    standsOut += all;
                }
                if (standsOut * 10 < length * 9)
                    continue;
                for (int i = 0; i < length; ++i) {
                    const uchar mean = uchar((pixel(before, i) + pixel(after, i) + 1) / 2);
                    for (int l = lane; l < after; ++l)
                        pixel(l, i) = mean;
                }
                lane = after - 1;
                break;
            }
        }
    }
}

} // namespace

struct PageLayout {
    std::once_flag once;
    std::exception_ptr error;
    QRect area;             // what is read, in the image's pixels
    QImage gray;            // that area, flattened and grey, rules erased
    QList<LayoutLine> lines; // in `gray`'s pixels, reading order

    void prepare(const PassRequest& request) {
        std::call_once(once, [&] {
            try {
                area = regionRect(request.region, request.image.size());
                gray = toGray(area == request.image.rect() ? request.image : request.image.copy(area));
                if (gray.isNull() && !request.image.isNull())
                    throw RecognitionError("out of memory preparing the image");
                if (gray.isNull())
                    return;
                TesseractEngine& engine = TesseractEngine::forThisThread();
                engine.load(packsFor(request.languages));
                const PageLayoutLines found = engine.layout(gray, 96);
                lines = withTrailingMarks(joinedRows(found.lines), found.pictures);
                eraseRules(gray, found.rules);
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error)
            std::rethrow_exception(error);
    }
};

namespace {

// The part of the grey area a line is read from: its box with room for
// diacritics above and below, but stopping halfway to the lines next to it,
// and with a little room at the right for marks layout analysis left out of
// the box (a final period). Room at the left cost words on the benchmark
// pages and reads a border there as "l".
QRect lineCrop(const QList<LayoutLine>& lines, int index, QSize bounds) {
    const QRect box = lines[index].box;
    const int h = box.height();
    int top = box.top() - (h * 3 + 9) / 10;
    int bottom = box.bottom() + (h * 3 + 9) / 10;
    for (int i = 0; i < lines.size(); ++i) {
        const QRect other = lines[i].box;
        if (i == index || other.right() < box.left() || other.left() > box.right())
            continue;
        if (other.bottom() < box.top())
            top = std::max(top, (other.bottom() + box.top() + 1) / 2);
        else if (other.top() > box.bottom())
            bottom = std::min(bottom, (box.bottom() + other.top()) / 2);
    }
    const int right = (h + 1) / 2;
    return QRect(QPoint(box.left() - 1, top), QPoint(box.right() + right, bottom))
        .intersected(QRect(QPoint(0, 0), bounds));
}

// The line's pixels with a margin of background at each side: what stands
// beside the line (an icon, a border, the next cell) is not read with it.
QImage lineImage(const QImage& gray, const QRect& crop, int margin) {
    QImage out(crop.width() + 2 * margin, crop.height(), QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    out.fill(uint(background(gray, crop)));
    for (int y = 0; y < crop.height(); ++y)
        std::memcpy(out.scanLine(y) + margin, gray.constScanLine(crop.top() + y) + crop.left(),
                    size_t(crop.width()));
    return out;
}

// The lines of one pass, read by as many threads as there are lines to read:
// the calling thread takes lines too, so the pass finishes even when every
// pool thread is busy with another call.
struct LineJob {
    const PageLayout* page = nullptr;
    QString packs;
    QString romanianPack; // read first, see `romanianPackFor`
    const std::atomic_bool* cancelled = nullptr;
    std::vector<int> order; // longest lines first, so no thread ends on a long one
    std::vector<RecognizedLines> results;
    std::vector<std::exception_ptr> errors;
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    std::mutex mutex;
    std::condition_variable done;

    void readLine(int index) {
        const PageLayout& p = *page;
        const QRect crop = lineCrop(p.lines, index, p.gray.size());
        if (crop.isEmpty())
            return;
        // Each line at the height Tesseract reads best (never smaller than it is).
        const double scale = std::clamp(bestLineHeight / p.lines[index].box.height(), 1.0, 4.0);
        const int margin = (p.lines[index].box.height() + 1) / 2;
        const QImage part = lineImage(p.gray, crop, margin);
        const QImage big = scale == 1 ? part
                                      : part.scaled(int(std::lround(part.width() * scale)),
                                                    int(std::lround(part.height() * scale)),
                                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                            .convertToFormat(QImage::Format_Grayscale8);
        if (big.isNull())
            throw RecognitionError("out of memory enlarging a line");
        RecognizedLines lines =
            read(big, int(std::lround(96 * scale)), QPoint(), TesseractEngine::Segmentation::line);
        const double sx = double(part.width()) / big.width(), sy = double(part.height()) / big.height();
        for (RecognizedLine& line : lines) {
            const QRectF b = line.box;
            line.box = QRectF(p.area.x() + crop.x() - margin + b.x() * sx, p.area.y() + crop.y() + b.y() * sy,
                              b.width() * sx, b.height() * sy)
                           .intersected(QRectF(p.area));
        }
        results[size_t(index)] = std::move(lines);
    }

    // The lines of `gray` in the user's languages, with the Romanian
    // reading's diacritics when there is one.
    RecognizedLines read(const QImage& gray, int dotsPerInch, QPoint offset,
                         TesseractEngine::Segmentation segmentation) const {
        TesseractEngine& engine = TesseractEngine::forThisThread();
        if (romanianPack.isEmpty()) {
            engine.load(packs);
            return recognizedLines(engine.read(gray, dotsPerInch, offset, cancelled, segmentation));
        }
        engine.load(romanianPack);
        const OCRLines romanian = engine.read(gray, dotsPerInch, offset, cancelled, segmentation);
        if (!doubtful(romanian))
            return recognizedLines(romanian);
        engine.load(packs);
        const OCRLines all = engine.read(gray, dotsPerInch, offset, cancelled, segmentation);
        return DiacriticMerger::merge(recognizedLines(all), recognizedLines(romanian));
    }

    static void work(const std::shared_ptr<LineJob>& job) {
        const int count = int(job->results.size());
        for (;;) {
            const int next = job->next.fetch_add(1);
            if (next >= count)
                return;
            const int index = job->order[size_t(next)];
            try {
                if (job->cancelled && job->cancelled->load())
                    throw RecognitionError("cancelled");
                job->readLine(index);
            } catch (...) {
                job->errors[size_t(index)] = std::current_exception();
            }
            if (job->finished.fetch_add(1) + 1 == count) {
                std::lock_guard lock(job->mutex);
                job->done.notify_all();
            }
        }
    }
};

} // namespace

RecognizedLines recognizeOnce(const PassRequest& request) {
    const auto layout = std::make_shared<PageLayout>();
    layout->prepare(request);
    const PageLayout& page = *layout;
    if (page.gray.isNull())
        return {};
    auto job = std::make_shared<LineJob>();
    job->page = &page;
    job->packs = packsFor(request.languages);
    job->romanianPack = romanianPackFor(job->packs);
    job->cancelled = request.cancelled;
    if (page.lines.isEmpty()) {
        // Layout found no lines (no text, or text too small for it): the
        // whole area, read with its own layout.
        return job->read(page.gray, 96, page.area.topLeft(), TesseractEngine::Segmentation::page);
    }

    job->results.resize(size_t(page.lines.size()));
    job->errors.resize(size_t(page.lines.size()));
    for (int i = 0; i < page.lines.size(); ++i)
        job->order.push_back(i);
    std::stable_sort(job->order.begin(), job->order.end(),
                     [&](int a, int b) { return page.lines[a].box.width() > page.lines[b].box.width(); });
    const int helpers = std::min(int(page.lines.size()) - 1, pool()->maxThreadCount());
    for (int i = 0; i < helpers; ++i)
        pool()->start([job, layout] { LineJob::work(job); });
    LineJob::work(job);
    {
        std::unique_lock lock(job->mutex);
        job->done.wait(lock, [&] { return job->finished.load() == int(job->results.size()); });
    }
    RecognizedLines lines;
    for (size_t i = 0; i < job->results.size(); ++i) {
        if (job->errors[i])
            std::rethrow_exception(job->errors[i]);
        lines += job->results[i];
    }
    return lines;
}

RecognizedLines recognize(const QImage& image, const QStringList& languages, std::optional<QRectF> region) {
    return recognize(Pass(&recognizeOnce), image, languages, region);
}

RecognizedLines recognize(const Pass& pass, const QImage& image, const QStringList& languages,
                          std::optional<QRectF> region) {
    RecognizedLines lines = pass(PassRequest{image, languages, region, nullptr});
    if (anyStartsWith(languages, QLatin1String("ro")) && !anyStartsWith(languages, QLatin1String("tr"))) {
        for (RecognizedLine& line : lines)
            line.text = DiacriticMerger::commaBelow(line.text);
    }
    return lines;
}

QStringList supportedLanguages() {
    return OCRLanguages::supportedIdentifiers();
}

} // namespace TextRecognizer
