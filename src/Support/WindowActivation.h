#pragma once

class QWidget;

// Bringing one of our windows to the front with the keyboard.
namespace WindowActivation {

static constexpr int retryMs = 150;

// Shows, raises and activates the window, and once more 0.15 s later when it
// is still visible but did not end up active (a window manager that refused
// the first request, or another application that took the focus meanwhile).
void bringToFront(QWidget* window);

} // namespace WindowActivation
