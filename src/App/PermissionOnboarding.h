#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class AccessibilityPermission;
#include "App/OnboardingWindowController.h"
class QWidget;
class ScreenRecordingPermission;

// When the onboarding windows are made and shown. The Screen Recording
// window is made on first need and kept; an Accessibility window is made for
// each request and runs the request's continuation once access is granted
// and the user presses "Continue".
class PermissionOnboarding final : public QObject {
    Q_OBJECT
public:
    // present: shows a window and brings it forward.
    PermissionOnboarding(ScreenRecordingPermission& screenRecording, AccessibilityPermission& accessibility,
                         std::function<void(QWidget*)> present, QObject* parent = nullptr);
    ~PermissionOnboarding() override;

    // Made by its first reader, kept for the life of the process.
    OnboardingWindowController* screenRecordingWindow();
    void showScreenRecording();

    // A fresh window whose "Continue" runs then. An Accessibility window
    // still open is closed first (its continuation dropped), so two windows
    // never poll through one timer and only the newest request runs.
    void showAccessibility(std::function<void()> then);
    // The window of the latest request, until its continuation runs.
    OnboardingWindowController* accessibilityWindow() const { return m_accessibilityWindow; }

private:
    ScreenRecordingPermission& m_screenRecording;
    AccessibilityPermission& m_accessibility;
    std::function<void(QWidget*)> m_present;
    OnboardingWindowController* m_screenRecordingWindow = nullptr;
    QPointer<OnboardingWindowController> m_accessibilityWindow;
};
