#pragma once

#include "Platform/WindowListSource.h"

#include <QList>
#include <QRect>
#include <QRectF>

#include <optional>

// One on-screen window of another application.
struct WindowInfo {
    quint32 id = 0;
    qint32 ownerPID = 0;
    QRectF frame; // global logical pixels
    // In device pixels, where the window system tells: each display maps
    // it through its own scale.
    std::optional<QRect> nativeFrame;
    bool operator==(const WindowInfo&) const = default;
};

// The visible windows of other applications at the normal layer that measure
// at least 40 logical pixels each way.
namespace WindowList {

// Front-most first; empty when the window system gives nothing.
QList<WindowInfo> onScreen();
QList<WindowInfo> onScreen(WindowListSource& source);

// The window a capture of the active window takes: the front-most window of
// the front-most application, else the front-most window of any other.
std::optional<WindowInfo> activeWindow();
std::optional<WindowInfo> activeWindow(WindowListSource& source);

} // namespace WindowList
