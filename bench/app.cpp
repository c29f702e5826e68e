// The running app as a user meets it, timed and weighed from outside:
//   tray_icon_shown_ms           exec until the icon is docked in the tray (median of 5 starts)
//   hotkey_to_overlay_first_ms   Ctrl+Shift+2 sent until the overlay's pixels are on screen, first press
//   hotkey_to_overlay_ms         the same, median of later presses
//   capture_to_history_png_ms    Return in the selector (whole display) until image.png is on disk
//   scrot_4k_ms                  scrot writing a PNG of the same screen, for scale
//   capture_to_disk_over_scrot_ratio
//   idle_rss_4k_mb, prewarmed_overlay_4k_mb, idle_rss_1080p_mb (5 s after start)
//   rss_after_10_captures_4k_mb  5 s after ten whole-screen captures through the hotkey
// Runs itself inside private X sessions (scripts/with-x11) of 3840×2160 and
// 1920×1080, with a tray.
#include "Platform/X11Connection.h"
#include "support/BenchUtil.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

// Runs the real app as a child process and measures it from outside, by faking keys and watching
// windows, screen pixels and files. Without the size variable, main() only starts this program
// again, once for each screen size; with it, the process measures for that one size. measure4k()
// uses short-lived App objects for the start and idle memory figures, then keeps one app running
// through the overlay, capture and memory figures. Each app must have its tray icon docked before
// anything else is asked of it, and the pointer must be in place before the first hotkey, as the
// probed strip lies on its row.
const char* const kSizeVariable = "CORVILANT_BENCH_APP_SIZE";

// The app is found from this executable's own location with links resolved, not from the working
// directory: a bench at /b/bench/app gives /b/bench/../corvilant.
QString corvilant() {
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
        .absoluteDir()
        .absoluteFilePath(QStringLiteral("../corvilant"));
}

// Works on a copy because sorting reorders it. An even count gives the upper of the two middle
// values: ten times give index 5, the sixth smallest. No times give -1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// One app in a fresh home.
class App {
public:
    // Only prepares folders and environment; nothing runs until start(), so a caller can start its
    // clock right before the launch.
    explicit App(bool prewarm = true) {
        m_home = m_dir.filePath(QStringLiteral("home"));
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // A runtime folder is meant to be open to its owner alone, and Qt warns about one with
        // wider rights.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The system environment is the base, so the DISPLAY of the private X session carries
        // over. The folders set below all lie in m_dir, which keeps two apps running at the same
        // time apart.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // CORVILANT_BENCH_APP_LOG=FILE keeps the apps' logs, with times.
        if (qEnvironmentVariableIsSet("CORVILANT_BENCH_APP_LOG"))
            env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                       QStringLiteral("%{time hh:mm:ss.zzz} %{category} %{message}"));
        else
            env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("corvilant.*.info=false"));
        if (!prewarm)
            env.insert(QStringLiteral("CORVILANT_NO_PREWARM"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        // Output goes to a file or the null device rather than a pipe, so this process has nothing
        // to drain while it measures.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // Append lets the several apps of one run add to the same log, where opening it afresh
        // would drop what the earlier ones wrote.
        m_process.setStandardErrorFile(qEnvironmentVariable("CORVILANT_BENCH_APP_LOG", QProcess::nullDevice()),
                                       QIODevice::Append);
    }
    // The body runs before the members are destroyed, so the app is stopped before m_dir deletes
    // its home. SIGTERM leaves it up to 20 s to quit by itself, then it is killed; the last wait
    // returns at once if it has already ended.
    ~App() {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGTERM);
            if (!m_process.waitForFinished(20000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    void start() { m_process.start(corvilant(), {}); }
    qint64 pid() const { return m_process.processId(); }
    // Follows from the XDG_DATA_HOME set in the constructor, so measure4k() sees only the captures
    // of this one app.
    QString history() const { return m_home + QStringLiteral("/.local/share/Corvilant/History"); }
    // Reads the resident size from the kernel's status file, which gives it in kB: "VmRSS: 204800
    // kB" becomes "204800", then 200 MB. Returns -1 if the file can't be opened or has no such
    // line, as when the process has ended.
    double rssMb() const {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
        return -1;
    }

private:
    // Declared first, so it exists before the paths made from it and is removed after m_process is
    // gone.
    QTemporaryDir m_dir;
    QString m_home;
    QProcess m_process;
};

// Asks for one 32-bit unit. A missing property comes back with format 0, and a window destroyed
// meanwhile gives no reply; both end as an empty value. The reply is the caller's to free, and the
// number is copied out before that.
std::optional<quint32> cardinal(xcb_connection_t* c, quint32 window, xcb_atom_t property) {
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<quint32> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<quint32*>(xcb_get_property_value(reply));
    free(reply);
    return value;
}

// The app's icon window is docked: a viewable window of its pid inside
// another window than the root.
bool trayIconDocked(qint64 pid) {
    // Walks the window tree breadth first from the root, with a round trip to the server for each
    // window. Every entry carries its parent, as the parent decides whether a window counts as
    // docked.
    xcb_connection_t* c = X11Connection::connection();
    const xcb_window_t root = X11Connection::rootWindow();
    const xcb_atom_t pidAtom = X11Connection::atom("_NET_WM_PID");
    QList<QPair<xcb_window_t, xcb_window_t>> pending{{root, 0}};
    while (!pending.isEmpty()) {
        const auto [window, parent] = pending.takeFirst();
        // A window may vanish between being listed and being asked for its children; it then gives
        // no reply and the walk goes on with the rest.
        if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                pending.append({children[i], window});
            free(tree);
        }
        // A child of the root is an ordinary top-level window or an icon not yet docked, so it
        // doesn't count, but its children are already queued above. A window without the pid
        // property compares unequal to any pid and is skipped too.
        if (window == root || parent == root || cardinal(c, window, pidAtom) != quint32(pid))
            continue;
        // Viewable means that the window and all its ancestors are mapped; an icon that is
        // embedded but still hidden doesn't stop the clock.
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (viewable)
            return true;
    }
    return false;
}

// A strip of the root's pixels, the padding byte left out.
QByteArray rootStrip(const QRect& r) {
    // Reading the root includes the windows lying over it, so the strip shows what is on screen at
    // that place, whichever process drew it.
    xcb_connection_t* c = X11Connection::connection();
    auto* reply = xcb_get_image_reply(c,
                                      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, X11Connection::rootWindow(),
                                                    int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                                                    uint16_t(r.height()), 0x00ffffff),
                                      nullptr);
    QByteArray value;
    // The bytes are copied, since they belong to the reply freed below.
    if (reply)
        value = QByteArray(reinterpret_cast<const char*>(xcb_get_image_data(reply)), xcb_get_image_data_length(reply));
    free(reply);
    return value;
}

void warpPointer(QPoint p) {
    xcb_connection_t* c = X11Connection::connection();
    // With no source window the move is unconditional, and the target is relative to the root, so
    // p is in screen pixels. No reply is awaited, hence the flush: the request could otherwise
    // stay in the buffer.
    xcb_warp_pointer(c, XCB_NONE, X11Connection::rootWindow(), 0, 0, 0, 0, int16_t(p.x()), int16_t(p.y()));
    xcb_flush(c);
}

// Fakes keys through the XTEST extension, so they reach the app through the server like those of a
// real keyboard, global hotkeys included. It holds the keysym table for its lifetime and frees it
// at the end.
class Keyboard {
public:
    Keyboard() : m_symbols(xcb_key_symbols_alloc(X11Connection::connection())) {}
    ~Keyboard() { xcb_key_symbols_free(m_symbols); }
    // Keys go down in the order given and up in reverse: Ctrl, Shift, 2 down, then 2, Shift, Ctrl
    // up. The modifiers must therefore come first in the list to be held when the last key goes
    // down.
    void press(std::initializer_list<xcb_keysym_t> keys) {
        xcb_connection_t* c = X11Connection::connection();
        for (xcb_keysym_t k : keys)
            send(c, XCB_KEY_PRESS, k);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            send(c, XCB_KEY_RELEASE, *it);
        // Sends the whole chord at once; hotkeyToOverlay() has its clock running and counts on the
        // keys leaving now.
        xcb_flush(c);
    }

private:
    // The server takes keycodes, so the keysym is looked up in the current layout and the first
    // keycode is used. A keysym that no key carries is skipped without an error, and the wait that
    // follows then runs into its timeout.
    void send(xcb_connection_t* c, uint8_t type, xcb_keysym_t keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        if (codes && codes[0] != XCB_NO_SYMBOL)
            xcb_test_fake_input(c, type, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        free(codes);
    }
    xcb_key_symbols_t* m_symbols;
};

// The condition is checked before the deadline, so even an expired deadline gets one check. The
// 500 µs pause and the cost of the condition itself bound how finely a caller can time; pumpEvents
// also serves this process's own Qt events between checks.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs, bool pumpEvents = false) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        if (pumpEvents)
            QCoreApplication::processEvents();
        QThread::usleep(500);
    }
    return true;
}

// Gives the app, which is another process, time to come to rest, while this process goes on
// serving its own events.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// The selector's guides cross the pointer: a strip along the pointer's row
// changes when the overlay is on screen.
const QPoint kPointer(1000, 700);
// One row high, at the y of kPointer, and from x 200 to 599, so it ends 400 pixels left of the
// pointer.
const QRect kProbe(200, 700, 400, 1);

// Ctrl+Shift+2 until the overlay's pixels are on screen.
double hotkeyToOverlay(Keyboard& keys) {
    // Read before the clock starts and before the keys go out: it is the picture that later reads
    // are compared with, and its own cost stays out of the figure.
    const QByteArray before = rootStrip(kProbe);
    QElapsedTimer t;
    t.start();
    keys.press({XK_Control_L, XK_Shift_L, XK_2});
    // Any change in the strip counts as the overlay, so the screen must be at rest when this is
    // called. Each check is a full read of the strip; after 10 s without a change the result is
    // -1.
    if (!waitUntil([&] { return rootStrip(kProbe) != before; }, 10000))
        return -1;
    return t.nsecsElapsed() / 1e6;
}

// The process id is checked first because it is 0 for a process that isn't running, and the window
// walk would then look for the wrong owner.
bool trayShown(App& app) {
    if (waitUntil([&] { return app.pid() > 0 && trayIconDocked(app.pid()); }, 20000))
        return true;
    std::fprintf(stderr, "bench app: the tray icon never appeared\n");
    return false;
}

int measure4k() {
    Keyboard keys;
    warpPointer(kPointer);

    std::vector<double> trayTimes;
    for (int i = 0; i < 5; ++i) {
        // Created inside the loop, so each app is stopped before the next starts. Neither
        // preparing the folders nor stopping falls within the timed span.
        App app;
        QElapsedTimer t;
        t.start();
        app.start();
        if (!trayShown(app))
            return 1;
        trayTimes.push_back(t.nsecsElapsed() / 1e6);
    }
    bench::figure("tray_icon_shown_ms", median(trayTimes), "ms");

    {
        // This app runs without the prepared overlay and stays alive beside the next one; the
        // difference between their resident sizes is the overlay's share. With 180 MB and 140 MB
        // the figure is 40 MB.
        App plain(false);
        plain.start();
        if (!trayShown(plain))
            return 1;
        settle(5000);
        const double without = plain.rssMb();
        App app;
        app.start();
        if (!trayShown(app))
            return 1;
        settle(5000);
        const double with = app.rssMb();
        bench::figure("idle_rss_4k_mb", with, "MB");
        bench::figure("prewarmed_overlay_4k_mb", with - without, "MB");
    }

    // This one app serves all the remaining figures, so its memory after the captures also
    // includes what the eleven overlay presses left behind.
    App app;
    app.start();
    if (!trayShown(app))
        return 1;
    // A user's first press comes a few seconds after start, once the app is idle.
    settle(5000);
    std::vector<double> later;
    // The first press is reported alone and stays out of the median, which covers the ten later
    // ones.
    for (int i = 0; i < 11; ++i) {
        const double ms = hotkeyToOverlay(keys);
        if (ms < 0) {
            std::fprintf(stderr, "bench app: the overlay never appeared\n");
            return 1;
        }
        if (i == 0)
            bench::figure("hotkey_to_overlay_first_ms", ms, "ms");
        else
            later.push_back(ms);
        // Taken while the overlay is up, so that a change after Escape tells that it has gone.
        // Pressing the hotkey again before that would compare against the old overlay's pixels.
        const QByteArray shown = rootStrip(kProbe);
        keys.press({XK_Escape});
        waitUntil([&] { return rootStrip(kProbe) != shown; }, 10000);
        settle(300);
    }
    bench::figure("hotkey_to_overlay_ms", median(later), "ms");

    // Ten whole-screen captures: hotkey, Return, the file on disk.
    std::vector<double> toDisk;
    for (int i = 0; i < 10; ++i) {
        if (hotkeyToOverlay(keys) < 0)
            return 1;
        settle(100);
        // Listed anew in each round, so folders of earlier captures don't pass for the new one. A
        // history folder that doesn't exist yet gives an empty list.
        const QStringList before = QDir(app.history()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QElapsedTimer t;
        t.start();
        keys.press({XK_Return});
        QString png;
        // The clock stops when a folder not listed before holds a file named image.png. A new
        // folder without that file keeps the wait going, up to 30 s.
        const bool written = waitUntil(
            [&] {
                const QStringList now = QDir(app.history()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
                for (const QString& name : now) {
                    if (!before.contains(name) && QFile::exists(app.history() + "/" + name + "/image.png")) {
                        png = name;
                        return true;
                    }
                }
                return false;
            },
            30000);
        if (!written) {
            std::fprintf(stderr, "bench app: no image.png\n");
            return 1;
        }
        toDisk.push_back(t.nsecsElapsed() / 1e6);
        settle(700);
    }
    const double capture = median(toDisk);
    bench::figure("capture_to_history_png_ms", capture, "ms");
    // Idle again, as for the other memory figures.
    settle(5000);
    bench::figure("rss_after_10_captures_4k_mb", app.rssMb(), "MB");
    // CORVILANT_BENCH_APP_SMAPS=FILE keeps the app's memory map at that moment.
    if (qEnvironmentVariableIsSet("CORVILANT_BENCH_APP_SMAPS")) {
        QFile in(QStringLiteral("/proc/%1/smaps").arg(app.pid()));
        QFile out(qEnvironmentVariable("CORVILANT_BENCH_APP_SMAPS"));
        // Both files must open, or nothing is written; the run goes on either way, as this is only
        // an extra.
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
            out.write(in.readAll());
    }

    // scrot writes into its own temporary folder, away from the app's history. Its time includes
    // starting the process, unlike the capture figure, whose app is already running.
    QTemporaryDir dir;
    std::vector<double> scrot;
    for (int i = 0; i < 3; ++i) {
        const QString file = dir.filePath(QStringLiteral("shot%1.png").arg(i));
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral("scrot"), {QStringLiteral("-o"), file});
        // A program that can't be started also makes the wait fail, so a missing scrot ends here
        // as well.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "bench app: scrot failed (is it installed?)\n");
            return 1;
        }
        scrot.push_back(t.nsecsElapsed() / 1e6);
    }
    const double scrotMs = median(scrot);
    bench::figure("scrot_4k_ms", scrotMs, "ms");
    // Below 1 the app is the faster one: 150 ms against 600 ms gives 0.25.
    bench::figure("capture_to_disk_over_scrot_ratio", capture / scrotMs, "");
    return 0;
}

// Only the idle memory is taken at this size, after the same 5 s as at 4K so that the two figures
// compare.
int measure1080() {
    App app;
    app.start();
    if (!trayShown(app))
        return 1;
    settle(5000);
    bench::figure("idle_rss_1080p_mb", app.rssMb(), "MB");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const QString size = qEnvironmentVariable(kSizeVariable);
    if (size.isEmpty()) {
        // Both sizes run even if the first fails, and the first non-zero result becomes the exit
        // code.
        const int a = bench::runUnderX(QStringLiteral("3840x2160"), kSizeVariable);
        const int b = bench::runUnderX(QStringLiteral("1920x1080"), kSizeVariable);
        return a != 0 ? a : b;
    }
    // Created only in the measuring process; the outer one needs no display of its own.
    QApplication qapp(argc, argv);
    if (!X11Connection::available()) {
        std::fprintf(stderr, "bench app: needs an X server\n");
        return 1;
    }
    // Any other non-empty size is measured as the small screen.
    return size == QLatin1String("3840x2160") ? measure4k() : measure1080();
}
