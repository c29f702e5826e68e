/*
 * Runs RecognitionService from the call to the clipboard, with fake engines for order, failures
 * and timing, and with the real ones on rendered images. A test starts recognize() or
 * recognizeAndCopy(), waits on the returned future in await(), then compares the result with the
 * clipboard text. The clipboard is shared by the whole process, so tests that check it first set
 * it to "before", which also shows when a run left it alone.
 */
#include "OCR/RecognitionService.h"

#include "OCR/OCRPrinting.h"
#include "support/OneCore.h"
#include "Settings/AppSettings.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <gtest/gtest.h>

namespace {

// Waits by processing events for up to 60 seconds. Blocking in result() straight away would stop
// the event loop that delivers the result, so the future could not finish.
RecognitionResult await(QFuture<RecognitionResult> future) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 60000));
    return future.result();
}

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

// Records what the engines and the options callback were asked. The counters are atomic because
// engine calls may come from other threads. The region is the one given to the barcode engine, and
// languages stays empty until the text engine is called.
struct Calls {
    std::atomic_int decode{0}, text{0}, options{0};
    QStringList languages;
    std::optional<QRectF> region;
};

// Engines that report what they were asked and answer from the tables given.
RecognitionService::Engines fakes(Calls& calls, std::function<QList<DecodedBarcode>()> codes,
                                  std::function<RecognizedLines()> lines) {
    // The lambdas hold calls by reference, so a Calls object must outlive the service and its
    // runs; the two answer functions are captured by value. Each engine counts the call before
    // asking for its answer, so an engine that then throws is still counted.
    return {[&calls, codes](const QImage&, std::optional<QRectF> region) {
                ++calls.decode;
                calls.region = region;
                return codes();
            },
            [&calls, lines](const QImage&, const QStringList& languages, std::optional<QRectF>) {
                ++calls.text;
                calls.languages = languages;
                return lines();
            }};
}

// Rows 20 high with gaps of 5, close enough to stay one paragraph. The hyphen shows whether
// joining took place: "information and more" with it, "infor-\nmation and\nmore" without.
const RecognizedLines kThreeRows{
    {"infor-", QRectF(0, 0, 60, 20)}, {"mation and", QRectF(0, 25, 90, 20)}, {"more", QRectF(0, 50, 40, 20)}};

} // namespace

// Barcodes are tried first, and text is read when that gives none or throws. A throwing text
// engine, an empty list and a list of empty strings end alike, in nothingFound(), so an engine
// failure never reaches the caller as an exception here. The line count is that of the rows read:
// the joined text is a single line but still counts 3.
TEST(RecognitionService, CodesFirstThenText) {
    const QImage image(10, 10, QImage::Format_RGB32);
    struct Case {
        const char* name;
        std::function<QList<DecodedBarcode>()> codes;
        std::function<RecognizedLines()> lines;
        bool join;
        RecognitionResult result;
        // Zero when codes were found: the text engine must not be called at all, not merely have
        // its answer ignored.
        int textCalls;
    } cases[] = {
        {"codes win, text is not read",
         [] {
             return QList<DecodedBarcode>{{"a", "QR"}, {"b", "EAN-13"}};
         },
         [] { return kThreeRows; }, false, RecognitionResult::codes({{"a", "QR"}, {"b", "EAN-13"}}), 0},
        {"a failed detection falls through to text",
         []() -> QList<DecodedBarcode> { throw RecognitionError("no"); }, [] { return kThreeRows; }, false,
         RecognitionResult::recognizedText("infor-\nmation and\nmore", 3), 1},
        {"joined rows still count as rows", [] { return QList<DecodedBarcode>{}; }, [] { return kThreeRows; },
         true, RecognitionResult::recognizedText("information and more", 3), 1},
        {"a failed recognition finds nothing", [] { return QList<DecodedBarcode>{}; },
         []() -> RecognizedLines { throw RecognitionError("no"); }, false, RecognitionResult::nothingFound(),
         1},
        {"no lines", [] { return QList<DecodedBarcode>{}; }, [] { return RecognizedLines{}; }, false,
         RecognitionResult::nothingFound(), 1},
        {"only empty lines", [] { return QList<DecodedBarcode>{}; },
         [] {
             return RecognizedLines{{"", QRectF(0, 0, 5, 5)}};
         },
         false, RecognitionResult::nothingFound(), 1},
    };
    for (const Case& c : cases) {
        // Declared before the service, so it is destroyed after it; the callbacks refer to it.
        Calls calls;
        RecognitionService service(
            [&] {
                ++calls.options;
                return RecognitionOptions{{"en-US"}, c.join};
            },
            fakes(calls, c.codes, c.lines));
        // Set anew for each case, or text copied by the case before could hide a run that copied
        // nothing.
        QGuiApplication::clipboard()->setText("before");
        const RecognitionResult result = await(service.recognizeAndCopy(image, QRectF(1, 2, 3, 4)));
        EXPECT_EQ(result, c.result) << c.name;
        // With nothing found, clipboardString() is nullopt and the old clipboard text has to
        // survive.
        EXPECT_EQ(clipboardText(), result.clipboardString().value_or("before")) << c.name;
        EXPECT_EQ(calls.text.load(), c.textCalls) << c.name;
        // Options are fetched once per run, also when codes win and the languages go unused.
        EXPECT_EQ(calls.options.load(), 1);
        EXPECT_EQ(calls.region, QRectF(1, 2, 3, 4));
    }
}

TEST(RecognitionService, ReadsSettingsOnceWhenItStarts) {
    Calls calls;
    RecognitionOptions options{{"ro-RO", "en-US"}, false};
    RecognitionService service([&] { return options; },
                               fakes(
                                   calls, [] { return QList<DecodedBarcode>{}; }, [] { return kThreeRows; }));
    auto future = service.recognize(QImage(4, 4, QImage::Format_RGB32));
    // The callback reads this variable by reference, so a service that asked for options later in
    // the run would see German and joining. The languages and the unjoined text below show that
    // both values were taken during the call to recognize().
    options = {{"de-DE"}, true};
    const RecognitionResult result = await(future);
    EXPECT_EQ(calls.languages, (QStringList{"ro-RO", "en-US"}));
    EXPECT_EQ(result.text(), "infor-\nmation and\nmore");
}

TEST(RecognitionService, OptionsComeFromTheSettings) {
    AppSettings settings;
    settings.ocrLanguages = {"tr-TR"};
    settings.ocrJoinLines = true;
    const RecognitionOptions options = RecognitionOptions::from(settings);
    EXPECT_EQ(options.languages, QStringList{"tr-TR"});
    EXPECT_TRUE(options.joinLines);
}

TEST(RecognitionService, CopiesWhatTheRealEnginesRead) {
    const int id =
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
    font.setPixelSize(22);
    const QString line =
        QStringLiteral("M\u00E2ine vom \u00EEnv\u0103\u021Ba \u0219i vom citi \u00EEmpreun\u0103.");
    QImage text(560, 60, QImage::Format_RGB32);
    text.fill(Qt::white);
    {
        // The inner block ends the painter before the image is drawn into the next one or handed
        // to the service.
        QPainter p(&text);
        p.setFont(font);
        p.drawText(QPointF(16, 38), line);
    }
    // The same text beside a QR code: only the code is copied.
    QImage withCode(760, 160, QImage::Format_RGB32);
    withCode.fill(Qt::white);
    {
        // No margin is requested because the code is drawn 20 pixels into a white image, which
        // supplies the light border a reader needs.
        const ZXing::BitMatrix bits =
            ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(0).encode("hello", 120, 120);
        QPainter p(&withCode);
        p.drawImage(600, 20, text);
        // The matrix is already scaled to the requested size, so one set bit is one black pixel.
        for (int y = 0; y < bits.height(); ++y)
            for (int x = 0; x < bits.width(); ++x)
                if (bits.get(x, y))
                    p.fillRect(20 + x, 20 + y, 1, 1, Qt::black);
    }
    QImage blank(200, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);

    // No engines are passed, so the service uses its own.
    RecognitionService service([] { return RecognitionOptions{}; });
    // The blank image has to go first: the later runs replace "before" with their own text.
    QGuiApplication::clipboard()->setText("before");
    const RecognitionResult none = await(service.recognizeAndCopy(blank));
    EXPECT_EQ(none.confirmation().title, "No Text Found");
    EXPECT_EQ(clipboardText(), "before");

    const RecognitionResult read = await(service.recognizeAndCopy(text));
    EXPECT_EQ(read.confirmation(), (RecognitionResult::Confirmation{"Copied Text", line}));
    EXPECT_EQ(clipboardText(), line);

    const RecognitionResult code = await(service.recognizeAndCopy(withCode));
    EXPECT_EQ(code.confirmation(), (RecognitionResult::Confirmation{"Copied QR Code", "hello"}));
    EXPECT_EQ(clipboardText(), "hello");
}

// Only what lies in the region decides: a QR code elsewhere in the image is
// neither copied nor in the way of the text the region holds.
TEST(RecognitionService, ReadsOnlyTheRegion) {
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
    font.setPixelSize(15);
    const QStringList rows{QStringLiteral("Line 1: The quick brown fox jumps over the lazy dog"),
                           QStringLiteral("Line 2: The quick brown fox jumps over the lazy dog"),
                           QStringLiteral("Line 3: The quick brown fox jumps over the lazy dog")};
    // A terminal's rows at the top left, a QR code at the bottom right.
    QImage image(900, 420, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        for (int i = 0; i < rows.size(); ++i)
            p.drawText(QPointF(8, 22 + 18 * i), rows[i]);
        const ZXing::BitMatrix bits =
            ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode("hello", 150, 150);
        for (int y = 0; y < bits.height(); ++y)
            for (int x = 0; x < bits.width(); ++x)
                if (bits.get(x, y))
                    p.fillRect(680 + x, 220 + y, 1, 1, Qt::black);
    }
    // The baselines lie at 22, 40 and 58, so a region from 4 to 64 holds all three rows and ends
    // well left of the code, which starts at 680.
    const QRectF textRows(0, 4, 560, 60);
    // Spans 660 to 860 across and 200 to 400 down, around a code drawn from (680, 220), and holds
    // none of the text.
    const QRectF codeOnly(660, 200, 200, 200);

    RecognitionService service([] { return RecognitionOptions{{"en-US"}, false}; });
    // The same image gives text or a code depending on the region alone. Without a region both are
    // in view, and the code wins.
    const struct {
        const char* name;
        std::optional<QRectF> region;
        RecognitionResult result;
    } cases[] = {
        {"the text rows", textRows, RecognitionResult::recognizedText(rows.join(u'\n'), 3)},
        {"the code", codeOnly, RecognitionResult::codes({{"hello", "QR"}})},
        {"the whole image", std::nullopt, RecognitionResult::codes({{"hello", "QR"}})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(await(service.recognizeAndCopy(image, c.region)), c.result) << c.name;
}

TEST(RecognitionService, AnOlderRunFinishingLastLeavesTheNewerResultOnTheClipboard) {
    // Holds the older run inside its text engine until the newer one has delivered its result.
    QSemaphore releaseOlder;
    const auto engines = RecognitionService::Engines{
        [](const QImage&, std::optional<QRectF>) { return QList<DecodedBarcode>(); },
        [&releaseOlder](const QImage& image, const QStringList&, std::optional<QRectF>) {
            // The image width tells the runs apart: 1 pixel for the older, 2 for the newer.
            if (image.width() == 1) {
                // Held back until the newer run has finished (or, on a pool
                // with one thread, given up so the newer one can run).
                releaseOlder.tryAcquire(1, 3000);
                return RecognizedLines{{"older", QRectF(0, 0, 40, 20)}};
            }
            return RecognizedLines{{"newer", QRectF(0, 0, 40, 20)}};
        }};
    RecognitionService service([] { return RecognitionOptions{}; }, engines);
    QGuiApplication::clipboard()->setText("before");
    QFuture<RecognitionResult> older = service.recognizeAndCopy(QImage(1, 10, QImage::Format_RGB32));
    QFuture<RecognitionResult> newer = service.recognizeAndCopy(QImage(2, 10, QImage::Format_RGB32));
    // Waiting for the newer run before releasing the older one fixes the order in which they
    // finish.
    EXPECT_EQ(await(newer).text(), "newer");
    releaseOlder.release();
    // The older future still delivers its own text; only its copy is dropped, because a newer run
    // had been started since.
    EXPECT_EQ(await(older).text(), "older");
    EXPECT_EQ(clipboardText(), "newer");
}

// Engines that answer at once: the result still comes from the event loop,
// after the call has returned, and the clipboard changes only then.
TEST(RecognitionService, ResultsComeAfterTheCallEvenWhenTheEnginesAnswerAtOnce) {
    Calls calls;
    RecognitionService service([] { return RecognitionOptions{}; },
                               fakes(calls, [] { return QList<DecodedBarcode>(); },
                                     [] { return RecognizedLines{{"quick", QRectF(0, 0, 40, 20)}}; }));
    OneCore oneCore;
    // Whether an early result shows up depends on thread timing, so the check is repeated; the
    // trace names the round that failed.
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE(run);
        QGuiApplication::clipboard()->setText("before");
        QFuture<RecognitionResult> plain = service.recognize(QImage(4, 4, QImage::Format_RGB32));
        QFuture<RecognitionResult> copied = service.recognizeAndCopy(QImage(4, 4, QImage::Format_RGB32));
        // No events are processed between the calls and these checks, so neither future may be
        // finished yet, however quickly the engines answered.
        EXPECT_FALSE(plain.isFinished());
        EXPECT_FALSE(copied.isFinished());
        EXPECT_EQ(clipboardText(), "before");
        EXPECT_EQ(await(copied).text(), "quick");
        EXPECT_EQ(clipboardText(), "quick");
        // Ends the second run too, so that none carries over into the next round or outlives
        // calls.
        await(plain);
    }
}
