// The controller's settings and onboarding windows: when they are made,
// shown again and what finishing them runs.
#include "App/AppController.h"

#include "App/OnboardingView.h"
#include "App/PermissionModel.h"
#include "Platform/FakeGlobalShortcuts.h"
#include "Platform/KeyValueStore.h"
#include "support/FakeDesktop.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Closed windows can remain among the top-level widgets, so visibility decides. Returning the
// pointers lets a test tell a window shown again from a new one.
QList<QWidget*> shownWindows(const QString& title) {
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == title)
            found << widget;
    }
    return found;
}

// Runs a real controller on fake permissions, shortcuts, capture and focus. The controller is
// declared last and so destroyed first, while the objects it was given pointers to still exist.
class AppControllerOnboardingTest : public ::testing::Test {
protected:
    void start(bool screen, bool input) {
        // The permissions are set before the controller starts, so its check at launch sees them.
        platform.screen = screen;
        platform.input = input;
        AppController::Environment env;
        env.defaults = &defaults;
        env.permissions = &platform;
        env.historyDirectory = dir.filePath("History");
        // The fake shortcuts work on the store the controller passes in.
        env.makeShortcuts = [](KeyValueStore& store) { return std::make_unique<FakeGlobalShortcuts>(store); };
        env.captureParts.service =
            std::make_unique<CaptureService>(std::make_unique<fake::ScreenCaptureFake>(&desktop));
        env.captureParts.focus = std::make_unique<fake::Focus>(&activated);
        env.captureParts.beep = [] {};
        env.beep = [] {};
        env.statusItem = false;
        controller = std::make_unique<AppController>(std::move(env));
        controller->start();
    }

    QTemporaryDir dir;
    MemoryKeyValueStore defaults;
    fake::Permissions platform;
    fake::Desktop desktop;
    std::vector<quint32> activated;
    std::unique_ptr<AppController> controller;
};

} // namespace

TEST_F(AppControllerOnboardingTest, ScreenRecordingWindowAtStartAndOnEveryRefusedCapture) {
    start(false, true);
    QList<QWidget*> shown = shownWindows("Welcome to Corvilant");
    ASSERT_EQ(shown.size(), 1);
    QWidget* window = shown.first();
    EXPECT_TRUE(controller->screenRecordingPermission().isMonitoring());
    // Monitoring lasts only as long as the window is open; the refused capture below has to start
    // it again.
    window->close();
    EXPECT_FALSE(controller->screenRecordingPermission().isMonitoring());

    controller->perform(AppCommand::captureArea);
    EXPECT_FALSE(controller->capture().isBusy());
    // The same pointer shows that the first window was reused. Comparing whole lists also rules
    // out a second window beside it.
    EXPECT_EQ(shownWindows("Welcome to Corvilant"), QList<QWidget*>({window}));
    EXPECT_TRUE(controller->screenRecordingPermission().isMonitoring());

    // Granted meanwhile: "Start Using Corvilant" only closes the window.
    platform.screen = true;
    auto* done = window->findChild<QPushButton*>("done");
    // The button appears once monitoring notices the grant. The macro keeps the event loop running
    // meanwhile, which a plain sleep would not.
    QTRY_VERIFY_WITH_TIMEOUT(done->isVisibleTo(window), 5000);
    done->click();
    EXPECT_TRUE(shownWindows("Welcome to Corvilant").isEmpty());
    // The area capture refused earlier is not made up for, unlike the scrolling capture in the
    // accessibility window.
    EXPECT_FALSE(controller->capture().isBusy());
}

TEST_F(AppControllerOnboardingTest, NoScreenRecordingWindowWhenGranted) {
    start(true, true);
    EXPECT_TRUE(shownWindows("Welcome to Corvilant").isEmpty());
}

TEST_F(AppControllerOnboardingTest, ContinueRunsTheScrollingCaptureThatAskedAndClosingRunsNothing) {
    start(true, false);
    controller->perform(AppCommand::captureScrolling);
    QList<QWidget*> shown = shownWindows("Allow Scrolling Capture");
    ASSERT_EQ(shown.size(), 1);
    // Closing drops the pending request, so the grant that refresh() then picks up must not start
    // a capture.
    shown.first()->close();
    platform.input = true;
    controller->accessibilityPermission().refresh();
    EXPECT_FALSE(controller->capture().isBusy());

    // Withdrawn again so that the next two requests are refused too. They differ in direction, yet
    // must share one window.
    platform.input = false;
    controller->perform(AppCommand::captureScrollingUp);
    controller->perform(AppCommand::captureScrolling);
    // One window for the latest request, polled by one timer.
    shown = shownWindows("Allow Scrolling Capture");
    ASSERT_EQ(shown.size(), 1);
    // Counts timers among the model's children: a second request that started its own polling
    // would leave two.
    EXPECT_EQ(controller->accessibilityPermission().findChildren<QTimer*>().size(), 1);

    platform.input = true;
    auto* done = shown.first()->findChild<QPushButton*>("done");
    QTRY_VERIFY_WITH_TIMEOUT(done->isVisibleTo(shown.first()), 5000);
    done->click();
    EXPECT_TRUE(shownWindows("Allow Scrolling Capture").isEmpty());
    // Here the click does start the capture that was asked for, so the controller is busy, and
    // polling ends with the window.
    EXPECT_TRUE(controller->capture().isBusy());
    EXPECT_FALSE(controller->accessibilityPermission().isMonitoring());
}

TEST_F(AppControllerOnboardingTest, SettingsCommandShowsTheOneSettingsWindow) {
    start(true, true);
    controller->perform(AppCommand::settings);
    // The settings window is found by the title "General". After closing, the command must bring
    // back the same object, which the pointer comparison checks.
    QList<QWidget*> shown = shownWindows("General");
    ASSERT_EQ(shown.size(), 1);
    QWidget* window = shown.first();
    window->close();
    controller->perform(AppCommand::settings);
    EXPECT_EQ(shownWindows("General"), QList<QWidget*>({window}));
    // Quitting drops it before the hotkeys it records into.
    controller->prepareToQuit();
    EXPECT_TRUE(shownWindows("General").isEmpty());
}
