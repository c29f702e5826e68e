#pragma once

#include "Capture/CaptureError.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Reading pixels off the screen. Rectangles are in device pixels of the whole
// desktop (origin at the top left of the virtual screen).
class ScreenCapture {
public:
    struct Display {
        QString id;       // the output or monitor name; matches QScreen::name()
        QRect nativeRect; // device pixels
    };
    struct Window {
        QImage image;     // the window alone, its own pixels only
        QRect nativeRect; // where it sits, device pixels
    };

    virtual ~ScreenCapture() = default;

    // The displays the screen is made of now.
    virtual CaptureResult<QList<Display>> displays() = 0;
    // What the screen shows under the rectangle, at exactly its size; parts off
    // the screen come back black. Everything visible is included.
    virtual CaptureResult<QImage> grab(const QRect& nativeRect) = 0;
    // Like grab(), but none of this application's own panels are in the picture.
    // May finish before returning.
    virtual void grabWithoutOwnPanels(const QRect& nativeRect,
                                      std::function<void(CaptureResult<QImage>)> done) = 0;
    // One top-level window by its number, without what covers it. Finishes
    // later, on this thread.
    virtual void captureWindow(quint32 window, std::function<void(CaptureResult<Window>)> done) = 0;
    // The desktop picture under the rectangle; nothing when there is none.
    virtual void desktopPicture(const QRect& nativeRect, std::function<void(std::optional<QImage>)> done) = 0;

    // Lets go of buffers kept for the next capture; the next one makes its own.
    virtual void releaseIdleBuffers() {}

    // The backend for the platform the application runs on; null where none fits.
    static std::unique_ptr<ScreenCapture> createDefault();
};
