#include "Capture/ScrollCaptureController.h"
#include "Capture/CaptureService.h"
#include "support/OneCore.h"
#include "support/QtPrinting.h"

#include <QEventLoop>
#include <QSet>
#include <QTest>
#include <QKeyEvent>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using Direction = ScrollStitcher::Direction;
using Press = InputMonitor::Press;
using EarlyStop = ScrollCaptureController::EarlyStop;

namespace {

constexpr int pageWidth = 48, header = 10, footer = 10, view = 60;
constexpr int frameHeight = header + view + footer;

// A deterministic noise colour for (row, column) of band `band`.
QRgb noise(int band, int row, int x) {
    quint32 h = quint32(band) * 2654435761u ^ quint32(row) * 40503u ^ quint32(x) * 2246822519u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return qRgb(int(h & 255), int((h >> 8) & 255), int((h >> 16) & 255));
}

void fillRow(QImage& img, int y, int band, int row) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
        line[x] = noise(band, row, x);
}

// A page in a scroll view with a sticky header and footer: `rows` rows of
// content of which `view` show at a time, moved by the wheel.
struct Page {
    int rows = 300;
    int offset = 0;
    int pixelsPerNotch = 7;
    int maxOffset() const { return rows - view; }

    QImage frame() const {
        QImage img(pageWidth, frameHeight, QImage::Format_RGB32);
        for (int y = 0; y < header; ++y)
            fillRow(img, y, 1, y);
        for (int y = 0; y < view; ++y)
            fillRow(img, header + y, 2, offset + y);
        for (int y = 0; y < footer; ++y)
            fillRow(img, header + view + y, 3, y);
        return img;
    }
    // The whole page as the stitched result should show it: header once,
    // rows [first, last) in order, footer once.
    static QImage expected(int first, int last) {
        QImage img(pageWidth, header + (last - first) + footer, QImage::Format_RGB32);
        for (int y = 0; y < header; ++y)
            fillRow(img, y, 1, y);
        for (int r = first; r < last; ++r)
            fillRow(img, header + r - first, 2, r);
        for (int y = 0; y < footer; ++y)
            fillRow(img, img.height() - footer + y, 3, y);
        return img;
    }
};

struct World {
    Page page;
    int captures = 0;
    QSet<int> garbage;    // capture numbers (1-based) that come back as noise
    int failFrom = 0;     // from this capture on, captures fail (0: never)
    int failing = 0;      // inside the hand-over of a failed capture
    QList<int> wheel;     // notches of each wheel turn
    QList<QPointF> warps; // pointer moves
    QList<QPointF> wheelPoints; // where each wheel turn was aimed
    std::optional<QPointF> pointer = QPointF(5, 5);
    std::function<void(int turn)> onWheel;
    std::function<void(int capture)> onCapture;
};

// Frames of the simulated page in place of the screen.
class FakeService final : public CaptureService {
public:
    explicit FakeService(std::shared_ptr<World> w) : CaptureService(nullptr), w_(std::move(w)) {}
    void captureRegion(const QRectF& rect, std::function<void(CaptureResult<CapturedImage>)> done) override {
        const int n = ++w_->captures;
        if (w_->onCapture)
            w_->onCapture(n);
        if (w_->failFrom && n >= w_->failFrom) {
            ++w_->failing;
            done(CaptureFailure::platform(QStringLiteral("gone")));
            --w_->failing;
            return;
        }
        EXPECT_EQ(rect.size(), QSizeF(pageWidth, frameHeight));
        if (w_->garbage.contains(n)) {
            QImage img(pageWidth, frameHeight, QImage::Format_RGB32);
            for (int y = 0; y < frameHeight; ++y)
                fillRow(img, y, 100 + n, y);
            done(CapturedImage{img, 1});
            return;
        }
        done(CapturedImage{w_->page.frame(), 1});
    }

private:
    std::shared_ptr<World> w_;
};

class FakeInput final : public SyntheticInput {
public:
    explicit FakeInput(std::shared_ptr<World> w) : w_(std::move(w)) {}
    std::optional<QPointF> pointerPosition() override { return w_->pointer; }
    void warpPointer(QPointF p) override { w_->warps.append(p); }
    bool scrollWheel(int notches, QPointF at) override {
        w_->wheelPoints.append(at);
        Page& page = w_->page;
        page.offset = std::clamp(page.offset - notches * page.pixelsPerNotch, 0, page.maxOffset());
        w_->wheel.append(notches);
        if (w_->onWheel)
            w_->onWheel(int(w_->wheel.size()));
        return true;
    }

private:
    std::shared_ptr<World> w_;
};

class FakeMonitor final : public InputMonitor {
public:
    bool start() override { return running = true; }
    void stop() override { running = false; }
    bool running = false;
};

class ScrollCaptureControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_shared<World>();
        service = std::make_unique<FakeService>(world);
        auto m = std::make_unique<FakeMonitor>();
        monitor = m.get();
        controller = std::make_unique<ScrollCaptureController>(*service, std::make_unique<FakeInput>(world),
                                                               std::move(m));
        options.settle = 0ms;
        statuses.clear();
        QObject::connect(&controller->overlay().model(), &ScrollCaptureOverlayModel::statusChanged,
                         [this](const QString& s) { statuses.append(s); });
    }

    // Runs a capture over the page and waits for its completion.
    std::optional<CapturedImage> capture() {
        bool done = false;
        std::optional<CapturedImage> result;
        // An event loop of its own: qWaitFor would sleep between the steps.
        QEventLoop loop;
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        controller->run(area, options, [&](std::optional<CapturedImage> r, std::optional<EarlyStop> s) {
            EXPECT_FALSE(done) << "completion ran twice";
            done = true;
            result = std::move(r);
            stop = s;
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        });
        loop.exec();
        EXPECT_TRUE(done);
        EXPECT_FALSE(controller->isRunning());
        return result;
    }

    static ::testing::AssertionResult samePixels(const QImage& a, const QImage& b) {
        if (a.size() != b.size())
            return ::testing::AssertionFailure()
                   << "size " << a.width() << "x" << a.height() << " vs " << b.width() << "x" << b.height();
        // Whole ARGB values: an opaque page must not come back transparent.
        const auto whole = [](const QImage& img) {
            const bool words = img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32 ||
                               img.format() == QImage::Format_ARGB32_Premultiplied;
            return words ? img : img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        const QImage x = whole(a), y = whole(b);
        for (int row = 0; row < x.height(); ++row) {
            if (std::memcmp(x.constScanLine(row), y.constScanLine(row), size_t(x.width()) * 4) != 0)
                return ::testing::AssertionFailure() << "row " << row << " differs";
        }
        return ::testing::AssertionSuccess();
    }

    // The stitched result is the header, a run of content rows from the top
    // of the page, and the footer.
    static int contentRows(const QImage& img) { return img.height() - header - footer; }

    std::shared_ptr<World> world;
    std::unique_ptr<FakeService> service;
    FakeMonitor* monitor = nullptr;
    std::unique_ptr<ScrollCaptureController> controller;
    ScrollCaptureController::Options options;
    QRectF area{100, 100, pageWidth, frameHeight};
    // Why the last run stopped early, as its completion said.
    std::optional<EarlyStop> stop;
    QStringList statuses;
};

TEST(ScrollCaptureControllerRules, StepSignAndNotches) {
    EXPECT_EQ(ScrollCaptureController::scrollStep(30), 20);
    EXPECT_EQ(ScrollCaptureController::scrollStep(200), 110);
    EXPECT_EQ(ScrollCaptureController::scrollStep(80.9), 44);

    struct Sign {
        Direction direction;
        bool reversed;
        int sign;
    };
    for (const Sign& c : {Sign{Direction::down, false, -1}, Sign{Direction::up, false, 1},
                          Sign{Direction::down, true, 1}, Sign{Direction::up, true, -1}})
        EXPECT_EQ(ScrollCaptureController::wheelSign(c.direction, c.reversed), c.sign);

    EXPECT_EQ(ScrollCaptureController::notchesFor(220, std::nullopt), 1);
    EXPECT_EQ(ScrollCaptureController::notchesFor(220, 60.0), 3);
    EXPECT_EQ(ScrollCaptureController::notchesFor(220, 500.0), 1);
    EXPECT_EQ(ScrollCaptureController::notchesFor(220, 0.0), 1);
}

TEST(ScrollCaptureControllerRules, OptionsFromSettings) {
    AppSettings settings;
    settings.scrollMaxHeight = 1234;
    settings.scrollReversed = true;
    for (auto [speed, settle] : {std::pair{AppSettings::ScrollSpeed::slow, 420ms},
                                 std::pair{AppSettings::ScrollSpeed::normal, 220ms},
                                 std::pair{AppSettings::ScrollSpeed::fast, 110ms}}) {
        settings.scrollSpeed = speed;
        const auto o = ScrollCaptureController::Options::from(settings, Direction::up);
        EXPECT_EQ(o.settle, settle);
        EXPECT_EQ(o.maxHeight, 1234);
        EXPECT_TRUE(o.reversed);
        EXPECT_EQ(o.direction, Direction::up);
    }
    // Never taller than the history can read back.
    settings.scrollMaxHeight = 10000000;
    EXPECT_EQ(ScrollCaptureController::Options::from(settings, Direction::down).maxHeight, 60000);
}

// The page comes back whole in both directions, whatever one notch moves it:
// the first step turns one notch, later steps as many as fit in 44 pixels.
TEST_F(ScrollCaptureControllerTest, StitchesTheWholePageLearningTheNotch) {
    struct Case {
        Direction direction;
        int pixelsPerNotch;
        int notches; // per step once learnt
    };
    for (const Case& c :
         {Case{Direction::down, 7, 6}, Case{Direction::down, 13, 3}, Case{Direction::down, 30, 1},
          Case{Direction::up, 7, 6}, Case{Direction::up, 13, 3}}) {
        SCOPED_TRACE(::testing::Message()
                     << "up " << (c.direction == Direction::up) << " px " << c.pixelsPerNotch);
        SetUp();
        world->page.pixelsPerNotch = c.pixelsPerNotch;
        world->page.offset = c.direction == Direction::down ? 0 : world->page.maxOffset();
        options.direction = c.direction;
        const auto result = capture();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->scale, 1.0);
        EXPECT_TRUE(samePixels(result->image, Page::expected(0, world->page.rows)));
        ASSERT_GE(world->wheel.size(), 2);
        const int sign = c.direction == Direction::down ? -1 : 1;
        EXPECT_EQ(world->wheel.front(), sign);
        for (qsizetype i = 1; i < world->wheel.size(); ++i)
            EXPECT_EQ(world->wheel[i], sign * c.notches);
        EXPECT_EQ(statuses.back(), QStringLiteral("Stitching…"));
        EXPECT_TRUE(statuses.contains(QStringLiteral("Reached the end")));
        EXPECT_EQ(stop, std::nullopt);
        EXPECT_EQ(controller->overlay().model().height(), result->image.height());
        // Cleaned up: nothing watched, no panels, the pointer back.
        EXPECT_FALSE(monitor->running);
        EXPECT_EQ(controller->overlay().bar(), nullptr);
        EXPECT_EQ(controller->overlay().border(), nullptr);
        // The pointer moved to the area once and back once; the wheel turns
        // carry the area's centre themselves.
        EXPECT_EQ(world->warps, (QList<QPointF>{area.center(), QPointF(5, 5)}));
        EXPECT_EQ(world->wheelPoints, QList<QPointF>(world->wheel.size(), area.center()));
    }
}

TEST_F(ScrollCaptureControllerTest, ReversedWheelTurnsTheOtherWay) {
    options.reversed = true;
    const auto result = capture();
    ASSERT_TRUE(result);
    // Turning up at the top of the page moves nothing: the end is reached.
    EXPECT_EQ(world->wheel, QList<int>{1});
    EXPECT_TRUE(samePixels(result->image, world->page.frame()));
}

// The maximum height is the user's own choice: reaching it, also on a second
// attempt after a frame that did not line up, ends the run as normally as the
// page's end does.
TEST_F(ScrollCaptureControllerTest, HeightLimit) {
    struct Case {
        int maxHeight;
        QSet<int> garbage;
        int height;
        bool limitReached;
    };
    for (const Case& c :
         {Case{150, {}, 150, true}, Case{150, {4}, 150, false}, Case{0, {}, header + 300 + footer, false},
          Case{-5, {}, header + 300 + footer, false}}) {
        SCOPED_TRACE(::testing::Message() << c.maxHeight << " garbage " << c.garbage.size());
        SetUp();
        options.maxHeight = c.maxHeight;
        world->garbage = c.garbage;
        const auto result = capture();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->image.height(), c.height);
        EXPECT_EQ(statuses.contains(QStringLiteral("Reached the maximum height")), c.limitReached);
        EXPECT_EQ(stop, std::nullopt);
        // The bar showed the height of the image delivered.
        EXPECT_EQ(controller->overlay().model().height(), c.height);
        // The rows it has are the page's, from the top.
        const QImage top = result->image.copy(0, 0, pageWidth, c.height - footer);
        EXPECT_TRUE(samePixels(
            top, Page::expected(0, c.height - header - footer).copy(0, 0, pageWidth, c.height - footer)));
    }
}

TEST_F(ScrollCaptureControllerTest, FirstFrameFailureDeliversNothingAndCleansUp) {
    world->failFrom = 1;
    const auto result = capture();
    EXPECT_FALSE(result);
    EXPECT_EQ(stop, EarlyStop::captureFailed);
    EXPECT_TRUE(world->wheel.isEmpty());
    EXPECT_FALSE(monitor->running);
    EXPECT_EQ(controller->overlay().bar(), nullptr);
    EXPECT_EQ(world->warps, (QList<QPointF>{area.center(), QPointF(5, 5)}));
}

TEST_F(ScrollCaptureControllerTest, WithoutAPointerPositionThePointerStaysInTheArea) {
    world->pointer.reset();
    ASSERT_TRUE(capture());
    EXPECT_EQ(world->warps.back(), area.center());
}

TEST_F(ScrollCaptureControllerTest, LaterFailureDeliversWhatWasStitched) {
    world->failFrom = 4;
    const auto result = capture();
    ASSERT_TRUE(result);
    EXPECT_EQ(stop, EarlyStop::captureFailed);
    // Frames 1 to 3: the first, one notch (7 rows), one full step (42 rows).
    EXPECT_TRUE(samePixels(result->image, Page::expected(0, view + 7 + 42)));
}

// One frame that does not line up gets a second attempt; two in a row end the
// run, and a good step in between allows another attempt.
// The stitched page is handed over from the event loop, not inside the step
// that ended the run, also when the stitching is over at once.
TEST_F(ScrollCaptureControllerTest, TheResultComesAfterTheLastStepHasReturned) {
    OneCore oneCore;
    world->page.rows = 80;
    world->failFrom = 3;
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        world->page.offset = 0;
        world->captures = 0;
        bool done = false, insideTheStep = false;
        controller->run(area, options, [&](std::optional<CapturedImage>, std::optional<EarlyStop>) {
            insideTheStep = world->failing > 0;
            done = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        EXPECT_FALSE(insideTheStep);
    }
}

TEST_F(ScrollCaptureControllerTest, UnalignedFramesGetOneSecondAttempt) {
    struct Case {
        QSet<int> garbage;
        bool whole;
        int captures; // when the run stopped early
    };
    const Case cases[] = {{{3}, true, 0}, {{3, 4}, false, 4}, {{3, 5}, false, 5}, {{3, 6}, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        SetUp();
        world->garbage = c.garbage;
        const auto result = capture();
        ASSERT_TRUE(result);
        EXPECT_EQ(stop, c.whole ? std::nullopt : std::optional(EarlyStop::unaligned));
        if (c.whole) {
            EXPECT_TRUE(samePixels(result->image, Page::expected(0, world->page.rows)));
        } else {
            EXPECT_EQ(world->captures, c.captures);
            const int rows = contentRows(result->image);
            EXPECT_LT(rows, world->page.rows);
            EXPECT_TRUE(samePixels(result->image, Page::expected(0, rows)));
        }
    }
}

// Left and right clicks in other applications and Escape stop the run; other
// keys and buttons (our own wheel notches among them) and clicks in our own
// windows do not. A stop during the pause after a step means no further capture.
TEST_F(ScrollCaptureControllerTest, PressesThatStop) {
    struct Case {
        Press press;
        bool own;
        bool stops;
    };
    for (const Case& c : {Case{Press::leftButton, false, true}, Case{Press::rightButton, false, true},
                          Case{Press::escapeKey, false, true}, Case{Press::otherKey, false, false},
                          Case{Press::otherButton, false, false}, Case{Press::leftButton, true, false},
                          Case{Press::rightButton, true, false}}) {
        SCOPED_TRACE(::testing::Message() << int(c.press) << " own " << c.own);
        SetUp();
        world->onWheel = [this, c](int turn) {
            if (turn == 3)
                emit monitor->pressed(c.press, c.own);
        };
        const auto result = capture();
        ASSERT_TRUE(result);
        // The user's own stop and the page's end are no early stop.
        EXPECT_EQ(stop, std::nullopt);
        if (c.stops) {
            EXPECT_EQ(world->wheel.size(), 3);
            EXPECT_EQ(world->captures, 3);
            EXPECT_TRUE(samePixels(result->image, Page::expected(0, view + 7 + 42)));
        } else {
            EXPECT_TRUE(samePixels(result->image, Page::expected(0, world->page.rows)));
        }
    }
}

// Escape in a window of ours stops the run and reaches neither the window nor
// its shortcuts; other keys pass.
TEST_F(ScrollCaptureControllerTest, EscapeInOurWindowsGoesNoFurther) {
    struct Window : QWidget {
        QList<int> keys;
        void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
    } window;
    int shortcuts = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcuts; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_EQ(shortcuts, 1);
    world->onWheel = [&](int turn) {
        if (turn == 2) {
            QTest::keyClick(&window, Qt::Key_A);
            QTest::keyClick(&window, Qt::Key_Escape);
        }
    };
    const auto result = capture();
    ASSERT_TRUE(result);
    EXPECT_EQ(world->captures, 2);
    EXPECT_EQ(window.keys, QList<int>{Qt::Key_A});
    EXPECT_EQ(shortcuts, 1);
    // Once the run is over Escape is the window's again.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(shortcuts, 2);
}

TEST_F(ScrollCaptureControllerTest, BarDoneStopsTheRun) {
    world->onWheel = [this](int turn) {
        if (turn == 2) {
            auto* done = controller->overlay().bar()->findChild<QWidget*>(QStringLiteral("done"));
            ASSERT_NE(done, nullptr);
            QTest::mouseClick(done, Qt::LeftButton);
        }
    };
    const auto result = capture();
    ASSERT_TRUE(result);
    EXPECT_EQ(world->captures, 2);
}

TEST_F(ScrollCaptureControllerTest, StopsAfterFiveHundredSteps) {
    world->page.rows = 1000000; // no end
    options.maxHeight = 10000000;
    const auto result = capture();
    ASSERT_TRUE(result);
    EXPECT_EQ(world->wheel.size(), ScrollCaptureController::maxSteps);
    EXPECT_EQ(world->captures, ScrollCaptureController::maxSteps + 1);
    EXPECT_EQ(stop, EarlyStop::stepLimit);
    EXPECT_EQ(contentRows(result->image), view + 7 + 499 * 42);
}

TEST_F(ScrollCaptureControllerTest, EachRunStartsAfreshAndOneRunsAtATime) {
    ASSERT_TRUE(capture());
    ASSERT_GT(controller->overlay().model().height(), 0);

    world->page.offset = 0;
    bool firstDone = false, secondDone = false;
    std::optional<CapturedImage> second = CapturedImage{};
    controller->run(area, options,
                    [&](std::optional<CapturedImage>, std::optional<EarlyStop>) { firstDone = true; });
    EXPECT_EQ(controller->overlay().model().height(), 0);
    EXPECT_EQ(controller->overlay().model().status(), QStringLiteral("Scrolling…"));
    EXPECT_TRUE(monitor->running);
    ASSERT_NE(controller->overlay().bar(), nullptr);
    EXPECT_TRUE(controller->overlay().bar()->isVisible());

    controller->run(area, options, [&](std::optional<CapturedImage> r, std::optional<EarlyStop>) {
        secondDone = true;
        second = std::move(r);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstDone && secondDone; }, 20000));
    EXPECT_FALSE(second);
}

} // namespace
