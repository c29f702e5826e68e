// The settings window and the permission onboarding windows: their part of
// the application controller.
#include "App/AppController.h"

#include "App/AppLog.h"
#include "App/MainMenu.h"
#include "App/PermissionOnboarding.h"
#include "Platform/GlobalShortcuts.h"
#include "Settings/SettingsWindowController.h"

void AppController::showSettingsWindow() {
    // Hotkeys are gone only while quitting; no window is made then.
    if (!m_shortcuts)
        return;
    // A hotkey another program held may be free by now: the pane shows it as it is.
    m_shortcuts->retryHeldElsewhere();
    if (!m_settingsWindow) {
        m_settingsWindow = std::make_unique<SettingsWindowController>(*m_settings, *m_shortcuts);
        // Settings…, Previous and Next Image, Hide, Quit and Close work here too.
        if (m_mainMenu) {
            m_mainMenu->addAppWideShortcuts(m_settingsWindow->window());
            m_mainMenu->addCloseShortcut(m_settingsWindow->window());
        }
    }
    m_settingsWindow->showWindow();
    present(m_settingsWindow->window());
}

PermissionOnboarding& AppController::onboarding() {
    if (!m_onboarding) {
        QPointer<AppController> self(this);
        m_onboarding = std::make_unique<PermissionOnboarding>(*m_permission, *m_accessibility, [self](QWidget* w) {
            if (!self)
                return;
            // Adding them again to a shown-before window changes nothing.
            if (self->m_mainMenu) {
                self->m_mainMenu->addAppWideShortcuts(w);
                self->m_mainMenu->addCloseShortcut(w);
            }
            self->present(w);
        });
    }
    return *m_onboarding;
}

void AppController::showScreenRecordingOnboarding() {
    qCInfo(lcApp, "Screen Recording is not available");
    onboarding().showScreenRecording();
}

void AppController::showAccessibilityOnboarding(std::function<void()> then) {
    qCInfo(lcApp, "Accessibility is not available");
    onboarding().showAccessibility(std::move(then));
}

void AppController::closeSettingsWindow() {
    // Its shortcut recorders use the hotkeys, which go first when quitting.
    m_settingsWindow.reset();
}
