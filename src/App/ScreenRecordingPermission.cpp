/*
 * Answers from the platform's own check whether the screen can be captured, and restarts the
 * application through a detached shell that outlives it.
 */
#include "App/ScreenRecordingPermission.h"

#include "Platform/PlatformPermissions.h"

#include <QCoreApplication>
#include <QProcess>

// The base class is built before m_platform, so its first answer has to come through the
// parameter.
ScreenRecordingPermission::ScreenRecordingPermission(PlatformPermissions& platform, QObject* parent)
    : PermissionModel(platform.canCaptureScreen(), parent), m_platform(platform) {}

bool ScreenRecordingPermission::readAccess() {
    return m_platform.canCaptureScreen();
}

void ScreenRecordingPermission::requestAccess() {
    // X11 has no prompt and no privacy pane to open.
    refresh();
}

QStringList ScreenRecordingPermission::relaunchArguments(const QString& executable, qint64 pid) {
    return {QStringLiteral("-c"),
            QStringLiteral("i=0; while kill -0 \"$1\" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); "
                           "done; exec \"$0\""),
            executable, QString::number(pid)};
}

void ScreenRecordingPermission::relaunch() {
    // A child that cannot start is dropped: the application quits anyway.
    QProcess::startDetached(QStringLiteral("/bin/sh"),
                            relaunchArguments(QCoreApplication::applicationFilePath(),
                                                                QCoreApplication::applicationPid()));
    // Queued, so the caller returns to the event loop before the quit; the shell's kill -0 loop
    // ends once this pid is gone.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
