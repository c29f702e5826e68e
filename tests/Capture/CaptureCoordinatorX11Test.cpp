// The coordinator over the real screens of an X session, with the pixels,
// windows and focus of a fake desktop behind the capture service.
#include "Capture/CaptureCoordinator.h"

#include "App/ScreenRecordingPermission.h"
#include "Capture/CountdownHUD.h"
#include "Capture/ScrollCaptureController.h"
#include "Selector/SelectorOverlayView.h"
#include "History/HistoryStore.h"
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"
#include "Workflow/ActionExecutor.h"
#include "support/FakeDesktop.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Exercises the coordinator with real overlay windows and a real history on disk, while screen
// pixels, permissions, focus and the active window come from fakes. A test starts a command, waits
// for the selector to open, and answers it by calling the selector's callbacks directly instead of
// moving a mouse. What follows is read from the history, the settings and the fixture's own
// records of copies, activations and beeps. The fakes keep pointing at the fixture's members, so
// changing a member in the middle of a test changes what the coordinator meets next.
class CaptureCoordinatorX11Test : public ::testing::Test {
protected:
    CaptureCoordinatorX11Test()
        : settings(defaults), permission(platform),
          history(dir.filePath("History"), [] { return 20; }),
          executor([this] { return settings.settings().rules; }, services()) {
        // Called in the body and not in the initialiser list, because the parts take addresses of
        // members declared further down, and these exist only now.
        rebuild();
    }

    WorkflowServices services() {
        WorkflowServices s;
        // Notes how many entries the history has at the moment of copying. That is how a test can
        // tell whether storing came before the first action.
        s.copy = [this](const CapturedImage& image) {
            // The history entry exists before the first action runs.
            entriesAtCopy.push_back(int(history.entries().size()));
            copied.push_back(image);
            return true;
        };
        s.openEditor = [this](const CapturedImage&, const std::optional<QUuid>&) { ++editorOpened; };
        return s;
    }

    // The old coordinator is destroyed before new parts are made, so two never share the fixture's
    // records.
    void rebuild() {
        coordinator.reset();
        CaptureCoordinator::Parts parts;
        parts.service = std::make_unique<CaptureService>(std::make_unique<fake::ScreenCaptureFake>(&desktop));
        // The selector and the coordinator write their activations to separate lists. activated
        // therefore shows only what the coordinator did to give focus back.
        parts.selector = std::make_unique<AreaSelectorController>(std::make_unique<fake::Focus>(&selectorFocus));
        parts.focus = std::make_unique<fake::Focus>(&activated);
        parts.windowList = [] { return QList<WindowInfo>(); };
        // Read at each call, so a test can set the active window after the coordinator has been
        // built. Left unset, it means that there is none.
        parts.activeWindow = [this] { return activeWindow; };
        parts.pointer = [this] { return pointer; };
        parts.beep = [this] { ++beeps; };
        coordinator = std::make_unique<CaptureCoordinator>(permission, settings, executor, history,
                                                           [this] { ++permissionNeeded; }, std::move(parts));
    }

    // Reads, changes and writes back the whole settings, so other values such as the last area
    // survive. The executor fetches the rules through a lambda, so the change applies without a
    // rebuild.
    void setRules(const QString& trigger, const QStringList& actions) {
        AppSettings s = settings.settings();
        s.rules.storage.insert(trigger, actions);
        settings.setSettings(s);
    }

    // Waits for the selector to open and answers it.
    bool selectorOpens() {
        // The selector opens only after the event loop has run, so a check straight after the
        // command would come too early. Waiting here processes the events.
        return QTest::qWaitFor([&] { return coordinator->selector().isSelecting(); }, 5000);
    }
    // Null while no selector is open, so call it after selectorOpens. Selections are given in this
    // view's own coordinates, and the tests add the primary screen's origin to get the global
    // area.
    SelectorOverlayView* overlay() { return coordinator->selector().windows().value(0); }

    QRect screen() const { return QGuiApplication::primaryScreen()->geometry(); }

    QTemporaryDir dir;
    MemoryKeyValueStore defaults;
    SettingsStore settings;
    fake::Permissions platform;
    ScreenRecordingPermission permission;
    HistoryStore history;
    ActionExecutor executor;
    fake::Desktop desktop;
    std::vector<quint32> activated;
    std::vector<quint32> selectorFocus;
    std::optional<WindowInfo> activeWindow;
    QPointF pointer{5, 5};
    int beeps = 0;
    int permissionNeeded = 0;
    int editorOpened = 0;
    std::vector<int> entriesAtCopy;
    std::vector<CapturedImage> copied;
    // Declared last so that it is destroyed first, while the settings, history, executor and fakes
    // it refers to are still alive.
    std::unique_ptr<CaptureCoordinator> coordinator;
};

} // namespace

// Follows one selection through to the end: the local rectangle (10, 20, 30, 40) is moved by the
// screen's origin, stored as the last area, cropped from the desktop, put in the history and only
// then copied.
TEST_F(CaptureCoordinatorX11Test, AreaIsStoredRecordedFirstAndFocusGoesBack) {
    setRules("afterAreaCapture", {"copyImage"});
    coordinator->captureArea();
    ASSERT_TRUE(selectorOpens());
    EXPECT_TRUE(coordinator->isBusy());
    coordinator->selector().selectorViewDidSelect(overlay(), QRectF(10, 20, 30, 40));

    EXPECT_FALSE(coordinator->isBusy());
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(entriesAtCopy, std::vector<int>{1});
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].image.convertToFormat(QImage::Format_RGB32),
              fake::Desktop::patternFor(QRect(screen().x() + 10, screen().y() + 20, 30, 40)));
    EXPECT_EQ(settings.settings().lastArea, QRectF(screen().x() + 10, screen().y() + 20, 30, 40));
    // Focus goes back once, to the window active when the selector opened.
    EXPECT_EQ(activated, std::vector<quint32>{42});
    // Nothing is left to return to, since the window was forgotten once it had been activated.
    EXPECT_FALSE(coordinator->returnFocus());
    EXPECT_EQ(beeps, 0);
}

// Giving focus back would put another window in front of the editor just opened. The remembered
// window is dropped and not kept for later, as the last check shows.
TEST_F(CaptureCoordinatorX11Test, FocusStaysWhenTheWorkflowOpensTheEditor) {
    setRules("afterAreaCapture", {"copyImage", "openEditor"});
    coordinator->captureArea();
    ASSERT_TRUE(selectorOpens());
    coordinator->selector().selectorViewDidSelect(overlay(), QRectF(0, 0, 10, 10));
    EXPECT_EQ(editorOpened, 1);
    EXPECT_TRUE(activated.empty());
    EXPECT_FALSE(coordinator->returnFocus());
}

// A cancel is a user's decision and not a failure, so there is no beep, but focus is returned just
// as after a capture.
TEST_F(CaptureCoordinatorX11Test, CancelStoresNothingAndGivesFocusBack) {
    coordinator->captureArea();
    ASSERT_TRUE(selectorOpens());
    coordinator->selector().selectorViewDidCancel(overlay());
    EXPECT_FALSE(coordinator->isBusy());
    EXPECT_TRUE(history.entries().empty());
    EXPECT_FALSE(settings.settings().lastArea);
    EXPECT_EQ(activated, std::vector<quint32>{42});
    EXPECT_EQ(beeps, 0);
}

// Tries the commands one after another while a selection is open. None may beep, ask for
// permission, start a countdown or replace the purpose of the running selection.
TEST_F(CaptureCoordinatorX11Test, CommandsWhileBusyAreDroppedSilently) {
    coordinator->captureArea();
    ASSERT_TRUE(selectorOpens());
    coordinator->captureScreen();
    coordinator->captureArea();
    coordinator->repeatArea();
    coordinator->captureAnyWindow();
    coordinator->captureActiveWindow();
    coordinator->captureAreaDelayed();
    coordinator->captureScrolling(ScrollStitcher::Direction::down);
    bool recognized = false;
    coordinator->selectAreaForRecognition([&](const CapturedImage&) { recognized = true; });
    // Gives work that was wrongly queued the time to show itself before the checks.
    QTest::qWait(50);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(permissionNeeded, 0);
    EXPECT_TRUE(history.entries().empty());
    EXPECT_EQ(coordinator->countdown().panel(), nullptr);
    // The one selection still ends as an ordinary area capture.
    coordinator->selector().selectorViewDidSelect(overlay(), QRectF(0, 0, 10, 10));
    // The handler of the dropped request must not have been kept, or this selection would go to it
    // instead of the history.
    EXPECT_FALSE(recognized);
    EXPECT_EQ(history.entries().size(), 1u);
    EXPECT_FALSE(coordinator->isBusy());
}

// The missing permission is reported within the call itself, so the counter can be checked at
// once. The short wait afterwards is for a selector that might still open late.
TEST_F(CaptureCoordinatorX11Test, MissingPermissionIsReportedAndLeavesItIdle) {
    platform.screen = false;
    coordinator->captureArea();
    EXPECT_FALSE(permission.isGranted());
    EXPECT_EQ(permissionNeeded, 1);
    EXPECT_FALSE(coordinator->isBusy());
    QTest::qWait(20);
    EXPECT_FALSE(coordinator->selector().isSelecting());
    EXPECT_EQ(beeps, 0);
}

// The fallback goes all the way: the selection is stored in the history and also becomes the last
// area, so the next repeat has something to use.
TEST_F(CaptureCoordinatorX11Test, RepeatAreaWithoutAStoredAreaIsACaptureArea) {
    coordinator->repeatArea();
    ASSERT_TRUE(selectorOpens());
    coordinator->selector().selectorViewDidSelect(overlay(), QRectF(4, 6, 20, 10));
    EXPECT_EQ(settings.settings().lastArea, QRectF(screen().x() + 4, screen().y() + 6, 20, 10));
    EXPECT_EQ(history.entries().size(), 1u);
}

// No rules are set, so the images arrive in copied through the default rules.
TEST_F(CaptureCoordinatorX11Test, RepeatAreaCropsToTheDisplayOfItsCentre) {
    const QRect s = screen();
    struct Case {
        QRectF area;
        std::optional<QSize> delivered;
    };
    // right() is the last column inside the screen, so right() + 1 is the edge. The second area
    // starts 15 before it and is 20 wide: 5 columns fall outside and 15 remain. Its centre, 10
    // from the start, is still on this display.
    const Case cases[] = {
        {QRectF(s.x() + 10, s.y() + 10, 50, 40), QSize(50, 40)},
        // Over the right edge: only the part on this display.
        {QRectF(s.right() + 1 - 15, s.y() + 10, 20, 30), QSize(15, 30)},
        // Less than a pixel: nothing delivered, nothing heard.
        {QRectF(s.x() + 10, s.y() + 10, 0.2, 0.2), std::nullopt},
    };
    for (const Case& c : cases) {
        AppSettings settingsValue = settings.settings();
        settingsValue.lastArea = c.area;
        settings.setSettings(settingsValue);
        copied.clear();
        const size_t before = history.entries().size();
        coordinator->repeatArea();
        // Waits for the end of the run and not for a copy, because the last case delivers none.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !coordinator->isBusy(); }, 5000));
        if (c.delivered) {
            ASSERT_EQ(copied.size(), 1u) << ::testing::PrintToString(c.area);
            EXPECT_EQ(copied[0].image.size(), *c.delivered);
            EXPECT_EQ(history.entries().size(), before + 1);
        } else {
            EXPECT_TRUE(copied.empty());
            EXPECT_EQ(history.entries().size(), before);
        }
        // The stored area is never rewritten by a repeat.
        EXPECT_EQ(settings.settings().lastArea, c.area);
        EXPECT_FALSE(coordinator->selector().isSelecting());
    }
    EXPECT_EQ(beeps, 0);
}

// The beeps are counted across three failures: a screen that cannot be grabbed, the same before a
// selector could open, and no active window. Each must leave the coordinator idle, or the next
// command would be dropped.
TEST_F(CaptureCoordinatorX11Test, FailuresBeepAndEndTheCapture) {
    desktop.grabFails = true;
    coordinator->captureScreen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return beeps == 1; }, 5000));
    EXPECT_FALSE(coordinator->isBusy());

    coordinator->captureArea();
    EXPECT_TRUE(QTest::qWaitFor([&] { return beeps == 2; }, 5000));
    EXPECT_FALSE(coordinator->isBusy());
    EXPECT_FALSE(coordinator->selector().isSelecting());

    // No active window: a beep, nothing logged or delivered.
    coordinator->captureActiveWindow();
    // No waiting here: with no active window the command fails within the call.
    EXPECT_EQ(beeps, 3);
    EXPECT_FALSE(coordinator->isBusy());
    EXPECT_TRUE(history.entries().empty());
}

// The beep is what tells this apart from a cancel, which stays silent. The second half makes sure
// that the failed request's handler does not receive a later selection.
TEST_F(CaptureCoordinatorX11Test, NoDisplayAtAllIsASelectorFailureNotACancel) {
    desktop.noDisplays = true;
    bool recognized = false;
    coordinator->selectAreaForRecognition([&](const CapturedImage&) { recognized = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return beeps == 1; }, 5000));
    EXPECT_FALSE(coordinator->isBusy());
    EXPECT_FALSE(recognized);
    // The handler is gone: the next selection is an ordinary area capture.
    desktop.noDisplays = false;
    coordinator->captureArea();
    ASSERT_TRUE(selectorOpens());
    coordinator->selector().selectorViewDidSelect(overlay(), QRectF(0, 0, 10, 10));
    EXPECT_FALSE(recognized);
    EXPECT_EQ(history.entries().size(), 1u);
}

TEST_F(CaptureCoordinatorX11Test, AFailedWindowCaptureForgetsTheWindowToReturnTo) {
    setRules("afterScreenCapture", {"copyImage"});
    coordinator->captureAnyWindow();
    ASSERT_TRUE(selectorOpens());
    // desktop.window has no image in this test, so capturing the picked window fails after the
    // selector has already closed.
    coordinator->selector().selectorViewDidPickWindow(overlay(), 7);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !coordinator->isBusy(); }, 5000));
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(coordinator->returnFocus());

    // A later capture without the selector activates nobody.
    coordinator->captureScreen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return copied.size() == 1; }, 5000));
    EXPECT_TRUE(activated.empty());
}

TEST_F(CaptureCoordinatorX11Test, PickedWindowFollowsTheWindowBackground) {
    setRules("afterWindowCapture", {"copyImage"});
    // A plain opaque window of known size, so any growth in the result must come from the margin
    // added around it.
    desktop.window = QImage(120, 80, QImage::Format_ARGB32_Premultiplied);
    desktop.window->fill(qRgb(200, 30, 30));
    for (WindowBackground background : {WindowBackground::noShadow, WindowBackground::transparent,
                                        WindowBackground::solidColor, WindowBackground::wallpaper}) {
        AppSettings s = settings.settings();
        s.windowBackground = background;
        settings.setSettings(s);
        copied.clear();
        coordinator->captureAnyWindow();
        ASSERT_TRUE(selectorOpens());
        coordinator->selector().selectorViewDidPickWindow(overlay(), 9);
        // Both conditions are needed: the copy to have an image to check, and the idle state
        // because the next round's command would be dropped while busy.
        ASSERT_TRUE(QTest::qWaitFor([&] { return copied.size() == 1 && !coordinator->isBusy(); }, 5000));
        const QImage& image = copied[0].image;
        if (background == WindowBackground::noShadow) {
            EXPECT_EQ(image.size(), QSize(120, 80));
        } else {
            // Composed: a margin around the window.
            EXPECT_GT(image.width(), 120);
            EXPECT_GT(image.height(), 80);
            // The corner lies in the margin, outside the window, so it shows the background alone.
            const QRgb corner = image.pixel(0, 0);
            if (background == WindowBackground::transparent)
                EXPECT_EQ(qAlpha(corner), 0);
            else // solid colour, and the wallpaper's fallback without a picture
                EXPECT_EQ(corner, settings.settings().windowBackgroundColor.qColor().rgba());
        }
        // A window does not change the last area.
        EXPECT_FALSE(settings.settings().lastArea);
    }
    // One entry for each of the four backgrounds.
    EXPECT_EQ(history.entries().size(), 4u);
}

TEST_F(CaptureCoordinatorX11Test, RecognitionSelectionSkipsHistoryAndGivesFocusBackFirst) {
    std::vector<std::string> order;
    std::optional<QSize> handed;
    rebuild();
    coordinator->selectAreaForRecognition([&](const CapturedImage& image) {
        // The handler looks at the activation list while it runs, which is the only moment when
        // the order of the two can be seen. A single element in order also proves that it was
        // called once.
        order.push_back(activated.empty() ? "handler before focus" : "handler after focus");
        handed = image.image.size();
    });
    ASSERT_TRUE(selectorOpens());
    coordinator->selector().selectorViewDidSelect(overlay(), QRectF(2, 2, 25, 15));
    EXPECT_EQ(order, std::vector<std::string>{"handler after focus"});
    EXPECT_EQ(handed, QSize(25, 15));
    EXPECT_TRUE(history.entries().empty());
    EXPECT_FALSE(settings.settings().lastArea);
    EXPECT_FALSE(coordinator->isBusy());
}

// The countdown already counts as busy, before any selector exists. The number of grabs stays 0,
// so the dropped commands did not even touch the screen.
TEST_F(CaptureCoordinatorX11Test, CommandsDuringTheCountdownAreIgnored) {
    coordinator->captureAreaDelayed();
    EXPECT_TRUE(coordinator->isBusy());
    EXPECT_NE(coordinator->countdown().panel(), nullptr);
    coordinator->captureArea();
    coordinator->captureScreen();
    QTest::qWait(50);
    EXPECT_FALSE(coordinator->selector().isSelecting());
    EXPECT_EQ(desktop.grabs, 0);
    // After the countdown, the selector opens as for an area capture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return coordinator->selector().isSelecting(); }, 10000));
    coordinator->selector().selectorViewDidSelect(overlay(), QRectF(0, 0, 10, 10));
    EXPECT_TRUE(settings.settings().lastArea);
    EXPECT_EQ(history.entries().size(), 1u);
}

TEST_F(CaptureCoordinatorX11Test, AScrollThatGivesNoImageForgetsTheWindowToReturnTo) {
    // The scrolling controller's first frame fails: the run ends without an image.
    desktop.grabFails = false;
    rebuild();
    // Connected after rebuild, because the spy watches this one coordinator and a new one would
    // not report to it.
    QSignalSpy notices(coordinator.get(), &CaptureCoordinator::notice);
    coordinator->captureScrolling(ScrollStitcher::Direction::down);
    ASSERT_TRUE(selectorOpens());
    // Grabbing may fail only from here on. Opening the selector needs a working grab, so setting
    // this earlier would end the run before the scrolling began.
    desktop.grabFails = true;
    coordinator->selector().selectorViewDidSelect(overlay(), QRectF(10, 10, 100, 100));
    // Unlike an area capture, a scrolling run goes on after the selection, so the coordinator
    // stays busy until the controller has finished.
    EXPECT_TRUE(coordinator->isBusy());
    ASSERT_NE(coordinator->scrollCapture(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !coordinator->isBusy(); }, 10000));
    EXPECT_TRUE(history.entries().empty());
    EXPECT_FALSE(settings.settings().lastArea);
    EXPECT_FALSE(coordinator->returnFocus());
    EXPECT_EQ(beeps, 0);
    // The user hears of it all the same.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Couldn\u2019t Capture the Whole Page"));
    // The second argument travels as an optional string, so it has to be taken out with that exact
    // type. A missing detail reads as empty and fails the comparison.
    EXPECT_EQ(notices[0][1].value<std::optional<QString>>().value_or(QString()),
              QStringLiteral("Stopped early, nothing kept"));

    // The same controller serves the next run.
    ScrollCaptureController* first = coordinator->scrollCapture();
    desktop.grabFails = false;
    coordinator->captureScrolling(ScrollStitcher::Direction::up);
    ASSERT_TRUE(selectorOpens());
    coordinator->selector().selectorViewDidCancel(overlay());
    EXPECT_EQ(coordinator->scrollCapture(), first);
}

TEST_F(CaptureCoordinatorX11Test, PrewarmPreparesTheSelectorAndLeavesNothingOnScreen) {
    // Connected before prewarm is called, so the signal cannot be missed however early it comes.
    QSignalSpy prewarmed(&coordinator->selector(), &AreaSelectorController::prewarmed);
    ASSERT_TRUE(coordinator->prewarm());
    ASSERT_TRUE(QTest::qWaitFor([&] { return prewarmed.size() == 1; }, 10000));
    const int displays = int(QGuiApplication::screens().size());
    EXPECT_EQ(coordinator->selector().idleWindowCount(), displays);
    // The list includes hidden top-level widgets, so the prepared overlays are found here and each
    // must be invisible.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<SelectorOverlayView*>(window)) {
            EXPECT_FALSE(window->isVisible());
        }
    }
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_TRUE(history.entries().empty());
    // The prepared windows serve the next selection, which works as usual.
    coordinator->captureArea();
    ASSERT_TRUE(selectorOpens());
    // The prepared windows have been taken into use, so none is idle. After the selection they go
    // back, and the count is again one for each display.
    EXPECT_EQ(coordinator->selector().idleWindowCount(), 0);
    // An overlay with this attribute would let the mouse through to what lies below, and no area
    // could be drawn on it.
    EXPECT_FALSE(overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    coordinator->selector().selectorViewDidSelect(overlay(), QRectF(0, 0, 10, 10));
    EXPECT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(coordinator->selector().idleWindowCount(), displays);
}
