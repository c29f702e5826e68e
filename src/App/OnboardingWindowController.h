#pragma once

#include "App/PermissionCopy.h"

#include <QObject>
#include <QPointer>

#include <functional>

class AccessibilityPermission;
class OnboardingView;
class PermissionModel;
class QScreen;
class QScrollArea;
class QWidget;
class ScreenRecordingPermission;

// The window around an OnboardingView. The permission is polled while the
// window is open: each showing runs startMonitoring, closing it by any means
// runs stopMonitoring.
class OnboardingWindowController final : public QObject {
    Q_OBJECT
public:
    // onDone runs after the done button has closed the window, at most once.
    OnboardingWindowController(PermissionModel& permission, PermissionCopy copy, std::function<void()> start,
                               std::function<void()> stop, std::function<void()> onDone = {},
                               QObject* parent = nullptr);
    // Screen Recording: its done button only closes the window.
    explicit OnboardingWindowController(ScreenRecordingPermission& permission, QObject* parent = nullptr);
    // Accessibility: "Continue" closes the window and runs onGranted.
    OnboardingWindowController(AccessibilityPermission& permission, std::function<void()> onGranted,
                               QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    QWidget* window() const { return m_window; }
    OnboardingView* view() const { return m_view; }
    bool isOpen() const;

    void showWindow();
    void close();

signals:
    void closed();

private:
    friend class OnboardingWindow;
    void windowWillClose();

    // Its designed size and a place on the screen, within the screen's work area.
    void fitTo(QScreen* screen);

    QPointer<QWidget> m_window;
    OnboardingView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::function<void()> m_start;
    std::function<void()> m_stop;
    std::function<void()> m_onDone;
    bool m_monitoring = false;
};
