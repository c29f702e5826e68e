#pragma once

#include <QList>
#include <QRect>
#include <QRectF>

#include <memory>
#include <optional>

// One on-screen window as the window system describes it; a field it cannot
// tell stays empty.
struct WindowDescription {
    std::optional<quint32> number;
    std::optional<qint32> ownerPID;
    std::optional<int> layer;     // 0 for ordinary application windows
    std::optional<double> alpha;  // 0 … 1
    std::optional<QRectF> bounds; // global logical pixels, decorations included
    // The same in device pixels of the desktop. A window across monitors of
    // different scales has one logical rectangle per monitor: each monitor
    // maps this through its own scale.
    std::optional<QRect> nativeBounds;
};

// The window system's list of on-screen windows.
class WindowListSource {
public:
    virtual ~WindowListSource() = default;
    // Windows that are on screen, front-most first, desktop elements left out.
    virtual QList<WindowDescription> windows() = 0;
    // The process owning the active window; nothing when none is active.
    virtual std::optional<qint32> frontmostPID() = 0;

    // The source for the platform the application runs on; null where none fits.
    static std::unique_ptr<WindowListSource> createDefault();
};
