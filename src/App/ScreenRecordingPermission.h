#pragma once

#include "App/PermissionModel.h"

#include <QStringList>

class PlatformPermissions;

// Whether the screen can be captured. On X11 there is nothing to request or
// open: the answer is the session's.
class ScreenRecordingPermission final : public PermissionModel {
    Q_OBJECT
public:
    explicit ScreenRecordingPermission(PlatformPermissions& platform, QObject* parent = nullptr);

    void requestAccess() override;
    // Starts a shell that waits for this process to end (at most 10 s) and
    // starts this executable again, then quits cleanly (so pending history
    // writes finish and the hotkeys are free for the new process).
    void relaunch() override;

    // The /bin/sh arguments of the relaunch: the path reaches the command only
    // as $0 and the pid to wait for only as $1, never spliced into its text.
    static QStringList relaunchArguments(const QString& executable, qint64 pid);

protected:
    bool readAccess() override;

private:
    PlatformPermissions& m_platform;
};
