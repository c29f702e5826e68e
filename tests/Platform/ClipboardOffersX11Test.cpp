/*
 * Asks the app's shared clipboard reader about a selection that belongs to another process, once
 * with an owner that answers and once with one that does not. Owner starts and kills that process,
 * while contentsOf and fetched turn the reader's callbacks into return values by running the event
 * loop until the answer comes. Both tests use the same shared reader, so they first wait until it
 * has noticed the new owner before they ask.
 */
#include "Platform/ClipboardOffers.h"
#include "Platform/X11Connection.h"
#include "support/AppHarness.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Another client owns the clipboard, stopped by its own pid.
class Owner {
public:
    explicit Owner(const QString& program, const QStringList& arguments = {}) {
        m_process.start(program, arguments);
        // Says only that the program runs, not that it owns the clipboard yet. The tests wait for
        // that separately.
        m_started = m_process.waitForStarted(5000);
    }
    ~Owner() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QProcess& process() { return m_process; }
    bool started() const { return m_started; }

private:
    QProcess m_process;
    bool m_started = false;
};

// Empty only if no callback came within 20 seconds. The callback must come later from the event
// loop, which is why the value is checked right after the call and before the wait.
std::optional<ClipboardOffers::Contents> contentsOf(ClipboardOffers& offers) {
    std::optional<ClipboardOffers::Contents> known;
    offers.whenKnown(&offers, [&](ClipboardOffers::Contents contents) { known = std::move(contents); });
    EXPECT_FALSE(known) << "never from within the call";
    (void)QTest::qWaitFor([&] { return known.has_value(); }, 20000);
    return known;
}

// Two layers: the outer one is empty when no answer came in time, the inner one when the answer
// was that there is no data. The default limit is 64 << 20 = 67108864 bytes.
std::optional<std::optional<QByteArray>> fetched(ClipboardOffers& offers, const QString& type,
                                                 qint64 limit = 64 << 20) {
    std::optional<std::optional<QByteArray>> answer;
    offers.fetch(type, limit, &offers, [&](std::optional<QByteArray> data) { answer = std::move(data); });
    EXPECT_FALSE(answer) << "never from within the call";
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, 20000);
    return answer;
}

} // namespace

// An owner that answers: its types, and a picture of some megabytes, which
// comes in INCR steps.
TEST(ClipboardOffersX11, LearnsTypesAndDataFromAnOwnerThatAnswers) {
    ASSERT_TRUE(X11Connection::available()) << "tests labelled x11 need a real X server";
    ClipboardOffers* offers = ClipboardOffers::shared();
    ASSERT_TRUE(offers);
    QImage noise(1600, 1200, QImage::Format_RGB32);
    // A fixed seed gives the same picture on each run. Noise hardly compresses: 1600 × 1200 pixels
    // with three random bytes come to 5760000 bytes, so the PNG stays above the 4194304 checked
    // below.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, 0xff000000u | (random.generate() & 0xffffffu));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(noise.save(&buffer, "PNG"));
    ASSERT_GT(png.size(), 4 << 20);
    QTemporaryDir dir;
    const QString path = dir.filePath("noise.png");
    ASSERT_TRUE(AppHarness::writeFile(path, png));

    // With -quiet xclip stays in the foreground. Otherwise it would fork, and killing the started
    // process would leave the real owner running.
    Owner owner("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i", path});
    ASSERT_TRUE(owner.started());
    // Known once the new owner is seen and has answered.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return offers->contents() && offers->contents()->formats.contains("image/png"); }, 20000));
    const auto contents = contentsOf(*offers);
    ASSERT_TRUE(contents);
    EXPECT_TRUE(contents->formats.contains("image/png"));
    EXPECT_TRUE(contents->urls.isEmpty());
    const auto data = fetched(*offers, "image/png");
    ASSERT_TRUE(data);
    ASSERT_TRUE(*data);
    // Byte for byte the file that was offered, so the steps must be joined in order and the
    // picture not encoded anew.
    EXPECT_EQ(data->value(), png);
}

// An owner that never answers: every question gives up after about a second,
// and the app's event loop runs meanwhile.
TEST(ClipboardOffersX11, AnOwnerThatNeverAnswersHoldsNothing) {
    ClipboardOffers* offers = ClipboardOffers::shared();
    ASSERT_TRUE(offers);
    Owner owner(TEST_BINARY_DIR "/hung_clipboard");
    ASSERT_TRUE(owner.process().waitForReadyRead(10000));
    // The helper prints this line, and waiting for it replaces a guess at how long the program
    // needs.
    ASSERT_EQ(owner.process().readLine(), "owner\n");

    // Asked once the new owner is seen; not known while it does not answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offers->contents(); }, 10000));
    QElapsedTimer timer;
    timer.start();
    const auto contents = contentsOf(*offers);
    ASSERT_TRUE(contents);
    // Giving up still counts as an answer: contents arrive, but with no formats in them.
    EXPECT_TRUE(contents->formats.isEmpty());
    // The helper alone would accept anything up to 20 seconds, so the time is checked here.
    EXPECT_LT(timer.elapsed(), 10000);
    const auto data = fetched(*offers, "image/png");
    ASSERT_TRUE(data);
    EXPECT_FALSE(*data);
}
