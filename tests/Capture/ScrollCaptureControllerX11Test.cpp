#include "Capture/CaptureService.h"
#include "Capture/ScrollCaptureController.h"
#include "Capture/X11TestSupport.h"
#include "Platform/X11Connection.h"
#include "helpers/ScrollPage.h"
#include "support/QtPrinting.h"

#include <QCursor>
#include <QKeyEvent>
#include <QWidget>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The test page in a process of its own, as any other application would show it.
class ScrollCaptureControllerX11Test : public ::testing::Test {
protected:
    static constexpr int x = 200, y = 150;

    void SetUp() override {
        ASSERT_TRUE(X11Connection::available());
        page.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        page.start(QStringLiteral(TEST_BINARY_DIR "/scroll_page"), {QString::number(x), QString::number(y)});
        ASSERT_TRUE(page.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return output().contains("ready"); }, 10000));
        PointerWarp(QPointF(40, 40));
    }
    void TearDown() override {
        page.kill();
        page.waitForFinished(5000);
    }

    static void PointerWarp(QPointF p) { QCursor::setPos(p.toPoint()); }

    QByteArray output() {
        seen += page.readAllStandardOutput();
        return seen;
    }

    // Runs a capture of the whole page window; `during` runs once the page
    // has moved twice, so one step has been stitched.
    std::optional<CapturedImage> capture(ScrollCaptureController::Options options,
                                         const std::function<void()>& during = {}) {
        bool poked = false;
        return captureWatching(options, [&](ScrollCaptureController&, int moves) {
            if (during && !poked && moves >= 2) {
                poked = true;
                during();
            }
        });
    }

    // Runs a capture of the whole page window; `tick` runs every 20 ms with
    // the number of times the page has moved so far.
    std::optional<CapturedImage>
    captureWatching(ScrollCaptureController::Options options,
                    const std::function<void(ScrollCaptureController&, int)>& tick) {
        CaptureService service;
        ScrollCaptureController controller(service);
        bool done = false;
        std::optional<CapturedImage> result;
        QEventLoop loop;
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!done)
                tick(controller, int(output().count("offset ")));
        });
        watch.start(20);
        controller.run(
            QRectF(x, y, scrollpage::width, scrollpage::windowHeight), options,
            [&](std::optional<CapturedImage> r, std::optional<ScrollCaptureController::EarlyStop>) {
                done = true;
                result = std::move(r);
                QTimer::singleShot(0, &loop, &QEventLoop::quit);
            });
        loop.exec();
        EXPECT_TRUE(done);
        EXPECT_FALSE(controller.isRunning());
        EXPECT_EQ(controller.overlay().bar(), nullptr);
        return result;
    }

    // Header once, then the page's rows from the top without a gap or a
    // repeat, then the footer once; the number of content rows.
    static int checkPage(const QImage& img) {
        using namespace scrollpage;
        const int rows = img.height() - headerHeight - footerHeight;
        EXPECT_GT(rows, 0);
        if (rows <= 0)
            return 0;
        EXPECT_TRUE(x11test::samePixels(img.copy(0, 0, width, headerHeight), header()));
        EXPECT_TRUE(
            x11test::samePixels(img.copy(0, headerHeight, width, rows), content().copy(0, 0, width, rows)));
        EXPECT_TRUE(x11test::samePixels(img.copy(0, headerHeight + rows, width, footerHeight), footer()));
        return rows;
    }

    QProcess page;
    QByteArray seen;
};

TEST_F(ScrollCaptureControllerX11Test, CapturesTheWholePage) {
    ScrollCaptureController::Options options;
    options.settle = 110ms;
    const auto result = capture(options);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->scale, 1.0);
    EXPECT_EQ(result->image.width(), scrollpage::width);
    EXPECT_EQ(checkPage(result->image), scrollpage::contentHeight);
    // The pointer is back where it was.
    EXPECT_EQ(QCursor::pos(), QPoint(40, 40));
}

TEST_F(ScrollCaptureControllerX11Test, CapturesUpwardsFromTheEnd) {
    ScrollCaptureController::Options down;
    down.settle = 110ms;
    ASSERT_TRUE(capture(down)); // leaves the page at its end
    ScrollCaptureController::Options up = down;
    up.direction = ScrollStitcher::Direction::up;
    const auto result = capture(up);
    ASSERT_TRUE(result);
    EXPECT_EQ(checkPage(result->image), scrollpage::contentHeight);
}

// Escape anywhere or a click stops the run; what was stitched so far comes back.
TEST_F(ScrollCaptureControllerX11Test, EscapeOrAClickStops) {
    for (const QStringList& press : {QStringList{"key", "Escape"}, QStringList{"click", "1"}}) {
        SCOPED_TRACE(press.join(' ').toStdString());
        TearDown();
        seen.clear();
        SetUp();
        ScrollCaptureController::Options options;
        options.settle = 420ms;
        const auto result = capture(options, [&] { QProcess::execute(QStringLiteral("xdotool"), press); });
        ASSERT_TRUE(result);
        const int rows = checkPage(result->image);
        EXPECT_LT(rows, scrollpage::contentHeight);
        EXPECT_GT(rows, scrollpage::viewHeight);
    }
}

// A window of ours beside the page that counts the Escape presses it gets.
class OwnWindow : public QWidget {
public:
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
        QWidget::keyPressEvent(event);
    }
};

// The pointer is moved to the area once; the user may then take it to the
// bar's "Done" while the page goes on scrolling under the area.
TEST_F(ScrollCaptureControllerX11Test, ThePointerCanReachDone) {
    ScrollCaptureController::Options options;
    options.settle = 420ms;
    int stage = 0, movedAt = 0;
    QPoint done, atClick;
    const auto result = captureWatching(options, [&](ScrollCaptureController& controller, int moves) {
        if (stage == 0 && moves >= 2) {
            QWidget* button = controller.overlay().bar()->findChild<QWidget*>(QStringLiteral("done"));
            ASSERT_NE(button, nullptr);
            done = button->mapToGlobal(button->rect().center());
            QProcess::execute(QStringLiteral("xdotool"),
                              {"mousemove", QString::number(done.x()), QString::number(done.y())});
            movedAt = moves;
            stage = 1;
        } else if (stage == 1 && moves >= movedAt + 2) {
            // Two more steps scrolled the page; the pointer stayed on the button.
            atClick = QCursor::pos();
            QProcess::execute(QStringLiteral("xdotool"), {"click", "1"});
            stage = 2;
        }
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(stage, 2) << "the page stopped scrolling once the pointer left it";
    EXPECT_EQ(atClick, done);
    const int rows = checkPage(result->image);
    EXPECT_LT(rows, scrollpage::contentHeight) << "the click on Done did not stop the run";
}

// Clicks in our own windows do not stop the run; Escape in them stops it and
// goes nowhere else.
TEST_F(ScrollCaptureControllerX11Test, OwnWindowsKeepTheirClicksButNotEscape) {
    OwnWindow own;
    own.setGeometry(800, 150, 240, 160);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    own.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&own));
    const QPoint inside = own.mapToGlobal(QPoint(120, 80));

    ScrollCaptureController::Options options;
    options.settle = 420ms;
    int stage = 0, clickedAt = 0;
    const auto result = captureWatching(options, [&](ScrollCaptureController&, int moves) {
        if (stage == 0 && moves >= 2) {
            QProcess::execute(QStringLiteral("xdotool"), {"mousemove", QString::number(inside.x()),
                                                          QString::number(inside.y()), "click", "1"});
            clickedAt = moves;
            stage = 1;
        } else if (stage == 1 && moves >= clickedAt + 1) {
            QProcess::execute(QStringLiteral("xdotool"), {"key", "Escape"});
            stage = 2;
        }
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(stage, 2) << "the click in our own window stopped the run";
    EXPECT_LT(checkPage(result->image), scrollpage::contentHeight) << "Escape did not stop the run";
    QTest::qWait(100);
    EXPECT_TRUE(own.isActiveWindow());
    EXPECT_EQ(own.escapes, 0);
}

} // namespace
