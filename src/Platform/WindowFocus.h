#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>

// Which window has the keyboard focus, and giving it back later. The selector
// remembers the window that was active before it opened, so that focus can
// return there when the capture ends without the editor.
class WindowFocus {
public:
    virtual ~WindowFocus() = default;
    // The active top-level window when it belongs to another process; nothing
    // when no window is active or the active one is ours.
    virtual std::optional<quint32> activeForeignWindow() = 0;
    // Asks the window manager to activate the window; a window that is gone is ignored.
    virtual void activate(quint32 window) = 0;

    // The service for the platform the application runs on; never null (a
    // backend that knows nothing answers nothing).
    static std::unique_ptr<WindowFocus> createDefault();
};
