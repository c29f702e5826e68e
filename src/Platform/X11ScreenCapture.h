#pragma once

#include "Platform/ScreenCapture.h"

#include <xcb/xcb.h>

#include <memory>

class X11ShmPool;

// Screen capture on X11: MIT-SHM reads of the root window into reused shared
// segments (plain GetImage where SHM is missing), windows through Composite,
// the desktop picture from the root pixmap. Must be destroyed before the
// QGuiApplication; images it handed out may live on.
class X11ScreenCapture final : public ScreenCapture {
public:
    X11ScreenCapture();
    ~X11ScreenCapture() override;

    CaptureResult<QList<Display>> displays() override;
    CaptureResult<QImage> grab(const QRect& nativeRect) override;
    void grabWithoutOwnPanels(const QRect& nativeRect,
                              std::function<void(CaptureResult<QImage>)> done) override;
    void captureWindow(quint32 window, std::function<void(CaptureResult<Window>)> done) override;
    void desktopPicture(const QRect& nativeRect, std::function<void(std::optional<QImage>)> done) override;
    void releaseIdleBuffers() override;

    // Pixels of any drawable of the given depth, at exactly the rectangle's size.
    CaptureResult<QImage> grabDrawable(xcb_drawable_t drawable, int depth, const QSize& drawableSize,
                                       const QRect& rect);
    // False where the server cannot share memory with us (e.g. a remote display).
    bool usesSharedMemory() const;

private:
    void findOpaqueFormats();
    // Depth-24 pixels of the drawable with alpha set, read in one pass by the
    // server; a null image where that cannot be done.
    QImage readOpaque(xcb_drawable_t drawable, const QRect& rect);

    xcb_connection_t* c_ = nullptr;
    uint32_t opaqueSource_ = 0, opaqueTarget_ = 0; // Render formats x8r8g8b8 and a8r8g8b8
    std::shared_ptr<X11ShmPool> pool_;
};
