#include "App/ScreenRecordingPermission.h"

#include "Platform/PlatformPermissions.h"

#include <QCoreApplication>
#include <QProcess>

ScreenRecordingPermission::ScreenRecordingPermission(PlatformPermissions& platform, QObject* parent)
    : PermissionModel(platform.canCaptureScreen(), parent), m_platform(platform) {}

bool ScreenRecordingPermission::readAccess() {
    return m_platform.canCaptureScreen();
}

void ScreenRecordingPermission::requestAccess() {
    // X11 has no prompt and no privacy pane to open.
    refresh();
}

QStringList ScreenRecordingPermission::relaunchArguments(const QString& executable) {
    return {QStringLiteral("-c"), QStringLiteral("sleep 0.4; exec \"$0\""), executable};
}

void ScreenRecordingPermission::relaunch() {
    // A child that cannot start is dropped: the application quits anyway.
    QProcess::startDetached(QStringLiteral("/bin/sh"),
                            relaunchArguments(QCoreApplication::applicationFilePath()));
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
