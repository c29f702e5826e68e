/*
 * Creates and presents the onboarding windows, reusing one for screen recording and replacing the
 * one for accessibility at every request. Both kinds go through presentWindow, which shows the
 * controller's window before the optional presenter gets it. A finished accessibility request
 * clears its window and then runs its continuation.
 */
#include "App/PermissionOnboarding.h"

#include "App/OnboardingWindowController.h"

#include <QWidget>

PermissionOnboarding::PermissionOnboarding(ScreenRecordingPermission& screenRecording,
                                           AccessibilityPermission& accessibility,
                                           std::function<void(QWidget*)> present, QObject* parent)
    : QObject(parent), m_screenRecording(screenRecording), m_accessibility(accessibility),
      m_present(std::move(present)) {}

PermissionOnboarding::~PermissionOnboarding() {
    delete m_accessibilityWindow;
    delete m_screenRecordingWindow;
}

OnboardingWindowController* PermissionOnboarding::screenRecordingWindow() {
    if (!m_screenRecordingWindow)
        m_screenRecordingWindow = new OnboardingWindowController(m_screenRecording);
    return m_screenRecordingWindow;
}

static void presentWindow(OnboardingWindowController* controller, const std::function<void(QWidget*)>& present) {
    // Monitoring starts with the controller's own show; the presenter only
    // brings the window forward.
    controller->showWindow();
    if (present)
        present(controller->window());
}

void PermissionOnboarding::showScreenRecording() {
    presentWindow(screenRecordingWindow(), m_present);
}

void PermissionOnboarding::showAccessibility(std::function<void()> then) {
    if (m_accessibilityWindow) {
        OnboardingWindowController* previous = m_accessibilityWindow;
        // Cleared before closing, so slots reacting to closed do not find the outgoing window.
        // Closing stops the shared timer now; the deferred deletion then finds monitoring off and
        // cannot stop the timer the new window starts.
        m_accessibilityWindow = nullptr;
        previous->close();
        previous->deleteLater();
    }
    QPointer<PermissionOnboarding> self(this);
    auto* controller = new OnboardingWindowController(m_accessibility, [self, then = std::move(then)] {
        if (self && self->m_accessibilityWindow) {
            // Deletion is deferred because this runs inside a click on that window's own button.
            self->m_accessibilityWindow->deleteLater();
            self->m_accessibilityWindow = nullptr;
        }
        // Runs even when the flow is gone; the dispatcher's continuation
        // guards its own owner.
        if (then)
            then();
    });
    m_accessibilityWindow = controller;
    presentWindow(controller, m_present);
}
