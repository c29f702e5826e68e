/*
 * Checks RowSignature::fromImage, which gives each image row a hash, a 32-bucket brightness
 * profile and a uniform flag. A plain per-pixel reference rebuilds all three, and seeded noise
 * images of several sizes and formats must match it exactly. Two smaller tests pin the uniform
 * threshold with hand-set pixels and the result for images that have no pixels.
 */
#include "Capture/RowSignature.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// The signature computed the slow, literal way: byte-wise FNV-1a over R, G, B
// of the premultiplied pixel, integer luma, bucket x * 32 / width.
RowSignature reference(const QImage& image) {
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    RowSignature sig;
    const int w = src.width();
    for (int y = 0; y < src.height(); ++y) {
        std::uint64_t hash = 0xcbf29ce484222325ULL;
        std::uint32_t sums[32] = {}, counts[32] = {};
        int lo = 255, hi = 0;
        for (int x = 0; x < w; ++x) {
            // For this format pixel() returns the stored word, so the channels are the
            // premultiplied ones and alpha enters neither hash nor luma.
            const QRgb p = src.pixel(x, y);
            for (int byte : {qRed(p), qGreen(p), qBlue(p)})
                hash = (hash ^ std::uint64_t(byte)) * 0x100000001b3ULL;
            const int luma = (299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p)) / 1000;
            // At width 5 the columns land in buckets 0, 6, 12, 19 and 25; at width 64 each bucket
            // takes two columns.
            sums[x * 32 / w] += luma;
            counts[x * 32 / w] += 1;
            lo = std::min(lo, luma);
            hi = std::max(hi, luma);
        }
        RowSignature::Profile profile{};
        // Rows narrower than 32 pixels leave buckets without a pixel; those stay 0 instead of
        // dividing by zero.
        for (int k = 0; k < 32; ++k)
            profile[k] = counts[k] ? std::uint8_t(sums[k] / counts[k]) : 0;
        sig.hashes.push_back(hash);
        sig.profiles.push_back(profile);
        sig.uniform.push_back(hi - lo < 3);
    }
    return sig;
}

QImage noise(int w, int h, QImage::Format format, quint32 seed) {
    QImage img(w, h, QImage::Format_ARGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const quint32 v = rng.generate();
            // Some rows nearly flat, to exercise the uniform flag's edge.
            img.setPixel(x, y, y % 5 == 0 ? qRgb(100, 100, 100 + int(v % 8)) : v);
        }
    // The random words carry random alpha. Only the two ARGB formats keep it; for the others the
    // pixels are made opaque before the conversion.
    if (format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, img.pixel(x, y) | 0xff000000u);
    return img.convertToFormat(format);
}

} // namespace

TEST(RowSignature, MatchesTheLiteralDefinition) {
    struct Case {
        int w, h;
        QImage::Format format;
    };
    const Case cases[] = {
        {5, 3, QImage::Format_RGB32},                 // narrower than the buckets
        {37, 19, QImage::Format_RGB32},               // row groups plus a remainder
        {64, 9, QImage::Format_ARGB32_Premultiplied}, // read in place
        {33, 11, QImage::Format_ARGB32},              // translucent: premultiplied first
        {40, 7, QImage::Format_RGB888},               // converted
        {700, 1201, QImage::Format_RGB32},            // large enough to be cut into bands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.format);
        // The seed depends only on the size, so a failing case repeats with the same pixels.
        const QImage img = noise(c.w, c.h, c.format, quint32(c.w * 131 + c.h));
        const auto sig = RowSignature::fromImage(img);
        ASSERT_TRUE(sig);
        const RowSignature want = reference(img);
        EXPECT_EQ(sig->hashes, want.hashes);
        EXPECT_EQ(sig->profiles, want.profiles);
        EXPECT_EQ(sig->uniform, want.uniform);
    }
}

TEST(RowSignature, UniformBelowALumaRangeOfThree) {
    QImage img(40, 3, QImage::Format_RGB32);
    img.fill(qRgb(100, 100, 100));
    // The luma weights add up to 1000, so a grey's luma is its own level. Row 1 spans 100 to 102,
    // a range of 2 and still uniform; row 2 reaches 103, a range of 3 and no longer uniform.
    img.setPixel(7, 1, qRgb(102, 102, 102));
    img.setPixel(7, 2, qRgb(103, 103, 103));
    const auto sig = RowSignature::fromImage(img);
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->uniform, (std::vector<std::uint8_t>{1, 1, 0}));
    // Both rows count as uniform, yet one differing pixel must still change the hash.
    EXPECT_NE(sig->hashes[0], sig->hashes[1]);
    EXPECT_TRUE(RowSignature::sameRow(*sig, *sig, 2));
}

TEST(RowSignature, NothingForAnImageWithoutPixels) {
    EXPECT_FALSE(RowSignature::fromImage(QImage()));
    EXPECT_FALSE(RowSignature::fromImage(QImage(0, 10, QImage::Format_RGB32)));
    EXPECT_FALSE(RowSignature::fromImage(QImage(10, 0, QImage::Format_RGB32)));
}
