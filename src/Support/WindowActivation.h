#pragma once

class QWidget;

// Bringing our windows to the front, and hiding and showing the application
// as a whole.
namespace WindowActivation {

static constexpr int retryMs = 150;

// A window the window manager handles and a user can switch to: not the
// overlays and panels that float above everything, nor the tray icon's own
// little window.
bool isManagedWindow(const QWidget* window);

// Shows what hideApplication() hid, then shows, un-minimises, raises and
// activates the window on the current desktop, and once more 0.15 s later
// when it is still visible but did not end up active (a window manager that
// refused the first request, or another application that took the focus
// meanwhile).
void bringToFront(QWidget* window);

// Shows what hideApplication() hid, then un-minimises, raises and activates
// `window` as bringToFront() does, but once: a window brought to the front
// after it ends in front.
void restore(QWidget* window);

// Hides every window of ours the user can bring back (not the tray icon, the
// menus or the panels that float above everything and go by themselves).
void hideApplication();
// Shows again what hideApplication() hid and brings the window that was
// active then to the front; false when nothing was hidden.
bool unhideApplication();

} // namespace WindowActivation
