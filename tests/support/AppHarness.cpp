/*
 * Runs the application under test as a child process and observes it from outside, through X11
 * queries, command-line tools and files on disk. The constructor fixes the home, runtime and log
 * paths that environment(), configure() and start() build on, so settings go in before start(),
 * and the window checks need the pid that start() records. Those checks filter a fresh walk of the
 * X window tree, and waitFor() polls them while the test's own events keep running. Input and
 * clipboard access go through run(), which starts a tool, keeps events going and reports one
 * status. DropTarget does the same kind of watching for a helper process.
 */
#include "support/AppHarness.h"

#include "History/HistoryStore.h"
#include "Platform/KeyValueStore.h"
#include "Platform/Shortcut.h"
#include "Platform/X11Connection.h"
#include "Settings/SettingsStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>

namespace {

// A snapshot of one window. Fields keep their defaults when the window disappears between the
// queries, so a vanished window reads as not viewable and is skipped by the checks below.
struct WindowFacts {
    quint32 id = 0;
    quint32 parent = 0;
    // In root coordinates, whatever the window's parent is; the size leaves out the X border.
    QRect rootRect;
    bool viewable = false;
    bool overrideRedirect = false;
};

// Reads the first 32-bit value of a CARDINAL property; empty when the window is gone, lacks the
// property or holds it with another type.
std::optional<quint32> cardinal(xcb_connection_t* c, quint32 window, xcb_atom_t property) {
    xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    std::optional<quint32> value;
    // A property of another type still gets a reply, but with no value bytes, so the length has to
    // be checked before the value is read.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<quint32*>(xcb_get_property_value(reply));
    // xcb replies belong to the caller and are released with free(), which accepts null.
    free(reply);
    return value;
}

// Every window (at any depth) whose _NET_WM_PID is `pid`.
QList<WindowFacts> windowsOf(qint64 pid) {
    // Breadth first: windows are taken from the front of the queue and children appended at its
    // end. The X server lists children from bottom to top, so siblings come out in stacking order,
    // which menuGeometries() passes on to its callers.
    QList<WindowFacts> found;
    xcb_connection_t* c = X11Connection::connection();
    if (!c || pid <= 0)
        return found;
    const xcb_window_t root = X11Connection::rootWindow();
    const xcb_atom_t pidAtom = X11Connection::atom("_NET_WM_PID");
    // Pairs of a window and its parent; the root has no parent, hence 0.
    QList<QPair<quint32, quint32>> pending{{root, 0}};
    while (!pending.isEmpty()) {
        const auto [window, parent] = pending.takeFirst();
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        // Null when the window was destroyed after it was queued. Children are queued before the
        // pid is tested, because the application's windows can sit inside another client's, as a
        // docked tray icon does.
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                pending.append({children[i], window});
            free(tree);
        }
        // An empty optional differs from every number, so a window without the property is skipped
        // here as well.
        if (window == root || cardinal(c, window, pidAtom) != quint32(pid))
            continue;
        WindowFacts facts;
        facts.id = window;
        facts.parent = parent;
        if (auto* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)) {
            facts.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            facts.overrideRedirect = attributes->override_redirect;
            free(attributes);
        }
        if (auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr)) {
            // The geometry reply gives a position relative to the parent, so the window's own (0,
            // 0) is translated to the root instead. For a docked icon the two differ.
            if (auto* origin = xcb_translate_coordinates_reply(
                    c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr)) {
                facts.rootRect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
                free(origin);
            }
            free(geometry);
        }
        found.append(facts);
    }
    return found;
}

// Runs a program to its end and returns its standard output. `status` gets the exit code, or -1
// when the program did not start, crashed or ran out of time. Starting and running have a time
// limit each, so a call can take about twice `timeoutMs`.
QByteArray run(const QString& program, const QStringList& arguments, int* status = nullptr,
               int timeoutMs = 20000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs)) {
        if (status)
            *status = -1;
        return {};
    }
    // The test's own windows keep repainting meanwhile, as any client's would.
    const QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Short slices, so that neither the test's events nor the child's output waits long for
        // the other.
        process.waitForFinished(5);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        // Collects the killed child before the QProcess goes out of scope.
        process.waitForFinished(2000);
        if (status)
            *status = -1;
        return {};
    }
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

} // namespace

AppHarness::AppHarness() : AppHarness(Options{}) {}

// With no home given, everything lives in a temporary folder owned by m_dir and disappears with
// it. With one given, the session's own runtime folder is used and nothing is removed afterwards.
AppHarness::AppHarness(Options options) : m_options(std::move(options)) {
    if (m_options.home.isEmpty()) {
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvilant-app-XXXXXX"));
        m_home = m_dir->filePath(QStringLiteral("home"));
        m_runtime = m_dir->filePath(QStringLiteral("runtime"));
        QDir().mkpath(m_runtime);
        // The XDG base directory rules ask for a runtime folder that only its owner can access
        // (mode 0700).
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_logFile = m_dir->filePath(QStringLiteral("corvilant.log"));
    } else {
        m_home = m_options.home;
        m_runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // The test's pid in the name keeps test processes that share a home from writing to the
        // same log.
        m_logFile = QDir(m_home).filePath(QStringLiteral("corvilant-%1.log").arg(QCoreApplication::applicationPid()));
    }
    for (const QString& sub : {QStringLiteral(".config"), QStringLiteral(".local/share"), QStringLiteral(".cache"),
                               QStringLiteral("Desktop")})
        QDir().mkpath(QDir(m_home).filePath(sub));
}

// Runs before the members are destroyed, so the application has been stopped by the time m_dir
// removes its home.
AppHarness::~AppHarness() {
    if (isRunning()) {
        ::kill(pid_t(m_pid), SIGTERM);
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}

QString AppHarness::executable() {
    // TEST_BINARY_DIR is set at build time; the application's binary lies one level above it.
    return QDir(QStringLiteral(TEST_BINARY_DIR)).absoluteFilePath(QStringLiteral("../corvilant"));
}

QString AppHarness::configFile() const {
    // Has to stay below the XDG_CONFIG_HOME that environment() sets, or configure() would write a
    // file the application does not read. historyDirectory() depends on XDG_DATA_HOME in the same
    // way.
    return QDir(m_home).filePath(QStringLiteral(".config/Corvilant/Corvilant.conf"));
}

QString AppHarness::historyDirectory() const {
    return QDir(m_home).filePath(QStringLiteral(".local/share/Corvilant/History"));
}

void AppHarness::addToHistory(const QImage& image) const {
    HistoryStore history(historyDirectory(), [] { return 20; });
    history.add({image, 1}, QDateTime::currentDateTime());
    history.flush();
}

QString AppHarness::runtimeDirectory() const {
    return m_runtime;
}

QString AppHarness::desktopDirectory() const {
    return QDir(m_home).filePath(QStringLiteral("Desktop"));
}

// Later steps win: the test's own environment first, then the private folders, then the options'
// extra variables, which can therefore replace even HOME.
QProcessEnvironment AppHarness::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(m_home).filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(m_home).filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(m_home).filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    // The test's choice of Qt platform must not carry over to the application; a test that wants
    // one passes it in `extra`.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& key : m_options.extra.keys())
        env.insert(key, m_options.extra.value(key));
    return env;
}

// `change` receives the current record and edits it in place, so fields it leaves alone are
// written back as they were. Hotkeys go straight to the store under "Hotkeys/" plus their name.
void AppHarness::configure(const std::function<void(AppSettings&)>& change,
                           const QList<QPair<QString, Shortcut>>& hotkeys) const {
    SettingsFileStore store(configFile());
    SettingsStore settings(store);
    AppSettings record = settings.settings();
    change(record);
    settings.setSettings(record);
    for (const auto& [name, shortcut] : hotkeys)
        store.setValue(QStringLiteral("Hotkeys/") + name, shortcut.toStoredText());
    store.sync();
}

// An unreadable file and an empty one both give an empty array.
QByteArray AppHarness::readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool AppHarness::writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A partial write counts as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Starts the application and records its pid. Calling it again replaces the QProcess, and
// destroying a QProcess that still runs kills its child, so stop the application first.
bool AppHarness::start() {
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // Appended, so a restart keeps the output of earlier runs, and log() returns them together.
    m_process->setStandardErrorFile(m_logFile, QIODevice::Append);
    // With launcher {a, b} and arguments {c} the command becomes: a b <executable> c.
    if (m_options.launcher.isEmpty())
        m_process->start(executable(), m_options.arguments);
    else
        m_process->start(m_options.launcher.front(),
                         m_options.launcher.mid(1) + QStringList{executable()} + m_options.arguments);
    if (!m_process->waitForStarted(20000))
        return false;
    m_pid = m_process->processId();
    return true;
}

bool AppHarness::isRunning() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

// The condition is tested before the deadline, so a timeout of 0 still tests it once, and a
// condition that comes true during the last pause still counts. A slow condition is not
// interrupted and can push the wait past `timeoutMs`.
bool AppHarness::waitFor(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// The width limit of 128 separates the icon from larger embedded windows. trayIconGeometry()
// applies the same test, so the two must change together.
std::optional<quint32> AppHarness::trayIconWindow() const {
    const xcb_window_t root = X11Connection::rootWindow();
    for (const WindowFacts& w : windowsOf(m_pid)) {
        // Docked: taken out of the root into the tray's own window.
        if (w.viewable && w.parent != root && w.parent != 0 && w.rootRect.width() > 0 && w.rootRect.width() <= 128)
            return w.id;
    }
    return std::nullopt;
}

// Same choice as trayIconWindow(), giving the place instead of the id.
std::optional<QRect> AppHarness::trayIconGeometry() const {
    const xcb_window_t root = X11Connection::rootWindow();
    for (const WindowFacts& w : windowsOf(m_pid)) {
        if (w.viewable && w.parent != root && w.parent != 0 && w.rootRect.width() > 0 && w.rootRect.width() <= 128)
            return w.rootRect;
    }
    return std::nullopt;
}

bool AppHarness::clickTrayIcon() {
    const std::optional<QRect> icon = trayIconGeometry();
    if (!icon)
        return false;
    // A pointer that was already resting where the icon appeared has not
    // entered it: come from outside.
    const QPoint from = icon->center() + QPoint(-icon->width() * 3, icon->height() * 3);
    // For a 24 by 24 icon whose top left is (1000, 0), the centre is (1011, 11) and the pointer
    // comes from (939, 83).
    const QPoint to = icon->center();
    return xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                    QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

// Stops waiting as soon as the application exits; the second isRunning() then turns that early end
// into false.
bool AppHarness::waitForTrayIcon(int timeoutMs) {
    return waitFor([this] { return !isRunning() || trayIconWindow().has_value(); }, timeoutMs) && isRunning();
}

// The three waits run one after the other with the full timeout each, so the whole can last up to
// three times `timeoutMs`.
bool AppHarness::waitForReady(int timeoutMs) {
    // The log line can come before the X server has taken the prepared
    // selector off the screen.
    return waitForTrayIcon(timeoutMs) && waitForLog(QStringLiteral("corvilant.app: Ready"), timeoutMs) &&
           waitForNoOverlay(timeoutMs);
}

// The rectangle must equal a screen's exactly. A selector parked off the screen therefore does not
// count, and covering one monitor of several is enough.
bool AppHarness::overlayShown() const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const WindowFacts& w : windowsOf(m_pid)) {
        if (!w.viewable || !w.overrideRedirect)
            continue;
        for (QScreen* screen : screens) {
            if (w.rootRect == screen->geometry())
                return true;
        }
    }
    return false;
}

bool AppHarness::noticeShown() const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const WindowFacts& w : windowsOf(m_pid)) {
        // Tall windows are ruled out first, which leaves out the selector and long menus.
        if (!w.viewable || !w.overrideRedirect || w.rootRect.height() >= 200)
            continue;
        for (QScreen* screen : screens) {
            const QRect s = screen->geometry();
            // On a 1920 by 1080 screen at the origin the centre is (959, 539). A 300 by 40 window
            // at (810, 1000) has its centre at x 959 and its top below 539, so it counts. The 2
            // pixels of slack absorb rounding when widths are odd.
            if (s.contains(w.rootRect) && std::abs(w.rootRect.center().x() - s.center().x()) <= 2 &&
                w.rootRect.top() > s.center().y())
                return true;
        }
    }
    return false;
}

bool AppHarness::waitForOverlay(int timeoutMs) {
    return waitFor([this] { return overlayShown(); }, timeoutMs);
}

bool AppHarness::waitForNoOverlay(int timeoutMs) {
    return waitFor([this] { return !overlayShown(); }, timeoutMs);
}

// Menus are recognised by shape: override-redirect windows directly under the root and wider than
// 128 pixels, the limit up to which a docked window passes for the tray icon.
QList<QRect> AppHarness::menuGeometries() const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const xcb_window_t root = X11Connection::rootWindow();
    QList<QRect> menus;
    for (const WindowFacts& w : windowsOf(m_pid)) {
        if (!w.viewable || !w.overrideRedirect || w.parent != root || w.rootRect.width() <= 128)
            continue;
        // Not a selector overlay, whether in place or parked off the screen;
        // a menu that spills over a monitor's edge counts.
        bool fullScreen = false;
        bool onScreen = false;
        for (QScreen* screen : screens) {
            // Tested against all screens before deciding, since a window can miss one monitor and
            // cover another.
            fullScreen = fullScreen || w.rootRect == screen->geometry();
            onScreen = onScreen || screen->geometry().intersects(w.rootRect);
        }
        if (!fullScreen && onScreen)
            menus.append(w.rootRect);
    }
    return menus;
}

// Stricter than menuGeometries(): the menu must lie entirely within one screen. With several open,
// the lowest in the stack wins.
std::optional<QRect> AppHarness::menuGeometry() const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QRect& menu : menuGeometries()) {
        for (QScreen* screen : screens) {
            if (screen->geometry().contains(menu))
                return menu;
        }
    }
    return std::nullopt;
}

// Sends the key up to ten times, waiting a second for an answer after each. A change of the pixels
// under the menu is the only sign looked for, so a key that closes the menu counts as answered,
// while one that changes nothing visible is repeated and ends in false.
bool AppHarness::pressInMenu(const QString& keys) {
    const std::optional<QRect> menu = menuGeometry();
    if (!menu)
        return false;
    // Painted: two looks a moment apart agree.
    QImage before = grabScreen(*menu);
    // The result is ignored on purpose of the loop below: after 5 seconds without two equal looks,
    // the latest one serves as the reference.
    waitFor(
        [&] {
            QThread::msleep(100);
            const QImage now = grabScreen(*menu);
            // std::exchange stores the new picture and hands back the previous one, so the
            // comparison is between neighbouring looks and `before` ends up as the settled
            // picture.
            return std::exchange(before, now) == now;
        },
        5000);
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!key(keys))
            return false;
        if (waitFor([&] { return grabScreen(*menu) != before; }, 1000))
            return true;
    }
    return false;
}

bool AppHarness::xdotool(const QStringList& arguments) {
    int status = 0;
    run(QStringLiteral("xdotool"), arguments, &status);
    return status == 0;
}

bool AppHarness::key(const QString& keys) {
    return xdotool({QStringLiteral("key"), keys});
}

// The whole gesture is one xdotool command, so the steps follow each other without pauses.
bool AppHarness::drag(QPoint from, QPoint to) {
    const auto move = [](QPoint p) {
        return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
    };
    QStringList args = move(from);
    args << QStringLiteral("mousedown") << QStringLiteral("1");
    const QPoint mid = (from + to) / 2;
    // From (0, 0) to (100, 50) the pointer passes (3, 3), (50, 25) and (99, 49) before it arrives.
    // The small first step already moves while the button is down.
    args << move(from + QPoint(3, 3)) << move(mid) << move(to - QPoint(1, 1)) << move(to);
    args << QStringLiteral("mouseup") << QStringLiteral("1");
    return xdotool(args);
}

// Each run() waits for its xdotool process to end, which spaces the movements out. The results are
// not checked, so a caller has to judge by the effect.
void AppHarness::pacedDrag(QPoint from, QPoint to) {
    const auto at = [](QPoint p) {
        return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
    };
    xdotool(at(from) << QStringLiteral("mousedown") << QStringLiteral("1"));
    // Multiplying before dividing makes the fifth step land exactly on `to`: for a distance of 7
    // the offsets are 1, 3, 4, 6 and 7.
    for (int i = 1; i <= 5; ++i)
        xdotool(at(from + (to - from) * i / 5));
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

// Only builds the list; the caller runs it. The pauses add up to 1.7 seconds: 0.3 before the
// press, eight times 0.1 on the way, and 0.3 both before and after the nudge.
QStringList AppHarness::slowDragArguments(QPoint from, QPoint to) {
    QStringList args{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int i = 1; i <= 8; ++i) {
        const QPoint p = from + (to - from) * i / 8;
        args << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove")
             << QString::number(p.x()) << QString::number(p.y());
    }
    // The button is released at `to` plus (2, 2), so the drop area has to include that point.
    args << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mousemove")
         << QString::number(to.x() + 2) << QString::number(to.y() + 2) << QStringLiteral("sleep")
         << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
    return args;
}

QByteArray AppHarness::output(const QString& program, const QStringList& arguments, int timeoutMs) {
    int status = 0;
    const QByteArray data = run(program, arguments, &status, timeoutMs);
    // Only a -1 empties the result, which drops the partial output of a crashed program. A program
    // that exits with another code, such as 1, still has its output returned.
    return status == -1 ? QByteArray() : data;
}

// Blocks without processing the test's events, unlike the tools started through run().
bool AppHarness::xrandr(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xrandr"), args);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The image is the background brush of a window of exactly its size, so it appears once, unscaled.
// The caller owns the widget, and the window goes away with it.
std::unique_ptr<QWidget> AppHarness::showImage(const QImage& image, QPoint topLeft) {
    auto shown = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    shown->setAutoFillBackground(true);
    QPalette palette = shown->palette();
    palette.setBrush(QPalette::Window, QBrush(image));
    shown->setPalette(palette);
    shown->setFixedSize(image.size());
    shown->move(topLeft);
    shown->show();
    // grabScreen() returns ARGB32 with alpha 255, so the image is brought to the same format for
    // the comparison. It must be opaque; with transparent pixels the two never match and the wait
    // runs out.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    if (!waitFor([&] { return grabScreen(QRect(topLeft, image.size())) == pixels; }))
        return nullptr;
    return shown;
}

// Lets xdotool find the candidates and xwininfo measure them, and returns the first rectangle that
// `fits` accepts. When xwininfo prints nothing for a window, `fits` is given an empty rectangle.
std::optional<QRect> AppHarness::clientArea(const std::function<bool(QRect)>& fits,
                                            const QString& name) const {
    const QStringList ids =
        QString::fromLatin1(
            output(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), QString::number(m_pid), QStringLiteral("--name"), name}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        QRect r;
        const QString info =
            QString::fromLatin1(output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}));
        for (const QString& line : info.split(QLatin1Char('\n'))) {
            // Everything after the first colon: "Absolute upper-left X:  10" gives 10. Moving an
            // edge keeps the size and setting the size keeps the corner, so the order of the lines
            // does not matter.
            const QString value = line.section(QLatin1Char(':'), 1).trimmed();
            if (line.contains(QLatin1String("Absolute upper-left X")))
                r.moveLeft(value.toInt());
            else if (line.contains(QLatin1String("Absolute upper-left Y")))
                r.moveTop(value.toInt());
            else if (line.trimmed().startsWith(QLatin1String("Width:")))
                r.setWidth(value.toInt());
            else if (line.trimmed().startsWith(QLatin1String("Height:")))
                r.setHeight(value.toInt());
        }
        if (fits(r))
            return r;
    }
    return std::nullopt;
}

// Asks xdotool again on each call, so the list reflects the windows of that moment. The ids are
// printed in decimal, one per line.
QList<quint32> AppHarness::visibleWindowIds(const QString& name) const {
    QStringList search{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(m_pid)};
    // Without --all xdotool takes any window that has the pid or the name.
    if (!name.isEmpty())
        search << QStringLiteral("--all") << QStringLiteral("--name") << name;
    QList<quint32> ids;
    for (const QString& id : QString::fromLatin1(output(QStringLiteral("xdotool"), search))
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        ids.append(id.toUInt());
    return ids;
}

std::optional<QRect> AppHarness::visibleWindow(const std::function<bool(QRect)>& fits, const QString& name) const {
    for (quint32 id : visibleWindowIds(name)) {
        const QString shape = QString::fromLatin1(
            output(QStringLiteral("xdotool"),
                   {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(id)}));
        QRect r;
        for (const QString& line : shape.split(QLatin1Char('\n'))) {
            // The --shell form prints lines such as X=10 or WIDTH=300; keys other than the four
            // below are ignored.
            const auto kv = line.split(QLatin1Char('='));
            if (kv.size() != 2)
                continue;
            const int v = kv[1].toInt();
            if (kv[0] == QLatin1String("X"))
                r.moveLeft(v);
            else if (kv[0] == QLatin1String("Y"))
                r.moveTop(v);
            else if (kv[0] == QLatin1String("WIDTH"))
                r.setWidth(v);
            else if (kv[0] == QLatin1String("HEIGHT"))
                r.setHeight(v);
        }
        if (fits(r))
            return r;
    }
    return std::nullopt;
}

// Any status but 0 gives an empty array, stricter than output(). Because run() processes events,
// this works even when the test itself owns the clipboard: the owner must answer xclip's request
// while xclip waits.
QByteArray AppHarness::clipboard(const QString& type) {
    int status = 0;
    const QByteArray data = run(QStringLiteral("xclip"),
                                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                 type, QStringLiteral("-o")},
                                &status);
    return status == 0 ? data : QByteArray();
}

QStringList AppHarness::clipboardTypes() {
    // TARGETS is the standard X11 selection target that lists the formats the owner offers.
    const QString text = QString::fromUtf8(clipboard(QStringLiteral("TARGETS")));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::optional<QImage> AppHarness::clipboardImage() {
    const QByteArray png = clipboard(QStringLiteral("image/png"));
    QImage image;
    // Naming the format makes data of another kind fail instead of being detected and decoded.
    if (png.isEmpty() || !image.loadFromData(png, "PNG"))
        return std::nullopt;
    return image;
}

// Empty data never counts, so with the default `before` the first content is accepted. Copying the
// same bytes again cannot be told apart from no change and ends in a timeout.
std::optional<QByteArray> AppHarness::waitForClipboard(const QString& type, const QByteArray& before, int timeoutMs) {
    QByteArray data;
    const bool ok = waitFor(
        [&] {
            data = clipboard(type);
            return !data.isEmpty() && data != before;
        },
        timeoutMs);
    if (!ok)
        return std::nullopt;
    return data;
}

// A history folder that does not exist yet gives an empty list.
QStringList AppHarness::historyFolders() const {
    return QDir(historyDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The property has type WINDOW, so cardinal() cannot read it.
std::optional<quint32> AppHarness::activeWindow() {
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return std::nullopt;
    const xcb_atom_t atom = X11Connection::atom("_NET_ACTIVE_WINDOW");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, X11Connection::rootWindow(), atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    std::optional<quint32> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        const quint32 window = *static_cast<quint32*>(xcb_get_property_value(reply));
        // The window manager stores 0 when no window is active.
        if (window != 0)
            value = window;
    }
    free(reply);
    return value;
}

// An image of the root includes the windows shown on it. The result is a null image when the X
// server refuses, as it does for a rectangle reaching outside the root, or when the screen is not
// 24 bits deep.
QImage AppHarness::grabScreen(const QRect& rect) {
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return {};
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, X11Connection::rootWindow(), int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
        nullptr);
    if (!reply)
        return {};
    const uint8_t* data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    QImage image;
    // Four bytes per pixel are expected: 100 by 50 pixels need at least 20000 bytes.
    if (reply->depth == 24 && length >= rect.width() * rect.height() * 4) {
        // The fourth byte of depth-24 pixels is padding: RGB32 defines it as opaque.
        image = QImage(data, rect.width(), rect.height(), rect.width() * 4, QImage::Format_RGB32)
                    .convertToFormat(QImage::Format_ARGB32);
    }
    // The QImage built on the reply's bytes only borrows them; the conversion made a copy of its
    // own, so it has to come before this.
    free(reply);
    return image;
}

// False as well when the application had already ended, so a crash before the call is not taken
// for a clean stop.
bool AppHarness::terminate(int timeoutMs) {
    if (!isRunning())
        return false;
    ::kill(pid_t(m_pid), SIGTERM);
    return waitForExit(timeoutMs);
}

bool AppHarness::waitForExit(int timeoutMs) {
    if (!m_process)
        return false;
    // QProcess::waitForFinished returns false for a process that has already ended, so that case
    // is answered first.
    if (m_process->state() == QProcess::NotRunning)
        return true;
    return m_process->waitForFinished(timeoutMs);
}

// Meaningful only once the process has ended; -1 before the first start.
int AppHarness::exitCode() const {
    return m_process ? m_process->exitCode() : -1;
}

bool AppHarness::exitedNormally() const {
    return m_process && m_process->state() == QProcess::NotRunning && m_process->exitStatus() == QProcess::NormalExit;
}

QString AppHarness::log() const {
    QFile file(m_logFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Looks through the whole log, including what runs before a restart wrote, so a text from an
// earlier run matches at once.
bool AppHarness::waitForLog(const QString& text, int timeoutMs) const {
    return waitFor([&] { return log().contains(text); }, timeoutMs);
}

// Uses a QProcess of its own and leaves m_process and m_pid alone, so the other methods keep
// referring to the first instance. The launcher is not used here.
int AppHarness::launchAgain(QString* log, int timeoutMs) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(executable(), m_options.arguments);
    if (!process.waitForStarted(timeoutMs))
        return -1;
    // The running instance answers over its socket: keep our own events going.
    const bool ended = waitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    if (log)
        *log = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Does not wait for the helper; wait for its "ready" before dropping on it.
DropTarget::DropTarget(const QRect& rect) {
    m_process.start(QStringLiteral(TEST_BINARY_DIR "/drop_target"),
                    {QString::number(rect.x()), QString::number(rect.y()), QString::number(rect.width()),
                     QString::number(rect.height())});
}

DropTarget::~DropTarget() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool DropTarget::waitFor(const QByteArray& text, int timeoutMs) {
    // qWaitFor processes events, which is how the helper's output reaches the QProcess.
    return QTest::qWaitFor([&] { return output().contains(text); }, timeoutMs);
}

QByteArray DropTarget::output() {
    // Reading empties the QProcess buffer, so the text is collected in m_output. Earlier text
    // stays, and waiting again for a text already seen succeeds at once.
    m_output += m_process.readAllStandardOutput();
    return m_output;
}

QByteArray DropTarget::droppedLine() {
    const QByteArray all = output();
    return all.mid(all.indexOf("dropped ") + 8).split('\n').front();
}
