#pragma once

#include <QRegion>

#include <optional>

class QWidget;

// Window-manager hints Qt has no call for. Each does nothing where the
// platform has no such hint.
namespace WindowHints {

// Shows the top-level window on every virtual desktop. Call before the
// window is first shown (it creates the native window).
void setSticky(QWidget* window);

// Where the pointer reaches the top-level window (logical window
// coordinates); elsewhere clicks go to what lies below. No region: all of
// the window's shape again.
void setInputShape(QWidget* window, const std::optional<QRegion>& region);

} // namespace WindowHints
