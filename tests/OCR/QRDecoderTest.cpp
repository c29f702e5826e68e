/*
 * Checks barcode decoding by a round trip: ZXing's writer makes the codes, QPainter places them in
 * a picture, and QRDecoder::decode has to return their payloads and kind names. Further tests
 * cover how regions limit the search, how repeated codes are reported once, and how odd pictures
 * end in a list or a RecognitionError. The expected values are built from the same payload
 * constants that are drawn.
 */
#include "OCR/QRDecoder.h"

#include "OCR/OCRPrinting.h"
#include "OCR/RecognitionError.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The writer adds no margin, so whoever places the code must leave the quiet zone around it. Light
// modules are transparent and take the colour of whatever lies beneath.
QImage code(ZXing::BarcodeFormat format, const QString& payload, int width, int height) {
    const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(format)
                                      .setEncoding(ZXing::CharacterSet::UTF8)
                                      .setMargin(0)
                                      .encode(payload.toStdString(), width, height);
    // Sized from the matrix, not from the request, since the writer may return other dimensions
    // than those asked for.
    QImage image(bits.width(), bits.height(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < bits.height(); ++y) {
        for (int x = 0; x < bits.width(); ++x)
            image.setPixel(x, y, bits.get(x, y) ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0));
    }
    return image;
}

// The letter outside ASCII shows that UTF-8 survives the round trip.
const QString kUrl = QStringLiteral("https://example.org/\u0219?a=1&b=<2>");
// The last digit is the EAN check digit: with weights 1 and 3 in turn the first twelve add up to
// 89, and 1 brings that to 90.
const QString kEan = QStringLiteral("4006381333931");

// A QR code at (20, 20) and an EAN-13 at (220, 40), dark on `background`.
QImage codes(QColor background = Qt::white, bool twoQR = false) {
    // The second QR code starts at x = 420 and is asked for at 132 wide, so it needs the picture
    // of 560.
    QImage image(twoQR ? 560 : 420, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter p(&image);
    p.drawImage(20, 20, code(ZXing::BarcodeFormat::QRCode, kUrl, 132, 132));
    p.drawImage(220, 40, code(ZXing::BarcodeFormat::EAN13, kEan, 190, 90));
    if (twoQR)
        p.drawImage(420, 20, code(ZXing::BarcodeFormat::QRCode, kUrl, 132, 132));
    return image;
}

// Declared after the payloads they copy, as constants in a file are initialised in order of
// declaration.
const DecodedBarcode kQR{kUrl, "QR"};
const DecodedBarcode kEAN{kEan, "EAN-13"};

} // namespace

TEST(QRDecoder, Kinds) {
    using F = ZXing::BarcodeFormat;
    struct Case {
        F format;
        const char* kind;
    } cases[] = {
        {F::QRCode, "QR"},       {F::MicroQRCode, "QR"}, {F::Aztec, "Aztec"}, {F::DataMatrix, "Data Matrix"},
        {F::PDF417, "PDF417"},   {F::EAN13, "EAN-13"},   {F::EAN8, "EAN-8"},  {F::UPCE, "UPC-E"},
        {F::Code128, "Barcode"}, {F::UPCA, "Barcode"},   {F::ITF, "Barcode"}, {F::MaxiCode, "Barcode"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QRDecoder::name(c.format), c.kind) << ZXing::ToString(c.format);
}

TEST(QRDecoder, FindsCodesWithZXing) {
    struct Case {
        const char* name;
        QImage image;
        std::optional<QRectF> region;
        QList<DecodedBarcode> found;
    } cases[] = {
        {"both", codes(), std::nullopt, {kQR, kEAN}},
        {"the same QR twice is one", codes(Qt::white, true), std::nullopt, {kQR, kEAN}},
        {"a region keeps one", codes(), QRectF(200, 0, 220, 180), {kEAN}},
        {"a region outside searches all", codes(), QRectF(-100, -100, 50, 50), {kQR, kEAN}},
        {"a region touching the left edge searches all", codes(), QRectF(-30, 0, 30, 180), {kQR, kEAN}},
        {"dark codes on transparency", codes(Qt::transparent), std::nullopt, {kQR, kEAN}},
        {"nothing", QImage(80, 80, QImage::Format_RGB32), std::nullopt, {}},
    };
    // The "nothing" case: its image was created without defined pixels, so it is made white before
    // use. The index has to follow if cases are added above it.
    cases[6].image.fill(Qt::white);
    for (const Case& c : cases) {
        // A region that shares no area with the picture counts as no region. The one from x = -30
        // with width 30 ends at 0, so it only touches the edge and both codes are found.
        QList<DecodedBarcode> found = QRDecoder::decode(c.image, c.region);
        // The order is ZXing's own.
        std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.kind > b.kind; });
        EXPECT_EQ(found, c.found) << c.name;
    }
}

// ZXing stops on its own assertion (an abort) while merging two identical 1D
// codes side by side: that must cost at most this one result, never the
// process, and the code is still reported once.
TEST(QRDecoder, TwoIdenticalLinearCodesSideBySide) {
    using F = ZXing::BarcodeFormat;
    struct Case {
        F format;
        QString payload;
        const char* kind;
    } cases[] = {
        {F::Code128, "HELLO-123", "Barcode"},
        {F::EAN13, kEan, "EAN-13"},
        {F::Code39, "ABC-123", "Barcode"},
        {F::ITF, "12345678", "Barcode"},
    };
    for (const Case& c : cases) {
        for (const int scale : {1, 3}) {
            SCOPED_TRACE(testing::Message() << ZXing::ToString(c.format) << " x" << scale);
            const QImage one = code(c.format, c.payload, 300 * scale, 120 * scale);
            // For a code 300 wide, quiet is 75 and the picture 2 * 300 + 3 * 75 = 825 wide, with
            // the codes at x = 75 and x = 450.
            const int quiet = one.width() / 4; // wider than any symbology's quiet zone
            QImage image(2 * one.width() + 3 * quiet, one.height() + 40, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            p.drawImage(quiet, 20, one);
            p.drawImage(2 * quiet + one.width(), 20, one);
            // Painting is finished before the image is handed to the decoder.
            p.end();
            EXPECT_EQ(QRDecoder::decode(image), (QList<DecodedBarcode>{{c.payload, c.kind}}));
        }
    }
}

// Degenerate and hostile pictures: whatever the detector makes of them, the
// answer is a list or a RecognitionError, and the process goes on.
TEST(QRDecoder, DegenerateImagesNeverTakeTheProcessDown) {
    const auto flat = [](int w, int h, QImage::Format format = QImage::Format_RGB32) {
        QImage image(w, h, format);
        image.fill(Qt::white);
        return image;
    };
    QImage noise(1500, 1000, QImage::Format_RGB32);
    // A fixed seed and wrapping 32-bit arithmetic give the same noise on each run.
    quint32 seed = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Uses bit 8 because the lowest bit of such a generator merely alternates between 0
            // and 1.
            noise.setPixel(x, y, (seed >> 8) & 1 ? 0xff000000u : 0xffffffffu);
        }
    const struct {
        const char* name;
        QImage image;
        std::optional<QRectF> region;
    } cases[] = {
        {"null", QImage(), std::nullopt},
        {"0x0 region of a picture", flat(50, 50), QRectF(10, 10, 0, 0)},
        {"1x1", flat(1, 1), std::nullopt},
        {"1x700", flat(1, 700), std::nullopt},
        {"700x1", flat(700, 1), std::nullopt},
        {"2x2 transparent", flat(2, 2, QImage::Format_ARGB32_Premultiplied), std::nullopt},
        {"huge flat", flat(4000, 4000), std::nullopt},
        {"binary noise", noise, std::nullopt},
        {"noise, a sliver", noise, QRectF(0, 500, 1500, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only RecognitionError is accepted here; an exception of another type still fails the
        // test.
        try {
            const QList<DecodedBarcode> found = QRDecoder::decode(c.image, c.region);
            for (const DecodedBarcode& code : found)
                EXPECT_FALSE(code.payload.isEmpty());
        } catch (const RecognitionError&) {
            // A failed detection is allowed; going down is not.
        }
    }
}

// ZXing throws std::out_of_range on this 8x4 picture; the helper answers "no
// code" instead of going down in both of its searches.
TEST(QRDecoder, ADecoderExceptionIsNoCode) {
    // Nine characters a row: eight pixels and the terminating zero.
    static const char rows[4][9] = {"...##.##", ".#.#.#.#", "..#.#..#", ".######."};
    QImage image(8, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, rows[y][x] == '#' ? 0xff000000u : 0xffffffffu);
    try {
        EXPECT_TRUE(QRDecoder::decode(image).isEmpty());
    } catch (const RecognitionError& error) {
        // Unlike in the test above, a RecognitionError is a failure here, because the answer has
        // to be an empty list.
        ADD_FAILURE() << error.what();
    }
}
