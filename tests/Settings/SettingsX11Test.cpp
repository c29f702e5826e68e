// The settings and onboarding windows in the real application, driven from
// outside: the tray menu, clicks and keys through xdotool, the stored hotkeys
// and files read from disk.
#include "App/HotkeyName.h"
#include "Platform/KeyValueStore.h"
#include "Platform/ShortcutRecorder.h"
#include "Settings/SettingsForm.h"
#include "Settings/SettingsStore.h"
#include "Settings/SettingsTestSupport.h"
#include "Settings/SettingsWindowController.h"
#include "support/AccessibleTexts.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

// The visible windows whose title is exactly `title`.
QList<quint32> findWindows(const QString& title) {
    QList<quint32> ids;
    const QString out = run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        ids.append(line.trimmed().toUInt());
    return ids;
}

std::optional<quint32> findWindow(const QString& title) {
    const QList<quint32> ids = findWindows(title);
    return ids.isEmpty() ? std::nullopt : std::optional<quint32>(ids.first());
}

std::optional<quint32> waitForWindow(const QString& title) {
    std::optional<quint32> id;
    AppHarness::waitFor([&] { return (id = findWindow(title)).has_value(); });
    return id;
}

// The root position of a window's top-left corner (xdotool's geometry counts
// the window manager's title bar twice).
std::optional<QPoint> windowOrigin(quint32 id) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_translate_coordinates_reply_t* reply =
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr);
    std::optional<QPoint> origin;
    if (reply)
        origin = QPoint(reply->dst_x, reply->dst_y);
    std::free(reply);
    xcb_disconnect(connection);
    return origin;
}

bool click(QPoint at) {
    return AppHarness::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

// Wheel steps up only: a pane at its top stays where it is.
bool wheelUp(QPoint at) {
    return AppHarness::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                                "--repeat", "3", "--delay", "50", "4"});
}

// The same settings window laid out in this process (same Qt, style and
// fonts), never mapped: where its controls sit relative to the window.
struct LayoutTwin {
    SettingsFixture fixture;
    SettingsWindowController* window;
    LayoutTwin() : window(&fixture.make()) {
        window->window()->setAttribute(Qt::WA_DontShowOnScreen);
        window->showWindow();
        for (SettingsTab tab : SettingsTabs::all)
            select(tab);
        select(SettingsTab::general);
    }
    // Shown and laid out, as the real window is on that tab.
    void select(SettingsTab tab) {
        window->selectTab(tab);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    QPoint tab(SettingsTab tab) {
        QWidget* button = window->toolBar()->widgetForAction(window->tabAction(tab));
        return button->mapTo(window->window(), button->rect().center());
    }
    QPoint inPane(SettingsTab tab, QWidget* widget) {
        select(tab);
        return widget->mapTo(window->window(), widget->rect().center());
    }
    QPoint recorderField(const QString& name) {
        auto* recorder = window->pane(SettingsTab::hotkeys)->findChild<ShortcutRecorder*>(name);
        auto* field = recorder->findChild<QPushButton*>();
        return inPane(SettingsTab::hotkeys, field);
    }
    QPoint recorderClear(const QString& name) {
        auto* recorder = window->pane(SettingsTab::hotkeys)->findChild<ShortcutRecorder*>(name);
        return inPane(SettingsTab::hotkeys, recorder->findChild<QToolButton*>());
    }
};

// Whether another client could grab the combination now (nobody holds it).
bool grabbable(xcb_keysym_t keysym, uint16_t modifiers) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_grab_key_checked(connection, 1, root, modifiers, code, XCB_GRAB_MODE_ASYNC,
                                         XCB_GRAB_MODE_ASYNC));
    const bool free = !error;
    std::free(error);
    xcb_key_symbols_free(symbols);
    xcb_disconnect(connection);
    return free;
}

// Some client holds the whole keyboard (a recorder recording, a popup open).
bool keyboardGrabbed() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool held = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    std::free(reply);
    xcb_flush(connection);
    xcb_disconnect(connection);
    return held;
}

constexpr uint16_t ctrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

QString storedHotkey(const AppHarness& app, const QString& name) {
    SettingsFileStore store(app.configFile());
    return store.value(GlobalShortcuts::storageKey(name)).toString();
}

class SettingsX11Test : public ::testing::Test {
protected:
    void startApp(AppHarness& harness) {
        ASSERT_TRUE(harness.start());
        ASSERT_TRUE(harness.waitForReady()) << harness.log().toStdString();
    }
    // Settings… from the tray menu: the second item from the bottom.
    void openSettingsFromTray(AppHarness& harness) {
        // A click that lands while the tray is still settling opens nothing:
        // click again, with the icon's place read afresh.
        bool opened = false;
        for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
            const std::optional<QRect> icon = harness.trayIconGeometry();
            ASSERT_TRUE(icon);
            ASSERT_TRUE(click(icon->center()));
            opened = AppHarness::waitFor([&] { return harness.menuGeometry().has_value(); }, 8000);
        }
        ASSERT_TRUE(opened) << harness.log().toStdString();
        ASSERT_TRUE(AppHarness::key("Up"));
        ASSERT_TRUE(AppHarness::key("Up"));
        ASSERT_TRUE(AppHarness::key("Return"));
    }
    // The app's settings window on `tab`, opened from the tray; `origin` is
    // its top-left corner on the screen.
    void openPane(LayoutTwin& twin, SettingsTab tab, QPoint& origin) {
        ASSERT_NO_FATAL_FAILURE(openSettingsFromTray(app));
        const std::optional<quint32> window = waitForWindow(SettingsTabs::title(SettingsTab::general));
        ASSERT_TRUE(window) << app.log().toStdString();
        const std::optional<QPoint> at = windowOrigin(*window);
        ASSERT_TRUE(at);
        origin = *at;
        if (tab == SettingsTab::general)
            return;
        ASSERT_TRUE(click(origin + twin.tab(tab)));
        ASSERT_TRUE(waitForWindow(SettingsTabs::title(tab)));
    }
    // A click into the field starts recording. Keys go out only once the
    // field shows that it listens and the keyboard is held: a grab alone may
    // be another client's.
    void startRecording(LayoutTwin& twin, QPoint origin, const QString& name) {
        ASSERT_TRUE(click(origin + twin.recorderField(name)));
        QStringList shown;
        ASSERT_TRUE(AppHarness::waitFor([&] {
            shown = accessibleTexts(app.pid());
            return shown.contains(ShortcutRecorder::recordingText()) && keyboardGrabbed();
        })) << shown.join(" | ").toStdString()
            << app.log().toStdString();
    }
    // Its bridge on: what the windows show can be read.
    AppHarness app{AppHarness::Options{{}, {}, accessibleEnvironment(), {}}};
};

} // namespace

TEST_F(SettingsX11Test, RecordedHotkeyReplacesTheBuiltInOneAndClearingSurvivesARestart) {
    LayoutTwin twin;
    startApp(app);
    QPoint origin;
    ASSERT_NO_FATAL_FAILURE(openPane(twin, SettingsTab::hotkeys, origin));
    // Recording holds the keyboard; the combination goes to the field.
    ASSERT_NO_FATAL_FAILURE(startRecording(twin, origin, "captureArea"));
    ASSERT_TRUE(AppHarness::key("ctrl+shift+5"));
    ASSERT_TRUE(AppHarness::waitFor([&] {
        return storedHotkey(app, "captureArea") == "{\"carbonKeyCode\":23,\"carbonModifiers\":768}";
    })) << storedHotkey(app, "captureArea").toStdString()
        << app.log().toStdString();

    // The new combination is grabbed and captures; the old one is let go.
    ASSERT_TRUE(AppHarness::waitFor([] { return grabbable(XK_2, ctrlShift); }));
    EXPECT_FALSE(grabbable(XK_5, ctrlShift));
    ASSERT_TRUE(AppHarness::key("ctrl+shift+5"));
    ASSERT_TRUE(app.waitForOverlay()) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::key("Escape"));
    ASSERT_TRUE(app.waitForNoOverlay());

    // Cleared: stored as false, and still so after a restart.
    ASSERT_TRUE(click(origin + twin.recorderClear("captureArea")));
    ASSERT_TRUE(AppHarness::waitFor([&] { return storedHotkey(app, "captureArea") == "false"; }))
        << storedHotkey(app, "captureArea").toStdString();
    ASSERT_TRUE(AppHarness::waitFor([] { return grabbable(XK_5, ctrlShift); }));
    ASSERT_TRUE(app.terminate());

    AppHarness again(AppHarness::Options{app.home(), {}, {}, {}});
    startApp(again);
    EXPECT_EQ(storedHotkey(again, "captureArea"), "false");
    // Capture Screen (Ctrl+Shift+1) is held again; Ctrl+Shift+2 stays free.
    ASSERT_TRUE(AppHarness::waitFor([] { return !grabbable(XK_1, ctrlShift); }));
    EXPECT_TRUE(grabbable(XK_2, ctrlShift));
}

TEST_F(SettingsX11Test, ChoosingJpegMakesTheSaveActionWriteAJpg) {
    // The area workflow saves too (set beforehand; the pane's binding has
    // its own widget test).
    {
        SettingsFileStore file(app.configFile());
        SettingsStore store(file);
        AppSettings settings;
        settings.rules.set(WorkflowAction::saveToDefaultFolder, true, WorkflowTrigger::afterAreaCapture);
        settings.rules.set(WorkflowAction::openEditor, false, WorkflowTrigger::afterAreaCapture);
        store.setSettings(settings);
        file.sync();
    }
    LayoutTwin twin;
    auto* format = twin.window->pane(SettingsTab::save)->findChild<QComboBox*>("imageFormat");
    const QPoint formatAt = twin.inPane(SettingsTab::save, format);
    startApp(app);
    QPoint origin;
    ASSERT_NO_FATAL_FAILURE(openPane(twin, SettingsTab::save, origin));
    // The format picker's list open, JPEG chosen by its initial (sent again
    // until the list shows it, which a second "j" does not undo), then taken.
    ASSERT_TRUE(click(origin + formatAt));
    ASSERT_TRUE(AppHarness::waitFor([&] { return app.menuGeometry().has_value(); })) << app.log().toStdString();
    ASSERT_TRUE(app.pressInMenu("j"));
    ASSERT_TRUE(AppHarness::key("Return"));
    ASSERT_TRUE(AppHarness::waitFor([&] {
        SettingsFileStore file(app.configFile());
        return SettingsStore::load(file).imageFormat == ImageFormat::jpeg;
    }));

    ASSERT_TRUE(AppHarness::key("ctrl+shift+2"));
    ASSERT_TRUE(app.waitForOverlay()) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::drag(QPoint(100, 300), QPoint(300, 420)));
    QStringList saved;
    ASSERT_TRUE(AppHarness::waitFor([&] {
        saved = QDir(app.desktopDirectory()).entryList(QDir::Files);
        return !saved.isEmpty();
    })) << app.log().toStdString();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.first().endsWith(".jpg")) << saved.first().toStdString();
    QImage image(QDir(app.desktopDirectory()).filePath(saved.first()), "JPEG");
    EXPECT_EQ(image.size(), QSize(200, 120));
}

// The save folder chooser says what it is for in its own words, in front of
// the settings window.
TEST_F(SettingsX11Test, TheSaveFolderChooserHasItsOwnTitle) {
    LayoutTwin twin;
    auto* choose = twin.window->pane(SettingsTab::save)->findChild<QPushButton*>("chooseFolder");
    ASSERT_NE(choose, nullptr);
    const QPoint chooseAt = twin.inPane(SettingsTab::save, choose);
    startApp(app);
    QPoint origin;
    ASSERT_NO_FATAL_FAILURE(openPane(twin, SettingsTab::save, origin));
    ASSERT_TRUE(click(origin + chooseAt));
    const std::optional<quint32> chooser = waitForWindow("Choose a Folder");
    ASSERT_TRUE(chooser) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::xdotool({"windowactivate", "--sync", QString::number(*chooser)}));
    ASSERT_TRUE(AppHarness::key("Escape"));
    EXPECT_TRUE(AppHarness::waitFor([] { return !findWindow("Choose a Folder"); }));
}

TEST_F(SettingsX11Test, WaylandSessionShowsTheScreenRecordingWindowAndCapturesNothing) {
    QProcessEnvironment wayland;
    wayland.insert("XDG_SESSION_TYPE", "wayland");
    AppHarness harness(AppHarness::Options{{}, {}, wayland, {}});
    startApp(harness);
    const std::optional<quint32> first = waitForWindow("Welcome to Corvilant");
    ASSERT_TRUE(first) << harness.log().toStdString();

    // Closed through the window manager, then asked for again by the hotkey.
    ASSERT_TRUE(AppHarness::xdotool({"windowactivate", "--sync", QString::number(*first)}));
    ASSERT_TRUE(AppHarness::key("alt+F4"));
    ASSERT_TRUE(AppHarness::waitFor([] { return !findWindow("Welcome to Corvilant"); }));
    ASSERT_TRUE(AppHarness::key("ctrl+shift+2"));
    ASSERT_TRUE(waitForWindow("Welcome to Corvilant")) << harness.log().toStdString();
    // The same kept window, not a second one.
    EXPECT_EQ(findWindows("Welcome to Corvilant").size(), 1);
    EXPECT_FALSE(harness.overlayShown());
    EXPECT_TRUE(harness.historyFolders().isEmpty());
}

// While the recorder listens, the app-wide shortcuts of our menus reach it
// instead of running: each is refused like any other menu item's.
TEST_F(SettingsX11Test, RecordingAnAppWideShortcutRefusesItWithoutRunningIt) {
    LayoutTwin twin;
    startApp(app);
    const QString stored = storedHotkey(app, "captureArea");
    QPoint origin;
    ASSERT_NO_FATAL_FAILURE(openPane(twin, SettingsTab::hotkeys, origin));

    const auto alert = [] {
        return !run("xdotool", {"search", "--onlyvisible", "--name", "^This shortcut can"}).isEmpty();
    };
    // Quit, Hide and Previous Image.
    for (const QString keys : {"ctrl+q", "ctrl+h", "ctrl+bracketleft"}) {
        SCOPED_TRACE(keys.toStdString());
        ASSERT_NO_FATAL_FAILURE(startRecording(twin, origin, "captureArea"));
        ASSERT_TRUE(AppHarness::key(keys));
        ASSERT_TRUE(AppHarness::waitFor(alert, 10000)) << app.log().toStdString();
        EXPECT_TRUE(app.isRunning());
        EXPECT_TRUE(findWindow("Hotkeys")) << "the settings window was hidden";
        EXPECT_EQ(storedHotkey(app, "captureArea"), stored);
        ASSERT_TRUE(AppHarness::key("Return"));
        ASSERT_TRUE(AppHarness::waitFor([&] { return !alert(); }));
    }
    EXPECT_FALSE(findWindow("Corvilant")) << "no editor opened";
    EXPECT_TRUE(app.isRunning());
}

// A wheel passing over "Keep last" leaves the history limit alone, focused or
// not; the arrows, the keys and typed digits change it.
TEST_F(SettingsX11Test, TheHistoryStepperTakesNoWheelSteps) {
    LayoutTwin twin;
    auto* stepper = twin.window->pane(SettingsTab::general)->findChild<QSpinBox*>("historyLimit");
    ASSERT_NE(stepper, nullptr);
    const QPoint field = twin.inPane(SettingsTab::general, stepper);
    QStyleOptionSpinBox option;
    option.initFrom(stepper);
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = stepper->buttonSymbols();
    option.frame = stepper->hasFrame();
    const QRect up = stepper->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, stepper);
    const QPoint upArrow = field - stepper->rect().center() + up.center();
    const auto limit = [&] {
        SettingsFileStore file(app.configFile());
        return SettingsStore::load(file).historyLimit;
    };
    startApp(app);
    QPoint origin;
    ASSERT_NO_FATAL_FAILURE(openPane(twin, SettingsTab::general, origin));
    ASSERT_EQ(limit(), 20);

    ASSERT_TRUE(wheelUp(origin + field));
    ASSERT_TRUE(click(origin + upArrow));
    ASSERT_TRUE(AppHarness::waitFor([&] { return limit() != 20; }));
    EXPECT_EQ(limit(), 21);

    ASSERT_TRUE(click(origin + field));
    ASSERT_TRUE(AppHarness::key("ctrl+a"));
    ASSERT_TRUE(AppHarness::xdotool({"type", "7"}));
    ASSERT_TRUE(AppHarness::key("Return"));
    ASSERT_TRUE(AppHarness::waitFor([&] { return limit() != 21; }));
    EXPECT_EQ(limit(), 7);

    ASSERT_TRUE(wheelUp(origin + field));
    ASSERT_TRUE(AppHarness::key("Up"));
    ASSERT_TRUE(AppHarness::waitFor([&] { return limit() != 7; }));
    EXPECT_EQ(limit(), 8);
}

// "Keep last" emptied and left with Tab keeps the number it had: an empty
// field once stored 1, and the next capture deleted every older one.
TEST_F(SettingsX11Test, AnEmptiedHistoryStepperKeepsItsValue) {
    LayoutTwin twin;
    auto* stepper = twin.window->pane(SettingsTab::general)->findChild<QSpinBox*>("historyLimit");
    ASSERT_NE(stepper, nullptr);
    const QPoint field = twin.inPane(SettingsTab::general, stepper);
    const auto limit = [&] {
        SettingsFileStore file(app.configFile());
        return SettingsStore::load(file).historyLimit;
    };
    app.configure([](AppSettings& s) { s.historyLimit = 12; });
    startApp(app);
    QPoint origin;
    ASSERT_NO_FATAL_FAILURE(openPane(twin, SettingsTab::general, origin));
    ASSERT_EQ(limit(), 12);

    ASSERT_TRUE(click(origin + field));
    ASSERT_TRUE(AppHarness::key("ctrl+a"));
    ASSERT_TRUE(AppHarness::key("BackSpace"));
    ASSERT_TRUE(AppHarness::key("Tab"));
    // The field again, one step up: the first change the file sees is 13.
    ASSERT_TRUE(click(origin + field));
    ASSERT_TRUE(AppHarness::key("Up"));
    ASSERT_TRUE(AppHarness::waitFor([&] { return limit() != 12; }));
    EXPECT_EQ(limit(), 13);
}

// A wheel passing over the Save pane's picker and slider changes no stored
// setting, and leaves them without the focus that arrow keys would change.
TEST_F(SettingsX11Test, TheSavePanesValueControlsTakeNoWheelSteps) {
    {
        SettingsFileStore file(app.configFile());
        SettingsStore store(file);
        AppSettings settings;
        settings.imageFormat = ImageFormat::jpeg;
        store.setSettings(settings);
        file.sync();
    }
    LayoutTwin twin;
    twin.fixture.store->update([](AppSettings& s) { s.imageFormat = ImageFormat::jpeg; });
    QWidget* pane = twin.window->pane(SettingsTab::save);
    const QPoint formatAt = twin.inPane(SettingsTab::save, pane->findChild<QComboBox*>("imageFormat"));
    const QPoint qualityAt = twin.inPane(SettingsTab::save, pane->findChild<QSlider*>("jpegQuality"));
    const QPoint downscaleAt =
        twin.inPane(SettingsTab::save, pane->findChild<QWidget*>("downscaleToStandardResolution"));
    const auto stored = [&] {
        SettingsFileStore file(app.configFile());
        return SettingsStore::load(file);
    };
    const AppSettings before = stored();

    startApp(app);
    QPoint origin;
    ASSERT_NO_FATAL_FAILURE(openPane(twin, SettingsTab::save, origin));

    ASSERT_TRUE(wheelUp(origin + qualityAt));
    ASSERT_TRUE(AppHarness::key("Right"));
    ASSERT_TRUE(wheelUp(origin + formatAt));
    ASSERT_TRUE(AppHarness::key("Down"));
    ASSERT_TRUE(AppHarness::key("Down"));
    // A change that is written, so what came before has been handled.
    ASSERT_TRUE(click(origin + downscaleAt));
    ASSERT_TRUE(AppHarness::waitFor([&] { return stored().downscaleToStandardResolution; }));
    const AppSettings now = stored();
    EXPECT_EQ(now.imageFormat, ImageFormat::jpeg);
    EXPECT_EQ(now.jpegQuality, before.jpegQuality);
    AppSettings expected = before;
    expected.downscaleToStandardResolution = true;
    EXPECT_TRUE(now == expected);
}
