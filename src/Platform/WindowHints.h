#pragma once

#include <QMargins>
#include <QRegion>

#include <optional>

class QWidget;

// Window-manager hints Qt has no call for. Each does nothing where the
// platform has no such hint.
namespace WindowHints {

// Shows the top-level window on every virtual desktop. Call before the
// window is first shown (it creates the native window).
void setSticky(QWidget* window);

// Brings a shown top-level window back from the task bar and from another
// virtual desktop onto the current one, and asks the window manager to
// activate it as a task bar would (which focus-stealing prevention lets
// through).
void restoreAndActivate(QWidget* window);

// Where the pointer reaches the top-level window (logical window
// coordinates); elsewhere clicks go to what lies below. No region: all of
// the window's shape again. The shape is set again each time the window
// manager reparents or maps the window.
void setInputShape(QWidget* window, const std::optional<QRegion>& region);

// What the window manager adds around the top-level window (title bar and
// borders), in device pixels: read from the mapped window, or asked for before
// it is mapped (waiting a short while for the answer); nothing where the
// window manager does not tell.
std::optional<QMargins> frameExtents(QWidget* window);

} // namespace WindowHints
