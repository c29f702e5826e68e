/*
 * Checks the windows that ask the user for a screen recording or input control permission. A fake
 * platform holds the two answers. A permission object reads them, a controller shows the
 * permission's state in its view, and a flow object owns the controllers. Tests flip a flag of the
 * fake, then either run the event loop until the poll notices or press a button, and read the
 * view's labels and buttons and the permission's timers. The last tests render widgets to images
 * and measure their pixels.
 */
#include "App/AccessibilityPermission.h"
#include "App/OnboardingView.h"
#include "App/OnboardingWindowController.h"
#include "App/PermissionOnboarding.h"
#include "App/ScreenRecordingPermission.h"
#include "Platform/PlatformPermissions.h"

#include "support/ProportionalDigits.h"
#include "support/QtPrinting.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Both permissions start refused. The answers are read from the fields at each call, so a test can
// change them after the permission object was built on this platform.
struct FakePlatform : PlatformPermissions {
    bool screen = false;
    bool input = false;
    bool canCaptureScreen() override { return screen; }
    bool canControlInput() override { return input; }
};

// Counts timers that exist as descendants of the permission, running or not. A timer that is
// stopped but not deleted still counts, so the checks for 0 need it gone by the time monitoring
// ends.
int pollingTimers(const QObject& permission) {
    return int(permission.findChildren<QTimer*>().size());
}

} // namespace

TEST(PermissionCopy, StepsShowBoldSpansWithoutTheirMarkers) {
    EXPECT_EQ(PermissionCopy::stepHtml("Click **Check Again** below."), "Click <b>Check Again</b> below.");
    // The text's own markup is escaped while the tags made from the markers stay live.
    EXPECT_EQ(PermissionCopy::stepHtml("a <b> & **c**"), "a &lt;b&gt; &amp; <b>c</b>");
    // A marker without a partner stays as typed instead of opening a bold span that nothing
    // closes.
    EXPECT_EQ(PermissionCopy::stepHtml("odd **one"), "odd **one");
    for (const PermissionCopy* copy : {&PermissionCopy::screenRecording(), &PermissionCopy::accessibility()}) {
        EXPECT_EQ(copy->steps.size(), 3);
        // One line break, so each message is two lines of text.
        EXPECT_EQ(copy->message.count('\n'), 1);
    }
    EXPECT_TRUE(PermissionCopy::screenRecording().needsRelaunch);
    EXPECT_FALSE(PermissionCopy::accessibility().needsRelaunch);
}

TEST(OnboardingView, FollowsThePermissionBothWays) {
    FakePlatform platform;
    ScreenRecordingPermission permission(platform);
    OnboardingWindowController window(permission);
    window.showWindow();
    OnboardingView* view = window.view();
    QWidget* top = window.window();

    EXPECT_EQ(view->statusText()->text(), "Not allowed yet");
    // isVisibleTo asks whether the button would show if the top window does, so the answer does
    // not depend on when the window system maps the window.
    EXPECT_TRUE(view->requestButton()->isVisibleTo(top));
    EXPECT_TRUE(view->relaunchButton()->isVisibleTo(top));
    EXPECT_TRUE(view->relaunchNote()->isVisibleTo(top));
    EXPECT_FALSE(view->doneButton()->isVisibleTo(top));
    EXPECT_EQ(view->stepsOpacity(), 1.0);
    ASSERT_EQ(view->steps().size(), 3);
    EXPECT_FALSE(view->steps().at(0)->textLabel()->text().contains("**"));

    // Granted while open: the poll picks it up within about a second.
    platform.screen = true;
    // The macro runs the event loop while it waits, which the poll's timer needs to fire. The
    // checks after it do not wait, so the view has to change its text, buttons and opacity in the
    // same update.
    QTRY_COMPARE_WITH_TIMEOUT(view->statusText()->text(), QString("Allowed"), 5000);
    EXPECT_FALSE(view->requestButton()->isVisibleTo(top));
    EXPECT_FALSE(view->relaunchButton()->isVisibleTo(top));
    EXPECT_FALSE(view->relaunchNote()->isVisibleTo(top));
    EXPECT_TRUE(view->doneButton()->isVisibleTo(top));
    EXPECT_EQ(view->doneButton()->text(), "Start Using Corvilant");
    // An exact comparison of doubles: an opacity kept as a float on the way would come back
    // slightly different from 0.45 and fail.
    EXPECT_EQ(view->stepsOpacity(), 0.45);

    // Withdrawn again: back to the request.
    platform.screen = false;
    QTRY_COMPARE_WITH_TIMEOUT(view->statusText()->text(), QString("Not allowed yet"), 5000);
    EXPECT_TRUE(view->requestButton()->isVisibleTo(top));
}

namespace {

// Shows the row and finds its number badge (the 20-point circle).
QWidget* shownBadge(StepRow& row) {
    row.show();
    // Lets the layout run, so that the children have their final geometry before sizes are
    // compared.
    QCoreApplication::processEvents();
    QWidget* badge = nullptr;
    // The badge is known by its size alone. If several children are 20 by 20 the last one wins,
    // and with none the result is null, which callers must check.
    for (QWidget* child : row.findChildren<QWidget*>())
        badge = child->size() == QSize(20, 20) ? child : badge;
    return badge;
}

} // namespace

// The step numbers' digits are tabular: in "10" and "80" the 0 stands at the
// same place of its centred badge, in a font whose own digits differ.
TEST(OnboardingView, StepNumbersKeepTheirDigitsPlaces) {
    const std::optional<QFont> proportional = fontWithProportionalDigits(11);
    if (!proportional)
        GTEST_SKIP() << "no font here has proportional digits";
    // Set before the rows are created, so that they are built under the font whose digits differ
    // in width.
    ScopedAppFont font(*proportional);
    std::vector<int> ends;
    for (int number : {10, 80}) {
        StepRow row(number, QStringLiteral("Step"));
        // The same size for both numbers puts the badge at the same place, so columns of the two
        // images can be compared.
        row.resize(300, 50);
        QWidget* badge = shownBadge(row);
        ASSERT_NE(badge, nullptr);
        const QImage look = row.grab(badge->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        // The number is the accent colour; the circle around it a faint tint.
        const QColor accent = row.palette().color(QPalette::Highlight), tint = look.pixelColor(10, 2);
        const auto distance = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        // Ends as the rightmost column with a pixel nearer to the accent than to the tint, the
        // right edge of the 0. Were the 1 5 pixels wide and the 8 7, the centred "10" would start
        // 1 pixel further right but its 0 would end 1 pixel further left than in "80".
        int last = -1;
        for (int x = 0; x < look.width(); ++x)
            for (int y = 0; y < look.height(); ++y)
                if (distance(look.pixelColor(x, y), accent) < distance(look.pixelColor(x, y), tint))
                    last = x;
        ASSERT_GE(last, 0) << number;
        ends.push_back(last);
    }
    EXPECT_EQ(ends[0], ends[1]) << "the last digit moved";
}

TEST(OnboardingView, AccessibilityHasNoRelaunch) {
    FakePlatform platform;
    AccessibilityPermission permission(platform);
    OnboardingWindowController window(permission, [] {});
    // The button and its note are not created at all here, rather than hidden, so code using these
    // getters must allow for null.
    EXPECT_EQ(window.view()->relaunchButton(), nullptr);
    EXPECT_EQ(window.view()->relaunchNote(), nullptr);
    EXPECT_EQ(window.view()->doneButton()->text(), "Continue");
    EXPECT_EQ(window.window()->windowTitle(), "Allow Scrolling Capture");
    EXPECT_EQ(window.window()->size(), QSize(480, 560));
}

TEST(OnboardingView, ReturnPressesTheButtonOfTheState) {
    FakePlatform platform;
    ScreenRecordingPermission permission(platform);
    OnboardingWindowController window(permission);
    window.showWindow();
    EXPECT_EQ(window.view()->defaultButton(), window.view()->requestButton());
    // The request re-reads the permission at once.
    platform.screen = true;
    // The key goes to the view, not to a button, so this covers how Return finds the default
    // button. No waiting follows: the press itself must update both the permission and the default
    // button.
    QTest::keyClick(window.view(), Qt::Key_Return);
    EXPECT_TRUE(permission.isGranted());
    EXPECT_EQ(window.view()->defaultButton(), window.view()->doneButton());
    QTest::keyClick(window.view(), Qt::Key_Return);
    EXPECT_FALSE(window.isOpen());
    EXPECT_FALSE(permission.isMonitoring());
}

TEST(OnboardingWindowController, PollsOnlyWhileOpenWithOneTimer) {
    FakePlatform platform;
    ScreenRecordingPermission permission(platform);
    OnboardingWindowController window(permission);
    EXPECT_FALSE(permission.isMonitoring());
    window.showWindow();
    // Showing a window that is already open must not start a second timer.
    window.showWindow();
    EXPECT_TRUE(permission.isMonitoring());
    EXPECT_EQ(pollingTimers(permission), 1);
    // Closes the widget itself, as the window manager would; further down the controller's own
    // close() is used. Both ways must end the polling.
    window.window()->close();
    EXPECT_FALSE(permission.isMonitoring());
    EXPECT_EQ(pollingTimers(permission), 0);
    window.showWindow();
    EXPECT_EQ(pollingTimers(permission), 1);
    window.close();
    EXPECT_EQ(pollingTimers(permission), 0);
}

TEST(OnboardingWindowController, DoneClosesFirstThenRunsItsActionOnce) {
    FakePlatform platform;
    platform.input = true;
    AccessibilityPermission permission(platform);
    int runs = 0;
    bool closedBeforeRun = false;
    // Filled in once the controller exists, because its action needs to ask it whether it is open.
    // The action must therefore not run during construction, when this is still null.
    OnboardingWindowController* controller = nullptr;
    OnboardingWindowController window(permission, [&] {
        ++runs;
        closedBeforeRun = !controller->isOpen();
    });
    controller = &window;
    window.showWindow();
    window.view()->doneButton()->click();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(closedBeforeRun);
    // The action was used up by the first click. Neither the button of the reopened window nor
    // Return after that runs it again.
    window.showWindow();
    window.view()->doneButton()->click();
    QTest::keyClick(window.view(), Qt::Key_Return);
    EXPECT_EQ(runs, 1);
}

TEST(PermissionOnboarding, KeepsOneScreenRecordingWindow) {
    FakePlatform platform;
    ScreenRecordingPermission screen(platform);
    AccessibilityPermission accessibility(platform);
    int presented = 0;
    PermissionOnboarding flow(screen, accessibility, [&](QWidget*) { ++presented; });
    flow.showScreenRecording();
    OnboardingWindowController* first = flow.screenRecordingWindow();
    EXPECT_TRUE(first->isOpen());
    first->window()->close();
    EXPECT_FALSE(screen.isMonitoring());
    flow.showScreenRecording();
    // Closing keeps the controller, and the next request reopens it. Accessibility requests get a
    // new window each time instead, since each brings its own action.
    EXPECT_EQ(flow.screenRecordingWindow(), first);
    EXPECT_TRUE(first->isOpen());
    EXPECT_TRUE(screen.isMonitoring());
    EXPECT_EQ(presented, 2);
}

TEST(PermissionOnboarding, ContinueRunsTheLatestRequestOnce) {
    FakePlatform platform;
    ScreenRecordingPermission screen(platform);
    AccessibilityPermission accessibility(platform);
    PermissionOnboarding flow(screen, accessibility, {});
    QStringList ran;
    flow.showAccessibility([&] { ran << "down"; });
    // Turns null when the controller is deleted, so the test can look at the first window after
    // the second request has replaced it.
    QPointer<OnboardingWindowController> first = flow.accessibilityWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isOpen());

    // A second request while the first is open: the first goes, without
    // running anything, and one timer polls for the new window.
    flow.showAccessibility([&] { ran << "up"; });
    OnboardingWindowController* second = flow.accessibilityWindow();
    EXPECT_NE(second, first.data());
    EXPECT_TRUE(!first || !first->isOpen());
    EXPECT_TRUE(second->isOpen());
    // The old window's closing must neither leave its timer behind nor stop the one the new window
    // relies on.
    EXPECT_EQ(pollingTimers(accessibility), 1);
    // The replaced controller may be deleted later from the event loop, which this wait runs. The
    // check after it shows that its destruction does not end the monitoring for the second window.
    QTRY_VERIFY_WITH_TIMEOUT(!first, 5000);
    EXPECT_TRUE(accessibility.isMonitoring());

    platform.input = true;
    QTRY_VERIFY_WITH_TIMEOUT(second->view()->doneButton()->isVisibleTo(second->window()), 5000);
    second->view()->doneButton()->click();
    EXPECT_EQ(ran, QStringList({"up"}));
    // Continue makes the flow let go of the window, unlike a plain close, which keeps it until the
    // next request.
    EXPECT_EQ(flow.accessibilityWindow(), nullptr);
    EXPECT_FALSE(accessibility.isMonitoring());
}

TEST(PermissionOnboarding, ClosingTheAccessibilityWindowRunsNothing) {
    FakePlatform platform;
    ScreenRecordingPermission screen(platform);
    AccessibilityPermission accessibility(platform);
    PermissionOnboarding flow(screen, accessibility, {});
    int runs = 0;
    flow.showAccessibility([&] { ++runs; });
    OnboardingWindowController* window = flow.accessibilityWindow();
    // Granted before the close, so that even with the permission in place closing does not count
    // as Continue.
    platform.input = true;
    window->window()->close();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(accessibility.isMonitoring());
    // Kept until the next request replaces it with a fresh window.
    EXPECT_EQ(flow.accessibilityWindow(), window);
    flow.showAccessibility([&] { ++runs; });
    EXPECT_NE(flow.accessibilityWindow(), window);
    EXPECT_TRUE(flow.accessibilityWindow()->isOpen());
    EXPECT_EQ(runs, 0);
}

TEST(OnboardingView, TheHeaderShowsTheApplicationsIcon) {
    FakePlatform platform;
    ScreenRecordingPermission permission(platform);
    OnboardingWindowController window(permission);
    window.showWindow();
    auto* glyph = window.view()->findChild<AppGlyph*>();
    ASSERT_TRUE(glyph);
    // A format with an alpha channel, since the test tells the drawing from its surroundings by
    // opacity.
    const QImage image = glyph->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The drawing is an opaque rounded square over most of the glyph.
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 200;
    }
    EXPECT_GT(opaque, image.width() * image.height() / 2);
}

// The step's number stands on the line of the step's first line of text.
TEST(OnboardingView, StepNumbersShareTheirTextsBaseline) {
    for (int number : {1, 2, 3}) {
        SCOPED_TRACE(number);
        StepRow row(number, QStringLiteral("Open the menu, then choose an item."));
        row.resize(360, row.sizeHint().height());
        QWidget* badge = shownBadge(row);
        ASSERT_NE(badge, nullptr);
        // The whole row in one image, so that badge and label are measured in the same
        // coordinates.
        const QImage look = row.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor accent = row.palette().color(QPalette::Highlight);
        const QColor text = row.textLabel()->palette().color(QPalette::WindowText);
        const auto near = [](QColor a, QColor b) {
            // The summed difference of the three channels, with some room for smoothed edges: 40 +
            // 30 + 10 = 80 still counts as ink, 30 + 30 + 30 = 90 does not.
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 90;
        };
        // The lowest row with ink of each: digits and this text's first line
        // ("Open the menu, then") have no descenders but the "p", so the text
        // is read from "Open" only.
        const QRect badgeArea = badge->geometry();
        const QFontMetrics metrics(row.textLabel()->font());
        const QRect label = row.textLabel()->geometry();
        // Only as wide as the letter O and one line high, from the label's top left corner, which
        // keeps out the "p" and any wrapped second line.
        const QRect openWord(label.left(), label.top(), metrics.horizontalAdvance(QStringLiteral("O")),
                             metrics.height());
        // Rows are scanned downwards, so the last one stored is the lowest with ink; -1 means that
        // none was found.
        int digitBottom = -1, textBottom = -1;
        for (int y = 0; y < look.height(); ++y) {
            for (int x = 0; x < look.width(); ++x) {
                const QColor c = look.pixelColor(x, y);
                if (badgeArea.contains(x, y) && near(c, accent))
                    digitBottom = y;
                if (openWord.contains(x, y) && near(c, text))
                    textBottom = y;
            }
        }
        ASSERT_GE(digitBottom, 0);
        ASSERT_GE(textBottom, 0);
        // A tolerance of 0: both must end on the very same pixel row.
        EXPECT_LE(std::abs(digitBottom - textBottom), 0) << digitBottom << " against " << textBottom;
    }
}
