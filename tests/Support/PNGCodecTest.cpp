/*
 * Encodes generated images with PNGCodec and decodes the bytes twice, through Qt and through
 * libpng, so that a mistake one reader tolerates can still show in the other. pattern makes the
 * sources, firstDifference names the first wrong pixel, and decodeWithLibpng returns pixels and
 * resolution. Other tests cover the resolution chunk, the colour space, images that cannot be
 * encoded, and encoding on several threads while idle buffers are being released.
 */
#include "Support/PNGCodec.h"

#include "support/QtPrinting.h"

#include <QColorSpace>
#include <QImage>
#include <QRandomGenerator>

#include <png.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Gradients, flat areas, hard edges and a noisy patch, so that every filter
// type and both kinds of deflate block turn up.
QImage pattern(QSize size, QImage::Format format, bool translucent) {
    QImage image(size, QImage::Format_ARGB32);
    // Seeded from the size alone, so the noise is the same on every run and a failure can be
    // repeated.
    QRandomGenerator rng(size.width() * 7919 + size.height());
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The divisor is kept at 1 or more because the cases include images one pixel wide or
            // high.
            int r = (x * 255) / std::max(1, size.width() - 1);
            int g = (y * 255) / std::max(1, size.height() - 1);
            int b = ((x / 16 + y / 16) % 2) ? 200 : 40;
            if (x > size.width() * 2 / 3 && y < size.height() / 2) {
                r = int(rng.bounded(256));
                g = int(rng.bounded(256));
                b = int(rng.bounded(256));
            }
            int a = 255;
            // Mixes fully transparent, fully opaque and partial alpha; the last runs from 20 to
            // 239. Colours are kept under zero alpha too, so a straight-alpha source also tests
            // whether those survive.
            if (translucent)
                a = (x + 3 * y) % 5 == 0 ? 0 : ((x + y) % 7 == 0 ? 255 : 20 + (x * 13 + y * 7) % 220);
            image.setPixel(x, y, qRgba(r, g, b, a));
        }
    }
    return image.convertToFormat(format);
}

// The first pixel whose whole value differs, alpha included.
std::optional<QString> firstDifference(const QImage& expected, const QImage& actual) {
    // Sizes must be compared first: the loops below run over the expected size and would otherwise
    // read outside a smaller image.
    if (expected.size() != actual.size())
        return QStringLiteral("size %1x%2 against %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (expected.pixel(x, y) != actual.pixel(x, y))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 8, 16, QChar(u'0'))
                    .arg(expected.pixel(x, y), 8, 16, QChar(u'0'));
        }
    }
    return std::nullopt;
}

// When ok is false the other fields are left at their defaults. A file without a usable resolution
// still has ok true, with dotsPerInch empty.
struct LibpngImage {
    QImage pixels; // ARGB32, not premultiplied
    std::optional<double> dotsPerInch;
    bool ok = false;
};

// Decodes with libpng itself, checking every CRC and the zlib checksum.
LibpngImage decodeWithLibpng(const QByteArray& bytes) {
    LibpngImage out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), size_t(bytes.size())))
        return out;
    image.format = PNG_FORMAT_BGRA; // QImage's ARGB32 byte order here
    QImage pixels(int(image.width), int(image.height), QImage::Format_ARGB32);
    // The row stride is passed in bytes, as QImage reports it, so libpng writes straight into the
    // image's own rows.
    if (!png_image_finish_read(&image, nullptr, pixels.bits(), int(pixels.bytesPerLine()), nullptr)) {
        png_image_free(&image);
        return out;
    }
    out.pixels = pixels;
    out.ok = true;

    // The resolution through the full API.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct Reader {
        const QByteArray* data;
        size_t at = 0;
    } reader{&bytes};
    // libpng reports errors by jumping back here with a non-zero value. The read is then skipped,
    // dotsPerInch stays empty, and control still reaches the destroy call below.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &reader, [](png_structp p, png_bytep dst, size_t n) {
            auto* r = static_cast<Reader*>(png_get_io_ptr(p));
            // png_error does not return, so the copy below cannot run past the end of the data.
            if (r->at + n > size_t(r->data->size()))
                png_error(p, "short");
            std::memcpy(dst, r->data->constData() + r->at, n);
            r->at += n;
        });
        png_read_info(png, info);
        png_uint_32 x = 0, y = 0;
        int unit = 0;
        // The chunk stores pixels per metre, and an inch is 0.0254 m. Differing x and y values, or
        // an unknown unit, count as no resolution.
        if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x == y)
            out.dotsPerInch = x * 0.0254;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

struct Case {
    const char* name;
    QSize size;
    QImage::Format format;
    bool translucent;
};

} // namespace

// Sizes chosen around the band split: a band holds 256 KB of rows, so the
// 1001-wide images span several bands and end with a partial one.
TEST(PNGCodecTest, RoundTripsThroughQtAndLibpng) {
    const Case cases[] = {
        {"RGB32", {640, 480}, QImage::Format_RGB32, false},
        {"ARGB32 premultiplied, semi-transparent", {301, 203}, QImage::Format_ARGB32_Premultiplied, true},
        {"ARGB32, semi-transparent", {64, 40}, QImage::Format_ARGB32, true},
        {"1x1", {1, 1}, QImage::Format_RGB32, false},
        {"1x1 transparent", {1, 1}, QImage::Format_ARGB32_Premultiplied, true},
        {"1xN", {1, 777}, QImage::Format_RGB32, false},
        {"Nx1", {4099, 1}, QImage::Format_ARGB32_Premultiplied, true},
        {"odd width", {333, 17}, QImage::Format_RGB32, false},
        {"many bands, height not a multiple of the band", {1001, 1000}, QImage::Format_RGB32, false},
        {"many bands with alpha", {1001, 1000}, QImage::Format_ARGB32_Premultiplied, true},
        {"other opaque format", {99, 51}, QImage::Format_RGB888, false},
        {"other format with alpha", {99, 51}, QImage::Format_RGBA8888, true},
        {"grey", {257, 129}, QImage::Format_Grayscale8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage source = pattern(c.size, c.format, c.translucent);
        const std::optional<QByteArray> png = PNGCodec::data(source);
        ASSERT_TRUE(png);

        // Qt hands back non-premultiplied pixels; premultiplying them again
        // gives exactly the source's.
        const QImage viaQt = QImage::fromData(*png, "png");
        ASSERT_FALSE(viaQt.isNull());
        EXPECT_EQ(viaQt.hasAlphaChannel(), source.hasAlphaChannel());
        // Premultiplied sources are compared premultiplied, because their straight colours are
        // rounded and mean nothing at zero alpha. All others are compared as plain ARGB32, where
        // even the colour under a fully transparent pixel has to match.
        const QImage::Format compareAs =
            source.format() == QImage::Format_ARGB32_Premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                                   : QImage::Format_ARGB32;
        const auto qtDiff = firstDifference(source.convertToFormat(compareAs), viaQt.convertToFormat(compareAs));
        // The message is evaluated only when the expectation fails, so the optional is not
        // dereferenced while empty.
        EXPECT_FALSE(qtDiff) << qPrintable(*qtDiff);

        const LibpngImage viaLibpng = decodeWithLibpng(*png);
        ASSERT_TRUE(viaLibpng.ok);
        const auto pngDiff = firstDifference(source.convertToFormat(compareAs),
                                             viaLibpng.pixels.convertToFormat(compareAs));
        EXPECT_FALSE(pngDiff) << qPrintable(*pngDiff);
    }
}

TEST(PNGCodecTest, WritesTheResolutionOnlyWhenAsked) {
    const QImage source = pattern({40, 30}, QImage::Format_RGB32, false);
    for (double dpi : {72.0, 144.0, 108.0}) {
        const std::optional<QByteArray> png = PNGCodec::data(source, dpi);
        ASSERT_TRUE(png);
        const QImage viaQt = QImage::fromData(*png, "png");
        // Whole pixels per metre cost up to half a unit, 0.5 × 0.0254 = 0.0127 dpi, hence the
        // tolerance of 0.02. For example, 144 dpi is 5669.29 per metre, stored as 5669, and reads
        // back as 143.99.
        EXPECT_NEAR(viaQt.dotsPerMeterX() * 0.0254, dpi, 0.02);
        EXPECT_NEAR(viaQt.dotsPerMeterY() * 0.0254, dpi, 0.02);
        const LibpngImage viaLibpng = decodeWithLibpng(*png);
        ASSERT_TRUE(viaLibpng.dotsPerInch);
        EXPECT_NEAR(*viaLibpng.dotsPerInch, dpi, 0.02);
    }
    // An unusable resolution is dropped without failing the encode. Chunk names stand uncompressed
    // in a PNG, so a plain byte search finds them.
    for (double bad : {0.0, -5.0, std::nan("")}) {
        const std::optional<QByteArray> png = PNGCodec::data(source, bad);
        ASSERT_TRUE(png);
        EXPECT_FALSE(png->contains("pHYs"));
    }
    const std::optional<QByteArray> plain = PNGCodec::data(source);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->contains("pHYs"));
    EXPECT_FALSE(decodeWithLibpng(*plain).dotsPerInch);
}

TEST(PNGCodecTest, KeepsTheColourSpace) {
    QImage source = pattern({50, 20}, QImage::Format_RGB32, false);
    // Setting the colour space only tags the image and leaves its pixel values alone; the tag is
    // what has to survive the trip.
    source.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const std::optional<QByteArray> png = PNGCodec::data(source);
    ASSERT_TRUE(png);
    EXPECT_EQ(QImage::fromData(*png, "png").colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_TRUE(decodeWithLibpng(*png).ok);
}

TEST(PNGCodecTest, NullOrCorruptImagesGiveNothing) {
    EXPECT_FALSE(PNGCodec::data(QImage()));
    EXPECT_FALSE(PNGCodec::data(QImage(), 144));
    EXPECT_FALSE(PNGCodec::data(QImage(0, 10, QImage::Format_RGB32)));
    // What a failed decode of damaged bytes leaves.
    EXPECT_FALSE(PNGCodec::data(QImage::fromData(QByteArray("\x89PNG\r\n\x1a\nbroken", 14), "png")));
    // At four bytes a pixel this is 40 billion bytes; the call has to come back with an empty
    // optional.
    const QImage huge(100000, 100000, QImage::Format_ARGB32);
    EXPECT_FALSE(PNGCodec::data(huge));
}

// The buffers kept between encodes are dropped while other threads encode
// images of other sizes: each file still holds its own image.
TEST(PNGCodecTest, ReleasingIdleBuffersDuringEncodesKeepsEveryFileWhole) {
    const QImage sources[] = {pattern({1001, 700}, QImage::Format_RGB32, false),
                              pattern({640, 900}, QImage::Format_ARGB32_Premultiplied, true),
                              pattern({97, 1200}, QImage::Format_RGB32, false)};
    std::atomic<bool> done{false};
    std::thread releaser([&] {
        while (!done.load())
            PNGCodec::releaseIdleMemory();
    });
    std::vector<std::thread> encoders;
    // Sized before the threads start, so the vector never reallocates and each thread writes its
    // own element without a lock. Six encodes over three sources also let two threads share one
    // image.
    std::vector<std::optional<QByteArray>> results(6);
    for (size_t i = 0; i < results.size(); ++i)
        encoders.emplace_back([&, i] { results[i] = PNGCodec::data(sources[i % 3]); });
    for (std::thread& t : encoders)
        t.join();
    // Set only after every encoder has been joined, so the releaser keeps going through all of the
    // encodes. It must then be joined itself, since destroying a running std::thread ends the
    // process.
    done = true;
    releaser.join();
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(results[i]);
        const QImage::Format compareAs = sources[i % 3].format();
        const LibpngImage decoded = decodeWithLibpng(*results[i]);
        ASSERT_TRUE(decoded.ok);
        const auto diff = firstDifference(sources[i % 3], decoded.pixels.convertToFormat(compareAs));
        EXPECT_FALSE(diff) << qPrintable(*diff);
    }
    PNGCodec::releaseIdleMemory();
    // With the buffers just dropped, the same source must still encode to exactly the same bytes.
    EXPECT_EQ(PNGCodec::data(sources[0]), results[0]);
}
