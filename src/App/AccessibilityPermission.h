#pragma once

#include "App/PermissionModel.h"

class PlatformPermissions;

// Whether synthetic input can be posted and global input watched (scrolling
// capture needs both).
class AccessibilityPermission final : public PermissionModel {
    Q_OBJECT
public:
    explicit AccessibilityPermission(PlatformPermissions& platform, QObject* parent = nullptr);

    void requestAccess() override;
    // Nothing: this permission takes effect without a restart.
    void relaunch() override {}

protected:
    bool readAccess() override;

private:
    PlatformPermissions& m_platform;
};
