// The application's own windows in the real application, driven from outside
// as a user would: bringing them back from the task bar or another desktop,
// hiding the application, the app-wide keys in each window, and what the
// window manager is told about them.
#include "Platform/KeyValueStore.h"
#include "Platform/Shortcut.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"
#include "Settings/SettingsStore.h"
#include "Support/WindowActivation.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Runs the real application in a child process, sends it keys and window manager requests through
// xdotool, and judges the outcome from properties read over the test's own X connection. A window
// is found by title, process and presence in the window manager's client list, and is then
// followed by its X id. Nearly everything on the desktop happens some time after it was asked for,
// so checks poll with AppHarness::waitFor instead of looking once. A test configures the harness
// first, then starts the application, makes a capture or launches again to bring a window up, and
// only then sends keys to that window.
xcb_connection_t* conn() {
    return X11Connection::connection();
}

xcb_atom_t atom(const char* name) {
    return X11Connection::atom(name);
}

// Decides which window, if any, a screen capture leaves behind: "openEditor" and "pin" give one to
// work on, while "copyImage" fills the history without opening anything.
void afterScreenCapture(AppSettings& s, const QStringList& actions) {
    s.rules.storage.insert(QStringLiteral("afterScreenCapture"), actions);
}

// The length of 256 counts 32-bit units, so up to 1024 bytes of the title are read. The value has
// no terminating zero, which is why its length is passed along.
QString nameOf(quint32 window) {
    auto r = X11Util::get(xcb_get_property_reply, conn(),
                          xcb_get_property(conn(), 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 256));
    // A property that is not set comes back as a reply with format 0, and UTF-8 text has format 8.
    // Both a failed request and an unset title therefore end as an empty string.
    if (!r || r->format != 8)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.get())),
                             xcb_get_property_value_length(r.get()));
}

// Windows of the application the window manager manages (not the tray
// icon), titled exactly `title` and on screen.
QList<quint32> windows(const AppHarness& app, const QString& title) {
    // The client list on the root window holds what the window manager manages. The tray icon
    // belongs to the same process but is not in it, so this list is what keeps it out of the
    // result.
    const QVector<uint32_t> managed = X11Util::cardinals(conn(), X11Connection::rootWindow(),
                                                         atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    // xdotool takes the name as a regular expression, so a title with special characters would
    // need escaping. With --onlyvisible, unmapped windows are left out, which is how a minimised
    // or hidden window drops out of the result.
    const QStringList args{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(app.pid()), QStringLiteral("--name"), "^" + title + "$"};
    QList<quint32> ids;
    // Output without any match still splits into one empty line. That converts to 0, which is no
    // window id and is dropped by the test on id.
    for (const QByteArray& line : AppHarness::output(QStringLiteral("xdotool"), args).split('\n')) {
        const quint32 id = line.trimmed().toUInt();
        // xdotool also matches other names than the title.
        if (id && managed.contains(id) && nameOf(id) == title)
            ids.append(id);
    }
    return ids;
}

// Waits until exactly one window has the title: with two of them the id would be ambiguous, so
// polling goes on. The lambda stores the id, so the result of waitFor is not needed, and a timeout
// shows as an empty optional.
std::optional<quint32> waitForWindow(const AppHarness& app, const QString& title) {
    std::optional<quint32> id;
    AppHarness::waitFor([&] {
        const QList<quint32> found = windows(app, title);
        if (found.size() == 1)
            id = found.front();
        return id.has_value();
    });
    return id;
}

// Holds for a window that is closed and equally for one that is only hidden or minimised. It also
// holds at once if the window never appeared, so callers first find the window and then wait for
// it to go.
bool waitForNoWindow(const AppHarness& app, const QString& title) {
    return AppHarness::waitFor([&] { return windows(app, title).isEmpty(); });
}

// Reads a property as a list of 32-bit values. Callers check the size or search with contains
// before they use an element, so a property that is not there counts as a plain "no".
QVector<uint32_t> property(quint32 window, const char* name, xcb_atom_t type = XCB_ATOM_ANY) {
    return X11Util::cardinals(conn(), window, atom(name), type);
}

// The window manager sets the hidden state on windows it has minimised. A window that has no state
// property counts as not minimised.
bool minimised(quint32 window) {
    return property(window, "_NET_WM_STATE", XCB_ATOM_ATOM).contains(atom("_NET_WM_STATE_HIDDEN"));
}

// Desktops are numbered from 0, and 0xFFFFFFFF stands for a window shown on all of them. A window
// on desktop 2 while 0 is current gives false. If either property cannot be read as a single value
// the answer is false too.
bool onCurrentDesktop(quint32 window) {
    const QVector<uint32_t> desktop = property(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
    const QVector<uint32_t> current =
        X11Util::cardinals(conn(), X11Connection::rootWindow(), atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    return desktop.size() == 1 && current.size() == 1 && (desktop[0] == current[0] || desktop[0] == 0xFFFFFFFF);
}

// On screen, neither minimised nor elsewhere, and the active window.
bool inFront(const AppHarness& app, const QString& title, quint32 window) {
    return windows(app, title).contains(window) && !minimised(window) && onCurrentDesktop(window) &&
           AppHarness::activeWindow() == window;
}

// The application's drawing at that size.
QImage appIcon(QSize size) {
    // Drawn from the source tree's SVG at exactly the requested size, so the comparison with a
    // window's icon needs no scaling of its own.
    QSvgRenderer svg(QStringLiteral(TEST_SOURCE_DIR "/../data/org.corvilant.Corvilant.svg"));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    // Painting has to end before the image is converted. The conversion then takes the alpha back
    // out of the colours, giving the same format the window's icon is loaded into.
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Per channel, over every pixel.
double meanDifference(const QImage& a, const QImage& b) {
    // 255 is the largest mean the sum below can reach, so images of different size fail any
    // sensible limit, and b is never read outside its bounds.
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    // Four channels per pixel go into the mean. Two images of 2 by 1 pixels that differ by 32 in
    // one red value give 32 / (4 * 2 * 1) = 4. The area is a divisor, so the images must not be
    // empty.
    return sum / (4.0 * a.width() * a.height());
}

// With --sync xdotool returns only after the window has become active, but another window can
// still take over right afterwards. keyIn covers that case.
bool activate(quint32 window) {
    return AppHarness::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
}

// A key pressed in one of our windows, once the window manager has made it
// active and it stayed so (a window just shown asks once more to be active).
bool keyIn(quint32 window, const QString& keys) {
    // A failed activation, or a window that loses its place during the wait, costs one of five
    // attempts. The key itself is sent once only, and its result is returned without another try.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!activate(window) || !AppHarness::waitFor([&] { return AppHarness::activeWindow() == window; }, 3000))
            continue;
        // Waits out the repeated activation request of a window just shown. Without the second
        // look at the active window, the key could land in whichever window asked last.
        QTest::qWait(3 * WindowActivation::retryMs);
        if (AppHarness::activeWindow() == window)
            return AppHarness::key(keys);
    }
    return false;
}

// Titles are compared exactly, so these must match what the application shows. The Settings window
// is recognised by the title "General".
const QString editorTitle = QStringLiteral("Corvilant");
const QString settingsTitle = QStringLiteral("General");
const QString historyTitle = QStringLiteral("History");
const QString pinTitle = QStringLiteral("Pin");
const QString onboardingTitle = QStringLiteral("Welcome to Corvilant");

// The shortcuts handed to the application. The tests press them as "ctrl+shift+h" and
// "ctrl+alt+s", so those strings have to change along with these values.
const Shortcut historyKey = *Shortcut::fromQt(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
const Shortcut showAppKey = *Shortcut::fromQt(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);

class WindowsAppX11Test : public ::testing::Test {
protected:
    // The ASSERT macros return from the function they stand in, which is why this returns void. A
    // test that needs its own settings calls configure before it.
    void startApp(AppHarness& harness) {
        ASSERT_TRUE(harness.start());
        ASSERT_TRUE(harness.waitForReady()) << harness.log().toStdString();
    }
    // entries is the total number of history folders expected afterwards, not the number added.
    // The first capture passes 1 and the second 2. Where pruning keeps the total unchanged, the
    // count says nothing about whether the capture has finished.
    bool captureScreen(AppHarness& harness, int entries) {
        return AppHarness::key(QStringLiteral("ctrl+shift+1")) &&
               AppHarness::waitFor([&] { return harness.historyFolders().size() == entries; });
    }
};

} // namespace

// Each row puts a window away in one way and brings it back in another, then expects the same X id
// in front. A newly made window with the same title would not pass.
TEST_F(WindowsAppX11Test, AWindowBroughtForwardLeavesTheTaskBarAndOtherDesktops) {
    AppHarness app;
    app.configure([](AppSettings& s) { afterScreenCapture(s, {QStringLiteral("openEditor")}); },
              {{QStringLiteral("showHistory"), historyKey}, {QStringLiteral("showApp"), showAppKey}});
    startApp(app);
    ASSERT_TRUE(captureScreen(app, 1));
    const std::optional<quint32> editor = waitForWindow(app, editorTitle);
    ASSERT_TRUE(editor) << app.log().toStdString();

    const auto minimise = [](quint32 window) {
        return AppHarness::xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), QString::number(window)});
    };
    // The desktop index counts from 0, so "2" is the third desktop. The session therefore needs at
    // least three and must not be on that one when the test runs.
    const auto toOtherDesktop = [](quint32 window) {
        return AppHarness::xdotool({QStringLiteral("set_desktop_for_window"), QString::number(window), QStringLiteral("2")});
    };
    struct Case {
        const char* what;
        std::function<bool(quint32)> putAway;
        std::function<bool()> bringBack;
    };
    // Runs the rows in order on one window. A row starts from where the one before left the
    // window, so the order of the rows is part of the test.
    const auto check = [&](const QString& title, quint32 window, const QList<Case>& cases) {
        // A row that fails ends only itself: the next one still runs.
        const auto row = [&](const Case& c) {
            SCOPED_TRACE(c.what);
            // Once its own second activation request is behind it.
            AppHarness::waitFor([&] { return AppHarness::activeWindow() == window; }, 3000);
            // A late activation request, arriving after the window was put away, could bring it
            // back by itself. The row would then pass without bringBack having done anything.
            QTest::qWait(3 * WindowActivation::retryMs);
            ASSERT_TRUE(c.putAway(window));
            // The window has to be seen gone first; otherwise the check for it being in front
            // could succeed on its old state.
            ASSERT_TRUE(AppHarness::waitFor([&] { return !windows(app, title).contains(window); }));
            ASSERT_TRUE(c.bringBack());
            // The window manager maps, moves and activates in separate steps, so all four
            // conditions of inFront are polled together until they hold at the same moment.
            EXPECT_TRUE(AppHarness::waitFor([&] { return inFront(app, title, window); }))
                << "minimised " << minimised(window) << ", on this desktop " << onCurrentDesktop(window);
        };
        for (const Case& c : cases)
            row(c);
    };
    // The editor alone first: a second launch answers only when nothing is in sight.
    check(editorTitle, *editor,
          {{"a new capture opening the editor", minimise, [] { return AppHarness::key(QStringLiteral("ctrl+shift+1")); }},
           {"a second launch", minimise, [&] { return app.launchAgain() == 0; }},
           {"Show Corvilant", toOtherDesktop, [] { return AppHarness::key(QStringLiteral("ctrl+alt+s")); }}});

    // From here on the editor is in sight as well, so the history rows use the hotkey alone and no
    // second launch.
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+h")));
    const std::optional<quint32> history = waitForWindow(app, historyTitle);
    ASSERT_TRUE(history) << app.log().toStdString();
    const auto historyKeyPressed = [] { return AppHarness::key(QStringLiteral("ctrl+shift+h")); };
    check(historyTitle, *history,
          {{"the History hotkey", minimise, historyKeyPressed}, {"the History hotkey", toOtherDesktop, historyKeyPressed}});
}

// A pin the window manager minimised comes back with the application, along
// with the window showing it brings forward.
TEST_F(WindowsAppX11Test, AMinimisedPinComesBackWithTheApplication) {
    AppHarness app;
    app.configure([](AppSettings& s) { afterScreenCapture(s, {QStringLiteral("pin")}); },
                  {{QStringLiteral("showApp"), showAppKey}});
    startApp(app);
    ASSERT_TRUE(captureScreen(app, 1));
    const std::optional<quint32> pin = waitForWindow(app, pinTitle);
    ASSERT_TRUE(pin) << app.log().toStdString();

    // Goes through the real menu: click the icon, wait until the menu has a geometry, move down to
    // the first item and confirm. The && chain stops at the first step that fails.
    const auto trayItem = [&] {
        // "Show Corvilant" is the menu's first item.
        return app.clickTrayIcon() && AppHarness::waitFor([&] { return app.menuGeometry().has_value(); }) &&
               app.pressInMenu(QStringLiteral("Down")) && AppHarness::key(QStringLiteral("Return"));
    };
    // A second launch first: it answers only while nothing else is in sight.
    const QList<QPair<const char*, std::function<bool()>>> ways{
        {"a second launch", [&] { return app.launchAgain() == 0; }},
        {"Show Corvilant", [] { return AppHarness::key(QStringLiteral("ctrl+alt+s")); }},
        {"the tray menu's Show Corvilant", trayItem},
    };
    // The pin is minimised anew for each way, while the editor opened by the first way stays open
    // for the later ones.
    for (const auto& [what, bringBack] : ways) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(AppHarness::xdotool(
            {QStringLiteral("windowminimize"), QStringLiteral("--sync"), QString::number(*pin)}));
        ASSERT_TRUE(AppHarness::waitFor([&] { return !windows(app, pinTitle).contains(*pin); }));
        // Being off screen could also mean closed or hidden. This makes sure that the pin really
        // is in the minimised state the test is about.
        ASSERT_TRUE(minimised(*pin));
        ASSERT_TRUE(bringBack());
        // inFront would be the wrong check here, because it also wants the window to be active,
        // and the active window is expected to be the editor.
        EXPECT_TRUE(AppHarness::waitFor([&] {
            return windows(app, pinTitle).contains(*pin) && !minimised(*pin);
        })) << "minimised "
            << minimised(*pin) << "\n"
            << app.log().toStdString();
        // The newest capture in the editor, in front of everything but the pin.
        const std::optional<quint32> editor = waitForWindow(app, editorTitle);
        ASSERT_TRUE(editor) << app.log().toStdString();
        EXPECT_TRUE(AppHarness::waitFor([&] { return AppHarness::activeWindow() == *editor; }));
    }
}

// Brings up four kinds of window at once, hides them with one key and expects each to return once.
// It repeats this for both ways back within the same run of the application.
TEST_F(WindowsAppX11Test, HideTakesEveryWindowAwayAndTheyAllComeBack) {
    AppHarness app;
    app.configure(
              [](AppSettings& s) { afterScreenCapture(s, {QStringLiteral("openEditor"), QStringLiteral("pin")}); },
              {{QStringLiteral("showHistory"), historyKey}, {QStringLiteral("showApp"), showAppKey}});
    startApp(app);
    ASSERT_TRUE(captureScreen(app, 1));
    const std::optional<quint32> editor = waitForWindow(app, editorTitle);
    ASSERT_TRUE(editor) << app.log().toStdString();
    ASSERT_TRUE(waitForWindow(app, pinTitle));
    // ctrl+comma goes to the focused window, so it needs keyIn. The history key further down is a
    // hotkey that works whatever is active and can be pressed directly.
    ASSERT_TRUE(keyIn(*editor, QStringLiteral("ctrl+comma")));
    ASSERT_TRUE(waitForWindow(app, settingsTitle));
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+h")));
    ASSERT_TRUE(waitForWindow(app, historyTitle));
    const QStringList ours{editorTitle, pinTitle, settingsTitle, historyTitle};
    // Exactly one window per title is wanted, so a way back that opens a second copy next to the
    // hidden one fails as well.
    const auto allShown = [&] {
        for (const QString& title : ours) {
            if (windows(app, title).size() != 1)
                return false;
        }
        return true;
    };
    const auto noneShown = [&] {
        for (const QString& title : ours) {
            if (!windows(app, title).isEmpty())
                return false;
        }
        return true;
    };

    // Ctrl+H in the editor, then each way back.
    const QList<QPair<const char*, std::function<bool()>>> ways{
        {"a second launch", [&] { return app.launchAgain() == 0; }},
        {"Show Corvilant", [&] { return AppHarness::key(QStringLiteral("ctrl+alt+s")); }},
    };
    // The editor's id was read before the first row and is used again in the second, so the editor
    // has to keep its X window through hiding and showing.
    const auto row = [&](const char* what, const std::function<bool()>& bringBack) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(keyIn(*editor, QStringLiteral("ctrl+h")));
        EXPECT_TRUE(AppHarness::waitFor(noneShown)) << app.log().toStdString();
        // The tray icon stays.
        EXPECT_TRUE(app.trayIconGeometry());
        ASSERT_TRUE(bringBack());
        EXPECT_TRUE(AppHarness::waitFor(allShown)) << app.log().toStdString();
    };
    for (const auto& [what, bringBack] : ways)
        row(what, bringBack);
    EXPECT_TRUE(app.isRunning());
}

// Every case gets a fresh application because it ends by quitting it. In between, the same window
// receives Settings, Previous Image, possibly Close, and finally Quit.
TEST_F(WindowsAppX11Test, AppWideKeysWorkInEveryWindow) {
    struct Case {
        const char* what;
        QString title;
        QStringList afterCapture;
        std::function<bool(AppHarness&)> open;
        bool closesOnCtrlW;
    };
    // Each opens its window with one capture in the history.
    const auto capture = [](AppHarness& app) {
        return AppHarness::key(QStringLiteral("ctrl+shift+1")) &&
               AppHarness::waitFor([&] { return app.historyFolders().size() == 1; });
    };
    // "copyImage" keeps the capture from opening a window of its own. For Settings the second
    // launch has to come before the capture, since it needs an empty history, yet Previous Image
    // later needs an entry to show.
    const QList<Case> cases{
        {"History", historyTitle, {QStringLiteral("copyImage")},
         [&](AppHarness& app) { return capture(app) && AppHarness::key(QStringLiteral("ctrl+shift+h")); }, true},
        // With nothing in the history, a second launch shows Settings.
        {"Settings", settingsTitle, {QStringLiteral("copyImage")},
         [&](AppHarness& app) { return app.launchAgain() == 0 && capture(app); }, true},
        {"a pin", pinTitle, {QStringLiteral("pin")}, capture, false},
    };
    const auto row = [&](const Case& c) {
        SCOPED_TRACE(c.what);
        AppHarness app;
        app.configure([&](AppSettings& s) { afterScreenCapture(s, c.afterCapture); },
                  {{QStringLiteral("showHistory"), historyKey}});
        startApp(app);
        ASSERT_TRUE(c.open(app));
        std::optional<quint32> window = waitForWindow(app, c.title);
        ASSERT_TRUE(window) << app.log().toStdString();

        // Settings…, unless this is it.
        if (c.title != settingsTitle) {
            // Settings then takes the focus. The next keyIn activates the window under test again,
            // so each key is tried in that window and not in the one just opened.
            ASSERT_TRUE(keyIn(*window, QStringLiteral("ctrl+comma")));
            EXPECT_TRUE(waitForWindow(app, settingsTitle)) << app.log().toStdString();
        }
        // Previous Image: the newest capture in the editor.
        ASSERT_TRUE(keyIn(*window, QStringLiteral("ctrl+bracketleft")));
        EXPECT_TRUE(waitForWindow(app, editorTitle)) << app.log().toStdString();
        if (c.closesOnCtrlW) {
            ASSERT_TRUE(keyIn(*window, QStringLiteral("ctrl+w")));
            EXPECT_TRUE(waitForNoWindow(app, c.title));
            // From the editor again, so the last key has a window to go to.
            const std::optional<quint32> editor = waitForWindow(app, editorTitle);
            ASSERT_TRUE(editor);
            ASSERT_TRUE(keyIn(*editor, c.title == settingsTitle ? QStringLiteral("ctrl+comma")
                                                                : QStringLiteral("ctrl+shift+h")));
            // The reopened window may have a new X id, so it is looked up again before Quit is
            // sent to it.
            window = waitForWindow(app, c.title);
            ASSERT_TRUE(window);
        }
        // The exit code is checked as well as the exit, so a crash on the way out does not pass
        // for a normal quit.
        ASSERT_TRUE(keyIn(*window, QStringLiteral("ctrl+q")));
        EXPECT_TRUE(app.waitForExit(10000)) << app.log().toStdString();
        EXPECT_EQ(app.exitCode(), 0);
    };
    for (const Case& c : cases)
        row(c);
}

// Hide from each of the windows that do not show the menu bar: the window
// goes (with the others), the tray icon stays, and a second launch brings
// the window back.
TEST_F(WindowsAppX11Test, CtrlHHidesTheApplicationFromEveryWindow) {
    struct Case {
        const char* what;
        QString title;
        QStringList afterCapture;
        std::function<bool(AppHarness&)> open;
        QProcessEnvironment environment;
    };
    const auto capture = [](AppHarness& app) {
        return AppHarness::key(QStringLiteral("ctrl+shift+1")) &&
               AppHarness::waitFor([&] { return app.historyFolders().size() == 1; });
    };
    // Changes only what the application believes about its session, which makes it show the
    // onboarding window. Its windows are still X windows, so xdotool can find and drive them.
    QProcessEnvironment wayland;
    wayland.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // With nothing in the history, a second launch shows Settings.
    const auto launchAgain = [](AppHarness& app) { return app.launchAgain() == 0; };
    const auto history = [&](AppHarness& app) {
        return capture(app) && AppHarness::key(QStringLiteral("ctrl+shift+h"));
    };
    // Shown at start where capture is not possible.
    const auto onboarding = [](AppHarness&) { return true; };
    const QList<Case> cases{
        {"Settings", settingsTitle, {QStringLiteral("copyImage")}, launchAgain, {}},
        {"History", historyTitle, {QStringLiteral("copyImage")}, history, {}},
        {"a pin", pinTitle, {QStringLiteral("pin")}, capture, {}},
        {"the onboarding window", onboardingTitle, {}, onboarding, wayland},
    };
    // The assertions stand directly in the test body here, so one that fails ends the whole test
    // and the remaining cases do not run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppHarness app(AppHarness::Options{{}, {}, c.environment, {}});
        app.configure([&](AppSettings& s) { afterScreenCapture(s, c.afterCapture); },
                      {{QStringLiteral("showHistory"), historyKey}});
        startApp(app);
        ASSERT_TRUE(c.open(app));
        const std::optional<quint32> window = waitForWindow(app, c.title);
        ASSERT_TRUE(window) << app.log().toStdString();

        ASSERT_TRUE(keyIn(*window, QStringLiteral("ctrl+h")));
        EXPECT_TRUE(waitForNoWindow(app, c.title)) << app.log().toStdString();
        EXPECT_TRUE(app.trayIconGeometry());
        EXPECT_TRUE(app.isRunning());
        // The second process is expected to end with 0 while the first keeps running. The window
        // is then looked for by title, so its X id may differ from the one before.
        ASSERT_EQ(app.launchAgain(), 0);
        EXPECT_TRUE(waitForWindow(app, c.title)) << app.log().toStdString();
    }
}

// Closing the only window must not end the application, hence the last check. No configure is
// needed, because the onboarding window appears by itself at start.
TEST_F(WindowsAppX11Test, CtrlWClosesTheOnboardingWindowToo) {
    QProcessEnvironment wayland;
    wayland.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    AppHarness app(AppHarness::Options{{}, {}, wayland, {}});
    startApp(app);
    const std::optional<quint32> window = waitForWindow(app, onboardingTitle);
    ASSERT_TRUE(window) << app.log().toStdString();
    ASSERT_TRUE(keyIn(*window, QStringLiteral("ctrl+w")));
    EXPECT_TRUE(waitForNoWindow(app, onboardingTitle));
    EXPECT_TRUE(app.isRunning());
}

TEST_F(WindowsAppX11Test, FixedSizeWindowsOfferNoMaximiseOrResizeAndCarryTheIcon) {
    struct Case {
        const char* what;
        QString title;
        QProcessEnvironment environment;
        bool launchAgain;
    };
    QProcessEnvironment wayland;
    wayland.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // At 2x the window's height is cut to the screen and the sizes are scaled.
    QProcessEnvironment scaled;
    scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    // Starts as a copy of the other environment, so this case has both the session type and the
    // scale factor.
    QProcessEnvironment scaledWayland = wayland;
    scaledWayland.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    const QList<Case> cases{
        {"Settings", settingsTitle, {}, true},
        {"the onboarding window", onboardingTitle, wayland, false},
        {"Settings at 2x", settingsTitle, scaled, true},
        {"the onboarding window at 2x", onboardingTitle, scaledWayland, false},
    };
    const auto row = [&](const Case& c) {
        SCOPED_TRACE(c.what);
        AppHarness app(AppHarness::Options{{}, {}, c.environment, {}});
        startApp(app);
        // Settings needs a second launch with an empty history to appear, while the onboarding
        // window is already there after the start.
        if (c.launchAgain) {
            ASSERT_EQ(app.launchAgain(), 0);
        }
        const std::optional<quint32> window = waitForWindow(app, c.title);
        ASSERT_TRUE(window) << app.log().toStdString();

        // WM_SIZE_HINTS: flags, x, y, width, height, min width/height, max width/height.
        const QVector<uint32_t> hints = property(*window, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS);
        // The last element used below is number 8, so nine values are the minimum.
        ASSERT_GE(hints.size(), 9);
        // Bits 16 and 32 say that the minimum and the maximum size are filled in; both together
        // make 48. Without them the window manager ignores those fields, and equal numbers would
        // prove nothing.
        EXPECT_TRUE((hints[0] & 16) && (hints[0] & 32)) << "flags " << hints[0];
        // Elements 5 and 7 are the minimum and maximum width, 6 and 8 the heights. Equal pairs
        // leave no room for resizing.
        EXPECT_EQ(hints[5], hints[7]);
        EXPECT_EQ(hints[6], hints[8]);
        QVector<uint32_t> actions;
        // The window manager writes this list some time after the window appears. Waiting for the
        // close action shows that the list has been filled, so that the absence of the other
        // actions below means something.
        ASSERT_TRUE(AppHarness::waitFor([&] {
            actions = property(*window, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM);
            return actions.contains(atom("_NET_WM_ACTION_CLOSE"));
        }));
        for (const char* name : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
            EXPECT_FALSE(actions.contains(atom(name))) << name;
        // The application's own icon, not the desktop's default one.
        const QVector<uint32_t> icon = property(*window, "_NET_WM_ICON", XCB_ATOM_CARDINAL);
        // The property holds width, height and then one value per pixel, possibly followed by
        // further sizes. A 64 by 64 icon needs at least 2 + 4096 = 4098 values. Only the first
        // icon is looked at.
        ASSERT_GE(icon.size(), 2);
        const int w = int(icon[0]), h = int(icon[1]);
        ASSERT_TRUE(w > 0 && h > 0 && icon.size() >= 2 + w * h) << w << "x" << h;
        QImage shown(w, h, QImage::Format_ARGB32);
        // Works as one block because each pixel of this format is one 32-bit ARGB value and its
        // rows have no padding.
        std::memcpy(shown.bits(), icon.constData() + 2, size_t(w) * size_t(h) * 4);
        // The limit is about 3 percent of the full range, leaving room for small differences in
        // drawing and scaling but not for another picture.
        EXPECT_LT(meanDifference(shown, appIcon(QSize(w, h))), 8.0);
    };
    for (const Case& c : cases)
        row(c);
}

TEST_F(WindowsAppX11Test, TheEntryInTheEditorOutlivesPruningUntilTheEditorLetsItGo) {
    AppHarness app;
    app.configure([](AppSettings& s) {
        // With a limit of 2 the third capture is the first that has something to prune.
        // "copyImage" keeps the editor closed until the test opens it.
        s.historyLimit = 2;
        afterScreenCapture(s, {QStringLiteral("copyImage")});
    });
    startApp(app);
    ASSERT_TRUE(captureScreen(app, 1));
    const QString oldest = app.historyFolders().value(0);
    ASSERT_TRUE(captureScreen(app, 2));
    // Finds the second entry by taking the known one out of the list, so nothing depends on the
    // order in which the folders are returned.
    QStringList later = app.historyFolders();
    later.removeAll(oldest);
    const QString second = later.value(0);
    // The newest in the editor, then Previous Image: the oldest.
    ASSERT_EQ(app.launchAgain(), 0);
    const std::optional<quint32> editor = waitForWindow(app, editorTitle);
    ASSERT_TRUE(editor) << app.log().toStdString();
    ASSERT_TRUE(keyIn(*editor, QStringLiteral("ctrl+bracketleft")));

    // A third capture (its key reaches the app after the last one) leaves the
    // open entry on disk; a fourth prunes the second instead, and once that
    // is gone from disk, so would be whatever the third had pruned.
    ASSERT_TRUE(captureScreen(app, 3)) << app.historyFolders().join(' ').toStdString();
    // captureScreen cannot be used here, because the total does not change: oldest, second and
    // third before, oldest, third and fourth after. The disappearance of the second is the sign to
    // wait for.
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+1")));
    ASSERT_TRUE(AppHarness::waitFor([&] { return !app.historyFolders().contains(second); }))
        << app.historyFolders().join(' ').toStdString();
    EXPECT_TRUE(app.historyFolders().contains(oldest));
    // The folder alone could remain with its contents gone, so the image inside is checked too.
    EXPECT_TRUE(QFile::exists(app.historyDirectory() + "/" + oldest + "/image.png"));

    // Closed, it goes with the next capture.
    ASSERT_TRUE(keyIn(*editor, QStringLiteral("ctrl+w")));
    ASSERT_TRUE(waitForNoWindow(app, editorTitle));
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+1")));
    // The fifth capture leaves the fourth and itself. The third goes by the ordinary limit, and
    // the oldest goes because the editor no longer holds it.
    EXPECT_TRUE(AppHarness::waitFor([&] {
        const QStringList folders = app.historyFolders();
        return folders.size() == 2 && !folders.contains(oldest);
    })) << app.historyFolders().join(' ').toStdString();
}
