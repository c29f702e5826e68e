#pragma once

#include "Capture/CaptureError.h"
#include "Capture/CapturedImage.h"
#include "Capture/DisplaySnapshot.h"
#include "Platform/ScreenCapture.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QScreen;

// The one front end to screen capture: a table of the displays, whole-display
// snapshots, regions without our own panels, single windows and the desktop
// picture. Points and rectangles are in Qt's global logical coordinates.
// Lives on the GUI thread.
class CaptureService : public QObject {
    Q_OBJECT
public:
    explicit CaptureService(std::unique_ptr<ScreenCapture> platform = ScreenCapture::createDefault(),
                            QObject* parent = nullptr);
    ~CaptureService() override;

    // Reloads the display table; on failure the table keeps its entries.
    std::optional<CaptureFailure> refreshDisplays();

    // The display containing the point (the primary display when none does).
    CaptureResult<DisplaySnapshot> captureDisplay(QPointF containing);
    // One snapshot per screen; screens missing from the table are left out.
    CaptureResult<QList<DisplaySnapshot>> captureAllDisplays();

    // The rectangle at the scale of the display holding its centre, without our
    // own panels. `done` runs once, possibly before this returns. Virtual so
    // that a scrolling capture can be driven by a simulated page in tests.
    virtual void captureRegion(const QRectF& rect, std::function<void(CaptureResult<CapturedImage>)> done);
    // One window by its number, without its shadow and without what covers it.
    // `done` runs once, later.
    void captureWindow(quint32 windowID, std::function<void(CaptureResult<CapturedImage>)> done);
    // The desktop picture of the display containing the point, at one pixel per
    // logical pixel; nothing when there is none or on any error. `done` runs once, later.
    void wallpaper(QPointF near, std::function<void(std::optional<QImage>)> done);

    // Between captures: the screen buffers kept for the next one go.
    void releaseIdleBuffers();

    // The displays known from the last reload, by output name.
    const QHash<QString, ScreenCapture::Display>& displays() const { return displays_; }

private:
    std::optional<CaptureFailure> ensureDisplays(const QList<QScreen*>& screens);
    CaptureResult<DisplaySnapshot> snapshot(const ScreenCapture::Display& display, const QScreen* screen);
    std::optional<ScreenCapture::Display> displayFor(const QScreen* screen,
                                                     std::optional<CaptureFailure>* error);
    void screensChanged();
    void watch(QScreen* screen);

    std::unique_ptr<ScreenCapture> platform_;
    QHash<QString, ScreenCapture::Display> displays_;
};
