#include "OCR/TextRecognizer.h"

#include "OCR/DiacriticMerger.h"
#include "Support/RectMath.h"

#include <QHash>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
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
// (`doubtful`), and the Romanian reading's diacritics are put into that
// reading's plain letters.
QString romanianPackFor(const QString& packs) {
    const QStringList list = packs.split(u'+');
    return list.size() > 1 && list.contains(QStringLiteral("ron")) ? QStringLiteral("ron") : QString();
}

// The packs a doubtful line is read again in: the user's, the others before
// Romanian. The engine keeps its first pack's reading of a word it is sure
// of, and the Romanian reading is already there; led by Romanian, the second
// reading would be the first again ("Quarteriy" for an English title).
QString againPacksFor(const QString& packs) {
    QStringList list = packs.split(u'+');
    if (list.removeAll(QStringLiteral("ron")) > 0)
        list.append(QStringLiteral("ron"));
    return list.join(u'+');
}

// A word scored below this makes the Romanian reading of its line doubtful.
constexpr float doubtfulWord = 50;

// A line is read again in all the languages when the Romanian reading is
// unsure of a word, or holds a word Romanian does not know: the Romanian pack
// reads an English title "Quarteriy" with confidence.
bool doubtful(const OCRLines& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const OCRLine& l) {
        return l.leastWordConfidence < doubtfulWord || l.unknownWord;
    });
}

RecognizedLines recognizedLines(const OCRLines& lines) {
    RecognizedLines out;
    out.reserve(lines.size());
    for (const OCRLine& l : lines)
        out.append(l.line);
    return out;
}

int colourDistance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The grey copy that layout analysis and reading work on, with every pixel
// on a dark or mid-tone ground made as dark as its colour stands apart from
// that ground: in a plain grey copy light text on a coloured bar vanishes
// (both come out mid-grey), and a bar's pixels at Tesseract's threshold
// turn it into a black box. Here such text reads as dark text on white, as
// light text on a dark theme does. Text on light ground keeps its grey
// levels (coloured labels and icons there read as they always did). The
// ground is every area of nearly one colour (slow gradients included) that
// holds a solid 9x9 square, which no stroke of screen text does; a pixel
// elsewhere is measured against the nearest such area.
QImage inkImage(const QImage& image) {
    const QImage flat = flattened(image);
    const QImage rgb = flat.convertToFormat(QImage::Format_RGB32);
    QImage out = flat.convertToFormat(QImage::Format_Grayscale8);
    if (rgb.isNull() || out.isNull())
        return QImage();
    const int w = rgb.width(), h = rgb.height();
    // Indices are ints; larger images (none a screen gives) keep the grey copy.
    if (qint64(w) * h > std::numeric_limits<int>::max() / 2)
        return out;
    const int n = w * h;
    const auto* pixels = reinterpret_cast<const QRgb*>(rgb.constBits()); // 32-bit rows have no padding
    std::vector<int> label(size_t(n), -1), queue;
    queue.reserve(size_t(n));

    // Areas of nearly one colour: neighbours that differ by a few levels,
    // never far from where the area started.
    int regions = 0;
    const auto neighbours = [&](int i, auto&& visit) {
        const int x = i % w;
        if (x > 0)
            visit(i - 1);
        if (x + 1 < w)
            visit(i + 1);
        if (i >= w)
            visit(i - w);
        if (i + w < n)
            visit(i + w);
    };
    for (int s = 0; s < n; ++s) {
        if (label[size_t(s)] >= 0)
            continue;
        const QRgb seed = pixels[s];
        queue.clear();
        label[size_t(s)] = regions;
        queue.push_back(s);
        for (size_t q = 0; q < queue.size(); ++q) {
            const QRgb c = pixels[queue[q]];
            neighbours(queue[q], [&](int j) {
                if (label[size_t(j)] < 0 && colourDistance(c, pixels[j]) <= 3 &&
                    colourDistance(seed, pixels[j]) <= 48) {
                    label[size_t(j)] = regions;
                    queue.push_back(j);
                }
            });
        }
        ++regions;
    }

    // The areas holding a 9x9 square of their own pixels are background.
    constexpr int side = 9;
    std::vector<char> background(size_t(regions), 0);
    std::vector<int> columnRun(size_t(w), 0);
    for (int y = 0; y < h; ++y) {
        int rowRun = 0;
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            rowRun = x > 0 && label[size_t(i)] == label[size_t(i - 1)] ? rowRun + 1 : 1;
            int& run = columnRun[size_t(x)];
            run = rowRun < side
                      ? 0
                      : (y > 0 && run > 0 && label[size_t(i)] == label[size_t(i - w)] ? run + 1 : 1);
            if (run >= side)
                background[size_t(label[size_t(i)])] = 1;
        }
    }

    // Every other pixel is measured against the nearest background pixel
    // (`label` now holds that pixel's index); with no background area at
    // all, against the commonest colour.
    std::vector<int>& nearest = label;
    queue.clear();
    for (int i = 0; i < n; ++i) {
        nearest[size_t(i)] = background[size_t(label[size_t(i)])] ? i : -1;
        if (nearest[size_t(i)] >= 0)
            queue.push_back(i);
    }
    std::optional<QRgb> common;
    if (queue.empty()) {
        QHash<QRgb, int> counts;
        for (int i = 0; i < n; ++i)
            ++counts[pixels[i]];
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                common = it.key();
            }
        }
    }
    for (size_t q = 0; q < queue.size(); ++q) {
        const int from = nearest[size_t(queue[q])];
        neighbours(queue[q], [&](int j) {
            if (nearest[size_t(j)] < 0) {
                nearest[size_t(j)] = from;
                queue.push_back(j);
            }
        });
    }
    for (int y = 0; y < h; ++y) {
        uchar* row = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            const QRgb ground = common ? *common : pixels[nearest[size_t(i)]];
            if (qGray(ground) < 192)
                row[x] = uchar(255 - std::min(255, colourDistance(pixels[i], ground)));
        }
    }
    return out;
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

// Whether the space between two boxes of one row holds text layout analysis
// left out: at least two columns (a rule is one or two) with ink in the band
// both boxes share, and no picture there (an icon; a column of colons down
// monospaced rows can come out as a picture one or two pixels wide).
bool textBetween(const QImage& ink, const QRect& a, const QRect& b, const QList<QRect>& pictures) {
    const QRect gap(QPoint(std::min(a.right(), b.right()) + 1, std::max(a.top(), b.top())),
                    QPoint(std::max(a.left(), b.left()) - 1, std::min(a.bottom(), b.bottom())));
    if (gap.isEmpty() || !ink.rect().contains(gap))
        return false;
    for (const QRect& picture : pictures) {
        if (picture.intersects(gap) && std::min(picture.width(), picture.height()) > 3)
            return false;
    }
    int columns = 0;
    for (int x = gap.left(); x <= gap.right(); ++x) {
        for (int y = gap.top(); y <= gap.bottom(); ++y) {
            if (ink.constScanLine(y)[x] < 128) {
                ++columns;
                break;
            }
        }
    }
    return columns >= std::max(2, (gap.height() + 3) / 4);
}

// Layout analysis at screen sizes sometimes splits one line into two boxes
// side by side (the last word apart), or adds a box over part of a line: read
// apart, they cut words and repeat text. Boxes on one row that overlap or
// stand closer than a line's height become one line. Monospaced rows can
// come out as columns of words with some columns missing (a column of
// numbers, of short words): boxes of one row with such text between them
// become one line too, so the missing words are read.
QList<LayoutLine> joinedRows(const QList<LayoutLine>& lines, const QImage& ink,
                             const QList<QRect>& pictures) {
    const auto joins = [&](const QRect& a, const QRect& b) {
        const int minHeight = std::min(a.height(), b.height());
        const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
        const int gap = std::max(a.left(), b.left()) - std::min(a.right(), b.right()) - 1;
        return overlap * 2 >= minHeight && (gap <= minHeight || textBetween(ink, a, b, pictures));
    };
    QList<LayoutLine> kept;
    for (const LayoutLine& line : lines) {
        bool joined = false;
        for (LayoutLine& row : kept) {
            if (joins(row.box, line.box)) {
                row.box = row.box.united(line.box);
                joined = true;
                break;
            }
        }
        if (!joined)
            kept.append(line);
    }
    // A row that grew can now reach a row kept before it.
    for (bool again = true; again;) {
        again = false;
        for (int i = 0; i < kept.size() && !again; ++i) {
            for (int j = i + 1; j < kept.size() && !again; ++j) {
                if (joins(kept[i].box, kept[j].box)) {
                    kept[i].box = kept[i].box.united(kept[j].box);
                    kept.removeAt(j);
                    again = true;
                }
            }
        }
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

// Layout analysis leaves out text standing alone that is one or two
// characters long ("a", a "5" in a field, "OK"): ink outside every line,
// rule and picture it found, grouped into words, becomes a line of its own,
// read like the others (what reads as noise there is dropped as noise).
// The room a line is read with (marks above, below, a final period) is
// not looked at again.
QList<LayoutLine> leftoverWords(const QImage& ink, const PageLayoutLines& found) {
    const int w = ink.width(), h = ink.height();
    std::vector<char> seen(size_t(w) * h, 0);
    const auto cover = [&](QRect r) {
        r = r.intersected(ink.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memset(seen.data() + size_t(y) * w + r.left(), 1, size_t(r.width()));
    };
    for (const LayoutLine& line : found.lines) {
        const int lh = line.box.height();
        cover(line.box.adjusted(-1, -(lh * 3 + 9) / 10, (lh + 1) / 2, (lh * 3 + 9) / 10));
    }
    for (const QRect& r : found.rules)
        cover(r);
    for (const QRect& r : found.pictures)
        cover(r);

    // Connected ink, each piece's box.
    QList<QRect> pieces;
    std::vector<int> queue;
    for (int start = 0; start < w * h; ++start) {
        if (seen[size_t(start)] || ink.constScanLine(start / w)[start % w] >= 128)
            continue;
        seen[size_t(start)] = 1;
        queue.assign(1, start);
        QRect box(start % w, start / w, 1, 1);
        for (size_t q = 0; q < queue.size(); ++q) {
            const int x = queue[q] % w, y = queue[q] / w;
            box = box.united(QRect(x, y, 1, 1));
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[size_t(ny) * w + nx] ||
                        ink.constScanLine(ny)[nx] >= 128)
                        continue;
                    seen[size_t(ny) * w + nx] = 1;
                    queue.push_back(ny * w + nx);
                }
            }
        }
        pieces.append(box);
    }

    // Pieces side by side on one row, or one just above another (a letter's
    // dot or accent), make a word. Pieces come top first, so a word ending
    // above the piece at hand takes no more pieces and is not looked at again.
    QList<QRect> words;
    std::vector<int> open;
    for (const QRect& piece : pieces) {
        open.erase(std::remove_if(open.begin(), open.end(),
                                  [&](int k) { return words[k].bottom() + 2 < piece.top(); }),
                   open.end());
        bool joined = false;
        for (int k : open) {
            QRect& word = words[k];
            const int across =
                std::max(word.left(), piece.left()) - std::min(word.right(), piece.right()) - 1;
            const int down = std::max(word.top(), piece.top()) - std::min(word.bottom(), piece.bottom()) - 1;
            if (across <= (std::max(word.height(), piece.height()) + 1) / 2 && down <= 1) {
                word = word.united(piece);
                joined = true;
                break;
            }
        }
        if (!joined) {
            open.push_back(int(words.size()));
            words.append(piece);
        }
    }
    QList<LayoutLine> out;
    for (const QRect& word : words) {
        if (word.height() >= 6 && word.height() <= 48 && word.width() <= 3 * word.height())
            out.append({word, 0});
    }
    return out;
}

} // namespace

struct PageLayout {
    std::once_flag once;
    std::exception_ptr error;
    QRect area;             // what is read, in the image's pixels
    QImage gray;            // that area as ink on white (`inkImage`), rules erased
    QList<LayoutLine> lines; // in `gray`'s pixels, reading order

    void prepare(const PassRequest& request) {
        std::call_once(once, [&] {
            try {
                area = regionRect(request.region, request.image.size());
                gray = inkImage(area == request.image.rect() ? request.image : request.image.copy(area));
                if (gray.isNull() && !request.image.isNull())
                    throw RecognitionError("out of memory preparing the image");
                if (gray.isNull())
                    return;
                // With the pack the lines are first read in: an engine holds
                // two sets of packs, and loading a third costs a third of a second.
                const QString packs = packsFor(request.languages);
                const QString romanian = romanianPackFor(packs);
                TesseractEngine& engine = TesseractEngine::forThisThread();
                engine.load(romanian.isEmpty() ? packs : romanian);
                const PageLayoutLines found = engine.layout(gray, 96);
                eraseRules(gray, found.rules);
                lines = withTrailingMarks(
                    joinedRows(found.lines + leftoverWords(gray, found), gray, found.pictures),
                    found.pictures);
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error)
            std::rethrow_exception(error);
    }
};

namespace {

// The part of the area a line is read from: its box with room for
// diacritics above and below, but stopping halfway to the lines next to it,
// and with a little room at the right for marks layout analysis left out of
// the box (a final period). Room at the left cost words on the benchmark
// pages and reads a border there as "l". A window border or frame in the
// room at the right (ink from the top of the crop to its bottom, which no
// mark of the line is) ends the room before it.
QRect lineCrop(const QList<LayoutLine>& lines, int index, const QImage& ink) {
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
    QRect crop =
        QRect(QPoint(box.left() - 1, top), QPoint(box.right() + (h + 1) / 2, bottom)).intersected(ink.rect());
    for (int x = box.right() + 1; x <= crop.right(); ++x) {
        int inked = 0;
        for (int y = crop.top(); y <= crop.bottom(); ++y)
            inked += ink.constScanLine(y)[x] < 192;
        if (inked * 10 >= crop.height() * 9) {
            crop.setRight(x - 1);
            break;
        }
    }
    return crop;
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
    QString againPacks;   // doubtful lines, see `againPacksFor`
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
        const QRect crop = lineCrop(p.lines, index, p.gray);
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
        engine.load(againPacks);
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
    job->againPacks = againPacksFor(job->packs);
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
