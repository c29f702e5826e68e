#include "App/AccessibilityPermission.h"

#include "Platform/PlatformPermissions.h"

AccessibilityPermission::AccessibilityPermission(PlatformPermissions& platform, QObject* parent)
    : PermissionModel(platform.canControlInput(), parent), m_platform(platform) {}

bool AccessibilityPermission::readAccess() {
    return m_platform.canControlInput();
}

void AccessibilityPermission::requestAccess() {
    // Nothing to ask on X11: re-read what the server offers.
    refresh();
}
