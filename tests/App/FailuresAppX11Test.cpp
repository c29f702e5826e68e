// Failures of the desktop around the real application are told, never shown
// as success: through the confirmation style the user chose (the app's own
// notice when no notification service answers) and one log line naming what
// failed and why.
#include "Platform/KeyValueStore.h"
#include "Platform/Shortcut.h"
#include "Settings/SettingsStore.h"
#include "support/AppHarness.h"
#include "support/PrivateBus.h"
#include "support/QtPrinting.h"
#include "support/TinyFileSystem.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <functional>
#include <random>

namespace {

const QString saveFailedLine = QStringLiteral("corvilant.app: Couldn\u2019t Save Image");

// A save folder that cannot be made: its parent is a file.
QString blockedFolder(const AppHarness& app) {
    const QString blocker = QDir(app.home()).filePath(QStringLiteral("blocker"));
    AppHarness::writeFile(blocker, "a file, not a folder");
    return blocker + QStringLiteral("/Shots");
}

// The same bytes every run, nothing like a settings file.
QByteArray garbage() {
    std::minstd_rand random(36);
    QByteArray bytes(600, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random() & 0xff);
    return bytes;
}

// The visible windows of the app with that title (--all: by default xdotool
// takes a window that has either).
QList<quint32> windowsNamed(const AppHarness& app, const QString& title) {
    QList<quint32> found;
    const QList<QByteArray> ids =
        AppHarness::output(QStringLiteral("xdotool"),
                           {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--pid"), QString::number(app.pid()), QStringLiteral("--name"),
                            "^" + title + "$"})
            .split('\n');
    for (const QByteArray& id : ids) {
        if (!id.trimmed().isEmpty())
            found.append(id.trimmed().toUInt());
    }
    return found;
}

QList<quint32> editorWindows(const AppHarness& app) {
    return windowsNamed(app, QStringLiteral("Corvilant"));
}

// Gives one of the windows the keyboard; the window manager may still be
// busy with it: ask until it is active.
bool activate(const std::function<QList<quint32>()>& windows) {
    return AppHarness::waitFor([&] {
        const QList<quint32> found = windows();
        // Asking again for a window that has the keyboard blocks until
        // xdotool gives up.
        if (const std::optional<quint32> active = AppHarness::activeWindow();
            active && found.contains(*active))
            return true;
        for (quint32 window : found) {
            AppHarness::xdotool(
                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
            const std::optional<quint32> active = AppHarness::activeWindow();
            if (active && found.contains(*active))
                return true;
        }
        return false;
    });
}

// A screen capture opens the editor, which then has the keyboard.
void openEditor(AppHarness& app) {
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+1")));
    ASSERT_TRUE(AppHarness::waitFor([&] { return !editorWindows(app).isEmpty(); }))
        << app.log().toStdString();
    ASSERT_TRUE(activate([&] { return editorWindows(app); })) << app.log().toStdString();
}

// Opens Save As from the editor and gives it the keyboard. A key that came
// while the editor was still taking the focus opens no dialog; a second one is
// harmless while the dialog is up (it is modal).
void openSaveAs(const AppHarness& app) {
    const auto dialogs = [&] { return windowsNamed(app, QStringLiteral("Save As")); };
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+s")));
        opened = AppHarness::waitFor([&] { return !dialogs().isEmpty(); }, 7000);
    }
    ASSERT_TRUE(opened) << app.log().toStdString();
    // Modal on the editor, it takes the keys even when the window manager
    // is slow to call it active.
    activate(dialogs);
}

// An area capture (which also stores the last area, a settings write) that
// reaches the history as its first entry.
void captureArea(AppHarness& app) {
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+2")));
    ASSERT_TRUE(app.waitForOverlay()) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::drag(QPoint(100, 300), QPoint(300, 420)));
    ASSERT_TRUE(app.waitForNoOverlay());
    ASSERT_TRUE(AppHarness::waitFor([&] { return app.historyFolders().size() == 1; }))
        << app.log().toStdString();
}

void start(AppHarness& app) {
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
}

// A screen capture is copied and told through the desktop's notifications.
void startTellingCopies(AppHarness& app) {
    app.configure([](AppSettings& s) {
        s.confirmationStyle = ConfirmationStyle::notification;
        s.rules.storage.insert(QStringLiteral("afterScreenCapture"),
                               {QStringLiteral("copyImage"), QStringLiteral("showConfirmation")});
    });
    ASSERT_NO_FATAL_FAILURE(start(app));
}

} // namespace

TEST(FailuresAppX11, AFailedSaveIsToldAndLoggedAndTheCaptureIsKept) {
    struct Case {
        const char* name;
        QStringList rule;
        ConfirmationStyle style;
    };
    const Case cases[] = {
        {"no confirmation step",
         {"copyImage", "saveToDefaultFolder", "removeFromHistory"},
         ConfirmationStyle::inApp},
        {"a confirmation step, then removal",
         {"copyImage", "saveToDefaultFolder", "showConfirmation", "removeFromHistory"},
         ConfirmationStyle::inApp},
        {"the user chose silence",
         {"copyImage", "saveToDefaultFolder", "removeFromHistory"},
         ConfirmationStyle::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness app;
        const QString folder = blockedFolder(app);
        app.configure([&](AppSettings& s) {
            s.saveFolderPath = folder;
            s.confirmationStyle = c.style;
            s.rules.storage.insert(QStringLiteral("afterScreenCapture"), c.rule);
        });
        ASSERT_NO_FATAL_FAILURE(start(app));
        const QByteArray before = AppHarness::clipboard(QStringLiteral("image/png"));
        ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+1")));

        // One line with the folder and the reason, and the confirmation.
        EXPECT_TRUE(app.waitForLog(
            QStringLiteral("Couldn't save the image to %1: Not a directory").arg(folder), 10000))
            << app.log().toStdString();
        ASSERT_TRUE(app.waitForLog(saveFailedLine, 10000)) << app.log().toStdString();
        if (c.style == ConfirmationStyle::inApp)
            EXPECT_TRUE(AppHarness::waitFor([&] { return app.noticeShown(); }, 10000));
        else
            EXPECT_FALSE(AppHarness::waitFor([&] { return app.noticeShown(); }, 1500));
        // The capture stays on the clipboard and in the history.
        EXPECT_TRUE(AppHarness::waitForClipboard(QStringLiteral("image/png"), before, 10000));
        ASSERT_TRUE(app.terminate());
        EXPECT_EQ(app.historyFolders().size(), 1);
        EXPECT_EQ(app.log().count(QStringLiteral("Couldn't save the image")), 1);
    }
}

TEST(FailuresAppX11, AFailedSaveFromTheEditorKeepsTheEditorAndItsEntry) {
    AppHarness app;
    const QString folder = blockedFolder(app);
    app.configure([&](AppSettings& s) {
        s.saveFolderPath = folder;
        s.rules.storage.insert(QStringLiteral("afterScreenCapture"), {QStringLiteral("openEditor")});
        s.rules.storage.insert(QStringLiteral("saveShortcut"),
                               {QStringLiteral("saveToDefaultFolder"), QStringLiteral("closeEditor"),
                                QStringLiteral("removeFromHistory")});
    });
    ASSERT_NO_FATAL_FAILURE(start(app));
    ASSERT_NO_FATAL_FAILURE(openEditor(app));

    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+s")));
    EXPECT_TRUE(
        app.waitForLog(QStringLiteral("Couldn't save the image to %1: Not a directory").arg(folder), 10000))
        << app.log().toStdString();
    ASSERT_TRUE(app.waitForLog(saveFailedLine, 10000)) << app.log().toStdString();
    EXPECT_TRUE(AppHarness::waitFor([&] { return app.noticeShown(); }, 10000));
    EXPECT_FALSE(editorWindows(app).isEmpty()) << "the editor closed on a failed save";
    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.historyFolders().size(), 1);
}

TEST(FailuresAppX11, SaveAsToAPlaceThatCannotBeWrittenLogsThePathAndWhy) {
    AppHarness app;
    // The dialog opens in an empty save folder: nothing there for the name
    // field's completer to offer while the test types.
    const QString folder = QDir(app.home()).filePath(QStringLiteral("SaveAs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    app.configure([&](AppSettings& s) {
        s.saveFolderPath = folder;
        s.rules.storage.insert(QStringLiteral("afterScreenCapture"), {QStringLiteral("openEditor")});
    });
    ASSERT_NO_FATAL_FAILURE(start(app));
    ASSERT_NO_FATAL_FAILURE(openEditor(app));

    ASSERT_NO_FATAL_FAILURE(openSaveAs(app));
    // The name field has the keyboard and its name selected. A busy dialog
    // may drop the first keys: whatever part of the path arrives names a
    // folder that does not exist, so no file can be made there.
    ASSERT_TRUE(AppHarness::xdotool({QStringLiteral("type"), QStringLiteral("missing/a/b/shot.png")}));
    ASSERT_TRUE(AppHarness::key(QStringLiteral("Return")));
    // The path as it reached the dialog, and the reason.
    const QRegularExpression logged(QStringLiteral("Couldn't save the image to \\S*/b/shot\\.png: \\S"));
    const auto told = [&] { return app.log().contains(logged); };
    if (!AppHarness::waitFor(told, 5000)) {
        ASSERT_TRUE(AppHarness::key(QStringLiteral("Return"))); // one the dialog missed
    }
    EXPECT_TRUE(AppHarness::waitFor(told, 10000)) << app.log().toStdString();
    EXPECT_TRUE(app.isRunning());
}

// A save folder on a disk with room for a part of the image only: the save
// from the editor and Save As into it both fail as such, and no torn image
// is left there under its name.
TEST(FailuresAppX11, ASaveTheFullDiskCannotHoldFailsAndLeavesNoFile) {
    if (!TinyFileSystem::available())
        GTEST_SKIP() << "no user and mount namespaces here for a small file system";
    QTemporaryDir home;
    AppHarness::Options options;
    options.home = home.path();
    const QString folder = home.filePath(QStringLiteral("Shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    options.extra.insert(QStringLiteral("CORVILANT_TEST_SAVE_FOLDER"), folder);
    options.launcher = TinyFileSystem::launcher(QStringLiteral("CORVILANT_TEST_SAVE_FOLDER"));
    AppHarness app(options);
    app.configure([&](AppSettings& s) {
        s.saveFolderPath = folder;
        s.rules.storage.insert(QStringLiteral("afterScreenCapture"), {QStringLiteral("openEditor")});
        s.rules.storage.insert(QStringLiteral("saveShortcut"), {QStringLiteral("saveToDefaultFolder")});
    });
    ASSERT_NO_FATAL_FAILURE(start(app));
    // The folder as the application sees it, in its own mount namespace.
    const QString mounted = QStringLiteral("/proc/%1/root%2").arg(app.pid()).arg(folder);
    const auto files = [&] {
        return QDir(mounted).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    ASSERT_TRUE(QDir(mounted).exists());
    ASSERT_NO_FATAL_FAILURE(openEditor(app));

    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+s")));
    EXPECT_TRUE(app.waitForLog(
        QStringLiteral("Couldn't save the image to %1: No space left on device").arg(folder), 10000))
        << app.log().toStdString();
    ASSERT_TRUE(app.waitForLog(saveFailedLine, 10000)) << app.log().toStdString();
    EXPECT_EQ(files(), QStringList{});

    // Save As, into the same folder, where its dialog opens.
    const auto dialogs = [&] { return windowsNamed(app, QStringLiteral("Save As")); };
    ASSERT_NO_FATAL_FAILURE(openSaveAs(app));
    // Whatever part of the name arrives, the file goes into that folder.
    ASSERT_TRUE(AppHarness::xdotool({QStringLiteral("type"), QStringLiteral("shot.png")}));
    ASSERT_TRUE(AppHarness::key(QStringLiteral("Return")));
    const QRegularExpression logged(
        QStringLiteral("Couldn't save the image to %1/\\S*\\.png: No space left on device")
            .arg(QRegularExpression::escape(folder)));
    const auto told = [&] { return app.log().contains(logged); };
    if (!AppHarness::waitFor(told, 5000) && !dialogs().isEmpty()) {
        ASSERT_TRUE(AppHarness::key(QStringLiteral("Return"))); // one the dialog missed
    }
    EXPECT_TRUE(AppHarness::waitFor(told, 10000)) << app.log().toStdString();
    EXPECT_EQ(files(), QStringList{});
    EXPECT_TRUE(app.isRunning());
}

TEST(FailuresAppX11, SettingsThatCannotBeWrittenAreToldOnceAndTheAppGoesOn) {
    AppHarness app;
    // The settings file replaced by a folder.
    ASSERT_TRUE(QDir().mkpath(app.configFile()));
    ASSERT_NO_FATAL_FAILURE(start(app));
    // Storing the built-in hotkeys at start already fails.
    EXPECT_TRUE(app.waitForLog(
        QStringLiteral("Couldn't save the settings to %1: Is a directory").arg(app.configFile()), 10000))
        << app.log().toStdString();
    ASSERT_TRUE(app.waitForLog(QStringLiteral("corvilant.app: Couldn\u2019t Save Settings"), 10000))
        << app.log().toStdString();
    EXPECT_TRUE(AppHarness::waitFor([&] { return app.noticeShown(); }, 10000));

    // An area capture stores the last area (another write): the app works on
    // with what it holds, and the user is not told again.
    ASSERT_NO_FATAL_FAILURE(captureArea(app));
    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.log().count(QStringLiteral("Couldn\u2019t Save Settings")), 1) << app.log().toStdString();
    EXPECT_EQ(app.log().count(QStringLiteral("Couldn't save the settings")), 1);
}

namespace {

// A notification server that takes every call and never answers.
class SilentNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    int calls = 0;

public slots:
    QStringList GetCapabilities() {
        ++calls;
        setDelayedReply(true);
        return {};
    }
    uint Notify(const QString&, uint, const QString&, const QString&, const QString&, const QStringList&,
                const QVariantMap&, int) {
        ++calls;
        setDelayedReply(true);
        return 0;
    }
};

} // namespace

TEST(FailuresAppX11, WithoutANotificationServiceTheAppsOwnNoticeShows) {
    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    SilentNotificationServer silent;
    {
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address, QStringLiteral("silent"));
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &silent,
                                              QDBusConnection::ExportAllSlots));
    }
    PrivateBus empty;
    ASSERT_TRUE(empty.start());

    struct Case {
        const char* name;
        QString address;
        bool silentServer;
    };
    const Case cases[] = {
        {"no session bus", QStringLiteral("unix:path=/nonexistent/corvilant-bus"), false},
        {"no server on the bus", empty.address, false},
        {"a server that never answers", bus.address, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.silentServer) {
            QDBusConnection connection = QDBusConnection::connectToBus(bus.address, QStringLiteral("silent"));
            ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
        }
        AppHarness::Options options;
        options.extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), c.address);
        AppHarness app(options);
        ASSERT_NO_FATAL_FAILURE(startTellingCopies(app));
        ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+1")));
        ASSERT_TRUE(app.waitForLog(QStringLiteral("corvilant.app: Copied to Clipboard"), 10000))
            << app.log().toStdString();
        EXPECT_TRUE(AppHarness::waitFor([&] { return app.noticeShown(); }, 10000)) << app.log().toStdString();
        EXPECT_TRUE(app.log().contains(QStringLiteral("Notification \"Copied to Clipboard\" not shown")))
            << app.log().toStdString();
        if (c.silentServer) {
            EXPECT_GT(silent.calls, 0);
        }
        ASSERT_TRUE(app.terminate());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("silent"));
}

// A notification server that answers Notify only after the app's bound: the
// app's own notice told the message, so the server's is closed again; one
// answered in time is left as it is, with no notice of the app's.
TEST(FailuresAppX11, ANotificationTheServerTakesLateIsShownOnce) {
    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    server.setProcessEnvironment(environment);
    // The first call answered at once, the second after 2.5 s.
    server.start(QStringLiteral(TEST_BINARY_DIR "/late_notifications"), {QStringLiteral("0,2500")});
    QByteArray said;
    const auto heard = [&](const QByteArray& line) {
        return AppHarness::waitFor([&] {
            said += server.readAllStandardOutput();
            return said.split('\n').contains(line);
        });
    };
    ASSERT_TRUE(heard("ready")) << said.toStdString();

    AppHarness::Options options;
    options.extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    AppHarness app(options);
    ASSERT_NO_FATAL_FAILURE(startTellingCopies(app));
    const QString notShown = QStringLiteral("Notification \"Copied to Clipboard\" not shown");

    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+1")));
    ASSERT_TRUE(heard("notify 1 Copied to Clipboard")) << said.toStdString() << app.log().toStdString();
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+1")));
    ASSERT_TRUE(heard("notify 2 Copied to Clipboard")) << said.toStdString() << app.log().toStdString();
    EXPECT_TRUE(AppHarness::waitFor([&] { return app.noticeShown(); }, 10000)) << app.log().toStdString();
    // Answers come in order: once the second is handled, so is the first.
    EXPECT_TRUE(heard("close 2")) << said.toStdString() << app.log().toStdString();
    EXPECT_FALSE(said.split('\n').contains("close 1")) << said.toStdString();
    EXPECT_EQ(app.log().count(notShown), 1) << app.log().toStdString();
    ASSERT_TRUE(app.terminate());
    server.terminate();
    server.waitForFinished(5000);
}

namespace {

// Another X client's hold on Ctrl+Shift+2, as a program would take it.
class OtherClientGrab {
public:
    OtherClientGrab() : m_connection(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_2);
        m_code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
    }
    ~OtherClientGrab() { xcb_disconnect(m_connection); }
    // True when this client holds the combination now.
    bool grab() {
        xcb_generic_error_t* error =
            xcb_request_check(m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, m_code,
                                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return !error;
    }
    void release() {
        xcb_ungrab_key(m_connection, m_code, m_root, modifiers);
        xcb_flush(m_connection);
    }

private:
    static constexpr uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_code = 0;
};

// The app started while another client holds its Capture Area hotkey, once
// it has told so.
void startBesideAHeldHotkey(AppHarness& app) {
    ASSERT_NO_FATAL_FAILURE(start(app));
    ASSERT_TRUE(
        app.waitForLog(QStringLiteral("Ctrl+Shift+2 (Capture Area) is in use by another application"), 10000))
        << app.log().toStdString();
}

} // namespace

TEST(FailuresAppX11, AHotkeyAnotherProgramHoldsIsLoggedAndTakenOnceFree) {
    OtherClientGrab other;
    ASSERT_TRUE(other.grab());
    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(startBesideAHeldHotkey(app));

    // The other program lets go: the app takes the key again by itself.
    other.release();
    EXPECT_TRUE(AppHarness::waitFor([&] { return !other.grab() || (other.release(), false); }, 20000))
        << app.log().toStdString();
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+2")));
    EXPECT_TRUE(app.waitForOverlay(10000)) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::key(QStringLiteral("Escape")));
    EXPECT_EQ(app.log().count(QStringLiteral("is in use by another application")), 1);
}

// The hotkey let go of a moment after the app found it held: Settings,
// opened before the app tries again by itself, takes it on opening and shows
// it as free.
TEST(FailuresAppX11, OpeningSettingsTakesAHotkeyLetGoMeanwhile) {
    OtherClientGrab other;
    ASSERT_TRUE(other.grab());
    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(startBesideAHeldHotkey(app));
    // The app tries again every few seconds from that line on; the next try
    // is still seconds away.
    other.release();
    // With an empty history, a second launch opens Settings (no key sent: a
    // key from another keyboard device makes the app grab everything again).
    ASSERT_EQ(app.launchAgain(), 0);
    ASSERT_TRUE(AppHarness::waitFor([&] {
        return app.visibleWindow([](QRect) { return true; }, QStringLiteral("^General$")).has_value();
    })) << app.log().toStdString();
    const bool freeWhenShown = other.grab();
    if (freeWhenShown)
        other.release();
    EXPECT_FALSE(freeWhenShown) << "Settings opened without taking Ctrl+Shift+2: " << app.log().toStdString();
    EXPECT_TRUE(app.waitForLog(QStringLiteral("Ctrl+Shift+2 (Capture Area) is free again and taken")))
        << app.log().toStdString();
}

TEST(FailuresAppX11, ADamagedSettingsFileLosesNoHotkey) {
    AppHarness app;
    const Shortcut ctrlShift3 = *Shortcut::fromQt(Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    app.configure([](AppSettings&) {}, {{QStringLiteral("captureScreen"), ctrlShift3}});
    ASSERT_NO_FATAL_FAILURE(start(app));

    // Garbage over the file while the app runs, then a change: an area
    // capture stores the last area.
    ASSERT_TRUE(AppHarness::writeFile(app.configFile(), garbage()));
    ASSERT_NO_FATAL_FAILURE(captureArea(app));
    ASSERT_TRUE(app.terminate());
    {
        SettingsFileStore store(app.configFile());
        EXPECT_EQ(store.value(QStringLiteral("Hotkeys/captureScreen")).toString(), ctrlShift3.toStoredText());
        EXPECT_EQ(SettingsStore::load(store).lastArea, QRectF(100, 300, 200, 120));
    }

    // After a restart the user's Ctrl+Shift+3 still captures.
    AppHarness again(AppHarness::Options{app.home(), {}, {}, {}});
    ASSERT_NO_FATAL_FAILURE(start(again));
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+3")));
    EXPECT_TRUE(AppHarness::waitFor([&] { return again.historyFolders().size() == 2; }))
        << again.log().toStdString();
}

TEST(FailuresAppX11, ASettingsFileThatCannotBeReadIsKeptAsideAndLogged) {
    AppHarness app;
    ASSERT_TRUE(AppHarness::writeFile(app.configFile(), garbage()));
    ASSERT_NO_FATAL_FAILURE(start(app));
    const QFileInfo config(app.configFile());
    const QStringList aside =
        config.dir().entryList({config.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << app.log().toStdString();
    const QString kept = config.dir().filePath(aside.front());
    EXPECT_EQ(AppHarness::readFile(kept), garbage());
    EXPECT_TRUE(
        app.log().contains(QStringLiteral("Settings file %1 could not be read").arg(app.configFile())))
        << app.log().toStdString();
    EXPECT_TRUE(app.log().contains(QStringLiteral("kept as ") + kept));
    // A new file in its place, with the built-in hotkeys.
    ASSERT_TRUE(AppHarness::waitFor([&] {
        SettingsFileStore store(app.configFile());
        return store.contains(QStringLiteral("Hotkeys/captureArea"));
    }));
}

// The settings file linked from a dotfiles folder: the unreadable target is
// set aside beside itself, the built-in hotkeys go into a new target, and the
// link stays.
TEST(FailuresAppX11, ASettingsFileThatIsALinkStaysALink) {
    AppHarness app;
    const QString target = QDir(app.home()).filePath(QStringLiteral("dotfiles/corvilant.conf"));
    ASSERT_TRUE(AppHarness::writeFile(target, garbage()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(app.configFile()).absolutePath()));
    ASSERT_TRUE(QFile::link(target, app.configFile()));
    ASSERT_NO_FATAL_FAILURE(start(app));
    const QFileInfo dotfile(target);
    const QStringList aside =
        dotfile.dir().entryList({dotfile.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << app.log().toStdString();
    EXPECT_EQ(AppHarness::readFile(dotfile.dir().filePath(aside.front())), garbage());
    ASSERT_TRUE(AppHarness::waitFor([&] {
        SettingsFileStore store(target);
        return store.contains(QStringLiteral("Hotkeys/captureArea"));
    })) << app.log().toStdString();
    EXPECT_TRUE(QFileInfo(app.configFile()).isSymLink());
    EXPECT_EQ(QFileInfo(app.configFile()).symLinkTarget(), target);
}

#include "FailuresAppX11Test.moc"
