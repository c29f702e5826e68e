#include "Capture/ScrollStitcher.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using Step = ScrollStitcher::Step;

struct Candidate {
    int shift = 0;
    double ratio = 0;
    qint64 distance = 0;
};

// A shift replaces the best so far when its ratio is clearly higher, or about
// equal and closer to the expected offset.
bool replaces(double ratio, qint64 distance, const std::optional<Candidate>& best) {
    if (!best)
        return true;
    const double diff = ratio - best->ratio;
    return diff > 0.001 || (std::fabs(diff) <= 0.001 && distance < best->distance);
}

// One pass over every shift. Lower row r (not uniform) is compared with upper
// row r + s; `countable[i]` is the number of non-uniform lower rows above row
// i. A shift stops being examined as soon as its misses rule out both the
// threshold and beating the best so far, which leaves the outcome unchanged
// but skips most rows of wrong shifts.
template <typename Match>
std::optional<int> bestShift(const RowSignature& lower, const std::vector<int>& countable, int header,
                             int bottom, int maxShift, double threshold, std::optional<int> expectedOffset,
                             Match&& match) {
    std::optional<Candidate> best;
    for (int s = 1; s <= maxShift; ++s) {
        const int end = bottom - s;
        const int compared = end > header ? countable[end] - countable[header] : 0;
        if (compared <= 3)
            continue;
        const qint64 distance = expectedOffset ? std::abs(qint64(*expectedOffset) - s) : qint64(s);
        const auto counts = [&](int misses) {
            const double ratio = double(compared - misses) / compared;
            return ratio >= threshold && replaces(ratio, distance, best);
        };
        if (!counts(0))
            continue;
        // The most misses this shift may have and still count (the test is
        // monotone in the misses).
        int allowed = 0;
        for (int hi = compared; allowed < hi;) {
            const int mid = allowed + (hi - allowed + 1) / 2;
            if (counts(mid))
                allowed = mid;
            else
                hi = mid - 1;
        }
        int misses = 0;
        for (int r = header; r < end && misses <= allowed; ++r)
            misses += !lower.uniform[r] && !match(r + s, r);
        const bool viable = misses <= allowed;
        if (viable)
            best = Candidate{s, double(compared - misses) / compared, distance};
    }
    if (!best)
        return std::nullopt;
    return best->shift;
}

// Copies `rows` rows of `frame` starting at `from` into `out` at row `to`,
// as premultiplied ARGB. False when the piece could not be converted.
bool copyRows(const QImage& frame, int from, int rows, QImage& out, int to) {
    const int width = out.width();
    const size_t bytes = size_t(width) * 4;
    switch (frame.format()) {
    case QImage::Format_ARGB32_Premultiplied:
        for (int i = 0; i < rows; ++i)
            std::memcpy(out.scanLine(to + i), frame.constScanLine(from + i), bytes);
        return true;
    case QImage::Format_RGB32:
        // The pad byte of a screen grab is not always 0xff.
        for (int i = 0; i < rows; ++i) {
            const QRgb* src = reinterpret_cast<const QRgb*>(frame.constScanLine(from + i));
            QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(to + i));
            for (int x = 0; x < width; ++x)
                dst[x] = src[x] | 0xff000000u;
        }
        return true;
    default: {
        const QImage piece =
            frame.copy(0, from, width, rows).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (piece.isNull())
            return false;
        for (int i = 0; i < rows; ++i)
            std::memcpy(out.scanLine(to + i), piece.constScanLine(i), bytes);
        return true;
    }
    }
}

} // namespace

ScrollStitcher::ScrollStitcher(Direction direction, int maxHeight, std::optional<int> expectedOffset)
    // A limit of zero or less (settings are not range-checked) would stitch an
    // empty image; fall back to the setting's default instead.
    : m_direction(direction), m_maxHeight(maxHeight > 0 ? maxHeight : defaultMaxHeight),
      m_expectedOffset(expectedOffset) {}

ScrollStitcher::AppendResult ScrollStitcher::append(const QImage& frame) {
    if (m_isComplete)
        return AppendResult::complete();
    if (!m_pieces.empty() && frame.size() != m_frameSize)
        return AppendResult::unaligned();

    std::optional<RowSignature> signature = RowSignature::fromImage(frame);
    if (!signature)
        return AppendResult::unaligned();

    if (m_pieces.empty()) {
        m_frameSize = frame.size();
        m_colorSpace = frame.colorSpace();
        m_pieces.push_back({frame, 0});
        m_last = std::move(signature);
        return AppendResult::appended(frame.height());
    }

    const RowSignature& previous = *m_last;
    if (signature->hashes == previous.hashes)
        return AppendResult::unchanged();

    const std::optional<Step> step = m_direction == Direction::down
                                         ? align(previous, *signature, m_expectedOffset)
                                         : align(*signature, previous, m_expectedOffset);
    if (!step)
        return AppendResult::unaligned();

    const int oldHeight = totalHeight();
    m_pieces.push_back({frame, 0});
    m_last = std::move(signature);
    m_steps.push_back(*step);
    trim();

    if (uncappedHeight() >= m_maxHeight) {
        m_isComplete = true;
        return AppendResult::complete();
    }
    return AppendResult::appended(totalHeight() - oldHeight);
}

std::vector<ScrollStitcher::Step> ScrollStitcher::stepsTopDown() const {
    std::vector<Step> steps = m_steps;
    if (m_direction == Direction::up)
        std::reverse(steps.begin(), steps.end());
    return steps;
}

// Cuts the oldest frame whose rows are now settled down to those rows.
void ScrollStitcher::trim() {
    const int h = m_frameSize.height();
    const int n = frameCount();
    int i = 0;
    RowRange keep;
    if (m_direction == Direction::down) {
        // Frames run top to bottom: once the step below a frame is known, so
        // are its rows.
        i = n - 2;
        if (i < 0)
            return;
        keep = layout(h, m_steps)[size_t(i)];
    } else {
        // Frames run bottom to top. A frame's rows end above the footers of
        // its steps, and start `offset` rows above the end of the frame over
        // it, which lies at or below that frame's bottom, known once the step
        // over that frame is: the rows between are all it can give.
        i = n - 3;
        if (i < 0)
            return;
        const auto bottom = [&](int j) {
            return h - std::clamp(std::max(m_steps[size_t(j) - 1].footer, m_steps[size_t(j)].footer), 0, h);
        };
        const int lower = std::clamp(bottom(i + 1) - m_steps[size_t(i)].offset, 0, h);
        keep = {lower, std::max(lower, i == 0 ? h : bottom(i))};
    }
    Piece& piece = m_pieces[size_t(i)];
    piece = {keep.length() > 0 ? piece.rows.copy(0, keep.lower, m_frameSize.width(), keep.length())
                               : QImage(),
             keep.lower};
}

qint64 ScrollStitcher::storedBytes() const {
    qint64 sum = 0;
    for (const Piece& piece : m_pieces)
        sum += piece.rows.sizeInBytes();
    return sum;
}

int ScrollStitcher::uncappedHeight() const {
    if (m_pieces.empty())
        return 0;
    qint64 sum = 0;
    for (const RowRange& range : layout(m_frameSize.height(), stepsTopDown()))
        sum += range.length();
    return int(std::min<qint64>(sum, std::numeric_limits<int>::max()));
}

int ScrollStitcher::totalHeight() const {
    return std::min(uncappedHeight(), m_maxHeight);
}

std::optional<QImage> ScrollStitcher::makeImage() const {
    if (m_pieces.empty())
        return std::nullopt;
    const int width = m_frameSize.width();

    std::vector<const Piece*> pieces;
    pieces.reserve(m_pieces.size());
    for (const Piece& piece : m_pieces)
        pieces.push_back(&piece);
    if (m_direction == Direction::up)
        std::reverse(pieces.begin(), pieces.end());

    const std::vector<RowRange> ranges = layout(m_frameSize.height(), stepsTopDown());
    const int total = totalHeight();
    if (width <= 0 || total <= 0)
        return std::nullopt;

    QImage out(width, total, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return std::nullopt;
    out.setColorSpace(m_colorSpace.isValid() ? m_colorSpace : QColorSpace(QColorSpace::SRgb));

    int written = 0;
    for (size_t j = 0; j < ranges.size() && written < total; ++j) {
        const int rows = std::min(total - written, ranges[j].length());
        if (rows <= 0)
            continue;
        // A piece that cannot be converted is left out; the rest moves up.
        const Piece& piece = *pieces[j];
        const int from = ranges[j].lower - piece.top;
        if (from >= 0 && from + rows <= piece.rows.height() && copyRows(piece.rows, from, rows, out, written))
            written += rows;
    }
    for (int y = written; y < total; ++y)
        std::memset(out.scanLine(y), 0, size_t(width) * 4);
    return out;
}

std::optional<ScrollStitcher::Step> ScrollStitcher::align(const RowSignature& upper,
                                                          const RowSignature& lower,
                                                          std::optional<int> expectedOffset) {
    const int n = upper.rowCount();
    if (n < 9 || lower.rowCount() != n)
        return std::nullopt;

    // Rows fixed at the top and bottom of both frames, compared by `same`.
    struct Bands {
        int header = 0;
        int footer = 0;
    };
    const auto bands = [&](auto&& same) {
        Bands b;
        while (b.header < n && same(b.header))
            ++b.header;
        while (b.footer < n - b.header && same(n - 1 - b.footer))
            ++b.footer;

        // A blank band is not evidence of a fixed bar; leave it to the moving part.
        while (b.header > 0 && upper.uniform[b.header - 1])
            --b.header;
        while (b.footer > 0 && upper.uniform[n - b.footer])
            --b.footer;

        const int limit = (2 * n) / 5;
        if (b.footer > limit)
            b.footer = 0;
        if (b.header > limit)
            b.header = 0;
        return b;
    };

    std::vector<int> countable(n + 1, 0);
    for (int r = 0; r < n; ++r)
        countable[r + 1] = countable[r] + (lower.uniform[r] ? 0 : 1);

    const auto exactly = [&](int u, int l) { return upper.hashes[u] == lower.hashes[l]; };
    const auto roughly = [&](int u, int l) {
        constexpr int tolerance = 3 * RowSignature::profileLength;
        return RowSignature::profileDistance(upper.profiles[u], lower.profiles[l]) <= tolerance;
    };
    // The best shift of the rows between the bands, or nothing.
    const auto search = [&](const Bands& b, double threshold, auto&& match) -> std::optional<Step> {
        const int region = n - b.header - b.footer;
        if (region < 9)
            return std::nullopt;
        const int minOverlap = region < 80 ? 8 : region / 10;
        const int maxShift = region - minOverlap;
        const std::optional<int> shift =
            bestShift(lower, countable, b.header, n - b.footer, maxShift, threshold, expectedOffset, match);
        if (!shift)
            return std::nullopt;
        return Step{*shift, b.header, b.footer};
    };

    const Bands rough = bands([&](int row) { return RowSignature::sameRow(upper, lower, row); });
    if (std::optional<Step> step = search(rough, 0.95, exactly))
        return step;
    // Rows of text look alike by their profiles: lines of digits, say, pass
    // for a fixed bar row after row and can leave fewer moving rows than the
    // page moved. Bands of identical rows are what is surely fixed.
    const Bands exact = bands([&](int row) { return upper.hashes[row] == lower.hashes[row]; });
    if (exact.header != rough.header || exact.footer != rough.footer) {
        if (std::optional<Step> step = search(exact, 0.95, exactly))
            return step;
    }
    return search(rough, 0.9, roughly);
}

std::vector<ScrollStitcher::RowRange> ScrollStitcher::layout(int frameHeight,
                                                             const std::vector<Step>& steps) {
    const int h = std::max(frameHeight, 0);
    const size_t m = steps.size();
    std::vector<RowRange> ranges;
    ranges.reserve(m + 1);

    // A frame's content ends above the footer it shares with either
    // neighbour: a footer that grows or shrinks between steps belongs to the
    // frame in the middle too. The next frame starts where this one ended, so
    // no row is lost or repeated when footers differ.
    qint64 next = 0;
    for (size_t k = 0; k <= m; ++k) {
        int bottom = h;
        if (k < m) {
            int footer = steps[k].footer;
            if (k > 0)
                footer = std::max(footer, steps[k - 1].footer);
            bottom = h - std::clamp(footer, 0, h);
        }
        const int start = int(std::clamp<qint64>(next, 0, h));
        const int end = std::max(start, bottom);
        ranges.push_back({start, end});
        if (k < m)
            next = qint64(end) - steps[k].offset;
    }
    return ranges;
}
