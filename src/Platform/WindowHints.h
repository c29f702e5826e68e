#pragma once

class QWidget;

// Window-manager hints Qt has no call for. Each does nothing where the
// platform has no such hint.
namespace WindowHints {

// Shows the top-level window on every virtual desktop. Call before the
// window is first shown (it creates the native window).
void setSticky(QWidget* window);

} // namespace WindowHints
