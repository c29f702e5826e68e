#pragma once

class QWidget;

// Keeping a top-level window above the others. Before the window is mapped
// the Qt flag does it; a mapped window is asked of the window manager
// (changing Qt's flags would unmap it).
namespace WindowLevel {

void setKeepAbove(QWidget* window, bool above);

} // namespace WindowLevel
