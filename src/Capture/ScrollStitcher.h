#pragma once

#include "Capture/RowSignature.h"

#include <QColorSpace>
#include <QImage>

#include <optional>
#include <vector>

// Builds one tall image out of the frames of a scrolling capture. Each frame
// shows the same screen rectangle after one more scroll step; the stitcher
// finds how far the content moved between neighbouring frames, keeps sticky
// headers and footers once, and stops growing at a height limit.
//
// Of each frame it keeps only the rows the image may still take from it (the
// newest frames whole, until the steps around them are known) and only the
// last frame's signature, so it grows with the page, not with the frames.
//
// A plain value: copying it copies the whole state (rows are shared, not
// duplicated), so a copy can be drawn on another thread. All heights, offsets
// and rows are image pixels; row 0 is a frame's top row.
class ScrollStitcher {
public:
    // `down`: each new frame shows content further down the page; `up`:
    // further up.
    enum class Direction { down, up };

    // How two neighbouring frames line up: lower row r shows the content of
    // upper row r + offset. The upper frame is the one higher in the result.
    struct Step {
        int offset = 0; // rows the content moved up from the upper to the lower frame
        int header = 0; // rows fixed at the top of both frames
        int footer = 0; // rows fixed at the bottom of both frames
        bool operator==(const Step&) const = default;
    };

    // Half-open range of frame rows [lower, upper).
    struct RowRange {
        int lower = 0;
        int upper = 0;
        int length() const { return upper - lower; }
        bool operator==(const RowRange&) const = default;
    };

    struct AppendResult {
        enum class Kind {
            appended,  // stored; `growth` is the increase of totalHeight()
            unchanged, // identical to the previous frame: the page stopped moving
            unaligned, // no signature, another size, or no alignment: nothing stored
            complete,  // the height limit is reached (the frame reaching it is stored)
        };
        Kind kind = Kind::unaligned;
        int growth = 0;

        static AppendResult appended(int growth) { return {Kind::appended, growth}; }
        static AppendResult unchanged() { return {Kind::unchanged, 0}; }
        static AppendResult unaligned() { return {Kind::unaligned, 0}; }
        static AppendResult complete() { return {Kind::complete, 0}; }
        bool operator==(const AppendResult&) const = default;
    };

    // The limit used when the one given is not positive.
    static constexpr int defaultMaxHeight = 20000;

    ScrollStitcher(Direction direction, int maxHeight, std::optional<int> expectedOffset = std::nullopt);

    // Adds the next captured frame.
    AppendResult append(const QImage& frame);

    // The stitched height so far, at most maxHeight().
    int totalHeight() const;

    // The stitched image (premultiplied ARGB, top of the page first), at most
    // maxHeight() rows; nothing without frames or when it cannot be allocated.
    std::optional<QImage> makeImage() const;

    Direction direction() const { return m_direction; }
    int maxHeight() const { return m_maxHeight; }
    // Only a tie-break target between equally good shifts; a caller that
    // learns the real scroll distance on the way may refine it.
    std::optional<int> expectedOffset() const { return m_expectedOffset; }
    void setExpectedOffset(std::optional<int> offset) { m_expectedOffset = offset; }
    // Frames accepted so far.
    int frameCount() const { return int(m_pieces.size()); }
    // That of the last accepted frame, nothing before the first.
    const std::optional<RowSignature>& lastSignature() const { return m_last; }
    // Bytes of pixel rows kept.
    qint64 storedBytes() const;
    // One per frame after the first, in capture order.
    const std::vector<Step>& steps() const { return m_steps; }
    bool isComplete() const { return m_isComplete; }

    // Lines up two frames of equal height; nothing when they share no
    // sufficiently matching run of rows.
    static std::optional<Step> align(const RowSignature& upper, const RowSignature& lower,
                                     std::optional<int> expectedOffset);

    // The rows each frame contributes, for frames and steps given top to
    // bottom: the first frame everything above its footer, each later frame
    // the rows that continue the previous one, the last frame down to its
    // bottom edge so the footer comes once.
    static std::vector<RowRange> layout(int frameHeight, const std::vector<Step>& steps);

private:
    // Rows [top, top + rows.height()) of one accepted frame.
    struct Piece {
        QImage rows;
        int top = 0;
    };

    std::vector<Step> stepsTopDown() const;
    int uncappedHeight() const;
    void trim();

    Direction m_direction;
    int m_maxHeight;
    std::optional<int> m_expectedOffset;
    QSize m_frameSize;
    QColorSpace m_colorSpace;
    std::vector<Piece> m_pieces; // one per accepted frame, in capture order
    std::optional<RowSignature> m_last;
    std::vector<Step> m_steps;
    bool m_isComplete = false;
};
