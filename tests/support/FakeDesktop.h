#pragma once

// Stand-ins for the desktop services around the capture coordinator and the
// application controller, for tests on the offscreen platform.
#include "Platform/PlatformPermissions.h"
#include "Platform/ScreenCapture.h"
#include "Platform/WindowFocus.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <functional>
#include <optional>
#include <vector>

namespace fake {

struct Permissions : PlatformPermissions {
    bool screen = true;
    bool input = true;
    bool canCaptureScreen() override { return screen; }
    bool canControlInput() override { return input; }
};

// Every screen of the (offscreen) platform as a display; grabs give a pattern
// that depends on the position, so crops can be checked.
struct Desktop {
    bool displaysFail = false;
    bool noDisplays = false;
    bool grabFails = false;
    std::optional<QImage> window; // what a window capture gives; failure when absent
    int grabs = 0;
    int idleBufferReleases = 0;

    static QRgb pixelAt(int x, int y) { return qRgb((x * 7) & 255, (y * 5) & 255, (x + 2 * y) & 255); }
    static QImage patternFor(const QRect& rect) {
        QImage image(rect.size(), QImage::Format_RGB32);
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                image.setPixel(x, y, pixelAt(rect.x() + x, rect.y() + y));
        return image;
    }
};

class ScreenCaptureFake : public ScreenCapture {
public:
    explicit ScreenCaptureFake(Desktop* desktop) : m_desktop(desktop) {}
    CaptureResult<QList<Display>> displays() override {
        if (m_desktop->displaysFail)
            return CaptureFailure::platform(QStringLiteral("no displays"));
        QList<Display> list;
        if (!m_desktop->noDisplays) {
            for (QScreen* screen : QGuiApplication::screens())
                list.append({screen->name(), screen->geometry()});
        }
        return list;
    }
    CaptureResult<QImage> grab(const QRect& rect) override {
        ++m_desktop->grabs;
        if (m_desktop->grabFails)
            return CaptureFailure::platform(QStringLiteral("grab failed"));
        return Desktop::patternFor(rect);
    }
    void grabWithoutOwnPanels(const QRect& rect, std::function<void(CaptureResult<QImage>)> done) override {
        done(grab(rect));
    }
    void releaseIdleBuffers() override { ++m_desktop->idleBufferReleases; }
    void captureWindow(quint32, std::function<void(CaptureResult<Window>)> done) override {
        if (!m_desktop->window) {
            done(CaptureError::windowNotFound);
            return;
        }
        done(Window{*m_desktop->window, QRect(QPoint(10, 10), m_desktop->window->size())});
    }
    void desktopPicture(const QRect&, std::function<void(std::optional<QImage>)> done) override {
        done(std::nullopt);
    }

private:
    Desktop* m_desktop;
};

// Remembers what was activated; the active window is whatever the test says.
class Focus : public WindowFocus {
public:
    explicit Focus(std::vector<quint32>* activated, std::optional<quint32> active = 42)
        : m_activated(activated), m_active(active) {}
    std::optional<quint32> activeForeignWindow() override { return m_active; }
    void activate(quint32 window) override { m_activated->push_back(window); }

private:
    std::vector<quint32>* m_activated;
    std::optional<quint32> m_active;
};

} // namespace fake
