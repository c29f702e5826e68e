/*
 * Raises and activates single windows, and hides and shows the application's windows as a group.
 * Hiding records the windows and the active one in one shared state; showHidden() empties it, and
 * bringToFront() and restore() run it first so that the requested window is raised last, above
 * those that return. Windows are held through QPointer because they can be destroyed while hidden
 * or before the retry fires.
 */
#include "Support/WindowActivation.h"

#include "Platform/WindowHints.h"

#include <QApplication>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace WindowActivation {

namespace {

struct Hidden {
    QList<QPointer<QWidget>> windows;
    QPointer<QWidget> active;
};

Hidden& hidden() {
    static Hidden state;
    return state;
}

// Windows a user switches to, moves and closes; menus, tooltips, the tray
// icon's own window and override-redirect panels are not among them. Dialogs
// stay: hiding one would end it.
bool hidesWithApplication(const QWidget* window) {
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Tool) && isManagedWindow(window);
}

QPointer<QWidget> showHidden() {
    // Emptied before the first show(), so a call made from within a show event finds nothing
    // hidden and does not walk the same list again.
    Hidden taken = std::exchange(hidden(), Hidden{});
    for (const QPointer<QWidget>& window : taken.windows) {
        if (window)
            window->show();
    }
    return taken.active;
}

void activate(QWidget* window) {
    // show() alone leaves a minimised window in the task bar.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    WindowHints::restoreAndActivate(window);
    window->activateWindow();
}

} // namespace

bool isManagedWindow(const QWidget* window) {
    return window->isWindow() && !window->testAttribute(Qt::WA_DontShowOnScreen) &&
           !window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint) && !window->inherits("QSystemTrayIconSys");
}

void bringToFront(QWidget* window) {
    if (!window)
        return;
    showHidden();
    activate(window);
    QPointer<QWidget> held(window);
    QTimer::singleShot(retryMs, window, [held] {
        if (!held || !held->isVisible())
            return;
        if (QGuiApplication::applicationState() != Qt::ApplicationActive || !held->isActiveWindow())
            activate(held);
    });
}

void restore(QWidget* window) {
    if (!window)
        return;
    showHidden();
    activate(window);
}

void hideApplication() {
    Hidden& state = hidden();
    // Read before the loop hides it. A second call while windows are still hidden keeps the first
    // answer, which a later activeWindow() would replace with null or another window.
    if (!state.active)
        state.active = QApplication::activeWindow();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !hidesWithApplication(window))
            continue;
        state.windows.append(window);
        window->hide();
    }
}

bool unhideApplication() {
    if (hidden().windows.isEmpty())
        return false;
    QPointer<QWidget> active = showHidden();
    // bringToFront() would show it in any case; the check keeps a window that is not visible after
    // showHidden() from being opened by this.
    if (active && active->isVisible())
        bringToFront(active);
    return true;
}

} // namespace WindowActivation
