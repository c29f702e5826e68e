// The real application, driven from outside as a user would: hotkeys and
// drags through xdotool, the clipboard through xclip, the history and the
// settings read from disk.
#include "Capture/X11TestSupport.h"
#include "History/HistoryEntry.h"
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace {


// Both files of an entry are whole: the record decodes and the image loads.
void expectCompleteEntry(const QString& folder, const QString& name, std::optional<QImage> expected = {}) {
    const std::optional<HistoryEntry> entry = HistoryEntry::decode(AppHarness::readFile(folder + "/entry.json"));
    ASSERT_TRUE(entry) << "entry.json of " << name.toStdString();
    EXPECT_EQ(entry->id.toString(QUuid::WithoutBraces).toUpper(), name);
    QImage image;
    ASSERT_TRUE(image.loadFromData(AppHarness::readFile(folder + "/image.png"), "PNG")) << "image.png of " << name.toStdString();
    if (expected) {
        EXPECT_TRUE(image.convertToFormat(QImage::Format_ARGB32) == *expected);
    }
}

// A window of known, varied pixels that the window manager leaves alone, below
// the tray.
std::unique_ptr<x11test::PatternWindow> showPattern(const QRect& rect) {
    auto window = std::make_unique<x11test::PatternWindow>(
        x11test::pattern(rect.size(), 11), Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window->move(rect.topLeft());
    window->show();
    // Painted and on screen: the root shows the pattern's corner pixel.
    const QImage expected = window->image.convertToFormat(QImage::Format_ARGB32);
    AppHarness::waitFor([&] { return AppHarness::grabScreen(rect) == expected; }, 20000);
    return window;
}

// The session's tray panel along the top edge repaints on its own schedule.
constexpr int trayHeight = 30;

class AppX11Test : public ::testing::Test {
protected:
    void startApp() {
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    }
    AppHarness app;
};

} // namespace

TEST_F(AppX11Test, AreaHotkeyAndDragGiveClipboardHistoryAndLastArea) {
    const auto pattern = showPattern(QRect(40, 60, 400, 300));
    startApp();
    const QRect area(100, 100, 100, 80);
    const QImage expected = AppHarness::grabScreen(area);
    ASSERT_EQ(expected.size(), area.size());

    ASSERT_TRUE(AppHarness::key("ctrl+shift+2"));
    ASSERT_TRUE(app.waitForOverlay()) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::drag(area.topLeft(), area.topLeft() + QPoint(area.width(), area.height())));
    ASSERT_TRUE(app.waitForNoOverlay());

    ASSERT_TRUE(AppHarness::waitForClipboard("image/png"));
    const std::optional<QImage> copied = AppHarness::clipboardImage();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->size(), area.size());
    EXPECT_TRUE(copied->convertToFormat(QImage::Format_ARGB32) == expected);

    ASSERT_TRUE(AppHarness::waitFor([&] {
        const QStringList folders = app.historyFolders();
        return folders.size() == 1 && QFile::exists(app.historyDirectory() + "/" + folders[0] + "/entry.json") &&
               QFile::exists(app.historyDirectory() + "/" + folders[0] + "/image.png");
    }));
    const QString name = app.historyFolders().value(0);

    // Stopping waits for the history's writes; then everything is on disk.
    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.exitCode(), 0);
    expectCompleteEntry(app.historyDirectory() + "/" + name, name, expected);
    SettingsFileStore store(app.configFile());
    EXPECT_EQ(SettingsStore::load(store).lastArea, QRectF(area));
}

TEST_F(AppX11Test, TheAreaHotkeyStaysHeldWhileTheKeyboardMappingChanges) {
    // A keyboard change comes while the user types (the first press on
    // another keyboard device announces one): a hotkey press that comes while
    // the application does not hold the combination goes to whichever window
    // has the focus.
    startApp();
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(nullptr, nullptr), xcb_disconnect);
    xcb_connection_t* other = connection.get();
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_2);
    const xcb_keycode_t two = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    ASSERT_NE(two, 0);
    constexpr uint16_t ctrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
    // Another client can take Ctrl+Shift+2 only while the application lets go of it.
    const auto takenByOther = [&] {
        xcb_generic_error_t* error =
            xcb_request_check(other, xcb_grab_key_checked(other, 1, root, ctrlShift, two, XCB_GRAB_MODE_ASYNC,
                                                          XCB_GRAB_MODE_ASYNC));
        std::free(error);
        if (error)
            return false;
        xcb_ungrab_key(other, two, root, ctrlShift);
        xcb_flush(other);
        return true;
    };
    ASSERT_FALSE(takenByOther());

    // Key code 93 carries no symbol in the test server's keymap.
    struct RestoreKeymap {
        ~RestoreKeymap() { QProcess::execute("xmodmap", {"-e", "keycode 93 ="}); }
    } restore;
    int gaps = 0;
    for (int change = 0; change < 10; ++change) {
        QProcess xmodmap;
        xmodmap.start("xmodmap", {"-e", change % 2 == 0 ? "keycode 93 = F20" : "keycode 93 ="});
        ASSERT_TRUE(xmodmap.waitForStarted());
        // Until a while after the change, as the application follows it.
        QDeadlineTimer settled(QDeadlineTimer::Forever);
        while (!settled.hasExpired()) {
            if (settled.isForever() && xmodmap.state() == QProcess::NotRunning)
                settled.setRemainingTime(300);
            gaps += takenByOther();
            xmodmap.waitForFinished(0);
        }
        EXPECT_EQ(xmodmap.exitCode(), 0);
    }
    EXPECT_EQ(gaps, 0) << "Ctrl+Shift+2 was free now and then";

    ASSERT_TRUE(AppHarness::key("ctrl+shift+2"));
    EXPECT_TRUE(app.waitForOverlay()) << app.log().toStdString();
}

TEST_F(AppX11Test, EscapeAddsNothingAndGivesFocusBack) {
    startApp();
    QWidget before;
    before.setWindowTitle("Before the capture");
    before.resize(300, 200);
    before.show();
    before.activateWindow();
    const quint32 beforeId = quint32(before.winId());
    ASSERT_TRUE(AppHarness::waitFor([&] { return AppHarness::activeWindow() == beforeId; }));

    ASSERT_TRUE(AppHarness::key("ctrl+shift+2"));
    ASSERT_TRUE(app.waitForOverlay());
    ASSERT_TRUE(AppHarness::key("Escape"));
    ASSERT_TRUE(app.waitForNoOverlay());
    EXPECT_TRUE(AppHarness::waitFor([&] { return AppHarness::activeWindow() == beforeId; }));
    // The hotkey works again at once (its release went to the selector).
    ASSERT_TRUE(AppHarness::key("ctrl+shift+2"));
    ASSERT_TRUE(app.waitForOverlay());
    ASSERT_TRUE(AppHarness::key("Escape"));
    ASSERT_TRUE(app.waitForNoOverlay());
    // Nothing was captured: no history, and the log names no failure.
    ASSERT_TRUE(app.terminate());
    EXPECT_TRUE(app.historyFolders().isEmpty());
    EXPECT_FALSE(app.log().contains("failed"));
}

namespace {

// Two monitors side by side on the one X screen, removed again afterwards.
class SplitMonitors {
public:
    SplitMonitors() {
        const QSize size = QGuiApplication::primaryScreen()->virtualSize();
        half = size.width() / 2;
        ok = AppHarness::xrandr({"--setmonitor", "CORV-A", QString("%1/254x%2/286+0+0").arg(half).arg(size.height()), "screen"}) &&
             AppHarness::xrandr({"--setmonitor", "CORV-B", QString("%1/254x%2/286+%1+0").arg(half).arg(size.height()), "none"});
        ok = ok && AppHarness::waitFor([] { return QGuiApplication::screens().size() == 2; });
    }
    ~SplitMonitors() {
        AppHarness::xrandr({"--delmonitor", "CORV-A"});
        AppHarness::xrandr({"--delmonitor", "CORV-B"});
        AppHarness::waitFor([] { return QGuiApplication::screens().size() == 1; });
    }
    bool ok = false;
    int half = 0;
};

} // namespace

TEST_F(AppX11Test, ScreenHotkeyCapturesTheMonitorUnderThePointer) {
    SplitMonitors monitors;
    ASSERT_TRUE(monitors.ok);
    const QSize size = QGuiApplication::primaryScreen()->virtualSize();
    const auto pattern = showPattern(QRect(0, trayHeight, size.width(), size.height() - trayHeight));
    startApp();
    const QRect right(monitors.half, 0, size.width() - monitors.half, size.height());
    const QImage expected = AppHarness::grabScreen(right);

    ASSERT_TRUE(AppHarness::xdotool({"mousemove", QString::number(right.center().x()), "500"}));
    ASSERT_TRUE(AppHarness::key("ctrl+shift+1"));
    ASSERT_TRUE(AppHarness::waitForClipboard("image/png")) << app.log().toStdString();
    const std::optional<QImage> copied = AppHarness::clipboardImage();
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->size(), right.size());
    const QRect below(0, trayHeight, right.width(), right.height() - trayHeight);
    EXPECT_TRUE(copied->convertToFormat(QImage::Format_ARGB32).copy(below) == expected.copy(below));
}

TEST_F(AppX11Test, SecondLaunchExitsAndTheFirstAnswersReopen) {
    startApp();
    QString secondLog;
    EXPECT_EQ(app.launchAgain(&secondLog), 0) << secondLog.toStdString();
    EXPECT_TRUE(app.waitForLog("Another launch asked to reopen"));
    // The first one keeps running, with its hotkeys.
    EXPECT_TRUE(app.isRunning());
    ASSERT_TRUE(AppHarness::key("ctrl+shift+2"));
    EXPECT_TRUE(app.waitForOverlay());
    AppHarness::key("Escape");
    EXPECT_TRUE(app.waitForNoOverlay());
}

TEST_F(AppX11Test, SigtermRightAfterACaptureLeavesBothFilesComplete) {
    startApp();
    ASSERT_TRUE(AppHarness::key("ctrl+shift+2"));
    ASSERT_TRUE(app.waitForOverlay());
    // Return takes the whole display: the biggest file to write.
    ASSERT_TRUE(AppHarness::key("Return"));
    ASSERT_TRUE(AppHarness::waitFor([&] { return !app.historyFolders().isEmpty(); }, 20000));
    ASSERT_TRUE(app.terminate());
    EXPECT_TRUE(app.exitedNormally());
    EXPECT_EQ(app.exitCode(), 0);
    const QString name = app.historyFolders().value(0);
    expectCompleteEntry(app.historyDirectory() + "/" + name, name);
    QImage image;
    ASSERT_TRUE(image.load(app.historyDirectory() + "/" + name + "/image.png"));
    EXPECT_EQ(image.size(), QGuiApplication::primaryScreen()->size());
}

TEST_F(AppX11Test, CorruptSettingsAndHistoryEntryLoseNothing) {
    // An unreadable settings record beside a user's own hotkey (Ctrl+Shift+3
    // for the screen), and a history entry whose files are both broken.
    QByteArray corrupt;
    {
        SettingsFileStore store(app.configFile());
        corrupt = QByteArray("{\"historyLimit\":1,broken");
        store.setValue(SettingsStore::storageKey, corrupt);
        store.setValue("Hotkeys/captureScreen", QString("{\"carbonKeyCode\":20,\"carbonModifiers\":768}"));
        store.sync();
    }
    const QString bad = app.historyDirectory() + "/0F8E1E5E-8C4B-4C8B-9A59-6C1D1B0D8E11";
    const QByteArray badEntry = "{\"id\": \"0F8E1E5E-8C4B-4C8B-9A59-6C1D1B0D8E11\", \"date\": tru";
    const QByteArray badImage = QByteArray("\x89PNG\r\n\x1a\n truncated", 19);
    ASSERT_TRUE(AppHarness::writeFile(bad + "/entry.json", badEntry));
    ASSERT_TRUE(AppHarness::writeFile(bad + "/image.png", badImage));

    startApp();
    // It works as usual, with the user's hotkey: a capture lands in the
    // history beside the bad entry (a screen capture changes no setting).
    ASSERT_TRUE(AppHarness::key("ctrl+shift+3"));
    ASSERT_TRUE(AppHarness::waitFor([&] { return app.historyFolders().size() == 2; })) << app.log().toStdString();
    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.exitCode(), 0);

    EXPECT_EQ(AppHarness::readFile(bad + "/entry.json"), badEntry);
    EXPECT_EQ(AppHarness::readFile(bad + "/image.png"), badImage);
    SettingsFileStore store(app.configFile());
    EXPECT_EQ(store.value(SettingsStore::storageKey).toByteArray(), corrupt);
    EXPECT_EQ(store.value("Hotkeys/captureScreen").toString(),
              QString("{\"carbonKeyCode\":20,\"carbonModifiers\":768}"));
}

TEST_F(AppX11Test, TrayMenuOpensAndQuitExitsZero) {
    startApp();
    const std::optional<QRect> icon = app.trayIconGeometry();
    ASSERT_TRUE(icon);
    ASSERT_TRUE(app.clickTrayIcon());
    ASSERT_TRUE(AppHarness::waitFor([&] { return app.menuGeometry().has_value(); }));
    // Once the menu answers keys, "Quit Corvilant" is the last item.
    ASSERT_TRUE(app.pressInMenu("Down"));
    const QRect menu = *app.menuGeometry();
    ASSERT_TRUE(AppHarness::xdotool({"mousemove", QString::number(menu.center().x()),
                                     QString::number(menu.bottom() - 12), "click", "1"}));
    ASSERT_TRUE(app.waitForExit());
    EXPECT_TRUE(app.exitedNormally());
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(app.log().contains("Quit"));
}

TEST_F(AppX11Test, CaptureFromTheTrayMenuLeavesTheMenuOut) {
    const QSize size = QGuiApplication::primaryScreen()->size();
    const auto pattern = showPattern(QRect(0, trayHeight, size.width(), size.height() - trayHeight));
    startApp();
    const std::optional<QRect> icon = app.trayIconGeometry();
    ASSERT_TRUE(icon);
    const QImage expected = AppHarness::grabScreen(QRect(QPoint(0, 0), size));
    ASSERT_TRUE(app.clickTrayIcon());
    ASSERT_TRUE(AppHarness::waitFor([&] { return app.menuGeometry().has_value(); }));
    // "Show Corvilant", then "Capture Screen".
    ASSERT_TRUE(app.pressInMenu("Down"));
    ASSERT_TRUE(AppHarness::key("Down"));
    ASSERT_TRUE(AppHarness::key("Return"));
    ASSERT_TRUE(AppHarness::waitForClipboard("image/png")) << app.log().toStdString();
    const std::optional<QImage> copied = AppHarness::clipboardImage();
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->size(), expected.size());
    // Everything from just below the tray (which repaints itself once the menu
    // has uncovered it) down, which is where the menu was.
    const QRect below(0, trayHeight, size.width(), size.height() - trayHeight);
    EXPECT_TRUE(copied->convertToFormat(QImage::Format_ARGB32).copy(below) == expected.copy(below));
}

TEST_F(AppX11Test, InterruptAndHangupQuitCleanlyToo) {
    for (int signal : {SIGINT, SIGHUP}) {
        AppHarness run;
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.waitForReady()) << run.log().toStdString();
        ::kill(pid_t(run.pid()), signal);
        ASSERT_TRUE(run.waitForExit()) << signal;
        EXPECT_TRUE(run.exitedNormally()) << signal;
        EXPECT_EQ(run.exitCode(), 0) << signal;
        EXPECT_TRUE(run.log().contains(QString("Quitting on signal %1").arg(signal))) << run.log().toStdString();
    }
}
