#include "Capture/ScrollStitcher.h"

#include "support/QtPrinting.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

using Direction = ScrollStitcher::Direction;
using Kind = ScrollStitcher::AppendResult::Kind;
using Step = ScrollStitcher::Step;
using RowRange = ScrollStitcher::RowRange;

namespace {

constexpr int W = 40;

// Rows of noise in text-like runs separated by blank lines.
QImage textRows(int rows, quint32 seed) {
    QImage img(W, rows, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < rows; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < W; ++x)
            line[x] = y % 12 >= 9 ? qRgb(255, 255, 255) : (rng.generate() | 0xff000000u);
    }
    return img;
}

void stack(QImage& into, int at, const QImage& from, int fromRow, int rows) {
    for (int i = 0; i < rows; ++i)
        std::memcpy(into.scanLine(at + i), from.constScanLine(fromRow + i), size_t(W) * 4);
}

// A scrolled page seen through a viewport of `height` rows: a sticky header,
// the content from `pos`, and the bottom `footer` rows of a footer band.
struct Page {
    int height;
    int header;
    QImage content = textRows(1600, 1);
    QImage bands = textRows(64, 2);

    QImage frame(int pos, int footer) const {
        QImage f(W, height, QImage::Format_RGB32);
        stack(f, 0, bands, 0, header);
        stack(f, header, content, pos, height - header - footer);
        stack(f, height - footer, bands, 64 - footer, footer);
        return f;
    }

    // What stitching frames from `first` to `last` must give.
    QImage expected(int first, int last, int footer) const {
        const int rows = last - first + height - header - footer;
        QImage img(W, header + rows + footer, QImage::Format_RGB32);
        stack(img, 0, bands, 0, header);
        stack(img, header, content, first, rows);
        stack(img, header + rows, bands, 64 - footer, footer);
        return img;
    }
};

// -1 when both images hold the same pixels, else the first differing row.
int firstDifferentRow(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size())
        return 0;
    for (int r = 0; r < x.height(); ++r)
        if (std::memcmp(x.constScanLine(r), y.constScanLine(r), size_t(x.width()) * 4) != 0)
            return r;
    return -1;
}

void expectImage(const ScrollStitcher& s, const QImage& want) {
    const auto got = s.makeImage();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), want.size());
    EXPECT_EQ(firstDifferentRow(*got, want), -1);
    EXPECT_EQ(s.totalHeight(), want.height());
}

// Signatures made directly from row ids: rows with equal ids are equal, and
// different ids have far-apart profiles unless `profileIds` says otherwise.
RowSignature signature(const std::vector<int>& ids, const std::vector<int>& profileIds = {},
                       const std::vector<int>& uniformRows = {}) {
    RowSignature sig;
    for (size_t i = 0; i < ids.size(); ++i) {
        sig.hashes.push_back(std::uint64_t(ids[i]) * 0x9e3779b97f4a7c15ULL + 1);
        const std::uint64_t profileId = std::uint64_t(profileIds.empty() ? ids[i] : profileIds[i]);
        RowSignature::Profile p;
        for (int k = 0; k < RowSignature::profileLength; ++k) {
            std::uint64_t v =
                (profileId + 1000) * 0xbf58476d1ce4e5b9ULL + std::uint64_t(k) * 0x94d049bb133111ebULL;
            v ^= v >> 31;
            p[k] = std::uint8_t(v >> 24);
        }
        sig.profiles.push_back(p);
        sig.uniform.push_back(0);
    }
    for (int r : uniformRows)
        sig.uniform[r] = 1;
    return sig;
}

std::vector<int> range(int from, int count) {
    std::vector<int> v(count);
    for (int i = 0; i < count; ++i)
        v[i] = from + i;
    return v;
}

// A terminal full of `seq` output: numbered lines of 5x7 digits in 6x13
// cells, black on white, so neighbouring lines differ in a digit or two.
struct Terminal {
    static constexpr int cellWidth = 6, cellHeight = 13, columns = 60;
    static constexpr int width = cellWidth * columns;
    int lines;

    static QImage line(int number) {
        static const char* const digits[10][7] = {
            {"01110", "10001", "10011", "10101", "11001", "10001", "01110"},
            {"00100", "01100", "00100", "00100", "00100", "00100", "01110"},
            {"01110", "10001", "00001", "00010", "00100", "01000", "11111"},
            {"11111", "00010", "00100", "00010", "00001", "10001", "01110"},
            {"00010", "00110", "01010", "10010", "11111", "00010", "00010"},
            {"11111", "10000", "11110", "00001", "00001", "10001", "01110"},
            {"00110", "01000", "10000", "11110", "10001", "10001", "01110"},
            {"11111", "00001", "00010", "00100", "01000", "01000", "01000"},
            {"01110", "10001", "10001", "01110", "10001", "10001", "01110"},
            {"01110", "10001", "10001", "01111", "00001", "00010", "01100"},
        };
        QImage img(width, cellHeight, QImage::Format_RGB32);
        img.fill(qRgb(255, 255, 255));
        const QByteArray text = QByteArray::number(number);
        for (int c = 0; c < text.size(); ++c)
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 5; ++x)
                    if (digits[text[c] - '0'][y][x] == '1')
                        img.setPixel(c * cellWidth + x, 3 + y, qRgb(0, 0, 0));
        return img;
    }

    // Lines 1 ... lines, then the empty line the shell stopped on.
    QImage page() const {
        QImage img(width, (lines + 1) * cellHeight, QImage::Format_RGB32);
        img.fill(qRgb(255, 255, 255));
        for (int n = 1; n <= lines; ++n) {
            const QImage l = line(n);
            for (int y = 0; y < cellHeight; ++y)
                std::memcpy(img.scanLine((n - 1) * cellHeight + y), l.constScanLine(y), size_t(width) * 4);
        }
        return img;
    }
};

} // namespace

TEST(ScrollStitcher, StitchesOverlappingFramesBackToThePage) {
    struct Case {
        const char* name;
        Direction direction;
        int header, footer;
        std::vector<int> positions; // content row at the top of each frame, in capture order
        std::optional<int> expectedOffset;
    };
    const Case cases[] = {
        {"down, bars", Direction::down, 12, 10, {0, 70, 140, 190, 260, 330}, 70},
        {"down, no bars", Direction::down, 0, 0, {0, 50, 130, 131, 200}, std::nullopt},
        {"down, header only", Direction::down, 16, 0, {300, 400, 500}, 100},
        {"up, bars", Direction::up, 12, 10, {600, 530, 460, 400, 330}, 70},
        {"up, footer only", Direction::up, 0, 14, {250, 160, 100, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Page page{200, c.header};
        ScrollStitcher s(c.direction, 20000, c.expectedOffset);
        int grown = 0;
        for (int pos : c.positions) {
            const auto result = s.append(page.frame(pos, c.footer));
            ASSERT_EQ(result.kind, Kind::appended) << "at " << pos;
            grown += result.growth;
        }
        EXPECT_EQ(s.frameCount(), int(c.positions.size()));
        EXPECT_EQ(grown, s.totalHeight());
        const auto [low, high] = std::minmax_element(c.positions.begin(), c.positions.end());
        expectImage(s, page.expected(*low, *high, c.footer));
    }
}

// Rows of digits look alike by their coarse profiles, whatever line they
// belong to; they must not pass for a fixed header or footer that leaves too
// few moving rows for the step. Every line once and in order, at any height.
TEST(ScrollStitcher, NearIdenticalLinesAlignAtAnyHeight) {
    const Terminal terminal{300};
    const QImage page = terminal.page();
    for (int rows : {24, 30, 36, 40, 44, 50, 60, 80}) {
        SCOPED_TRACE(rows);
        const int height = rows * Terminal::cellHeight;
        // The wheel moves five lines a notch: as many notches as fit in
        // 0.55 of the height, as a capture sends them.
        const int notch = 5 * Terminal::cellHeight;
        const int step = std::max(1, int(height * 0.55) / notch) * notch;
        ScrollStitcher s(Direction::down, 60000, step);
        bool aligned = true;
        for (int top = 0; aligned; top = std::min(top + step, page.height() - height)) {
            const auto result = s.append(page.copy(0, top, Terminal::width, height));
            if (result.kind == Kind::unchanged)
                break;
            aligned = result.kind == Kind::appended;
            EXPECT_TRUE(aligned) << "at line " << top / Terminal::cellHeight + 1;
        }
        if (aligned)
            expectImage(s, page);
    }
}

// A footer that grows or shrinks between steps (a status bar expanding, a
// banner collapsing) must neither drop nor repeat content rows, whichever way
// the page is captured.
TEST(ScrollStitcher, FootersThatDifferBetweenStepsKeepEveryRowOnce) {
    struct Case {
        const char* name;
        std::vector<int> footers; // per frame, top of the page first
    };
    const Case cases[] = {
        {"growing", {8, 8, 20, 20, 20}},
        {"shrinking", {20, 20, 20, 8, 8}},
        {"up and down again", {8, 20, 20, 8, 8}},
    };
    for (const Direction direction : {Direction::down, Direction::up})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (direction == Direction::up ? ", up" : ""));
            const Page page{480, 16};
            ScrollStitcher s(direction, 20000, 100);
            const int n = int(c.footers.size());
            for (int i = 0; i < n; ++i) {
                const int k = direction == Direction::down ? i : n - 1 - i;
                ASSERT_EQ(s.append(page.frame(k * 100, c.footers[size_t(k)])).kind, Kind::appended) << k;
            }
            std::vector<int> footers;
            for (const Step& step : s.steps())
                footers.push_back(step.footer);
            EXPECT_NE(*std::min_element(footers.begin(), footers.end()),
                      *std::max_element(footers.begin(), footers.end()));
            expectImage(s, page.expected(0, 400, c.footers.back()));
        }
}

// What is kept of the frames grows with the page, not with their number: a
// page that creeps a few rows a step keeps about its own rows and the newest
// frames, and still comes out whole.
TEST(ScrollStitcher, KeepsThePageNotEveryFrame) {
    for (const Direction direction : {Direction::down, Direction::up}) {
        SCOPED_TRACE(direction == Direction::down ? "down" : "up");
        const Page page{200, 12};
        constexpr int creep = 3, frames = 300;
        ScrollStitcher s(direction, 20000, creep);
        for (int k = 0; k < frames; ++k) {
            const int pos = (direction == Direction::down ? k : frames - 1 - k) * creep;
            ASSERT_EQ(s.append(page.frame(pos, 10)).kind, Kind::appended) << k;
        }
        EXPECT_LE(s.storedBytes(), qint64(s.totalHeight() + 3 * page.height) * W * 4);
        expectImage(s, page.expected(0, (frames - 1) * creep, 10));
    }
}

TEST(ScrollStitcher, StopsGrowingAtTheHeightLimit) {
    const Page page{200, 12};
    {
        SCOPED_TRACE("limit reached by the third frame");
        ScrollStitcher s(Direction::down, 330, 70);
        EXPECT_EQ(s.append(page.frame(0, 10)), ScrollStitcher::AppendResult::appended(200));
        EXPECT_EQ(s.append(page.frame(70, 10)), ScrollStitcher::AppendResult::appended(70));
        EXPECT_EQ(s.append(page.frame(140, 10)).kind, Kind::complete);
        EXPECT_TRUE(s.isComplete());
        EXPECT_EQ(s.frameCount(), 3);
        // Not even looked at any more.
        EXPECT_EQ(s.append(QImage()).kind, Kind::complete);
        EXPECT_EQ(s.append(page.frame(210, 10)).kind, Kind::complete);
        expectImage(s, page.expected(0, 140, 10).copy(0, 0, W, 330));
    }
    {
        SCOPED_TRACE("first frame taller than the limit");
        ScrollStitcher s(Direction::down, 150);
        EXPECT_EQ(s.append(page.frame(0, 10)), ScrollStitcher::AppendResult::appended(200));
        EXPECT_FALSE(s.isComplete());
        expectImage(s, page.frame(0, 10).copy(0, 0, W, 150));
    }
    for (int limit : {0, -1}) {
        SCOPED_TRACE(testing::Message() << "unusable limit " << limit);
        ScrollStitcher s(Direction::down, limit, 70);
        EXPECT_EQ(s.maxHeight(), ScrollStitcher::defaultMaxHeight);
        EXPECT_EQ(s.append(page.frame(0, 10)).kind, Kind::appended);
        EXPECT_EQ(s.append(page.frame(70, 10)).kind, Kind::appended);
        expectImage(s, page.expected(0, 70, 10));
    }
}

TEST(ScrollStitcher, RejectedFramesLeaveWhatWasStitched) {
    const Page page{200, 12};
    const QImage unrelated = textRows(200, 99);
    QImage small(W, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    QImage smallOther = small;
    smallOther.fill(Qt::blue);

    struct Case {
        const char* name;
        QImage frame;
        Kind kind;
    };
    const Case cases[] = {
        {"same frame again", page.frame(70, 10), Kind::unchanged},
        {"other width", page.frame(140, 10).copy(0, 0, W - 1, 200), Kind::unaligned},
        {"other height", page.frame(140, 10).copy(0, 0, W, 199), Kind::unaligned},
        {"no pixels", QImage(), Kind::unaligned},
        {"nothing in common", unrelated, Kind::unaligned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollStitcher s(Direction::down, 20000, 70);
        s.append(page.frame(0, 10));
        s.append(page.frame(70, 10));
        EXPECT_EQ(s.append(c.frame).kind, c.kind);
        EXPECT_EQ(s.frameCount(), 2);
        ASSERT_TRUE(s.lastSignature());
        EXPECT_EQ(s.lastSignature()->hashes, RowSignature::fromImage(page.frame(70, 10))->hashes);
        EXPECT_EQ(s.steps().size(), 1u);
        expectImage(s, page.expected(0, 70, 10));
        // The capture can go on after a rejected frame.
        EXPECT_EQ(s.append(page.frame(140, 10)).kind, Kind::appended);
    }
    {
        SCOPED_TRACE("frames too short to align");
        ScrollStitcher s(Direction::down, 20000);
        EXPECT_EQ(s.append(small).kind, Kind::appended);
        EXPECT_EQ(s.append(smallOther).kind, Kind::unaligned);
        EXPECT_EQ(s.append(small).kind, Kind::unchanged);
    }
    EXPECT_FALSE(ScrollStitcher(Direction::up, 100).makeImage());
}

TEST(ScrollStitcher, AlignmentPicksTheBestShift) {
    // A page whose rows repeat every 10 rows matches equally well at 10, 20,
    // 30 ...: the expected offset, else the smallest shift, decides.
    std::vector<int> periodic(120);
    for (int i = 0; i < 120; ++i)
        periodic[i] = i % 10;
    // The same page with one changed row that every shift but 40 sees (for
    // 40 it meets a blank lower row, which is not compared), and a changed
    // first row so the frames share no header.
    std::vector<int> changed = periodic, shifted = periodic;
    changed[45] = 777;
    shifted[0] = 888;

    struct Case {
        const char* name;
        RowSignature upper, lower;
        std::optional<int> expected;
        std::optional<Step> step;
    };
    const Case cases[] = {
        {"tie: smallest shift", signature(periodic), signature(periodic), std::nullopt, Step{10, 0, 0}},
        {"tie: closest to expected", signature(periodic), signature(periodic), 27, Step{30, 0, 0}},
        {"tie: earlier on equal distance", signature(periodic), signature(periodic), 25, Step{20, 0, 0}},
        {"higher ratio beats closeness", signature(changed), signature(shifted, {}, {0, 5}), 30,
         Step{40, 0, 0}},
        {"profiles when no hash run fits", signature(range(0, 120)),
         signature(range(500, 120), range(25, 120)), std::nullopt, Step{25, 0, 0}},
        {"fixed bands kept apart", signature([] {
             auto v = range(0, 100);
             v.insert(v.begin(), 10, -1);
             v.insert(v.end(), 10, -2);
             return v;
         }()),
         signature([] {
             auto v = range(33, 100);
             v.insert(v.begin(), 10, -1);
             v.insert(v.end(), 10, -2);
             return v;
         }()),
         std::nullopt, Step{33, 10, 10}},
        {"too few rows", signature(range(0, 8)), signature(range(2, 8)), std::nullopt, std::nullopt},
        {"row counts differ", signature(range(0, 40)), signature(range(2, 39)), std::nullopt, std::nullopt},
        {"nothing in common", signature(range(0, 60)), signature(range(100, 60)), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto step = ScrollStitcher::align(c.upper, c.lower, c.expected);
        EXPECT_EQ(step.has_value(), c.step.has_value());
        if (step && c.step) {
            EXPECT_EQ(step->offset, c.step->offset);
            EXPECT_EQ(step->header, c.step->header);
            EXPECT_EQ(step->footer, c.step->footer);
        }
    }
}

TEST(ScrollStitcher, BandsAndUniformRows) {
    // 100 rows; a 10-row header and footer fixed in both frames.
    auto framed = [](int from, int headerId = -1) {
        auto v = range(from, 80);
        v.insert(v.begin(), 10, headerId);
        v.insert(v.end(), 10, -2);
        return v;
    };
    {
        SCOPED_TRACE("blank rows at the inner edges of the bands are not part of them");
        const std::vector<int> uniform = {8, 9, 90};
        const auto step =
            ScrollStitcher::align(signature(framed(0), {}, uniform), signature(framed(20), {}, uniform), 20);
        ASSERT_TRUE(step);
        EXPECT_EQ(*step, (Step{20, 8, 9}));
    }
    {
        SCOPED_TRACE("a fixed band taller than 2/5 of the frame is no header");
        // Rows repeating every 20 look fixed over the first 41 rows of a
        // shift by 20.
        std::vector<int> upper(100), lower(100);
        for (int r = 0; r < 100; ++r)
            upper[r] = r < 61 ? r % 20 : r;
        for (int r = 0; r < 100; ++r)
            lower[r] = r + 20 < 100 ? upper[r + 20] : 500 + r;
        const auto step = ScrollStitcher::align(signature(upper), signature(lower), std::nullopt);
        ASSERT_TRUE(step);
        EXPECT_EQ(*step, (Step{20, 0, 0}));
    }
    {
        SCOPED_TRACE("uniform rows of the lower frame are never counted");
        // Only 3 countable rows fit the shift of 20: not a candidate.
        std::vector<int> uniform;
        for (int r = 3; r < 100; ++r)
            uniform.push_back(r);
        EXPECT_FALSE(ScrollStitcher::align(signature(range(0, 100)), signature(range(20, 100), {}, uniform),
                                           std::nullopt));
    }
}

TEST(ScrollStitcher, LayoutContinuesEachFrameWhereThePreviousEnded) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<RowRange> ranges;
    };
    const Case cases[] = {
        {"single frame", {}, {{0, 100}}},
        {"equal footers", {{30, 5, 10}, {20, 5, 10}}, {{0, 90}, {60, 90}, {70, 100}}},
        {"growing footer", {{30, 0, 10}, {20, 0, 25}}, {{0, 90}, {60, 75}, {55, 100}}},
        {"shrinking footer", {{30, 0, 25}, {20, 0, 10}}, {{0, 75}, {45, 75}, {55, 100}}},
        {"footer growing past the new rows",
         {{10, 0, 0}, {30, 0, 20}, {30, 0, 0}},
         {{0, 100}, {90, 90}, {60, 80}, {50, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ranges = ScrollStitcher::layout(100, c.steps);
        ASSERT_EQ(ranges.size(), c.ranges.size());
        for (size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].lower, c.ranges[i].lower) << "frame " << i;
            EXPECT_EQ(ranges[i].upper, c.ranges[i].upper) << "frame " << i;
        }
    }
}
