#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// A per-row summary of one frame of a scrolling capture, on which frames are
// lined up: an exact hash, a coarse brightness profile and a flag for rows of
// (nearly) one colour. All three vectors hold one entry per pixel row, top row
// first.
struct RowSignature {
    static constexpr int profileLength = 32;
    using Profile = std::array<std::uint8_t, profileLength>;

    std::vector<std::uint64_t> hashes; // FNV-1a 64 of the row's R, G, B bytes
    std::vector<Profile> profiles;     // luma averages of 32 equal column buckets
    std::vector<std::uint8_t> uniform; // 1 when the row's luma range is below 3

    // The signature of an image, read as premultiplied RGB (as if drawn over
    // black). Nothing when the image has no pixels.
    static std::optional<RowSignature> fromImage(const QImage& image);

    int rowCount() const { return static_cast<int>(hashes.size()); }

    // Sum of the absolute bucket differences of two profiles.
    static int profileDistance(const Profile& a, const Profile& b);

    // Whether row `row` of `a` and of `b` show the same content: equal hashes,
    // or profiles no further apart than 3 per bucket.
    static bool sameRow(const RowSignature& a, const RowSignature& b, int row);
};
