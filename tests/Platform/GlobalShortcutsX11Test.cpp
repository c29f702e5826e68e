#include "App/AppCommand.h"
#include "App/HotkeyName.h"
#include "Platform/KeyValueStore.h"
#include "Platform/ShortcutRecorder.h"
#include "Platform/X11Connection.h"
#include "Platform/X11GlobalShortcuts.h"

#include "support/QtPrinting.h"

#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

constexpr uint16_t ctrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
constexpr uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
const Shortcut ctrlAltK{0x28, CarbonModifier::command | CarbonModifier::option};
const Shortcut ctrlAltL{0x25, CarbonModifier::command | CarbonModifier::option};
const Shortcut ctrlAltF20{0x5A, CarbonModifier::command | CarbonModifier::option};

// Runs a tool while our event loop keeps going (key presses must reach us).
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 5000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
    }
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " " << arguments.join(' ').toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

void pressKeys(const QString& keys) {
    run("xdotool", {"key", keys});
}

bool numLockOn() {
    return run("xset", {"q"}).contains(QRegularExpression("Num Lock:\\s+on"));
}

// Another X client, holding grabs of its own.
class OtherClient {
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr)), m_symbols(xcb_key_symbols_alloc(m_connection)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    // The X error of the grab, 0 when it succeeded.
    int grab(xcb_keysym_t keysym, uint16_t modifiers, bool keep = true) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return grabKeycode(code, modifiers, keep);
    }
    int grabKeycode(xcb_keycode_t code, uint16_t modifiers, bool keep = true) {
        xcb_generic_error_t* error =
            xcb_request_check(m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, code,
                                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int code_ = error ? error->error_code : 0;
        std::free(error);
        if (!code_ && !keep) {
            xcb_ungrab_key(m_connection, code, m_root, modifiers);
            xcb_flush(m_connection);
        }
        return code_;
    }

private:
    xcb_connection_t* m_connection;
    xcb_key_symbols_t* m_symbols;
    xcb_window_t m_root;
};

struct X11Shortcuts : ::testing::Test {
    QTemporaryDir dir;
    QObject owner;
    std::unique_ptr<SettingsFileStore> store;
    std::unique_ptr<X11GlobalShortcuts> shortcuts;
    QStringList fired;

    void SetUp() override {
        ASSERT_TRUE(X11Connection::available()) << "tests labelled x11 need a real X server";
        start();
    }
    void TearDown() override { shortcuts.reset(); }

    // As the application does at start-up.
    void start() {
        store = std::make_unique<SettingsFileStore>(dir.filePath("Corvilant.conf"));
        shortcuts = std::make_unique<X11GlobalShortcuts>(*store);
        HotkeyNames::declareAll(*shortcuts);
        for (AppCommand command : AppCommands::withHotkeys()) {
            const QString name = AppCommands::toString(command);
            shortcuts->onKeyDown(name, &owner, [this, name] { fired.append(name); });
        }
    }
    void restart() {
        shortcuts.reset();
        store.reset();
        start();
    }
    bool waitFired(const QString& name) {
        return QTest::qWaitFor([&] { return fired.contains(name); }, 10000);
    }
};

struct RecorderWindow {
    QWidget window;
    ShortcutRecorder* recorder;

    RecorderWindow(GlobalShortcuts& shortcuts, const QString& name)
        : recorder(new ShortcutRecorder(shortcuts, name, &window)) {
        window.resize(240, 60);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void record(const QString& keys) {
        QTest::mouseClick(recorder->findChild<QPushButton*>(), Qt::LeftButton);
        ASSERT_TRUE(recorder->isRecording());
        pressKeys(keys);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder->isRecording(); }, 10000)) << keys.toStdString();
    }
};

} // namespace

TEST_F(X11Shortcuts, DefaultShortcutsFireAlsoWithNumLockOn) {
    const struct {
        const char* keys;
        const char* name;
    } cases[] = {
        {"ctrl+shift+1", "captureScreen"},
        {"ctrl+shift+2", "captureArea"},
        {"ctrl+alt+super+o", "recognizeText"},
    };
    ASSERT_FALSE(numLockOn());
    // Leave the lock as found, also when an assertion ends the test early.
    struct RestoreNumLock {
        ~RestoreNumLock() {
            if (numLockOn())
                pressKeys("Num_Lock");
        }
    } restore;
    for (bool numLock : {false, true}) {
        if (numLock) {
            pressKeys("Num_Lock");
            ASSERT_TRUE(numLockOn());
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.keys) + (numLock ? " with NumLock" : ""));
            fired.clear();
            pressKeys(c.keys);
            EXPECT_TRUE(waitFired(c.name));
            QTest::qWait(30);
            EXPECT_EQ(fired, QStringList{c.name});
        }
    }
}

TEST_F(X11Shortcuts, RecorderRefusesACombinationAnotherClientHolds) {
    OtherClient other;
    ASSERT_EQ(other.grab(XK_3, ctrlShift), 0);
    RecorderWindow ui(*shortcuts, "showApp");
    QSignalSpy refused(ui.recorder, &ShortcutRecorder::refused);
    // Our keyboard grab while recording brings the keys to the recorder even
    // though the other client has them.
    ui.record("ctrl+shift+3");
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(),
              "“Ctrl+Shift+3” is already used by your desktop or by another application.");
    EXPECT_EQ(shortcuts->shortcut("showApp"), std::nullopt);
    EXPECT_FALSE(store->contains(GlobalShortcuts::storageKey("showApp")));
}

TEST_F(X11Shortcuts, RecordingAgainReleasesTheOldGrab) {
    RecorderWindow ui(*shortcuts, "showApp");
    ui.record("ctrl+alt+k");
    ASSERT_EQ(shortcuts->shortcut("showApp"), ctrlAltK);
    ASSERT_TRUE(shortcuts->isActive("showApp"));
    pressKeys("ctrl+alt+k");
    EXPECT_TRUE(waitFired("showApp"));

    ui.record("ctrl+alt+l");
    ASSERT_EQ(shortcuts->shortcut("showApp"), ctrlAltL);
    OtherClient other;
    EXPECT_EQ(other.grab(XK_k, ctrlAlt, false), 0) << "the old combination is free again";
    EXPECT_EQ(other.grab(XK_l, ctrlAlt, false), XCB_ACCESS) << "the new one is ours";
    fired.clear();
    pressKeys("ctrl+alt+l");
    EXPECT_TRUE(waitFired("showApp"));
}

TEST_F(X11Shortcuts, ClearedCaptureAreaStaysClearedAfterRestart) {
    {
        RecorderWindow ui(*shortcuts, "captureArea");
        QTest::mouseClick(ui.recorder->findChild<QToolButton*>(), Qt::LeftButton);
    }
    restart();
    EXPECT_EQ(store->value(GlobalShortcuts::storageKey("captureArea")).toString(), "false");
    EXPECT_EQ(shortcuts->shortcut("captureArea"), std::nullopt);
    EXPECT_FALSE(shortcuts->isActive("captureArea"));

    // Presses are handled in order: once the second has arrived, the first
    // would have too.
    pressKeys("ctrl+shift+2");
    pressKeys("ctrl+shift+1");
    EXPECT_TRUE(waitFired("captureScreen"));
    EXPECT_EQ(fired, QStringList{"captureScreen"});
    EXPECT_EQ(OtherClient().grab(XK_2, ctrlShift, false), 0);
}

TEST_F(X11Shortcuts, GrabsFollowKeyboardMappingChanges) {
    // Key codes 93 and 97 carry no symbol in the test server's keymap.
    struct RestoreKeymap {
        ~RestoreKeymap() { run("xmodmap", {"-e", "keycode 93 =", "-e", "keycode 97 ="}); }
    } restore;

    // F20 is on no key yet: stored, but nothing to grab.
    ASSERT_EQ(shortcuts->setShortcut("repeatArea", ctrlAltF20), GlobalShortcuts::Refusal::none);
    EXPECT_FALSE(shortcuts->isActive("repeatArea"));

    run("xmodmap", {"-e", "keycode 93 = F20"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts->isActive("repeatArea"); }, 3000));
    pressKeys("ctrl+alt+F20");
    EXPECT_TRUE(waitFired("repeatArea"));

    // The symbol moves to another key: the grab moves with it.
    run("xmodmap", {"-e", "keycode 93 =", "-e", "keycode 97 = F20"});
    OtherClient other;
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.grabKeycode(93, ctrlAlt, false) == 0; }, 3000));
    EXPECT_EQ(other.grabKeycode(97, ctrlAlt, false), XCB_ACCESS);
    fired.clear();
    pressKeys("ctrl+alt+F20");
    EXPECT_TRUE(waitFired("repeatArea"));
}

TEST_F(X11Shortcuts, APressWhoseReleaseWentToOurOwnGrabFiresAgainNextTime) {
    // As the selector does: once the shortcut fired, a window of ours takes
    // the keyboard, so the key's release reaches that window, not the root.
    QWidget overlay(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    overlay.setGeometry(10, 10, 100, 100);
    run("xdotool", {"keydown", "ctrl+shift+2"});
    ASSERT_TRUE(waitFired("captureArea"));
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    overlay.grabKeyboard();
    run("xdotool", {"keyup", "ctrl+shift+2"});
    QTest::qWait(100);
    overlay.releaseKeyboard();
    overlay.hide();
    fired.clear();
    pressKeys("ctrl+shift+2");
    EXPECT_TRUE(waitFired("captureArea"));
}

// A hotkey held down fires once, however long the server repeats the key
// (as a release and a press at the same moment), also across a keyboard
// change while it is held (the first press on another keyboard announces one).
TEST_F(X11Shortcuts, AHeldHotkeyFiresOnce) {
    struct RestoreKeymap {
        ~RestoreKeymap() {
            run("xdotool", {"keyup", "ctrl+shift+1"});
            run("xmodmap", {"-e", "keycode 93 ="});
        }
    } restore;
    // F20 is on no key yet: once it is, the keyboard change has been followed.
    ASSERT_EQ(shortcuts->setShortcut("repeatArea", ctrlAltF20), GlobalShortcuts::Refusal::none);
    ASSERT_FALSE(shortcuts->isActive("repeatArea"));

    run("xdotool", {"keydown", "ctrl+shift+1"});
    ASSERT_TRUE(waitFired("captureScreen"));
    // Past the server's repeat delay (660 ms here), repeats at 25 a second.
    QTest::qWait(1200);
    EXPECT_EQ(fired.count("captureScreen"), 1);
    run("xmodmap", {"-e", "keycode 93 = F20"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts->isActive("repeatArea"); }, 3000));
    QTest::qWait(500);
    EXPECT_EQ(fired.count("captureScreen"), 1);

    // Let go and pressed again: a new press.
    run("xdotool", {"keyup", "ctrl+shift+1"});
    fired.clear();
    pressKeys("ctrl+shift+1");
    EXPECT_TRUE(waitFired("captureScreen"));
}
