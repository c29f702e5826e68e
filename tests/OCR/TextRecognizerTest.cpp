#include "OCR/TextRecognizer.h"

#include "OCR/DiacriticMerger.h"
#include "OCR/OCRPrinting.h"
#include "OCR/TextAssembler.h"
#include "support/CaptureFixtures.h"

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

// A stand-in pass: reads plain letters and a cedilla.
struct FakePass {
    bool fail = false;
    QMutex mutex;
    QList<TextRecognizer::PassRequest> requests;

    RecognizedLines operator()(const TextRecognizer::PassRequest& r) {
        {
            QMutexLocker lock(&mutex);
            requests.append(r);
        }
        if (fail)
            throw RecognitionError("pass failed");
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

TEST(TextRecognizer, OnePassAndCommaBelow) {
    const QImage image(300, 100, QImage::Format_Grayscale8);
    struct Case {
        QStringList languages;
        QStringList lines;
    } cases[] = {
        {{"en-US"}, {"Romania", "Bras", "Bra" + s_cedilla + "ov"}},
        {{"ro-RO", "en-US"}, {"Romania", "Bras", "Bra" + s_comma + "ov"}},
        // With Turkish too, cedillas stay as read.
        {{"ro-RO", "tr-TR"}, {"Romania", "Bras", "Bra" + s_cedilla + "ov"}},
        // An identifier is Romanian by its prefix, supported or not.
        {{"ro"}, {"Romania", "Bras", "Bra" + s_comma + "ov"}},
    };
    for (const Case& c : cases) {
        FakePass fake;
        const RecognizedLines lines = TextRecognizer::recognize([&](const auto& r) { return fake(r); }, image,
                                                                c.languages, std::nullopt);
        EXPECT_EQ(texts(lines), c.lines) << c.languages.join(',').toStdString();
        EXPECT_EQ(fake.requests.size(), 1);
        EXPECT_EQ(lines.value(0).box, QRectF(0, 0, 100, 20));
    }
}

TEST(TextRecognizer, FailingPass) {
    const QImage image(300, 100, QImage::Format_Grayscale8);
    FakePass fails;
    fails.fail = true;
    EXPECT_THROW(TextRecognizer::recognize([&](const auto& r) { return fails(r); }, image, {"ro-RO", "en-US"},
                                           std::nullopt),
                 RecognitionError);
}

TEST(TextRecognizer, ThePassReadsTheRegion) {
    const QImage image(300, 100, QImage::Format_Grayscale8);
    FakePass fake;
    const QRectF region(10.5, 20, 50, 30);
    TextRecognizer::recognize([&](const auto& r) { return fake(r); }, image, {"ro-RO"}, region);
    ASSERT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(fake.requests[0].image.size(), image.size());
    EXPECT_EQ(fake.requests[0].region, region);
}

TEST(TextRecognizer, OverlappingCallsOnASmallPoolFinish) {
    // Each call reads its lines on the same pool it runs on; with every
    // thread taken, the calling thread reads them itself.
    QThreadPool* pool = TextRecognizer::pool();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(2);
    const QImage image = rendered({kEnglish, kEnglish, kEnglish});
    QList<QFuture<RecognizedLines>> calls;
    for (int i = 0; i < 4; ++i)
        calls.append(QtConcurrent::run(pool, [&] { return TextRecognizer::recognize(image, {"en-US"}); }));
    for (auto& call : calls)
        EXPECT_EQ(texts(call.result()), (QStringList{kEnglish, kEnglish, kEnglish}));
    pool->setMaxThreadCount(threads);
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

// Captures with a window frame, title-bar buttons, toolbar icons and table
// rules next to text: every line read is text written there (a cell, a
// title, a sentence), never a mark made of frames, icons or rules; and the
// text is all there.
TEST(TextRecognizer, CapturesGiveOnlyTheirTextWithTesseract) {
    using namespace capturefixtures;
    struct Case {
        const char* name;
        Capture capture;
        QStringList required;
    } cases[] = {
        {"framed window",
         framedWindow(),
         {QStringLiteral("Facturi \u2014 Registru"), "Client", QStringLiteral("Sum\u0103"),
          QStringLiteral("\u0218tefan Popescu"), "1.250 lei", QStringLiteral("Maria T\u0103nase"), "980 lei",
          "Mircea Dobre", "2.475 lei",
          QStringLiteral("Total de plat\u0103 pentru luna decembrie: 4.705 lei."), "3 facturi"}},
        {"rules next to text", ruledText(), ruledText().lines},
        {"only chrome", chromeOnly(), {}},
    };
    for (const Case& c : cases) {
        const RecognizedLines read = TextRecognizer::recognize(c.capture.image, {"ro-RO", "en-US"});
        for (const RecognizedLine& line : read) {
            const bool written = std::any_of(c.capture.lines.begin(), c.capture.lines.end(),
                                             [&](const QString& l) { return l.contains(line.text); });
            EXPECT_TRUE(written) << c.name << ": " << line.text.toStdString();
        }
        // Each text whole on its row (a table's cells can come as one line).
        const RecognizedLines rows = TextAssembler::rows(read);
        for (const QString& text : c.required) {
            const bool found = std::any_of(rows.begin(), rows.end(), [&](const RecognizedLine& l) {
                return (u' ' + l.text + u' ').contains(u' ' + text + u' ');
            });
            EXPECT_TRUE(found) << c.name << ": missing " << text.toStdString();
        }
    }
}

// Text on coloured backgrounds, coloured labels beside black text, labels of
// one or two characters, and a window border just after the last period of
// each line: every row comes back whole, with nothing glued to it.
TEST(TextRecognizer, ColouredAndShortTextReadsWholeWithTesseract) {
    using namespace capturefixtures;
    const Capture banners = colouredBanners();
    struct Case {
        const char* name;
        Capture capture;
        QStringList rows; // each read as a row, or as the end of one after a space
    } cases[] = {
        {"coloured terminal rows", colouredTerminalRows(),
         QStringList(7, QStringLiteral("The quick brown fox jumps over the lazy dog"))},
        {"banners under a title bar", banners, banners.lines.mid(1)},
        {"short labels", shortLabels(), shortLabels().lines},
        {"text before a frame", textBeforeAFrame(), textBeforeAFrame().lines},
    };
    // English alone reads Romanian letters without their marks, and may drop
    // a word written with them: such words are left out of the comparison.
    const auto withoutRomanianWords = [](const QString& text, const QString& written) {
        QStringList romanian, kept;
        for (const QString& w : written.split(u' '))
            if (DiacriticMerger::base(w) != w)
                romanian.append(DiacriticMerger::base(w));
        for (const QString& w : DiacriticMerger::base(text).split(u' '))
            if (!romanian.contains(w))
                kept.append(w);
        return kept.join(u' ');
    };
    for (const Case& c : cases) {
        for (const QStringList& languages : {QStringList{"ro-RO", "en-US"}, QStringList{"en-US"}}) {
            const bool romanian = languages.contains("ro-RO");
            const RecognizedLines read =
                TextAssembler::rows(TextRecognizer::recognize(c.capture.image, languages));
            QStringList texts;
            for (const RecognizedLine& r : read)
                texts.append(r.text);
            for (const QString& row : c.rows) {
                const auto clean = [&](const QString& t) {
                    return romanian ? t : withoutRomanianWords(t, row);
                };
                const QString want = clean(row);
                EXPECT_TRUE(std::any_of(
                    texts.begin(), texts.end(),
                    [&](const QString& r) { return clean(r) == want || clean(r).endsWith(u' ' + want); }))
                    << c.name << " in " << languages.join(',').toStdString() << ": missing "
                    << row.toStdString() << "\nread: " << texts.join(" | ").toStdString();
            }
        }
    }
}

// Romanian words the engine also reads in English lose their diacritics
// there ("invatasera"); read in Romanian, they keep them, and English lines
// still read right.
TEST(TextRecognizer, RomanianWordsKeepTheirDiacriticsWithTesseract) {
    const QStringList lines{
        QStringLiteral(
            "unde munceau p\u0103m\u00E2ntul \u0219i \u00EE\u0219i cre\u0219teau copiii cu aceea\u0219i "
            "grij\u0103 pe care o \u00EEnv\u0103\u021Baser\u0103 de la p\u0103rin\u021Bi."),
        QStringLiteral(
            "Mai t\u00E2rziu, prim\u0103ria a hot\u0103r\u00E2t s\u0103 pun\u0103 o pl\u0103cu\u021B\u0103 "
            "pe zidul \u0219colii."),
        QStringLiteral("Astăzi, nepoții trec pe lângă plăcuță fără să știe prea multe despre el."),
        QStringLiteral("The committee reviewed the quarterly figures on Thursday afternoon."),
    };
    QImage image(1100, 28 * int(lines.size()) + 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    p.setFont(dejaVu(16));
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QPointF(24, 28 + 28 * i), lines[i]);
    p.end();
    EXPECT_EQ(texts(TextRecognizer::recognize(image, {"ro-RO", "en-US"})), lines);
}

// A real capture of an xterm (DejaVu Sans Mono at 9 px) under its title bar
// "Quarterly figures". The Romanian pack alone reads the title "Quarteriy"
// and scores the first word of the second row, "Câțiva", below 30 %; the
// English pack reads the row "Cativa … in …", without diacritics.
TEST(TextRecognizer, ReadsInTheLanguagesTickedWithTesseract) {
    const QImage image(QStringLiteral(TEST_SOURCE_DIR "/OCR/captures/xterm-9px.png"));
    ASSERT_FALSE(image.isNull());
    const QString row = QStringLiteral("Câțiva dintre ei plecaseră în străinătate, "
                                       "alții rămăseseră");
    const QStringList languages[] = {{"ro-RO", "en-US"}, {"en-US", "ro-RO"}};
    for (const QStringList& l : languages) {
        const QStringList read = texts(TextRecognizer::recognize(image, l));
        const QString all = read.join(u'\n');
        EXPECT_TRUE(all.contains("Quarterly figures")) << l.join(',').toStdString() << "\n"
                                                       << all.toStdString();
        EXPECT_TRUE(read.contains(row)) << l.join(',').toStdString() << "\n" << all.toStdString();
    }
}

TEST(OCRWord, LineText) {
    struct Case {
        QList<OCRWord> words;
        float lineConfidence;
        QString text;
    } cases[] = {
        {{{"Total", 96}, {"de", 95}, {"plat\u0103", 94}}, 95, QStringLiteral("Total de plat\u0103")},
        // Words the engine scored as noise go; the rest stays.
        {{{"28", 1}, {"/a28/", 1}}, 1, ""},
        {{{"Client", 95}, {"eB\u2019", 12}}, 60, "Client"},
        // Short lines: letters or digits read surely stay, marks never do.
        {{{"3", 96}}, 96, "3"},
        {{{"OK", 92}}, 92, "OK"},
        {{{"E", 84}}, 84, ""},
        {{{"E]", 93}}, 93, ""},
        {{{"|", 91}}, 91, ""},
        {{{"\u2014", 92}}, 92, ""},
        {{{"Facturi", 93}, {"\u2014", 91}, {"Registru", 96}}, 93, QStringLiteral("Facturi \u2014 Registru")},
        {{}, 0, ""},
        // Words of real captures (xterm at 9 and 10 px, a Qt form, title bars),
        // scored as low as the engine scores them there. Real words read right
        // but scored low stay.
        {{{"C\u00E2\u021Biva", 19, true}, {"dintre", 95, true}, {"ei", 96, true}},
         78,
         QStringLiteral("C\u00E2\u021Biva dintre ei")},
        {{{"\u00CEnv\u0103\u021B\u0103torul", 22, true}, {"a", 96, true}, {"spus-o", 96, true}},
         80,
         QStringLiteral("\u00CEnv\u0103\u021B\u0103torul a spus-o")},
        {{{"Ill-timed", 25}, {"remarks", 92}, {"cost", 97, true}}, 85, "Ill-timed remarks cost"},
        {{{"E-mail:", 93, true}, {"irina.popescu@example.com", 12}}, 70, "E-mail: irina.popescu@example.com"},
        {{{"<irina.popescu@example.com>", 20}}, 20, "<irina.popescu@example.com>"},
        {{{"Irina", 24, true}}, 24, "Irina"},
        // What icons, buttons and frames read as goes, scored low or beside text.
        {{{"E", 0, true}, {"Quarteriy", 92}, {"figures", 67, true}, {"LILI]", 0, true}},
         35,
         "Quarteriy figures"},
        {{{"xx", 41, true}, {"Quarterly", 96, true}, {"figures:", 72, true}, {"BEI", 47, true}},
         64,
         "Quarterly figures:"},
        {{{"E-mail:", 93, true}, {"|irina.popescuGexample.com", 49}},
         71,
         "E-mail: |irina.popescuGexample.com"},
        {{{"i\"", 53, true}, {"a", 97, true}, {"construit", 97, true}}, 89, "a construit"},
        {{{"LILILI", 12}}, 12, ""},
        {{{"CICI]", 8}}, 8, ""},
        {{{"IX", 5}, {"|", 11}, {"(TE)", 0, true}}, 4, ""},
        {{{"EL", 62}}, 62, ""},
        {{{"lil", 20}, {"Total", 95, true}}, 60, "Total"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OCRWord::lineText(c.words, c.lineConfidence), c.text);
}
