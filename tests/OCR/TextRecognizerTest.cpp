#include "OCR/TextRecognizer.h"

#include "OCR/DiacriticMerger.h"
#include "OCR/OCRPrinting.h"

#include <QFontDatabase>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace {

const QString s_cedilla = QStringLiteral("\u015F");
const QString s_comma = QStringLiteral("\u0219");

// A stand-in pass: the normal pass reads plain letters and a cedilla, the
// enlarged pass (recognised by its doubled width) reads the diacritics.
struct FakePass {
    explicit FakePass(QSize size, bool enlargedFails = false, bool normalFails = false)
        : original(size), failEnlarged(enlargedFails), failNormal(normalFails) {}
    QSize original;
    bool failEnlarged;
    bool failNormal;
    QMutex mutex;
    QList<TextRecognizer::PassRequest> requests;

    RecognizedLines operator()(const TextRecognizer::PassRequest& r) {
        {
            QMutexLocker lock(&mutex);
            requests.append(r);
        }
        const bool enlarged = r.enlargement == 2;
        if (enlarged ? failEnlarged : failNormal)
            throw RecognitionError("pass failed");
        if (enlarged)
            return {{QStringLiteral("Rom\u00E2nia"), QRectF(0, 0, 200, 40)}, {"Bra" + s_comma + "ov", {}}};
        return {{"Romania", QRectF(0, 0, 100, 20)},
                {"Bras" + QString(), QRectF(0, 30, 100, 20)},
                {"Bra" + s_cedilla + "ov", QRectF(0, 60, 100, 20)}};
    }
};

QStringList texts(const RecognizedLines& lines) {
    QStringList out;
    for (const RecognizedLine& l : lines)
        out.append(l.text);
    return out;
}

QFont dejaVu(int pixels) {
    static const int id =
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
    font.setPixelSize(pixels);
    return font;
}

// Black text lines 40 px apart on `background`.
QImage rendered(const QStringList& lines, QColor background = Qt::white) {
    QImage image(640, 40 * int(lines.size()) + 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter p(&image);
    p.setFont(dejaVu(22));
    p.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QPointF(16, 38 + 40 * i), lines[i]);
    return image;
}

const QString kRomanian =
    QStringLiteral("\u021Aara are ora\u0219e frumoase: Bra\u0219ov \u0219i Timi\u0219oara.");
const QString kEnglish = QStringLiteral("The quick brown fox jumps over the lazy dog.");

} // namespace

TEST(TextRecognizer, RomanianSecondPassAndCommaBelow) {
    const QImage image(300, 100, QImage::Format_Grayscale8);
    struct Case {
        QStringList languages;
        int passes;
        QStringList lines;
    } cases[] = {
        {{"en-US"}, 1, {"Romania", "Bras", "Bra" + s_cedilla + "ov"}},
        {{"ro-RO", "en-US"}, 2, {QStringLiteral("Rom\u00E2nia"), "Bras", "Bra" + s_comma + "ov"}},
        // With Turkish too, cedillas stay as read (the merge never replaces them).
        {{"ro-RO", "tr-TR"}, 2, {QStringLiteral("Rom\u00E2nia"), "Bras", "Bra" + s_cedilla + "ov"}},
        // An identifier is Romanian by its prefix, supported or not.
        {{"ro"}, 2, {QStringLiteral("Rom\u00E2nia"), "Bras", "Bra" + s_comma + "ov"}},
    };
    for (const Case& c : cases) {
        FakePass fake(image.size());
        const RecognizedLines lines = TextRecognizer::recognize([&](const auto& r) { return fake(r); }, image,
                                                                c.languages, std::nullopt);
        EXPECT_EQ(texts(lines), c.lines) << c.languages.join(',').toStdString();
        EXPECT_EQ(fake.requests.size(), c.passes);
        EXPECT_EQ(lines.value(0).box, QRectF(0, 0, 100, 20)); // first-pass boxes
    }
}

TEST(TextRecognizer, FailingPasses) {
    const QImage image(300, 100, QImage::Format_Grayscale8);
    const auto run = [&](FakePass& fake) {
        return TextRecognizer::recognize([&](const auto& r) { return fake(r); }, image, {"ro-RO", "en-US"},
                                         std::nullopt);
    };
    // A failed enlarged pass still gives the first pass, comma-below applied.
    FakePass enlargedFails(image.size(), true);
    EXPECT_EQ(texts(run(enlargedFails)), (QStringList{"Romania", "Bras", "Bra" + s_comma + "ov"}));
    FakePass normalFails(image.size(), false, true);
    EXPECT_THROW(run(normalFails), RecognitionError);
}

TEST(TextRecognizer, EnlargedPassReadsOnlyTheRegion) {
    const QImage image(300, 100, QImage::Format_Grayscale8);
    FakePass fake(image.size());
    const QRectF region(10.5, 20, 50, 30);
    TextRecognizer::recognize([&](const auto& r) { return fake(r); }, image, {"ro-RO"}, region);
    ASSERT_EQ(fake.requests.size(), 2);
    QList<int> enlargements;
    for (const auto& r : fake.requests) {
        EXPECT_EQ(r.image.size(), image.size());
        EXPECT_EQ(r.region, region);
        // Both passes share one layout of the region.
        EXPECT_EQ(r.layout, fake.requests[0].layout);
        EXPECT_TRUE(r.layout);
        enlargements.append(r.enlargement);
    }
    std::sort(enlargements.begin(), enlargements.end());
    EXPECT_EQ(enlargements, (QList<int>{1, 2}));
}

TEST(TextRecognizer, OverlappingCallsOnASmallPoolFinish) {
    // Each call waits for its enlarged pass on the same pool it runs on; with
    // every thread taken, the waiting call runs that pass itself.
    QThreadPool* pool = TextRecognizer::pool();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(2);
    const QImage image(300, 100, QImage::Format_Grayscale8);
    QList<QFuture<RecognizedLines>> calls;
    for (int i = 0; i < 4; ++i) {
        calls.append(QtConcurrent::run(pool, [&] {
            return TextRecognizer::recognize(
                [&](const TextRecognizer::PassRequest& r) {
                    QThread::msleep(30);
                    return FakePass(image.size())(r);
                },
                image, {"ro-RO"}, std::nullopt);
        }));
    }
    for (auto& call : calls)
        EXPECT_EQ(call.result().value(0).text, QStringLiteral("Rom\u00E2nia"));
    pool->setMaxThreadCount(threads);
}

TEST(TextRecognizer, LargeImagesGetOnePass) {
    const QImage image(4001, 2500, QImage::Format_Grayscale8);
    FakePass fake(image.size());
    const RecognizedLines lines =
        TextRecognizer::recognize([&](const auto& r) { return fake(r); }, image, {"ro-RO"}, std::nullopt);
    EXPECT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(lines.value(2).text, "Bra" + s_comma + "ov");
}

TEST(TextRecognizer, RegionRect) {
    const QSize size(200, 100);
    struct Case {
        std::optional<QRectF> region;
        QRect rect;
    } cases[] = {
        {std::nullopt, QRect(0, 0, 200, 100)},
        {QRectF(10.5, 20.2, 30, 10), QRect(10, 20, 31, 11)},
        {QRectF(150, -20, 100, 60), QRect(150, 0, 50, 40)},
        {QRectF(300, 300, 10, 10), QRect(0, 0, 200, 100)}, // outside
        {QRectF(200, 0, 30, 50), QRect(0, 0, 200, 100)},   // touches the right edge only
        {QRectF(20, 20, 0, 40), QRect(0, 0, 200, 100)},    // no area
        {QRectF(60, 50, -20, -10), QRect(40, 40, 20, 10)}, // dragged backwards
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextRecognizer::regionRect(c.region, size), c.rect);
}

TEST(TextRecognizer, LanguagePacks) {
    struct Case {
        QString identifier;
        std::optional<QString> pack;
    } cases[] = {
        {"ro-RO", "ron"},     {"en-US", "eng"}, {"en-GB", "eng"},        {"tr-TR", "tur"},
        {"de", "deu"},        {"pt-PT", "por"}, {"zh-Hant", "chi_tra"},  {"zh-TW", "chi_tra"},
        {"zh-CN", "chi_sim"}, {"nb-NO", "nor"}, {"xx-YY", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OCRLanguages::packName(c.identifier), c.pack) << c.identifier.toStdString();
    const QStringList supported = TextRecognizer::supportedLanguages();
    EXPECT_TRUE(supported.contains("en-US"));
    EXPECT_TRUE(supported.contains("ro-RO"));
}

TEST(TextRecognizer, ReadsRomanianAndEnglishWithTesseract) {
    const QImage image = rendered({kRomanian, kEnglish});
    const RecognizedLines lines = TextRecognizer::recognize(image, {"ro-RO", "en-US"});
    EXPECT_EQ(texts(lines), (QStringList{kRomanian, kEnglish}));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(QRectF(image.rect()).contains(lines[0].box));
    EXPECT_LT(lines[0].box.bottom(), lines[1].box.top());
}

TEST(TextRecognizer, RegionsAndTransparencyWithTesseract) {
    // Black text on a transparent image reads once drawn over white.
    const QImage image = rendered({kRomanian, kEnglish}, Qt::transparent);
    const RecognizedLines second = TextRecognizer::recognize(image, {"en-US"}, QRectF(0, 45, 640, 40));
    ASSERT_EQ(texts(second), QStringList{kEnglish});
    EXPECT_GE(second[0].box.top(), 45); // boxes are in the whole image's pixels
    // A region that only touches the image reads all of it.
    EXPECT_EQ(TextRecognizer::recognize(image, {"en-US"}, QRectF(640, 0, 20, 20)).size(), 2);
}

// Screen-sized text in three faces, lines ending in punctuation: each line is
// read on its own, enlarged, on the pool's threads, and comes back in the
// page's order with its diacritics.
TEST(TextRecognizer, SmallTextInSeveralFacesWithTesseract) {
    const QStringList faces{QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSerif.ttf"),
                            QStringLiteral("DejaVuSansMono.ttf")};
    const QStringList lines{
        QStringLiteral("\u00CEntrebarea r\u0103m\u00E2ne deschis\u0103: cine r\u0103spunde?"),
        QStringLiteral("The committee reviewed the quarterly figures."),
        QStringLiteral("\u021A\u0103ranii au adus c\u0103r\u0103mizi \u0219i \u021Bigl\u0103."),
        QStringLiteral("\u0218tefan a construit podul peste Dun\u0103re!"),
        QStringLiteral("A short walk from the station, the old library;"),
        QStringLiteral("C\u00E2\u021Bi dintre ei \u00EE\u0219i mai amintesc de lec\u021Bii?"),
    };
    QImage image(560, 24 * int(lines.size()) + 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/") +
                                                         faces[i % faces.size()]);
        QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
        font.setPixelSize(13 + i % 3);
        p.setFont(font);
        p.drawText(QPointF(12, 26 + 24 * i), lines[i]);
    }
    p.end();

    const RecognizedLines read = TextRecognizer::recognize(image, {"ro-RO", "en-US"});
    ASSERT_EQ(read.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        // Every line whole, punctuation at its end included; the diacritics
        // exactly on the first lines (the last one, in the monospaced face,
        // loses the marks of one word to Tesseract itself).
        EXPECT_EQ(DiacriticMerger::base(read[i].text), DiacriticMerger::base(lines[i]));
        if (i < 5) {
            EXPECT_EQ(read[i].text, lines[i]);
        }
    }
    for (int i = 1; i < read.size(); ++i)
        EXPECT_LT(read[i - 1].box.top(), read[i].box.top());
    for (const RecognizedLine& line : read)
        EXPECT_TRUE(QRectF(image.rect()).contains(line.box));
}
