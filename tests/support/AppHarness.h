#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

struct AppSettings;
struct Shortcut;

// Drives the real `corvilant` executable the way a user would, for end-to-end
// tests under scripts/with-x11: starts it with a private home (a fresh one by
// default), waits for its tray icon or its selector, presses keys and drags
// with xdotool, reads the clipboard with xclip and the history folder from
// disk, and stops it by its pid. The X queries use the test's own connection
// (the test must run on the xcb platform).
class AppHarness {
public:
    struct Options {
        // Empty: a fresh folder that is removed afterwards. Otherwise that
        // folder is HOME (for instance the session's own $HOME).
        QString home;
        QStringList arguments;
        // Added to (or replacing) the application's environment.
        QProcessEnvironment extra;
        // A program (and its arguments) the application is started through;
        // it gets the executable and the arguments after its own, and must
        // exec it (so that the pid stays the application's).
        QStringList launcher;
    };

    AppHarness();
    explicit AppHarness(Options options);
    // Stops the application when it still runs (SIGTERM, then SIGKILL).
    ~AppHarness();

    // The corvilant binary of this build.
    static QString executable();

    QString home() const { return m_home; }
    QString configFile() const;
    QString historyDirectory() const;
    // An entry of `image` in the history, written as the app writes one
    // (before start, or for the app to find at its next look).
    void addToHistory(const QImage& image) const;
    QString runtimeDirectory() const;
    QString desktopDirectory() const;
    // The environment the application runs with.
    QProcessEnvironment environment() const;

    // Settings and hotkeys written before the application starts.
    void configure(const std::function<void(AppSettings&)>& change,
                   const QList<QPair<QString, Shortcut>>& hotkeys = {}) const;

    bool start();
    bool isRunning() const;
    qint64 pid() const { return m_pid; }

    // Waits (generously) for a condition, processing events meanwhile.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);
    // The tray icon is docked in the tray and on screen.
    bool waitForTrayIcon(int timeoutMs = 20000);
    // The tray icon is there and the app says it is ready (its selector is
    // prepared and off the screen again).
    bool waitForReady(int timeoutMs = 20000);
    // Where the docked icon is, in root coordinates.
    std::optional<QRect> trayIconGeometry() const;
    // Moves the pointer onto the icon, as a hand would, and clicks it.
    bool clickTrayIcon();
    // One of the application's override-redirect windows covers a whole
    // screen (the selector is open), or none does.
    bool overlayShown() const;
    bool waitForOverlay(int timeoutMs = 20000);
    bool waitForNoOverlay(int timeoutMs = 20000);
    // The application's own notice (the confirmation pill) is on screen:
    // a small panel centred near the bottom of a screen.
    bool noticeShown() const;
    // A popup menu of the application lies whole on a screen; its geometry.
    std::optional<QRect> menuGeometry() const;
    // Every popup menu of the application on screen, submenus too, from the
    // bottom of the stack to the top.
    QList<QRect> menuGeometries() const;
    // Presses a key in the open menu and waits until the menu shows it (its
    // pixels change). A menu takes the keyboard only a moment after it
    // appears, so an unanswered key is sent again.
    bool pressInMenu(const QString& keys);

    // xdotool with the arguments; true when it succeeded.
    static bool xdotool(const QStringList& arguments);
    static bool key(const QString& keys);
    // Left-button drag from one root point to another, in a few steps.
    static bool drag(QPoint from, QPoint to);
    // The same with each of five steps a command of its own, so that the
    // application sees every movement (a drawing tool's gesture).
    static void pacedDrag(QPoint from, QPoint to);
    // xdotool arguments for a slow drag a drag-and-drop source notices: a
    // pause before the press, eight paced steps, a nudge past the end and a
    // pause before the release.
    static QByteArray readFile(const QString& path);
    // Creates the folders on the way.
    static bool writeFile(const QString& path, const QByteArray& data);

    static QStringList slowDragArguments(QPoint from, QPoint to);
    // A program's standard output (empty when it failed or took too long).
    static QByteArray output(const QString& program, const QStringList& arguments, int timeoutMs = 20000);
    // Runs xrandr with `args` (monitors made or removed); true when it succeeded.
    static bool xrandr(const QStringList& args);
    // A visible window of the application (as xdotool finds it, optionally
    // by a name pattern) whose root geometry fits.
    std::optional<QRect> visibleWindow(const std::function<bool(QRect)>& fits, const QString& name = {}) const;
    // The ids of the application's visible windows, optionally by a name pattern.
    QList<quint32> visibleWindowIds(const QString& name = {}) const;
    // The client area, in root coordinates, of a visible window of the
    // application named by the pattern `name` whose client area fits
    // (xdotool counts the frame's offset twice in a window's position;
    // xwininfo gives the true place of the client).
    std::optional<QRect> clientArea(const std::function<bool(QRect)>& fits, const QString& name) const;

    // The clipboard in the given type (empty when there is none), and its types.
    static QByteArray clipboard(const QString& type);
    static QStringList clipboardTypes();
    // The clipboard's PNG, decoded.
    static std::optional<QImage> clipboardImage();
    // Waits until the clipboard offers `type` and differs from `before`.
    static std::optional<QByteArray> waitForClipboard(const QString& type, const QByteArray& before = {},
                                                      int timeoutMs = 20000);

    // The entry folders of the history (names only), sorted.
    QStringList historyFolders() const;

    // The active window as the window manager reports it.
    static std::optional<quint32> activeWindow();
    // The screen's pixels under a root rectangle, as ARGB32 (alpha 255).
    static QImage grabScreen(const QRect& rect);
    // `image` in a window the window manager leaves alone, at `topLeft`, as
    // another application would show it; null unless it reached the screen.
    static std::unique_ptr<QWidget> showImage(const QImage& image, QPoint topLeft);

    // SIGTERM and wait; true when the process ended by itself in time.
    bool terminate(int timeoutMs = 20000);
    bool waitForExit(int timeoutMs = 20000);
    int exitCode() const;
    bool exitedNormally() const;
    // Everything the application wrote on stderr so far.
    QString log() const;
    bool waitForLog(const QString& text, int timeoutMs = 20000) const;

    // Another launch with the same environment; its exit status (or -1 when
    // it did not end in time) and its stderr.
    int launchAgain(QString* log = nullptr, int timeoutMs = 20000) const;

private:
    std::optional<quint32> trayIconWindow() const;

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
    QString m_runtime;
    QString m_logFile;
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
};

// The drop_target helper: a window of another application at a root
// rectangle that prints "ready" once shown and "dropped URL" for a drop.
class DropTarget {
public:
    explicit DropTarget(const QRect& rect);
    // Kills the helper when it still runs.
    ~DropTarget();

    // Waits until the helper's output holds `text`.
    bool waitFor(const QByteArray& text, int timeoutMs);
    // Everything it printed so far.
    QByteArray output();
    // The text after "dropped " up to the end of its line.
    QByteArray droppedLine();

private:
    QProcess m_process;
    QByteArray m_output;
};
