// The settings window and the permission onboarding windows: their part of
// the application controller. Until those windows exist these hooks only log.
#include "App/AppController.h"

#include "App/AppLog.h"

void AppController::showSettingsWindow() {
    qCInfo(lcApp, "Settings window requested");
}

void AppController::showScreenRecordingOnboarding() {
    qCInfo(lcApp, "Screen Recording is not available");
}

void AppController::showAccessibilityOnboarding(std::function<void()>) {
    qCInfo(lcApp, "Accessibility is not available");
}
