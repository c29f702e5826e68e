// Scrolling capture on an X server without XTEST: the permission check says
// so, and the real app shows its onboarding window instead of starting a
// capture it cannot drive.
#include "Platform/KeyValueStore.h"
#include "Platform/PlatformPermissions.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

// An Xvfb of its own, started with `options`, that writes its display number
// to a file.
class PrivateServer {
public:
    // With sh -c, the first argument after the script becomes $0, here the number file, and the
    // rest become "$@", the extra server options. The shell opens descriptor 3 on that file, and
    // exec replaces the shell with Xvfb, so terminating m_server reaches the server and not a
    // wrapper.
    explicit PrivateServer(const QStringList& options) {
        const QString numberFile = m_dir.filePath("display");
        m_server.start(QStringLiteral("/bin/sh"),
                       QStringList{"-c", "exec Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp \"$@\" 3>\"$0\"",
                                   numberFile} +
                           options);
        // Leaves m_display empty, which the tests detect through display().
        if (!m_server.waitForStarted(5000))
            return;
        (void)QTest::qWaitFor(
            [&] {
                // The file may be missing or still empty on early rounds. An empty one gives ":",
                // of length 1, so the wait goes on until at least one digit follows, as in ":5".
                QFile f(numberFile);
                if (f.open(QIODevice::ReadOnly))
                    m_display = QStringLiteral(":") + QString::fromLatin1(f.readAll()).trimmed();
                return m_display.size() > 1;
            },
            10000);
    }
    ~PrivateServer() {
        m_server.terminate();
        // The server gets five seconds to exit by itself before it is killed. Its process has to
        // be finished before the members, including the directory with its number file, are
        // destroyed.
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    // ":N", or empty when it did not start.
    QString display() const { return m_display.size() > 1 ? m_display : QString(); }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_display;
};

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// xcb_connect returns an object even when the connection fails, so callers check
// xcb_connection_has_error instead of null. That object needs xcb_disconnect too, which the
// deleter covers.
Connection connect(const QString& display) {
    return Connection(xcb_connect(display.toLatin1().constData(), nullptr), &xcb_disconnect);
}

// A window that the process `pid` created (its _NET_WM_PID), or none.
std::optional<xcb_window_t> windowOf(xcb_connection_t* c, qint64 pid) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // 11 is the length of "_NET_WM_PID", as xcb takes no terminated strings. The 0 before it lets
    // the server create the atom if no client has used it yet.
    auto* atomReply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    if (!atomReply)
        return std::nullopt;
    const xcb_atom_t atom = atomReply->atom;
    std::free(atomReply);
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return std::nullopt;
    std::optional<xcb_window_t> found;
    // Points into the tree reply, so the reply is freed only after the loop. Only direct children
    // of the root are examined; a window reparented into a frame would not be found.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        auto* prop = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        // The request asks for one 32-bit unit, so a present property has exactly 4 bytes; a
        // window without it has length 0 and is skipped before the value is read.
        if (prop && xcb_get_property_value_length(prop) == 4 &&
            *static_cast<const quint32*>(xcb_get_property_value(prop)) == quint32(pid))
            found = children[i];
        std::free(prop);
    }
    std::free(tree);
    return found;
}

} // namespace

// Runs the same check against two servers, so a check that always gave one answer would fail one
// of the cases. The first case needs DISPLAY to name a server that has XTEST.
TEST(AccessibilityX11, InputControlNeedsXTest) {
    PrivateServer withoutXTest({"-extension", "XTEST"});
    ASSERT_FALSE(withoutXTest.display().isEmpty()) << "Xvfb did not start";
    const struct {
        const char* name;
        QString display;
        bool offered;
    } cases[] = {
        {"the session's server", qEnvironmentVariable("DISPLAY"), true},
        {"a server without XTEST", withoutXTest.display(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Connection connection = connect(c.display);
        ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
        EXPECT_EQ(X11PlatformPermissions::offersInputControl(connection.get()), c.offered);
    }
}

TEST(AccessibilityX11, ScrollingCaptureWithoutXTestShowsTheOnboarding) {
    PrivateServer server({"-extension", "XTEST"});
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    AppHarness::Options options;
    // Only the app's environment is redirected; the test process keeps its own DISPLAY, so it must
    // name the private server for each connection and tool below.
    options.extra.insert("DISPLAY", server.display());
    AppHarness app(options);
    {
        // Ctrl+Shift+9 for a scrolling capture.
        SettingsFileStore store(app.configFile());
        store.setValue("Hotkeys/captureScrolling", QString("{\"carbonKeyCode\":25,\"carbonModifiers\":768}"));
        // The app is another process, so the hotkey has to be in the file before it starts.
        store.sync();
    }
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog("Ready")) << app.log().toStdString();

    // Without XTEST nothing can press a key there; the hotkey's event is sent
    // to the app instead, as the server delivers a grabbed key.
    const Connection connection = connect(server.display());
    xcb_connection_t* c = connection.get();
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    std::optional<xcb_window_t> window;
    // The window may appear after the "Ready" line, so it is polled for. The lambda stores its
    // find in `window`, which is used as the target of the event.
    ASSERT_TRUE(AppHarness::waitFor([&] { return (window = windowOf(c, app.pid())).has_value(); }));
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0x39 /* XK_9 */);
    // The keycode list ends with a zero entry, so a zero first entry means the layout has no key
    // for 9.
    ASSERT_TRUE(codes && codes[0]);
    xcb_key_press_event_t press{};
    press.response_type = XCB_KEY_PRESS;
    press.detail = codes[0];
    // The root is named as the event window, as for a key grabbed on the root.
    press.root = press.event = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    press.state = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL;
    press.same_screen = 1;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    // An empty mask delivers it to the client that made the window.
    xcb_send_event(c, 0, *window, 0, reinterpret_cast<const char*>(&press));
    // xcb buffers requests; without the flush the event could stay in this process while the test
    // waits for the log line.
    xcb_flush(c);

    ASSERT_TRUE(app.waitForLog("Accessibility is not available")) << app.log().toStdString();
    const auto onboardingShown = [&] {
        QProcess search;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", server.display());
        search.setProcessEnvironment(env);
        search.start("xdotool", {"search", "--onlyvisible", "--name", "^Allow Scrolling Capture$"});
        // xdotool prints the ids of matching windows, so non-empty output means the window is
        // visible. A search that fails or takes over ten seconds counts as not yet shown and is
        // repeated.
        return search.waitForFinished(10000) && !search.readAllStandardOutput().trimmed().isEmpty();
    };
    EXPECT_TRUE(AppHarness::waitFor(onboardingShown)) << app.log().toStdString();
    EXPECT_TRUE(app.isRunning());
    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.exitCode(), 0);
}
