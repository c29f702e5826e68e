/*
 * Turns requests in Qt's logical coordinates into grabs by the platform backend, which works in
 * native pixels. Displays and regions are found through a table keyed by screen name; it is
 * emptied when screens change and refilled by a deferred reload or by the first capture that
 * misses an entry. Single windows bypass the table, since the backend reports where they are.
 * Whole-display snapshots are returned directly, while regions, windows and the desktop picture
 * are handed to a callback. Without a backend, captures report a failure and the desktop picture
 * comes back as nothing.
 */
#include "Capture/CaptureService.h"

#include "Platform/ScreenGeometry.h"
#include "Support/RectMath.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace {

CaptureFailure unavailable() {
    return CaptureFailure::platform(QStringLiteral("Screen capture is not available on this platform"));
}

// The screen holding a global point, or the primary screen.
QScreen* screenContaining(QPointF p) {
    for (QScreen* s : QGuiApplication::screens()) {
        if (RectMath::contains(QRectF(s->geometry()), p))
            return s;
    }
    // Null when no screen is connected. displayFor() checks for that, and callers use the screen
    // only once a display was found for it.
    return QGuiApplication::primaryScreen();
}

// Rounds halves away from zero, so offsets left of or above a display's origin mirror those inside
// it: 200.5 gives 201 and -200.5 gives -201.
int roundedInt(double v) {
    return int(std::lround(v));
}

} // namespace

CaptureService::CaptureService(std::unique_ptr<ScreenCapture> platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform)) {
    // Without an application object there are no screens to follow, and the table is filled by
    // captures alone.
    if (auto* app = qGuiApp) {
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
            // A screen added later needs its own geometry connection, as the loop below covers
            // only those present now.
            watch(s);
            screensChanged();
        });
        connect(app, &QGuiApplication::screenRemoved, this, &CaptureService::screensChanged);
        connect(app, &QGuiApplication::primaryScreenChanged, this, &CaptureService::screensChanged);
        for (QScreen* s : QGuiApplication::screens())
            watch(s);
    }
}

CaptureService::~CaptureService() = default;

void CaptureService::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &CaptureService::screensChanged);
}

void CaptureService::screensChanged() {
    // Until the reload has run, captures find their display missing and reload themselves.
    displays_.clear();
    // The reload waits for the event loop, outside the screen signal being handled. Its failure is
    // dropped here: the table stays as it is, and the next capture that misses its display tries
    // again.
    QTimer::singleShot(0, this, [this] { refreshDisplays(); });
}

std::optional<CaptureFailure> CaptureService::refreshDisplays() {
    if (!platform_)
        return unavailable();
    auto list = platform_->displays();
    if (!list)
        return list.failure();
    // Built aside and moved in only after the backend has answered, so a failed query leaves the
    // current entries untouched.
    QHash<QString, ScreenCapture::Display> table;
    for (const ScreenCapture::Display& d : list.value()) {
        if (!table.contains(d.id)) // the first of two with one name wins
            table.insert(d.id, d);
    }
    displays_ = std::move(table);
    return std::nullopt;
}

// Makes one pass that stops at the first unknown screen, because a reload replaces the whole table
// anyway. An empty result means no reload failed, not that each screen is now known;
// captureAllDisplays() still checks.
std::optional<CaptureFailure> CaptureService::ensureDisplays(const QList<QScreen*>& screens) {
    for (const QScreen* s : screens) {
        // A nameless screen can never be found in the table and would otherwise force a reload on
        // each call.
        if (s->name().isEmpty())
            continue;
        if (!displays_.contains(s->name()))
            return refreshDisplays(); // at most one reload per call
    }
    return std::nullopt;
}

// Looks a screen up, reloading once if it is unknown. An empty result has two meanings: with
// `error` set the reload failed; with it unset the screen is null, nameless or still unknown after
// the reload. `error` must point to an optional.
std::optional<ScreenCapture::Display> CaptureService::displayFor(const QScreen* screen,
                                                                 std::optional<CaptureFailure>* error) {
    if (!screen || screen->name().isEmpty())
        return std::nullopt;
    if (!displays_.contains(screen->name())) {
        *error = refreshDisplays();
        if (*error)
            return std::nullopt;
    }
    const auto it = displays_.constFind(screen->name());
    if (it == displays_.constEnd())
        return std::nullopt;
    // Returned by value, so a later reload of the table cannot pull the entry away from the
    // caller.
    return *it;
}

// Needs platform_ to be set and `screen` to be non-null; both callers check first. The pixels come
// from the native rectangle, the frame from the screen's logical geometry.
CaptureResult<DisplaySnapshot> CaptureService::snapshot(const ScreenCapture::Display& display,
                                                        const QScreen* screen) {
    auto image = platform_->grab(display.nativeRect);
    if (!image)
        return image.failure();
    const QRectF frame(screen->geometry());
    return DisplaySnapshot{display.id, std::move(image.value()), frame, frame};
}

CaptureResult<DisplaySnapshot> CaptureService::captureDisplay(QPointF containing) {
    if (!platform_)
        return unavailable();
    const QScreen* screen = screenContaining(containing);
    std::optional<CaptureFailure> error;
    const auto display = displayFor(screen, &error);
    if (error)
        return *error;
    if (!display)
        return CaptureError::displayNotFound;
    return snapshot(*display, screen);
}

CaptureResult<QList<DisplaySnapshot>> CaptureService::captureAllDisplays() {
    if (!platform_)
        return unavailable();
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Any reload happens here, before the loop, so the iterators below stay valid.
    if (auto error = ensureDisplays(screens))
        return *error;
    // The X server answers one request at a time, so displays are read in turn.
    QList<DisplaySnapshot> out;
    for (const QScreen* s : screens) {
        const auto it = displays_.constFind(s->name());
        if (s->name().isEmpty() || it == displays_.constEnd())
            continue;
        auto snap = snapshot(*it, s);
        // One failed grab fails the whole call, and the snapshots already taken are dropped.
        if (!snap)
            return snap.failure();
        out.append(std::move(snap.value()));
    }
    return out;
}

void CaptureService::captureRegion(const QRectF& rect,
                                   std::function<void(CaptureResult<CapturedImage>)> done) {
    if (!platform_) {
        done(unavailable());
        return;
    }
    // The centre picks the display, so a rectangle spanning two screens is scaled wholly by the
    // one holding its middle.
    const QScreen* screen = screenContaining(rect.center());
    std::optional<CaptureFailure> error;
    const auto display = displayFor(screen, &error);
    if (error || !display) {
        done(error ? *error : CaptureFailure(CaptureError::displayNotFound));
        return;
    }
    // Display-local logical pixels to device pixels of the desktop; the
    // rectangle is not clipped to the display.
    const double s = screen->devicePixelRatio();
    const QPointF local = rect.topLeft() - QPointF(screen->geometry().topLeft());
    // Example: a screen at logical (1920, 0) with scale 2 and native origin (3840, 0), and a
    // rectangle at (2020.25, 50) of 100 x 80. The local offset (100.25, 50) becomes (201, 100), so
    // the grab starts at (4041, 100) and measures 200 x 160. The size is rounded apart from the
    // origin, so equal sizes give equal pixel counts wherever the rectangle lies.
    const QRect native(display->nativeRect.topLeft() +
                           QPoint(roundedInt(local.x() * s), roundedInt(local.y() * s)),
                       QSize(roundedInt(rect.width() * s), roundedInt(rect.height() * s)));
    // The scale is copied into the callback, which therefore does not depend on the screen still
    // existing when it runs.
    platform_->grabWithoutOwnPanels(native, [s, done = std::move(done)](CaptureResult<QImage> r) {
        if (!r)
            done(r.failure());
        else
            done(CapturedImage{std::move(r.value()), s});
    });
}

void CaptureService::captureWindow(quint32 windowID, std::function<void(CaptureResult<CapturedImage>)> done) {
    if (!platform_) {
        // Even an immediate failure goes through the event loop, so callers never see `done` run
        // inside their own call.
        QTimer::singleShot(0, this, [done = std::move(done)] { done(unavailable()); });
        return;
    }
    platform_->captureWindow(windowID, [done = std::move(done)](CaptureResult<ScreenCapture::Window> r) {
        if (!r) {
            done(r.failure());
            return;
        }
        // The window's rectangle is in native pixels, so its screen is sought by native position,
        // not with screenContaining().
        const QScreen* screen = ScreenGeometry::screenAtNative(r->nativeRect.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const double scale = screen ? screen->devicePixelRatio() : 1.0;
        done(CapturedImage{std::move(r->image), scale});
    });
}

void CaptureService::wallpaper(QPointF near, std::function<void(std::optional<QImage>)> done) {
    const QScreen* screen = screenContaining(near);
    std::optional<CaptureFailure> error;
    // The reason for a failure is collected but not passed on; the caller just gets nothing.
    const auto display = platform_ ? displayFor(screen, &error) : std::nullopt;
    if (!display) {
        QTimer::singleShot(0, this, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    const QSize logical = screen->geometry().size();
    platform_->desktopPicture(
        display->nativeRect, [logical, done = std::move(done)](std::optional<QImage> image) {
            // One pixel per logical pixel, whatever the display's scale.
            if (image && image->size() != logical && !logical.isEmpty())
                image = image->scaled(logical, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            done(std::move(image));
        });
}

void CaptureService::releaseIdleBuffers() {
    if (platform_)
        platform_->releaseIdleBuffers();
}
